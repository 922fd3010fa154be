/*
 * Implements a text-box annotation and its callout variant. The shape stores four box corners in
 * image coordinates, plus an optional fifth point as the anchor, and draws them in view
 * coordinates through GetCornerTable, which maps each on-screen corner to a stored one for the
 * item's rotation and flip. Editing runs through a CTextEdit child of the view. BeginEdit creates
 * or reopens it over the box, every text change is written back through SetText, and a focus loss
 * calls EndEdit, which hides it unless the last HitTestPart set m_bKeepEditor. DIVWrapText lays
 * the text out at the editor's line width, so drawn text wraps as the editor does, and the global
 * g_bAnnTextEditing tracks whether any text editor holds the keys. WriteToPresentationState turns
 * box, text and anchor into a DCMTK presentation-state text object.
 */
#include "view/shapes/CAnnShapeText.h"

#include <algorithm>
#include <cmath>

#include <QApplication>
#include <QFocusEvent>
#include <QKeyEvent>
#include <QMouseEvent>
#include <QPainter>
#include <QScrollBar>
#include <QTextDocument>
#include <QTextLayout>

#include <dcmtk/config/osconfig.h>
#include <dcmtk/dcmdata/dcitem.h>
#include <dcmtk/dcmpstat/dvpstx.h>

#include "platform/QtText.h"
#include "view/IDicomImageView.h"
#include "view/shapes/DIVShapeGraphics.h"
#include "view/shapes/IDIVShapeHost.h"

// Turns every CR LF pair and every lone CR into a single LF, so "a\r\nb\rc" becomes "a\nb\nc";
// DIVWrapText then splits paragraphs at LF alone.
CString DIVNormalizeLineEnds(const CString& text) {
    const std::string_view in(text.GetString(), static_cast<std::size_t>(text.GetLength()));
    std::string out;
    out.reserve(in.size());
    for (std::size_t k = 0; k < in.size(); ++k) {
        if (in[k] == '\r') {
            out += '\n';
            // A CR followed by an LF steps past the LF, so the pair yields one LF rather than two.
            if (k + 1 < in.size() && in[k + 1] == '\n') {
                ++k;
            }
        } else {
            out += in[k];
        }
    }
    return CString(std::move(out));
}

// Gives each LF-separated paragraph its own QTextLayout but stacks all lines of all paragraphs on
// one running y, so every layout can be drawn from the same origin. A negative width is clamped to
// zero. The caller owns the returned layouts, and their lines keep the positions set here.
std::vector<std::unique_ptr<QTextLayout>> DIVWrapText(const QString& text, const QFont& font,
                                                      double width, Qt::Alignment align,
                                                      QPaintDevice* device) {
    QTextOption option(align);
    option.setWrapMode(QTextOption::WrapAtWordBoundaryOrAnywhere);
    std::vector<std::unique_ptr<QTextLayout>> layouts;
    double y = 0;
    for (const QString& paragraph : text.split(u'\n')) {
        auto layout = std::make_unique<QTextLayout>(paragraph, font, device);
        layout->setTextOption(option);
        layout->beginLayout();
        // As a plain-text editor lays out its lines: the leading included in each.
        for (QTextLine line = layout->createLine(); line.isValid(); line = layout->createLine()) {
            line.setLeadingIncluded(true);
            line.setLineWidth(std::max(width, 0.0));
            line.setPosition(QPointF(0, y));
            y += line.height();
            // A negative leading, rounded up, pulls the next line up: a leading of -1.5 adds
            // ceil(-1.5) = -1 to y.
            if (line.leading() < 0) {
                y += std::ceil(line.leading());
            }
        }
        layout->endLayout();
        layouts.push_back(std::move(layout));
    }
    return layouts;
}

// The owner may be null; every handler that uses m_pOwner checks it first.
CTextEdit::CTextEdit(QWidget* parent, CAnnShapeText* owner)
    : QPlainTextEdit(parent), m_pOwner(owner) {
    setProperty("controlId", kControlId);
    setFrameShape(QFrame::NoFrame);
    // The first line at the editor's top, as the text is drawn at the box's top once the editing
    // ends; the side margins are painted as the text's background.
    document()->setDocumentMargin(0);
    // Both side margins are kSideMargin, and EditorLineWidth subtracts the same two, so the drawn
    // text wraps at the width the editor wraps at.
    setViewportMargins(kSideMargin, 0, kSideMargin, 0);
    setBackgroundRole(QPalette::Base);
    setAutoFillBackground(true);
    // Lines wrap at word boundaries within the box, as the text is drawn once its editing ends.
    setLineWrapMode(QPlainTextEdit::WidgetWidth);
    setWordWrapMode(QTextOption::WrapAtWordBoundaryOrAnywhere);
    setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    // Every line starts at the editor's left. The caret after a line's last letter (or after a
    // space past the line's end) may lie at or beyond the right edge; the editor must not scroll
    // sideways to show it, which would cut the first letters of every line.
    connect(horizontalScrollBar(), &QScrollBar::rangeChanged, this, [this](int, int maximum) {
        // The check ends the recursion: setRange(0, 0) emits rangeChanged again with maximum 0,
        // which does nothing.
        if (maximum != 0) {
            horizontalScrollBar()->setRange(0, 0);
        }
    });
    viewport()->setCursor(Qt::IBeamCursor);
    // Every change, typed or pasted, goes into the owner's text at once and the item's other views
    // are redrawn; BeginEdit blocks this signal while it loads the owner's own text, so nothing is
    // written back then.
    connect(this, &QPlainTextEdit::textChanged, this, [this] {
        if (!m_pOwner) {
            return;
        }
        m_pOwner->SetText(FromQString(toPlainText()));
        m_pOwner->RedrawOtherViews(parentWidget());
    });
}

CTextEdit::~CTextEdit() {
    // Only an editor that holds the focus clears the global flag; one without it leaves the flag
    // to whichever editor has the keys.
    if (QApplication::focusWidget() == this) {
        g_bAnnTextEditing = false;
    }
}

void CTextEdit::focusInEvent(QFocusEvent* event) {
    QPlainTextEdit::focusInEvent(event);
    if (m_pOwner) {
        m_pOwner->SetTextEditing(1);
    }
}

void CTextEdit::focusOutEvent(QFocusEvent* event) {
    QPlainTextEdit::focusOutEvent(event);
    // A popup taking the focus, such as a context menu, leaves the editing as it is.
    if (!m_pOwner || event->reason() == Qt::PopupFocusReason) {
        return;
    }
    // The editor stays open only for a click into its own view on its box: that click opens it
    // again and hands it the keys back. Any other loss (a menu bar, another view or window, the
    // keyboard) would leave it open with the keys gone elsewhere.
    if (event->reason() != Qt::MouseFocusReason || QApplication::focusWidget() != parentWidget()) {
        m_pOwner->DropKeepEditor();
    }
    // EndEdit hides the editor unless m_bKeepEditor is still set, then resets it;
    // SetTextEditing(0) still leaves the flag set when another box's editor now has the keys.
    m_pOwner->EndEdit();
    m_pOwner->SetTextEditing(0);
}

// Accepting after the base handling keeps every key event, including ones the text edit ignores,
// from propagating to the parent view.
void CTextEdit::keyPressEvent(QKeyEvent* event) {
    QPlainTextEdit::keyPressEvent(event);
    event->accept();
}

void CTextEdit::keyReleaseEvent(QKeyEvent* event) {
    QPlainTextEdit::keyReleaseEvent(event);
    event->accept();
}

// As with keys, no mouse press, release or double click made inside the editor propagates to the
// view.
void CTextEdit::mousePressEvent(QMouseEvent* event) {
    QPlainTextEdit::mousePressEvent(event);
    event->accept();
}

void CTextEdit::mouseReleaseEvent(QMouseEvent* event) {
    QPlainTextEdit::mouseReleaseEvent(event);
    event->accept();
}

void CTextEdit::mouseDoubleClickEvent(QMouseEvent* event) {
    QPlainTextEdit::mouseDoubleClickEvent(event);
    event->accept();
}

// True when the focus widget is a visible CTextEdit other than except; with a null except any
// visible editor counts.
bool DIVTextEditorHasKeys(const CTextEdit* except) {
    auto* editor = dynamic_cast<CTextEdit*>(QApplication::focusWidget());
    return editor && editor != except && editor->isVisible();
}

// Chooses the half-side of the box, out of eight, that the callout pointer leaves from, and its
// two base points. The ring walks the perimeter clockwise on screen from the top-left corner
// through each side's middle back to the top-left. The sign of cross() tells on which side of the
// line from centre c towards the anchor a ring point lies, and the segment where it turns from
// non-negative to negative is where that line leaves the box on the anchor's side.
DIVCalloutPointer DIVComputeCalloutPointer(const QRectF& box, QPointF anchor) {
    const double x = box.x(), y = box.y(), w = box.width(), h = box.height();
    const QPointF ring[9] = {{x, y},         {x + w / 2, y},     {x + w, y}, {x + w, y + h / 2},
                             {x + w, y + h}, {x + w / 2, y + h}, {x, y + h}, {x, y + h / 2},
                             {x, y}};
    const QPointF c(x + w / 2, y + h / 2);
    const double dx = anchor.x() - c.x();
    const double dy = anchor.y() - c.y();
    // Truncated towards zero, kept as a double: no integer type holds every product.
    const auto cross = [&](QPointF p) {
        return std::trunc(dy * (p.x() - c.x()) - dx * (p.y() - c.y()));
    };
    DIVCalloutPointer pointer;
    // Example: box (0,0,100,100), anchor (50,200): dx = 0, dy = 150, cross = 150·(px − 50). Ring
    // points 0 and 6 give −7500, points 1 to 5 give 0, 7500, 7500, 7500, 0, so sector 5 (bottom
    // side, left half) with bases (40,100) and (20,100). An anchor at the centre makes every cross
    // zero, no sector matches, and pointer.sector keeps the value DIVCalloutPointer starts with.
    for (int i = 0; i < 8; ++i) {
        if (cross(ring[i]) >= 0 && cross(ring[i + 1]) < 0) {
            pointer.sector = i;
            break;
        }
    }
    // Bases lie at one and two fifths, or three and four fifths, along each side, listed in the
    // ring's clockwise order so the spliced outline stays a simple polygon.
    const QPointF bases[8][2] = {
        {{x + w / 5, y}, {x + 2 * w / 5, y}},
        {{x + 3 * w / 5, y}, {x + 4 * w / 5, y}},
        {{x + w, y + h / 5}, {x + w, y + 2 * h / 5}},
        {{x + w, y + 3 * h / 5}, {x + w, y + 4 * h / 5}},
        {{x + 4 * w / 5, y + h}, {x + 3 * w / 5, y + h}},
        {{x + 2 * w / 5, y + h}, {x + w / 5, y + h}},
        {{x, y + 4 * h / 5}, {x, y + 3 * h / 5}},
        {{x, y + 2 * h / 5}, {x, y + h / 5}},
    };
    pointer.base1 = bases[pointer.sector][0];
    pointer.base2 = bases[pointer.sector][1];
    return pointer;
}

// Lists the box corners clockwise and splices the pointer in after the corner that starts its
// side; sector / 2 gives that side, 0 top through 3 left. For sector 5 the outline runs …,
// (100,100), (40,100), anchor, (20,100), (0,100).
std::vector<QPointF> DIVCalloutOutline(const QRectF& box, QPointF anchor) {
    const DIVCalloutPointer pointer = DIVComputeCalloutPointer(box, anchor);
    const QPointF corners[4] = {
        box.topLeft(), {box.right(), box.top()}, box.bottomRight(), {box.left(), box.bottom()}};
    std::vector<QPointF> outline;
    for (int k = 0; k < 4; ++k) {
        outline.push_back(corners[k]);
        if (k == pointer.sector / 2) {
            outline.push_back(pointer.base1);
            outline.push_back(anchor);
            outline.push_back(pointer.base2);
        }
    }
    return outline;
}

// Starts a zero-size box at the clicked point with displayed corner 2, the bottom-right, active,
// so the drag that follows pulls the box open.
CAnnShapeText::CAnnShapeText(const DIVViewSettings* settings, QWidget* view, const CString& text,
                             const std::shared_ptr<DIVStackItem>& item, const CString& layerName,
                             int viewX, int viewY)
    : CAnnShape(item, settings, layerName) {
    SetParentWnd(view);
    const QPointF p = ViewToImage(viewX, viewY);
    Init(p.x(), p.y(), p.x(), p.y(), text, layerName);
    m_nActivePoint = 2;
    SetState(kAnnStateCreating);
}

CAnnShapeText::CAnnShapeText(FromTextObject, const std::shared_ptr<DIVStackItem>& item,
                             const QRectF& box, const CString& text, const CString& layerName)
    : CAnnShape(item, nullptr, layerName) {
    // Init runs here for its defaults; its orientation-dependent corner placement is then replaced
    // by SetBox.
    Init(box.left(), box.top(), box.right(), box.bottom(), text, layerName);
    // A stored box is in image order whatever the item's state turns on screen: corner 0 holds
    // its left and top, as the writer reads them back.
    SetBox(box.left(), box.top(), box.right(), box.bottom());
}

std::shared_ptr<CAnnShapeText>
CAnnShapeText::ConstructFromTextObject(const std::shared_ptr<DIVStackItem>& item, const QRectF& box,
                                       const CString& text, const CString& layerName) {
    return std::shared_ptr<CAnnShapeText>(
        new CAnnShapeText(FromTextObject{}, item, box, text, layerName));
}

CAnnShapeText::~CAnnShapeText() {
    CloseEditor();
}

// Writes the four displayed corners (top-left, top-right, bottom-right, bottom-left, in the order
// of values) into the stored coordinates GetCornerTable names for the current orientation. With no
// rotation or flip the table is 0 to 7 and corner k lands in stored point k. Flipped with no
// rotation, displayed corners 0 and 1 land in stored points 1 and 0, and 2 and 3 in 3 and 2.
void CAnnShapeText::Init(double left, double top, double right, double bottom, const CString& text,
                         const CString& layerName) {
    m_bInitialized = 1;
    m_category = kAnnCategoryText;
    m_nDefaultWidth = 16;
    m_nDefaultHeight = 16;
    m_nStringAlignment = 0;
    m_nFontStyle = 0;
    m_bKeepEditor = 0;
    m_kind = kAnnKindTextbox;
    m_strText = DIVNormalizeLineEnds(text);
    m_strLayerName = layerName;
    m_strAnchorUnits = "PIXEL";
    m_strBoxUnits = "PIXEL";
    m_bAnchorVisible = 0;
    m_points.resize(4);
    const std::array<int, 8> t = GetCornerTable();
    const double values[8] = {left, top, right, top, right, bottom, left, bottom};
    for (int k = 0; k < 8; ++k) {
        Value(t[static_cast<std::size_t>(k)]) = static_cast<float>(values[k]);
    }
}

// Treats the points as a flat array: an even index is the x, an odd one the y, of point index / 2,
// so 5 is m_points[2].y. The point must already exist; Init resizes to four first.
float& CAnnShapeText::Value(int index) {
    DIVPointF& p = m_points[static_cast<std::size_t>(index / 2)];
    return index % 2 == 0 ? p.x : p.y;
}

// Maps each displayed coordinate slot (x and y of corners 0 to 3) to a stored coordinate index.
// The table is an eight-entry window into a fourteen-entry cycle starting at kStart[rotation], so
// a rotation shifts corners by whole points. The flipped cycle also swaps points 0 and 1, 2 and 3.
// Example: rotation 1 unflipped starts at 6, giving {6,7,0,1,2,3,4,5}, so displayed corner 0 is
// stored point 3. rotation must be 0 to 3, as it indexes kStart.
std::array<int, 8> CAnnShapeText::GetCornerTable() const {
    static constexpr int kPlain[14] = {0, 1, 2, 3, 4, 5, 6, 7, 0, 1, 2, 3, 4, 5};
    static constexpr int kFlipped[14] = {2, 3, 0, 1, 6, 7, 4, 5, 2, 3, 0, 1, 6, 7};
    static constexpr int kStart[4] = {0, 6, 4, 2};
    const DIVScreenOrientation screen = ScreenOrientation();
    const int* sequence = screen.flip ? kFlipped : kPlain;
    const int start = kStart[screen.rotation];
    std::array<int, 8> table{};
    for (int k = 0; k < 8; ++k) {
        table[static_cast<std::size_t>(k)] = sequence[start + k];
    }
    return table;
}

void CAnnShapeText::CloseEditor() {
    if (!m_pEditor) {
        return;
    }
    CTextEdit* editor = m_pEditor.data();
    if (QApplication::focusWidget() == editor) {
        // This runs while the editor still has the focus: DIVTextEditorHasKeys excludes it, so the
        // flag drops unless another editor holds the keys.
        SetTextEditing(0);
    }
    // Cleared before the delete, so EndEdit or SetTextEditing reached while the editor is being
    // destroyed finds no editor.
    m_pEditor = nullptr;
    // A widget whose focus proxy has the focus counts as having it, and its deletion would take
    // the focus from the view.
    editor->setFocusProxy(nullptr);
    delete editor;
}

QPointF CAnnShapeText::GetViewPoint(int n) const {
    if (n >= 0 && n < 4 && GetPointCount() >= 4) {
        // Corners 0 to 3 are displayed corners, turned into stored points through the corner
        // table; the anchor (4) and any other index pass straight through.
        return CAnnShape::GetViewPoint(GetCornerTable()[static_cast<std::size_t>(2 * n)] / 2);
    }
    return CAnnShape::GetViewPoint(n);
}

std::vector<QPointF> CAnnShapeText::GetViewPointsF() const {
    std::vector<QPointF> out;
    for (const DIVPointF& p : m_points) {
        out.push_back(ImageToView(p.x, p.y));
    }
    return out;
}

// Same points as GetViewPointsF, each coordinate rounded by DIVViewInt; every stored point is
// included, the anchor too when there is one.
std::vector<QPoint> CAnnShapeText::GetViewPoints() const {
    std::vector<QPoint> out;
    for (const DIVPointF& p : m_points) {
        const QPointF v = ImageToView(p.x, p.y);
        out.emplace_back(DIVViewInt(v.x()), DIVViewInt(v.y()));
    }
    return out;
}

// Only the four corners count; the anchor is cut off. The box must span more than 5 view pixels
// across and more than 11 down, so 6 by 12 passes and 5 by 12 fails. Min and max over all four
// corners make the test independent of orientation.
bool CAnnShapeText::IsLargeEnough() const {
    std::vector<QPoint> points = GetViewPoints();
    if (points.size() < 4) {
        return false;
    }
    points.resize(4);
    const auto [minX, maxX] = std::minmax_element(points.begin(), points.end(),
                                                  [](QPoint a, QPoint b) { return a.x() < b.x(); });
    const auto [minY, maxY] = std::minmax_element(points.begin(), points.end(),
                                                  [](QPoint a, QPoint b) { return a.y() < b.y(); });
    return maxX->x() - minX->x() > 5 && maxY->y() - minY->y() > 11;
}

void CAnnShapeText::SetParentWnd(QWidget* view) {
    CAnnShape::SetParentWnd(view);
    // setParent hides a widget, so the editor's earlier visibility is restored once it is moved to
    // the new view.
    if (m_pEditor && view && m_pEditor->parentWidget() != view) {
        const bool shown = m_pEditor->isVisible();
        const bool proxied = m_pEditor->focusProxy() != nullptr;
        m_pEditor->setFocusProxy(nullptr); // the old view keeps its focus
        m_pEditor->setParent(view);
        if (proxied) {
            m_pEditor->setFocusProxy(view); // a closed editor's focus goes on to its view
        }
        m_pEditor->setVisible(shown);
    }
}

// A hit inside the text of a shown editor reports a miss, so the click goes to the editor rather
// than the shape, and m_bKeepEditor is left as it was. Any other test records whether the shape
// was hit, which EndEdit reads to decide whether the editor stays open.
bool CAnnShapeText::HitTestPart(float x, float y, int* index) {
    const bool hit = CAnnShape::HitTestPart(x, y, index);
    if (hit && IsEditorVisible() && GetTextRect().contains(QPoint(DIVViewInt(x), DIVViewInt(y)))) {
        return false;
    }
    m_bKeepEditor = hit ? 1 : 0;
    return hit;
}

// An m_nActivePoint below -1 moves every stored point, anchor included; otherwise only the four
// corners move and the anchor stays. d is the view shift converted to image units.
void CAnnShapeText::Offset(int dx, int dy) {
    const QPointF d = ViewDeltaToImage(dx, dy);
    const std::size_t count =
        m_nActivePoint < -1 ? m_points.size() : std::min<std::size_t>(4, m_points.size());
    for (std::size_t k = 0; k < count; ++k) {
        m_points[k].x = static_cast<float>(m_points[k].x + d.x());
        m_points[k].y = static_cast<float>(m_points[k].y + d.y());
    }
}

void CAnnShapeText::TrackPoint(int x, int y) {
    // -1 means no point is chosen and defaults to the displayed bottom-right corner; 4 is the
    // anchor, and indices outside 0 to 4 do nothing.
    if (m_nActivePoint == -1) {
        m_nActivePoint = 2;
    }
    const QPointF p = ViewToImage(x, y);
    if (m_nActivePoint == 4) {
        SetAnchor(p.x(), p.y());
        return;
    }
    if (m_nActivePoint < 0 || m_nActivePoint > 3 || GetPointCount() < 4) {
        return;
    }
    // The stored corner shown there moves to the mouse with the corner sharing its x (0 and 3,
    // 1 and 2) and the one sharing its y (0 and 1, 2 and 3); the opposite corner stays.
    const int stored = GetCornerTable()[static_cast<std::size_t>(2 * m_nActivePoint)] / 2;
    static constexpr int kSameX[4] = {3, 2, 1, 0};
    static constexpr int kSameY[4] = {1, 0, 3, 2};
    const float px = static_cast<float>(p.x());
    const float py = static_cast<float>(p.y());
    // Example: dragging stored corner 2 of box (l,t)-(r,b) to (px,py) gives point 2 = (px,py),
    // point 1 = (px,t) and point 3 = (l,py), while point 0 stays. Dragging past the opposite
    // corner inverts the box until NormalizeBox runs.
    m_points[static_cast<std::size_t>(stored)] = {px, py};
    m_points[static_cast<std::size_t>(kSameX[stored])].x = px;
    m_points[static_cast<std::size_t>(kSameY[stored])].y = py;
}

// Image-space rectangle from stored points 0 and 2 as they stand, not normalized; empty with fewer
// than three points.
QRectF CAnnShapeText::GetBox() const {
    if (GetPointCount() < 3) {
        return {};
    }
    const QPointF a = GetPoint(0);
    const QPointF b = GetPoint(2);
    return QRectF(a, b);
}

// Stores corners in image order: 0 top-left, 1 top-right, 2 bottom-right, 3 bottom-left. The
// resize to four drops any anchor beyond them.
void CAnnShapeText::SetBox(double left, double top, double right, double bottom) {
    m_points.resize(4);
    const float l = static_cast<float>(left), t = static_cast<float>(top);
    const float r = static_cast<float>(right), b = static_cast<float>(bottom);
    m_points[0] = {l, t};
    m_points[1] = {r, t};
    m_points[2] = {r, b};
    m_points[3] = {l, b};
}

// Relies on the box shape (0 and 3 share x, 0 and 1 share y), so one comparison per axis suffices.
// Example: x 50 at point 0 and 10 at point 1 become 10 at points 0 and 3 and 50 at points 1 and 2.
void CAnnShapeText::NormalizeBox() {
    if (GetPointCount() < 4) {
        return;
    }
    if (m_points[1].x < m_points[0].x) {
        const float low = m_points[1].x, high = m_points[0].x;
        m_points[0].x = m_points[3].x = low;
        m_points[1].x = m_points[2].x = high;
    }
    if (m_points[3].y < m_points[0].y) {
        const float low = m_points[3].y, high = m_points[0].y;
        m_points[0].y = m_points[1].y = low;
        m_points[2].y = m_points[3].y = high;
    }
}

// The default size is in view pixels and is divided by the zoom for image units: a 100 by 48
// callout at zoom 2 is 50 by 24. The switch puts the given point at the stored corner the corner
// table shows as corner 0, and w and h trade axes for odd rotations (cases 2, 3, 6, 7). Case 2,
// rotation 1 unflipped, makes the point (l, b), stored point 3, which is displayed corner 0. A
// zoom that is not positive leaves the box untouched.
void CAnnShapeText::PlaceDefaultBox(QPointF viewPoint) {
    if (GetPointCount() < 4 || !(m_dZoom > 0.0)) {
        return;
    }
    const QPointF p =
        ViewToImageF(static_cast<float>(viewPoint.x()), static_cast<float>(viewPoint.y()));
    const double x = p.x(), y = p.y();
    const double w = m_nDefaultWidth / m_dZoom;
    const double h = m_nDefaultHeight / m_dZoom;
    double l = 0, r = 0, t = 0, b = 0;
    const DIVScreenOrientation screen = ScreenOrientation();
    switch (screen.rotation * 2 + screen.flip) {
    case 0:
        l = x, r = x + w, t = y, b = y + h;
        break;
    case 1:
        l = x - w, r = x, t = y, b = y + h;
        break;
    case 2:
        l = x, r = x + h, t = y - w, b = y;
        break;
    case 3:
        l = x - h, r = x, t = y - w, b = y;
        break;
    case 4:
        l = x - w, r = x, t = y - h, b = y;
        break;
    case 5:
        l = x, r = x + w, t = y - h, b = y;
        break;
    case 6:
        l = x - h, r = x, t = y, b = y + w;
        break;
    default:
        l = x, r = x + h, t = y, b = y + w;
        break;
    }
    const float fl = static_cast<float>(l), fr = static_cast<float>(r);
    const float ft = static_cast<float>(t), fb = static_cast<float>(b);
    m_points[0] = {fl, ft};
    m_points[1] = {fr, ft};
    m_points[2] = {fr, fb};
    m_points[3] = {fl, fb};
}

// Ignores its arguments: it sorts the box, then re-places a default-size box at the view point of
// displayed corner 0.
void CAnnShapeText::SetDefaultBox(int, int) {
    NormalizeBox();
    PlaceDefaultBox(GetViewPoint(0));
}

// Takes a pair of diagonally opposite stored corners chosen by rotation and flip and sorts their
// view coordinates, so width and height are never negative. An uninitialized shape takes its size
// from the measured text instead.
QRectF CAnnShapeText::GetViewBox() const {
    if (GetPointCount() < 4) {
        return {};
    }
    static constexpr int kCorners[2][4][2] = {{{0, 2}, {3, 1}, {2, 0}, {1, 3}},
                                              {{1, 3}, {2, 0}, {3, 1}, {0, 2}}};
    const DIVScreenOrientation screen = ScreenOrientation();
    const int* pair = kCorners[screen.flip][screen.rotation];
    const QPointF a = CAnnShape::GetViewPoint(pair[0]);
    const QPointF b = CAnnShape::GetViewPoint(pair[1]);
    QPointF first(std::min(a.x(), b.x()), std::min(a.y(), b.y()));
    QPointF second(std::max(a.x(), b.x()), std::max(a.y(), b.y()));
    if (!m_bInitialized) {
        const QSizeF size = GetTextMeasurer().Measure(ToQString(m_strText), MeasureFont());
        second = first + QPointF(size.width(), size.height());
    }
    return QRectF(first, second);
}

// Each edge moves half a pixel inward before DIVViewInt, and QRect's right and bottom are
// inclusive, hence the −1: the result spans right − left by bottom − top pixels.
QRect CAnnShapeText::GetTextRect() const {
    const QRectF box = GetViewBox();
    const int left = DIVViewInt(box.x() + 0.5);
    const int top = DIVViewInt(box.y() + 0.5);
    const int right = DIVViewInt(box.x() + box.width() - 0.5);
    const int bottom = DIVViewInt(box.y() + box.height() - 0.5);
    return QRect(QPoint(left, top), QPoint(right - 1, bottom - 1));
}

void CAnnShapeText::SetAnchor(double x, double y) {
    // Stored point 4 holds the anchor, in image coordinates.
    SetPoint(static_cast<float>(x), static_cast<float>(y), 4);
}

void CAnnShapeText::SetAnchorFromView(int x, int y) {
    const QPointF p = ViewToImage(x, y);
    SetAnchor(p.x(), p.y());
}

void CAnnShapeText::SetTextEditing(int editing) {
    // The editing of this box ends while another box's editor may have the keys.
    g_bAnnTextEditing = editing != 0 || DIVTextEditorHasKeys(m_pEditor.data());
}

QFont CAnnShapeText::MeasureFont() const {
    return LabelFont();
}

// Bit value 1 of m_nFontStyle sets bold and 2 italic, so 3 gives both. MeasureFont leaves them
// out, so a bold text is measured at its plain width.
QFont CAnnShapeText::TextFont() const {
    QFont font = LabelFont();
    font.setBold((m_nFontStyle & 1) != 0);
    font.setItalic((m_nFontStyle & 2) != 0);
    return font;
}

// A show of 0, or no view, ends any editing and deletes the editor. Otherwise the editor is
// created once per shape as a child of the view and is reused when editing reopens.
void CAnnShapeText::BeginEdit(int show) {
    if (!show || !m_parent) {
        EndEdit();
        if (m_pEditor) {
            CloseEditor();
        }
        return;
    }
    if (!m_pEditor) {
        m_pEditor = new CTextEdit(m_parent.data(), this);
        m_pEditor->setFont(TextFont());
    }
    // Setting the text puts the caret at its start and empties the undo history: the editor
    // follows its box while it is typed into, and a reopened editor holds the text already.
    if (const QString text = ToQString(m_strText); m_pEditor->toPlainText() != text) {
        // The blocker keeps this load from firing textChanged, which would write the same text
        // back and redraw other views.
        const QSignalBlocker block(m_pEditor.data());
        m_pEditor->setPlainText(text);
    }
    m_pEditor->setGeometry(GetEditorRect());
    // Drops the proxy EndEdit may have set, so setFocus lands on the editor rather than being
    // passed to the view; the focus-in then sets the global flag.
    m_pEditor->setFocusProxy(nullptr);
    m_pEditor->show();
    m_pEditor->setFocus();
    SetState(kAnnStateEditing);
}

QRect CAnnShapeText::GetEditorRect() const {
    // translated(2, 2) shifts every edge, and right and bottom are then pulled back by 2, so only
    // left and top move in: (10,10)-(59,39) becomes (12,12)-(59,39).
    QRect r = GetTextRect().translated(2, 2);
    r.setRight(r.right() - 2);
    r.setBottom(r.bottom() - 2);
    return r;
}

void CAnnShapeText::PlaceEditor() {
    // Only a shown editor is moved, and only when its geometry differs, so an unchanged box causes
    // no move or resize.
    if (m_pEditor && !m_pEditor->isHidden()) {
        const QRect r = GetEditorRect();
        if (m_pEditor->geometry() != r) {
            m_pEditor->setGeometry(r);
        }
    }
}

void CAnnShapeText::EndEdit() {
    // An editing that has ended already changes nothing and redraws nothing.
    if (m_pEditor && !m_pEditor->isHidden()) {
        // The editor's text is copied into the shape before the editor is hidden.
        SetText(FromQString(m_pEditor->toPlainText()));
        if (!m_bKeepEditor) {
            m_pEditor->hide();
            SetState(kAnnStateNormal);
            ReleaseKeyboard();
            // The focus handed back to the closed editor later (by the menu bar leaving its
            // keyboard mode, say) goes on to the view: no key goes into a text no one sees.
            if (QWidget* view = m_pEditor->parentWidget();
                view && view->focusPolicy() != Qt::NoFocus) {
                m_pEditor->setFocusProxy(view);
            }
            DIVRedrawShapeView(m_parent.data());
            RedrawOtherViews(m_parent.data()); // they drew the editing frame as the text changed
        }
    }
    // The keep request lasts for one ending only: the next focus loss hides the editor unless
    // HitTestPart sets it again.
    m_bKeepEditor = 0;
}

void CAnnShapeText::ReleaseKeyboard() {
    // A plain-text editor being hidden keeps the focus instead of passing it on, so the keys
    // would go on into a text no one sees.
    CTextEdit* editor = m_pEditor.data();
    // Testing the window's focus widget rather than the application's also covers an inactive
    // window, where the editor would get the keys back when the window is reactivated.
    if (!editor || editor->window()->focusWidget() != editor) {
        return;
    }
    QWidget* parent = editor->parentWidget();
    // The view takes the focus only when it is shown and accepts focus; otherwise the editor just
    // drops it.
    if (parent && parent->isVisible() && parent->focusPolicy() != Qt::NoFocus) {
        parent->setFocus(Qt::OtherFocusReason);
    } else {
        editor->clearFocus();
    }
}

// Once an editor exists, the text area is the box less kSideMargin on each side, matching the
// editor's viewport. Without one it is the box grown to the measured size of the unwrapped text,
// so nothing is cut. Either output pointer may be null.
void CAnnShapeText::GetTextLayout(QRectF* box, QRectF* text) const {
    const QRectF b = GetViewBox();
    QRectF t = b;
    if (m_pEditor) {
        const double margin = CTextEdit::kSideMargin;
        t = QRectF(b.x() + margin, b.y(), b.width() - 2 * margin, b.height());
    } else {
        const QSizeF size = GetTextMeasurer().Measure(ToQString(m_strText), MeasureFont());
        t.setWidth(std::max(b.width(), size.width()));
        t.setHeight(std::max(b.height(), size.height()));
    }
    if (box) {
        *box = b;
    }
    if (text) {
        *text = t;
    }
}

double CAnnShapeText::EditorLineWidth() const {
    // The editor rect less both side viewport margins, the width DIVWrapText wraps at.
    return GetEditorRect().width() - 2 * CTextEdit::kSideMargin;
}

namespace {

Qt::Alignment StringAlignment(int alignment) {
    // 1 centres, 2 aligns right, and any other value aligns left.
    return alignment == 1 ? Qt::AlignHCenter : alignment == 2 ? Qt::AlignRight : Qt::AlignLeft;
}

} // namespace

// Only a shape that has had an editor wraps; without one the result is empty and callers draw the
// text unwrapped. Lines start at the text area's top-left, one side margin in from the box.
CAnnShapeText::WrappedText CAnnShapeText::WrapText(QPaintDevice* device) const {
    WrappedText wrapped;
    if (!m_pEditor) {
        return wrapped;
    }
    QRectF text;
    GetTextLayout(nullptr, &text);
    wrapped.origin = text.topLeft();
    wrapped.layouts = DIVWrapText(ToQString(m_strText), TextFont(), EditorLineWidth(),
                                  StringAlignment(m_nStringAlignment), device);
    return wrapped;
}

// Rebuilds every path from scratch. While editing, the handles are 8-pixel squares just outside
// each corner and the outline is four 7-pixel strips lying in DrawHatchedBox's frame. Otherwise
// the handles are DIVCirclePath circles on the corners. A visible anchor adds its own handle, the
// callout polygon to the outline and the pointer triangle as an extra handle.
const QPainterPath& CAnnShapeText::BuildPaths() {
    FreePaths();
    const QRectF box = GetViewBox();
    const double x = box.x(), y = box.y(), w = box.width(), h = box.height();
    const bool editing = IsEditorVisible();
    const bool anchor = HasAnchor() && m_bAnchorVisible;
    const QPointF a = anchor ? GetAnchorView() : QPointF();
    const auto square = [](double sx, double sy) {
        QPainterPath path;
        path.addRect(sx, sy, 8, 8);
        return path;
    };
    if (editing) {
        m_handlePaths.push_back(square(x - 9, y - 9));
        m_handlePaths.push_back(square(x + w, y - 9));
        m_handlePaths.push_back(square(x + w, y + h));
        m_handlePaths.push_back(square(x - 9, y + h));
        if (anchor) {
            m_handlePaths.push_back(square(a.x() - 4, a.y() - 4));
        }
    } else {
        for (const QPointF c :
             {box.topLeft(), QPointF(x + w, y), box.bottomRight(), QPointF(x, y + h)}) {
            m_handlePaths.push_back(DIVCirclePath(c, 20.0));
        }
        if (anchor) {
            m_handlePaths.push_back(DIVCirclePath(a, 20.0));
        }
    }
    if (anchor) {
        m_outlinePath.addPath(DIVPolygonPath(DIVCalloutOutline(box, a)));
        const DIVCalloutPointer pointer = DIVComputeCalloutPointer(box, a);
        m_extraHandlePaths.push_back(DIVPolygonPath({pointer.base1, a, pointer.base2}));
    }
    if (editing) {
        const QRectF strips[4] = {
            {x, y - 8, w, 7}, {x + w + 1, y, 7, h}, {x, y + h + 1, w, 7}, {x - 8, y, 7, h}};
        for (const QRectF& strip : strips) {
            QPainterPath path;
            path.addRect(strip);
            m_outlinePath.addPath(path);
            m_bodyPaths.push_back(path);
        }
    } else if (!anchor) {
        // In the normal state with an editor, the outline is one rectangle per wrapped line,
        // starting at the box's left and measured in the plain font, with no body path. Any other
        // case outlines the whole box.
        if (m_state == kAnnStateNormal && m_pEditor) {
            // Each line as wide as its text, where it is drawn.
            const WrappedText wrapped = WrapText(nullptr);
            const QFont font = MeasureFont();
            for (const std::unique_ptr<QTextLayout>& layout : wrapped.layouts) {
                for (int k = 0; k < layout->lineCount(); ++k) {
                    const QTextLine line = layout->lineAt(k);
                    const QString part = layout->text().mid(line.textStart(), line.textLength());
                    const double width = GetTextMeasurer().Measure(part, font).width();
                    m_outlinePath.addRect(x, wrapped.origin.y() + line.y(), width, line.height());
                }
            }
        } else {
            QPainterPath path;
            path.addRect(box);
            m_outlinePath.addPath(path);
            m_bodyPaths.push_back(path);
        }
    }
    return m_outlinePath;
}

// Empty text draws nothing. A box under 0.01 view units each way in the normal state with an
// anchor draws from the anchor instead, though that origin only reaches the unwrapped branch,
// since wrapped text starts at WrapText's origin. shift moves everything, which the shadow pass
// uses.
void CAnnShapeText::DrawText(QPainter& painter, const QColor& colour, QPointF shift) const {
    if (m_strText.IsEmpty()) {
        return;
    }
    QRectF box, text;
    GetTextLayout(&box, &text);
    QPointF origin = box.topLeft();
    if (m_state == kAnnStateNormal && box.width() < 0.01 && box.height() < 0.01 && HasAnchor()) {
        origin = GetAnchorView();
    }
    painter.setFont(TextFont());
    painter.setPen(colour);
    if (m_pEditor) {
        // Wrapped as the editor wraps it, and clipped at the rectangle's bottom.
        const WrappedText wrapped = WrapText(painter.device());
        painter.save();
        // IntersectClip keeps any clip the caller set, and save and restore limit this clip to the
        // text.
        painter.setClipRect(text.translated(shift), Qt::IntersectClip);
        for (const std::unique_ptr<QTextLayout>& layout : wrapped.layouts) {
            layout->draw(&painter, wrapped.origin + shift);
        }
        painter.restore();
    } else {
        // Without an editor the text is not wrapped: lines break only at LF, in a rectangle far
        // larger than any view.
        painter.drawText(QRectF(origin + shift, QSizeF(32000, 32000)),
                         StringAlignment(m_nStringAlignment) | Qt::AlignTop, ToQString(m_strText));
    }
}

// Fills a 7-pixel frame around rect, with the odd-even rule leaving the inner rect unpainted: a
// translucent grey base, then a translucent diagonal hatch over it.
void CAnnShapeText::DrawHatchedBox(QPainter& painter, const QRectF& rect) {
    QPainterPath frame;
    frame.addRect(rect.adjusted(-7, -7, 7, 7));
    frame.addRect(rect);
    frame.setFillRule(Qt::OddEvenFill);
    painter.fillPath(frame, QColor(210, 210, 210, 150));
    painter.fillPath(frame, QBrush(QColor(30, 30, 30, 150), Qt::BDiagPattern));
}

void CAnnShapeText::DrawEditorHandles(QPainter& painter) const {
    DrawHatchedBox(painter, GetViewBox());
    // These squares come from the last BuildPaths, which must run after any box change for them to
    // line up with the frame.
    for (const QPainterPath& handle : m_handlePaths) {
        painter.fillPath(handle, m_currentColour);
    }
}

// Corner circles appear only in the editing state while the editor is hidden; the active one
// (m_nActivePoint, 4 for the anchor) is larger and stroked. The body is the callout polygon or the
// box, filled then thinly stroked, with the text over it and the editor frame last.
void CAnnShapeText::DrawSelected(QPainter& painter) {
    painter.setRenderHint(QPainter::Antialiasing, true);
    const QRectF box = GetViewBox();
    const bool anchor = HasAnchor() && m_bAnchorVisible;
    if (m_bInitialized && !IsEditorVisible() && m_state == kAnnStateEditing) {
        std::vector<QPointF> handles = {GetViewPoint(0), GetViewPoint(1), GetViewPoint(2),
                                        GetViewPoint(3)};
        if (anchor) {
            handles.push_back(GetAnchorView());
        }
        for (int k = 0; k < static_cast<int>(handles.size()); ++k) {
            const bool active = k == m_nActivePoint;
            const QPainterPath circle =
                DIVCirclePath(handles[static_cast<std::size_t>(k)], active ? 20.0 : 10.0);
            painter.fillPath(circle, m_handleFillColour);
            if (active) {
                painter.strokePath(circle, DIVMakePen(m_handlePenColour, m_fHandlePenWidth));
            }
        }
    }
    const QPainterPath body =
        anchor ? DIVPolygonPath(DIVCalloutOutline(box, GetAnchorView())) : [&box] {
            QPainterPath path;
            path.addRect(box);
            return path;
        }();
    painter.fillPath(body, m_fillColour);
    painter.strokePath(body, DIVMakePen(m_currentColour, 0.1));
    DrawText(painter, m_currentColour, {0, 0});
    if (IsEditorVisible()) {
        DrawEditorHandles(painter);
    }
}

// Draws a shadow pass: the callout outline and the text go down once shifted by (1,1) in the
// outline pen or colour, then in the current colour on top. There is no fill here.
void CAnnShapeText::DrawNormal(QPainter& painter) {
    painter.setRenderHint(QPainter::Antialiasing, true);
    if (HasAnchor() && m_bAnchorVisible) {
        const QPainterPath outline =
            DIVPolygonPath(DIVCalloutOutline(GetViewBox(), GetAnchorView()));
        QPen outer = m_outlinePen;
        outer.setJoinStyle(Qt::RoundJoin);
        QPen thin = m_thinPen;
        thin.setJoinStyle(Qt::RoundJoin);
        painter.strokePath(outline.translated(1, 1), outer);
        painter.strokePath(outline, thin);
    }
    DrawText(painter, m_outlineColour, {1, 1});
    DrawText(painter, m_currentColour, {0, 0});
    if (IsEditorVisible()) {
        DrawEditorHandles(painter);
    }
}

// The first list is left untouched, and the text list grows by one item only when every step
// succeeds. Box units are pixels only for "PIXEL" and display units for anything else.
// Justification is centred for any value but LEFT and RIGHT. A failing bounding box or anchor
// drops the whole object. The box comes from GetBox, stored points 0 and 2.
void CAnnShapeText::WriteToPresentationState(DIVAnnItemList&, DIVAnnItemList& texts) {
    if (m_strText.IsEmpty()) {
        return; // a text object's text is required: an empty box is not written
    }
    DVPSTextObject object;
    object.setText(m_strText.GetString()); // a refused text leaves the object without one
    const QRectF box = GetBox();
    const DVPSannotationUnit boxUnits = m_strBoxUnits == "PIXEL" ? DVPSA_pixels : DVPSA_display;
    const DVPSTextJustification justification = m_strJustification == "LEFT"    ? DVPSX_left
                                                : m_strJustification == "RIGHT" ? DVPSX_right
                                                                                : DVPSX_center;
    if (object
            .setBoundingBox(box.left(), box.top(), box.right(), box.bottom(), boxUnits,
                            justification)
            .bad()) {
        return;
    }
    if (HasAnchor()) {
        const QPointF a = GetAnchor();
        const DVPSannotationUnit anchorUnits =
            m_strAnchorUnits == "PIXEL" ? DVPSA_pixels : DVPSA_display;
        if (object.setAnchorPoint(a.x(), a.y(), anchorUnits, m_bAnchorVisible ? OFTrue : OFFalse)
                .bad()) {
            return;
        }
    }
    // The item is kept only when the write succeeds; otherwise it is freed on return.
    auto item = std::make_unique<DcmItem>();
    if (object.write(*item).good()) {
        texts.push_back(std::move(item));
    }
}

// The base constructor opens the box at the click. Here the click becomes the anchor instead, and
// active corner 0 makes the first drag place a default-size box at the mouse (see TrackPoint).
CAnnShapeTextCallout::CAnnShapeTextCallout(const DIVViewSettings* settings, QWidget* view,
                                           const CString& text,
                                           const std::shared_ptr<DIVStackItem>& item,
                                           const CString& layerName, int viewX, int viewY)
    : CAnnShapeText(settings, view, text, item, layerName, viewX, viewY) {
    SetCalloutMembers();
    SetAnchorFromView(viewX, viewY);
    m_nActivePoint = 0;
}

// Replaces the defaults Init set: a larger default size and a visible anchor.
void CAnnShapeTextCallout::SetCalloutMembers() {
    m_kind = kAnnKindCallout;
    m_nDefaultWidth = 100;
    m_nDefaultHeight = 48;
    m_nStringAlignment = 0;
    m_nFontStyle = 0;
    m_bAnchorVisible = 1;
}

CAnnShapeTextCallout::CAnnShapeTextCallout(FromTextObject tag,
                                           const std::shared_ptr<DIVStackItem>& item,
                                           const QRectF& box, QPointF anchor, const CString& text,
                                           const CString& layerName)
    : CAnnShapeText(tag, item, box, text, layerName) {
    SetCalloutMembers();
    // Set after the base constructor's SetBox, which trims the points to the four corners.
    SetAnchor(anchor.x(), anchor.y());
}

std::shared_ptr<CAnnShapeTextCallout>
CAnnShapeTextCallout::ConstructFromTextObject(const std::shared_ptr<DIVStackItem>& item,
                                              const QRectF& box, QPointF anchor,
                                              const CString& text, const CString& layerName) {
    return std::shared_ptr<CAnnShapeTextCallout>(
        new CAnnShapeTextCallout(FromTextObject{}, item, box, anchor, text, layerName));
}

// -1 defaults to corner 0 here. While creating with corner 0 active, each mouse move re-places a
// default-size box at the mouse instead of dragging a corner; after creation, or with another
// point active, the text-box rules apply.
void CAnnShapeTextCallout::TrackPoint(int x, int y) {
    if (m_nActivePoint == -1) {
        m_nActivePoint = 0;
    }
    if (m_state != kAnnStateCreating || m_nActivePoint != 0) {
        CAnnShapeText::TrackPoint(x, y);
        return;
    }
    SetDefaultBox(x, y);
}

// Unlike the text-box version, the box goes at the given view point and the box is not normalized
// first.
void CAnnShapeTextCallout::SetDefaultBox(int viewX, int viewY) {
    PlaceDefaultBox(QPointF(viewX, viewY));
}
