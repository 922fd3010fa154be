/*
 * Builds the exam grid on a QTableWidget, sorts its rows by a primary and an optional secondary
 * column, and draws the sort arrows in a custom horizontal heading. MyCug adds cell access by
 * (column, row) that creates GridCellItem cells on demand. CStudyListGrid reads its columns,
 * widths and sort state from the settings record when built and writes them back when destroyed.
 * New rows are inserted at their sorted place while m_bRowsSorted holds; any change that may break
 * the order clears it, and the next AddSortedRow sorts everything again. Row keys live on the
 * vertical heading items, and a folded-key count answers HasRowKey without a scan.
 */
#include "app/studylist/CStudyListGrid.h"

#include <QMenu>
#include <QMouseEvent>
#include <QPainter>
#include <QPainterPath>
#include <QStyleOptionViewItem>
#include <QStyledItemDelegate>
#include <algorithm>
#include <numeric>

#include "app/studylist/IStudyList.h"
#include "app/studylist/StudyListColumns.h"
#include "platform/QtColor.h"
#include "platform/QtText.h"
#include "viewers/CAppSettings.h"

namespace {

// A cell that keeps its text and kind at hand, so that the comparison reads no variants.
class GridCellItem : public QTableWidgetItem {
public:
    static constexpr int kType = QTableWidgetItem::UserType + 1;
    GridCellItem() : QTableWidgetItem(kType) { setFlags(Qt::ItemIsEnabled | Qt::ItemIsSelectable); }
    QTableWidgetItem* clone() const override { return new GridCellItem(*this); }
    // Every setData call passes through here, so the kept text and kind can never lag the item's
    // own data.
    void setData(int role, const QVariant& value) override {
        QTableWidgetItem::setData(role, value);
        if (role == Qt::DisplayRole || role == Qt::EditRole) {
            m_text = value.toString();
        } else if (role == kCellKindRole) {
            // Other roles are stored only by the base class and leave the kept values alone.
            m_kind = static_cast<GridCellKind>(value.toInt());
        }
    }
    const QString& Text() const { return m_text; }
    GridCellKind Kind() const { return m_kind; }

private:
    QString m_text;
    GridCellKind m_kind = GridCellKind::Text;
};

// Only items made as GridCellItem carry the kept text; plain items, such as heading items, give
// null here.
const GridCellItem* AsGridCell(const QTableWidgetItem* item) {
    return item->type() == GridCellItem::kType ? static_cast<const GridCellItem*>(item) : nullptr;
}

// Plain items fall back to the kind role, and to Text when that role was never set.
GridCellKind KindOf(const QTableWidgetItem* item) {
    if (const GridCellItem* cell = AsGridCell(item)) {
        return cell->Kind();
    }
    const QVariant kind = item->data(kCellKindRole);
    return kind.isValid() ? static_cast<GridCellKind>(kind.toInt()) : GridCellKind::Text;
}

// The item's text: the kept one of a grid cell, else read into storage.
const QString& TextOf(const QTableWidgetItem* item, QString& storage) {
    if (const GridCellItem* cell = AsGridCell(item)) {
        return cell->Text();
    }
    // Plain items are read into the caller's storage, so the returned reference stays valid as
    // long as that storage does.
    storage = item->text();
    return storage;
}

// Texts with an empty one last; sensitivity as the cell kind asks.
int CompareTexts(const QString& a, const QString& b, Qt::CaseSensitivity sensitivity) {
    // Both empty gives 0, and only a gives 1, which puts it after b. The descending swap in
    // CompareGridCells also swaps these texts, so empty texts come first when sorting descending.
    if (a.isEmpty() || b.isEmpty()) {
        return a.isEmpty() == b.isEmpty() ? 0 : (a.isEmpty() ? 1 : -1);
    }
    return QString::compare(a, b, sensitivity);
}

// The sort arrows: centred this far in from a heading's right edge, the primary one this
// half-wide; a heading keeps the arrow's room free on both sides of its centred text.
constexpr qreal kArrowInset = 8.0;
constexpr qreal kArrowHalf = 4.0;
// 8 + 4 truncates to 12, plus 2 gives 14 pixels of room on each side.
constexpr int kArrowRoom = static_cast<int>(kArrowInset + kArrowHalf) + 2;

// The widths the settings record starts the columns with, by column id.
const std::unordered_map<int, int>& StartingWidths() {
    // Built once, on first use, from a default-constructed settings record. Ids and widths are
    // paired only up to the shorter list, and for a repeated id emplace keeps its first width.
    static const std::unordered_map<int, int> widths = [] {
        const CAppSettings defaults;
        std::unordered_map<int, int> byId;
        const std::vector<int> ids = defaults.GetColumns();
        const std::vector<int> starting = defaults.GetColumnWidths();
        for (std::size_t i = 0; i < ids.size() && i < starting.size(); ++i) {
            byId.emplace(ids[i], starting[i]);
        }
        return byId;
    }();
    return widths;
}

// Cells without the focus frame, selected cells in their own highlight colours.
class GridDelegate : public QStyledItemDelegate {
public:
    using QStyledItemDelegate::QStyledItemDelegate;

protected:
    void initStyleOption(QStyleOptionViewItem* option, const QModelIndex& index) const override {
        QStyledItemDelegate::initStyleOption(option, index);
        // Drops the focus state, so no focus frame is drawn around the current cell.
        option->state &= ~QStyle::State_HasFocus;
        // These roles are set by SetCellHighlight; a cell without them keeps the palette's own
        // highlight colours.
        const QVariant background = index.data(kHighlightBackgroundRole);
        const QVariant text = index.data(kHighlightTextRole);
        if (background.isValid()) {
            option->palette.setColor(QPalette::Highlight, background.value<QColor>());
        }
        if (text.isValid()) {
            option->palette.setColor(QPalette::HighlightedText, text.value<QColor>());
        }
    }
};

} // namespace

int CompareGridCells(const QTableWidgetItem* a, const QTableWidgetItem* b, bool descending) {
    // A missing cell sorts after a present one, and two missing cells are equal. The check runs
    // before the descending swap, so missing cells stay last in both directions.
    if (!a || !b) {
        return a == b ? 0 : (a ? -1 : 1);
    }
    // Swapping reverses the order for every kind at once. It also means the kind of b decides the
    // comparison when descending.
    if (descending) {
        std::swap(a, b);
    }
    QString textA;
    QString textB;
    switch (KindOf(a)) {
    case GridCellKind::Text:
        return CompareTexts(TextOf(a, textA), TextOf(b, textB), Qt::CaseInsensitive);
    // Numbers are compared by the number role and not the text. A cell without that role reads as
    // 0.0.
    case GridCellKind::Number: {
        const double x = a->data(kCellNumberRole).toDouble();
        const double y = b->data(kCellNumberRole).toDouble();
        return x < y ? -1 : (y < x ? 1 : 0);
    }
    default:
        // Every kind other than Text and Number compares case-sensitively.
        return CompareTexts(TextOf(a, textA), TextOf(b, textB), Qt::CaseSensitive);
    }
}

// ---- heading ----

CStudyListHeader::CStudyListHeader(std::function<HeadingArrow(int)> arrowOf, QWidget* parent)
    : QHeaderView(Qt::Horizontal, parent), m_ArrowOf(std::move(arrowOf)) {}

void CStudyListHeader::paintSection(QPainter* painter, const QRect& rect, int logicalIndex) const {
    QHeaderView::paintSection(painter, rect, logicalIndex);
    // Without a callback, no arrow is drawn.
    const HeadingArrow arrow = m_ArrowOf ? m_ArrowOf(logicalIndex) : HeadingArrow::None;
    // Sections narrower than 12 pixels get no arrow.
    if (arrow == HeadingArrow::None || rect.width() < 12) {
        return;
    }
    // The primary arrow is a filled triangle, the secondary a smaller outline.
    const bool primary = arrow == HeadingArrow::Up || arrow == HeadingArrow::Down;
    const bool up = arrow == HeadingArrow::Up || arrow == HeadingArrow::SecondaryUp;
    const qreal half = primary ? kArrowHalf : kArrowHalf - 1.0;
    const QPointF centre(rect.right() - kArrowInset, rect.center().y() + 0.5);
    // The triangle is 2 × half wide and half tall. For Up with half 4, tip is -4: the base runs at
    // centre.y + 2 and the apex sits at centre.y - 2, so the arrow points up. The secondary arrow
    // uses half 3.
    const qreal tip = up ? -half : half;
    QPainterPath path;
    path.moveTo(centre.x() - half, centre.y() - tip / 2);
    path.lineTo(centre.x() + half, centre.y() - tip / 2);
    path.lineTo(centre.x(), centre.y() + tip / 2);
    path.closeSubpath();
    painter->save();
    // The base class leaves the clip on the section's label.
    painter->setClipRect(rect);
    painter->setRenderHint(QPainter::Antialiasing);
    const QColor colour = palette().color(QPalette::ButtonText);
    painter->setPen(QPen(colour, 1.0));
    painter->setBrush(primary ? QBrush(colour) : Qt::NoBrush);
    painter->drawPath(path);
    painter->restore();
}

void CStudyListHeader::mouseReleaseEvent(QMouseEvent* event) {
    // A right release over a section asks for the heading menu. It is accepted even off any
    // section, so it never reaches the base class.
    if (event->button() == Qt::RightButton) {
        const int section = logicalIndexAt(event->position().toPoint());
        if (section >= 0) {
            emit menuRequested(section, event->globalPosition().toPoint());
        }
        event->accept();
        return;
    }
    QHeaderView::mouseReleaseEvent(event);
}

// ---- MyCug ----

MyCug::MyCug(QWidget* parent) : QTableWidget(parent) {
    setItemDelegate(new GridDelegate(this));
    // The view's base colour shows where no cells are, such as below the last row; AddSortedRow
    // paints each cell with kRowBackground.
    QPalette colours = palette();
    colours.setColor(QPalette::Base, ToQColor(kSectionBackground));
    setPalette(colours);
}

// Arguments come column first, unlike the Qt calls inside. A cell is created only inside the
// table; outside it this returns null, so the setters below then do nothing.
QTableWidgetItem* MyCug::EnsureCell(int column, int row) {
    QTableWidgetItem* cell = item(row, column);
    if (!cell && row >= 0 && row < rowCount() && column >= 0 && column < columnCount()) {
        cell = new GridCellItem;
        setItem(row, column, cell);
    }
    return cell;
}

void MyCug::SetCellText(int column, int row, const CString& text) {
    if (QTableWidgetItem* cell = EnsureCell(column, row)) {
        cell->setText(ToQString(text));
    }
}

// A position with no item gives an empty string and creates no cell.
CString MyCug::GetCellText(int column, int row) const {
    const QTableWidgetItem* cell = item(row, column);
    return cell ? FromQString(cell->text()) : CString();
}

void MyCug::SetCellBackground(int column, int row, COLORREF colour) {
    if (QTableWidgetItem* cell = EnsureCell(column, row)) {
        cell->setBackground(ToQColor(colour));
    }
}

// Stores the selected-state colours that GridDelegate puts into the palette when painting this
// cell.
void MyCug::SetCellHighlight(int column, int row, COLORREF background, COLORREF text) {
    if (QTableWidgetItem* cell = EnsureCell(column, row)) {
        cell->setData(kHighlightBackgroundRole, ToQColor(background));
        cell->setData(kHighlightTextRole, ToQColor(text));
    }
}

// ---- CStudyListGrid ----

CStudyListGrid::CStudyListGrid(CAppSettings* settings, IStudyList* studyList, QWidget* parent)
    : MyCug(parent), m_pSettings(settings), m_pStudyList(studyList) {
    // The heading asks the grid for each section's arrow while painting, so ArrowOf must reflect
    // the current sort state.
    m_pHeader = new CStudyListHeader([this](int section) { return ArrowOf(section); }, this);
    setHorizontalHeader(m_pHeader);
    connect(m_pHeader, &QHeaderView::sectionClicked, this, &CStudyListGrid::OnHeadingClicked);
    connect(m_pHeader, &QHeaderView::sectionMoved, this, &CStudyListGrid::OnSectionMoved);
    connect(m_pHeader, &CStudyListHeader::menuRequested, this, &CStudyListGrid::ShowHeadingMenu);
    // Double-clicking a cell, and not the heading, loads the selection through the study list when
    // one was given.
    connect(this, &QTableWidget::cellDoubleClicked, this, [this](int row, int column) {
        if (row >= 0 && column >= 0 && m_pStudyList) {
            m_pStudyList->LoadSelected();
        }
    });
    // SetUp runs last because it sets fonts and widths through m_pHeader, which must already be
    // installed.
    SetUp();
}

// Writes widths by position and the sort state back into the settings record, so that record must
// outlive the grid.
CStudyListGrid::~CStudyListGrid() {
    std::vector<int> widths;
    for (int position = 0; position < columnCount(); ++position) {
        widths.push_back(columnWidth(position));
    }
    m_pSettings->SetColumnWidths(widths);
    m_pSettings->m_SortFirst = m_SortPrimary;
    m_pSettings->m_SortSecond = m_SortSecondary;
    m_pSettings->m_SortAscending = m_Ascending;
}

void CStudyListGrid::SetUp() {
    // Cells use 14-pixel Arial and headings 16-pixel Arial.
    QFont cellFont(QStringLiteral("Arial"));
    cellFont.setPixelSize(14);
    setFont(cellFont);
    QFont headingFont(QStringLiteral("Arial"));
    headingFont.setPixelSize(16);
    m_pHeader->setFont(headingFont);

    const std::vector<int> ids = m_pSettings->GetColumns();
    const std::vector<int> widths = m_pSettings->GetColumnWidths();
    // All heading items and the heading font are set before any width is computed, because
    // DefaultColumnWidth measures each heading's size hint.
    setColumnCount(static_cast<int>(ids.size()));
    for (int position = 0; position < columnCount(); ++position) {
        const auto index = static_cast<std::size_t>(position);
        setHorizontalHeaderItem(position, new QTableWidgetItem(ToQString(ColumnName(ids[index]))));
    }
    for (int position = 0; position < columnCount(); ++position) {
        const auto index = static_cast<std::size_t>(position);
        // Positions beyond the stored widths count as 0, and so get the computed default.
        const int stored = index < widths.size() ? widths[index] : 0;
        // A width other than the one the settings record starts with is the user's own.
        const auto starting = StartingWidths().find(ids[index]);
        // For example, if an id starts at 80, a stored 95 is kept exactly even when narrower than
        // its heading, while a stored 80 is widened as needed by DefaultColumnWidth.
        if (stored > 0 && (starting == StartingWidths().end() || stored != starting->second)) {
            setColumnWidth(position, stored);
        } else {
            setColumnWidth(position, DefaultColumnWidth(position, ids[index], stored));
        }
    }
    // These are raw positions; EffectivePrimary and EffectiveSecondary check them against the
    // column count when used.
    m_SortPrimary = m_pSettings->m_SortFirst;
    m_SortSecondary = m_pSettings->m_SortSecond;
    m_Ascending = m_pSettings->m_SortAscending;

    setSelectionBehavior(QAbstractItemView::SelectRows);
    setSelectionMode(QAbstractItemView::ExtendedSelection);
    setEditTriggers(QAbstractItemView::NoEditTriggers);
    setSortingEnabled(false);
    verticalHeader()->hide();
    m_pHeader->setSectionsMovable(true);
    m_pHeader->setSectionsClickable(true);
    m_pHeader->setHighlightSections(false);
}

// Starts from base, or the heading's default section size when base is 0. It grows to fit the
// heading plus 2 × 14 arrow pixels: a heading hint of 60 gives at least 88.
int CStudyListGrid::DefaultColumnWidth(int position, int id, int base) const {
    int width = base > 0 ? base : m_pHeader->defaultSectionSize();
    width = std::max(width, m_pHeader->sectionSizeHint(position) + 2 * kArrowRoom);
    // Columns whose shape has no pattern stop at the heading-based width.
    const CString pattern = ColumnShapePattern(ColumnShape(id));
    if (pattern.IsEmpty()) {
        return width;
    }
    // The pattern with the font's widest digit: as wide as any date or time it stands for.
    const QFontMetrics metrics = fontMetrics();
    QChar widest = '0';
    for (QChar digit = '1'; digit <= '9'; digit = QChar(digit.unicode() + 1)) {
        if (metrics.horizontalAdvance(digit) > metrics.horizontalAdvance(widest)) {
            widest = digit;
        }
    }
    // The pattern is measured through the style, just as a cell would be drawn, so the cell's
    // padding is included.
    QStyleOptionViewItem option;
    initViewItemOption(&option);
    option.features |= QStyleOptionViewItem::HasDisplay;
    option.text = ToQString(pattern).replace('0', widest);
    const QSize cell = style()->sizeFromContents(QStyle::CT_ItemViewItem, &option, QSize(), this);
    // The grid line takes a pixel of the column.
    return std::max(width, cell.width() + (showGrid() ? 1 : 0));
}

int CStudyListGrid::EffectivePrimary() const {
    return m_SortPrimary >= 0 && m_SortPrimary < columnCount() ? m_SortPrimary : -1;
}

// A secondary that is out of range, or the same as the primary, counts as none.
int CStudyListGrid::EffectiveSecondary() const {
    const int secondary =
        m_SortSecondary >= 0 && m_SortSecondary < columnCount() ? m_SortSecondary : -1;
    return secondary == EffectivePrimary() ? -1 : secondary;
}

// Both arrows share one direction, since a single flag orders both keys.
HeadingArrow CStudyListGrid::ArrowOf(int position) const {
    if (position < 0) {
        return HeadingArrow::None;
    }
    if (position == EffectivePrimary()) {
        return m_Ascending ? HeadingArrow::Up : HeadingArrow::Down;
    }
    if (position == EffectiveSecondary()) {
        return m_Ascending ? HeadingArrow::SecondaryUp : HeadingArrow::SecondaryDown;
    }
    return HeadingArrow::None;
}

// The list holds the primary and then the secondary cell, skipping either when it is none. An
// entry may be null when the row has no item there.
std::vector<const QTableWidgetItem*> CStudyListGrid::SortCells(int row) const {
    std::vector<const QTableWidgetItem*> cells;
    for (int position : {EffectivePrimary(), EffectiveSecondary()}) {
        if (position >= 0) {
            cells.push_back(item(row, position));
        }
    }
    return cells;
}

// Compares key by key and stops at the first difference. Both keys use the same direction.
int CStudyListGrid::CompareRows(const std::vector<const QTableWidgetItem*>& a,
                                const std::vector<const QTableWidgetItem*>& b) const {
    for (std::size_t k = 0; k < a.size() && k < b.size(); ++k) {
        if (const int order = CompareGridCells(a[k], b[k], !m_Ascending); order != 0) {
            return order;
        }
    }
    return 0;
}

// cells must come from the same effective positions, in the same order, as this row's keys. k
// advances only for positions in use, so the keys stay paired.
int CStudyListGrid::CompareToRow(const std::vector<const QTableWidgetItem*>& cells, int row) const {
    const int positions[] = {EffectivePrimary(), EffectiveSecondary()};
    std::size_t k = 0;
    for (int position : positions) {
        if (position >= 0 && k < cells.size()) {
            if (const int order = CompareGridCells(cells[k++], item(row, position), !m_Ascending);
                order != 0) {
                return order;
            }
        }
    }
    return 0;
}

void CStudyListGrid::ApplySort() {
    // Equal raw positions leave only a primary sort.
    if (m_SortPrimary == m_SortSecondary) {
        m_SortSecondary = -1;
    }
    const int rows = rowCount();
    if (EffectivePrimary() >= 0 || EffectiveSecondary() >= 0) {
        std::vector<std::vector<const QTableWidgetItem*>> keys;
        keys.reserve(static_cast<std::size_t>(rows));
        for (int row = 0; row < rows; ++row) {
            keys.push_back(SortCells(row));
        }
        std::vector<int> order(static_cast<std::size_t>(rows));
        std::iota(order.begin(), order.end(), 0);
        // A stable sort of the row indexes keeps rows with equal keys in their present order.
        std::stable_sort(order.begin(), order.end(), [&](int a, int b) {
            return CompareRows(keys[static_cast<std::size_t>(a)],
                               keys[static_cast<std::size_t>(b)]) < 0;
        });
        // The identity order means the rows are already sorted, so nothing is moved and the
        // selection is not touched.
        if (!std::is_sorted(order.begin(), order.end())) {
            MoveRows(order);
        }
    }
    // Set even when no column sorts, so later rows are then simply appended at the end.
    m_bRowsSorted = true;
    m_pHeader->viewport()->update();
}

// order[newRow] is the old index of the row that goes to newRow.
void CStudyListGrid::MoveRows(const std::vector<int>& order) {
    // Cells moved by hand leave the selection where it was: note the selected and the current
    // rows, and select them again at their new places.
    const int rows = rowCount();
    const int columns = columnCount();
    std::vector<bool> selected(static_cast<std::size_t>(rows), false);
    for (const QModelIndex& index : selectionModel()->selectedRows()) {
        selected[static_cast<std::size_t>(index.row())] = true;
    }
    const int current = currentRow();
    // The current column is kept, with 0 used when there is none.
    const int column = std::max(currentColumn(), 0);
    std::vector<std::vector<QTableWidgetItem*>> cells(static_cast<std::size_t>(rows));
    // Vertical heading items carry the row keys, so they move with their rows and m_KeyCounts
    // stays correct.
    std::vector<QTableWidgetItem*> headings(static_cast<std::size_t>(rows));
    for (int row = 0; row < rows; ++row) {
        const auto r = static_cast<std::size_t>(row);
        // take* removes items without deleting them, and setItem takes ownership back below, so
        // item pointers survive the move.
        headings[r] = takeVerticalHeaderItem(row);
        for (int c = 0; c < columns; ++c) {
            cells[r].push_back(takeItem(row, c));
        }
    }
    QItemSelection selection;
    int newCurrent = -1;
    for (int row = 0; row < rows; ++row) {
        const int from = order[static_cast<std::size_t>(row)];
        const auto f = static_cast<std::size_t>(from);
        setVerticalHeaderItem(row, headings[f]);
        for (int c = 0; c < columns; ++c) {
            setItem(row, c, cells[f][static_cast<std::size_t>(c)]);
        }
        if (selected[f] && columns > 0) {
            selection.select(model()->index(row, 0), model()->index(row, columns - 1));
        }
        newCurrent = from == current ? row : newCurrent;
    }
    if (newCurrent >= 0) {
        selectionModel()->setCurrentIndex(model()->index(newCurrent, column),
                                          QItemSelectionModel::NoUpdate);
    }
    // ClearAndSelect replaces the old selection, which pointed at the rows' former places.
    selectionModel()->select(selection, QItemSelectionModel::ClearAndSelect);
}

// Only ASCII A to Z are lowered; all other bytes are kept as they are.
std::string CStudyListGrid::FoldKey(const CString& key) {
    std::string folded = key.str();
    for (char& ch : folded) {
        if (ch >= 'A' && ch <= 'Z') {
            ch = static_cast<char>(ch - 'A' + 'a');
        }
    }
    return folded;
}

// Rows without a heading item give an empty key.
CString CStudyListGrid::GetRowKey(int row) const {
    const QTableWidgetItem* heading = verticalHeaderItem(row);
    return heading ? FromQString(heading->data(kRowKeyRole).toString()) : CString();
}

// Rows outside the table are ignored. The old key's count is lowered before the new one is
// counted, so setting the same key again leaves its count unchanged.
void CStudyListGrid::SetRowKey(int row, const CString& key) {
    if (row < 0 || row >= rowCount()) {
        return;
    }
    QTableWidgetItem* heading = verticalHeaderItem(row);
    if (!heading) {
        heading = new QTableWidgetItem;
        setVerticalHeaderItem(row, heading);
    } else if (const CString old = GetRowKey(row); !old.IsEmpty()) {
        // Counts of zero are erased so that HasRowKey, which tests presence only, answers false.
        if (const auto found = m_KeyCounts.find(FoldKey(old));
            found != m_KeyCounts.end() && --found->second == 0) {
            m_KeyCounts.erase(found);
        }
    }
    heading->setData(kRowKeyRole, ToQString(key));
    // Empty keys are stored but never counted, so HasRowKey of an empty key is false unless one is
    // counted.
    if (!key.IsEmpty()) {
        ++m_KeyCounts[FoldKey(key)];
    }
}

// The count rejects an absent key without a scan. A present key gives the first row that matches
// regardless of case, even if several do.
int CStudyListGrid::FindRowByKey(const CString& key) const {
    if (!HasRowKey(key)) {
        return -1;
    }
    for (int row = 0; row < rowCount(); ++row) {
        if (GetRowKey(row).CompareNoCase(key) == 0) {
            return row;
        }
    }
    return -1;
}

bool CStudyListGrid::HasRowKey(const CString& key) const {
    return m_KeyCounts.count(FoldKey(key)) != 0;
}

// While deferred, layout updates are only noted; turning deferral off runs one update if any was
// skipped.
void CStudyListGrid::DeferGeometries(bool defer) {
    m_bDeferGeometries = defer;
    if (!defer && m_bGeometriesPending) {
        m_bGeometriesPending = false;
        updateGeometries();
    }
}

void CStudyListGrid::updateGeometries() {
    if (m_bDeferGeometries) {
        m_bGeometriesPending = true;
        return;
    }
    MyCug::updateGeometries();
}

// Missing texts leave empty cells, and texts beyond the column count are ignored.
int CStudyListGrid::AddSortedRow(const std::vector<CString>& texts, const CString& key) {
    const int columns = columnCount();
    std::vector<QTableWidgetItem*> cells;
    std::vector<const QTableWidgetItem*> sortCells;
    for (int column = 0; column < columns; ++column) {
        auto* cell = new GridCellItem;
        if (static_cast<std::size_t>(column) < texts.size()) {
            cell->setText(ToQString(texts[static_cast<std::size_t>(column)]));
        }
        cell->setBackground(ToQColor(kRowBackground));
        cells.push_back(cell);
    }
    for (int position : {EffectivePrimary(), EffectiveSecondary()}) {
        if (position >= 0) {
            sortCells.push_back(cells[static_cast<std::size_t>(position)]);
        }
    }
    // The first row that sorts after the new one; equal rows keep the new one after them.
    int low = 0;
    // Upper-bound search: with ascending primary values A, B, B, C, a new B goes in at row 3,
    // after both Bs and before C.
    int high = rowCount();
    if (m_bRowsSorted && !sortCells.empty()) {
        while (low < high) {
            const int middle = low + (high - low) / 2;
            if (CompareToRow(sortCells, middle) < 0) {
                high = middle;
            } else {
                low = middle + 1;
            }
        }
    }
    // In an unsorted table the row goes at the end and the whole table is sorted below.
    const int row = m_bRowsSorted ? high : rowCount();
    insertRow(row);
    for (int column = 0; column < columns; ++column) {
        setItem(row, column, cells[static_cast<std::size_t>(column)]);
    }
    SetRowKey(row, key);
    if (!m_bRowsSorted) {
        // SetRowKey has just created this heading item. Its pointer survives ApplySort's move, so
        // the loop finds where the new row ended up.
        auto* heading = verticalHeaderItem(row);
        ApplySort();
        for (int r = 0; r < rowCount(); ++r) {
            if (verticalHeaderItem(r) == heading) {
                return r;
            }
        }
    }
    return row;
}

// Adds an empty row with no items and marks the table unsorted, so the next AddSortedRow sorts all
// rows again.
int CStudyListGrid::AppendRow() {
    const int row = rowCount();
    insertRow(row);
    m_bRowsSorted = false;
    return row;
}

// Gives false, with no change, outside the table or when an existing cell already holds the text.
// A missing cell is created even for empty text.
bool CStudyListGrid::UpdateCellText(int column, int row, const CString& text) {
    if (row < 0 || row >= rowCount() || column < 0 || column >= columnCount() ||
        (item(row, column) && GetCellText(column, row) == text)) {
        return false;
    }
    SetCellText(column, row, text);
    // Marked unsorted even if this column is no sort key.
    m_bRowsSorted = false;
    return true;
}

void CStudyListGrid::RemoveAllRows() {
    setRowCount(0);
    m_KeyCounts.clear();
    // An empty table counts as sorted, and the key counts start over with it.
    m_bRowsSorted = true;
}

void CStudyListGrid::OnHeadingClicked(int position) {
    // Columns that CanSortColumn refuses ignore clicks.
    if (!CanSortColumn(position)) {
        return;
    }
    m_SortPrimary = position;
    // Every accepted click flips the direction, even on another column: an ascending list clicked
    // on a new column sorts that column descending. Clicking the secondary makes it primary, and
    // ApplySort then drops the secondary.
    m_Ascending = !m_Ascending;
    ApplySort();
    viewport()->update();
}

// Entries with id 0 are separators in ShowHeadingMenu. The first position offers no Remove column,
// and each hidden column gets an Add entry whose id is kMenuAddColumn plus its column id.
std::vector<GridMenuItem> CStudyListGrid::HeadingMenuItems(int position) const {
    std::vector<GridMenuItem> items = {
        {kMenuPrimarySort, "Primary Sort", position == m_SortPrimary},
        {kMenuSecondarySort, "Secondary Sort", position == m_SortSecondary},
        {kMenuSortAscending, "Sort Ascending", m_Ascending},
        {kMenuSortDescending, "Sort Descending", !m_Ascending},
    };
    if (position != 0) {
        items.push_back({});
        items.push_back({kMenuRemoveColumn, "Remove column", false});
    }
    const std::vector<int> hidden = m_pSettings->GetHiddenColumns();
    if (!hidden.empty()) {
        items.push_back({});
        for (int id : hidden) {
            items.push_back({kMenuAddColumn + id, "Add " + ColumnName(id), false});
        }
    }
    return items;
}

void CStudyListGrid::OnHeadingMenuCommand(int id, int position) {
    // Positions outside the table are ignored for every entry.
    if (position < 0 || position >= columnCount()) {
        return;
    }
    switch (id) {
    case kMenuPrimarySort:
        m_SortPrimary = position;
        break;
    case kMenuSecondarySort:
        m_SortSecondary = position;
        break;
    case kMenuSortAscending:
        m_Ascending = true;
        break;
    case kMenuSortDescending:
        m_Ascending = false;
        break;
    case kMenuRemoveColumn: {
        // Removes the id at this position from the settings' column list and the column from the
        // table, then returns without sorting. The table is left marked unsorted for the next
        // AddSortedRow.
        std::vector<int> columns = m_pSettings->GetColumns();
        if (static_cast<std::size_t>(position) < columns.size()) {
            columns.erase(columns.begin() + position);
        }
        m_pSettings->m_Columns = columns;
        removeColumn(position);
        m_bRowsSorted = false;
        viewport()->update();
        return;
    }
    default:
        // Column ids from 0 to 79 are accepted here.
        if (id >= kMenuAddColumn && id < kMenuAddColumn + 80) {
            m_pSettings->AddColumn(id - kMenuAddColumn);
            InsertColumnAt(position, id - kMenuAddColumn);
            // The settings' column list is rebuilt from the headings, so it follows the grid's
            // order. The study list's RefreshRows then fills the new column's cells.
            RebuildColumnsFromHeadings();
            viewport()->update();
            if (m_pStudyList) {
                m_pStudyList->RefreshRows();
            }
        }
        return;
    }
    // The sort entries all end here. A secondary set equal to the primary is dropped by ApplySort.
    ApplySort();
    viewport()->update();
}

void CStudyListGrid::InsertColumnAt(int position, int id) {
    insertColumn(position);
    setHorizontalHeaderItem(position, new QTableWidgetItem(ToQString(ColumnName(id))));
    // The heading item is set first so its text counts in the width; base 0 starts from the
    // default section size.
    setColumnWidth(position, DefaultColumnWidth(position, id, 0));
    // Existing rows get GridCellItem cells with the row background in the new column.
    for (int row = 0; row < rowCount(); ++row) {
        SetCellBackground(position, row, kRowBackground);
    }
    m_bRowsSorted = false;
}

std::vector<CString> CStudyListGrid::HeadingTexts() const {
    std::vector<CString> texts;
    for (int position = 0; position < columnCount(); ++position) {
        const QTableWidgetItem* heading = horizontalHeaderItem(position);
        texts.push_back(heading ? FromQString(heading->text()) : CString());
    }
    return texts;
}

// Each heading must hold a ColumnName text that ColumnIdFromName maps back to an id.
void CStudyListGrid::RebuildColumnsFromHeadings() {
    std::vector<int> ids;
    for (const CString& text : HeadingTexts()) {
        ids.push_back(ColumnIdFromName(text));
    }
    m_pSettings->SetColumns(ids);
}

void CStudyListGrid::OnSectionMoved(int logical, int from, int to) {
    if (m_bMovingSection) {
        return;
    }
    // The heading moved only its section; put it back and move the column itself, so that
    // positions stay the columns' indexes.
    m_bMovingSection = true;
    // moveSection emits sectionMoved again; the flag makes that inner call return at once.
    m_pHeader->moveSection(to, from);
    m_bMovingSection = false;
    // Moving the column's items keeps visual and logical positions the same, which the sort
    // positions and column indexes rely on.
    MoveColumn(from, to);
}

void CStudyListGrid::MoveColumn(int from, int to) {
    const int columns = columnCount();
    // Equal or out-of-range positions leave the table as it is.
    if (from == to || from < 0 || to < 0 || from >= columns || to >= columns) {
        return;
    }
    const int width = columnWidth(from);
    QTableWidgetItem* heading = takeHorizontalHeaderItem(from);
    std::vector<QTableWidgetItem*> cells;
    for (int row = 0; row < rowCount(); ++row) {
        cells.push_back(takeItem(row, from));
    }
    // After removeColumn, inserting at to gives the final index to: moving 1 to 3 in five columns
    // inserts at 3 of the remaining four.
    removeColumn(from);
    insertColumn(to);
    setHorizontalHeaderItem(to, heading);
    for (int row = 0; row < rowCount(); ++row) {
        setItem(row, to, cells[static_cast<std::size_t>(row)]);
    }
    setColumnWidth(to, width);
    // The sort keys stay as raw positions and may now name other columns, so the rows are marked
    // unsorted.
    m_bRowsSorted = false;
    RebuildColumnsFromHeadings();
    viewport()->update();
}

void CStudyListGrid::ShowHeadingMenu(int position, const QPoint& globalPos) {
    QMenu menu(this);
    for (const GridMenuItem& entry : HeadingMenuItems(position)) {
        // Separators have no action, and so no id.
        if (entry.id == 0) {
            menu.addSeparator();
            continue;
        }
        QAction* action = menu.addAction(ToQString(entry.text));
        action->setData(entry.id);
        // Only checked entries are made checkable, so unchecked ones show no check box.
        action->setCheckable(entry.checked);
        action->setChecked(entry.checked);
    }
    // A dismissed menu returns null and runs nothing.
    if (const QAction* chosen = menu.exec(globalPos)) {
        OnHeadingMenuCommand(chosen->data().toInt(), position);
    }
}
