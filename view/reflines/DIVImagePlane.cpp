/*
 * Builds a stack item's image plane from its header facts and finds where two such planes cut each
 * other. DIVMakeImagePlane fills in the plane's normal and plane constant. DIVComputeReferenceLine
 * intersects two planes through those values and maps the cut line into each image with
 * DIVClipLineToImage, which locates points with DIVPatientToImage and writes the planes' line
 * members.
 */
#include "view/reflines/DIVImagePlane.h"

#include <cmath>

#include "view/stack/DHI.h"

namespace {

// Tolerance for treating a normal, a direction or an index difference as zero.
constexpr double kSmall = 0.0001;

DIVVector3 Cross(const DIVVector3& a, const DIVVector3& b) {
    return {a.y * b.z - a.z * b.y, a.z * b.x - a.x * b.z, a.x * b.y - a.y * b.x};
}

double Dot(const DIVVector3& a, const DIVVector3& b) {
    return a.x * b.x + a.y * b.y + a.z * b.z;
}

DIVVector3 Scaled(const DIVVector3& v, double factor) {
    return {v.x * factor, v.y * factor, v.z * factor};
}

DIVVector3 Plus(const DIVVector3& a, const DIVVector3& b) {
    return {a.x + b.x, a.y + b.y, a.z + b.z};
}

} // namespace

// Steps i pixels along the row at the column spacing and j rows along the column at the row
// spacing. With both spacings 0.5, (2, 4) lies 1 along the row direction and 2 along the column
// direction from the position.
DIVVector3 DIVImagePlane::ImageToPatient(double i, double j) const {
    return Plus(position, Plus(Scaled(rowDirection, i * columnSpacing),
                               Scaled(columnDirection, j * rowSpacing)));
}

std::optional<DIVImagePlane> DIVMakeImagePlane(const DHI& facts) {
    if (facts.Columns == 0 || facts.Rows == 0 || !(facts.PixelRowSpacing > 0.0) ||
        !(facts.PixelColSpacing > 0.0)) {
        return std::nullopt; // spacing unset (-9999) or not usable
    }
    DIVImagePlane plane;
    plane.columns = facts.Columns;
    plane.rows = facts.Rows;
    const float* o = facts.ImageOrientationPatient;
    const float* p = facts.ImagePositionPatient;
    plane.position = {p[0], p[1], p[2]};
    plane.rowDirection = {o[0], o[1], o[2]};
    plane.columnDirection = {o[3], o[4], o[5]};
    plane.columnSpacing = facts.PixelColSpacing;
    plane.rowSpacing = facts.PixelRowSpacing;
    // For perpendicular unit directions its length is 100 x column spacing x row spacing, for
    // example 25 for 0.5 mm pixels. Parallel or zero directions leave it near zero, and the test
    // below rejects that case.
    plane.normal = Cross(Scaled(plane.rowDirection, 10.0 * plane.columnSpacing),
                         Scaled(plane.columnDirection, 10.0 * plane.rowSpacing));
    if (std::fabs(plane.normal.x) <= kSmall && std::fabs(plane.normal.y) <= kSmall &&
        std::fabs(plane.normal.z) <= kSmall) {
        return std::nullopt; // no orientation: no plane
    }
    // The plane is then every point x with normal . x equal to constant, which is the form
    // DIVComputeReferenceLine solves.
    plane.constant = Dot(plane.normal, plane.position);
    return plane;
}

void DIVPatientToImage(const DIVImagePlane& plane, const DIVVector3& position, double& i,
                       double& j) {
    const DIVVector3 d{position.x - plane.position.x, position.y - plane.position.y,
                       position.z - plane.position.z};
    const DIVVector3 u = Scaled(plane.rowDirection, plane.columnSpacing);
    const DIVVector3 v = Scaled(plane.columnDirection, plane.rowSpacing);
    // Two equations a1 i + b1 j = c1, a2 i + b2 j = c2 from the coordinates the normal frees.
    double a1, b1, c1, a2, b2, c2;
    // A pair's determinant is the dropped axis's normal component over 100, so the first two
    // branches drop an axis whose component exceeds kSmall. The point is then projected onto the
    // plane along that axis. Axial example: directions (1,0,0) and (0,1,0), spacings 0.5, position
    // (-100,-100,z). The point (0,0,z) then uses x and y, giving determinant 0.25 and i = j = 200.
    if (std::fabs(plane.normal.x) > kSmall) {
        a1 = u.y, b1 = v.y, c1 = d.y, a2 = u.z, b2 = v.z, c2 = d.z;
    } else if (std::fabs(plane.normal.y) > kSmall) {
        a1 = u.x, b1 = v.x, c1 = d.x, a2 = u.z, b2 = v.z, c2 = d.z;
    } else {
        a1 = u.x, b1 = v.x, c1 = d.x, a2 = u.y, b2 = v.y, c2 = d.y;
    }
    const double determinant = a1 * b2 - a2 * b1;
    if (determinant == 0.0) {
        i = j = 0.0;
        return;
    }
    i = (c1 * b2 - c2 * b1) / determinant;
    j = (a1 * c2 - a2 * c1) / determinant;
}

void DIVClipLineToImage(const DIVVector3& a, const DIVVector3& b, DIVImagePlane& plane) {
    double x0, y0, x1, y1;
    DIVPatientToImage(plane, a, x0, y0);
    DIVPatientToImage(plane, b, x1, y1);
    // Two ends in nearly the same column give a vertical line over all rows. The general case
    // extends the line to columns 0 and columns, so its rows may fall outside 0..rows. Example:
    // from (0, 10) and (10, 20) in 512 columns, the line runs from row 10 to row 522.
    if (std::fabs(x1 - x0) < kSmall) {
        plane.lineX0 = plane.lineX1 = static_cast<float>(x0);
        plane.lineY0 = 0.0f;
        plane.lineY1 = static_cast<float>(plane.rows);
        return;
    }
    if (std::fabs(y1 - y0) < kSmall) {
        plane.lineX0 = 0.0f;
        plane.lineX1 = static_cast<float>(plane.columns);
        plane.lineY0 = plane.lineY1 = static_cast<float>(y0);
        return;
    }
    const double slope = (y1 - y0) / (x1 - x0);
    plane.lineX0 = 0.0f;
    plane.lineY0 = static_cast<float>(y0 - slope * x0);
    plane.lineX1 = static_cast<float>(plane.columns);
    plane.lineY1 = static_cast<float>(y0 + slope * (plane.columns - x0));
}

bool DIVComputeReferenceLine(DIVImagePlane& shown, DIVVector3& direction, DIVImagePlane& other) {
    // The cut line runs along the cross product of the two normals. A near-zero result means the
    // planes are parallel.
    direction = Cross(shown.normal, other.normal);
    if (std::fabs(direction.x) < kSmall && std::fabs(direction.y) < kSmall &&
        std::fabs(direction.z) < kSmall) {
        return false; // parallel planes
    }
    const DIVVector3& n1 = shown.normal;
    const DIVVector3& n2 = other.normal;
    const double d1 = shown.constant;
    const double d2 = other.constant;
    DIVVector3 point;
    // A point of the line with one coordinate 0, solving the two plane equations for the others.
    if (std::fabs(direction.y) > kSmall) {
        const double det = n1.x * n2.z - n2.x * n1.z; // = -direction.y
        point = {(d1 * n2.z - d2 * n1.z) / det, 0.0, (n1.x * d2 - n2.x * d1) / det};
    } else if (std::fabs(direction.z) > kSmall) {
        const double det = n1.x * n2.y - n2.x * n1.y; // = direction.z
        point = {(d1 * n2.y - d2 * n1.y) / det, (n1.x * d2 - n2.x * d1) / det, 0.0};
    } else {
        const double det = n1.y * n2.z - n2.y * n1.z; // = direction.x
        point = {0.0, (d1 * n2.z - d2 * n1.z) / det, (n1.y * d2 - n2.y * d1) / det};
    }
    // A second point ten direction lengths along the line gives DIVClipLineToImage two points of
    // the line.
    const DIVVector3 second = Plus(point, Scaled(direction, 10.0));
    DIVClipLineToImage(point, second, other);
    DIVClipLineToImage(point, second, shown);
    // For a vertical line this comes to rows; for a horizontal one, columns.
    const double extent =
        std::fabs(shown.lineX1 - shown.lineX0) + std::fabs(shown.lineY1 - shown.lineY0);
    return extent > kSmall;
}
