/*
 * Builds a dialog with a page tree on the left, a bold caption and a stack of pages on the right,
 * and OK and Cancel below. AddPage splits each page's caption at "::" into a group node and a page
 * node, and stores the page's index in m_pages on the node; m_pages and m_pageNodes grow together,
 * so one index finds both. Choosing a tree node shows its page and calls OnSetActive, or shows the
 * hint for a node without a page. OK stores every page that was shown before the dialog closes.
 * The first time the sheet is shown, it fits each page to its screen's work area.
 */
#include "CTreePropSheet.h"

#include <QDialogButtonBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QScreen>
#include <QStackedWidget>
#include <QStyle>
#include <QTreeWidget>
#include <QVBoxLayout>

#include "CPropPageLegend.h"

namespace {

constexpr int kPageRole = Qt::UserRole; // page index, -1 for a node without a page

} // namespace

CTreePropSheet::CTreePropSheet(const CString& caption, QWidget* parent) : QDialog(parent) {
    setWindowTitle(QString::fromStdString(caption.str()));
    setWindowFlag(Qt::WindowContextHelpButtonHint, false);
    m_pTree = new QTreeWidget(this);
    m_pTree->setHeaderHidden(true);
    m_pTree->setSelectionMode(QAbstractItemView::SingleSelection);
    // This cap starts at twice the width of "Bottom Right" in the dialog's font; FitTreeWidth only
    // ever raises it, never lowers it.
    m_pTree->setMaximumWidth(fontMetrics().horizontalAdvance("Bottom Right") * 2);
    m_pStack = new QStackedWidget(this);
    m_pHint = new QLabel(this);
    m_pHint->setTextFormat(Qt::PlainText);
    m_pHint->setAlignment(Qt::AlignCenter);
    // The hint is the stack's first widget, so it shows until a node is chosen, and page stack
    // positions are one above their m_pages indices; lookups therefore go through m_pages, not
    // stack indices.
    m_pStack->addWidget(m_pHint);

    auto* buttons = new QDialogButtonBox(QDialogButtonBox::Ok | QDialogButtonBox::Cancel, this);
    connect(buttons, &QDialogButtonBox::accepted, this, &CTreePropSheet::accept);
    connect(buttons, &QDialogButtonBox::rejected, this, &CTreePropSheet::reject);
    m_pCaption = new QLabel(this);
    m_pCaption->setTextFormat(Qt::PlainText);
    QFont bold = m_pCaption->font();
    bold.setBold(true);
    m_pCaption->setFont(bold);
    auto* pageSide = new QVBoxLayout;
    pageSide->addWidget(m_pCaption);
    pageSide->addWidget(m_pStack, 1);
    auto* body = new QHBoxLayout;
    body->addWidget(m_pTree);
    body->addLayout(pageSide, 1);
    auto* layout = new QVBoxLayout(this);
    layout->addLayout(body, 1);
    layout->addWidget(buttons);

    // The signal also fires with a null current item when the selection is cleared, which is why
    // OnNodeChosen returns early on null; the lambda drops the previous item.
    connect(m_pTree, &QTreeWidget::currentItemChanged, this,
            [this](QTreeWidgetItem* current) { OnNodeChosen(current); });
}

CTreePropSheet::~CTreePropSheet() = default;

void CTreePropSheet::AddPage(CPropPageLegend* page) {
    const std::string caption = page->GetCaption().str();
    // Only the first "::" splits: "Legend::Top Left" gives group "Legend" and page "Top Left",
    // "A::B::C" gives group "A" and page "B::C", and a caption without "::" becomes a top-level
    // node.
    const std::size_t split = caption.find("::");
    QTreeWidgetItem* parentNode = nullptr;
    std::string name = caption;
    if (split != std::string::npos) {
        const QString group = QString::fromStdString(caption.substr(0, split));
        name = caption.substr(split + 2);
        // Groups are looked up only among top-level items by exact text, so pages with the same
        // prefix share one group node.
        for (int i = 0; i < m_pTree->topLevelItemCount() && !parentNode; ++i) {
            if (m_pTree->topLevelItem(i)->text(0) == group) {
                parentNode = m_pTree->topLevelItem(i);
            }
        }
        if (!parentNode) {
            parentNode = new QTreeWidgetItem(m_pTree, {group});
            // -1 marks a node without a page: GetPage returns null for it, so choosing it shows
            // the hint, and SetTreeDefaultImages gives it the group image.
            parentNode->setData(0, kPageRole, -1);
            parentNode->setIcon(0, m_groupIcon);
        }
    }
    auto* node = parentNode ? new QTreeWidgetItem(parentNode, {QString::fromStdString(name)})
                            : new QTreeWidgetItem(m_pTree, {QString::fromStdString(name)});
    // The index is taken before push_back, so the first page stores 0 and its node sits at
    // m_pageNodes[0].
    node->setData(0, kPageRole, static_cast<int>(m_pages.size()));
    node->setIcon(0, m_pageIcon);
    m_pStack->addWidget(page);
    m_pages.push_back(page);
    m_pageNodes.push_back(node);
    // Each new node is expanded into view, which changes the widest name, so the tree is measured
    // again.
    m_pTree->expandAll();
    FitTreeWidth();
}

void CTreePropSheet::FitTreeWidth() {
    // The measurement goes through the QAbstractItemView reference because QTreeView does not make
    // its override of sizeHintForColumn public; the call still reaches the tree's own measurement
    // of its expanded items.
    const QAbstractItemView& view = *m_pTree;
    // Room for a vertical scroll bar too, so a short sheet does not cut the names either.
    const int needed = view.sizeHintForColumn(0) + 2 * m_pTree->frameWidth() +
                       m_pTree->style()->pixelMetric(QStyle::PM_ScrollBarExtent, nullptr, m_pTree);
    m_pTree->setMinimumWidth(needed);
    // The cap is raised only when the names need more than it allows; otherwise the cap set by the
    // constructor stays.
    m_pTree->setMaximumWidth(std::max(needed, m_pTree->maximumWidth()));
}

void CTreePropSheet::SetTreeDefaultImages(const QIcon& group, const QIcon& page) {
    m_groupIcon = group;
    m_pageIcon = page;
    QTreeWidgetItemIterator it(m_pTree);
    for (; *it; ++it) {
        (*it)->setIcon(0, (*it)->data(0, kPageRole).toInt() < 0 ? m_groupIcon : m_pageIcon);
    }
    FitTreeWidth();
}

// An index out of range does nothing; setting the current item shows the page through the
// currentItemChanged signal.
void CTreePropSheet::SetActivePage(int index) {
    if (index >= 0 && index < GetPageCount()) {
        m_pTree->setCurrentItem(m_pageNodes[static_cast<std::size_t>(index)]);
    }
}

CPropPageLegend* CTreePropSheet::GetPage(int index) const {
    return index >= 0 && index < GetPageCount() ? m_pages[static_cast<std::size_t>(index)]
                                                : nullptr;
}

CPropPageLegend* CTreePropSheet::GetActivePage() const {
    // qobject_cast gives null while the hint label is the current widget.
    return qobject_cast<CPropPageLegend*>(m_pStack->currentWidget());
}

CString CTreePropSheet::GetShownCaption() const {
    return CString(m_pCaption->text().toStdString());
}

CString CTreePropSheet::GetShownHint() const {
    return m_pStack->currentWidget() == m_pHint ? CString(m_pHint->text().toStdString())
                                                : CString();
}

void CTreePropSheet::OnNodeChosen(QTreeWidgetItem* node) {
    if (!node) {
        return;
    }
    const int index = node->data(0, kPageRole).toInt();
    m_pCaption->setText(node->text(0));
    if (CPropPageLegend* page = GetPage(index)) {
        m_pStack->setCurrentWidget(page);
        // This runs every time the page is shown again; the page itself fills its list only the
        // first time.
        page->OnSetActive();
        return;
    }
    // The hint text is copied, so the stored text keeps its placeholder for the next node chosen.
    CString hint = m_strEmptyPageText;
    hint.Replace("%1!s!", node->text(0).toStdString().c_str());
    m_pHint->setText(QString::fromStdString(hint.str()));
    m_pStack->setCurrentWidget(m_pHint);
}

void CTreePropSheet::accept() {
    for (CPropPageLegend* page : m_pages) {
        // Pages never shown are skipped, so their corners keep their values; storing comes before
        // QDialog::accept so the settings are written before exec returns.
        if (page->WasActivated()) {
            page->StoreList();
        }
    }
    QDialog::accept();
}

void CTreePropSheet::setVisible(bool visible) {
    // Only the change from hidden to shown fits the pages; hiding the sheet, or showing it again
    // while it is already visible, does not.
    if (visible && !isVisible()) {
        FitToScreen();
    }
    QDialog::setVisible(visible);
}

void CTreePropSheet::FitToScreen() {
    const QScreen* shownOn = parentWidget() ? parentWidget()->screen() : screen();
    if (!shownOn) {
        return;
    }
    // winId creates the native window, so frameGeometry includes the title bar and borders.
    winId(); // the window frame's width is known once the window exists
    const int decoration = frameGeometry().width() - width();
    const int available = shownOn->availableGeometry().width() - decoration;
    // beside is everything other than the stack (the tree, margins, spacing): with 1900 pixels
    // available and 300 beside, each page is fitted to 1600.
    const int beside = minimumSizeHint().width() - m_pStack->minimumSizeHint().width();
    for (CPropPageLegend* page : m_pages) {
        page->FitWidth(available - beside);
        page->updateGeometry();
    }
    // The layouts take the pages' new widths now, not at the next event loop pass, since the
    // sheet is sized as it is shown.
    m_pStack->updateGeometry();
    // Every nested layout drops its cached size hints, so the dialog is sized from the pages' new
    // widths when QDialog::setVisible shows it.
    for (QLayout* nested : findChildren<QLayout*>()) {
        nested->invalidate();
    }
}
