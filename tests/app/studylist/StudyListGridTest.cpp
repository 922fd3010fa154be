// The exam grid: its column table, set-up from the settings record, the sort and its cell
// comparison, the heading's menu and the column edits, and what it writes back.
#include <gtest/gtest.h>

#include <QHeaderView>
#include <QSignalSpy>
#include <QTest>
#include <optional>
#include <utility>

#include "ExamListFixtures.h"
#include "app/studylist/CStudyListGrid.h"
#include "app/studylist/StudyListColumns.h"
#include "platform/QtColor.h"

namespace {

using examtest::CountingStudyList;

// Checks the column table both ways for ids 0 to 15. Alternate names must map onto existing ids,
// while lookups stay exact. Ids outside the table must give an empty heading.
TEST(StudyListColumns, TableBothWaysWithAliases) {
    const char* headings[] = {
        "MRN",           "Patient Name",  "Date of birth",     "Sex",
        "Address",       "SSN",           "Patient ID",        "EPI",
        "Owner ID",      "Study ID",      "Study Description", "Scheduled Date",
        "Acquired Date", "Series/Images", "Accession No.",     "Modality"};
    // Each id must round-trip: ColumnName gives the heading at that index, and ColumnIdFromName on
    // that heading gives the same id back.
    for (int id = 0; id < 16; ++id) {
        SCOPED_TRACE(id);
        EXPECT_EQ(ColumnName(id), headings[id]);
        EXPECT_EQ(ColumnIdFromName(headings[id]), id);
    }
    // "Animal ID" and "Client ID" reach 0 (MRN), and "Owner's Name" and "Client Name" reach 1.
    // "mrn", "Patient name", "" and "MRN " all give -1, so matching keeps case and does not trim.
    const struct {
        const char* name;
        int id;
    } others[] = {{"Animal ID", 0},   {"Client ID", 0}, {"Owner's Name", 1},
                  {"Client Name", 1}, {"mrn", -1},      {"Patient name", -1},
                  {"", -1},           {"MRN ", -1}};
    for (const auto& other : others) {
        SCOPED_TRACE(other.name);
        EXPECT_EQ(ColumnIdFromName(other.name), other.id);
    }
    // Ids below 0 and past the last one give an empty heading rather than failing.
    for (int id : {-1, 16, 1000}) {
        EXPECT_EQ(ColumnName(id), "");
    }
}

// Ids in m_Columns pick headings in the order given, so {9, 1, 13, 15} shows Study ID, Patient
// Name, Series/Images and Modality from left to right.
TEST(StudyListGrid, SetUpTakesColumnsWidthsAndSortState) {
    CAppSettings settings;
    settings.m_Columns = {9, 1, 13, 15};
    settings.m_ColumnWidths = {120, 0, -4}; // shorter than the columns; 0 and less ignored
    settings.m_SortFirst = 2;
    settings.m_SortSecond = 7; // not a shown position: kept, not used
    settings.m_SortAscending = false;
    CStudyListGrid grid(&settings, nullptr);
    const std::vector<CString> headings = {"Study ID", "Patient Name", "Series/Images", "Modality"};
    EXPECT_EQ(grid.HeadingTexts(), headings);
    // The kit default must differ from 120, so that position 0 keeping 120 proves the stored width
    // was used.
    const int kitDefault = grid.horizontalHeader()->defaultSectionSize();
    EXPECT_NE(kitDefault, 120);
    // The stored width stays; the others take the kit's default, widened for their headings.
    EXPECT_EQ(grid.columnWidth(0), 120);
    // Position 1 stored 0, position 2 stored -4 and position 3 has no entry at all. Each must get
    // at least the kit default and at least the header's size hint for its text.
    for (int position = 1; position < 4; ++position) {
        EXPECT_GE(grid.columnWidth(position), kitDefault) << position;
        EXPECT_GE(grid.columnWidth(position), grid.horizontalHeader()->sectionSizeHint(position))
            << position;
    }
    // The sort state is taken as stored, even a secondary of 7 with only four columns.
    // EffectiveSecondary reports -1 because 7 is not a shown position.
    EXPECT_EQ(grid.GetSortPrimary(), 2);
    EXPECT_EQ(grid.GetSortSecondary(), 7);
    EXPECT_FALSE(grid.IsAscending());
    EXPECT_EQ(grid.EffectiveSecondary(), -1);
    // Rows are selected whole and several at once, row numbers are hidden and headings can be
    // dragged.
    EXPECT_EQ(grid.selectionBehavior(), QAbstractItemView::SelectRows);
    EXPECT_EQ(grid.selectionMode(), QAbstractItemView::ExtendedSelection);
    EXPECT_TRUE(grid.verticalHeader()->isHidden());
    EXPECT_TRUE(grid.horizontalHeader()->sectionsMovable());
}

// Builds a heap cell that the caller must delete. A Text cell carries no kind role and is compared
// as text. Number and Time cells also set kCellKindRole and kCellNumberRole, so the comparison can
// read the number.
QTableWidgetItem* TextCell(const char* text, GridCellKind kind = GridCellKind::Text,
                           double number = 0) {
    auto* cell = new QTableWidgetItem(QString::fromUtf8(text));
    if (kind != GridCellKind::Text) {
        cell->setData(kCellKindRole, static_cast<int>(kind));
        cell->setData(kCellNumberRole, number);
    }
    return cell;
}

// Maps any int to -1, 0 or 1, so the checks depend only on the sign of a comparison. For example,
// 7 gives (1) - (0) = 1 and -3 gives 0 - 1 = -1.
int Sign(int value) {
    return (value > 0) - (value < 0);
}

// The third argument of CompareGridCells is false for ascending and true for descending. A missing
// (null) cell goes last in both directions, so the descending result is not simply the negated
// ascending one. An empty text goes last ascending but first descending. Number cells compare by
// their number role, so 10 comes after 9, while the same texts as plain text put "10" first. Time
// cells keep case, so "a" sorts after "B".
TEST(StudyListGrid, ComparisonInBothDirections) {
    // Signs of compare(a, b) ascending and descending.
    const struct Case {
        const char* name;
        QTableWidgetItem* a;
        QTableWidgetItem* b;
        int ascending;
        int descending;
    } cases[] = {
        {"missing last either way", nullptr, TextCell("x"), 1, 1},
        {"present before missing", TextCell(""), nullptr, -1, -1},
        {"two missing", nullptr, nullptr, 0, 0},
        {"empty text last ascending, first descending", TextCell(""), TextCell("a"), 1, -1},
        {"two empty texts", TextCell(""), TextCell(""), 0, 0},
        {"case ignored", TextCell("smith"), TextCell("SMITH"), 0, 0},
        {"letters", TextCell("adams"), TextCell("Baker"), -1, 1},
        {"UTF-8 case ignored", TextCell("\xc3\x89mile"), TextCell("\xc3\xa9mile"), 0, 0},
        {"UTF-8 after ASCII", TextCell("zoe"), TextCell("\xc3\x89mile"), -1, 1},
        {"numbers by value", TextCell("10", GridCellKind::Number, 10),
         TextCell("9", GridCellKind::Number, 9), 1, -1},
        {"texts of numbers as text", TextCell("10"), TextCell("9"), -1, 1},
        {"time kind keeps case", TextCell("a", GridCellKind::Time),
         TextCell("B", GridCellKind::Time), 1, -1},
        {"time kind empty last", TextCell("", GridCellKind::Time),
         TextCell("B", GridCellKind::Time), 1, -1},
    };
    // Each case is checked in both directions, then both cells are freed; deleting a null pointer
    // does nothing.
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(Sign(CompareGridCells(c.a, c.b, false)), c.ascending);
        EXPECT_EQ(Sign(CompareGridCells(c.a, c.b, true)), c.descending);
        delete c.a;
        delete c.b;
    }
}

// Rows: key, Patient Name (null: never written), MRN.
struct RowSpec {
    const char* key;
    const char* name;
    const char* mrn;
};
// Keys a to e. "bob" and "BOB" tie once case is ignored, d has an empty name and e has no name
// cell at all. By MRN the order is d 0, c 1, a 2, b 3, e 5.
const RowSpec kRows[] = {
    {"a", "bob", "2"}, {"b", "Alice", "3"}, {"c", "BOB", "1"}, {"d", "", "0"}, {"e", nullptr, "5"}};

// Appends in kRows order, so the unsorted key order is "abcde". SetCellText takes the position
// first: position 0 holds Patient Name and position 1 holds MRN.
void AppendRows(CStudyListGrid& grid) {
    for (const RowSpec& spec : kRows) {
        const int row = grid.AppendRow();
        // Skipping e's name leaves its cell missing rather than empty, and a missing cell sorts
        // last in both directions.
        if (spec.name) {
            grid.SetCellText(0, row, spec.name);
        }
        grid.SetCellText(1, row, spec.mrn);
        grid.SetRowKey(row, spec.key);
    }
}

// Joins the row keys from top to bottom; single-letter keys make the result read directly as the
// row order.
std::string KeyOrder(const CStudyListGrid& grid) {
    std::string keys;
    for (int row = 0; row < grid.rowCount(); ++row) {
        keys += grid.GetRowKey(row).str();
    }
    return keys;
}

// Sample trace for "primary ascending": Alice (b) comes first, then bob (a) and BOB (c), which tie
// and keep their order, then the empty name (d), then the missing one (e), giving "bacde".
// Descending puts the empty name first and the missing one still last, giving "dacbe".
TEST(StudyListGrid, ApplySortTable) {
    using A = HeadingArrow;
    const struct Case {
        const char* name;
        int primary;
        int secondary;
        bool ascending;
        const char* order;
        std::vector<HeadingArrow> arrows; // positions 0 to 2
        // What GetSortSecondary reports after ApplySort. Only the equal-positions case clears it;
        // a secondary outside the columns, such as -7, is kept as stored.
        int secondaryAfter;
    } cases[] = {
        {"no sort", -1, -1, true, "abcde", {A::None, A::None, A::None}, -1},
        {"primary ascending, ties kept in order",
         0,
         -1,
         true,
         "bacde",
         {A::Up, A::None, A::None},
         -1},
        {"primary descending", 0, -1, false, "dacbe", {A::Down, A::None, A::None}, -1},
        {"primary then secondary", 0, 1, true, "bcade", {A::Up, A::SecondaryUp, A::None}, 1},
        {"both descending", 0, 1, false, "dacbe", {A::Down, A::SecondaryDown, A::None}, 1},
        {"secondary only", -1, 1, true, "dcabe", {A::None, A::SecondaryUp, A::None}, 1},
        {"equal positions drop the secondary", 1, 1, true, "dcabe", {A::None, A::Up, A::None}, -1},
        {"primary outside the columns", 9, 1, true, "dcabe", {A::None, A::SecondaryUp, A::None}, 1},
        {"secondary outside the columns", 1, -7, false, "ebacd", {A::None, A::Down, A::None}, -7},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        CAppSettings settings;
        settings.m_SortFirst = c.primary;
        settings.m_SortSecond = c.secondary;
        settings.m_SortAscending = c.ascending;
        CStudyListGrid grid(&settings, nullptr);
        AppendRows(grid);
        // ApplySort reorders the rows in place and sets the heading arrows. An unusable primary
        // (9) is skipped and the secondary alone decides, marked SecondaryUp.
        grid.ApplySort();
        EXPECT_EQ(KeyOrder(grid), c.order);
        for (int position = 0; position < 3; ++position) {
            EXPECT_EQ(grid.ArrowOf(position), c.arrows[static_cast<std::size_t>(position)])
                << position;
        }
        EXPECT_EQ(grid.GetSortPrimary(), c.primary);
        EXPECT_EQ(grid.GetSortSecondary(), c.secondaryAfter);
    }
}

// Each row placed by AddSortedRow must end up where one stable ApplySort over the same rows,
// appended in the same order, puts it, in both directions.
TEST(StudyListGrid, SortedInsertionGivesTheStableSortsOrder) {
    // Names with ties, case differences, empty texts and a missing secondary cell.
    const char* names[] = {"m", "B", "", "b", "z", "a", "", "M", "c", "b", "A", "m"};
    const char* mrns[] = {"3", "1", "2", "1", "", "9", "1", "3", "0", "0", "4", "2"};
    for (bool ascending : {true, false}) {
        SCOPED_TRACE(ascending);
        CAppSettings settings;
        settings.m_SortFirst = 0;
        settings.m_SortSecond = 1;
        settings.m_SortAscending = ascending;
        CStudyListGrid inserted(&settings, nullptr);
        CStudyListGrid resorted(&settings, nullptr);
        for (std::size_t k = 0; k < std::size(names); ++k) {
            // Keys run from 'a' upward, one letter per row, so KeyOrder reads as the order of
            // insertion.
            const CString key(std::string(1, static_cast<char>('a' + k)));
            // AddSortedRow returns the row where the new row landed; reading that row's key back
            // confirms it.
            const int row = inserted.AddSortedRow({names[k], mrns[k]}, key);
            EXPECT_EQ(inserted.GetRowKey(row), key);
            const int appended = resorted.AppendRow();
            resorted.SetCellText(0, appended, names[k]);
            resorted.SetCellText(1, appended, mrns[k]);
            resorted.SetRowKey(appended, key);
        }
        resorted.ApplySort();
        EXPECT_EQ(KeyOrder(inserted), KeyOrder(resorted));
        // Makes sure the sort really reordered the rows, so that the equality above is not
        // trivially met.
        EXPECT_NE(KeyOrder(inserted), "abcdefghijkl");
        // Every inserted cell has the row colour.
        EXPECT_EQ(ToColorRef(inserted.item(3, 5)->background().color()),
                  CStudyListGrid::kRowBackground);
    }
}

// The sort is on position 1, which holds MRN in the default columns, so the first two rows order
// by MRN as k1 then k2.
TEST(StudyListGrid, RowAddedAfterAColumnEditSortsAll) {
    CAppSettings settings;
    settings.m_SortFirst = 1;
    CStudyListGrid grid(&settings, nullptr);
    grid.AddSortedRow({"x", "2"}, "k2");
    grid.AddSortedRow({"y", "1"}, "k1");
    ASSERT_EQ(KeyOrder(grid), "k1k2");
    grid.MoveColumn(0, 1); // MRN now at position 0, names at the sorted position 1
    // After the move, position 1 holds names, and the earlier order no longer holds. The new row
    // triggers a sort of every row by name: a (k3), x (k2), y (k1). The new row lands at index 0.
    const int row = grid.AddSortedRow({"3", "a"}, "k3");
    EXPECT_EQ(KeyOrder(grid), "k3k2k1");
    EXPECT_EQ(row, 0);
}

// A new row has an empty key. FindRowByKey and HasRowKey ignore case. Replacing a key drops the
// old one from lookups, a row past the end reads as "", and RemoveAllRows empties the lookup.
TEST(StudyListGrid, RowKeys) {
    CAppSettings settings;
    CStudyListGrid grid(&settings, nullptr);
    const int first = grid.AppendRow();
    const int second = grid.AppendRow();
    EXPECT_EQ(grid.GetRowKey(first), "");
    grid.SetRowKey(second, "1.2.840.ABC");
    EXPECT_EQ(grid.GetRowKey(second), "1.2.840.ABC");
    EXPECT_EQ(grid.FindRowByKey("1.2.840.abc"), second);
    EXPECT_TRUE(grid.HasRowKey("1.2.840.Abc"));
    grid.SetRowKey(second, "other");
    EXPECT_FALSE(grid.HasRowKey("1.2.840.ABC"));
    EXPECT_EQ(grid.FindRowByKey("1.2.840.ABC"), -1);
    EXPECT_EQ(grid.GetRowKey(7), "");
    grid.RemoveAllRows();
    EXPECT_FALSE(grid.HasRowKey("other"));
}

// The secondary is stored as position 2, Date of birth, which has no cells in these rows, so it
// never breaks ties. In this sequence each click flips the direction, whether or not the clicked
// column changes.
TEST(StudyListGrid, HeadingClickMakesThePrimaryAndFlips) {
    CAppSettings settings;
    settings.m_SortSecond = 2;
    CStudyListGrid grid(&settings, nullptr);
    AppendRows(grid);
    // The grid is sized and shown so the header has geometry that the clicks can hit.
    grid.resize(900, 300);
    grid.show();
    QHeaderView* header = grid.horizontalHeader();
    // Clicks 5 pixels into the section at mid-height, in the header viewport's coordinates.
    auto click = [&](int position) {
        const QPoint at(header->sectionViewportPosition(position) + 5, header->height() / 2);
        QTest::mouseClick(header->viewport(), Qt::LeftButton, {}, at);
    };
    const struct {
        int position;
        int primary;
        int secondary;
        bool ascending;
        const char* order;
    } steps[] = {
        {1, 1, 2, false, "ebacd"},
        {1, 1, 2, true, "dcabe"},
        {2, 2, -1, false, "dcabe"}, // the secondary column clicked: secondary cleared
        {0, 0, -1, true, "bcade"},  // ties keep the order they had
    };
    for (const auto& step : steps) {
        SCOPED_TRACE(step.order);
        click(step.position);
        EXPECT_EQ(grid.GetSortPrimary(), step.primary);
        EXPECT_EQ(grid.GetSortSecondary(), step.secondary);
        EXPECT_EQ(grid.IsAscending(), step.ascending);
        EXPECT_EQ(KeyOrder(grid), step.order);
    }
}

// A double-click on a cell reaches the list passed to the constructor exactly once. The single
// click and press before it must not count as loads.
TEST(StudyListGrid, DoubleClickOnACellLoads) {
    CAppSettings settings;
    CountingStudyList list;
    CStudyListGrid grid(&settings, &list);
    AppendRows(grid);
    grid.resize(900, 300);
    grid.show();
    const QRect cell = grid.visualItemRect(grid.item(1, 1));
    // A double click follows a press and a release.
    QTest::mouseClick(grid.viewport(), Qt::LeftButton, {}, cell.center());
    QTest::mousePress(grid.viewport(), Qt::LeftButton, {}, cell.center());
    QTest::mouseDClick(grid.viewport(), Qt::LeftButton, {}, cell.center());
    EXPECT_EQ(list.loads, 1);
}

// Flattens the menu: id 0 becomes "-", any other item becomes its id and text, " [x]" marks a
// checked item, and "|" ends each item. For example, a checked 2000 "Primary Sort" gives "2000
// Primary Sort [x]|".
std::string MenuText(const std::vector<GridMenuItem>& items) {
    std::string text;
    for (const GridMenuItem& item : items) {
        text += item.id == 0 ? std::string("-") : std::to_string(item.id) + " " + item.text.str();
        text += item.checked ? " [x]|" : "|";
    }
    return text;
}

// Add items carry 2020 plus the column id: Address, id 4, is 2024 and Acquired Date, id 12, is
// 2032. This matches kMenuAddColumn + 4 adding Address later.
TEST(StudyListGrid, HeadingMenuTable) {
    const std::string adds = "-|2024 Add Address|2029 Add Study ID|2026 Add Patient ID|2027 Add "
                             "EPI|2032 Add Acquired Date|2029 Add Study ID|";
    const struct Case {
        const char* name;
        int primary;
        int secondary;
        bool ascending;
        std::vector<int> columns;
        int position;
        std::string menu;
    } cases[] = {
        {"leftmost: no removal",
         0,
         3,
         true,
         {1, 0, 2, 3, 10, 11, 13, 15},
         0,
         "2000 Primary Sort [x]|2001 Secondary Sort|2002 Sort Ascending [x]|2003 Sort "
         "Descending|" +
             adds},
        {"secondary column, descending",
         0,
         3,
         false,
         {1, 0, 2, 3, 10, 11, 13, 15},
         3,
         "2000 Primary Sort|2001 Secondary Sort [x]|2002 Sort Ascending|2003 Sort Descending "
         "[x]|-|2010 Remove column|" +
             adds},
        {"nothing hidden",
         -1,
         -1,
         true,
         {0, 1, 2, 3, 4, 9, 6, 7, 10, 11, 12, 13, 15},
         1,
         "2000 Primary Sort|2001 Secondary Sort|2002 Sort Ascending [x]|2003 Sort "
         "Descending|-|2010 Remove column|"},
    };
    // The checks in the sort items follow the stored state for the clicked position. "Remove
    // column" appears only when the position is not 0. When no column is left to add, both the
    // separator and the add items are left out.
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        CAppSettings settings;
        settings.m_Columns = c.columns;
        settings.m_SortFirst = c.primary;
        settings.m_SortSecond = c.secondary;
        settings.m_SortAscending = c.ascending;
        CStudyListGrid grid(&settings, nullptr);
        EXPECT_EQ(MenuText(grid.HeadingMenuItems(c.position)), c.menu);
    }
}

TEST(StudyListGrid, SortKeepsTheSelectedAndCurrentRows) {
    CAppSettings settings;
    CStudyListGrid grid(&settings, nullptr);
    AppendRows(grid);
    // NoUpdate moves the current cell to row 4 ("e"), column 1, without selecting it. Rows 1 and 2
    // are then selected whole.
    grid.setCurrentCell(4, 1, QItemSelectionModel::NoUpdate); // "e"
    for (int row : {1, 2}) {                                  // "b", "c"
        grid.selectionModel()->select(grid.model()->index(row, 0),
                                      QItemSelectionModel::Select | QItemSelectionModel::Rows);
    }
    grid.OnHeadingMenuCommand(CStudyListGrid::kMenuPrimarySort, 1); // by MRN: d c a b e
    ASSERT_EQ(KeyOrder(grid), "dcabe");
    // After the sort by MRN, c sits at row 1 and b at row 3. Reading the selected rows from the
    // top therefore gives "cb", which shows the selection moved with its rows.
    std::string selected;
    for (int row = 0; row < grid.rowCount(); ++row) {
        if (grid.selectionModel()->isRowSelected(row, QModelIndex())) {
            selected += grid.GetRowKey(row).str();
        }
    }
    EXPECT_EQ(selected, "cb");
    EXPECT_EQ(grid.GetRowKey(grid.currentRow()), "e");
    EXPECT_EQ(grid.currentColumn(), 1);
}

// Starts with names as primary and MRN as secondary.
TEST(StudyListGrid, SortMenuCommands) {
    CAppSettings settings;
    settings.m_SortFirst = 0;
    settings.m_SortSecond = 1;
    CStudyListGrid grid(&settings, nullptr);
    AppendRows(grid);
    // A direction command works whatever position it is given, here 4. Names descending put d
    // (empty) first, then a and c ordered by MRN descending (2 before 1), then b, then the missing
    // e.
    grid.OnHeadingMenuCommand(CStudyListGrid::kMenuSortDescending, 4);
    EXPECT_FALSE(grid.IsAscending());
    EXPECT_EQ(KeyOrder(grid), "dacbe");
    // "Primary Sort" on the secondary column makes it primary and clears the secondary.
    grid.OnHeadingMenuCommand(CStudyListGrid::kMenuPrimarySort, 1);
    EXPECT_EQ(grid.GetSortPrimary(), 1);
    EXPECT_EQ(grid.GetSortSecondary(), -1);
    EXPECT_EQ(KeyOrder(grid), "ebacd");
    // MRNs are all different, so with MRN primary the name secondary never decides, and ascending
    // gives "dcabe".
    grid.OnHeadingMenuCommand(CStudyListGrid::kMenuSecondarySort, 0);
    grid.OnHeadingMenuCommand(CStudyListGrid::kMenuSortAscending, 0);
    EXPECT_EQ(grid.GetSortSecondary(), 0);
    EXPECT_TRUE(grid.IsAscending());
    EXPECT_EQ(KeyOrder(grid), "dcabe");
}

// Sort positions 3 and 5 are set so the test can show that column edits leave them unchanged. Each
// row gets four texts, one for each of the first four positions.
TEST(StudyListGrid, RemoveAddAndDragRewriteTheColumns) {
    CAppSettings settings;
    settings.m_SortFirst = 3;
    settings.m_SortSecond = 5;
    CountingStudyList list;
    CStudyListGrid grid(&settings, &list);
    grid.AddSortedRow({"n1", "m1", "b1", "s1"}, "k1");
    grid.AddSortedRow({"n2", "m2", "b2", "s2"}, "k2");

    // Removing position 2 rewrites m_Columns at once, and the cells shift left, so "s1" moves from
    // position 3 to position 2.
    grid.OnHeadingMenuCommand(CStudyListGrid::kMenuRemoveColumn, 2); // Date of birth
    EXPECT_EQ(settings.m_Columns, (std::vector<int>{1, 0, 3, 10, 11, 13, 15}));
    EXPECT_EQ(grid.columnCount(), 7);
    EXPECT_EQ(grid.GetCellText(2, 0), "s1");
    EXPECT_EQ(grid.GetSortPrimary(), 3); // positions are not moved
    EXPECT_EQ(grid.GetSortSecondary(), 5);
    EXPECT_EQ(settings.m_ColumnWidths.size(), 8u); // rewritten when the grid goes

    // Inserts Address at the menu's position and asks the list to refresh once. Each row gets a
    // new cell in the row colour, and the old cells shift right, so MRN moves to position 2.
    grid.OnHeadingMenuCommand(CStudyListGrid::kMenuAddColumn + 4, 1); // Address at 1
    EXPECT_EQ(settings.m_Columns, (std::vector<int>{1, 4, 0, 3, 10, 11, 13, 15}));
    EXPECT_EQ(grid.HeadingTexts()[1], "Address");
    EXPECT_EQ(list.refreshes, 1);
    for (int row = 0; row < 2; ++row) {
        ASSERT_NE(grid.item(row, 1), nullptr);
        EXPECT_EQ(ToColorRef(grid.item(row, 1)->background().color()),
                  CStudyListGrid::kRowBackground);
        EXPECT_EQ(grid.GetCellText(2, row), row == 0 ? "m1" : "m2");
    }

    // A drag of the heading moves the column with its cells.
    QHeaderView* header = grid.horizontalHeader();
    // Moving visual section 0 (Patient Name) to 3 turns {1, 4, 0, 3, ...} into {4, 0, 3, 1, ...}.
    // The grid moves the cells to match, so every logical index again equals its visual position.
    header->moveSection(0, 3);
    EXPECT_EQ(settings.m_Columns, (std::vector<int>{4, 0, 3, 1, 10, 11, 13, 15}));
    EXPECT_EQ(grid.GetCellText(3, 1), "n2");
    EXPECT_EQ(grid.GetCellText(1, 1), "m2");
    for (int position = 0; position < header->count(); ++position) {
        EXPECT_EQ(header->logicalIndex(position), position);
    }
    EXPECT_EQ(grid.GetSortPrimary(), 3);
    // Leftmost removal is not offered, and positions outside the columns do nothing.
    grid.OnHeadingMenuCommand(CStudyListGrid::kMenuRemoveColumn, 8);
    EXPECT_EQ(grid.columnCount(), 8);
}

// Widths and sort state reach the settings record only when the grid is destroyed. Widths are
// written in position order.
TEST(StudyListGrid, WritesWidthsAndSortBackWhenDestroyed) {
    CAppSettings settings;
    settings.m_Columns = {1, 0, 13};
    settings.m_ColumnWidths = {};
    {
        CStudyListGrid grid(&settings, nullptr);
        grid.setColumnWidth(0, 210);
        grid.setColumnWidth(1, 65);
        grid.setColumnWidth(2, 33);
        // Primary becomes position 2 (Series/Images), secondary position 0, and the direction
        // descending.
        grid.OnHeadingMenuCommand(CStudyListGrid::kMenuPrimarySort, 2);
        grid.OnHeadingMenuCommand(CStudyListGrid::kMenuSecondarySort, 0);
        grid.OnHeadingMenuCommand(CStudyListGrid::kMenuSortDescending, 0);
        EXPECT_EQ(settings.m_SortFirst, -1); // the grid holds the state while it lives
    }
    EXPECT_EQ(settings.m_ColumnWidths, (std::vector<int>{210, 65, 33}));
    EXPECT_EQ(settings.m_SortFirst, 2);
    EXPECT_EQ(settings.m_SortSecond, 0);
    EXPECT_FALSE(settings.m_SortAscending);
}

// The x range of the pixels that differ between two grabs within [left, right); {-1, -1}
// when none do.
std::pair<int, int> ChangedColumns(const QImage& a, const QImage& b, int left, int right) {
    std::pair<int, int> range{-1, -1};
    // Starts at max(left, 0) because a section scrolled partly off the left has a negative start.
    // Stops at the image width; both grabs are assumed to be the same size.
    for (int x = std::max(left, 0); x < right && x < a.width(); ++x) {
        for (int y = 0; y < a.height(); ++y) {
            // The first differing pixel in an x column marks that column and skips the rest of it.
            // first is set only once, and second follows the rightmost marked column.
            if (a.pixel(x, y) != b.pixel(x, y)) {
                range.first = range.first < 0 ? x : range.first;
                range.second = x;
                break;
            }
        }
    }
    return range;
}

// Every heading of the grid reads whole with the primary sort arrow beside it, and every cell
// of the rows shows its text whole, as the user sees them.
void ExpectHeadingsAndCellsWhole(CStudyListGrid& grid) {
    // Sizes the grid 40 pixels wider than all columns together, so no section scrolls out of view
    // and each grab covers every heading.
    int total = 0;
    for (int position = 0; position < grid.columnCount(); ++position) {
        total += grid.columnWidth(position);
    }
    grid.resize(total + 40, 200);
    grid.show();
    QHeaderView* header = grid.horizontalHeader();
    // A baseline grab with every heading shown and the sort state the grid was built with.
    const QImage plain = header->grab().toImage();
    for (int position = 0; position < grid.columnCount(); ++position) {
        QTableWidgetItem* heading = grid.horizontalHeaderItem(position);
        const QString text = heading->text();
        SCOPED_TRACE(text.toStdString());
        // Not cut: the heading's section is at least the size the style asks for its text.
        EXPECT_GE(grid.columnWidth(position), header->sectionSizeHint(position));
        const int left = header->sectionViewportPosition(position);
        const int right = left + header->sectionSize(position);
        // Where the text is drawn: what changes when it goes.
        heading->setText(QString());
        const auto drawn = ChangedColumns(plain, header->grab().toImage(), left, right);
        heading->setText(text);
        // Where the arrow is drawn: what changes when the column becomes the primary sort.
        grid.OnHeadingMenuCommand(CStudyListGrid::kMenuPrimarySort, position);
        const auto arrow = ChangedColumns(plain, header->grab().toImage(), left, right);
        grid.OnHeadingMenuCommand(CStudyListGrid::kMenuPrimarySort, -1);
        ASSERT_GE(drawn.first, 0);
        ASSERT_GE(arrow.first, 0);
        // The text must end before the arrow starts and begin right of the section's left edge, so
        // that neither overlaps nor is cut off.
        EXPECT_LT(drawn.second, arrow.first);
        EXPECT_GT(drawn.first, left);
    }
    // sizeHintForColumn is public in QAbstractItemView but protected in QTableView. Calling it
    // through the base reference reaches the table's override by virtual dispatch.
    const auto& view = static_cast<const QAbstractItemView&>(grid);
    for (int position = 0; position < grid.columnCount(); ++position) {
        SCOPED_TRACE(grid.horizontalHeaderItem(position)->text().toStdString());
        // The widest cell of the column, by the view's own delegate and grid line.
        EXPECT_GE(grid.columnWidth(position), view.sizeHintForColumn(position));
    }
}

TEST(StudyListGrid, DefaultWidthsShowHeadingsAndDatesWhole) {
    // Gives each shown column one sample of its widest kind of value: a date, a date with time, or
    // "7" for text.
    const auto row = [](const std::vector<int>& ids) {
        std::vector<CString> texts;
        for (int id : ids) {
            switch (ColumnShape(id)) {
            case ColumnValueShape::Date:
                texts.push_back("2004-01-19");
                break;
            case ColumnValueShape::DateTime:
                texts.push_back("2004-01-19 10:22:33");
                break;
            case ColumnValueShape::Text:
                texts.push_back("7");
                break;
            }
        }
        return texts;
    };
    struct Case {
        const char* name;
        std::vector<int> columns;
        // A vector that is present but empty stores no widths at all, while nullopt leaves the
        // settings record's starting widths.
        std::optional<std::vector<int>> widths; // none: the settings record's own
        int added;                              // a column added through the heading, or -1
    } cases[] = {
        {"the settings record's start", {}, std::nullopt, -1},
        {"no widths stored", {1, 0, 2, 3, 10, 11, 13, 15}, std::vector<int>{}, -1},
        {"the starting widths stored", {13, 3, 2, 11}, std::vector<int>{40, 40, 80, 120}, -1},
        {"a column added", {1, 2}, std::vector<int>{}, kColumnAcquiredDate},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        CAppSettings settings;
        if (!c.columns.empty()) {
            settings.m_Columns = c.columns;
        }
        if (c.widths) {
            settings.m_ColumnWidths = *c.widths;
        }
        CStudyListGrid grid(&settings, nullptr);
        if (c.added >= 0) {
            grid.OnHeadingMenuCommand(CStudyListGrid::kMenuAddColumn + c.added, 1);
        }
        // The columns are read after any added column, so the row also covers that column.
        grid.AddSortedRow(row(settings.GetColumns()), "K1");
        ExpectHeadingsAndCellsWhole(grid);
        // A starting width already wider than its heading needs stays.
        const int name = settings.ColumnPosition(kColumnPatientName);
        if (name >= 0 && !c.widths) {
            EXPECT_EQ(grid.columnWidth(name), 250);
        }
    }
}

// These cases show the rule: a stored width equal to its starting width is widened to fit the
// heading, while a different stored width is kept even when it is narrower than its heading.
TEST(StudyListGrid, AWidthTheUserSetStaysAsStoredAndTheWidenedDefaultsStayTheirs) {
    CAppSettings settings;
    // Date of birth and Series/Images narrowed by the user below what they need; the rest as
    // the settings record starts them.
    settings.m_ColumnWidths = {250, 80, 30, 40, 180, 120, 28, 80};
    std::vector<int> shown;
    {
        CStudyListGrid grid(&settings, nullptr);
        for (int position = 0; position < grid.columnCount(); ++position) {
            shown.push_back(grid.columnWidth(position));
        }
        EXPECT_EQ(shown[2], 30);
        EXPECT_EQ(shown[6], 28);
        // Sex (40) and Scheduled Date (120) are the starting widths: widened.
        EXPECT_GT(shown[3], 40);
        EXPECT_GT(shown[5], 120);
    }
    // On destruction the shown widths are written back, widened ones included. The next grid must
    // then show exactly those widths, without widening them again.
    EXPECT_EQ(settings.m_ColumnWidths, shown);
    // The next start shows what was stored, widened ones included.
    CStudyListGrid again(&settings, nullptr);
    for (int position = 0; position < again.columnCount(); ++position) {
        EXPECT_EQ(again.columnWidth(position), shown[static_cast<std::size_t>(position)])
            << position;
    }
}

// Only the birth date column is a Date, and only the scheduled and acquired columns are DateTime;
// every other id is Text.
TEST(StudyListColumns, DateColumnsAndTheirPatterns) {
    for (int id = 0; id < kColumnCount; ++id) {
        SCOPED_TRACE(id);
        const ColumnValueShape shape = ColumnShape(id);
        const ColumnValueShape expected = id == kColumnBirthDate ? ColumnValueShape::Date
                                          : id == kColumnScheduledDate || id == kColumnAcquiredDate
                                              ? ColumnValueShape::DateTime
                                              : ColumnValueShape::Text;
        EXPECT_EQ(shape, expected);
    }
    // Each shape's pattern must match exactly; Text has an empty pattern.
    EXPECT_EQ(ColumnShapePattern(ColumnValueShape::Date), "0000-00-00");
    EXPECT_EQ(ColumnShapePattern(ColumnValueShape::DateTime), "0000-00-00 00:00:00");
    EXPECT_EQ(ColumnShapePattern(ColumnValueShape::Text), "");
}

// Position 0 (MRN) is primary and position 1 (Patient Name) is secondary, so each heading should
// draw an arrow.
TEST(StudyListGrid, HeadingPaintsBothArrows) {
    CAppSettings settings;
    settings.m_Columns = {1, 0};
    settings.m_SortFirst = 0;
    settings.m_SortSecond = 1;
    CStudyListGrid grid(&settings, nullptr);
    grid.resize(600, 200);
    grid.show();
    QHeaderView* header = grid.horizontalHeader();
    // Counts pixels darker than gray level 100 in the 12-pixel strip that ends 2 pixels before the
    // section's right edge.
    auto darkPixelsNearRightEdge = [&](int position) {
        const QImage image = header->grab().toImage();
        const int right = header->sectionViewportPosition(position) + header->sectionSize(position);
        int dark = 0;
        for (int x = right - 14; x < right - 2; ++x) {
            for (int y = 0; y < image.height(); ++y) {
                dark += qGray(image.pixel(x, y)) < 100 ? 1 : 0;
            }
        }
        return dark;
    };
    const int primary = darkPixelsNearRightEdge(0);
    const int secondary = darkPixelsNearRightEdge(1);
    EXPECT_GT(primary, 0);
    EXPECT_GT(secondary, 0);
    // A secondary equal to the primary is not used, so column 1 loses its arrow while column 0's
    // arrow stays the same.
    grid.OnHeadingMenuCommand(CStudyListGrid::kMenuSecondarySort, 0); // equal: secondary off
    EXPECT_LT(darkPixelsNearRightEdge(1), secondary);
    EXPECT_EQ(darkPixelsNearRightEdge(0), primary);
}

TEST(StudyListGrid, HeadingMenuOpensOnRightButtonRelease) {
    QTableWidget table(2, 3);
    // The header is built with an arrow callback that gives None for every position. It has the
    // table as its parent and is installed on a plain QTableWidget.
    auto* header = new CStudyListHeader([](int) { return HeadingArrow::None; }, &table);
    table.setHorizontalHeader(header);
    table.resize(500, 200);
    table.show();
    // The spy records the arguments of each emission; requests[0][0] is the first argument of the
    // first one.
    QSignalSpy requests(header, &CStudyListHeader::menuRequested);
    const QPoint at(header->sectionViewportPosition(1) + 4, header->height() / 2);
    // The menu request comes on the right-button release, not the press, and carries the section's
    // logical index, here 1. A later left click adds no request.
    QTest::mousePress(header->viewport(), Qt::RightButton, {}, at);
    EXPECT_EQ(requests.count(), 0);
    QTest::mouseRelease(header->viewport(), Qt::RightButton, {}, at);
    ASSERT_EQ(requests.count(), 1);
    EXPECT_EQ(requests[0][0].toInt(), 1);
    QTest::mouseClick(header->viewport(), Qt::LeftButton, {}, at);
    EXPECT_EQ(requests.count(), 1);
}

} // namespace
