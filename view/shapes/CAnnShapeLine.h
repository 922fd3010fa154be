// CAnnShapeLine: the two-point straight line, optionally held to one image axis; and
// CAnnShapeArrow, a line with an arrow head at its second point. Neither measures.
//
// User-interface thread only.
#pragma once

#include "view/shapes/CAnnShapePolyline.h"

class IDIVShapeHost;

class CAnnShapeLine : public CAnnShapePolyline {
public:
    // The line tool's line: two equal points at the view position, the second active.
    CAnnShapeLine(const std::shared_ptr<DIVStackItem>& item, const DIVViewSettings* settings,
                  const CString& layerName, int viewX, int viewY);
    // The horizontal (axis 1) or vertical (axis 2) tool's line, started at a view position:
    // its far end at the visible edge of the image opposite the mouse (the whole image when
    // none of it is visible in host's client rectangle, or without a host), its near end
    // active. On an image shown turned by a quarter (by the view, its presentation state or
    // both) the axis (and kind) is exchanged, so that it names the image direction the line
    // runs along.
    static std::shared_ptr<CAnnShapeLine>
    ConstructConstrained(int constrained, int axis, const CString& layerName, int viewX, int viewY,
                         const DIVViewSettings& settings, const std::shared_ptr<DIVStackItem>& item,
                         IDIVShapeHost* host);
    // A line of the first two stored points; null when fewer are stored (count and coords
    // both bound what is read).
    static std::shared_ptr<CAnnShapeLine>
    ConstructFromPoints(int count, const std::vector<float>& coords,
                        const std::shared_ptr<DIVStackItem>& item, const CString& layerName);

    // A constrained line changes only the coordinate along its axis.
    void TrackPoint(int x, int y) override;

    void SetConstrained(int constrained) { m_bConstrained = constrained; }
    int IsConstrained() const { return m_bConstrained; }
    void SetAxis(int axis) { m_nAxis = axis; }
    int GetAxis() const { return m_nAxis; }

protected:
    CAnnShapeLine(FromStoredPoints tag, const std::shared_ptr<DIVStackItem>& item,
                  const CString& layerName);
    // A line-like shape of the first two stored points; null when fewer are stored (count
    // and coords both bound what is read).
    template <class Shape>
    static std::shared_ptr<Shape> FromFirstTwo(int count, const std::vector<float>& coords,
                                               const std::shared_ptr<DIVStackItem>& item,
                                               const CString& layerName) {
        if (count < 2 || coords.size() < 4) {
            return nullptr;
        }
        std::shared_ptr<Shape> shape(new Shape(FromStoredPoints{}, item, layerName));
        shape->m_points = {{coords[0], coords[1]}, {coords[2], coords[3]}};
        return shape;
    }

    int m_bConstrained = 0;
    int m_nAxis = 0;
    const DIVViewSettings* m_pViewSettings = nullptr; // not owned; null for stored lines
};

class CAnnShapeArrow : public CAnnShapeLine {
public:
    CAnnShapeArrow(const std::shared_ptr<DIVStackItem>& item, const DIVViewSettings* settings,
                   const CString& layerName, int viewX, int viewY);
    // An arrow of the first two stored points; the head corners stored after them are not
    // read. Null when fewer than two points are stored (the reader makes a polyline).
    static std::shared_ptr<CAnnShapeArrow>
    ConstructFromPoints(int count, const std::vector<float>& coords,
                        const std::shared_ptr<DIVStackItem>& item, const CString& layerName);

    bool IsLargeEnough() const override;
    // Five points (start, tip, corner, tip, corner) with the label "Arrow", "-1" and the
    // private type "REDivod"; the head corners stay in the shape as points 2 to 4.
    void WriteToPresentationState(DIVAnnItemList& graphics, DIVAnnItemList& texts) override;
    // Start, tip, first corner, tip, second corner (12 long, 10 wide); corners on the start
    // when the arrow is shorter than 0.1 view pixel.
    std::vector<QPointF> GetViewPointsF() const override;
    std::vector<QPoint> GetViewPoints() const override;
    const QPainterPath& BuildPaths() override;
    int GetSelectedSegment(QPointF* start, QPointF* end) const override;

protected:
    void DrawSelected(QPainter& painter) override;
    void DrawNormal(QPainter& painter) override;

private:
    friend class CAnnShapeLine;
    CAnnShapeArrow(FromStoredPoints tag, const std::shared_ptr<DIVStackItem>& item,
                   const CString& layerName);
};
