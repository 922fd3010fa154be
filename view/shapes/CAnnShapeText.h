// CAnnShapeText: a free text in a box over the image, optionally with an anchor point that a
// call-out pointer joins to the box; edited in place by CTextEdit, a child of the view laid
// over the box. CAnnShapeTextCallout is the same shape made with its anchor at the first click
// and a box of fixed size that follows the mouse while it is created.
//
// Points (image coordinates): 0 to 3 the box corners left-top, right-top, right-bottom,
// left-bottom; 4 the anchor, present only for a call-out or a stored text with an anchor. The
// corner table maps the corners shown on screen (0 top left, 1 top right, 2 bottom right,
// 3 bottom left) to the stored ones under the view's flip and rotation.
//
// User-interface thread only.
#pragma once

#include <array>
#include <memory>
#include <vector>

#include <QPlainTextEdit>
#include <QPointer>
#include <QRect>
#include <QRectF>

#include "view/shapes/CAnnShape.h"

class CAnnShapeText;
class QFocusEvent;
class QKeyEvent;
class QMouseEvent;
class QPaintDevice;
class QTextLayout;

// The in-place editor of a text shape. Its owner outlives it: the shape deletes its editor.
class CTextEdit : public QPlainTextEdit {
public:
    static constexpr int kControlId = 59903;
    // The text's margin to the editor's left and right sides; it has none above or below.
    static constexpr int kSideMargin = 4;
    CTextEdit(QWidget* parent, CAnnShapeText* owner);
    // An editor closed while it has the focus ends the editing state (Qt may send no focus-out
    // from a widget being deleted).
    ~CTextEdit() override;
    CAnnShapeText* GetOwner() const { return m_pOwner; }

protected:
    // A menu opened over the window takes the focus only while it is open: the editing goes on
    // and the keys come back to the editor when the menu closes. Any other loss of the focus
    // ends the editing, unless a click into the editor's own view hit the box; the focus handed
    // back to a closed editor goes on to its view.
    void focusInEvent(QFocusEvent* event) override;
    void focusOutEvent(QFocusEvent* event) override;
    // Every key typed into the editor and every press inside it stay with it: the keys it does
    // not use (Escape) would put back the view's tool, and a press it does not use (the right
    // button of its own menu) would end the editing behind that menu.
    void keyPressEvent(QKeyEvent* event) override;
    void keyReleaseEvent(QKeyEvent* event) override;
    void mousePressEvent(QMouseEvent* event) override;
    void mouseReleaseEvent(QMouseEvent* event) override;
    void mouseDoubleClickEvent(QMouseEvent* event) override;

private:
    CAnnShapeText* m_pOwner;
};

// An editor other than except is shown and has the keyboard focus: a text is being typed.
bool DIVTextEditorHasKeys(const CTextEdit* except = nullptr);

// The call-out pointer of a box (view coordinates) towards an anchor: the side sector (0 to 7
// clockwise from the top side's left half) and the pointer's two base points on that side.
struct DIVCalloutPointer {
    int sector = 0;
    QPointF base1;
    QPointF base2;
};
DIVCalloutPointer DIVComputeCalloutPointer(const QRectF& box, QPointF anchor);
// The 7-point call-out outline: the box corners clockwise from the top left with the pointer
// (base 1, anchor, base 2) after corner sector / 2.
std::vector<QPointF> DIVCalloutOutline(const QRectF& box, QPointF anchor);

// Turns CR LF and a lone CR into one LF.
CString DIVNormalizeLineEnds(const CString& text);

// A text laid out as an editor of the box shows it: one layout per paragraph, its lines width
// wide (wrapped at word boundaries, a longer word anywhere) and placed below those before.
// device: the paint device the lines are drawn on (null: the screen).
std::vector<std::unique_ptr<QTextLayout>> DIVWrapText(const QString& text, const QFont& font,
                                                      double width, Qt::Alignment align,
                                                      QPaintDevice* device = nullptr);

class CAnnShapeText : public CAnnShape {
public:
    // A new text box at a view click: a zero-size box there, the bottom-right corner active
    // so the first drag sizes it; state creating. The view is the parent window.
    CAnnShapeText(const DIVViewSettings* settings, QWidget* view, const CString& text,
                  const std::shared_ptr<DIVStackItem>& item, const CString& layerName, int viewX,
                  int viewY);
    // A text of a stored text object: the box in image pixels, no view turn.
    static std::shared_ptr<CAnnShapeText>
    ConstructFromTextObject(const std::shared_ptr<DIVStackItem>& item, const QRectF& box,
                            const CString& text, const CString& layerName);
    // Closes the editor: no editor outlives its shape.
    ~CAnnShapeText() override;

    void CloseEditor() override;
    void TrackPoint(int x, int y) override;
    // 0 to 3: the corner shown there; 4: the anchor.
    QPointF GetViewPoint(int n) const override;
    bool IsLargeEnough() const override;
    void SetParentWnd(QWidget* view) override;
    void UpdateMeasurement() override {}
    // Clicks inside an open editor are no hit; otherwise the keep-editor flag takes the answer.
    bool HitTestPart(float x, float y, int* index) override;
    void Offset(int dx, int dy) override;
    // One text object: text, box, justification and the anchor when there is one.
    void WriteToPresentationState(DIVAnnItemList& graphics, DIVAnnItemList& texts) override;
    std::vector<QPointF> GetViewPointsF() const override;
    std::vector<QPoint> GetViewPoints() const override;
    const QPainterPath& BuildPaths() override;
    void SetPixelSpacing(double, double) override {}
    bool IsWithinUSRegion(int, int, int, int, int, int) const override { return true; }

    // Commits the editor's text; unless the last hit kept it, hides it, sets the normal state
    // and redraws the view. An editing that has ended already (no editor, or a hidden one)
    // changes nothing.
    virtual void EndEdit();
    // A hidden editor that still holds its window's keyboard focus gives it to the parent
    // window when that is shown, else to nobody.
    void ReleaseKeyboard();
    // Forgets that the last hit test found the shape, so that the next EndEdit hides the editor.
    void DropKeepEditor() { m_bKeepEditor = 0; }
    // Sets the process-wide editing flag: 1 sets it; 0 clears it unless another box's editor
    // is shown with the keys.
    virtual void SetTextEditing(int editing);
    void SetText(const CString& text) { m_strText = DIVNormalizeLineEnds(text); }
    const CString& GetText() const { return m_strText; }
    void SetJustification(const CString& text) { m_strJustification = text; }
    const CString& GetJustification() const { return m_strJustification; }
    // Left, top, right and bottom of the stored box.
    QRectF GetBox() const;
    // An axis-parallel box; drops the anchor.
    void SetBox(double left, double top, double right, double bottom);
    void NormalizeBox();
    // Text: the default size (view pixels) from the shown top-left corner; call-out: the box
    // of the default size with its shown top-left corner at the view point.
    virtual void SetDefaultBox(int viewX, int viewY);
    // The box on screen; for a shape not initialized, the measured text at its top left.
    QRectF GetViewBox() const;
    QRect GetTextRect() const;
    void SetAnchor(double x, double y);
    QPointF GetAnchor() const { return GetPoint(4); }
    QPointF GetAnchorView() const { return GetViewPoint(4); }
    void SetAnchorFromView(int x, int y);
    bool HasAnchor() const { return GetPointCount() >= 5; }
    void SetAnchorUnits(const CString& units) { m_strAnchorUnits = units; }
    const CString& GetAnchorUnits() const { return m_strAnchorUnits; }
    void SetAnchorVisible(int visible) { m_bAnchorVisible = visible; }
    int IsAnchorVisible() const { return m_bAnchorVisible; }
    void SetBoxUnits(const CString& units) { m_strBoxUnits = units; }
    const CString& GetBoxUnits() const { return m_strBoxUnits; }
    // Opens (show) or closes the editor over the box.
    void BeginEdit(int show);
    // Where the editor lies over the box, in the parent window's pixels, with the shape's
    // display geometry as it is set now.
    QRect GetEditorRect() const;
    // Moves an open editor over the box again (after the view's geometry changed).
    void PlaceEditor();
    // The text as it is drawn while the shape has an editor: laid out as the editor lays it
    // out, one layout per paragraph, its lines placed from origin (view pixels). device: the
    // paint device drawn on (null: the screen).
    struct WrappedText {
        QPointF origin;
        std::vector<std::unique_ptr<QTextLayout>> layouts;
    };
    WrappedText WrapText(QPaintDevice* device) const;
    CTextEdit* GetEditor() const { return m_pEditor.data(); }
    bool IsEditorVisible() const { return m_pEditor && m_pEditor->isVisible(); }
    int IsInitialized() const { return m_bInitialized; }
    void Init(double left, double top, double right, double bottom, const CString& text,
              const CString& layerName);
    // The shown corner k's stored x index (entry 2k) and y index (2k + 1), by the screen
    // orientation (the view's flip and turn with the state's).
    std::array<int, 8> GetCornerTable() const;
    int GetDefaultWidth() const { return m_nDefaultWidth; }
    int GetDefaultHeight() const { return m_nDefaultHeight; }

protected:
    struct FromTextObject {};
    CAnnShapeText(FromTextObject, const std::shared_ptr<DIVStackItem>& item, const QRectF& box,
                  const CString& text, const CString& layerName);

    void DrawSelected(QPainter& painter) override;
    void DrawNormal(QPainter& painter) override;
    // The font the label is drawn in (bold when the style says so) and the one it is measured
    // in (regular).
    QFont TextFont() const;
    QFont MeasureFont() const;
    // Places the box of the default size with its shown top-left corner at a view point.
    void PlaceDefaultBox(QPointF viewPoint);
    // Box and text rectangles of the drawn text.
    void GetTextLayout(QRectF* box, QRectF* text) const;
    // The width the editor over the box wraps its lines at: its text area's.
    double EditorLineWidth() const;
    // Fills a 7-pixel hatched frame around rect.
    static void DrawHatchedBox(QPainter& painter, const QRectF& rect);
    void DrawText(QPainter& painter, const QColor& colour, QPointF shift) const;
    void DrawEditorHandles(QPainter& painter) const;
    float& Value(int index);
    int m_bInitialized = 0;
    int m_nDefaultWidth = 16;
    int m_nDefaultHeight = 16;
    int m_nStringAlignment = 0;
    int m_nFontStyle = 0;
    CString m_strText;
    CString m_strAnchorUnits = "PIXEL";
    int m_bAnchorVisible = 0;
    CString m_strBoxUnits = "PIXEL";
    CString m_strJustification;
    QPointer<CTextEdit> m_pEditor;
    int m_bKeepEditor = 0;
};

class CAnnShapeTextCallout : public CAnnShapeText {
public:
    // The anchor at the click and a box of 100 x 48 view pixels that follows the mouse.
    CAnnShapeTextCallout(const DIVViewSettings* settings, QWidget* view, const CString& text,
                         const std::shared_ptr<DIVStackItem>& item, const CString& layerName,
                         int viewX, int viewY);
    static std::shared_ptr<CAnnShapeTextCallout>
    ConstructFromTextObject(const std::shared_ptr<DIVStackItem>& item, const QRectF& box,
                            QPointF anchor, const CString& text, const CString& layerName);

    // While created, the box follows the mouse; afterwards the text shape's dragging.
    void TrackPoint(int x, int y) override;
    void SetDefaultBox(int viewX, int viewY) override;

protected:
    CAnnShapeTextCallout(FromTextObject tag, const std::shared_ptr<DIVStackItem>& item,
                         const QRectF& box, QPointF anchor, const CString& text,
                         const CString& layerName);
    // Kind, default size 100 x 48, plain style and a visible anchor.
    void SetCalloutMembers();
};
