// The exam list: its searches, the rows it makes from patients and studies, Load and its
// refusals, the commands' enabling, the status panes and what it stores when it goes.
#include <gtest/gtest.h>

#include <QAction>
#include <QApplication>
#include <QHeaderView>
#include <QLabel>
#include <QLineEdit>
#include <QProgressBar>
#include <QSettings>
#include <QTest>
#include <QToolBar>
#include <QWindow>

#include "ExamListFixtures.h"
#include "app/shell/AppGlobals.h"
#include "app/studylist/CDlgStudyList.h"
#include "app/studylist/CStudyListGrid.h"
#include "app/studylist/StudyListColumns.h"
#include "app/studylist/StudyListMarkup.h"
#include "model/xml/CXmlDocumentWrapper.h"
#include "model/xml/CXmlNodeWrapper.h"
#include "platform/MessageBox.h"
#include "platform/QtColor.h"
#include "support/ControlId.h"
#include "support/FramePlacement.h"
#include "support/UserSettings.h"
#include "tests/common/DesktopLetGo.h"
#include "viewers/PaneMarkup.h"

namespace {

using namespace examtest;
using List = CDlgStudyList;

// Tests change m_frame.settings before calling MakeList so that the new list sees them. m_boxes
// records each message box the list raises, and tests read them back through Shown().
class ExamList : public ::testing::Test {
protected:
    ExamFrame m_frame;
    // Held by pointer so a test can destroy the list partway through and check what it stores on
    // the way out, or build a fresh list on each loop pass.
    std::unique_ptr<CDlgStudyList> m_list;
    platform::ScriptedMessageBoxes m_boxes;

    // Replaces any list made earlier, so each call yields a list that read the frame's current
    // settings.
    CDlgStudyList& MakeList() {
        m_list = std::make_unique<CDlgStudyList>(&m_frame);
        return *m_list;
    }
    // Rows "k0".."k<n-1>" for patients named "Patient<k>".
    void AddRows(int count) {
        // Row k gets patient "P<k>", study key "k<k>", description "CT" and a midnight date. Each
        // row goes through AddStudyRow, and the first row added opens its study in the frame,
        // which is why callers clear m_frame.opened afterwards.
        for (int k = 0; k < count; ++k) {
            const CString number(std::to_string(k));
            const CQNPatient patient =
                MakePatient("P" + number, "Patient" + number, "M" + number, "", "F");
            const CQNStudy study = MakeStudy("k" + number, "CT", "2020-01-02 00:00:00");
            m_list->AddStudyRow(&patient, &study, 0, "");
        }
    }
    CStudyListGrid& Grid() { return *m_list->Grid(); }
    // Whole rows are selected by their first-column index. The current index then moves with
    // NoUpdate, so the current row can lie outside the selection; for example, row 2 can be
    // selected while row 1 is current.
    void SelectRows(std::initializer_list<int> rows, int current) {
        Grid().clearSelection();
        for (int row : rows) {
            Grid().selectionModel()->select(Grid().model()->index(row, 0),
                                            QItemSelectionModel::Select |
                                                QItemSelectionModel::Rows);
        }
        Grid().selectionModel()->setCurrentIndex(Grid().model()->index(current, 0),
                                                 QItemSelectionModel::NoUpdate);
    }
};

// Every pane's markup is a centred TextBlock. Filter and Total have a white label and a bold
// yellow value, the status uses one cyan run, and the logo puts the maker name and " Software" in
// two blues.
TEST(ExamListMarkup, PaneTexts) {
    EXPECT_EQ(FilterPaneMarkup("All Studies"),
              "<TextBlock VerticalAlignment='Center'><Run Foreground='white'>Filter: </Run> "
              "<Bold><Run Foreground='#ffff33'>All Studies</Run></Bold></TextBlock>");
    EXPECT_EQ(StatusPaneMarkup("Ready"), "<TextBlock VerticalAlignment='Center'><Run "
                                         "Foreground='#99ffff'>Ready</Run></TextBlock>");
    EXPECT_EQ(TotalPaneMarkup("12"),
              "<TextBlock VerticalAlignment='Center'><Run Foreground='white'>Total: "
              "</Run><Bold><Run Foreground='#ffff33'>12</Run></Bold></TextBlock>");
    EXPECT_EQ(LogoPaneMarkup("Maker"),
              "<TextBlock VerticalAlignment='Center'><Bold><Run Foreground='#3399ff'>Maker "
              "</Run> \t\t\t\t\t\t<Run Foreground='#6699ff'> Software</Run></Bold></TextBlock>");
    // A text never adds elements.
    EXPECT_EQ(StatusPaneMarkup("<Bold>a&b"), "<TextBlock VerticalAlignment='Center'><Run "
                                             "Foreground='#99ffff'>&lt;Bold&gt;a&amp;b</Run>"
                                             "</TextBlock>");
}

// Run Foreground becomes a span colour, and a named colour such as white becomes hex. A foreground
// that is not a colour leaves a bare span, and an unknown element keeps only its text.
// Already-escaped text passes unchanged, a lone "<" is escaped, and an img element yields nothing.
TEST(ExamListMarkup, ConvertsToRichText) {
    const struct {
        const char* markup;
        const char* html;
    } cases[] = {
        {"<TextBlock VerticalAlignment='Center'><Run Foreground='#99ffff'>Ready</Run></TextBlock>",
         "<span style=\"color:#99ffff\">Ready</span>"},
        {"<Bold><Run Foreground='white'>Total: </Run></Bold>",
         "<b><span style=\"color:#ffffff\">Total: </span></b>"},
        {"<Run Foreground='javascript:x'>t</Run>", "<span>t</span>"},
        {"<Run Foreground='#zzzzzz'>t</Run>", "<span>t</span>"},
        {"<Unknown a='1'>kept</Unknown>", "kept"},
        {"&lt;b&gt; &amp;lt; x", "&lt;b&gt; &amp;lt; x"},
        {"a < b", "a &lt; b"},
        {"<img src='x'>", ""},
        {"", ""},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.markup);
        EXPECT_EQ(MarkupToRichText(c.markup).toStdString(), c.html);
    }
}

// Everything from the first "00:00:00" is cut, but only when that text does not begin the string.
// "2020-01-02 00:00:00" keeps its trailing space, a bare time stays whole, and "x00:00:00
// 00:00:00" cuts at index 1, leaving "x".
TEST(ExamListCells, DateCut) {
    const struct {
        const char* date;
        const char* shown;
    } cases[] = {
        {"2020-01-02 00:00:00", "2020-01-02 "},
        {"2020-01-02 10:30:00", "2020-01-02 10:30:00"},
        {"00:00:00", "00:00:00"},
        {"2020-01-02", "2020-01-02"},
        {"", ""},
        {"x00:00:00 00:00:00", "x"},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(CutMidnight(c.date), c.shown) << c.date;
    }
}

// Studies with series or reports show counts: the report is counted with the three series to give
// 4, and of the six documents only 3 are counted. A report alone gives "1/0". With neither, the
// series part is "-" and the images part is the stored count, or "-" when none is stored.
TEST(ExamListCells, SeriesAndImages) {
    CQNStudy withSeries = MakeStudy("s", "", "");
    withSeries.AddSeries(MakeSeries("1.1", "CT", 3));
    withSeries.AddSeries(MakeSeries("1.2", "PR", 2));
    withSeries.AddSeries(MakeSeries("1.3", "KO", 1));
    CQNReport report;
    report.m_strKey = "r1";
    withSeries.AddReport(report);
    CQNStudy onlyReport = MakeStudy("r", "", "");
    onlyReport.AddReport(report);
    CQNStudy counted = MakeStudy("c", "", "");
    counted.m_strImageCount = "12";
    const CQNStudy bare = MakeStudy("b", "", "");
    const struct {
        const CQNStudy* study;
        const char* text;
    } cases[] = {{&withSeries, "4/3"}, {&onlyReport, "1/0"}, {&counted, "-/12"}, {&bare, "-/-"}};
    for (const auto& c : cases) {
        EXPECT_EQ(SeriesImagesText(*c.study), c.text) << c.study->m_strKey.str();
    }
}

TEST_F(ExamList, RowCellsWithTheDefaultColumns) {
    MakeList();
    // "DOE^JANE" is shown as "DOE, JANE". The address is set only to show that no default column
    // displays it.
    CQNPatient patient = MakePatient("P1", "DOE^JANE", "MRN-7", "1800-01-01", "F");
    patient.m_strAddress = "not shown";
    CQNStudy study = MakeStudy("K1", "CHEST", "2020-01-02 00:00:00");
    study.m_strModality = "CT";
    study.m_strImageCount = "5";
    const int row = m_list->AddStudyRow(&patient, &study, 0, "");
    ASSERT_EQ(row, 0);
    // Default ids 1, 0, 2, 3, 10, 11, 13, 15.
    const char* cells[] = {"DOE, JANE", "MRN-7", "", "F", "CHEST", "2020-01-02 ", "-/5", ""};
    for (int position = 0; position < 8; ++position) {
        SCOPED_TRACE(position);
        EXPECT_EQ(Grid().GetCellText(position, row), cells[position]);
        ASSERT_NE(Grid().item(row, position), nullptr);
        // Every cell of an ordinary row is painted with the grid's row background.
        EXPECT_EQ(ToColorRef(Grid().item(row, position)->background().color()),
                  CStudyListGrid::kRowBackground);
    }
    EXPECT_EQ(Grid().GetRowKey(row), "K1");
    // Each added row updates the Total pane to the current row count.
    EXPECT_EQ(m_list->PaneMarkup(List::kPaneTotal), TotalPaneMarkup("1"));
    // The first row opens its study in the main viewer, once.
    ASSERT_EQ(m_frame.opened.size(), 1u);
    EXPECT_EQ(m_frame.opened[0].key, "K1");
    EXPECT_EQ(m_frame.opened[0].viewer, 1);
    EXPECT_EQ(m_frame.opened[0].seriesNumber, 1);
    EXPECT_FALSE(m_frame.opened[0].mainOnly);
    EXPECT_FALSE(m_frame.opened[0].keepThumbnails);
}

TEST_F(ExamList, RowCopiesItsTextsAndSkipsHiddenColumns) {
    // Only these three ids make columns, in this order. The expected cells show they hold the
    // study key, the acquired date cut at midnight, and the address.
    m_frame.settings.m_Columns = {9, 12, 4};
    MakeList();
    // Both objects are freed right after the row is added, so the cells read below prove the row
    // keeps its own texts rather than pointing back at the patient or study.
    auto patient = std::make_unique<CQNPatient>(MakePatient("P1", "DOE^JANE", "M", "", ""));
    patient->m_strAddress = "1 Example Road";
    auto study = std::make_unique<CQNStudy>(MakeStudy("K1", "", ""));
    study->m_strAcquiredDate = "2021-05-06 00:00:00";
    m_list->AddStudyRow(patient.get(), study.get(), 0, "");
    patient.reset();
    study.reset();
    EXPECT_EQ(Grid().GetCellText(0, 0), "K1");
    EXPECT_EQ(Grid().GetCellText(1, 0), "2021-05-06 ");
    EXPECT_EQ(Grid().GetCellText(2, 0), "1 Example Road");
}

// The stored order "1 99 0" includes 99, which names no column and is dropped. That leaves Patient
// Name (id 1) and MRN (id 0).
TEST_F(ExamList, AHandEditedUnknownColumnIdLeavesEveryCellUnderItsHeading) {
    CXmlDocumentWrapper document;
    ASSERT_TRUE(
        document.LoadXml("<HEADERS><STUDIES><Headers>1 99 0</Headers></STUDIES></HEADERS>"));
    m_frame.settings.LoadColumns(document.GetDocumentElement());
    MakeList();
    AddRows(1);
    // The user drags Patient Name behind MRN; rows added afterwards follow the new order.
    Grid().horizontalHeader()->moveSection(0, 1);
    const CQNPatient patient = MakePatient("P9", "Patient9", "M9", "", "F");
    const CQNStudy study = MakeStudy("k9", "CT", "");
    m_list->AddStudyRow(&patient, &study, 0, "");
    const std::vector<CString> headings = Grid().HeadingTexts();
    ASSERT_EQ(headings, (std::vector<CString>{"MRN", "Patient Name"}));
    // Positions here follow the visual order after the move. Both k0, added before the drag, and
    // k9, added after it, must read MRN at position 0 and the name at position 1.
    for (int row = 0; row < Grid().rowCount(); ++row) {
        const std::string number = Grid().GetRowKey(row).str().substr(1);
        SCOPED_TRACE(number);
        EXPECT_EQ(Grid().GetCellText(0, row), "M" + number);
        EXPECT_EQ(Grid().GetCellText(1, row), "Patient" + number);
    }
}

TEST_F(ExamList, RowsGoToTheirPlaceInTheOrder) {
    m_frame.settings.m_SortFirst = 0;  // Patient Name
    m_frame.settings.m_SortSecond = 5; // Scheduled Date
    m_frame.settings.m_SortAscending = false;
    MakeList();
    // The sort is descending by name, ignoring case, with ties broken by date, also descending.
    // "adams" goes under "MILLER"; "Miller" (2022) goes above "MILLER" (2020). The empty name
    // takes row 0, and "ZED" then lands at row 1, under it.
    const struct {
        const char* name;
        const char* date;
        const char* key;
        int row;
    } adds[] = {{"MILLER", "2020-01-02 00:00:00", "s1", 0},
                {"adams", "2021-03-04 10:00:00", "s2", 1},
                {"Miller", "2022-01-01 00:00:00", "s3", 0},
                {"", "2020-01-01", "s4", 0},
                {"ZED", "", "s5", 1}};
    for (const auto& add : adds) {
        SCOPED_TRACE(add.key);
        const CQNPatient patient = MakePatient(CString("P") + add.key, add.name, "", "", "");
        const CQNStudy study = MakeStudy(add.key, "", add.date);
        EXPECT_EQ(m_list->AddStudyRow(&patient, &study, 0, ""), add.row);
    }
    std::string order;
    for (int row = 0; row < Grid().rowCount(); ++row) {
        order += Grid().GetRowKey(row).str();
    }
    EXPECT_EQ(order, "s4s5s3s1s2");
    ASSERT_EQ(m_frame.opened.size(), 1u);
    EXPECT_EQ(m_frame.opened[0].key, "s1"); // the first added, not the first shown
}

// Keys compare without regard to case. "1.2.3.ABC" returns -1 as a copy of "1.2.3.abc", while
// "1.2.3.abd" is new. The total counts only the two rows made.
TEST_F(ExamList, DuplicateKeysAndTheTotal) {
    MakeList();
    const CQNPatient patient = MakePatient("P1", "A", "1", "", "");
    const CQNStudy first = MakeStudy("1.2.3.abc", "", "");
    const CQNStudy again = MakeStudy("1.2.3.ABC", "", "");
    const CQNStudy other = MakeStudy("1.2.3.abd", "", "");
    EXPECT_EQ(m_list->AddStudyRow(&patient, &first, 0, ""), 0);
    EXPECT_EQ(m_list->AddStudyRow(&patient, &again, 0, ""), -1);
    EXPECT_EQ(m_list->AddStudyRow(&patient, &other, 0, ""), 1);
    EXPECT_EQ(Grid().rowCount(), 2);
    EXPECT_EQ(m_list->PaneMarkup(List::kPaneTotal), TotalPaneMarkup("2"));
    // Only the first row added opens a study; later rows, including a refused duplicate, open
    // nothing.
    EXPECT_EQ(m_frame.opened.size(), 1u);
}

TEST_F(ExamList, FillOpensTheFirstStudyAndKeepsListOrder) {
    MakeList();
    CPatientList patients;
    AddPatientWithStudy(patients, MakePatient("P1", "B", "1", "", ""), MakeStudy("s1", "", ""));
    AddPatientWithStudy(patients, MakePatient("P2", "A", "2", "", ""), MakeStudy("s2", "", ""));
    m_list->FillFromPatientList(&patients, 0, 0);
    ASSERT_EQ(Grid().rowCount(), 2);
    // Patient B's study stays in row 0 ahead of A's, so a fill keeps the patient list's order.
    EXPECT_EQ(Grid().GetRowKey(0), "s1");
    ASSERT_EQ(m_frame.opened.size(), 1u);
    EXPECT_EQ(m_frame.opened[0].key, "s1");
    // A second fill clears the rows and opens its first study again.
    m_list->FillFromPatientList(&patients, 0, 0);
    EXPECT_EQ(Grid().rowCount(), 2);
    // The second fill leaves two rows, not four, and adds a second open record for s1.
    EXPECT_EQ(m_frame.opened.size(), 2u);
}

TEST_F(ExamList, NoResultsRowAndTheGuards) {
    for (bool nameShown : {true, false}) {
        SCOPED_TRACE(nameShown);
        // With ids 0, 1 and 2, the name column sits at position 1, where the no-results message
        // goes. With ids 0 and 2 there is no name column, and every cell of the row is empty.
        m_frame.settings.m_Columns = nameShown ? std::vector<int>{0, 1, 2} : std::vector<int>{0, 2};
        MakeList();
        const CQNStudy study = MakeStudy("K", "", "");
        // A study without its patient: nothing happens.
        EXPECT_EQ(m_list->AddStudyRow(nullptr, &study, 0, ""), -1);
        EXPECT_EQ(Grid().rowCount(), 0);
        EXPECT_TRUE(m_frame.opened.empty());
        // No study: the "no results" row.
        EXPECT_EQ(m_list->AddStudyRow(nullptr, nullptr, 0, ""), -1);
        ASSERT_EQ(Grid().rowCount(), 1);
        for (int column = 0; column < Grid().columnCount(); ++column) {
            const QTableWidgetItem* cell = Grid().item(0, column);
            ASSERT_NE(cell, nullptr);
            EXPECT_EQ(ToColorRef(cell->background().color()), List::kNoResultsBackground);
            // The no-results row also carries its own highlight background and highlight text
            // colours in the grid's custom roles.
            EXPECT_EQ(ToColorRef(cell->data(kHighlightBackgroundRole).value<QColor>()),
                      List::kNoResultsHighlight);
            EXPECT_EQ(ToColorRef(cell->data(kHighlightTextRole).value<QColor>()),
                      List::kNoResultsHighlightText);
            const bool nameCell = nameShown && column == 1;
            EXPECT_EQ(Grid().GetCellText(column, 0),
                      nameCell ? "Search did not find any results" : "");
        }
        EXPECT_EQ(Grid().GetRowKey(0), "");
        const CQNPatient patient = MakePatient("P", "N", "M", "", "");
        // A patient with no study is refused as well and still opens nothing.
        EXPECT_EQ(m_list->AddStudyRow(&patient, nullptr, 0, ""), -1);
        EXPECT_TRUE(m_frame.opened.empty());
        m_list.reset();
    }
}

// Each date command sends one search with its date code (today 0, yesterday 1, last month 2, all
// 3), mode 0 and an empty first criterion. It names the range in the Filter pane and clears the
// pane's tooltip.
TEST_F(ExamList, FilterCommands) {
    MakeList();
    const struct {
        UINT id;
        const char* code;
        const char* filter;
    } cases[] = {{List::kCmdYesterday, "1", "Yesterday Studies"},
                 {List::kCmdToday, "0", "Today Studies"},
                 {List::kCmdLastMonth, "2", "Last Month Studies"},
                 {List::kCmdAll, "3", "All Studies"}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.filter);
        m_frame.searches.clear();
        m_list->Action(c.id)->trigger();
        ASSERT_EQ(m_frame.searches.size(), 1u);
        EXPECT_EQ(m_frame.searches[0].m_strDateFilter, c.code);
        EXPECT_EQ(m_frame.searches[0].m_nSearchMode, 0);
        EXPECT_EQ(m_frame.searches[0].m_strCriteria1, "");
        EXPECT_EQ(m_list->PaneMarkup(List::kPaneFilter), FilterPaneMarkup(c.filter));
        EXPECT_EQ(m_list->PaneLabel(List::kPaneFilter)->toolTip(), "");
    }
}

TEST_F(ExamList, ManualSearchFromEnter) {
    MakeList();
    m_list->resize(900, 500);
    m_list->ShowList();
    // The list is made the active window before keys are sent to its widgets.
    QApplication::setActiveWindow(m_list.get());
    struct Case {
        const char* name;
        const char* patientName;
        const char* mrn;
        const char* examNumber;
        QWidget* target; // where Enter is pressed; null: the first edit box
    };
    const Case cases[] = {
        {"name in its box", "DOE", "", "", nullptr},
        {"all three, Enter on the grid", "DOE", "M1", "ACC9", &Grid()},
        {"exam number, Enter in the MRN box", "", "", "ACC9", m_list->SearchEdit(List::kMrnEdit)},
    };
    // Each pass clears the filter and the boxes first, so only this case's texts reach the search.
    // Enter in any box or on the grid sends one search: criteria 1, 5 and 7 take name, MRN and
    // exam number, with date code 3 and mode 2.
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        m_frame.searches.clear();
        m_list->SetFilterText("", "");
        m_list->Action(List::kCmdClear)->trigger();
        m_list->SearchEdit(List::kPatientNameEdit)->setText(c.patientName);
        m_list->SearchEdit(List::kMrnEdit)->setText(c.mrn);
        m_list->SearchEdit(List::kExamNumberEdit)->setText(c.examNumber);
        QWidget* target = c.target ? c.target : m_list->SearchEdit(List::kPatientNameEdit);
        target->setFocus();
        QTest::keyClick(target, Qt::Key_Return);
        ASSERT_EQ(m_frame.searches.size(), 1u);
        const CSearch& search = m_frame.searches[0];
        EXPECT_EQ(search.m_strCriteria1, c.patientName);
        EXPECT_EQ(search.m_strCriteria5, c.mrn);
        EXPECT_EQ(search.m_strCriteria7, c.examNumber);
        EXPECT_EQ(search.m_strDateFilter, "3");
        EXPECT_EQ(search.m_nSearchMode, 2);
        EXPECT_EQ(m_list->PaneMarkup(List::kPaneFilter), FilterPaneMarkup("Manual Search"));
        EXPECT_EQ(m_list->PaneMarkup(List::kPaneStatus),
                  StatusPaneMarkup("Searching... Please wait..."));
    }
    // Three empty boxes: nothing, and the search and clear buttons are disabled.
    m_frame.searches.clear();
    m_list->Action(List::kCmdClear)->trigger();
    EXPECT_EQ(m_list->SearchEdit(List::kExamNumberEdit)->text(), "");
    QTest::keyClick(m_list->SearchEdit(List::kPatientNameEdit), Qt::Key_Return);
    m_list->OnCommand(List::kCmdSearch);
    EXPECT_TRUE(m_frame.searches.empty());
    EXPECT_FALSE(m_list->Action(List::kCmdSearch)->isEnabled());
    EXPECT_FALSE(m_list->Action(List::kCmdClear)->isEnabled());
    // One character in any box enables Search again, and the search then carries that text as its
    // MRN criterion.
    QTest::keyClicks(m_list->SearchEdit(List::kMrnEdit), "7");
    EXPECT_TRUE(m_list->Action(List::kCmdSearch)->isEnabled());
    m_list->Action(List::kCmdSearch)->trigger();
    ASSERT_EQ(m_frame.searches.size(), 1u);
    EXPECT_EQ(m_frame.searches[0].m_strCriteria5, "7");
}

TEST_F(ExamList, LoadOpensTheCurrentRowOrTheSelectedRows) {
    MakeList();
    AddRows(4);
    m_frame.opened.clear();
    m_list->ShowList();

    // One selected row that is not the current one: the current row's study.
    SelectRows({2}, 1);
    m_list->LoadSelected();
    ASSERT_EQ(m_frame.opened.size(), 1u);
    EXPECT_EQ(m_frame.opened[0].key, "k1");
    EXPECT_EQ(m_frame.opened[0].viewer, 1);
    EXPECT_FALSE(m_list->IsListHidden()); // several rows: the list stays

    // Several selected rows: their keys in row order.
    SelectRows({3, 0, 2}, 2);
    // The selection was made as 3, 0, 2, yet OpenStudies gets k0, k2, k3. The single-study record
    // stays at one entry.
    m_list->Action(List::kCmdLoad)->trigger();
    ASSERT_EQ(m_frame.openedTogether.size(), 1u);
    EXPECT_EQ(m_frame.openedTogether[0], (std::vector<CString>{"k0", "k2", "k3"}));
    EXPECT_EQ(m_frame.opened.size(), 1u);

    // Load to the second viewer: the current row, or refused for several rows.
    SelectRows({3}, 3);
    m_list->Action(List::kCmdLoadSecond)->trigger();
    ASSERT_EQ(m_frame.opened.size(), 2u);
    EXPECT_EQ(m_frame.opened[1].key, "k3");
    EXPECT_EQ(m_frame.opened[1].viewer, 2);
    SelectRows({0, 1}, 1);
    // Refused for two rows: nothing more opens, and a single message box with an empty caption is
    // shown.
    m_list->Action(List::kCmdLoadSecond)->trigger();
    EXPECT_EQ(m_frame.opened.size(), 2u);
    ASSERT_EQ(m_boxes.Shown().size(), 1u);
    EXPECT_EQ(m_boxes.Shown()[0].text, "Multiple exams could be loaded to Primary Monitor only");
    EXPECT_TRUE(m_boxes.Shown()[0].caption.IsEmpty());
}

// With only one row in the grid, loading it hides the list, both by the list's own flag and as a
// widget.
TEST_F(ExamList, LoadWithOneRowHidesTheList) {
    MakeList();
    AddRows(1);
    m_frame.opened.clear();
    m_list->ShowList();
    ASSERT_FALSE(m_list->IsListHidden());
    SelectRows({0}, 0);
    m_list->LoadSelected();
    ASSERT_EQ(m_frame.opened.size(), 1u);
    EXPECT_TRUE(m_list->IsListHidden());
    EXPECT_TRUE(m_list->isHidden());
}

TEST_F(ExamList, LoadWhileSearchingTheLastRowIsRefused) {
    MakeList();
    AddRows(3);
    m_frame.opened.clear();
    m_list->BeginBusy("Searching", "");
    // While busy, the last row counts as still arriving. Loading it shows the wait message and
    // opens nothing, but earlier rows load as usual.
    SelectRows({2}, 2);
    m_list->LoadSelected();
    // The menu commands are disabled while searching.
    EXPECT_FALSE(m_list->Action(List::kCmdLoad)->isEnabled());
    EXPECT_FALSE(m_list->Action(List::kCmdLoadSecond)->isEnabled());
    ASSERT_EQ(m_boxes.Shown().size(), 1u);
    EXPECT_EQ(m_boxes.Shown()[0].text, "This exam is being loading\nPlease wait...");
    EXPECT_TRUE(m_frame.opened.empty());
    // A row before the last one loads while the search goes on.
    SelectRows({1}, 1);
    m_list->LoadSelected();
    ASSERT_EQ(m_frame.opened.size(), 1u);
    EXPECT_EQ(m_frame.opened[0].key, "k1");
}

// From row 0 as current, Next opens k1 and then k2. At the last row HasNext is false and the third
// Next opens nothing; Previous then opens k1. Each step leaves one selected row and goes through
// the single-study open.
TEST_F(ExamList, NextAndPrevious) {
    MakeList();
    AddRows(3);
    m_frame.opened.clear();
    SelectRows({0, 1}, 0);
    EXPECT_FALSE(m_list->HasPrevious());
    EXPECT_TRUE(m_list->HasNext());
    m_list->LoadNext();
    m_list->LoadNext();
    EXPECT_FALSE(m_list->HasNext());
    m_list->LoadNext();
    m_list->LoadPrevious();
    ASSERT_EQ(m_frame.opened.size(), 3u);
    EXPECT_EQ(m_frame.opened[0].key, "k1");
    EXPECT_EQ(m_frame.opened[1].key, "k2");
    EXPECT_EQ(m_frame.opened[2].key, "k1");
    EXPECT_EQ(Grid().selectionModel()->selectedRows().size(), 1);
    EXPECT_TRUE(m_frame.openedTogether.empty());
}

// In these cases, Load and Load Second need a current row, an idle view and no busy state. Stop is
// enabled only in the busy case, while All and Close stay enabled throughout.
TEST_F(ExamList, CommandEnabling) {
    MakeList();
    AddRows(2);
    const struct Case {
        const char* name;
        bool busy;
        bool viewIdle;
        int currentRow;
        bool load;
        bool stop;
    } cases[] = {
        {"idle with a current row", false, true, 0, true, false},
        {"no current row", false, true, -1, false, false},
        {"view not idle", false, false, 1, false, false},
        {"busy", true, true, 1, false, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        m_frame.viewIdle = c.viewIdle;
        // BeginBusy or EndBusy puts the list into the case's state before the enabling is
        // recomputed.
        c.busy ? m_list->BeginBusy("s", "") : m_list->EndBusy("s");
        Grid().setCurrentCell(c.currentRow, c.currentRow < 0 ? -1 : 0);
        // The kick-idle message makes the list recompute which commands are enabled before the
        // actions are read.
        m_list->SendListMessage(List::kKickIdleMessage, 1, 0);
        EXPECT_EQ(m_list->Action(List::kCmdLoad)->isEnabled(), c.load);
        EXPECT_EQ(m_list->Action(List::kCmdLoadSecond)->isEnabled(), c.load);
        EXPECT_EQ(m_list->Action(List::kCmdStop)->isEnabled(), c.stop);
        EXPECT_TRUE(m_list->Action(List::kCmdAll)->isEnabled());
        EXPECT_TRUE(m_list->Action(List::kCmdClose)->isEnabled());
    }
    // Stop while busy cancels the patient loader once. After EndBusy the same command leaves the
    // cancel count unchanged.
    m_list->Action(List::kCmdStop)->trigger();
    EXPECT_EQ(m_frame.cancels, 1);
    m_list->EndBusy("done");
    m_list->OnCommand(List::kCmdStop);
    EXPECT_EQ(m_frame.cancels, 1);
}

TEST_F(ExamList, BusyPanes) {
    MakeList();
    EXPECT_FALSE(m_list->IsProgressPaneShown());
    EXPECT_EQ(m_list->Progress()->minimum(), 0);
    EXPECT_EQ(m_list->Progress()->maximum(), 100);
    m_list->SetTotalText("7");
    m_list->BeginBusy("Searching...", "");
    EXPECT_TRUE(m_list->IsBusy());
    EXPECT_TRUE(m_list->IsProgressPaneShown());
    EXPECT_EQ(m_list->Progress()->value(), 1);
    EXPECT_EQ(m_list->PaneMarkup(List::kPaneStatus), StatusPaneMarkup("Searching..."));
    EXPECT_EQ(m_list->PaneMarkup(List::kPaneTotal), TotalPaneMarkup("7"));
    // The bar starts at 1 and each progress tick adds 1. After 99 ticks it is at 100, so the 100th
    // tick would pass the maximum and the value drops to 0; the next tick gives 1.
    for (int step = 0; step < 100; ++step) {
        m_list->SendListMessage(List::kTimerMessage, List::kProgressTimer, 0);
    }
    EXPECT_EQ(m_list->Progress()->value(), 0); // past its end the bar starts over
    m_list->SendListMessage(List::kTimerMessage, List::kProgressTimer, 0);
    EXPECT_EQ(m_list->Progress()->value(), 1);
    // Busy again (the loader taking over a search's busy state): new texts, one busy state.
    m_list->BeginBusy("Again", "0");
    EXPECT_TRUE(m_list->IsBusy());
    EXPECT_TRUE(m_list->IsProgressPaneShown());
    // Painting stays off for the whole busy state, including when BeginBusy is called a second
    // time.
    EXPECT_FALSE(m_list->updatesEnabled());
    EXPECT_EQ(m_list->PaneMarkup(List::kPaneStatus), StatusPaneMarkup("Again"));
    EXPECT_EQ(m_list->PaneMarkup(List::kPaneTotal), TotalPaneMarkup("0"));
    m_list->EndBusy("Done");
    EXPECT_FALSE(m_list->IsBusy());
    EXPECT_FALSE(m_list->IsProgressPaneShown());
    // EndBusy hides the bar but leaves its value where the last tick put it.
    EXPECT_EQ(m_list->Progress()->value(), 1);
    EXPECT_EQ(m_list->PaneMarkup(List::kPaneStatus), StatusPaneMarkup("Done"));
    // The label holds the markup converted to rich text, not the markup itself.
    EXPECT_EQ(m_list->PaneLabel(List::kPaneStatus)->text().toStdString(),
              "<span style=\"color:#99ffff\">Done</span>");
}

// A search hands over its studies one by one: while busy the window is painted at each
// progress step, and the total's label (whose every new text lays the status bar out again)
// follows its markup there and when the search ends.
TEST_F(ExamList, WhileBusyThePaintingAndTheTotalLabelWaitForProgressSteps) {
    MakeList();
    const auto label = [this] { return m_list->PaneLabel(List::kPaneTotal)->text(); };
    m_list->SetTotalText("7");
    EXPECT_EQ(label(), MarkupToRichText(TotalPaneMarkup("7")));
    m_list->BeginBusy("Searching...", "");
    EXPECT_FALSE(m_list->updatesEnabled());
    // While busy, the Total markup changes at once, but the label keeps its old text until the
    // next progress tick.
    m_list->SetTotalText("8");
    EXPECT_EQ(m_list->PaneMarkup(List::kPaneTotal), TotalPaneMarkup("8"));
    EXPECT_EQ(label(), MarkupToRichText(TotalPaneMarkup("7")));
    m_list->SendListMessage(List::kTimerMessage, List::kProgressTimer, 0);
    EXPECT_EQ(label(), MarkupToRichText(TotalPaneMarkup("8")));
    EXPECT_FALSE(m_list->updatesEnabled());
    m_list->SetTotalText("9");
    // EndBusy turns painting back on and brings the label up to the latest total. Once the list is
    // idle, each new total reaches the label straight away.
    m_list->EndBusy("Search completed");
    EXPECT_TRUE(m_list->updatesEnabled());
    EXPECT_EQ(label(), MarkupToRichText(TotalPaneMarkup("9")));
    m_list->SetTotalText("10");
    EXPECT_EQ(label(), MarkupToRichText(TotalPaneMarkup("10")));
}

TEST_F(ExamList, RefreshRewritesChangedCellsAndSorts) {
    // The columns are Patient Name and Series/Images, sorted on position 1. The fill puts s2's
    // "-/-" above s1's "-/9", so s1 is row 1.
    m_frame.settings.m_Columns = {1, 13};
    m_frame.settings.m_SortFirst = 1;
    MakeList();
    CPatientList patients;
    CQNStudy one = MakeStudy("s1", "", "");
    one.m_strImageCount = "9";
    AddPatientWithStudy(patients, MakePatient("P1", "ONE", "1", "", ""), one);
    AddPatientWithStudy(patients, MakePatient("P2", "TWO", "2", "", ""), MakeStudy("s2", "", ""));
    m_list->FillFromPatientList(&patients, 0, 0);
    // Gives the list the patients it reads back when updating or refreshing rows.
    m_list->SetPatientList(&patients);
    ASSERT_EQ(Grid().GetCellText(1, 0), "-/-");
    ASSERT_EQ(Grid().GetCellText(1, 1), "-/9");
    {
        // The new series and the rename are made while holding the patient list's mutex.
        CBXMutexLocker lock(&patients.m_Mutex);
        CQNStudy& study = patients.m_lstPatients.front().m_Cases[0].m_Studies[0];
        study.AddSeries(MakeSeries("1.9", "MR", 2));
        patients.m_lstPatients.front().m_strPatientName = "RENAMED";
    }
    // s1 now has one series of two documents, so its cell reads "1/2" and it stays in row 1.
    m_list->UpdateSeriesImagesColumn();
    EXPECT_EQ(Grid().GetCellText(1, 0), "-/-");
    EXPECT_EQ(Grid().GetCellText(1, 1), "1/2");
    EXPECT_EQ(Grid().GetCellText(0, 1), "ONE"); // only the Series/Images column
    // RefreshRows rewrites every cell from the patients, so the new name now shows.
    m_list->RefreshRows();
    EXPECT_EQ(Grid().GetCellText(0, 1), "RENAMED");
    // A column added through the heading menu is filled; the sort position stays 1, which
    // now names the new column.
    Grid().OnHeadingMenuCommand(CStudyListGrid::kMenuAddColumn + int{kColumnMrn}, 1);
    EXPECT_EQ(Grid().GetCellText(1, 0), "1");
    EXPECT_EQ(Grid().GetCellText(1, 1), "2");
    // MRN now sits at position 1 and is sorted on. "1" comes before "2", so s1 moves to row 0.
    EXPECT_EQ(Grid().GetRowKey(0), "s1");
}

// Right and bottom are left plus width and top plus height: 40 + 700 = 740 and 50 + 400 = 450.
// ShowDlg records whether the list was shown, and the grid's column width goes back into the
// frame's settings.
TEST_F(ExamList, StoresPlacementAndLayoutWhenDestroyed) {
    for (bool shown : {true, false}) {
        SCOPED_TRACE(shown);
        MakeList();
        // The rectangle is the frame's, title bar included, as the main frame places it.
        PlaceWindowFrame(*m_list, QRect(40, 50, 700, 400));
        if (shown) {
            m_list->ShowList();
        }
        Grid().setColumnWidth(0, 123);
        // Destroying the list is what writes these values to the user settings.
        m_list.reset();
        const auto settings = OpenUserSettings();
        settings->beginGroup("Window");
        EXPECT_EQ(settings->value("ShowDlg").toInt(), shown ? 1 : 0);
        EXPECT_EQ(settings->value("LeftDlg").toInt(), 40);
        EXPECT_EQ(settings->value("TopDlg").toInt(), 50);
        EXPECT_EQ(settings->value("RightDlg").toInt(), 740);
        EXPECT_EQ(settings->value("BottomDlg").toInt(), 450);
        settings->endGroup();
        // The toolbars' state is stored as well, under its own key outside the Window group.
        EXPECT_FALSE(settings->value("CommandBars SL/State").toByteArray().isEmpty());
        EXPECT_EQ(m_frame.settings.m_ColumnWidths.at(0), 123);
    }
}

TEST_F(ExamList, TheCloseBoxHidesTheListAndAShowBringsItBack) {
    MakeList();
    m_list->setGeometry(40, 50, 700, 400);
    m_list->ShowList();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(m_list.get(), 60000));
    const QRect frame = m_list->windowHandle()->frameGeometry();
    // The title bar's close box, then the close command: both only hide.
    for (const bool closeBox : {true, false}) {
        SCOPED_TRACE(closeBox);
        if (closeBox) {
            // close() returns false: the close is refused and the list only hides.
            EXPECT_FALSE(m_list->close());
        } else {
            m_list->OnCommand(List::kCmdClose);
        }
        EXPECT_TRUE(m_list->IsListHidden());
        EXPECT_FALSE(m_list->isVisible());
        // Let go of by the desktop while hidden, as some do.
        testenv::LetGoOfHiddenWindow(*m_list, frame.topLeft());
        // As a search's rows arrive: where it was.
        m_list->ShowList();
        EXPECT_FALSE(m_list->IsListHidden());
        EXPECT_TRUE(m_list->isVisible());
        ASSERT_TRUE(QTest::qWaitForWindowExposed(m_list.get(), 60000));
        EXPECT_EQ(m_list->windowHandle()->frameGeometry(), frame);
    }
    // After the last hide, destroying the list stores ShowDlg as 0, because the list was hidden at
    // that moment.
    EXPECT_FALSE(m_list->close());
    m_list.reset();
    EXPECT_EQ(OpenUserSettings()->value("Window/ShowDlg").toInt(), 0);
}

// Once EndWithFrame has been called, close() succeeds and the hidden flag stays as it was. ShowDlg
// therefore stores whether the list was shown at the program's end.
TEST_F(ExamList, TheProgramsEndClosesTheListAsItIs) {
    for (const bool shown : {true, false}) {
        SCOPED_TRACE(shown);
        MakeList();
        if (shown) {
            m_list->ShowList();
        }
        m_list->EndWithFrame();
        EXPECT_TRUE(m_list->close());
        EXPECT_EQ(m_list->IsListHidden(), !shown);
        m_list.reset();
        EXPECT_EQ(OpenUserSettings()->value("Window/ShowDlg").toInt(), shown ? 1 : 0);
    }
}

// Both the stored markup and the label's rich text name the maker from g_strMakerName.
TEST_F(ExamList, TheLogoPaneNamesTheMaker) {
    MakeList();
    EXPECT_EQ(m_list->PaneMarkup(List::kPaneLogo), LogoPaneMarkup(g_strMakerName));
    EXPECT_EQ(m_list->PaneLabel(List::kPaneLogo)->text(),
              MarkupToRichText(LogoPaneMarkup(g_strMakerName)));
}

// A new list is a top-level window titled "Exam List" that starts hidden. It has the two toolbars
// in the order shown, and the grid is its central widget.
TEST_F(ExamList, WindowParts) {
    MakeList();
    EXPECT_EQ(m_list->windowTitle(), "Exam List");
    EXPECT_TRUE(m_list->isWindow());
    EXPECT_TRUE(m_list->IsListHidden());
    const auto bars = m_list->findChildren<QToolBar*>();
    std::vector<std::string> names;
    for (const QToolBar* bar : bars) {
        names.push_back(bar->objectName().toStdString());
    }
    EXPECT_EQ(names, (std::vector<std::string>{"Standard SL", "Search SL"}));
    const QToolBar* search = m_list->findChild<QToolBar*>("Search SL");
    // Each search box is found as a child of the search toolbar by its id and is the same widget
    // SearchEdit returns.
    for (UINT id : {List::kPatientNameEdit, List::kMrnEdit, List::kExamNumberEdit}) {
        EXPECT_EQ(GetDlgItem(search, id), m_list->SearchEdit(id)) << id;
    }
    EXPECT_EQ(m_list->Grid(), m_list->centralWidget());
    EXPECT_TRUE(m_list->PaneMarkup(List::kPaneLogo).str().find(" Software</Run>") !=
                std::string::npos);
    // IsSearchEditActive follows keyboard focus: it is true while a search box has focus and false
    // once the grid takes it.
    EXPECT_FALSE(m_list->IsSearchEditActive());
    // The list is widened so the exam-number box shows on the toolbar, as the assertion below
    // requires.
    m_list->resize(1400, 500);
    m_list->ShowList();
    m_list->activateWindow();
    QApplication::processEvents();
    ASSERT_TRUE(m_list->SearchEdit(List::kExamNumberEdit)->isVisible());
    m_list->SearchEdit(List::kExamNumberEdit)->setFocus();
    EXPECT_TRUE(m_list->IsSearchEditActive());
    Grid().setFocus();
    EXPECT_FALSE(m_list->IsSearchEditActive());
}

} // namespace
