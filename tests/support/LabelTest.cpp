/*
 * Paints the label controls into images and checks where their pixels land. The checks cover the
 * label's nine alignments and quarter-turn rotations, its embossed look when disabled and the
 * etched line beside its text. They also cover the rotator drawing on a double-density image, how
 * the alignment flags combine, creation as a child, and the plain text control's colour and font.
 * Most checks take the bounding box of the ink against a known background and compare it with
 * offsets worked out from the font's metrics.
 */
#include <gtest/gtest.h>

#include <QFontMetrics>
#include <QImage>
#include <QPainter>

#include "support/ControlId.h"
#include "support/controls/CNewLabel.h"
#include "support/controls/CQNStatic.h"
#include "support/controls/CTextRotator.h"

namespace {

// Opaque colours as a 32-bit grab reports them. The grey matches the RGB(128, 128, 128) background
// that the emboss and etched-line tests paint.
constexpr QRgb kWhite = 0xFFFFFFFF;
constexpr QRgb kGrey = 0xFF808080;

// Converted to a plain 32-bit format so that pixels compare as whole ARGB words against the
// constants.
QImage Grab(QWidget& w) {
    return w.grab().toImage().convertToFormat(QImage::Format_RGB32);
}

// The bounding box of the pixels that differ from the background.
QRect Ink(const QImage& image, QRgb background, const QRect& area = QRect()) {
    // A null area scans the whole image. Each differing pixel widens the box by union, so an image
    // of pure background gives an empty rectangle.
    const QRect r = area.isNull() ? image.rect() : area;
    QRect box;
    for (int y = r.top(); y <= r.bottom(); ++y) {
        for (int x = r.left(); x <= r.right(); ++x) {
            if (image.pixel(x, y) != background) {
                box |= QRect(x, y, 1, 1);
            }
        }
    }
    return box;
}

// Stops at the first pixel of exactly that colour, with no tolerance.
bool HasColor(const QImage& image, QRgb color) {
    for (int y = 0; y < image.height(); ++y) {
        for (int x = 0; x < image.width(); ++x) {
            if (image.pixel(x, y) == color) {
                return true;
            }
        }
    }
    return false;
}

// A fixed family and pixel size, so that the expected offsets come from the same metrics the label
// paints with.
QFont TestFont(int pixels, bool bold = false) {
    QFont f("Liberation Sans");
    f.setPixelSize(pixels);
    f.setBold(bold);
    return f;
}

class LabelTest : public ::testing::Test {
protected:
    // White behind black text, so that Ink against white finds exactly the glyphs.
    void SetUp() override {
        m_label.setFont(TestFont(20));
        m_label.SetBkColor(RGB(255, 255, 255)).SetTextColor(RGB(0, 0, 0)).SetText("Label");
    }
    // The block the label places: the text's advance by the font's line height, both taken in the
    // label's own font.
    QSize Block(const char* text) const {
        const QFontMetrics fm(m_label.font(), &m_label);
        return {fm.horizontalAdvance(QString::fromUtf8(text)), fm.height()};
    }
    CNewLabel m_label;
};

TEST_F(LabelTest, AlignmentPlacesTheTextBlock) {
    m_label.resize(200, 80);
    m_label.SetAlignment(CNewLabel::kAlignLeft | CNewLabel::kAlignTop);
    const QRect topLeft = Ink(Grab(m_label), kWhite);
    ASSERT_FALSE(topLeft.isEmpty());
    const QSize b = Block("Label");
    // Centred means half the spare room and right or bottom means all of it. With a 60-pixel
    // advance, cx = (200 - 60) / 2 = 70 and rx = 140.
    const int cx = (200 - b.width()) / 2, rx = 200 - b.width();
    const int cy = (80 - b.height()) / 2, by = 80 - b.height();
    struct Case {
        int flags, dx, dy;
    } cases[] = {
        {9, 0, 0},    {17, 0, cy}, {33, 0, by},  {10, cx, 0},  {18, cx, cy},
        {34, cx, by}, {12, rx, 0}, {20, rx, cy}, {36, rx, by},
    };
    // Each flag value is a horizontal bit (1 left, 2 centre, 4 right) plus a vertical one (8 top,
    // 16 middle, 32 bottom), as the offsets show: 9 is left and top, 36 is right and bottom.
    for (const Case& c : cases) {
        m_label.SetAlignment(c.flags);
        EXPECT_EQ(Ink(Grab(m_label), kWhite), topLeft.translated(c.dx, c.dy)) << c.flags;
    }
}

TEST_F(LabelTest, RotationTurnsTheBlockClockwise) {
    m_label.resize(200, 200);
    const QImage upright = Grab(m_label);
    const QSize b = Block("Label");
    const int w = b.width(), h = b.height();
    ASSERT_FALSE(Ink(upright, kWhite).isEmpty());
    struct Case {
        int angle;
        std::function<QPoint(int, int)> to; // where upright (x, y) lands
    } cases[] = {
        {90, [&](int x, int y) { return QPoint(h - 1 - y, x); }},
        {180, [&](int x, int y) { return QPoint(w - 1 - x, h - 1 - y); }},
        {270, [&](int x, int y) { return QPoint(y, w - 1 - x); }},
        {45, [&](int x, int y) { return QPoint(x, y); }}, // other angles draw upright
    };
    // Both grabs keep the default left-and-top alignment, so the block's corner stays at the
    // origin and the mappings need no offset. At 90 degrees, (x, y) goes to (h - 1 - y, x), a
    // clockwise turn.
    for (const Case& c : cases) {
        m_label.SetRotationAngle(c.angle);
        const QImage turned = Grab(m_label);
        int mismatches = 0;
        for (int y = 0; y < h; ++y) {
            for (int x = 0; x < w; ++x) {
                // Adding the bool counts each pixel that did not land where the mapping says.
                mismatches += turned.pixel(c.to(x, y)) != upright.pixel(x, y);
            }
        }
        EXPECT_EQ(mismatches, 0) << c.angle;
        // Quarter turns swap the ink box's width and height, while 180 and the upright fallback
        // keep them.
        EXPECT_EQ(Ink(turned, kWhite).size(), c.angle == 90 || c.angle == 270
                                                  ? Ink(upright, kWhite).size().transposed()
                                                  : Ink(upright, kWhite).size())
            << c.angle;
    }
}

TEST_F(LabelTest, TwoLinesAtNinetyDegreesPutTheFirstLineRightmost) {
    m_label.resize(100, 300);
    m_label.SetText("I\nWWWWWW").SetRotationAngle(90);
    const int h = Block("I").height();
    const QImage image = Grab(m_label);
    // At 90 degrees each line becomes a column h wide: the first line is the second column from
    // the left, the next line is the first.
    const QRect first = Ink(image, kWhite, QRect(h, 0, h, 300));
    const QRect second = Ink(image, kWhite, QRect(0, 0, h, 300));
    ASSERT_FALSE(first.isEmpty());
    ASSERT_FALSE(second.isEmpty());
    EXPECT_LT(first.height() * 3, second.height()); // "I" is short, the Ws long
    EXPECT_LT(first.top(), 6);                      // read from the top down
    // Nothing lies further right than the two columns.
    EXPECT_TRUE(Ink(image, kWhite, QRect(2 * h, 0, 100 - 2 * h, 300)).isEmpty());
}

TEST_F(LabelTest, OnlyLineFeedsPaintJustTheBackground) {
    m_label.resize(120, 40);
    m_label.SetText("\n\n");
    // Lines without text leave no ink.
    EXPECT_TRUE(Ink(Grab(m_label), kWhite).isEmpty());
    m_label.SetBkColor(RGB(0, 0, 255));
    // The second grab shows that the new background colour fills everything after the text is set.
    EXPECT_TRUE(Ink(Grab(m_label), qRgb(0, 0, 255)).isEmpty());
}

TEST_F(LabelTest, DisabledTextIsEmbossed) {
    m_label.resize(200, 60);
    // A bold 32-pixel face gives strokes wide enough to hold both palette shades.
    m_label.setFont(TestFont(32, true));
    m_label.SetBkColor(RGB(128, 128, 128)).SetText("HH");
    const QPalette palette;
    const QRgb light = palette.color(QPalette::Light).rgb();
    const QRgb dark = palette.color(QPalette::Dark).rgb();
    // If the palette's light or dark equalled the grey, the checks below could not tell them from
    // the background.
    ASSERT_NE(light, kGrey);
    ASSERT_NE(dark, kGrey);
    const QImage enabled = Grab(m_label);
    EXPECT_TRUE(HasColor(enabled, qRgb(0, 0, 0)));
    EXPECT_FALSE(HasColor(enabled, light));
    m_label.setEnabled(false);
    const QImage disabled = Grab(m_label);
    // When disabled, no black is left: the glyphs are drawn in the palette's light and dark
    // shades, and the corner keeps the background.
    EXPECT_FALSE(HasColor(disabled, qRgb(0, 0, 0)));
    EXPECT_TRUE(HasColor(disabled, light));
    EXPECT_TRUE(HasColor(disabled, dark));
    EXPECT_EQ(disabled.pixel(0, 0), kGrey);
}

TEST_F(LabelTest, EtchedLineRunsBesideCentredText) {
    m_label.resize(300, 60);
    m_label.SetBkColor(RGB(128, 128, 128)).SetText("Mid").SetAlignment(18);
    const QPalette palette;
    const QRgb light = palette.color(QPalette::Light).rgb();
    const QRgb dark = palette.color(QPalette::Dark).rgb();
    const int w = Block("Mid").width();
    // Alignment 18 centres the text, so it starts about 150 - w / 2. The line stops 6 pixels short
    // of the text on each side.
    const int leftEnd = 150 - w / 2 - 6; // exclusive
    const int rightStart = 150 + w / 2 + 6;
    EXPECT_EQ(Grab(m_label).pixel(6, 30), kGrey); // no line without the flag

    m_label.SetEtchedEdge(true);
    const QImage image = Grab(m_label);
    struct Probe {
        int x, y;
        QRgb color;
    } probes[] = {
        {5, 30, kGrey},          {6, 30, dark},        {6, 31, light},
        {leftEnd - 1, 30, dark}, {leftEnd, 30, kGrey}, {rightStart - 1, 30, kGrey},
        {rightStart, 30, dark},  {293, 30, dark},      {293, 31, light},
        {294, 30, kGrey},        {6, 29, kGrey},
    };
    // The line is a dark row at the middle height y = 30 with a light row below it. It runs from x
    // = 6 to 293, 6 pixels in from each edge of the 300-pixel label, and is broken around the
    // text.
    for (const Probe& p : probes) {
        EXPECT_EQ(image.pixel(p.x, p.y), p.color) << p.x << "," << p.y;
    }
}

TEST_F(LabelTest, EtchedLineBelowVerticalCaption) {
    // The thumbnail strip's caption: 90 degrees, etched, grey, at the top.
    m_label.resize(40, 300);
    m_label.SetBkColor(RGB(128, 128, 128))
        .SetText("Series")
        .SetRotationAngle(90)
        .SetEtchedEdge(true);
    const QPalette palette;
    const QRgb dark = palette.color(QPalette::Dark).rgb();
    const QRgb light = palette.color(QPalette::Light).rgb();
    const QSize b = Block("Series"); // turned: b.height() wide, b.width() high
    // Turned 90 degrees, the text takes the top b.width() rows. The line runs down the middle of
    // its column, dark with light to its right, from 6 below the text to 6 above the bottom.
    const int x = b.height() / 2;
    const QImage image = Grab(m_label);
    EXPECT_EQ(image.pixel(x, b.width() + 5), kGrey);
    EXPECT_EQ(image.pixel(x, b.width() + 6), dark);
    EXPECT_EQ(image.pixel(x + 1, b.width() + 6), light);
    EXPECT_EQ(image.pixel(x, 300 - 7), dark);
    EXPECT_EQ(image.pixel(x, 300 - 6), kGrey);
}

TEST_F(LabelTest, EtchedLineFollowsTheAlignment) {
    const QPalette palette;
    const QRgb dark = palette.color(QPalette::Dark).rgb();
    m_label.SetBkColor(RGB(128, 128, 128)).SetText("Edge").SetEtchedEdge(true);
    const QSize b = Block("Edge");
    struct Case {
        int angle, flags, width, height;
        QPoint first, last; // the line's first and last shadow pixel
    } cases[] = {
        // upright, left and top: from the text's end to 6 before the right edge, at h / 2
        {0, 9, 200, 40, {b.width() + 6, b.height() / 2}, {200 - 7, b.height() / 2}},
        // upright, right and bottom: from 6 to 6 before the text, at TH - h / 2
        {0, 36, 200, 40, {6, 40 - b.height() / 2}, {200 - b.width() - 7, 40 - b.height() / 2}},
        // turned, centred across and at the bottom: down the middle from 6 to 6 above the text
        {270, 34, 40, 200, {20, 6}, {20, 200 - b.width() - 7}},
    };
    for (const Case& c : cases) {
        // Angle and flags are packed into one number so that failures tell the cases apart.
        SCOPED_TRACE(c.angle * 100 + c.flags);
        m_label.resize(c.width, c.height);
        m_label.SetRotationAngle(c.angle).SetAlignment(c.flags);
        const QImage image = Grab(m_label);
        // The line runs along x when upright and along y when turned. The pixel one step past each
        // end must therefore be background.
        const QPoint step = c.angle == 0 ? QPoint(1, 0) : QPoint(0, 1);
        EXPECT_EQ(image.pixel(c.first - step), kGrey);
        EXPECT_EQ(image.pixel(c.first), dark);
        EXPECT_EQ(image.pixel(c.last), dark);
        EXPECT_EQ(image.pixel(c.last + step), kGrey);
    }
}

TEST(CTextRotator, DrawsAtThePixelDensityOfTheTarget) {
    QImage target(400, 400, QImage::Format_RGB32);
    // At device pixel ratio 2 the rotator's result keeps that ratio. Its logical size is the
    // turned block, font height wide and advance high, and its pixel size is twice that.
    target.setDevicePixelRatio(2.0);
    target.fill(Qt::white);
    QPainter painter(&target);
    painter.setFont(TestFont(20));
    const QFontMetrics fm(painter.font(), &target);
    CTextRotator rotator(&painter, "Label", CTextRotator::kLeft, CTextRotator::kTop);
    rotator.SetBkColor(RGB(255, 255, 255));
    rotator.SetTextColor(RGB(0, 0, 0));
    ASSERT_TRUE(rotator.Prepare(90));
    EXPECT_EQ(rotator.GetResult().devicePixelRatio(), 2.0);
    EXPECT_EQ(rotator.ResultSize(), QSize(fm.height(), fm.horizontalAdvance("Label")));
    EXPECT_EQ(rotator.GetResult().size(), rotator.ResultSize() * 2);
    // Drawn at logical (0, 0), the ink stays within twice the block's logical size in device
    // pixels, and it is taller than wide because it is turned.
    ASSERT_TRUE(rotator.Draw(0, 0, 200, 200));
    painter.end();
    // The block lands in the top left quarter of the device pixels, turned.
    const QRect ink = Ink(target.convertToFormat(QImage::Format_RGB32), kWhite);
    EXPECT_LE(ink.right(), 2 * fm.height());
    EXPECT_LE(ink.bottom(), 2 * fm.horizontalAdvance("Label"));
    EXPECT_GT(ink.height(), ink.width());
}

TEST(CNewLabel, SetAlignmentKeepsOneHorizontalAndAddsTheVertical) {
    CNewLabel label;
    EXPECT_EQ(label.GetAlignment(), 9);
    struct Step {
        int flags, alignment;
    } steps[] = {
        {17, 17}, {2, 2}, {32, 34}, {8, 42}, {7, 1}, {48, 33}, {4 | 16, 20}, {0, 20},
    };
    // Traced from the default 9: 17 brings its own horizontal bit and gives 17, and 2 gives 2.
    // Then 32 and 8 bring none and are added, giving 34 and 42. 7 keeps only its 1 and drops the
    // vertical bits, 48 gives 33, 4 | 16 gives 20, and 0 changes nothing.
    for (const Step& s : steps) {
        label.SetAlignment(s.flags);
        EXPECT_EQ(label.GetAlignment(), s.alignment) << s.flags;
    }
}

TEST(CNewLabel, CreateMakesAVisibleChildWithItsId) {
    QWidget parent;
    parent.resize(300, 200);
    parent.show();
    CNewLabel* label = new CNewLabel;
    // Without a parent, Create fails.
    EXPECT_FALSE(label->Create("Caption", RECT{10, 20, 110, 40}, nullptr, 1017));
    ASSERT_TRUE(label->Create("Caption", RECT{10, 20, 110, 40}, &parent, 1017));
    EXPECT_EQ(label->parentWidget(), &parent);
    // A RECT is left, top, right, bottom, so {10, 20, 110, 40} becomes a 100 by 20 geometry.
    EXPECT_EQ(label->geometry(), QRect(10, 20, 100, 20));
    EXPECT_EQ(GetDlgCtrlID(label), 1017u);
    EXPECT_TRUE(label->isVisible());
    EXPECT_EQ(label->GetText(), "Caption");
    label->SetText("Other");
    EXPECT_EQ(label->GetText(), "Other");
    // With no colour set, the background is the palette's button face as a COLORREF.
    EXPECT_EQ(label->GetBkColor(),
              static_cast<COLORREF>(RGB(label->palette().color(QPalette::Button).red(),
                                        label->palette().color(QPalette::Button).green(),
                                        label->palette().color(QPalette::Button).blue())));
}

TEST(CQNStatic, TextColourAndFontOverTheButtonFace) {
    QWidget parent;
    parent.setFont(TestFont(13));
    CQNStatic text(&parent);
    text.setText("Release 1.0");
    text.resize(200, 40);
    // With no font of its own, the text takes the parent's.
    EXPECT_EQ(text.font(), parent.font());
    const QRgb face = text.palette().color(QPalette::Button).rgb();
    EXPECT_EQ(Grab(text).pixel(0, 0), face);

    const QFont big = TestFont(28, true);
    EXPECT_TRUE(text.SetFont(&big, TRUE));
    EXPECT_EQ(text.font(), big);
    text.SetTextColor(RGB(255, 0, 0), TRUE);
    EXPECT_EQ(text.GetTextColor(), static_cast<COLORREF>(RGB(255, 0, 0)));
    const QImage red = Grab(text);
    EXPECT_TRUE(HasColor(red, qRgb(255, 0, 0)));
    // The red lies only in the glyphs; the corner keeps the button face.
    EXPECT_EQ(red.pixel(0, 0), face);

    // Without a font of its own it follows the window's font again.
    EXPECT_TRUE(text.SetFont(nullptr, TRUE));
    EXPECT_EQ(text.font(), parent.font());
    parent.setFont(TestFont(17));
    // A later change of the parent's font still reaches the text, so it follows that font rather
    // than keeping a copy.
    EXPECT_EQ(text.font().pixelSize(), 17);
}

} // namespace
