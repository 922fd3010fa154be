// CAnnMeasureDistance: the linear measurement, a line between two image points with a
// perpendicular tick at each end and a label of its length in "mm" or "pixels".
//
// Points: P0 and P1 the ends (P1 follows the mouse while drawing), P2 and P3 the tick through
// P0, P4 and P5 the tick through P1.
//
// User-interface thread only.
#pragma once

#include "view/shapes/CAnnShapePolyline.h"

class CAnnMeasureDistance : public CAnnShapePolyline {
public:
    // Both ends at the view position, P1 active; the spacing and unit of a new polyline.
    CAnnMeasureDistance(const std::shared_ptr<DIVStackItem>& item, const DIVViewSettings* settings,
                        const CString& layerName, int viewX, int viewY);

    // The active end follows the view position; the length and ticks follow it.
    void TrackPoint(int x, int y) override;
    // Length = the spaced distance P0-P1; label "%.1f <unit>".
    void UpdateMeasurement() override;
    // The six points as P2, P3, P0, P1, P5, P4 (one POLYLINE), then the label as a text object.
    void WriteToPresentationState(DIVAnnItemList& graphics, DIVAnnItemList& texts) override;
    const QPainterPath& BuildPaths() override;
    bool IsWithinUSRegion(int x, int y, int startX, int startY, int grabX,
                          int grabY) const override {
        return CAnnShape::IsWithinUSRegion(x, y, startX, startY, grabX, grabY);
    }
    // Only the line itself (segment 0) is a segment.
    int GetSelectedSegment(QPointF* start, QPointF* end) const override;
    // Places the label by the line's direction in the view (points: the view points).
    void LayoutLabel(const std::vector<QPointF>& points) override;
    // The spacing that makes P0-P1 measure knownLength; -9999 when the line is shorter than
    // 0.001 pixel.
    virtual double ComputeCalibratedSpacing(double knownLength) const;
    // Recomputes the ticks: half-length max(12 / zoom, 12) image pixels, square to the spaced
    // components of the line; a line of no length keeps their last direction.
    void RebuildTicks();

protected:
    void DrawSelected(QPainter& painter) override;
    void DrawNormal(QPainter& painter) override;

    double m_dComponentX = 0.0;
    double m_dComponentY = 0.0;
    double m_dTickLength = 12.0;
};

// The spaced length of the segment P0-P1 of a polyline-family shape; 0 for other shapes or
// fewer than two points.
double GetAnnShapeFirstSegmentLength(const CAnnShape& shape);
