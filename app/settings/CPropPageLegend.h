// The legend pages of the settings sheet: one page per image corner lists the corner's legend
// lines (label, tag or computed item, format) and adds, edits, deletes and moves them. A page
// reads its corner when it is first shown and writes it back only on StoreList (the sheet's
// OK), so a page never shown leaves its corner alone. User-interface thread only.
#pragma once

#include <QWidget>
#include <array>
#include <list>
#include <vector>

#include "platform/CString.h"
#include "platform/WinTypes.h"
#include "viewers/CViewLegend.h"

class CAppSettings;
class QPushButton;
class QTreeWidget;
class QTreeWidgetItem;

class CPropPageLegend : public QWidget {
    Q_OBJECT
public:
    // Label, tag or computed item, format.
    static constexpr int kColumns = 3;
    using RowTextArray = std::array<QString, kColumns>;

    // The page edits one corner list of settings' legend model; settings outlives the page.
    CPropPageLegend(CAppSettings& settings, std::list<LegendEntree> CViewLegend::*corner,
                    const CString& caption, UINT templateId);
    ~CPropPageLegend() override;

    CString GetCaption() const { return m_strCaption; }
    UINT GetTemplateId() const { return m_nTemplateId; }
    bool WasActivated() const { return m_bActivated; }

    // Lets the page ask for at most pageWidth pixels: the list gives up the width its values
    // need beyond that (they scroll sideways) but keeps each column's heading whole.
    void FitWidth(int pageWidth);
    // The sheet shows the page: the first time the list is filled from the corner.
    void OnSetActive();
    // Empties the corner and appends one entry per row, top to bottom.
    void StoreList();

    // The page's commands; Edit, Delete, Up and Down act on the selected row and do nothing
    // without one.
    void OnAdd();
    void OnEdit();
    void OnDelete();
    void OnUp();
    void OnDown();
    // Enables the buttons for the current selection.
    void UpdateButtons();

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    void FillList();
    // Splits the list's width among the columns by their shares, none getting less than its
    // heading and its values take.
    void SizeColumns();
    // What each column takes for its heading and these rows' texts.
    std::array<int, kColumns> NeededWidths(const std::vector<RowTextArray>& rows) const;
    int SelectedRow() const;
    // Writes a row's three columns and its item data as the editor left them.
    static void SetRow(QTreeWidgetItem* row, const CString& label, const CString& group,
                       const CString& element, const CString& format, int type);
    void MoveSelected(int offset);

    CAppSettings& m_settings;
    std::list<LegendEntree> CViewLegend::*m_corner;
    CString m_strCaption;
    UINT m_nTemplateId;
    bool m_bActivated = false;
    int m_nListNeed = 0;  // the list's width for the corner's lines at construction
    int m_nListLeast = 0; // the list's width for the headings alone
    QTreeWidget* m_pList = nullptr;
    QPushButton* m_pAdd = nullptr;
    QPushButton* m_pEdit = nullptr;
    QPushButton* m_pDelete = nullptr;
    QPushButton* m_pUp = nullptr;
    QPushButton* m_pDown = nullptr;
};

// The four pages: top left, top right, bottom left, bottom right.
class CPropPageLegendTopLeft : public CPropPageLegend {
public:
    explicit CPropPageLegendTopLeft(CAppSettings& settings);
};
class CPropPageLegendTopRight : public CPropPageLegend {
public:
    explicit CPropPageLegendTopRight(CAppSettings& settings);
};
class CPropPageLegendBottomLeft : public CPropPageLegend {
public:
    explicit CPropPageLegendBottomLeft(CAppSettings& settings);
};
class CPropPageLegendBottomRight : public CPropPageLegend {
public:
    explicit CPropPageLegendBottomRight(CAppSettings& settings);
};
