/*
 * Draws a tool button whose picture sits above its centred text lines, shrinking the picture so
 * that every line fits. Hover and focus changes go through ApplyBackground, which picks one of
 * three custom background colours or falls back to the default palette. A left-button drag is
 * tracked through mouse moves and releases, with the cursor swapped while it lasts. On release,
 * the widget under the cursor is passed to the drop handler, and the button checks it was not
 * deleted before the base release handling runs.
 */
#include "viewers/thumbs/CButtonSText.h"

#include <utility>

#include <QApplication>
#include <QIcon>
#include <QMouseEvent>
#include <QPixmap>
#include <QPointer>
#include <QStyleOptionToolButton>
#include <QStylePainter>
#include <algorithm>

#include "platform/QtColor.h"
#include "viewers/thumbs/IButtonDNDHandler.h"

namespace {

// Between the picture and the text.
constexpr int kPictureGap = 4;

// The text's lines; line breaks at its end start no line of their own.
QStringList TextLines(const QString& text) {
    // Example: "CT\nHead\n\n" splits into CT, Head, "" and ""; the two trailing empties are
    // dropped, leaving two lines. An empty text becomes [""] and then no lines at all.
    QStringList lines = text.split('\n');
    while (!lines.isEmpty() && lines.back().isEmpty()) {
        lines.removeLast();
    }
    return lines;
}

} // namespace

CButtonSText::CButtonSText(IButtonDNDHandler* handler, QWidget* parent)
    : QToolButton(parent), m_pHandler(handler) {
    setToolButtonStyle(Qt::ToolButtonTextUnderIcon);
}

CButtonSText::~CButtonSText() = default;

void CButtonSText::SetBitmap(const QImage& picture, UINT id) {
    // ARGB32 gives each scanline 32-bit QRgb words that can be rewritten in place, and it carries
    // the alpha channel that a transparent pixel needs.
    QImage image = picture.convertToFormat(QImage::Format_ARGB32);
    const QRgb red =
        qRgb(GetRValue(kTransparent), GetGValue(kTransparent), GetBValue(kTransparent));
    for (int y = 0; y < image.height(); ++y) {
        auto* line = reinterpret_cast<QRgb*>(image.scanLine(y));
        for (int x = 0; x < image.width(); ++x) {
            // Only the colour bits are compared, so a pixel of this colour at any alpha becomes
            // fully transparent (0).
            if ((line[x] & 0x00FFFFFFu) == (red & 0x00FFFFFFu)) {
                line[x] = 0;
            }
        }
    }
    m_nBitmapId = id;
    // The natural size is kept because paintEvent never draws the picture larger than this.
    m_bitmapSize = image.size();
    setIconSize(image.size());
    setIcon(QIcon(QPixmap::fromImage(std::move(image))));
}

void CButtonSText::SetPlaceholder(const QIcon& icon, QSize size, UINT id) {
    m_nBitmapId = id;
    m_bitmapSize = size;
    setIconSize(size);
    setIcon(icon);
}

void CButtonSText::SetBkColors(COLORREF in, COLORREF out, COLORREF focus) {
    m_crBkIn = in;
    m_crBkOut = out;
    m_crBkFocus = focus;
    m_bDefaultColors = false;
    ApplyBackground();
}

void CButtonSText::SetDefaultColors() {
    m_bDefaultColors = true;
    ApplyBackground();
}

void CButtonSText::ApplyBackground() {
    if (m_bDefaultColors) {
        // Default colours: the palette is reset to the inherited one and auto-fill is turned off,
        // so the style paints its usual face.
        setAutoFillBackground(false);
        setPalette(QPalette());
        update();
        return;
    }
    // Focus wins over hover: a button that is both focused and under the mouse gets the focus
    // colour.
    const COLORREF color = hasFocus() ? m_crBkFocus : m_bMouseOver ? m_crBkIn : m_crBkOut;
    QPalette colors = palette();
    colors.setColor(QPalette::Button, ToQColor(color));
    colors.setColor(QPalette::Window, ToQColor(color));
    setPalette(colors);
    // Auto-fill makes the widget paint the Window colour behind the style's drawing.
    setAutoFillBackground(true);
    update();
}

void CButtonSText::paintEvent(QPaintEvent*) {
    QStyleOptionToolButton option;
    initStyleOption(&option);
    // The lines are read before the text is cleared below.
    const QStringList lines = TextLines(option.text);
    // The style draws the button's face and frame; the picture and the lines go here.
    option.text.clear();
    // With no text and no icon, drawComplexControl paints only the face and frame.
    option.icon = QIcon();
    QStylePainter painter(this);
    painter.drawComplexControl(QStyle::CC_ToolButton, option);

    const int frame = style()->pixelMetric(QStyle::PM_DefaultFrameWidth, &option, this);
    QRect content =
        style()
            ->subControlRect(QStyle::CC_ToolButton, &option, QStyle::SC_ToolButton, this)
            .adjusted(frame, frame, -frame, -frame);
    // A pressed or checked button shifts its content by the style's offsets, so the picture and
    // text move with the face.
    if (option.state & (QStyle::State_Sunken | QStyle::State_On)) {
        content.translate(style()->pixelMetric(QStyle::PM_ButtonShiftHorizontal, &option, this),
                          style()->pixelMetric(QStyle::PM_ButtonShiftVertical, &option, this));
    }
    const int lineHeight = fontMetrics().lineSpacing();
    const int textHeight = static_cast<int>(lines.size()) * lineHeight;

    // The picture at the top, no larger than its own size and the room the lines leave.
    QSize picture = icon().isNull() ? QSize() : m_bitmapSize;
    // The room left for the picture is the content height minus the text and the gap. Example:
    // content 76×100 and 2 lines at 13 px give 26 + 4, so room is 76×70. A 40×40 picture stays as
    // it is; an 80×80 one is scaled to 70×70.
    const QSize room(content.width(), std::max(0, content.height() - textHeight -
                                                      (lines.isEmpty() ? 0 : kPictureGap)));
    // Pictures are only ever shrunk, never enlarged.
    if (picture.width() > room.width() || picture.height() > room.height()) {
        picture.scale(room, Qt::KeepAspectRatio);
    }
    int top = content.top();
    // Without an icon the size is QSize(), which is empty, so the text block starts at the content
    // top.
    if (!picture.isEmpty()) {
        const QRect place(content.left() + (content.width() - picture.width()) / 2, top,
                          picture.width(), picture.height());
        icon().paint(&painter, place, Qt::AlignCenter,
                     isEnabled() ? QIcon::Normal : QIcon::Disabled);
        top = place.bottom() + 1 + kPictureGap;
    }
    // The lines in the height below it, centred as a block.
    top += std::max(0, (content.bottom() + 1 - top - textHeight) / 2);
    for (const QString& line : lines) {
        style()->drawItemText(&painter, QRect(content.left(), top, content.width(), lineHeight),
                              Qt::AlignHCenter | Qt::AlignTop, option.palette, isEnabled(), line,
                              QPalette::ButtonText);
        top += lineHeight;
    }
}

// QApplication::widgetAt returns null when no widget of this program is at the point.
QWidget* CButtonSText::WidgetAtScreenPoint(const QPoint& global) {
    // The platform knows the stacking order: where windows overlap, the one on top.
    return QApplication::widgetAt(global);
}

void CButtonSText::mouseMoveEvent(QMouseEvent* event) {
    // The m_bDragging guard saves the cursor only once per drag, so the pointing hand never
    // overwrites the saved cursor.
    if (event->buttons() == Qt::LeftButton && event->modifiers() == Qt::NoModifier &&
        !m_bDragging) {
        m_bDragging = true;
        m_savedCursor = cursor();
        setCursor(Qt::PointingHandCursor);
    }
    QToolButton::mouseMoveEvent(event);
}

void CButtonSText::mouseReleaseEvent(QMouseEvent* event) {
    // Only a left-button release ends a drag; any other release goes straight to the base
    // handling.
    if (m_bDragging && event->button() == Qt::LeftButton) {
        m_bDragging = false;
        if (m_savedCursor) {
            setCursor(*m_savedCursor);
            m_savedCursor.reset();
        }
        if (m_pHandler) {
            QWidget* target = WidgetAtScreenPoint(event->globalPosition().toPoint());
            // Opening the dropped item may refill the strip, deleting this button.
            const QPointer<CButtonSText> self(this);
            // The source passed is the parent widget, the strip holding the button; the handler
            // can use it to find which strip the item came from.
            m_pHandler->OnButtonDropped(m_nItemIndex, parentWidget(), target);
            // If the button was deleted during the drop, returning here keeps the base class from
            // handling the release on a freed object.
            if (!self) {
                return;
            }
        }
    }
    QToolButton::mouseReleaseEvent(event);
}

void CButtonSText::enterEvent(QEnterEvent* event) {
    // The hover flag must be set before ApplyBackground reads it.
    m_bMouseOver = true;
    ApplyBackground();
    QToolButton::enterEvent(event);
}

void CButtonSText::leaveEvent(QEvent* event) {
    m_bMouseOver = false;
    ApplyBackground();
    QToolButton::leaveEvent(event);
}

void CButtonSText::focusInEvent(QFocusEvent* event) {
    // ApplyBackground reads hasFocus(), so the colour follows the focus change.
    ApplyBackground();
    QToolButton::focusInEvent(event);
}

void CButtonSText::focusOutEvent(QFocusEvent* event) {
    ApplyBackground();
    QToolButton::focusOutEvent(event);
}
