// The image plane of a stack item in patient space, and the line along which two image planes
// cut each other: the geometry of the reference lines, as pure functions. Any thread.
#pragma once

#include <optional>

struct DHI;

struct DIVVector3 {
    double x = 0.0;
    double y = 0.0;
    double z = 0.0;
};

struct DIVImagePlane {
    int columns = 0;
    int rows = 0;
    DIVVector3 position;        // Image Position (Patient)
    DIVVector3 rowDirection;    // first triplet of Image Orientation (Patient)
    DIVVector3 columnDirection; // second triplet
    double columnSpacing = 0.0; // between neighbouring pixels of a row (Pixel Spacing value 1)
    double rowSpacing = 0.0;    // between neighbouring rows (value 0)
    DIVVector3 normal;          // (10 x column spacing x row) x (10 x row spacing x column)
    double constant = 0.0;      // normal . position
    float lineX0 = 0.0f;        // the last computed cut line, in image coordinates
    float lineY0 = 0.0f;
    float lineX1 = 0.0f;
    float lineY1 = 0.0f;

    // Image position (column index i, row index j) to patient position.
    DIVVector3 ImageToPatient(double i, double j) const;
};

// The plane of an item from its header facts; none when a spacing is unset (not positive), the
// orientation is all zero (or degenerate) or the image has no size.
std::optional<DIVImagePlane> DIVMakeImagePlane(const DHI& facts);

// Column and row index of a patient position on the plane (Cramer's rule on the two patient
// coordinates the plane's normal leaves independent).
void DIVPatientToImage(const DIVImagePlane& plane, const DIVVector3& position, double& i,
                       double& j);

// The line through patient points a and b stretched across the plane's image: vertical,
// horizontal, or from column 0 to column `columns`. Stored in the plane's line members.
void DIVClipLineToImage(const DIVVector3& a, const DIVVector3& b, DIVImagePlane& plane);

// The cut line of the shown image's plane with the other image's plane, stored in both planes'
// line members. False when the planes are parallel or the cut line degenerates in the shown
// image.
bool DIVComputeReferenceLine(DIVImagePlane& shown, DIVVector3& direction, DIVImagePlane& other);
