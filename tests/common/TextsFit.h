// Checks that a window shows its texts whole: every label, button and check box of it (the
// project's CNewLabel too) is at least as large as its text in its own font. For suites that
// drive windows (they link Qt Widgets and the support library's controls).
#pragma once

#include <gtest/gtest.h>

#include <QAbstractButton>
#include <QApplication>
#include <QFont>
#include <QLabel>
#include <algorithm>
#include <functional>
#include <memory>

#include "support/controls/CNewLabel.h"

namespace testenv {

// The size a text needs in a widget's font: its widest line, its lines' height.
inline QSize TextExtent(const QWidget& widget, const QString& text) {
    const QFontMetrics metrics = widget.fontMetrics();
    QSize extent(0, 0);
    for (const QString& line : text.split('\n')) {
        extent.setWidth(std::max(extent.width(), metrics.horizontalAdvance(line)));
        extent.rheight() += metrics.height();
    }
    return extent;
}

// A button's text as it shows: a single "&" marks the mnemonic and is not drawn, "&&" is one.
inline QString ShownButtonText(QString text) {
    return text.replace("&&", QChar(1)).remove('&').replace(QChar(1), '&');
}

// Shows the window made by make under each application font (the default first), and
// expects every text of it to fit. The application's font is restored.
inline void ExpectTextsFitAtEveryFont(const std::function<std::unique_ptr<QWidget>()>& make) {
    const QFont original = QApplication::font();
    QFont large = original;
    large.setPointSizeF(std::max<qreal>(original.pointSizeF(), 9.0) * 1.6);
    for (const QFont& font : {original, large}) {
        SCOPED_TRACE(font.toString().toStdString());
        QApplication::setFont(font);
        const std::unique_ptr<QWidget> window = make();
        window->show();
        QApplication::processEvents();
        int checked = 0;
        for (QWidget* child : window->findChildren<QWidget*>()) {
            QString text;
            QSize needed;
            if (auto* label = qobject_cast<QLabel*>(child)) {
                text = label->text();
                needed = label->sizeHint();
            } else if (auto* button = qobject_cast<QAbstractButton*>(child)) {
                text = ShownButtonText(button->text());
                needed = button->sizeHint();
            } else if (auto* newLabel = qobject_cast<CNewLabel*>(child)) {
                text = QString::fromStdString(newLabel->GetText().str());
            } else {
                continue;
            }
            if (!child->isVisibleTo(window.get()) || text.trimmed().isEmpty()) {
                continue;
            }
            SCOPED_TRACE(text.toStdString());
            ++checked;
            needed = needed.expandedTo(TextExtent(*child, text));
            EXPECT_GE(child->width(), needed.width());
            EXPECT_GE(child->height(), needed.height());
            // Inside the window, not cut by its edge.
            EXPECT_TRUE(window->rect().contains(
                QRect(child->mapTo(window.get(), QPoint(0, 0)), child->size())));
        }
        EXPECT_GT(checked, 0);
    }
    QApplication::setFont(original);
}

} // namespace testenv
