#include "CPropPageLegend.h"

#include <QHBoxLayout>
#include <QHeaderView>
#include <QPushButton>
#include <QTreeWidget>
#include <QVBoxLayout>

#include "EditLabelEntree.h"
#include "platform/MessageBox.h"
#include "support/ControlId.h"
#include "support/controls/ButtonBitmap.h"
#include "viewers/CAppSettings.h"

namespace {

constexpr UINT kList = 10201;
constexpr int kTypeRole = Qt::UserRole;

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

} // namespace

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

    connect(m_pList, &QTreeWidget::itemDoubleClicked, this, &CPropPageLegend::OnEdit);
    connect(m_pList, &QTreeWidget::itemSelectionChanged, this, &CPropPageLegend::UpdateButtons);
    UpdateButtons();
}

CPropPageLegend::~CPropPageLegend() = default;

void CPropPageLegend::OnSetActive() {
    // Filled once: edits made on this page survive a visit to another page.
    if (!m_bActivated) {
        m_bActivated = true;
        const int width = m_pList->viewport()->width();
        m_pList->setColumnWidth(0, width / 4);
        m_pList->setColumnWidth(1, width / 2);
        m_pList->setColumnWidth(2, width / 4 - 1);
        FillList();
    }
}

void CPropPageLegend::FillList() {
    m_pList->clear();
    for (const LegendEntree& entry : m_settings.m_ViewLegend.*m_corner) {
        auto* row = new QTreeWidgetItem(m_pList);
        row->setText(0, ToQ(entry.Label));
        row->setText(1, ToQ(LegendComputedItemName(entry.Tag, entry.Type)));
        row->setText(2, ToQ(FormatColumn(LegendTypeName(entry.Format))));
        row->setData(0, kTypeRole, entry.Type);
    }
    UpdateButtons();
}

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

int CPropPageLegend::SelectedRow() const {
    const QList<QTreeWidgetItem*> selected = m_pList->selectedItems();
    return selected.isEmpty() ? -1 : m_pList->indexOfTopLevelItem(selected.front());
}

void CPropPageLegend::SetRow(QTreeWidgetItem* row, const CString& label, const CString& group,
                             const CString& element, const CString& format, int type) {
    const CString tag = !group.IsEmpty() && !element.IsEmpty() ? group + "," + element : CString();
    row->setText(0, ToQ(label));
    row->setText(1, ToQ(LegendComputedItemName(tag, type)));
    row->setText(2, ToQ(FormatColumn(format)));
    row->setData(0, kTypeRole, type);
}

void CPropPageLegend::OnAdd() {
    EditLabelEntree editor(this);
    if (editor.DoModal() != IDOK) {
        return;
    }
    auto* row = new QTreeWidgetItem(m_pList);
    SetRow(row, editor.m_strLabel, editor.m_strGroup, editor.m_strElement, editor.m_strFormat,
           editor.m_nType);
    UpdateButtons();
}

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
}

void CPropPageLegend::OnDelete() {
    const int index = SelectedRow();
    if (index >= 0) {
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

void CPropPageLegend::UpdateButtons() {
    const int index = SelectedRow();
    const int count = m_pList->topLevelItemCount();
    m_pAdd->setEnabled(true);
    m_pEdit->setEnabled(index >= 0);
    m_pDelete->setEnabled(index >= 0);
    m_pUp->setEnabled(index > 0);
    m_pDown->setEnabled(index >= 0 && index < count - 1);
}

CPropPageLegendTopLeft::CPropPageLegendTopLeft(CAppSettings& settings)
    : CPropPageLegend(settings, &CViewLegend::m_TopLeft, "Legend::Top Left", 10101) {}
CPropPageLegendTopRight::CPropPageLegendTopRight(CAppSettings& settings)
    : CPropPageLegend(settings, &CViewLegend::m_TopRight, "Legend::Top Right", 10102) {}
CPropPageLegendBottomLeft::CPropPageLegendBottomLeft(CAppSettings& settings)
    : CPropPageLegend(settings, &CViewLegend::m_BottomLeft, "Legend::Bottom Left", 10103) {}
CPropPageLegendBottomRight::CPropPageLegendBottomRight(CAppSettings& settings)
    : CPropPageLegend(settings, &CViewLegend::m_BottomRight, "Legend::Bottom Right", 10104) {}
