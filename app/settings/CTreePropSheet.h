// A property sheet whose pages are picked in a tree: a caption "Group::Page" puts the page
// under the node "Group". Choosing a node without a page shows a hint in the page's place.
// OK stores every page that was shown; Cancel stores nothing. User-interface thread only.
#pragma once

#include <QDialog>
#include <QIcon>
#include <vector>

#include "platform/CString.h"

class CPropPageLegend;
class QLabel;
class QStackedWidget;
class QTreeWidget;
class QTreeWidgetItem;

class CTreePropSheet : public QDialog {
    Q_OBJECT
public:
    CTreePropSheet(const CString& caption, QWidget* parent = nullptr);
    ~CTreePropSheet() override;

    // Adds a page (the sheet takes it) under the node named by its caption's first part.
    void AddPage(CPropPageLegend* page);
    // The hint for a node without a page; "%1!s!" is replaced by the node's name.
    void SetEmptyPageText(const CString& text) { m_strEmptyPageText = text; }
    // Images of nodes with children (first) and of pages (second).
    void SetTreeDefaultImages(const QIcon& group, const QIcon& page);
    void SetActivePage(int index);

    int GetPageCount() const { return static_cast<int>(m_pages.size()); }
    CPropPageLegend* GetPage(int index) const;
    // The page shown, or null while the hint is shown.
    CPropPageLegend* GetActivePage() const;
    QTreeWidget* GetTree() const { return m_pTree; }
    // The caption above the page: the chosen node's name.
    CString GetShownCaption() const;
    // The hint as shown (empty while a page is shown).
    CString GetShownHint() const;

    void accept() override;
    // Showing the sheet first fits its pages to the work area of its screen.
    void setVisible(bool visible) override;

private:
    void OnNodeChosen(QTreeWidgetItem* node);
    // The tree keeps the width its names and pictures need, however narrow the screen.
    void FitTreeWidth();
    // The sheet asks for no more than the work area's width: each page gets what is left
    // beside the tree.
    void FitToScreen();

    QTreeWidget* m_pTree = nullptr;
    QStackedWidget* m_pStack = nullptr;
    QLabel* m_pHint = nullptr;
    QLabel* m_pCaption = nullptr;
    std::vector<CPropPageLegend*> m_pages;
    std::vector<QTreeWidgetItem*> m_pageNodes;
    CString m_strEmptyPageText;
    QIcon m_groupIcon;
    QIcon m_pageIcon;
};
