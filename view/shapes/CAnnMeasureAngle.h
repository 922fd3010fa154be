// CAnnMeasureAngle: the angle at a vertex between two arms (P0 the first arm's end, P1 the
// vertex, P2 the second arm's end); and CAnnMeasureCobbAngle, the angle between two freely
// placed lines (P0-P1 and P3-P4) shown with perpendiculars meeting at the apex P2. Both show
// degrees with one decimal ("90.0°", UTF-8) and measure with the item's header pixel spacing.
//
// User-interface thread only.
#pragma once

#include "view/shapes/CAnnShapePolyline.h"

class CAnnMeasureAngle : public CAnnShapePolyline {
public:
    // Three points at the view position, P0 active; not measured yet (-9999).
    CAnnMeasureAngle(const std::shared_ptr<DIVStackItem>& item, const DIVViewSettings* settings,
                     const CString& layerName, int viewX, int viewY);
    // An angle of three stored points, measured at once; null when fewer than three are
    // stored (count and coords both bound what is read).
    static std::shared_ptr<CAnnMeasureAngle>
    ConstructFromPoints(int count, const std::vector<float>& coords,
                        const std::shared_ptr<DIVStackItem>& item, const CString& layerName);

    // The active point (the vertex when none) follows the view position.
    void TrackPoint(int x, int y) override;
    void UpdateMeasurement() override;
    // The three points as a POLYLINE with "Angle", "-1" and "VNAngle"; the label as a text
    // object marked as a generated label.
    void WriteToPresentationState(DIVAnnItemList& graphics, DIVAnnItemList& texts) override;
    const QPainterPath& BuildPaths() override;
    bool IsWithinUSRegion(int x, int y, int startX, int startY, int grabX,
                          int grabY) const override {
        return CAnnShape::IsWithinUSRegion(x, y, startX, startY, grabX, grabY);
    }
    // The label beside the anchor (the vertex), away from the bisector on the screen.
    void LayoutLabel(const std::vector<QPointF>& points) override;
    // Sets the start angle and sweep (degrees, image y down, spaced) from the direction
    // origin1->end1 to origin2->end2; returns |sweep| (0 to 180). A first direction shorter
    // than 0.0001 gives 0 and keeps start and sweep.
    virtual double ComputeAngleBetween(QPointF origin1, QPointF end1, QPointF origin2,
                                       QPointF end2);
    // An image-space direction (degrees) as the screen shows it through the presentation
    // state's and the view's turns and mirrors.
    virtual double ToDisplayAngle(double angle) const;

    double GetStartAngle() const { return m_dStartAngle; }
    double GetSweep() const { return m_dSweep; }

protected:
    CAnnMeasureAngle(FromStoredPoints tag, const std::shared_ptr<DIVStackItem>& item,
                     const CString& layerName);
    void DrawSelected(QPainter& painter) override;
    void DrawNormal(QPainter& painter) override;
    // The column and row spacing of the item's header, 1 and 1 without both.
    std::pair<double, double> HeaderSpacing() const;
    void SetAngleLabel();
    // The label at anchor with the given gap.
    void PlaceLabel(QPointF anchor, double gap);

    double m_dStartAngle = 0.0;
    double m_dSweep = 0.0;
};

class CAnnMeasureCobbAngle : public CAnnMeasureAngle {
public:
    // P0 = P1 at the view position, P1 active.
    CAnnMeasureCobbAngle(const std::shared_ptr<DIVStackItem>& item, const DIVViewSettings* settings,
                         const CString& layerName, int viewX, int viewY);
    // A Cobb angle of five stored points (P0 to P4), measured at once; null when fewer are
    // stored.
    static std::shared_ptr<CAnnMeasureCobbAngle>
    ConstructFromPoints(int count, const std::vector<float>& coords,
                        const std::shared_ptr<DIVStackItem>& item, const CString& layerName);

    void TrackPoint(int x, int y) override;
    void SetPointFromView(int x, int y, int n) override;
    // The angle between the directions P1->P0 and P4->P3; -9999 (text kept) with fewer than
    // five points or a line shorter than 0.001 in both coordinates.
    void UpdateMeasurement() override;
    // Active point -2 moves line 1, -4 line 2 (the apex follows); others move everything.
    void Offset(int dx, int dy) override;
    // Nine points P0, P1, F1, E1, P2, E2, F2, P3, P4 with "VNCobbAngle", the label text and its
    // corners; the label as a marked text object. Nothing before the five points exist.
    void WriteToPresentationState(DIVAnnItemList& graphics, DIVAnnItemList& texts) override;
    const QPainterPath& BuildPaths() override;
    // Segment 0: P0-P1 (index 0); segment 1: P3-P4 (index 3).
    int GetSelectedSegment(QPointF* start, QPointF* end) const override;
    void LayoutLabel(const std::vector<QPointF>& points) override;

    // The centre of the line ends: P2 with fewer than four points, (P0 + P1 + 2 P3) / 4 with
    // four, (P0 + P1 + P3 + P4) / 4 with five.
    QPointF GetLinesCentre() const;
    // Keeps both lines pointing the same way: the dragged line's ends are exchanged (the
    // active point following its end) when they point apart.
    void AlignLineDirections();

    // The feet F of the apex on each line and the ends E of the perpendiculars, beyond the
    // apex by `beyond`, in the coordinates of the given points (P0 to P4). An apex on a line
    // has its E on the apex; a second line without length gives F2 = P3 and E2 beyond the
    // apex on the ray from P3.
    struct Construction {
        QPointF f1, e1, f2, e2;
    };
    static Construction Construct(const std::vector<QPointF>& points, double beyond);

protected:
    void DrawSelected(QPainter& painter) override;
    void DrawNormal(QPainter& painter) override;

private:
    CAnnMeasureCobbAngle(FromStoredPoints tag, const std::shared_ptr<DIVStackItem>& item,
                         const CString& layerName);
    // P2 at the centre + offset, or the offset from P2 when P2 is the moved point.
    void FollowApex(bool apexMoved);
    void DrawConstruction(QPainter& painter, const std::vector<QPointF>& v) const;
    void DrawLines(QPainter& painter, const std::vector<QPointF>& v, QPointF shift) const;

    float m_fApexX = 0.0f;
    float m_fApexY = 0.0f;
};
