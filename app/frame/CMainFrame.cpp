/*
 * Builds and runs the main window: a status bar of three markup panes, a caption bar, the
 * thumbnail strip and the main image view, plus one action for each frame command. Create must run
 * once after construction; it makes this window's native window before it creates the exam list
 * and the second viewer, which are owned by it and placed from the stored "Window/..." settings.
 * An application-wide event filter sends keys to the image views and sends Ctrl to the view under
 * the pointer. Studies open across the main view and the second viewer. On close, loaders and
 * workers stop before the placement is saved.
 */
#include "CMainFrame.h"

#include <QAction>
#include <QApplication>
#include <QCloseEvent>
#include <QCursor>
#include <QFontDatabase>
#include <QGuiApplication>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLabel>
#include <QMenuBar>
#include <QMouseEvent>
#include <QSettings>
#include <QStatusBar>
#include <QThread>
#include <QTimer>
#include <QToolBar>
#include <QVBoxLayout>
#include <QWindow>
#include <set>

#include "app/frame/FrameCommands.h"
#include "app/shell/AppGlobals.h"
#include "app/studylist/CDlgStudyList.h"
#include "model/CPatientList.h"
#include "model/CQNPatient.h"
#include "model/CQNSeries.h"
#include "model/CQNStudy.h"
#include "model/StudyNotification.h"
#include "platform/MessageBox.h"
#include "res/StringTable.h"
#include "sources/cache/CFilesHandler.h"
#include "sources/cloud/CloudAccount.h"
#include "sources/link/CCommunicator.h"
#include "support/CMonitors.h"
#include "support/FramePlacement.h"
#include "support/RestoreRepaint.h"
#include "support/UserSettings.h"
#include "support/controls/ElidedLabel.h"
#include "viewers/CAppSettings.h"
#include "viewers/CommandPictures.h"
#include "viewers/PaneMarkup.h"
#include "viewers/ViewerCommands.h"
#include "viewers/main/CChildView.h"
#include "viewers/second/CDlgAddViewer.h"
#include "viewers/thumbs/CDicomThumbnailsWnd.h"

namespace {

// The hint that the hint timer puts on the first view when that view is still empty.
constexpr const char* kStartHint = "Click Open vCD to see Virtual CD or go to Exam List and do a "
                                   "search in Rezed Account";

// Built from the global maker and product names; it is the caption at start and the base of the
// signed-in caption in SetCaptionText.
CString WelcomeText() {
    return CString("Welcome to ") + g_strMakerName + " " + g_strProductName;
}

// "<" and ">" of a text bound for a markup pane become apostrophes.
CString WithoutAngles(const CString& text) {
    // The characters are changed in a copy: "a<b>c" becomes "a'b'c".
    std::string s = text.str();
    for (char& c : s) {
        if (c == '<' || c == '>') {
            c = '\'';
        }
    }
    return CString(s);
}

SavedPlacement ReadPlacement(QSettings& store, const char* suffix) {
    // The key is "Window/" followed by the name and the suffix, for example "Window/LeftDlg" for
    // the exam list. A key that is missing reads as -1.
    auto read = [&](const char* name) {
        return store.value(QString("Window/%1%2").arg(name, suffix), -1).toInt();
    };
    SavedPlacement saved;
    saved.left = read("Left");
    saved.right = read("Right");
    saved.top = read("Top");
    saved.bottom = read("Bottom");
    saved.show = read("Show");
    return saved;
}

QRect ToQRect(const RECT& r) {
    // QRect takes a width and a height where RECT holds the far edges, so the size comes from
    // Width() and Height().
    return QRect(int(r.left), int(r.top), int(r.Width()), int(r.Height()));
}

// A window of owner's shown while owner is not on the screen yet stays off it until this turn
// of the event loop is over: the application shows its main window in the turn that creates
// it, and a desktop takes a window's owner (WM_TRANSIENT_FOR) only from a window it manages
// already; mapped first, the owned window would be left free and the owner could cover it.
void MapAfterOwner(QWidget* owned, QWidget* owner) {
    QWindow* ownerWindow = owner->windowHandle();
    // Nothing to defer when the owner has no native window yet, or when it is already on the
    // screen.
    if (!ownerWindow || ownerWindow->isVisible()) {
        return;
    }
    // Qt still counts the widget as shown, so show() calls go on as usual, but nothing is mapped
    // until the attribute is cleared.
    owned->setAttribute(Qt::WA_DontShowOnScreen);
    // A zero-delay timer runs after the current event-loop turn. With owned as its context, the
    // call is dropped if owned is deleted first.
    QTimer::singleShot(0, owned, [owned] {
        owned->setAttribute(Qt::WA_DontShowOnScreen, false);
        if (owned->isVisible()) {
            // Mapped without taking the activation from the owner, shown just before.
            QWindow* window = owned->windowHandle();
            window->setProperty("_q_showWithoutActivating", true);
            // Hiding and showing again maps the window now that the attribute is cleared.
            owned->hide();
            owned->show();
            // An invalid QVariant removes the property, so later shows activate the window as
            // usual.
            window->setProperty("_q_showWithoutActivating", QVariant());
        }
    });
}

} // namespace

CMainFrame::CMainFrame(int viewMode, FrameServices services, QWidget* parent)
    : QMainWindow(parent),
      m_hLoadCancelEvent(std::make_shared<platform::Event>(platform::Event::Mode::ManualReset)),
      m_nViewMode(viewMode), m_services(std::move(services)) {
    // Both workers post to this frame and share one stop event, so the single Set in StopWorkers
    // stops them both.
    m_WorkerParams.m_hWnd = TargetRef();
    m_WorkerParams.m_hStopEvent = &m_hWorkerEvent;
    m_AccountParams.m_hWnd = TargetRef();
    m_AccountParams.m_hStopEvent = &m_hWorkerEvent;
    // The companion link's boxes: shown at once on this thread, posted to it from a worker.
    m_pCommunicator = std::make_unique<CCommunicator>(
        [frame = TargetRef(), ui = thread()](unsigned, const CString& text) {
            if (QThread::currentThread() == ui) {
                platform::ShowMessageBox(text, CString(), MB_OK);
            } else {
                // A worker cannot show a box itself, so the text goes to the frame in a posted
                // message.
                frame.Post(kLinkBoxMessage, 0, 0, text);
            }
        });
}

CMainFrame::~CMainFrame() {
    // The filter is removed before the members that eventFilter reads are deleted. The workers are
    // joined before the windows and views go. Each pointer is nulled as its object goes.
    DetachTarget();
    QApplication::instance()->removeEventFilter(this);
    StopWorkers();
    delete m_pThumbnails;
    m_pThumbnails = nullptr;
    delete m_pExamList;
    m_pExamList = nullptr;
    delete m_pSecondViewer;
    m_pSecondViewer = nullptr;
    delete m_pChildView;
    m_pChildView = nullptr;
}

bool CMainFrame::Create() {
    setObjectName("XTPMainFrame");
    RepaintAfterRestore(*this);
    BuildStatusBar();
    BuildClient();
    BuildCommands();
    BuildMenusAndToolbar();
    if (auto store = OpenUserSettings(); store) {
        // restoreState applies only to bars that already exist, so it runs after the toolbar is
        // built.
        restoreState(store->value("Window/CommandBars").toByteArray());
    }
    // The exam list and the second viewer are owned by this window: its native window exists
    // before theirs, so that the desktop is told whose they are.
    create();
    CreateExamList();
    CreateSecondViewer();
    // With no settings, the thumbnail strip is shown.
    ShowThumbnailPane(!m_services.settings || m_services.settings->m_ShowThumbnailBar);
    // Installed only once all windows exist; as an application filter it also sees events for the
    // exam list and the second viewer.
    QApplication::instance()->installEventFilter(this);
    // m_Actions.at throws for a missing id, so every id that UpdateCommands uses must be among
    // FrameCommandSpecs.
    UpdateCommands();
    return true;
}

void CMainFrame::BuildStatusBar() {
    SetStatusBarFace(statusBar());
    // Pane 0 holds the logo, pane 1 the prompts and extra info, and pane 2 the image info. Only
    // pane 1 stretches, taking the width the others leave.
    for (int i = 0; i < 3; ++i) {
        m_pPanes[i] = new QLabel(this);
        m_pPanes[i]->setTextFormat(Qt::RichText);
        statusBar()->addWidget(m_pPanes[i], i == 1 ? 1 : 0);
    }
    // Eighteen blanks set the image-info pane's width.
    m_pPanes[2]->setMinimumWidth(fontMetrics().horizontalAdvance(QString(18, ' ')));
    m_pPanes[0]->setToolTip("Application Logo");
    SetPane(0, LogoPaneMarkup(g_strMakerName));
    ShowPromptsInPane(this, m_pPanes[1]);
}

void CMainFrame::BuildClient() {
    auto* central = new QWidget(this);
    auto* layout = new QVBoxLayout(central);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(0);
    // The caption bar: a border in the button face around a face in the button shadow, on it
    // the program's icon beside the caption text, the two centred together.
    m_pCaptionBar = new QWidget(central);
    m_pCaptionBar->setObjectName("CaptionBar");
    m_pCaptionBar->setFixedHeight(kCaptionHeight);
    m_pCaptionBar->setAutoFillBackground(true);
    m_pCaptionBar->setBackgroundRole(QPalette::Button);
    auto* border = new QHBoxLayout(m_pCaptionBar);
    border->setContentsMargins(kCaptionBorder, kCaptionBorder, kCaptionBorder, kCaptionBorder);
    auto* face = new QWidget(m_pCaptionBar);
    face->setObjectName("CaptionFace");
    face->setAutoFillBackground(true);
    face->setBackgroundRole(QPalette::Dark);
    border->addWidget(face);
    auto* captionLine = new QHBoxLayout(face);
    captionLine->setContentsMargins(0, 0, 0, 0);
    captionLine->setSpacing(kCaptionIconGap);
    m_pCaptionIcon = new QLabel(face);
    m_pCaptionIcon->setObjectName("CaptionIcon");
    m_pCaptionIcon->setPixmap(ProgramIcon().pixmap(kCaptionIconSize, kCaptionIconSize));
    // A caption longer than the bar is cut with an ellipsis rather than widening the window.
    m_pCaption = new ElidedLabel(face);
    m_pCaption->setObjectName("CaptionText");
    m_pCaption->setTextFormat(Qt::PlainText);
    m_pCaption->setForegroundRole(QPalette::Base);
    // The desktop's font for window titles, which captions share; every property of it, as the
    // desktop may leave them all unmarked and the label would then keep its own size.
    QFont captionFont = QFontDatabase::systemFont(QFontDatabase::TitleFont);
    captionFont.setResolveMask(QFont::AllPropertiesResolved);
    m_pCaption->setFont(captionFont);
    m_pCaption->setText(QString::fromStdString(WelcomeText().str()));
    // Stretches on both sides keep the icon and caption together in the middle of the bar.
    captionLine->addStretch(1);
    captionLine->addWidget(m_pCaptionIcon);
    captionLine->addWidget(m_pCaption);
    captionLine->addStretch(1);
    layout->addWidget(m_pCaptionBar);
    m_pThumbnails = new CDicomThumbnailsWnd(central);
    // The strip has a fixed height; the view, added with stretch 1, takes all the remaining
    // height.
    m_pThumbnails->setFixedHeight(kStripHeight);
    layout->addWidget(m_pThumbnails);
    m_pChildView = new CChildView(central);
    m_pChildView->setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Expanding);
    m_pChildView->setMinimumSize(100, 200);
    layout->addWidget(m_pChildView, 1);
    setCentralWidget(central);

    if (m_services.viewFactory) {
        m_pChildView->SetViewFactory(m_services.viewFactory);
    }
    // The links are set before Create and LoadSettings run on the view.
    m_pThumbnails->m_pContainer = m_pChildView;
    m_pThumbnails->m_pSettings = m_services.settings;
    m_pChildView->m_pFrame = this;
    m_pChildView->m_pPatientList = m_services.patientList;
    // Id 1 is the main view; the second viewer's thumbnails and studies use viewer number 2.
    m_pChildView->m_nViewerId = 1;
    m_pChildView->Create(m_nViewMode);
    m_pChildView->LoadSettings();
    m_pChildView->UpdateLegends();
    SetWindowTitle(CString(g_strMakerName) + " " + g_strProductName);
    // A one-shot: timerEvent kills it on its first tick and rearranges the views once, half a
    // second after the window is built.
    m_layoutTimer = startTimer(500);
}

void CMainFrame::BuildCommands() {
    for (const FrameCommandSpec& spec : FrameCommandSpecs()) {
        // Added to the window and not only to menus, so an action's shortcut works while the
        // window is active.
        auto* action = new QAction(ActionText(spec.text), this);
        action->setData(spec.id);
        action->setCheckable(spec.checkable);
        ApplyCommandPrompt(action, spec.id);
        // After any command, the enabled and checked states of every action are set again.
        connect(action, &QAction::triggered, this, [this, id = spec.id] {
            RunFrameCommand(id);
            UpdateCommands();
        });
        addAction(action);
        // emplace keeps the first action for a repeated id; a later action with the same id is
        // still added to the window but is not in the map.
        m_Actions.emplace(spec.id, action);
    }
}

QAction* CMainFrame::Action(UINT id) const {
    // The frame's own ids come first, then the main view's commands. The result is null when
    // neither has the id.
    if (const auto it = m_Actions.find(id); it != m_Actions.end()) {
        return it->second;
    }
    return m_pChildView ? m_pChildView->GetCommand(id) : nullptr;
}

IStudyList* CMainFrame::StudyList() const {
    return m_pExamList;
}

void CMainFrame::UpdateCommands() {
    using namespace frame_cmd;
    if (m_pChildView) {
        m_pChildView->UpdateCommands();
    }
    IStudyList* list = StudyList();
    m_Actions.at(kNextStudy)->setEnabled(list && list->HasNext());
    m_Actions.at(kPreviousStudy)->setEnabled(list && list->HasPrevious());
    m_Actions.at(kShowExamList)->setEnabled(m_pExamList != nullptr);
    m_Actions.at(kShowExamList)->setChecked(m_pExamList && !m_pExamList->IsListHidden());
    m_Actions.at(kSecondMonitor)->setEnabled(true);
    // The check follows m_bHidden, which ToggleSecondViewer and CreateSecondViewer keep in step
    // with the viewer's visibility.
    m_Actions.at(kSecondMonitor)->setChecked(m_pSecondViewer && !m_pSecondViewer->m_bHidden);
    m_Actions.at(kThumbnailsBar)
        ->setChecked(!m_services.settings || m_services.settings->m_ShowThumbnailBar);
    // An export worker still needs the list and the frame.
    const bool noExport = !m_WorkerParams.m_hThread.joinable();
    // A thread object stays joinable until it is joined, so both stay disabled after the export
    // ends until StopWorkers joins it.
    m_Actions.at(kExit)->setEnabled(noExport);
    m_Actions.at(kOpenVirtualCd)->setEnabled(noExport);
    m_Actions.at(kCustomize)->setEnabled(true);
    m_Actions.at(kHounsfield)->setEnabled(false);
    m_Actions.at(kToolbar)->setChecked(m_pToolBar && m_pToolBar->isVisibleTo(this));
    m_Actions.at(kStatusBar)->setChecked(statusBar()->isVisibleTo(this));
    UpdateCloudCommands();
}

bool CMainFrame::OnCommand(UINT id) {
    // The id is resolved through Action, so commands of the main view are reachable here too.
    return TriggerIfEnabled(Action(id), [this] { UpdateCommands(); });
}

void CMainFrame::RunFrameCommand(UINT id) {
    using namespace frame_cmd;
    switch (id) {
    case kNextStudy:
        if (IStudyList* list = StudyList()) {
            list->LoadNext();
        }
        break;
    case kPreviousStudy:
        if (IStudyList* list = StudyList()) {
            list->LoadPrevious();
        }
        break;
    case kShowExamList:
        ToggleExamList();
        break;
    case kSecondMonitor:
        ToggleSecondViewer();
        break;
    case kThumbnailsBar:
        // Without settings this command does nothing, and UpdateCommands keeps it checked.
        if (m_services.settings) {
            m_services.settings->m_ShowThumbnailBar = !m_services.settings->m_ShowThumbnailBar;
            ShowThumbnailPane(m_services.settings->m_ShowThumbnailBar);
        }
        break;
    case kToolbar:
        m_pToolBar->setVisible(!m_pToolBar->isVisibleTo(this));
        break;
    case kStatusBar:
        statusBar()->setVisible(!statusBar()->isVisibleTo(this));
        break;
    case kCustomize:
        OnCustomize();
        break;
    case kExit:
        close();
        break;
    case kOpenVirtualCd:
        OnOpenVirtualCD();
        break;
    case kLogoff:
        OnLogoff();
        break;
    case kExportToFolder:
        OnExportToFolder();
        break;
    case kAddVcdToAccount:
        OnAddVcdToCloud();
        break;
    case kShareVirtualCd:
        OnShareVirtualCD();
        break;
    case kDownloadAllImages:
        OnDownloadAllImages();
        break;
    case kAbout:
    case kSettings:
    case kPrintSetup:
        // About, Settings and Print Setup go to the application's callback; without one they do
        // nothing.
        if (m_services.appCommand) {
            m_services.appCommand(id);
        }
        break;
    default:
        // The rest have no handler.
        break;
    }
}

void CMainFrame::ToggleExamList() {
    if (!m_pExamList) {
        return;
    }
    if (m_pExamList->IsListHidden()) {
        m_pExamList->ShowList();
    } else {
        m_pExamList->HideList();
    }
}

// The first use creates the viewer. CreateSecondViewer may leave it hidden as the saved Show value
// says, so it is then shown and laid out. The first toggle therefore always ends with the viewer
// shown.
void CMainFrame::ToggleSecondViewer() {
    if (!m_pSecondViewer) {
        CreateSecondViewer();
        if (m_pSecondViewer && m_pSecondViewer->m_bHidden) {
            m_pSecondViewer->show();
            m_pSecondViewer->m_bHidden = false;
            m_pSecondViewer->RecalcLayout();
        }
        return;
    }
    if (m_pSecondViewer->m_bHidden) {
        m_pSecondViewer->show();
        m_pSecondViewer->m_bHidden = false;
    } else {
        m_pSecondViewer->hide();
        m_pSecondViewer->m_bHidden = true;
    }
}

void CMainFrame::ShowThumbnailPane(bool show) {
    if (m_pThumbnails) {
        m_pThumbnails->setVisible(show);
    }
}

std::vector<MonitorArea> CMainFrame::Monitors() const {
    // A monitor source passed in the services takes the place of the system's monitors.
    if (m_services.monitors) {
        return m_services.monitors();
    }
    std::vector<MonitorArea> areas;
    CMonitors monitors;
    for (int i = 0; i < monitors.GetCount(); ++i) {
        MonitorArea area;
        monitors.GetMonitor(i).GetMonitorRect(area.monitor);
        monitors.GetMonitor(i).GetWorkAreaRect(area.work);
        areas.push_back(area);
    }
    return areas;
}

void CMainFrame::PlaceFromProfile() {
    auto store = OpenUserSettings();
    // The empty suffix reads the same "Window/Left" to "Window/Show" keys that SavePlacement
    // writes.
    const SavedPlacement saved = ReadPlacement(*store, "");
    // Desktops on Linux all take the rule of the newer systems.
    const RECT rect = MainWindowRect(saved, Monitors(), true);
    // An empty rectangle leaves the window where it is.
    if (!rect.IsEmpty()) {
        PlaceWindowFrame(*this, ToQRect(rect));
    }
}

void CMainFrame::CreateExamList() {
    auto* list = new CDlgStudyList(this, this);
    // Called before ShowList or HideList, so the attribute is in place before the list's first
    // show.
    MapAfterOwner(list, this);
    list->SetPatientList(m_services.patientList);
    m_pExamList = list;
    auto store = OpenUserSettings();
    // The exam list has its own keys, such as "Window/LeftDlg".
    const SavedPlacement saved = ReadPlacement(*store, "Dlg");
    const RECT rect = ExamListRect(saved, Monitors());
    if (!rect.IsEmpty()) {
        PlaceWindowFrame(*list, ToQRect(rect));
    }
    if (ShownAtStart(saved.show)) {
        list->ShowList();
    } else {
        list->HideList();
    }
}

CDlgAddViewer* CMainFrame::SecondViewer() const {
    return m_pSecondViewer;
}

void CMainFrame::CreateSecondViewer() {
    auto* viewer = new CDlgAddViewer(this, m_services.patientList, m_services.settings,
                                     m_services.filesHandler, m_services.viewFactory, this);
    MapAfterOwner(viewer, this);
    m_pSecondViewer = viewer;
    viewer->SetApplicationCommands(m_services.appCommand);
    auto store = OpenUserSettings();
    const SavedPlacement saved = ReadPlacement(*store, "AddVw");
    // The viewer's current size goes in for the case where no saved rectangle applies; with no
    // rectangle the viewer is not moved.
    if (const auto rect = SecondViewerRect(saved, Monitors(), viewer->width(), viewer->height())) {
        PlaceWindowFrame(*viewer, ToQRect(*rect));
    }
    // The saved view mode defaults to 1 and is applied before the first layout pass.
    viewer->m_nLayout = store->value("Window/ViewModeAddVw", 1).toInt();
    viewer->ApplyLayout();
    viewer->RecalcLayout();
    // m_bHidden and the visibility are set together, so IsSecondViewerShown and the Second Monitor
    // check agree from the start.
    viewer->m_bHidden = !ShownAtStart(saved.show);
    viewer->setVisible(!viewer->m_bHidden);
}

void CMainFrame::StartHintTimer() {
    // One-shot, like the layout timer: the first tick is handled in timerEvent.
    m_hintTimer = startTimer(500);
}

void CMainFrame::timerEvent(QTimerEvent* event) {
    if (event->timerId() == m_hintTimer) {
        // Both timers are killed on their first tick and their ids zeroed, so neither fires twice;
        // any other timer goes to QMainWindow.
        killTimer(m_hintTimer);
        m_hintTimer = 0;
        // The hint is for an empty view: a study opened meanwhile is not covered by it.
        IDicomImageView* first = m_pChildView ? m_pChildView->GetFirstView() : nullptr;
        if (first && !first->IsLoading() && first->GetStackImageCount() == 0) {
            first->ShowMessage(kStartHint, FALSE);
        }
        return;
    }
    if (event->timerId() == m_layoutTimer) {
        killTimer(m_layoutTimer);
        m_layoutTimer = 0;
        if (m_pChildView) {
            m_pChildView->RearrangeViews();
        }
        return;
    }
    QMainWindow::timerEvent(event);
}

QString CMainFrame::CaptionText() const {
    return m_pCaption ? m_pCaption->text() : QString();
}

CString CMainFrame::PaneMarkup(int index) const {
    // An index outside 0 to 2 gives an empty text.
    return index >= 0 && index < 3 ? m_paneMarkup[index] : CString();
}

void CMainFrame::SetPane(int index, const CString& markup) {
    // index must be 0 to 2. The markup is kept as given so PaneMarkup returns it, while the label
    // gets the rich text made from it.
    m_paneMarkup[index] = markup;
    if (m_pPanes[index]) {
        m_pPanes[index]->setText(MarkupToRichText(markup));
    }
}

// --- IFrame --------------------------------------------------------------------------------

void CMainFrame::ShowStudyThumbnails(CQNPatient* patient, CQNStudy* study) {
    if (!m_pChildView || !m_pThumbnails) {
        return;
    }
    // Missing arguments fall back to the main view's active patient and study.
    if (!patient) {
        patient = m_pChildView->GetActivePatient();
    }
    if (!study) {
        study = m_pChildView->GetActiveStudy();
    }
    // A study the strip already holds is not added again.
    if (!patient || !study || m_pThumbnails->HasStudy(study->m_strStudyInstanceUID)) {
        return;
    }
    m_pThumbnails->ShowStudy(patient, study, 1, false);
}

void CMainFrame::UpdateThumbnailButtons() {
    if (m_pThumbnails) {
        m_pThumbnails->UpdateButtons();
    }
}

void CMainFrame::SetWindowTitle(const CString& text) {
    setWindowTitle(QString::fromStdString(text.str()));
}

void CMainFrame::SetCaptionText(const CString& text) {
    // The fallbacks come in order: the given text, then the access code, then the welcome with the
    // cloud user, else an empty caption. An empty text with code 1234 gives "Access Code: 1234 ".
    CString caption = text;
    if (caption.IsEmpty() && !m_strVcdAccessCode.IsEmpty()) {
        caption = CString("Access Code: ") + m_strVcdAccessCode + " ";
    }
    if (caption.IsEmpty() && !g_strCloudUser.IsEmpty()) {
        caption = WelcomeText() + ".   User: " + g_strCloudUser;
    }
    if (m_pCaption) {
        m_pCaption->setText(QString::fromStdString(caption.str()));
    }
}

void CMainFrame::SetImageInfoText(const CString& text) {
    SetPane(2, ImageInfoPaneMarkup(WithoutAngles(text)));
}

void CMainFrame::SetExtraInfoText(const CString& text) {
    SetPane(1, ExtraInfoPaneMarkup(WithoutAngles(text)));
}

bool CMainFrame::IsSecondViewerShown() {
    return m_pSecondViewer && !m_pSecondViewer->m_bHidden;
}

LRESULT CMainFrame::SendFrameMessage(UINT message, WPARAM wParam, LPARAM lParam) {
    return SendMessage(message, wParam, lParam);
}

BOOL CMainFrame::PostFrameMessage(UINT message, WPARAM wParam, LPARAM lParam) {
    return TargetRef().Post(message, wParam, lParam);
}

bool CMainFrame::IsViewIdle() {
    // False when there is no view. Otherwise all views must be idle and the document loader must
    // have stopped.
    return m_pChildView && m_pChildView->AreViewsIdle() && !m_pChildView->IsDocumentLoaderRunning();
}

void CMainFrame::StopLoading() {
    if (m_pChildView) {
        m_pChildView->StopDocumentLoader();
        m_pChildView->StopImageSetLoaders();
    }
    if (m_pSecondViewer) {
        m_pSecondViewer->StopLoading();
    }
}

void CMainFrame::CancelPatientLoader() {
    if (m_services.loader) {
        m_services.loader->Cancel();
    }
}

bool CMainFrame::IntersectsFrameRect(const RECT* rect) {
    // A null rectangle never intersects. frameGeometry includes the window frame, not only the
    // client area.
    if (!rect) {
        return false;
    }
    const QRect other(int(rect->left), int(rect->top), int(rect->Width()), int(rect->Height()));
    return frameGeometry().intersects(other);
}

void CMainFrame::ClearMainView(bool clearThumbnails) {
    if (!m_pChildView) {
        return;
    }
    // The loaders stop before the document list is reset, so nothing loads into a list being
    // emptied.
    m_pChildView->StopDocumentLoader();
    m_pChildView->StopImageSetLoaders();
    m_pChildView->ResetDocumentList();
    if (clearThumbnails) {
        ClearThumbnails();
    }
}

void CMainFrame::ClearSecondViewer(CDlgAddViewer* viewer, bool clearThumbnails) {
    if (!viewer) {
        return;
    }
    viewer->StopLoading();
    // The user is asked about annotations while the views still hold them, before ClearViews
    // empties them.
    viewer->PromptSaveAnnotations();
    viewer->ClearViews(0);
    viewer->ResetDocumentList();
    if (clearThumbnails) {
        viewer->ClearThumbnails();
    }
    viewer->SetCaptionText(CString());
    viewer->SetImageInfoText(CString());
    viewer->SetExtraInfoText(CString());
}

void CMainFrame::ClearThumbnails() {
    if (m_pThumbnails) {
        m_pThumbnails->RemoveAllButtons();
    }
}

void CMainFrame::UpdateAllLegends() {
    if (m_pChildView) {
        m_pChildView->UpdateLegends();
    }
    if (m_pSecondViewer) {
        m_pSecondViewer->UpdateLegends();
    }
}

void CMainFrame::TakeFocus() {
    // A study opened from the exam list or the second viewer: their window is the active one,
    // and focus given inside a window that is not active waits there until it is.
    if (isVisible()) {
        activateWindow();
    }
    setFocus();
}

void CMainFrame::OpenStudyByUid(const CString& studyKey, int viewer, int seriesNumber,
                                bool mainOnly, bool keepThumbnails) {
    // Focus is taken first, even when the study turns out not to exist.
    TakeFocus();
    CPatientList* list = m_services.patientList;
    if (!list) {
        return;
    }
    CString key = studyKey;
    // An empty key opens the patient list's first study; an empty list opens nothing.
    if (key.IsEmpty()) {
        const CQNStudy* first = list->GetFirstStudy();
        if (!first) {
            return;
        }
        key = first->m_strKey;
    }
    CQNPatient* patient = list->FindPatientOfStudy(key);
    CQNStudy* study = list->FindStudy(key);
    if (!patient || !study) {
        return;
    }
    CString seriesUid;
    // Series number 1 or less, or one past the study's series, leaves seriesUid empty. Number n
    // from 2 up picks m_Series[n - 1].
    if (seriesNumber >= 2 && static_cast<int>(study->m_Series.size()) >= seriesNumber) {
        seriesUid =
            study->m_Series[static_cast<std::size_t>(seriesNumber - 1)].m_strSeriesInstanceUID;
    }
    // Any viewer number other than 1 goes to the second viewer.
    if (viewer == 1) {
        ClearMainView(!keepThumbnails);
        if (!mainOnly && m_pSecondViewer) {
            ClearSecondViewer(m_pSecondViewer, !keepThumbnails);
        }
        if (!keepThumbnails && m_pThumbnails) {
            m_pThumbnails->ShowStudy(patient, study, 1, true);
        }
        // The second viewer goes on after what the main view placed. If OpenItemInView returns 3,
        // the recursive call asks for series 4, m_Series[3]. If it returns 0, series number 1
        // opens the whole study there.
        const int placed = m_pChildView ? m_pChildView->OpenItemInView(key, seriesUid, false) : 0;
        if (!mainOnly) {
            // The inner call passes false for keepThumbnails, so the second viewer's strip is
            // rebuilt for this study.
            OpenStudyByUid(key, 2, placed + 1, false, false);
        }
        return;
    }
    // Only a series number of 2 or more can give this return; the second viewer has already been
    // cleared by the main-view path.
    if (seriesNumber > 1 && seriesUid.IsEmpty()) {
        return; // past the study's last series: the second viewer stays as it is
    }
    if (!m_pSecondViewer) {
        CreateSecondViewer();
        if (!m_pSecondViewer) {
            return;
        }
    }
    // The second viewer is cleared before the new item opens, whichever path created it.
    ClearSecondViewer(m_pSecondViewer, !keepThumbnails);
    if (!keepThumbnails) {
        m_pSecondViewer->ShowThumbnails(patient, study, 2, true);
    }
    m_pSecondViewer->OpenItemInView(key, seriesUid, false);
}

void CMainFrame::OpenStudies(std::vector<CString> studyKeys) {
    TakeFocus();
    CPatientList* list = m_services.patientList;
    if (studyKeys.empty() || !list) {
        return;
    }
    // Patient keys go into a set, so several studies of one patient count once and do not raise
    // the question.
    std::set<std::string> patients;
    for (const CString& key : studyKeys) {
        if (const CQNPatient* patient = list->FindPatientOfStudy(key)) {
            patients.insert(patient->m_strKey.str());
        }
    }
    if (patients.size() > 1) {
        const auto text = res::FindString(res::kIdsExamsOfDifferentPatients);
        // A missing string resource shows an empty question; anything but Yes opens nothing.
        if (platform::ShowMessageBox(CString(text.value_or("")), CString(),
                                     MB_YESNO | MB_ICONQUESTION) != IDYES) {
            return;
        }
    }
    int i = 0;
    for (const CString& key : studyKeys) {
        CQNPatient* patient = list->FindPatientOfStudy(key);
        CQNStudy* study = list->FindStudy(key);
        if (!patient || !study) {
            continue;
        }
        // i counts only the studies found, so keys that find nothing do not use up a view.
        ++i;
        if (m_pThumbnails) {
            // The first study found passes true, as the rebuilt strip in OpenStudyByUid does;
            // later ones pass false.
            m_pThumbnails->ShowStudy(patient, study, 1, i == 1);
        }
        if (m_pSecondViewer) {
            m_pSecondViewer->ShowThumbnails(patient, study, 2, i == 1);
        }
        if (i <= 4) {
            // Study 1 goes to the main view, and studies 2 to 4 each go to the second viewer in
            // turn, clearing it, so the last of them stays. From the fifth on, only thumbnails are
            // added. mainOnly keeps each call from spreading into the second viewer, and
            // keepThumbnails keeps the strips built here.
            OpenStudyByUid(key, i, 1, true, true);
        }
    }
}

// --- Keys ----------------------------------------------------------------------------------

bool CMainFrame::RouteKey(int key) {
    if (!m_pChildView) {
        return false;
    }
    // The tool letters stay with a search box of the exam list while it has the focus.
    IStudyList* list = StudyList();
    // Letters are held back only when ToolLetterMode marks the key as a tool letter and the exam
    // list's search box is active; every other key goes as a letter.
    const bool letters = !(ToolLetterMode(key) != 0 && list && list->IsSearchEditActive());
    return RouteImageKey(*m_pChildView, key, true, letters);
}

bool CMainFrame::IsOwnWindow(const QWidget* widget) const {
    // Covers this window and any top-level window whose parent lies in it, such as the exam list
    // and the second viewer. Windows owned one level further down are not covered.
    const QWidget* top = widget->window();
    return top == this || (top->parentWidget() && top->parentWidget()->window() == this);
}

bool CMainFrame::IsFirstDelivery(QWidget* receiver, const QKeyEvent& key) {
    // A key that the widget let pass comes through the filter again, the same event at the
    // parent of the widget it was last seen at.
    const bool carriedOn = &key == m_pCtrlEvent && key.type() == m_ctrlEventType &&
                           key.timestamp() == m_ctrlEventTime && m_pCtrlReceiver &&
                           receiver == m_pCtrlReceiver->parentWidget();
    // Every key is recorded, so the next delivery is compared against the latest one.
    m_pCtrlEvent = &key;
    m_ctrlEventType = key.type();
    m_ctrlEventTime = key.timestamp();
    m_pCtrlReceiver = receiver;
    return !carriedOn;
}

bool CMainFrame::RouteCtrlToPointer(QWidget* receiver, const QKeyEvent& key) {
    // Not the copy being handed on right now, nor a key on its way up from a widget that had
    // it already: a parent would hand the view under the pointer a second copy.
    if (m_bRoutingCtrl || !IsFirstDelivery(receiver, key)) {
        return false;
    }
    // Not while a widget holds the mouse (a grab, or a button held down: the implicit grab),
    // a menu is open or a modal window runs.
    if (QWidget::mouseGrabber() || QGuiApplication::mouseButtons() != Qt::NoButton ||
        QApplication::activePopupWidget() || QApplication::activeModalWidget() ||
        !IsOwnWindow(receiver)) {
        return false;
    }
    const QPoint pointer = QCursor::pos();
    // Only a pointer inside this window's frame counts; over the exam list or the second viewer
    // outside it, Ctrl stays with the focused widget.
    if (!frameGeometry().contains(pointer)) {
        return false;
    }
    QWidget* target = QApplication::widgetAt(pointer);
    // When the pointer is over the receiver itself, the usual delivery already reaches it.
    if (!target || target == receiver) {
        return false;
    }
    // The copy keeps every field of the key, including the native codes, auto-repeat and count.
    QKeyEvent copy(key.type(), key.key(), key.modifiers(), key.nativeScanCode(),
                   key.nativeVirtualKey(), key.nativeModifiers(), key.text(), key.isAutoRepeat(),
                   static_cast<quint16>(key.count()));
    m_bRoutingCtrl = true;
    QCoreApplication::sendEvent(target, &copy);
    m_bRoutingCtrl = false;
    // true makes the filter drop the original, so the focused widget does not get Ctrl as well.
    return true;
}

bool CMainFrame::eventFilter(QObject* watched, QEvent* event) {
    const QEvent::Type type = event->type();
    if (type == QEvent::MouseButtonRelease && watched->isWidgetType()) {
        // Any widget's mouse release goes to ShowBarsMenuOnRelease, whose result decides whether
        // the release is consumed.
        return ShowBarsMenuOnRelease(static_cast<QWidget*>(watched),
                                     *static_cast<QMouseEvent*>(event));
    }
    if ((type != QEvent::KeyPress && type != QEvent::KeyRelease) || !watched->isWidgetType()) {
        return false;
    }
    auto* widget = static_cast<QWidget*>(watched);
    const auto* key = static_cast<QKeyEvent*>(event);
    // The menu bar in keyboard mode (after Alt) moves between its menus and opens them.
    if (type == QEvent::KeyPress && widget->window() == this && !qobject_cast<QMenuBar*>(widget) &&
        RouteKey(key->key())) {
        return true;
    }
    // Ctrl shows the stack cursor: it goes to the view under the pointer, as the wheel does,
    // not only to the one with the focus.
    return key->key() == Qt::Key_Control && RouteCtrlToPointer(widget, *key);
}

// --- Closing -------------------------------------------------------------------------------

void CMainFrame::StopWorkers() {
    // One Set stops both workers. A joined thread is no longer joinable, so the call from the
    // destructor after closeEvent joins nothing.
    m_hWorkerEvent.Set();
    for (WorkerThreadParams* params : {&m_WorkerParams, &m_AccountParams}) {
        if (params->m_hThread.joinable()) {
            params->m_hThread.join();
        }
    }
}

void CMainFrame::SavePlacement() {
    auto store = OpenUserSettings();
    // The normal geometry is stored even while the window is maximized or minimized, so the next
    // start restores the size it had before.
    const QRect normal = NormalFrameRect(*this);
    // Show is 1 for a normal window, 2 for a minimized one and 3 for a maximized one.
    int show = 1;
    if (isMinimized()) {
        show = 2;
    } else if (isMaximized()) {
        show = 3;
    }
    store->setValue("Window/Show", show);
    store->setValue("Window/Left", normal.left());
    // Right and bottom are stored as far edges, as ReadPlacement reads them: left 100 with width
    // 800 stores right 900.
    store->setValue("Window/Right", normal.left() + normal.width());
    store->setValue("Window/Top", normal.top());
    store->setValue("Window/Bottom", normal.top() + normal.height());
    // 0 is stored when there is no main view.
    store->setValue("Window/ViewMode", m_pChildView ? m_pChildView->m_nLayout : 0);
    store->setValue("Window/CommandBars", saveState());
    store->sync();
}

void CMainFrame::closeEvent(QCloseEvent* event) {
    // Once the shutdown has run, a later close is accepted at once without running it again.
    if (m_bClosed) {
        event->accept();
        return;
    }
    // Every thread that uses the list, the views or this window ends before anything goes.
    ResetForNewList();
    if (m_services.loader) {
        m_services.loader->CancelAndWait();
    }
    // The title bar's close does not wait for the export gating: the workers are joined here.
    StopWorkers();
    SavePlacement();
    // The program's end closes the exam list and the second viewer too; they stay as they are.
    if (m_pExamList) {
        m_pExamList->EndWithFrame();
    }
    if (m_pSecondViewer) {
        m_pSecondViewer->EndWithFrame();
    }
    m_bClosed = true;
    event->accept();
    // closed is emitted only after the loader, the workers and the placement are done.
    emit closed();
}
