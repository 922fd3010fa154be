// CAnnMeasureValue: the pixel value at a point, shown by an arrow from a label to the pixel.
// CMagicWand: the connected region around a pressed pixel whose smoothed values lie within a
// band around the start value, outlined along the pixel boundaries.
//
// Both read the item's current frame under the frame lock at each measurement, and only the
// values of a monochrome image. User-interface thread only.
#pragma once

#include <cstdint>
#include <vector>

#include "view/shapes/CAnnShapePolyline.h"

class CAnnMeasureValue : public CAnnShapePolyline {
public:
    // Measured and label point at the view position, the label point (1) active.
    CAnnMeasureValue(const std::shared_ptr<DIVStackItem>& item, const DIVViewSettings* settings,
                     const CString& layerName, int viewX, int viewY);

    void TrackPoint(int x, int y) override;
    // "HU = [v]" with the value; empty without a monochrome value there.
    void UpdateMeasurement() override;
    // Moves the shape only while its averaging window stays inside the image.
    void Offset(int dx, int dy) override;
    // The label point first, then the measured point and the arrow head, as one POLYLINE;
    // then the label as a text object.
    void WriteToPresentationState(DIVAnnItemList& graphics, DIVAnnItemList& texts) override;
    const QPainterPath& BuildPaths() override;
    // Beside the label point, on the side away from the measured point.
    void LayoutLabel(const std::vector<QPointF>& points) override;

    void SetRescale(double slope, double intercept);
    void SetWindowSize(int size) { m_nWindowSize = size; }
    int GetWindowSize() const { return m_nWindowSize; }
    // The mean of the window at the nearest pixel of the measured point, truncated; nothing
    // without a monochrome image or outside it.
    std::optional<int> ComputeValue() const;
    int GetLabelPointIndex() const { return m_nLabelPoint; }
    int GetMeasuredPointIndex() const { return m_nMeasuredPoint; }

protected:
    void DrawSelected(QPainter& painter) override;
    void DrawNormal(QPainter& painter) override;
    void DrawArrow(QPainter& painter, const QPen& pen) const;
    // Whether the current frame is a monochrome image.
    bool IsMonochrome() const;

    int m_nLabelPoint = 1;
    int m_nMeasuredPoint = 0;
    int m_nWindowSize = 1;
};

class CMagicWand : public CAnnMeasureValue {
public:
    // Grows the region at once from the pixel nearest to the view position.
    CMagicWand(const std::shared_ptr<DIVStackItem>& item, const DIVViewSettings* settings,
               const CString& layerName, int viewX, int viewY);

    // A drag to a view position regrows the region from the pixel nearest to it.
    void TrackPoint(int x, int y) override;
    void UpdateMeasurement() override {}
    // One closed POLYLINE per traced contour, PIXEL units.
    void WriteToPresentationState(DIVAnnItemList& graphics, DIVAnnItemList& texts) override;
    bool IsWithinUSRegion(int x, int y, int startX, int startY, int grabX,
                          int grabY) const override;

    // Grows the region from the seed pixel: the 4-connected pixels whose 3 x 3 mean lies in
    // the band of the seed's mean plus or minus the tolerance times the image's value range,
    // then traces its outline. A seed outside the image, or an image that is not monochrome,
    // gives no region.
    void GrowAt(int seedX, int seedY);
    void SetTolerance(double fraction) { m_dTolerance = fraction; }
    double GetTolerance() const { return m_dTolerance; }
    // The region of the last growth (255 inside, 0 outside), columns x rows of that frame.
    const std::vector<std::uint8_t>& GetMask() const { return m_mask; }
    int GetMaskWidth() const { return m_nMaskWidth; }
    // The lower and upper end of the band of the last growth.
    double GetBandLow() const { return m_dBandLow; }
    double GetBandHigh() const { return m_dBandHigh; }
    // Index of the first edge of each contour; the edges of a contour run on to the next.
    const std::vector<int>& GetContourStarts() const { return m_contourStarts; }

protected:
    void DrawSelected(QPainter& painter) override;
    void DrawNormal(QPainter& painter) override;

private:
    // Unit edges of the marked pixels, clockwise around the region, chained into contours.
    void TraceOutline(int width, int height);

    double m_dTolerance = 0.04;
    std::vector<std::uint8_t> m_mask;
    int m_nMaskWidth = 0;
    double m_dBandLow = 0.0;
    double m_dBandHigh = 0.0;
    std::vector<int> m_contourStarts;
};
