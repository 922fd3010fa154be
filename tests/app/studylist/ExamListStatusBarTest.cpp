// The exam list's status bar as the user sees it: "Filter:", the status and "Total:" read on
// the bar's face in the colours of their markup.
#include <gtest/gtest.h>

#include <QLabel>
#include <QStatusBar>
#include <QTest>

#include "ExamListFixtures.h"
#include "app/studylist/CDlgStudyList.h"
#include "tests/common/StatusBarReads.h"

namespace {

TEST(ExamListStatusBar, TextsReadInTheirColours) {
    examtest::ExamFrame frame;
    CDlgStudyList list(&frame);
    list.resize(900, 400);
    list.ShowList();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&list));
    list.SetFilterText("All Studies", "");
    list.SetStatusText("Search completed");
    list.SetTotalText("3");
    const QColor white("white"), yellow("#ffff33");
    testenv::ExpectStatusTextsRead(
        list.statusBar(),
        {{list.PaneLabel(CDlgStudyList::kPaneLogo), {QColor("#3399ff"), QColor("#6699ff")}},
         {list.PaneLabel(CDlgStudyList::kPaneFilter), {white, yellow}},
         {list.PaneLabel(CDlgStudyList::kPaneStatus), {QColor("#99ffff")}},
         {list.PaneLabel(CDlgStudyList::kPaneTotal), {white, yellow}}});
    list.HideList();
}

} // namespace
