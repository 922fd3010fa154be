/*
 * Checks which addresses a link may open and how the link control behaves under the mouse. Only
 * http, https and mailto addresses with something after the scheme pass. A left click inside the
 * text's extent opens the address once, through the recorder that lists opens, and clicks
 * elsewhere or with the right button do nothing. The hand cursor shows only over the text, which
 * is drawn blue and underlined in the parent's font.
 */
#include <gtest/gtest.h>

#include <QApplication>
#include <QMouseEvent>
#include <QTest>

#include "support/DesktopOpen.h"
#include "support/controls/CHyperlinkStatic.h"

namespace {

TEST(DesktopOpen, OnlyWebAndMailAddressesAreOpenable) {
    struct Case {
        const char* address;
        bool openable;
    } cases[] = {
        {"https://www.example.com/", true},
        {"http://example.com/a?b=c", true},
        {"HTTPS://Example.com", true},
        {"mailto:info@example.com", true},
        {"  http://example.com  ", true},
        {"file:///etc/passwd", false},
        {"javascript:alert(1)", false},
        {"ftp://example.com/x", false},
        {"http://", false},
        {"mailto:", false},
        {"/usr/bin/xterm", false},
        {"relative/path.html", false},
        {"-e http://example.com", false},
        {"", false},
    };
    // The case of the scheme and blanks around the address do not matter. A scheme alone, a path
    // or a leading option-like word is refused.
    for (const Case& c : cases) {
        EXPECT_EQ(IsOpenableLinkAddress(c.address), c.openable) << c.address;
    }
    // Opens made while this recorder lives are listed by Opened().
    RecordedDesktopOpens desktop;
    // A refused address returns false and records nothing.
    EXPECT_FALSE(OpenLinkAddress("file:///etc/passwd"));
    EXPECT_TRUE(desktop.Opened().empty());
    EXPECT_TRUE(OpenLinkAddress("mailto:info@example.com"));
    ASSERT_EQ(desktop.Opened().size(), 1u);
    EXPECT_EQ(desktop.Opened()[0], QUrl("mailto:info@example.com"));
}

class LinkTest : public ::testing::Test {
protected:
    LinkTest() {
        QFont f("Liberation Sans");
        f.setPixelSize(16);
        m_parent.setFont(f);
        m_parent.resize(300, 40);
        // The link covers 300 by 30 pixels, but only its text's extent reacts.
        m_link->setGeometry(0, 0, 300, 30);
        m_link->SetLinkText("www.example.com");
        m_parent.show();
    }
    // Sends a move with no buttons held, in the link's own coordinates, with the global position
    // mapped from them.
    void Move(const QPoint& at) {
        QMouseEvent move(QEvent::MouseMove, QPointF(at), m_link->mapToGlobal(QPointF(at)),
                         Qt::NoButton, Qt::NoButton, Qt::NoModifier);
        QApplication::sendEvent(m_link, &move);
    }

    QWidget m_parent;
    // Declared after m_parent, so the parent exists when the link is made; as the link's parent,
    // it deletes it.
    CHyperlinkStatic* m_link = new CHyperlinkStatic(&m_parent);
    RecordedDesktopOpens m_desktop;
};

TEST_F(LinkTest, ClickOnTheTextOpensOnceElsewhereNothing) {
    m_link->SetLinkUrl("https://www.example.com/");
    const QSize extent = m_link->GetTextExtent();
    ASSERT_GT(extent.width(), 20);
    ASSERT_LT(extent.height(), 30);

    QTest::mouseClick(m_link, Qt::LeftButton, {}, QPoint(2, 5));
    ASSERT_EQ(m_desktop.Opened().size(), 1u);
    EXPECT_EQ(m_desktop.Opened()[0], QUrl("https://www.example.com/"));

    // x = extent.width() is already outside, since the hit area runs from 0 to width - 1.
    for (const QPoint& outside : {QPoint(extent.width() + 10, 5), QPoint(2, extent.height() + 2),
                                  QPoint(extent.width(), 5)}) {
        QTest::mouseClick(m_link, Qt::LeftButton, {}, outside);
    }
    // A right click on the text opens nothing either.
    QTest::mouseClick(m_link, Qt::RightButton, {}, QPoint(2, 5));
    EXPECT_EQ(m_desktop.Opened().size(), 1u);
}

TEST_F(LinkTest, AddressesOtherThanWebAndMailAreRefused) {
    for (const char* address :
         {"file:///etc/passwd", "javascript:alert(1)", "/usr/bin/xterm", ""}) {
        m_link->SetLinkUrl(address);
        QTest::mouseClick(m_link, Qt::LeftButton, {}, QPoint(2, 5));
    }
    // Each refused address leaves the list empty, while the mailto address after them still opens.
    EXPECT_TRUE(m_desktop.Opened().empty());
    m_link->SetLinkUrl("mailto:info@example.com");
    QTest::mouseClick(m_link, Qt::LeftButton, {}, QPoint(2, 5));
    ASSERT_EQ(m_desktop.Opened().size(), 1u);
    EXPECT_EQ(m_desktop.Opened()[0], QUrl("mailto:info@example.com"));
}

TEST_F(LinkTest, HandCursorOnlyOverTheText) {
    Move(QPoint(2, 5));
    EXPECT_EQ(m_link->cursor().shape(), Qt::PointingHandCursor);
    Move(QPoint(m_link->GetTextExtent().width() + 10, 5));
    EXPECT_EQ(m_link->cursor().shape(), Qt::ArrowCursor);
    Move(QPoint(2, 5));
    // Leaving the widget brings back the arrow, even though the last move was over the text.
    QEvent leave(QEvent::Leave);
    QApplication::sendEvent(m_link, &leave);
    EXPECT_EQ(m_link->cursor().shape(), Qt::ArrowCursor);
}

TEST_F(LinkTest, TextIsBlueAndUnderlinedInTheParentsFont) {
    const QImage image = m_link->grab().toImage().convertToFormat(QImage::Format_RGB32);
    int blue = 0;
    int rightmost = -1;
    for (int y = 0; y < image.height(); ++y) {
        for (int x = 0; x < image.width(); ++x) {
            if (image.pixel(x, y) == qRgb(0, 0, 255)) {
                ++blue;
                rightmost = std::max(rightmost, x);
            }
        }
    }
    EXPECT_GT(blue, 20);
    // Blue stays within the extent, and the extent equals the advance in the parent's font
    // underlined, so the link draws in that font.
    EXPECT_LT(rightmost, m_link->GetTextExtent().width());
    QFont expected = m_parent.font();
    expected.setUnderline(true);
    EXPECT_EQ(m_link->GetTextExtent().width(),
              QFontMetrics(expected, m_link).horizontalAdvance("www.example.com"));
}

} // namespace
