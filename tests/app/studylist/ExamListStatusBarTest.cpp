// The exam list's status bar as the user sees it: "Filter:", the status and "Total:" read on
// the bar's face in the colours of their markup; a command's prompt shows in the text pane and
// leaves the logo, Filter, Status and Total panes in place.
#include <gtest/gtest.h>

#include <QLabel>
#include <QStatusBar>
#include <QTest>

#include "ExamListFixtures.h"
#include "app/studylist/CDlgStudyList.h"
#include "tests/common/StatusBarReads.h"
#include "tests/common/StatusPrompts.h"

namespace {

// The exam list shown with a filter, a status and a total.
class ExamListStatusBar : public ::testing::Test {
protected:
    void SetUp() override {
        m_list.resize(900, 400);
        m_list.ShowList();
        ASSERT_TRUE(QTest::qWaitForWindowExposed(&m_list));
        m_list.SetFilterText("All Studies", "");
        m_list.SetStatusText("Search completed");
        m_list.SetTotalText("3");
    }
    void TearDown() override { m_list.HideList(); }
    QLabel* Pane(CDlgStudyList::Pane pane) const { return m_list.PaneLabel(pane); }

    examtest::ExamFrame m_frame;
    CDlgStudyList m_list{&m_frame};
};

TEST_F(ExamListStatusBar, TextsReadInTheirColours) {
    const QColor white("white"), yellow("#ffff33");
    testenv::ExpectStatusTextsRead(
        m_list.statusBar(),
        {{Pane(CDlgStudyList::kPaneLogo), {QColor("#3399ff"), QColor("#6699ff")}},
         {Pane(CDlgStudyList::kPaneFilter), {white, yellow}},
         {Pane(CDlgStudyList::kPaneStatus), {QColor("#99ffff")}},
         {Pane(CDlgStudyList::kPaneTotal), {white, yellow}}});
}

TEST_F(ExamListStatusBar, APromptShowsInTheTextPaneAndTheOtherPanesStay) {
    testenv::ExpectPromptsInTextPane(
        &m_list, Pane(CDlgStudyList::kPaneIndicator),
        {Pane(CDlgStudyList::kPaneLogo), Pane(CDlgStudyList::kPaneFilter),
         Pane(CDlgStudyList::kPaneStatus), Pane(CDlgStudyList::kPaneTotal)});
    EXPECT_EQ(testenv::PaneShownText(Pane(CDlgStudyList::kPaneStatus)).toStdString(),
              "Search completed");
}

} // namespace
