// Checks that a shown status bar's texts read: the bar is grabbed as drawn, its face is the
// colour most of it shows, every expected text colour is drawn in its pane and stands against
// the face at a contrast of at least 4.5:1 (relative luminance as the web's accessibility
// guidelines define it), and so does a message without a colour of its own. For suites that
// drive windows.
#pragma once

#include <gtest/gtest.h>

#include <QApplication>
#include <QColor>
#include <QImage>
#include <QLabel>
#include <QStatusBar>
#include <QStatusTipEvent>
#include <QWidget>
#include <cmath>
#include <map>
#include <utility>
#include <vector>

namespace testenv {

inline double RelativeLuminance(const QColor& colour) {
    const auto linear = [](int channel) {
        const double c = channel / 255.0;
        return c <= 0.04045 ? c / 12.92 : std::pow((c + 0.055) / 1.055, 2.4);
    };
    return 0.2126 * linear(colour.red()) + 0.7152 * linear(colour.green()) +
           0.0722 * linear(colour.blue());
}

inline double Contrast(const QColor& a, const QColor& b) {
    const double la = RelativeLuminance(a);
    const double lb = RelativeLuminance(b);
    return (std::max(la, lb) + 0.05) / (std::min(la, lb) + 0.05);
}

// The colour most pixels of the rectangle show.
inline QColor MostCommonColour(const QImage& image, const QRect& rect) {
    std::map<QRgb, int> counts;
    const QRect inside = rect.intersected(image.rect());
    for (int y = inside.top(); y <= inside.bottom(); ++y) {
        for (int x = inside.left(); x <= inside.right(); ++x) {
            ++counts[image.pixel(x, y) | 0xff000000u];
        }
    }
    QRgb most = 0;
    int best = -1;
    for (const auto& [rgb, count] : counts) {
        if (count > best) {
            most = rgb;
            best = count;
        }
    }
    return QColor::fromRgb(most);
}

// Whether some pixel of the rectangle is the colour, each channel within tolerance (glyph
// edges are blended with the face; a glyph's stem is drawn in the colour itself).
inline bool ShowsColour(const QImage& image, const QRect& rect, const QColor& colour,
                        int tolerance = 24) {
    const QRect inside = rect.intersected(image.rect());
    for (int y = inside.top(); y <= inside.bottom(); ++y) {
        for (int x = inside.left(); x <= inside.right(); ++x) {
            const QColor seen = QColor::fromRgb(image.pixel(x, y));
            if (std::abs(seen.red() - colour.red()) <= tolerance &&
                std::abs(seen.green() - colour.green()) <= tolerance &&
                std::abs(seen.blue() - colour.blue()) <= tolerance) {
                return true;
            }
        }
    }
    return false;
}

// One pane and the colours its text is drawn in.
struct PaneColours {
    QWidget* pane = nullptr;
    std::vector<QColor> colours;
};

// The bar must be shown. Each pane's colours are drawn in it and read on the face; a command's
// prompt, which the window shows in its text pane, reads too.
inline void ExpectStatusTextsRead(QStatusBar* bar, const std::vector<PaneColours>& panes) {
    ASSERT_NE(bar, nullptr);
    ASSERT_TRUE(bar->isVisible());
    QApplication::processEvents();
    const QImage shown = bar->grab().toImage().convertToFormat(QImage::Format_RGB32);
    const QColor face = MostCommonColour(shown, shown.rect());
    SCOPED_TRACE("face " + face.name().toStdString());
    for (const PaneColours& pane : panes) {
        ASSERT_NE(pane.pane, nullptr);
        ASSERT_TRUE(pane.pane->isVisible());
        const QRect rect(pane.pane->mapTo(bar, QPoint(0, 0)), pane.pane->size());
        for (const QColor& colour : pane.colours) {
            SCOPED_TRACE(colour.name().toStdString());
            EXPECT_TRUE(ShowsColour(shown, rect, colour));
            EXPECT_GE(Contrast(colour, face), 4.5);
        }
    }
    // A prompt has no colour of its own: it is drawn in the colour the bar gives its text.
    const QString prompt = QStringLiteral("Show or hide thumbnails");
    QStatusTipEvent tip(prompt);
    QApplication::sendEvent(bar->window(), &tip);
    QApplication::processEvents();
    QLabel* promptPane = nullptr;
    for (QLabel* label : bar->findChildren<QLabel*>()) {
        if (label->text() == prompt) {
            promptPane = label;
        }
    }
    ASSERT_NE(promptPane, nullptr) << "no pane shows the prompt";
    EXPECT_TRUE(promptPane->isVisible());
    EXPECT_TRUE(bar->currentMessage().isEmpty());
    const QImage message = bar->grab().toImage().convertToFormat(QImage::Format_RGB32);
    const QRect promptRect(promptPane->mapTo(bar, QPoint(0, 0)), promptPane->size());
    const QColor text = bar->palette().color(QPalette::WindowText);
    SCOPED_TRACE("prompt " + text.name().toStdString());
    EXPECT_TRUE(ShowsColour(message, promptRect, text));
    EXPECT_EQ(MostCommonColour(message, message.rect()), face);
    EXPECT_GE(Contrast(text, face), 4.5);
    QStatusTipEvent end{QString()};
    QApplication::sendEvent(bar->window(), &end);
    QApplication::processEvents();
}

} // namespace testenv
