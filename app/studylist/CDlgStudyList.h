// The exam list: a top-level window with its menu bar, the toolbars "Standard SL" and
// "Search SL", the exam grid and a status bar of markup panes with a progress bar. It searches
// the cloud account and opens studies only through its host's IFrame. The main frame creates
// it once and keeps it for the whole run. User-interface thread only.
#pragma once

#include <QMainWindow>
#include <QTimer>
#include <map>
#include <memory>
#include <vector>

#include "app/studylist/IStudyList.h"
#include "platform/Messages.h"

class CAppSettings;
class CStudyListGrid;
class IFrame;
class QAction;
class QLabel;
class QLineEdit;
class QProgressBar;

class CDlgStudyList : public QMainWindow, public IStudyList, public platform::MessageTarget {
    Q_OBJECT
public:
    // Commands of the menu bar and the toolbars.
    enum Command : UINT {
        kCmdYesterday = 32878,
        kCmdToday = 32879,
        kCmdLastMonth = 32880,
        kCmdAll = 32881,
        kCmdClose = 32882,
        kCmdLoad = 32883,
        kCmdLoadSecond = 32884,
        kCmdStop = 32885,
        kCmdSearch = 32902,
        kCmdClear = 32903,
    };
    // Controls of "Search SL".
    enum SearchControl : UINT {
        kPatientNameLabel = 32888,
        kPatientNameEdit = 32889,
        kMrnLabel = 32890,
        kMrnEdit = 32891,
        kExamNumberLabel = 32892,
        kExamNumberEdit = 32893,
    };
    // Status-bar panes by id, left to right: logo, an empty pane, filter, progress, status,
    // total.
    enum Pane : UINT {
        kPaneLogo = 101,
        kPaneIndicator = 0,
        kPaneFilter = 213,
        kPaneProgress = 214,
        kPaneStatus = 102,
        kPaneTotal = 215,
    };
    // Messages SendListMessage handles: the progress step (wParam kProgressTimer) and the
    // idle update of the commands.
    static constexpr UINT kTimerMessage = 0x0113;
    static constexpr UINT kKickIdleMessage = 0x036A;
    static constexpr WPARAM kProgressTimer = 1004;
    static constexpr COLORREF kNoResultsBackground = RGB(124, 190, 190);
    static constexpr COLORREF kNoResultsHighlight = RGB(0, 0, 128);
    static constexpr COLORREF kNoResultsHighlightText = RGB(0, 255, 0);

    // frame is required and outlives the list; its settings record (GetSettings) holds the
    // grid's columns and gets the widths and sort state back when the list is destroyed.
    explicit CDlgStudyList(IFrame* frame, QWidget* parent = nullptr);
    // Writes the window placement (profile section "Window") and the bar layout.
    ~CDlgStudyList() override;

    // The program-wide patient list that RefreshRows and UpdateSeriesImagesColumn walk; it
    // outlives the exam list. Null: they do nothing.
    void SetPatientList(CPatientList* list) { m_pPatientList = list; }

    // IStudyList
    void RefreshRows() override;
    void LoadSelected() override;
    LRESULT SendListMessage(UINT message, WPARAM wParam, LPARAM lParam) override;
    void FillFromPatientList(CPatientList* list, int unused1, int unused2) override;
    void ClearRows() override;
    void BeginBusy(const CString& status, const CString& total) override;
    void EndBusy(const CString& status) override;
    void ShowList() override;
    void HideList() override;
    void UpdateSeriesImagesColumn() override;
    int AddStudyRow(const CQNPatient* patient, const CQNStudy* study, int unused1,
                    const CString& unused2) override;
    bool IsSearchEditActive() override;
    bool HasSeveralRows() override;
    void SetFilterText(const CString& text, const CString& toolTip) override;
    void SetStatusText(const CString& text) override;
    void SetTotalText(const CString& text) override;
    void LoadNext() override;
    void LoadPrevious() override;
    bool HasNext() override;
    bool HasPrevious() override;

    // Runs a command as its menu item or button does; nothing while it is disabled.
    void OnCommand(UINT id);
    bool IsCommandEnabled(UINT id) const;
    // Enables and disables the commands' actions (the host calls it when idle).
    void UpdateCommandUI();

    CStudyListGrid* Grid() const { return m_pGrid; }
    QAction* Action(UINT id) const;
    QLineEdit* SearchEdit(UINT id) const;
    CString PaneMarkup(UINT pane) const;
    QLabel* PaneLabel(UINT pane) const;
    QProgressBar* Progress() const { return m_pProgress; }
    bool IsProgressPaneShown() const;
    bool IsBusy() const { return m_bBusy; }
    bool IsListHidden() const { return m_bHidden; }
    // Whether the next added row opens its study (a cloud search's rows never do).
    void SetOpenFirstRow(bool open) { m_bOpenFirstRow = open; }
    // The main window is closing: the closes that follow end the list with the program and
    // leave it saved shown or hidden as the user left it.
    void EndWithFrame() { m_bEndingWithFrame = true; }

protected:
    void closeEvent(QCloseEvent* event) override;
    void keyPressEvent(QKeyEvent* event) override;
    LRESULT OnMessage(const platform::Message& message) override;

private:
    void BuildCommands();
    void BuildStatusBar();
    void SetPane(UINT pane, const CString& markup);
    void FilterSearch(const char* code, const char* filterText);
    void ManualSearch();
    void Load();
    void LoadToSecond();
    bool RefusesLoadWhileBusy();
    void HideUnlessSeveralRows();
    void StepProgress();
    // The total pane's label takes the markup it lagged behind while busy.
    void ShowPendingTotal();
    void LoadRowAt(int row);
    void WalkListedStudies(bool seriesImagesOnly);
    CString CurrentRowKey() const;

    IFrame* m_pFrame;
    std::unique_ptr<CAppSettings> m_pOwnSettings; // when the host has none
    CAppSettings* m_pSettings;
    CStudyListGrid* m_pGrid = nullptr;
    CPatientList* m_pPatientList = nullptr;
    bool m_bHidden = true;
    bool m_bEndingWithFrame = false;
    bool m_bOpenFirstRow = true;
    bool m_bBusy = false;
    std::vector<CString> m_SelectedKeys;
    std::map<UINT, QAction*> m_Actions;
    std::map<UINT, QLineEdit*> m_Edits;
    std::map<UINT, QLabel*> m_PaneLabels;
    std::map<UINT, CString> m_PaneMarkups;
    bool m_bTotalPending = false; // the total pane's label lags its markup while busy
    QWidget* m_pProgressPane = nullptr;
    QProgressBar* m_pProgress = nullptr;
    QTimer m_ProgressTimer;
};
