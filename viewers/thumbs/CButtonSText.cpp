#include "viewers/thumbs/CButtonSText.h"

#include <utility>

#include <QApplication>
#include <QIcon>
#include <QMouseEvent>
#include <QPixmap>
#include <QPointer>

#include "platform/QtColor.h"
#include "viewers/thumbs/IButtonDNDHandler.h"

CButtonSText::CButtonSText(IButtonDNDHandler* handler, QWidget* parent)
    : QToolButton(parent), m_pHandler(handler) {
    setToolButtonStyle(Qt::ToolButtonTextUnderIcon);
}

CButtonSText::~CButtonSText() = default;

void CButtonSText::SetBitmap(const QImage& picture, UINT id) {
    QImage image = picture.convertToFormat(QImage::Format_ARGB32);
    const QRgb red =
        qRgb(GetRValue(kTransparent), GetGValue(kTransparent), GetBValue(kTransparent));
    for (int y = 0; y < image.height(); ++y) {
        auto* line = reinterpret_cast<QRgb*>(image.scanLine(y));
        for (int x = 0; x < image.width(); ++x) {
            if ((line[x] & 0x00FFFFFFu) == (red & 0x00FFFFFFu)) {
                line[x] = 0;
            }
        }
    }
    m_nBitmapId = id;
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
        setAutoFillBackground(false);
        setPalette(QPalette());
        update();
        return;
    }
    const COLORREF color = hasFocus() ? m_crBkFocus : m_bMouseOver ? m_crBkIn : m_crBkOut;
    QPalette colors = palette();
    colors.setColor(QPalette::Button, ToQColor(color));
    colors.setColor(QPalette::Window, ToQColor(color));
    setPalette(colors);
    setAutoFillBackground(true);
    update();
}

QWidget* CButtonSText::WidgetAtScreenPoint(const QPoint& global) {
    // The platform knows the stacking order: where windows overlap, the one on top.
    return QApplication::widgetAt(global);
}

void CButtonSText::mouseMoveEvent(QMouseEvent* event) {
    if (event->buttons() == Qt::LeftButton && event->modifiers() == Qt::NoModifier &&
        !m_bDragging) {
        m_bDragging = true;
        m_savedCursor = cursor();
        setCursor(Qt::PointingHandCursor);
    }
    QToolButton::mouseMoveEvent(event);
}

void CButtonSText::mouseReleaseEvent(QMouseEvent* event) {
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
            m_pHandler->OnButtonDropped(m_nItemIndex, parentWidget(), target);
            if (!self) {
                return;
            }
        }
    }
    QToolButton::mouseReleaseEvent(event);
}

void CButtonSText::enterEvent(QEnterEvent* event) {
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
    ApplyBackground();
    QToolButton::focusInEvent(event);
}

void CButtonSText::focusOutEvent(QFocusEvent* event) {
    ApplyBackground();
    QToolButton::focusOutEvent(event);
}
