// CAnnShapePolyline: a chain of points joined by straight segments or a smooth curve; the base
// of the line-like shapes and of every measurement. It adds a label (text and box), the pixel
// spacing with its unit, segment search, point insertion and removal and pixel statistics of
// the item's current image.
//
// User-interface thread only.
#pragma once

#include <functional>
#include <optional>
#include <vector>

#include <QRectF>

#include "view/shapes/CAnnShape.h"

class DcmTagKey;
class DicomImage;
class DiPixel;

class CAnnShapePolyline : public CAnnShape {
public:
    // The polyline tool's shape: two equal points at the view position, the second active;
    // the spacing from the item (see TakeItemSpacing).
    CAnnShapePolyline(const std::shared_ptr<DIVStackItem>& item, const DIVViewSettings* settings,
                      const CString& layerName, int viewX, int viewY);
    // A polyline of stored points: at most count points, never more than coords holds
    // (x, y interleaved, image coordinates); unit "mm", built from stored points.
    static std::shared_ptr<CAnnShapePolyline>
    ConstructFromPoints(int count, const std::vector<float>& coords,
                        const std::shared_ptr<DIVStackItem>& item, const CString& layerName);

    void FreePaths() override;
    void LayoutForView() override;
    void TrackPoint(int x, int y) override;
    void UpdateMeasurement() override {}
    void WriteToPresentationState(DIVAnnItemList& graphics, DIVAnnItemList& texts) override;
    void InsertPointAtView(int x, int y) override;
    void RemoveActivePoint() override;
    std::vector<QPointF> GetViewPointsF() const override;
    std::vector<QPoint> GetViewPoints() const override;
    const QPainterPath& BuildPaths() override;
    bool CanBeCurved() const override { return true; }
    void SetPixelSpacing(double x, double y) override;
    bool IsWithinUSRegion(int, int, int, int, int, int) const override { return true; }
    int GetSelectedSegment(QPointF* start, QPointF* end) const override;

    // Appends the image point of a view position, makes it active and tracks it there.
    int AddPointAtView(int x, int y);
    int AppendViewPoint(int x, int y);
    int AppendPoint(float x, float y);
    // Points 2, 3 and 4 become the corners and tip of an arrow head on the view points of tip
    // and tail (12 view pixels long, 10 wide). Ends closer than 0.1 view pixel put both
    // corners on the tail.
    void BuildArrowHead(int tip, int tail);
    // Mean of the current image's stored values (its intermediate data) in a width x height
    // window centred on (x, y), image pixels, truncated towards zero. A window starting left
    // of or above the image shrinks to the single column or row of the point; one reaching
    // past the right or bottom edge is clipped there. Nothing when the point lies outside the
    // image, the item or its image is gone, or the window is empty.
    std::optional<int> GetMeanPixelValue(int x, int y, int width, int height) const;
    int FindSegmentAtView(int x, int y, QPointF* start, QPointF* end, QPointF* foot) const;
    // The segment nearest to an image point whose perpendicular foot lies on it; -1 for none.
    virtual int FindSegment(float x, float y, QPointF* start, QPointF* end, QPointF* foot) const;
    virtual void SetCalibration(double x, double y, const CString& unit);
    // Places the label box for the given view points; the polyline shows no label.
    virtual void LayoutLabel(const std::vector<QPointF>& /*points*/) {}
    // The label as a text object (PIXEL units, left justified, anchor not shown).
    bool WriteLabelTextObject(DcmItem& item) const;

    const CString& GetLabelText() const { return m_strLabel; }
    QRectF GetLabelBox() const { return m_labelBox; }
    double GetMeasuredValue() const { return m_dMeasuredValue; }
    const CString& GetUnitText() const { return m_strUnit; }
    double GetPixelSpacingX() const { return m_dSpacingX; }
    double GetPixelSpacingY() const { return m_dSpacingY; }
    double GetRescaleSlope() const { return m_dRescaleSlope; }
    double GetRescaleIntercept() const { return m_dRescaleIntercept; }
    bool HasHeaderFacts() const { return m_bHeaderFacts; }

protected:
    struct FromStoredPoints {};
    CAnnShapePolyline(FromStoredPoints, const std::shared_ptr<DIVStackItem>& item,
                      const CString& layerName);

    void DrawSelected(QPainter& painter) override;
    void DrawNormal(QPainter& painter) override;
    // The label measured with the label font at its box, in colour.
    void DrawLabel(QPainter& painter, const QColor& colour, QPointF shift) const;
    QSizeF MeasureLabel() const;
    // Lays the label out for the view points and draws it over its dark shadow.
    void DrawShadowedLabel(QPainter& painter, const std::vector<QPointF>& points);
    // Handle circles (diameter 20) on the given view points.
    void AddHandles(const std::vector<QPointF>& points);
    // Draws handles as the selected state shows them: state 1 only the active point's (when
    // any), state 2 all, the active one large.
    void DrawHandles(QPainter& painter, const std::vector<QPointF>& points, bool all) const;
    QPen GreenDotPen() const;
    // Calls read with the item's current image and its values after the modality transform,
    // under the frame lock; false (read not called) without either.
    bool ReadCurrentFrame(
        const std::function<void(const DicomImage& image, const DiPixel& values)>& read) const;
    static double PixelSample(const DiPixel& values, unsigned long index);

    bool m_bHeaderFacts = true;
    CString m_strLabel;
    QRectF m_labelBox;
    QPointF m_labelOffset;
    double m_dMeasuredValue = 0.0;
    CString m_strUnit;
    double m_dSpacingX = 1.0;
    double m_dSpacingY = 1.0;
    double m_dRescaleSlope = 1.0;
    double m_dRescaleIntercept = 0.0;

    // After the polyline's own build, handles, segment bands and hit rings are tested against
    // its view points rather than built as paths: a state's polyline may hold a hundred
    // thousand points. Subclasses that build their own paths are tested on those.
    int FindHandleAt(QPointF point) const override;
    int FindSegmentAt(QPointF point) const override;
    bool IsInHitRegion(QPointF point) const override;

private:
    // The view points and outline of the last build, and its form: the outline is built again
    // only when the points or the form change, not on every paint.
    struct PathCache {
        std::vector<QPointF> points;
        int closed = -1;
        int curved = -1;
        QPainterPath outline;
    };
    PathCache m_paths;
    bool m_bPointParts = false; // the last build was this class's own
};

// Puts a private text of group 0071 (no private creator) into item: LO or LT.
enum class DIVPrivateVR { LO, LT };
bool DIVPutPrivateText(DcmItem& item, unsigned short element, DIVPrivateVR vr, const char* text);
// Appends one graphic object of coords (x, y interleaved, PIXEL units, not filled) to graphics:
// a POINT graphic, or else a POLYLINE. False, appending nothing, for no point or when the
// toolkit refuses it.
bool DIVAppendGraphicObject(DIVAnnItemList& graphics, bool points,
                            const std::vector<float>& coords);

// --- The annotation list of a stack item (drawing order; the list owns its shapes) ---
// The caller holds g_FrameLock while the list may be shared with a loader.
std::shared_ptr<CAnnShape> FindSelectedAnnShape(const DIVAnnShapeList& shapes);
// Ends the editing of every text shape: its editor's text is committed, and a text or call-out
// box left empty is closed and removed (the others keep their order). Then every shape but one
// still being drawn is back to normal, deselected, without active point or selected segment.
void EndAnnTextEditing(DIVAnnShapeList& shapes);
int CountModifiedAnnShapes(const DIVAnnShapeList& shapes);
// Forgets (and redraws) every shape's views, closes its editor and empties the list.
void DeleteAllAnnShapes(DIVAnnShapeList& shapes);
// Removes shape when listed; false otherwise.
bool RemoveAnnShape(DIVAnnShapeList& shapes, const CAnnShape* shape);
void DeleteModifiedAnnShapes(DIVAnnShapeList& shapes);
// Moves the shape at index to the end (drawn last) or the start; a bad index does nothing.
void BringAnnShapeToFront(DIVAnnShapeList& shapes, int index);
void SendAnnShapeToBack(DIVAnnShapeList& shapes, int index);
// New spacing for every unsaved shape; saved ones keep theirs.
void SetAnnShapesPixelSpacing(DIVAnnShapeList& shapes, double x, double y);
// A private text stored as backslash-separated hexadecimal codes: each piece's first two
// characters less a running offset (start, growing by step), modulo 256. Pieces shorter than
// two characters or not hexadecimal are skipped; an absent element gives an empty text.
CString DIVReadEncodedTextElement(DcmItem& item, const DcmTagKey& tag, int start, int step);
