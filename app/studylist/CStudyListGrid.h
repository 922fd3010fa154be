// The exam grid: one study per row in the columns the user chose, sorted by one or two
// columns, with columns added, removed and moved through the headings. MyCug is the table with
// the grid's look and its cell comparison; CStudyListGrid adds the column layout, the sort
// state and the link to the exam list. Column and sort positions are shown positions
// (0 = leftmost). User-interface thread only.
#pragma once

#include <QHeaderView>
#include <QTableWidget>
#include <functional>
#include <unordered_map>
#include <vector>

#include "platform/CString.h"
#include "platform/WinTypes.h"

class CAppSettings;
class IStudyList;

// Item data roles of the grid's cells.
enum GridCellRole : int {
    kCellKindRole = Qt::UserRole + 1, // a GridCellKind; text when not set
    kCellNumberRole,                  // the value of a number cell
    kHighlightBackgroundRole,         // QColor of a selected cell's background
    kHighlightTextRole,               // QColor of a selected cell's text
    kRowKeyRole,                      // the row's key, on the row's heading item
};

enum class GridCellKind : int { Text = 0, Number, Time };

// Orders two cells of one column: < 0 when a goes first. A missing cell goes after a present
// one whatever the direction; then, descending, the cells are swapped; then the first cell's
// kind decides: texts compare ignoring case (Unicode) with an empty text last, numbers by value,
// other kinds by their texts with case, an empty text last.
int CompareGridCells(const QTableWidgetItem* a, const QTableWidgetItem* b, bool descending);

// What a column heading shows of the sort state.
enum class HeadingArrow { None, Up, Down, SecondaryUp, SecondaryDown };

// The heading that paints the primary and the secondary sort arrows (Qt's own indicator
// shows one) and opens its menu when the right button is released.
class CStudyListHeader : public QHeaderView {
    Q_OBJECT
public:
    CStudyListHeader(std::function<HeadingArrow(int)> arrowOf, QWidget* parent);

signals:
    void menuRequested(int section, const QPoint& globalPos);

protected:
    void paintSection(QPainter* painter, const QRect& rect, int logicalIndex) const override;
    void mouseReleaseEvent(QMouseEvent* event) override;

private:
    std::function<HeadingArrow(int)> m_ArrowOf;
};

class MyCug : public QTableWidget {
    Q_OBJECT
public:
    explicit MyCug(QWidget* parent = nullptr);

    // Context help of every cell.
    static constexpr DWORD kContextHelpId = 1193046;
    DWORD GetContextHelpId(int column, int row) const { return kContextHelpId; }
    // Colour of the grid where no cell paints.
    static constexpr COLORREF kSectionBackground = RGB(176, 176, 176);
    virtual bool CanSortColumn(int position) const { return true; }

    // Creates the cell's item when it is missing.
    QTableWidgetItem* EnsureCell(int column, int row);
    void SetCellText(int column, int row, const CString& text);
    CString GetCellText(int column, int row) const; // empty for a missing cell
    void SetCellBackground(int column, int row, COLORREF colour);
    void SetCellHighlight(int column, int row, COLORREF background, COLORREF text);
};

// One item of a heading's menu.
struct GridMenuItem {
    int id = 0; // 0 for a separator
    CString text;
    bool checked = false;
};

class CStudyListGrid : public MyCug {
    Q_OBJECT
public:
    enum MenuId : int {
        kMenuPrimarySort = 2000,
        kMenuSecondarySort = 2001,
        kMenuSortAscending = 2002,
        kMenuSortDescending = 2003,
        kMenuRemoveColumn = 2010,
        kMenuAddColumn = 2020, // plus the column id, up to 2099
    };
    static constexpr COLORREF kRowBackground = RGB(255, 255, 193);

    // settings outlives the grid and gets its widths and sort state when the grid is
    // destroyed; studyList (may be null) gets the double clicks and the added columns.
    CStudyListGrid(CAppSettings* settings, IStudyList* studyList, QWidget* parent = nullptr);
    ~CStudyListGrid() override;

    // Sorts the rows by the sort state (stable) and shows the arrows.
    void ApplySort();
    // The sort position when it names a shown column, else -1 (the stored value stays).
    int EffectivePrimary() const;
    int EffectiveSecondary() const;
    int GetSortPrimary() const { return m_SortPrimary; }
    int GetSortSecondary() const { return m_SortSecondary; }
    bool IsAscending() const { return m_Ascending; }
    HeadingArrow ArrowOf(int position) const;

    // Row keys live in the row's heading item; a row without one has an empty key.
    CString GetRowKey(int row) const;
    void SetRowKey(int row, const CString& key);
    void FreeRowKey(int row) {}
    // The first row whose key equals key ignoring case (ASCII), or -1.
    int FindRowByKey(const CString& key) const;
    bool HasRowKey(const CString& key) const;

    // Adds a row of texts by column position with every cell in the row colour; the row
    // goes to its place in the current order, the place a stable sort gives a last row.
    // Returns its index.
    int AddSortedRow(const std::vector<CString>& texts, const CString& key);
    // Appends a row without cells; the rows count as unsorted until the next ApplySort.
    int AppendRow();
    // Rewrites one cell when its text differs; true when it did (the order may be broken:
    // ApplySort after).
    bool UpdateCellText(int column, int row, const CString& text);
    void RemoveAllRows();

    // Heading actions; position is the clicked column.
    void OnHeadingClicked(int position);
    std::vector<GridMenuItem> HeadingMenuItems(int position) const;
    void OnHeadingMenuCommand(int id, int position);
    // A column dragged from one place to another (the heading's move).
    void MoveColumn(int from, int to);
    // The heading texts from the left.
    std::vector<CString> HeadingTexts() const;
    // While deferred, rows come and go without the headings and scroll bars being measured
    // again each time; ending the deferral measures once.
    void DeferGeometries(bool defer);

protected:
    void updateGeometries() override;

private:
    void SetUp();
    // A column's width when the user has set none: base (else the table's default), widened
    // to what its heading with the sort arrow needs and, for a date column, a date and time
    // in the cell font.
    int DefaultColumnWidth(int position, int id, int base) const;
    void RebuildColumnsFromHeadings();
    // Puts row order[k] at row k, keeping the selected and the current rows.
    void MoveRows(const std::vector<int>& order);
    void InsertColumnAt(int position, int id);
    void OnSectionMoved(int logical, int from, int to);
    void ShowHeadingMenu(int position, const QPoint& globalPos);
    int CompareRows(const std::vector<const QTableWidgetItem*>& a,
                    const std::vector<const QTableWidgetItem*>& b) const;
    std::vector<const QTableWidgetItem*> SortCells(int row) const;
    // CompareRows of the cells of a row not yet in the table against a row of the table.
    int CompareToRow(const std::vector<const QTableWidgetItem*>& cells, int row) const;
    static std::string FoldKey(const CString& key);

    CAppSettings* m_pSettings;
    IStudyList* m_pStudyList;
    CStudyListHeader* m_pHeader = nullptr;
    bool m_bDeferGeometries = false;
    bool m_bGeometriesPending = false;
    int m_SortPrimary = -1;
    int m_SortSecondary = -1;
    bool m_Ascending = true;
    bool m_bRowsSorted = true; // the rows are in the order ApplySort gives
    bool m_bMovingSection = false;
    std::unordered_map<std::string, int> m_KeyCounts; // folded keys of the rows
};
