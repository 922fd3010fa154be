// A thumbnail button: a picture above a short text, coloured for its three states, that can
// be dragged: a mouse move with only the left button down starts a drag, and the release
// reports the widget under the cursor to the drop handler before the button's own release
// handling runs (so a release over the button still clicks it). Every line of the text shows
// whole at the button's font: the picture is drawn smaller when the lines need its room.
// User-interface thread only.
#pragma once

#include <QCursor>
#include <QImage>
#include <QToolButton>
#include <optional>

#include "platform/CString.h"
#include "platform/WinTypes.h"

class IButtonDNDHandler;

class CButtonSText : public QToolButton {
    Q_OBJECT
public:
    // Picture ids of the placeholders.
    static constexpr UINT kNoDocumentBitmap = 10001;
    static constexpr UINT kPendingBitmap = 10002;
    static constexpr COLORREF kTransparent = RGB(255, 0, 0);

    // handler may be null (a drop then only restores the cursor); it must outlive the button.
    explicit CButtonSText(IButtonDNDHandler* handler, QWidget* parent = nullptr);
    ~CButtonSText() override;

    int m_nItemIndex = 0; // the item of the owning strip the button shows

    // The picture with its pure red pixels made transparent; id names a placeholder (or 0 for
    // a made thumbnail).
    void SetBitmap(const QImage& picture, UINT id = 0);
    // A placeholder's picture, made once by the strip.
    void SetPlaceholder(const QIcon& icon, QSize size, UINT id);
    UINT GetBitmapId() const { return m_nBitmapId; }
    QSize GetBitmapSize() const { return m_bitmapSize; }

    // Background colours while the mouse is over the button, away from it, and while it has
    // the focus; SetDefaultColors returns to the palette's button colours.
    void SetBkColors(COLORREF in, COLORREF out, COLORREF focus);
    void SetDefaultColors();
    bool HasDefaultColors() const { return m_bDefaultColors; }
    COLORREF GetBkColorOut() const { return m_crBkOut; }

    bool IsDragging() const { return m_bDragging; }

    // The widget of this program at a screen point: the deepest visible child of the
    // top-level window on top there, or null.
    static QWidget* WidgetAtScreenPoint(const QPoint& global);

protected:
    void paintEvent(QPaintEvent* event) override;
    void mouseMoveEvent(QMouseEvent* event) override;
    void mouseReleaseEvent(QMouseEvent* event) override;
    void enterEvent(QEnterEvent* event) override;
    void leaveEvent(QEvent* event) override;
    void focusInEvent(QFocusEvent* event) override;
    void focusOutEvent(QFocusEvent* event) override;

private:
    void ApplyBackground();

    IButtonDNDHandler* m_pHandler;
    std::optional<QCursor> m_savedCursor; // the cursor when the drag began
    bool m_bDragging = false;
    bool m_bMouseOver = false;
    bool m_bDefaultColors = true;
    COLORREF m_crBkIn = 0;
    COLORREF m_crBkOut = 0;
    COLORREF m_crBkFocus = 0;
    UINT m_nBitmapId = 0;
    QSize m_bitmapSize;
};
