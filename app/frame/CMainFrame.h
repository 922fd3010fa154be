// CMainFrame: the program's main window. A caption bar, the thumbnail strip and the main
// image area (CChildView) one above the other, a menu bar and the toolbar "Standard" from one
// command registry, and a status bar of markup panes. It creates, places and owns the exam
// list and the second viewer, hosts the main container (IFrame), receives what the patient
// loader reports (IPatientLoaderCaller and its messages) and opens studies in both viewers.
// User-interface thread only; loader threads reach it through posted and sent messages.
#pragma once

#include <QEvent>
#include <QMainWindow>
#include <QPointer>
#include <functional>
#include <map>
#include <memory>

#include "app/frame/customize/CommandBarsLayout.h"
#include "app/shell/Placement.h"
#include "platform/Event.h"
#include "platform/Messages.h"
#include "sources/WorkerThreadParams.h"
#include "sources/loader/IPatientLoader.h"
#include "viewers/IFrame.h"
#include "viewers/container/CDicomImageViewContainer.h"

class CAppSettings;
class CChildView;
class CNotifyPopup;
class CDicomThumbnailsWnd;
class CDlgAddViewer;
class CDlgStudyList;
class CFilesHandler;
struct CustomizeCatalog;
class CPatientList;
class ElidedLabel;
class IStudyList;
class QAction;
class QKeyEvent;
class QMouseEvent;
class QLabel;
class QMenu;
class QToolBar;
class ToolbarTips;

// What the application object lends the frame for its whole life.
struct FrameServices {
    CPatientList* patientList = nullptr;
    IPatientLoader* loader = nullptr;
    CFilesHandler* filesHandler = nullptr;
    CAppSettings* settings = nullptr;
    // Makes the image views of both viewers; empty: the real views.
    CDicomImageViewContainer::ViewFactory viewFactory;
    // The monitors, primary first; empty: the screens' (CMonitors).
    std::function<std::vector<MonitorArea>()> monitors;
    // Runs the application object's commands (About, Settings, Print Setup).
    std::function<void(UINT id)> appCommand;
};

class CMainFrame : public QMainWindow,
                   public IPatientLoaderCaller,
                   public IFrame,
                   public platform::MessageTarget {
    Q_OBJECT
public:
    // Timers: the start-up hint and the first layout pass.
    static constexpr int kHintTimer = 1001;
    static constexpr int kLayoutTimer = 1002;
    static constexpr int kCaptionHeight = 28;
    // The caption bar's border, its icon's size and the room between the icon and the text.
    static constexpr int kCaptionBorder = 2;
    static constexpr int kCaptionIconSize = 16;
    static constexpr int kCaptionIconGap = 4;
    static constexpr int kStripHeight = 110;

    CMainFrame(int viewMode, FrameServices services, QWidget* parent = nullptr);
    // Deletes the strip, the exam list and the second viewer (they save their placement).
    ~CMainFrame() override;

    // Builds the bars, the panes, the exam list and the second viewer; false when a part the
    // window cannot run without fails.
    bool Create();
    // Places the window from the saved "Window" values and the monitors (before showing).
    void PlaceFromProfile();
    // Starts the start-up hint's timer (half a second).
    void StartHintTimer();

    void ClearMainView(bool clearThumbnails);
    void ClearSecondViewer(CDlgAddViewer* viewer, bool clearThumbnails);
    void ClearThumbnails();
    void UpdateAllLegends();
    void CreateExamList();
    void CreateSecondViewer();

    // Commands: the frame's own and the image area's, by id.
    QAction* Action(UINT id) const;
    // Brings enabling and ticks of the frame's commands and the image area's up to date.
    void UpdateCommands();
    // Runs the command as its menu item does; false when it is unknown or disabled.
    bool OnCommand(UINT id);

    // Command bars (CMainFrameBars.cpp). What the menu bar, the toolbar and the keys hold now.
    const CommandBarsLayout& CommandBars() const { return m_CommandBars; }
    // Shows layout: rebuilds the menu bar and the toolbar, gives every command its keys and
    // sets the toolbar's options. Commands the window does not have are passed over.
    void ApplyCommandBars(const CommandBarsLayout& layout);
    // "Customize...": the modal customise sheet; on OK its bars are shown and kept in the
    // per-user store for the next start.
    void OnCustomize();
    // The menu bar's and the toolbar's context menu: the toolbar "Standard" (ticked while
    // shown) and "Customize...", which every layout thus leaves in reach. The caller owns it.
    QMenu* createPopupMenu() override;
    // What the customise sheet offers: every command with its name, picture and prompt, and
    // the registry's bars and keys.
    CustomizeCatalog MakeCustomizeCatalog() const;

    CChildView* ChildView() const { return m_pChildView; }
    CDicomThumbnailsWnd* Thumbnails() const { return m_pThumbnails; }
    CDlgStudyList* ExamList() const { return m_pExamList; }
    CDlgAddViewer* SecondViewer() const;
    QToolBar* ToolBar() const { return m_pToolBar; }
    // The band over the thumbnail strip: the program's icon and the caption text.
    QWidget* CaptionBar() const { return m_pCaptionBar; }
    QString CaptionText() const;
    // The markup of status pane 0 (logo), 1 (extra info) or 2 (image info).
    CString PaneMarkup(int index) const;

    // IFrame
    void ShowStudyThumbnails(CQNPatient* patient, CQNStudy* study) override;
    void UpdateThumbnailButtons() override;
    void SetWindowTitle(const CString& text) override;
    void SetCaptionText(const CString& text) override;
    void SetImageInfoText(const CString& text) override;
    void SetExtraInfoText(const CString& text) override;
    void RecalcLayout() override {}
    bool CloudSearch(CSearch* criteria) override;
    void OpenStudies(std::vector<CString> studyKeys) override;
    void OpenStudyByUid(const CString& studyKey, int viewer, int seriesNumber, bool mainOnly,
                        bool keepThumbnails) override;
    bool IsSecondViewerShown() override;
    CFilesHandler* GetFilesHandler() override { return m_services.filesHandler; }
    CSearchLibrary* GetSearchLibrary() override { return nullptr; }
    LRESULT SendFrameMessage(UINT message, WPARAM wParam, LPARAM lParam) override;
    BOOL PostFrameMessage(UINT message, WPARAM wParam, LPARAM lParam) override;
    bool IsViewIdle() override;
    void StopLoading() override;
    void CancelPatientLoader() override;
    // The companion link, for the frame's whole life; its boxes show in the program.
    CCommunicator* GetCommunicator() override { return m_pCommunicator.get(); }
    CAppSettings* GetSettings() override { return m_services.settings; }
    bool IntersectsFrameRect(const RECT* rect) override;
    void OpenVirtualCD() override;

    // IPatientLoaderCaller
    void OnLoadFinished(bool succeeded) override;
    void ShowProgress(const CString& text, bool flag) override;
    void ResetForNewList() override;
    void OnListLoaded() override;

    // Cloud and virtual-CD commands (CMainFrameCloud.cpp). The requests run on this thread
    // under the wait cursor; boxes and dialogs go through their seams.
    // Asks for the virtual CD and starts loading its patient set; failures are shown.
    void OnOpenVirtualCD();
    // Signs in with the sign-in dialog; true when an account is signed in.
    bool CloudLogin();
    void OnLogoff();
    void OnExportToFolder();
    void OnAddVcdToCloud();
    void OnShareVirtualCD();
    void OnDownloadAllImages();
    // A notification popup, shown, placed beside the others and listed in m_Popups; it stays
    // until closed when showDelay is 0 or less. The frame deletes it when it closes.
    CNotifyPopup* ShowInfoPopup(const CString& text, const CString& caption, int showDelay);
    // code 2: the popup closed (unlisted and deleted); 3: it moved (its corner is kept for the
    // next). Returns 1.
    LRESULT OnPopupNotify(int code, CNotifyPopup* popup);
    // The add-to-account and share workers' record (export uses m_WorkerParams).
    WorkerThreadParams m_AccountParams;

    // The access code of the virtual CD being opened or shown; empty otherwise.
    CString m_strVcdAccessCode;
    // Cancel event of virtual-CD loads.
    std::shared_ptr<platform::Event> m_hLoadCancelEvent;
    // Stop event of the cloud workers, also in m_WorkerParams.
    platform::Event m_hWorkerEvent{platform::Event::Mode::ManualReset};
    // The export, add-to-account and share workers' record; its thread is joined at close.
    WorkerThreadParams m_WorkerParams;

signals:
    // The window has closed: every thread it started has ended and its state is saved.
    void closed();

protected:
    void closeEvent(QCloseEvent* event) override;
    void contextMenuEvent(QContextMenuEvent* event) override;
    bool eventFilter(QObject* watched, QEvent* event) override;
    void timerEvent(QTimerEvent* event) override;
    LRESULT OnMessage(const platform::Message& message) override;

private:
    // The frame's private messages: the end of a cloud search and each study it read, and a
    // companion-link box from a worker thread (its text the payload).
    static constexpr UINT kSearchDoneMessage = 1537;
    static constexpr UINT kStudyReadMessage = 1538;
    static constexpr UINT kLinkBoxMessage = 1539;

    void BuildStatusBar();
    void BuildCommands();
    void BuildMenusAndToolbar();
    void BuildClient();
    void RunFrameCommand(UINT id);
    // Makes this the active window and gives it the keyboard focus, so that the arrows and the
    // tool letters come here.
    void TakeFocus();
    // The key routing of the main window; true when the key was used.
    bool RouteKey(int key);
    // Hands a Ctrl press or release that receiver got to the widget under the pointer, when
    // the pointer is inside this window and nothing holds the mouse; true when it did. Only the
    // key's first delivery is handed on, not the steps that carry it on to the parents.
    bool RouteCtrlToPointer(QWidget* receiver, const QKeyEvent& key);
    // Whether receiver is the first widget key reaches, rather than a parent Qt carries the
    // key on to because the widgets below it let it pass. Remembers where key was seen.
    bool IsFirstDelivery(QWidget* receiver, const QKeyEvent& key);
    // A right-button release on the menu bar or the toolbar opens the bars' menu there; true
    // when it did.
    bool ShowBarsMenuOnRelease(QWidget* widget, const QMouseEvent& release);
    // The main window, or a window it owns (the exam list, the second viewer).
    bool IsOwnWindow(const QWidget* widget) const;
    IStudyList* StudyList() const;
    void SetPane(int index, const CString& markup);
    void ShowThumbnailPane(bool show);
    void ToggleExamList();
    void ToggleSecondViewer();
    void ShowAllViewsMessage(const CString& text);
    void OnImageSetLoaded();
    void OnStackLoaded();
    void OnSearchDone();
    void OnStudyRead(const platform::Message& message, bool cloudSearch);
    void OnVirtualCdLoaded(bool listLoaded);
    std::vector<MonitorArea> Monitors() const;
    // Stops and joins what the frame's cloud workers run.
    void StopWorkers();
    // Cloud commands' enabling, their completion messages (true when message was one), and
    // the end of a virtual-CD open that failed.
    void UpdateCloudCommands();
    bool OnCloudWorkerMessage(UINT message);
    void EndVirtualCdFailure(const CString& text);
    void CloseWorkerPopup(WorkerThreadParams& params);
    // Shows the popup and starts the add-to-account or share worker on m_AccountParams.
    void StartAccountWorker(const CString& popupText, unsigned (*threadProc)(WorkerThreadParams*));
    void SavePlacement();
    // Stores the bars (removes the stored form while they are the defaults).
    void SaveCommandBars();

    int m_nViewMode;
    FrameServices m_services;
    CChildView* m_pChildView = nullptr;
    CDicomThumbnailsWnd* m_pThumbnails = nullptr;
    QToolBar* m_pToolBar = nullptr;
    QWidget* m_pCaptionBar = nullptr;
    QLabel* m_pCaptionIcon = nullptr;
    ElidedLabel* m_pCaption = nullptr; // the caption text
    QLabel* m_pPanes[3] = {};
    CString m_paneMarkup[3];
    CDlgStudyList* m_pExamList = nullptr;
    QPointer<CDlgAddViewer> m_pSecondViewer; // null once the window is gone
    std::unique_ptr<CCommunicator> m_pCommunicator;
    std::map<UINT, QAction*> m_Actions; // the frame's own commands
    int m_hintTimer = 0;
    int m_layoutTimer = 0;
    bool m_bClosed = false;
    bool m_bRoutingCtrl = false; // a Ctrl key is being handed to the widget under the pointer
    // The Ctrl key event last seen by the filter and the widget it reached (the event is only
    // compared, never read: it may be gone).
    const QEvent* m_pCtrlEvent = nullptr;
    QEvent::Type m_ctrlEventType = QEvent::None;
    quint64 m_ctrlEventTime = 0;
    QPointer<QWidget> m_pCtrlReceiver;
    CommandBarsLayout m_CommandBars;
    std::vector<QPointer<QMenu>> m_BarMenus; // the menus the bars were last built with
    ToolbarTips* m_pToolbarTips = nullptr;
};
