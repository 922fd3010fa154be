// CAnnShapeMultipoint: crosses marking points of the image; CAnnShapeCenterPoint: the centre
// points of a distance (end, centre, end) or of two (end, centre, end, second centre, end),
// kept on the midpoints whichever end moves. Neither measures.
//
// User-interface thread only.
#pragma once

#include "view/shapes/CAnnShapePolyline.h"

class CAnnShapeMultipoint : public CAnnShapePolyline {
public:
    // Two points at the view position, the second active.
    CAnnShapeMultipoint(const std::shared_ptr<DIVStackItem>& item, const DIVViewSettings* settings,
                        const CString& layerName, int viewX, int viewY);
    // Points of a stored POINT graphic: at most count, never more than coords holds.
    static std::shared_ptr<CAnnShapeMultipoint>
    ConstructFromPoints(int count, const std::vector<float>& coords,
                        const std::shared_ptr<DIVStackItem>& item, const CString& layerName);

    std::unique_ptr<DIVEventProcessor> CreateEventProcessor(CDicomImageView* view) override;
    // One POINT graphic object holding every point, PIXEL units.
    void WriteToPresentationState(DIVAnnItemList& graphics, DIVAnnItemList& texts) override;
    // No outline; a handle at every point.
    const QPainterPath& BuildPaths() override;
    float GetMarkerRadius() const { return m_fRadius; }

protected:
    CAnnShapeMultipoint(FromStoredPoints tag, const std::shared_ptr<DIVStackItem>& item,
                        const CString& layerName);
    void DrawSelected(QPainter& painter) override;
    void DrawNormal(QPainter& painter) override;
    // The diagonal cross of the marker radius at p, shifted by shift in x.
    void DrawCross(QPainter& painter, QPointF p, double shift) const;

    float m_fRadius = 4.0f;
};

class CAnnShapeCenterPoint : public CAnnShapeMultipoint {
public:
    // Three points at the view position, point 2 active. pointCount is the tool's: 3 (one
    // centre) or 5 (two); the shape is complete when it holds that many.
    CAnnShapeCenterPoint(const std::shared_ptr<DIVStackItem>& item, const DIVViewSettings* settings,
                         const CString& layerName, int viewX, int viewY, int pointCount = 3);

    std::unique_ptr<DIVEventProcessor> CreateEventProcessor(CDicomImageView* view) override;
    // The active point follows; point 1 stays the midpoint of 0 and 2, point 3 that of 1
    // and 4.
    void TrackPoint(int x, int y) override;
    int GetTargetPointCount() const { return m_nTargetPoints; }
    bool IsComplete() const { return GetPointCount() >= m_nTargetPoints; }

protected:
    void DrawSelected(QPainter& painter) override;

private:
    int m_nTargetPoints = 3;
};
