/*
 * A settings page that edits the legend entries of one corner, chosen by the member pointer
 * m_corner into the settings' view legend. The list is filled from the settings the first time the
 * page is shown and written back only by StoreList; Add, Edit, Delete, Up and Down change only the
 * rows in between. Each row keeps its label, tag and format texts, plus the entry type under
 * kTypeRole. SizeColumns recomputes the column widths whenever the list's viewport is resized or
 * the rows change.
 */
#include "CPropPageLegend.h"

#include <QEvent>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QPushButton>
#include <QStyle>
#include <QStyleOptionViewItem>
#include <QTreeWidget>
#include <QVBoxLayout>
#include <algorithm>
#include <array>
#include <vector>

#include "EditLabelEntree.h"
#include "platform/MessageBox.h"
#include "support/ControlId.h"
#include "support/controls/ButtonBitmap.h"
#include "viewers/CAppSettings.h"

namespace {

constexpr UINT kList = 10201;
// Role on column 0 that holds the entry's type; StoreList and OnEdit read it back.
constexpr int kTypeRole = Qt::UserRole;
constexpr int kColumns = CPropPageLegend::kColumns;

QString ToQ(const CString& text) {
    return QString::fromStdString(text.str());
}

CString FromQ(const QString& text) {
    return CString(text.toStdString());
}

// The format column shows nothing for "none".
CString FormatColumn(const CString& name) {
    return name == "none" ? CString() : name;
}

// A legend entry's three columns as a row shows them.
CPropPageLegend::RowTextArray RowTexts(const LegendEntree& entry) {
    return {ToQ(entry.Label), ToQ(LegendComputedItemName(entry.Tag, entry.Type)),
            ToQ(FormatColumn(LegendTypeName(entry.Format)))};
}

// The columns' widths in a list this wide: a quarter, a half and a quarter less one pixel,
// unless a column needs more; such a column gets what it needs, and the others share what is
// left in the same proportions.
std::array<int, kColumns> SplitWidth(int width, const std::array<int, kColumns>& needed) {
    std::array<int, kColumns> widths = {width / 4, width / 2, width / 4 - 1};
    constexpr std::array<int, kColumns> weights = {1, 2, 1};
    std::array<bool, kColumns> atNeed{};
    // Repeats until no more columns fall short, since a column grown to its need shrinks the
    // others and may push another below its need. Example: width 400 and needs {150, 100, 50}
    // start at {100, 200, 99}. Column 0 is short, so 399 - 150 = 249 is shared 2:1, giving {150,
    // 166, 83}, and no column is short any more.
    for (bool changed = true; changed;) {
        changed = false;
        for (int column = 0; column < kColumns; ++column) {
            if (!atNeed[column] && widths[column] < needed[column]) {
                atNeed[column] = true;
                changed = true;
            }
        }
        if (!changed) {
            break;
        }
        // The pixel kept back matches the minus one in the starting widths.
        int room = width - 1;
        int weight = 0;
        for (int column = 0; column < kColumns; ++column) {
            room -= atNeed[column] ? needed[column] : 0;
            weight += atNeed[column] ? 0 : weights[column];
        }
        for (int column = 0; column < kColumns; ++column) {
            // room is clamped at 0, so when the needs fill the whole width the other columns get
            // 0.
            widths[column] = atNeed[column] ? needed[column]
                             : weight > 0   ? std::max(0, room) * weights[column] / weight
                                            : 0;
        }
    }
    return widths;
}

} // namespace

// corner picks which of the legend's four lists this page edits; caption and templateId are stored
// with the page.
CPropPageLegend::CPropPageLegend(CAppSettings& settings,
                                 std::list<LegendEntree> CViewLegend::*corner,
                                 const CString& caption, UINT templateId)
    : m_settings(settings), m_corner(corner), m_strCaption(caption), m_nTemplateId(templateId) {
    m_pList = new QTreeWidget(this);
    SetDlgCtrlID(m_pList, kList);
    m_pList->setRootIsDecorated(false);
    m_pList->setSelectionMode(QAbstractItemView::SingleSelection);
    m_pList->setSelectionBehavior(QAbstractItemView::SelectRows);
    m_pList->setHeaderLabels({"Label", "Tag", "Format"});
    m_pList->header()->setSectionsMovable(false);
    m_pList->header()->setStretchLastSection(false);

    // Each button's control id, text, bitmap, the member that holds it and the slot its click
    // runs.
    struct Button {
        UINT id;
        const char* text;
        UINT bitmap;
        QPushButton** button;
        void (CPropPageLegend::*command)();
    } buttons[] = {{10209, "Add", 10005, &m_pAdd, &CPropPageLegend::OnAdd},
                   {10210, "Edit", 10007, &m_pEdit, &CPropPageLegend::OnEdit},
                   {10211, "Delete", 10006, &m_pDelete, &CPropPageLegend::OnDelete},
                   {10212, "Up", 10009, &m_pUp, &CPropPageLegend::OnUp},
                   {10213, "Down", 10008, &m_pDown, &CPropPageLegend::OnDown}};
    auto* column = new QVBoxLayout;
    for (const Button& b : buttons) {
        *b.button = new QPushButton(b.text, this);
        SetDlgCtrlID(*b.button, b.id);
        SetButtonBitmap(*b.button, b.bitmap, RGB(255, 0, 0));
        column->addWidget(*b.button);
        connect(*b.button, &QPushButton::clicked, this, b.command);
    }
    column->addStretch();
    auto* layout = new QHBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->addWidget(m_pList, 1);
    layout->addLayout(column);

    // The list is at least as wide as the corner's lines take, so the sheet opens with every
    // column whole, unless the sheet limits it (FitWidth); the columns are sized whenever the
    // list takes a width.
    std::vector<RowTextArray> rows;
    for (const LegendEntree& entry : m_settings.m_ViewLegend.*m_corner) {
        rows.push_back(RowTexts(entry));
    }
    // The width of a list with these column widths: the columns, the pixel SplitWidth keeps back,
    // the frame on both sides and a vertical scroll bar.
    const auto listWidth = [this](const std::array<int, kColumns>& columns) {
        return columns[0] + columns[1] + columns[2] + 1 + 2 * m_pList->frameWidth() +
               style()->pixelMetric(QStyle::PM_ScrollBarExtent, nullptr, m_pList);
    };
    // m_nListNeed fits the corner's current entries. m_nListLeast fits the headers alone, and
    // FitWidth never goes below it.
    m_nListNeed = listWidth(NeededWidths(rows));
    m_nListLeast = listWidth(NeededWidths({}));
    m_pList->setMinimumWidth(m_nListNeed);
    // Resizes of the viewport reach SizeColumns through eventFilter.
    m_pList->viewport()->installEventFilter(this);

    connect(m_pList, &QTreeWidget::itemDoubleClicked, this, &CPropPageLegend::OnEdit);
    connect(m_pList, &QTreeWidget::itemSelectionChanged, this, &CPropPageLegend::UpdateButtons);
    // Nothing is selected at the start, so only Add is on.
    UpdateButtons();
}

CPropPageLegend::~CPropPageLegend() = default;

// beside is the width the buttons and spacing take. Example: pageWidth 500, beside 80, least 300
// and need 520 give a minimum of clamp(420, 300, 520) = 420.
void CPropPageLegend::FitWidth(int pageWidth) {
    const int beside = minimumSizeHint().width() - m_pList->minimumWidth();
    m_pList->setMinimumWidth(std::clamp(pageWidth - beside, m_nListLeast, m_nListNeed));
}

void CPropPageLegend::OnSetActive() {
    // Filled once: edits made on this page survive a visit to another page.
    if (!m_bActivated) {
        m_bActivated = true;
        FillList();
    }
}

// Passes the event on, so the viewport still handles its resize.
bool CPropPageLegend::eventFilter(QObject* watched, QEvent* event) {
    if (watched == m_pList->viewport() && event->type() == QEvent::Resize) {
        SizeColumns();
    }
    return QWidget::eventFilter(watched, event);
}

// Each column takes the larger of the header's size hint and its widest value in rows. With no
// rows this is the headers' widths alone.
std::array<int, CPropPageLegend::kColumns>
CPropPageLegend::NeededWidths(const std::vector<RowTextArray>& rows) const {
    // A value takes what the list's items ask of the style for it.
    QStyleOptionViewItem option;
    option.initFrom(m_pList);
    option.widget = m_pList;
    option.features = QStyleOptionViewItem::HasDisplay;
    option.displayAlignment = Qt::AlignLeft | Qt::AlignVCenter;
    std::array<int, kColumns> widths{};
    for (int column = 0; column < kColumns; ++column) {
        widths[column] = m_pList->header()->sectionSizeHint(column);
        for (const RowTextArray& row : rows) {
            option.text = row[column];
            widths[column] =
                std::max(widths[column],
                         m_pList->style()
                             ->sizeFromContents(QStyle::CT_ItemViewItem, &option, QSize(), m_pList)
                             .width());
        }
    }
    return widths;
}

void CPropPageLegend::SizeColumns() {
    // Measures the rows in the list, not the settings, so added and edited rows count.
    std::vector<RowTextArray> rows;
    for (int row = 0; row < m_pList->topLevelItemCount(); ++row) {
        const QTreeWidgetItem* item = m_pList->topLevelItem(row);
        rows.push_back({item->text(0), item->text(1), item->text(2)});
    }
    const std::array<int, kColumns> widths =
        SplitWidth(m_pList->viewport()->width(), NeededWidths(rows));
    for (int column = 0; column < kColumns; ++column) {
        m_pList->setColumnWidth(column, widths[column]);
    }
}

// Replaces the rows with the corner's entries from the settings, then sizes the columns and sets
// the buttons.
void CPropPageLegend::FillList() {
    m_pList->clear();
    for (const LegendEntree& entry : m_settings.m_ViewLegend.*m_corner) {
        auto* row = new QTreeWidgetItem(m_pList);
        const RowTextArray texts = RowTexts(entry);
        for (int column = 0; column < kColumns; ++column) {
            row->setText(column, texts[column]);
        }
        row->setData(0, kTypeRole, entry.Type);
    }
    SizeColumns();
    UpdateButtons();
}

// Rewrites the corner's entries in list order from each row's label, tag text, format (turned back
// into a type through LegendTypeFromName) and stored type.
void CPropPageLegend::StoreList() {
    std::list<LegendEntree>& corner = m_settings.m_ViewLegend.*m_corner;
    corner.clear();
    for (int i = 0; i < m_pList->topLevelItemCount(); ++i) {
        const QTreeWidgetItem* row = m_pList->topLevelItem(i);
        corner.emplace_back(FromQ(row->text(0)), FromQ(row->text(1)),
                            LegendTypeFromName(FromQ(row->text(2))),
                            row->data(0, kTypeRole).toInt());
    }
}

// -1 when no row is selected; single selection allows at most one.
int CPropPageLegend::SelectedRow() const {
    const QList<QTreeWidgetItem*> selected = m_pList->selectedItems();
    return selected.isEmpty() ? -1 : m_pList->indexOfTopLevelItem(selected.front());
}

void CPropPageLegend::SetRow(QTreeWidgetItem* row, const CString& label, const CString& group,
                             const CString& element, const CString& format, int type) {
    // The tag is group and element joined by a comma only when both are given, else empty; for
    // group A and element B it is A,B.
    const CString tag = !group.IsEmpty() && !element.IsEmpty() ? group + "," + element : CString();
    row->setText(0, ToQ(label));
    row->setText(1, ToQ(LegendComputedItemName(tag, type)));
    row->setText(2, ToQ(FormatColumn(format)));
    row->setData(0, kTypeRole, type);
}

// A cancelled editor adds nothing; an accepted one appends a row at the end.
void CPropPageLegend::OnAdd() {
    EditLabelEntree editor(this);
    if (editor.DoModal() != IDOK) {
        return;
    }
    auto* row = new QTreeWidgetItem(m_pList);
    SetRow(row, editor.m_strLabel, editor.m_strGroup, editor.m_strElement, editor.m_strFormat,
           editor.m_nType);
    SizeColumns();
    UpdateButtons();
}

// Also runs on a double-click. The editor starts from the selected row's texts and type and writes
// its result into the same row; Cancel leaves the row unchanged.
void CPropPageLegend::OnEdit() {
    const int index = SelectedRow();
    if (index < 0) {
        return;
    }
    QTreeWidgetItem* row = m_pList->topLevelItem(index);
    EditLabelEntree editor(FromQ(row->text(0)), FromQ(row->text(1)), FromQ(row->text(2)),
                           row->data(0, kTypeRole).toInt(), this);
    if (editor.DoModal() != IDOK) {
        return;
    }
    SetRow(row, editor.m_strLabel, editor.m_strGroup, editor.m_strElement, editor.m_strFormat,
           editor.m_nType);
    SizeColumns();
}

void CPropPageLegend::OnDelete() {
    const int index = SelectedRow();
    if (index >= 0) {
        // Only the row goes; the settings change at StoreList.
        delete m_pList->takeTopLevelItem(index);
        UpdateButtons();
    }
}

void CPropPageLegend::OnUp() {
    MoveSelected(-1);
}

void CPropPageLegend::OnDown() {
    MoveSelected(1);
}

// Moving the first row up or the last row down does nothing. The row is taken out, put back at
// target, then selected again and made current, so the buttons follow it.
void CPropPageLegend::MoveSelected(int offset) {
    const int index = SelectedRow();
    const int target = index + offset;
    if (index < 0 || target < 0 || target >= m_pList->topLevelItemCount()) {
        return;
    }
    QTreeWidgetItem* row = m_pList->takeTopLevelItem(index);
    m_pList->insertTopLevelItem(target, row);
    m_pList->clearSelection();
    row->setSelected(true);
    m_pList->setCurrentItem(row);
    UpdateButtons();
}

// Up needs a row above and Down a row below. Example: with 3 rows and index 2 selected, Down is
// off, since 2 < 2 fails.
void CPropPageLegend::UpdateButtons() {
    const int index = SelectedRow();
    const int count = m_pList->topLevelItemCount();
    m_pAdd->setEnabled(true);
    m_pEdit->setEnabled(index >= 0);
    m_pDelete->setEnabled(index >= 0);
    m_pUp->setEnabled(index > 0);
    m_pDown->setEnabled(index >= 0 && index < count - 1);
}

// Each corner's page binds that corner's list, caption and template id.
CPropPageLegendTopLeft::CPropPageLegendTopLeft(CAppSettings& settings)
    : CPropPageLegend(settings, &CViewLegend::m_TopLeft, "Legend::Top Left", 10101) {}
CPropPageLegendTopRight::CPropPageLegendTopRight(CAppSettings& settings)
    : CPropPageLegend(settings, &CViewLegend::m_TopRight, "Legend::Top Right", 10102) {}
CPropPageLegendBottomLeft::CPropPageLegendBottomLeft(CAppSettings& settings)
    : CPropPageLegend(settings, &CViewLegend::m_BottomLeft, "Legend::Bottom Left", 10103) {}
CPropPageLegendBottomRight::CPropPageLegendBottomRight(CAppSettings& settings)
    : CPropPageLegend(settings, &CViewLegend::m_BottomRight, "Legend::Bottom Right", 10104) {}
