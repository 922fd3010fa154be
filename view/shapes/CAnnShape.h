// CAnnShape: the base of the annotation and measurement shapes drawn over an image. A shape
// belongs to one stack item, keeps its points as floats in image pixel coordinates (x along the
// columns, y along the rows of the stored image) and converts them to the view it is drawn in
// with the view's zoom, offset, flip and rotation and the item's presentation-state rotation
// and flip. It owns its pens and the hit-test geometry rebuilt on every draw.
//
// The item owns its shapes (DIVStackItem::m_annShapes); a shape holds its item weakly and
// asks it for its header facts and current image when it needs them.
//
// User-interface thread only.
#pragma once

#include <memory>
#include <utility>
#include <vector>

#include <QColor>
#include <QFont>
#include <QPainterPath>
#include <QPen>
#include <QPoint>
#include <QPointF>
#include <QPointer>
#include <QWidget>

#include "platform/CString.h"
#include "view/render/DIVDisplayGeometry.h"

class CDicomImageView;
class DcmItem;
class DIVEventProcessor;
class DIVStackItem;
class IDIVTextMeasurer;
class QPainter;
struct DHI;
struct DIVViewSettings;

enum AnnShapeCategory {
    kAnnCategoryNone = 0,
    kAnnCategoryText = 1,
    kAnnCategoryAnnotation = 2,
    kAnnCategoryMeasurement = 3,
    kAnnCategoryMagicWand = 4,
};

enum AnnShapeState {
    kAnnStateCreating = 0,
    kAnnStateSelected = 1,
    kAnnStateEditing = 2,
    kAnnStateNormal = 3,
};

enum AnnShapeKind {
    kAnnKindNone = 0,
    kAnnKindPolyline = 1,
    kAnnKindFreeShape = 2,
    kAnnKindPolygon = 3,
    kAnnKindEllipse = 4,
    kAnnKindLine = 5,
    kAnnKindPivotLine = 6,
    kAnnKindCrossHair = 7,
    kAnnKindHorizontalLine = 8,
    kAnnKindVerticalLine = 9,
    kAnnKindMultipleLines = 10,
    kAnnKindPoint = 11,
    kAnnKindCenterPoint = 12,
    kAnnKindArrow = 13,
    kAnnKindTextbox = 14,
    kAnnKindCallout = 15,
    kAnnKindNumbering = 16,
    kAnnKindMarker = 17,
    kAnnKindSpinalCount = 18,
    kAnnKindDistance = 20,
    kAnnKindValue = 21,
    kAnnKindAngle = 22,
    kAnnKindCobbAngle = 23,
    kAnnKindArea = 24,
    kAnnKindPerimeter = 25,
    kAnnKindMeasurement = 26,
    kAnnKindMagicWand = 27,
};

// Hit parts answered by HitTestPart.
enum AnnHitPart {
    kAnnHitNone = 0, // nothing, or a segment path (the selected segment is set)
    kAnnHitBody = 1,
    kAnnHitLine = 2,
    kAnnHitExtraHandle = 3,
    kAnnHitLabel = 4, // the measurement label of a closed outline
    kAnnHitHandle = 5,
    kAnnHitRim = 6, // the rim of a closed outline (a drag there turns the shape)
};

// How the image shows on screen, as one mirror (left to right) followed by quarter turns
// clockwise, the form of a view's own flip and rotation.
struct DIVScreenOrientation {
    int flip = 0;
    int rotation = 0; // 0 to 3
};

// The one screen orientation of the whole display transform: the presentation state's turn and
// mirror, then the view's mirror and turn. Two mirrors cancel, and a mirror reverses the sense
// of the turns made before it: the state's quarter turns add to the view's when no mirror
// remains and count backwards when one does.
DIVScreenOrientation DIVCombineScreenOrientation(const DIVDisplayOrientation& orientation);

class CAnnShape;
// The annotation shapes of an item, in drawing order (as DIVStackItem declares it).
using DIVAnnShapeList = std::vector<std::shared_ptr<CAnnShape>>;

// Graphic and text objects a shape writes, in the order the presentation state lists them.
using DIVAnnItemList = std::vector<std::unique_ptr<DcmItem>>;

// The decimal number at the start of text in the C locale (leading blanks skipped), as the C
// library's atof reads it there; 0 when none or not finite.
double DIVParseDecimal(const CString& text);

class CAnnShape : public std::enable_shared_from_this<CAnnShape> {
public:
    // Binds the shape to item (held weakly) with the view geometry of settings (null: zoom 1,
    // no offset, no turn, the image's own size); pens made, state normal, no point.
    CAnnShape(const std::shared_ptr<DIVStackItem>& item, const DIVViewSettings* settings,
              const CString& layerName);
    virtual ~CAnnShape();
    CAnnShape(const CAnnShape&) = delete;
    CAnnShape& operator=(const CAnnShape&) = delete;

    virtual void CloseEditor() {}
    // A processor bound to view for one event on this shape; null for the shapes that make
    // none. The shape must be owned by a shared_ptr to be bound.
    virtual std::unique_ptr<DIVEventProcessor> CreateEventProcessor(CDicomImageView* view);
    int IsCreatedInteractively() const { return m_bInteractive; }
    void SetCreatedInteractively(int interactive) { m_bInteractive = interactive; }
    // Forgets every hit-test path and region and the outline.
    virtual void FreePaths();
    // The display name of the kind; empty for the label kinds and unknown kinds.
    virtual CString GetKindName() const;
    // Follows the mouse (view position) while drawing or editing.
    virtual void TrackPoint(int x, int y) = 0;
    void SetActivePoint(int index) { m_nActivePoint = index; }
    int GetActivePoint() const { return m_nActivePoint; }
    // Point n in view and in image coordinates; (0, 0) for an index outside the points.
    virtual QPointF GetViewPoint(int n) const;
    QPointF GetPoint(int n) const;
    // Point n from a view position; the array grows to hold n.
    virtual void SetPointFromView(int x, int y, int n);
    // Point n in image coordinates; the array grows to hold n. A negative n does nothing.
    void SetPoint(float x, float y, int n);
    // The integer view points span more than 6 pixels in x or y.
    virtual bool IsLargeEnough() const;
    // The window the shape is drawn in (its host gives the client rectangle and text sizes).
    virtual void SetParentWnd(QWidget* view) { m_parent = view; }
    QWidget* GetParentWnd() const { return m_parent.data(); }
    int IsSelected() const { return m_bSelected; }
    void SetSelected(int selected) { m_bSelected = selected; }

    // --- Hit tests, in view coordinates against the paths of the last BuildPaths ---
    // Index of the first handle path holding the point, -1 for none.
    int HitTestPaths(float x, float y) const;
    // Whether the point is on the shape (a hit ring, or within 2.5 of the outline path);
    // direction gets the direction code of the point, -1 when missed.
    bool HitTest(float x, float y, int* direction) const;
    // 0 to 7 by 45-degree sectors around the centre (0 right, 2 below, 6 above), -1 within 3
    // view pixels of it.
    int GetDirection(float x, float y) const;
    // Which part a view point hits (AnnHitPart); sets the active point, the selected segment
    // and index (see the hit-part codes). False when nothing was hit.
    virtual bool HitTestPart(float x, float y, int* index);
    int GetHitPart() const { return m_nHitPart; }
    void SetHitPart(int part) { m_nHitPart = part; }

    virtual void UpdateMeasurement() = 0;

    // --- View geometry ---
    void SetZoom(double zoom, int offsetX, int offsetY);
    void SetViewGeometry(const DIVViewSettings* settings);
    void SetImageGeometry(int flip, int rotation, int width, int height);
    // The item's presentation-state turn and flip (the first transform of the image).
    void SetDisplayTransformValues(int rotation, bool flip);
    double GetZoom() const { return m_dZoom; }
    // The orientation of the image on screen in this view (state and view combined): the rules
    // that depend on which way the image shows (box corners, default boxes, line axes) use it,
    // so that they agree with the point mapping.
    DIVScreenOrientation ScreenOrientation() const;

    // BuildPaths, then DrawNormal in the normal state, DrawSelected in the others.
    void Draw(QPainter* painter);
    // Moves every point by a view-space delta.
    virtual void Offset(int dx, int dy);
    // Turns every point about the centre by the angle from (x1, y1) to (x2, y2) (view
    // positions); nothing when either lies on the centre.
    void Rotate(int x1, int y1, int x2, int y2);
    // Appends the shape's graphic object and any text objects.
    virtual void WriteToPresentationState(DIVAnnItemList& graphics, DIVAnnItemList& texts) = 0;

    void SetModified(int modified) { m_bModified = modified; }
    int IsModified() const { return m_bModified; }
    void SetCategory(AnnShapeCategory category) { m_category = category; }
    AnnShapeCategory GetCategory() const { return m_category; }
    void SetKind(AnnShapeKind kind) { m_kind = kind; }
    AnnShapeKind GetKind() const { return m_kind; }
    int GetCoordCount() const { return static_cast<int>(m_points.size()) * 2; }
    int GetPointCount() const { return static_cast<int>(m_points.size()); }
    void RemoveLastPoint();
    int IsDrawing() const { return m_bDrawing; }
    void SetDrawing(int drawing) { m_bDrawing = drawing; }
    const std::vector<DIVPointF>& GetPoints() const { return m_points; }
    void SetLayerName(const CString& name) { m_strLayerName = name; }
    const CString& GetLayerName() const { return m_strLayerName; }
    // Stores the state and recolours the thin pen with the state's colour.
    virtual void SetState(AnnShapeState state);
    AnnShapeState GetState() const { return m_state; }
    void SetColor(QColor colour);
    QColor GetColor() const { return m_normalColour; }
    QColor GetCurrentColor() const { return m_currentColour; }
    virtual void SetFontSize(int size) { m_nFontSize = size; }
    virtual void SetSmallFont(int small) { m_nFontSize = small ? 8 : 10; }
    int GetFontSize() const { return m_nFontSize; }
    void SetFontName(const CString& face) { m_strFontName = face; }
    const CString& GetFontName() const { return m_strFontName; }
    const QPainterPath& GetOutlinePath() const { return m_outlinePath; }

    // Foot of the perpendicular from p onto the line a-b; with clamp, (-9999, -9999) when it
    // falls outside the segment (or the segment has no length).
    static QPointF ProjectPointOnSegment(QPointF a, QPointF b, QPointF p, bool clamp);
    // The point distance beyond b on the line from a through b (b itself when a equals b).
    static QPointF ExtendSegment(QPointF a, QPointF b, double distance);
    static QPointF Interpolate(QPointF a, QPointF b, double t) { return a + (b - a) * t; }

    virtual void InsertPointAtView(int /*x*/, int /*y*/) {}
    virtual void RemoveActivePoint() {}
    void SetShowHandles(int show) { m_bShowHandles = show; }
    int GetShowHandles() const { return m_bShowHandles; }
    virtual void CreatePens();

    // --- Coordinates: ImageToView and ViewToImageF are exact inverses ---
    // Image points are in the presentation state's pixel units (pixel (i, j) covers
    // [i, i + 1) x [j, j + 1)) and keep their place on the image in every turn and flip.
    // The image point at window position (x, y), the point the mouse stands on.
    QPointF ViewToImage(int x, int y) const;
    // The image point at the centre of window pixel (x, y): it lies on the image pixel that
    // the window pixel under the mouse shows.
    QPointF ViewPixelToImage(int x, int y) const;
    QPointF ViewToImageF(float x, float y) const;
    QPointF ImageToView(float x, float y) const;
    QPointF ViewDeltaToImage(int dx, int dy) const;
    void SwapPoints(int a, int b);
    virtual std::vector<QPointF> GetViewPointsF() const = 0;
    virtual std::vector<QPoint> GetViewPoints() const = 0;
    std::vector<QPoint> GetOffsetViewPoints(int dx, int dy) const;
    // Rebuilds the outline and the hit-test lists; returns the outline.
    virtual const QPainterPath& BuildPaths() = 0;

    // --- Visibility per view; the views are held weakly (a closed view drops out) ---
    void SetViewVisibility(QWidget* view, int shown);
    // Forgets view, redrawing it when asked and the shape was shown there.
    void RemoveView(QWidget* view, int redraw);
    void RemoveAllViews(int redraw);
    // 1 when no view is listed, else the view's flag (0 for a view not listed).
    int IsVisibleInView(const QWidget* view) const;
    // Shows the shape in every one of views, or with only given, in that one alone.
    void CopyViewVisibility(const std::vector<QPointer<QWidget>>& views, QWidget* only);
    const std::vector<std::pair<QPointer<QWidget>, int>>& GetViewMap() const { return m_views; }
    void RedrawOtherViews(QWidget* except);
    void SetOwnerView(QWidget* view) { m_owner = view; }
    QWidget* GetOwnerView() const { return m_owner.data(); }

    int IsClosed() const { return m_bClosed; }
    int IsCurved() const { return m_bCurved; }
    virtual bool CanBeCurved() const { return false; }
    void SetCurved(int curved);
    QPointF GetCenter() const { return m_centre; }
    // New spacing from a calibration.
    virtual void SetPixelSpacing(double x, double y) = 0;
    // Whether a move keeps the shape inside its ultrasound region (or out of every region
    // when it is bound to none).
    virtual bool IsWithinUSRegion(int x, int y, int startX, int startY, int grabX, int grabY) const;
    int GetRegionIndex() const { return m_nRegionIndex; }
    // Writes every point (the first once more at the end for a closed outline) as one POLYLINE
    // graphic object in PIXEL units into item. False when the toolkit refuses it.
    bool WriteGraphicObject(DcmItem& item) const;
    // The centre: of the covered pixels for a closed outline, of the segments by length for an
    // open one; unchanged when neither gives one.
    virtual void ComputeCenter();
    // Places what drawing lays out in view pixels (the centre, a measurement's label) for the
    // view geometry set last, as drawing in that view would: a view's hit tests then find them
    // where it shows them, whichever view drew the shape last.
    virtual void LayoutForView();
    static CString FormatPoint(float x, float y);
    static QPointF ParsePoint(const CString& text);
    void SetReferenceShape(CAnnShape* shape) { m_pReferenceShape = shape; }
    CAnnShape* GetReferenceShape() const { return m_pReferenceShape; }
    void SetSelectedSegment(int segment) { m_nSelectedSegment = segment; }
    int GetSelectedSegmentIndex() const { return m_nSelectedSegment; }
    // Index of the selected segment and its ends in image coordinates; -1 and zeros for none.
    virtual int GetSelectedSegment(QPointF* start, QPointF* end) const;

    // The item, while it lives.
    std::shared_ptr<DIVStackItem> GetItem() const { return m_item.lock(); }
    // The measurer of the parent host, or Qt's.
    const IDIVTextMeasurer& GetTextMeasurer() const;

protected:
    virtual void DrawSelected(QPainter& painter) = 0;
    virtual void DrawNormal(QPainter& painter) = 0;
    DIVImageMapping Mapping() const;
    // The answer of GetSelectedSegment: index, with points from and to as its ends.
    int AnswerSegment(int index, int from, int to, QPointF* start, QPointF* end) const;
    void ClearPaths();
    // The first handle, segment path or hit region of the last build that holds a view point
    // (-1 or false for none): the path lists, unless a subclass keeps these parts in a form
    // that is cheaper to build and test for many points.
    virtual int FindHandleAt(QPointF point) const;
    virtual int FindSegmentAt(QPointF point) const;
    virtual bool IsInHitRegion(QPointF point) const;
    QFont LabelFont() const;
    // The centre at an image point, placed in the view.
    void SetImageCentre(double x, double y);

    std::weak_ptr<DIVStackItem> m_item;
    int m_nRegionIndex = -1;
    int m_nImageWidth = 0;
    int m_nImageHeight = 0;
    int m_nDisplayedWidth = 0;
    int m_nDisplayedHeight = 0;
    int m_nViewFlip = 0;
    int m_nViewRotation = 0;
    double m_dZoom = 1.0;
    int m_nOffsetX = 0;
    int m_nOffsetY = 0;
    QPointer<QWidget> m_parent;
    QPointer<QWidget> m_owner;
    std::vector<std::pair<QPointer<QWidget>, int>> m_views;
    CString m_strLayerName;
    AnnShapeCategory m_category = kAnnCategoryNone;
    AnnShapeKind m_kind = kAnnKindNone;
    CString m_strFontName;
    int m_nFontSize = 10;
    QColor m_fillColour{180, 0, 0, 30};
    float m_fOutlineWidth = 1.8f;
    float m_fThinWidth = 1.0f;
    QColor m_normalColour{60, 240, 60, 255};
    QColor m_selectedColour{255, 215, 0, 255};
    QColor m_otherColour{255, 20, 20, 255};
    QColor m_currentColour{60, 240, 60, 255};
    QColor m_outlineColour{30, 30, 30, 220};
    QPen m_outlinePen;
    QPen m_thinPen;
    QColor m_handleFillColour{255, 255, 0, 50};
    QColor m_handlePenColour{60, 60, 240, 90};
    float m_fHandlePenWidth = 0.5f;
    AnnShapeState m_state = kAnnStateNormal;
    std::vector<DIVPointF> m_points;
    int m_nActivePoint = -1;
    std::vector<QPainterPath> m_handlePaths;
    std::vector<QPainterPath> m_hitRegions;
    // The area every hit region leaves out (a closed outline's inside), tested only when a
    // region holds the point: cutting it out of each region costs the outline's size per point.
    QPainterPath m_hitRegionCut;
    std::vector<QPainterPath> m_extraHandlePaths;
    std::vector<QPainterPath> m_bodyPaths;
    std::vector<QPainterPath> m_linePaths;
    std::vector<QPainterPath> m_segmentPaths;
    QPainterPath m_outlinePath;
    int m_bModified = 0;
    int m_bSelected = 0;
    int m_bDrawing = 0;
    int m_bShowHandles = 1;
    int m_bClosed = 0;
    int m_bCurved = 0;
    QPointF m_centre{0.0, 0.0}; // view pixels, of the view that placed it last
    std::optional<QPointF> m_imageCentre;
    int m_nHitPart = 0;
    int m_bFromStoredPoints = 0;
    int m_bInteractive = 0;
    CAnnShape* m_pReferenceShape = nullptr;
    int m_nSelectedSegment = -1;
    int m_nDisplayRotation = 0;
    bool m_bDisplayFlip = false;
};
