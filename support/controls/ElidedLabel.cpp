/*
 * Draws a QLabel's frame and background itself and then only the elided text, in the same text
 * rectangle that QLabel uses, so the label can shrink below the width of its text.
 */
#include "support/controls/ElidedLabel.h"

#include <QPainter>
#include <QStyle>
#include <algorithm>

QRect ElidedLabel::TextRect() const {
    const int m = margin();
    return contentsRect().adjusted(m, m, -m, -m);
}

QString ElidedLabel::ShownText() const {
    // Clamped at 0 because the margins can be wider than a small label's contents.
    return fontMetrics().elidedText(text(), Qt::ElideRight, std::max(TextRect().width(), 0));
}

QSize ElidedLabel::minimumSizeHint() const {
    return QSize(fontMetrics().horizontalAdvance(QStringLiteral("\u2026")),
                 QLabel::minimumSizeHint().height());
}

void ElidedLabel::paintEvent(QPaintEvent* event) {
    // The frame and the background as a label draws them, then the text in its place.
    QFrame::paintEvent(event);
    QPainter painter(this);
    style()->drawItemText(&painter, TextRect(),
                          QStyle::visualAlignment(layoutDirection(), alignment()), palette(),
                          isEnabled(), ShownText(), foregroundRole());
}
