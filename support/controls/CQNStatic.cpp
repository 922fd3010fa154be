/*
 * Keeps its own text colour and font on a QLabel and fills a background under the label's own
 * drawing.
 */
#include "CQNStatic.h"

#include <QPainter>

#include "platform/QtColor.h"

CQNStatic::CQNStatic(QWidget* parent) : QLabel(parent) {
    m_crBk = ToColorRef(palette().color(QPalette::Button));
    m_crText = ToColorRef(palette().color(QPalette::WindowText));
}

CQNStatic::~CQNStatic() = default;

void CQNStatic::SetTextColor(COLORREF color, BOOL redraw) {
    m_crText = color;
    QPalette p = palette();
    // Put into the palette because QLabel draws its text in WindowText; m_crText only answers the
    // getter.
    p.setColor(QPalette::WindowText, ToQColor(color));
    setPalette(p);
    if (redraw) {
        update();
    }
}

BOOL CQNStatic::SetFont(const QFont* font, BOOL redraw) {
    // A default font carries no settings of its own, so the widget inherits its font again.
    setFont(font ? *font : QFont());
    if (redraw) {
        update();
    }
    return TRUE;
}

void CQNStatic::paintEvent(QPaintEvent* event) {
    // Filled before QLabel paints, so the text lands on top of it.
    if (m_crBk != 0xFFFFFFFF) {
        QPainter painter(this);
        painter.fillRect(rect(), ToQColor(m_crBk));
    }
    QLabel::paintEvent(event);
}
