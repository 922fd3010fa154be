// Line shapes with a geometry of their own, none of which measures: CAnnShapeMultiline, lines
// drawn parallel or perpendicular to a guide segment; CAnnShapePivotLine, a line that turns
// and stretches about its fixed middle; CAnnShapeCrossHair, a horizontal and a vertical line
// across the whole image through a crossing; CAnnShapeFreeHand, a free-hand outline.
//
// User-interface thread only.
#pragma once

#include "view/shapes/CAnnShapePolyline.h"

enum AnnMultilineMode {
    kAnnMultilineNone = 0,
    kAnnMultilineParallel = 1,
    kAnnMultilinePerpendicular = 2,
};

class CAnnShapeMultiline : public CAnnShapePolyline {
public:
    // Two points at the view position (one line), no guide, mode none, not guided.
    CAnnShapeMultiline(const std::shared_ptr<DIVStackItem>& item, const DIVViewSettings* settings,
                       const CString& layerName, int viewX, int viewY);
    std::unique_ptr<DIVEventProcessor> CreateEventProcessor(CDicomImageView* view) override;

    // While several lines are drawn, or when guided, the last line is rebuilt from the guide:
    // parallel, a reversed copy of the guide centred on the mouse; otherwise from the mouse to
    // the foot of the perpendicular on the guide's line. Dragging an end of the first line
    // moves it, and the first line becomes the guide. Otherwise the active point follows.
    void TrackPoint(int x, int y) override;
    // The first line is longer than 12 view pixels.
    bool IsLargeEnough() const override;
    // With a whole line active (-2 (k + 1)) only line k moves; otherwise every point.
    void Offset(int dx, int dy) override;
    // One POLYLINE of two points per line, in line order.
    void WriteToPresentationState(DIVAnnItemList& graphics, DIVAnnItemList& texts) override;
    const QPainterPath& BuildPaths() override;
    int GetSelectedSegment(QPointF* start, QPointF* end) const override;
    // The nearest line (points 2k and 2k + 1) whose perpendicular foot lies on it; -1 for none.
    int FindSegment(float x, float y, QPointF* start, QPointF* end, QPointF* foot) const override;

    // Slides the active end of a guided shape along its line towards the view position.
    void SlideActivePoint(int x, int y);
    // Removes the line nearest to the view position; nothing when none is near.
    void RemoveLineAtView(int x, int y);
    // The line nearest to the view position becomes the guide and is appended again as a new
    // last line, which follows the mouse while the shape is drawn again. Nothing when none is
    // near.
    void AddLineAtView(int x, int y);
    void SetGuideFromView(int x1, int y1, int x2, int y2);
    void SetGuide(float x1, float y1, float x2, float y2);
    // False (and zeros) when the guide is all zero.
    bool GetGuide(QPointF* first, QPointF* second) const;
    void SetMode(int mode) { m_nMode = mode; }
    int GetMode() const { return m_nMode; }
    void SetGuided(int guided) { m_bGuided = guided; }
    int IsGuided() const { return m_bGuided; }
    int GetLineCount() const { return GetPointCount() / 2; }

protected:
    void DrawSelected(QPainter& painter) override;
    void DrawNormal(QPainter& painter) override;
    // Whether the last line is the one following the mouse (drawn, not yet placed).
    bool LastLineFollows() const { return m_bDrawing && GetLineCount() > 1; }

    QPointF m_guide1;
    QPointF m_guide2;
    int m_nMode = kAnnMultilineNone;
    int m_bGuided = 0;
};

class CAnnShapePivotLine : public CAnnShapePolyline {
public:
    // Two points at the view position, point 1 active; settings kept (not owned).
    CAnnShapePivotLine(const std::shared_ptr<DIVStackItem>& item, const DIVViewSettings* settings,
                       const CString& layerName, int viewX, int viewY);
    std::unique_ptr<DIVEventProcessor> CreateEventProcessor(CDicomImageView* view) override;
    // The active end follows the mouse and the other end mirrors it about the middle;
    // nothing while the mouse is within 1.5 view pixels of the middle.
    void TrackPoint(int x, int y) override;

protected:
    const DIVViewSettings* m_pViewSettings = nullptr; // the creating view's, not owned
};

class CAnnShapeCrossHair : public CAnnShapePolyline {
public:
    // The cross through the view position, the crossing (point 4) active.
    CAnnShapeCrossHair(const std::shared_ptr<DIVStackItem>& item, const DIVViewSettings* settings,
                       const CString& layerName, int viewX, int viewY);

    std::unique_ptr<DIVEventProcessor> CreateEventProcessor(CDicomImageView* view) override;
    // Points 0 and 1 the ends of the horizontal line at the image's left and right edges,
    // 2 and 3 the vertical line's at its top and bottom, 4 the crossing at the position.
    void SetCrossAtView(int x, int y);
    // The crossing moves the whole cross; an end slides along its line.
    void TrackPoint(int x, int y) override;
    // With the horizontal line active (-2) it moves vertically, with the vertical one (-4)
    // horizontally; otherwise nothing moves.
    void Offset(int dx, int dy) override;
    // Two POLYLINEs: the horizontal line, then the vertical line.
    void WriteToPresentationState(DIVAnnItemList& graphics, DIVAnnItemList& texts) override;
    const QPainterPath& BuildPaths() override;

protected:
    void DrawSelected(QPainter& painter) override;
    void DrawNormal(QPainter& painter) override;
};

class CAnnShapeFreeHand : public CAnnShapePolyline {
public:
    CAnnShapeFreeHand(const std::shared_ptr<DIVStackItem>& item, const DIVViewSettings* settings,
                      const CString& layerName, int viewX, int viewY);
    std::unique_ptr<DIVEventProcessor> CreateEventProcessor(CDicomImageView* view) override;
    // The last point in view coordinates, truncated.
    QPoint GetLastViewPoint() const;
};
