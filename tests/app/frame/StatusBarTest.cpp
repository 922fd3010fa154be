// The main window's status bar as the user sees it: the logo, the extra text and the series
// and image text read on the bar's face in the colours of their markup; a command's prompt
// shows in the text pane and leaves the other panes in place.
#include <QLabel>
#include <QMenuBar>
#include <QStatusBar>
#include <QStatusTipEvent>
#include <QTest>

#include "tests/app/frame/FrameFixture.h"
#include "tests/common/StatusBarReads.h"
#include "tests/common/StatusPrompts.h"
#include "viewers/PaneMarkup.h"

namespace {

class StatusBarTest : public FrameTest {
protected:
    // The main window shown with both texts set; its panes left to right.
    QList<QLabel*> ShowWithTexts() {
        MakeFrame();
        m_frame->resize(1000, 700);
        m_frame->show();
        EXPECT_TRUE(QTest::qWaitForWindowExposed(m_frame.get()));
        m_frame->SetExtraInfoText("Loading 2 of 5");
        m_frame->SetImageInfoText("CT  Series 1  Image 1/5");
        const auto panes = m_frame->statusBar()->findChildren<QLabel*>();
        EXPECT_EQ(panes.size(), 3);
        return panes;
    }
};

TEST_F(StatusBarTest, StatusTextsReadInTheirColours) {
    const auto panes = ShowWithTexts();
    ASSERT_EQ(panes.size(), 3);
    testenv::ExpectStatusTextsRead(m_frame->statusBar(),
                                   {{panes[0], {QColor("#3399ff"), QColor("#6699ff")}},
                                    {panes[1], {QColor("#99ffff")}},
                                    {panes[2], {QColor("#ffff33")}}});
}

TEST_F(StatusBarTest, APromptShowsInTheTextPaneAndTheOtherPanesStay) {
    const auto panes = ShowWithTexts();
    ASSERT_EQ(panes.size(), 3);
    testenv::ExpectPromptsInTextPane(m_frame.get(), panes[1], {panes[0], panes[2]});
    EXPECT_EQ(testenv::PaneShownText(panes[1]).toStdString(), "Loading 2 of 5");
}

// A text given to the pane while a prompt shows is the one the pane shows after the prompt.
TEST_F(StatusBarTest, ATextGivenDuringAPromptShowsWhenThePromptEnds) {
    const auto panes = ShowWithTexts();
    ASSERT_EQ(panes.size(), 3);
    QStatusTipEvent prompt(QStringLiteral("Show or hide thumbnails"));
    QApplication::sendEvent(m_frame->menuBar(), &prompt);
    EXPECT_EQ(testenv::PaneShownText(panes[1]).toStdString(), "Show or hide thumbnails");
    m_frame->SetExtraInfoText("Loading 3 of 5");
    QStatusTipEvent again(QStringLiteral("Pan"));
    QApplication::sendEvent(m_frame->menuBar(), &again);
    EXPECT_EQ(testenv::PaneShownText(panes[1]).toStdString(), "Pan");
    QStatusTipEvent end{QString()};
    QApplication::sendEvent(m_frame->menuBar(), &end);
    EXPECT_EQ(testenv::PaneShownText(panes[1]).toStdString(), "Loading 3 of 5");
    EXPECT_EQ(m_frame->PaneMarkup(1), ExtraInfoPaneMarkup("Loading 3 of 5"));
}

} // namespace
