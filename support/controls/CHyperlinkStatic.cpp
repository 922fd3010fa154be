/*
 * Paints a text as an underlined link at the control's top-left corner and opens its address on a
 * left click. Painting, the hit test and the size hint all use the same font and text extent, so
 * the area that reacts is exactly the drawn text.
 */
#include "CHyperlinkStatic.h"

#include <QFontMetrics>
#include <QMouseEvent>
#include <QPainter>

#include "platform/QtColor.h"
#include "platform/QtText.h"
#include "support/DesktopOpen.h"

namespace {
constexpr COLORREF kLinkColor = 0xFF0000; // blue
}

CHyperlinkStatic::CHyperlinkStatic(QWidget* parent) : QWidget(parent) {
    // Without tracking, move events arrive only while a button is held, and the cursor would not
    // change on hover.
    setMouseTracking(true);
}

CHyperlinkStatic::~CHyperlinkStatic() = default;

void CHyperlinkStatic::SetLinkText(const CString& text) {
    m_strText = text;
    // The size hint follows the text, so the layout is told to ask for it again.
    updateGeometry();
    update();
}

QFont CHyperlinkStatic::LinkFont() const {
    QFont f = parentWidget() ? parentWidget()->font() : font();
    f.setUnderline(true);
    return f;
}

QSize CHyperlinkStatic::GetTextExtent() const {
    const QFontMetrics metrics(LinkFont(), this);
    return {metrics.horizontalAdvance(ToQString(m_strText)), metrics.height()};
}

bool CHyperlinkStatic::IsOverText(const QPoint& point) const {
    const QSize extent = GetTextExtent();
    return point.x() >= 0 && point.x() < extent.width() && point.y() >= 0 &&
           point.y() < extent.height();
}

void CHyperlinkStatic::paintEvent(QPaintEvent*) {
    QPainter painter(this);
    const QFont f = LinkFont();
    painter.setFont(f);
    painter.setPen(ToQColor(kLinkColor));
    // The baseline sits at the ascent, so the top of the text is at y 0, the same rectangle that
    // IsOverText tests.
    painter.drawText(QPoint(0, QFontMetrics(f, this).ascent()), ToQString(m_strText));
}

void CHyperlinkStatic::mousePressEvent(QMouseEvent* event) {
    if (event->button() == Qt::LeftButton && IsOverText(event->position().toPoint())) {
        OpenLinkAddress(m_strUrl); // refuses anything but http, https and mailto
    }
    // The press is passed on whether or not the link opened.
    QWidget::mousePressEvent(event);
}

void CHyperlinkStatic::mouseMoveEvent(QMouseEvent* event) {
    setCursor(IsOverText(event->position().toPoint()) ? Qt::PointingHandCursor : Qt::ArrowCursor);
    QWidget::mouseMoveEvent(event);
}

void CHyperlinkStatic::leaveEvent(QEvent* event) {
    // No move event comes after the pointer leaves, so the cursor is reset here.
    setCursor(Qt::ArrowCursor);
    QWidget::leaveEvent(event);
}
