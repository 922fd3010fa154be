// The main window's status bar as the user sees it: the logo, the extra text and the series
// and image text read on the bar's face in the colours of their markup.
#include <QLabel>
#include <QStatusBar>
#include <QTest>

#include "tests/app/frame/FrameFixture.h"
#include "tests/common/StatusBarReads.h"

namespace {

TEST_F(FrameTest, StatusTextsReadInTheirColours) {
    MakeFrame();
    m_frame->resize(1000, 700);
    m_frame->show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(m_frame.get()));
    m_frame->SetExtraInfoText("Loading 2 of 5");
    m_frame->SetImageInfoText("CT  Series 1  Image 1/5");
    const auto panes = m_frame->statusBar()->findChildren<QLabel*>();
    ASSERT_EQ(panes.size(), 3);
    testenv::ExpectStatusTextsRead(m_frame->statusBar(),
                                   {{panes[0], {QColor("#3399ff"), QColor("#6699ff")}},
                                    {panes[1], {QColor("#99ffff")}},
                                    {panes[2], {QColor("#ffff33")}}});
}

} // namespace
