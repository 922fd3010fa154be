/*
 * Runs the program's life. ZentroviaMain first asks a running program to come forward and sets up
 * libcurl and DICOM networking. RunZentroviaInstance then makes the application object, calls
 * InitInstance, runs the Qt loop until the frame's closed signal, and calls ExitInstance.
 * InitInstance makes, places and shows the main frame, giving it this object's lists and settings,
 * and a 250 ms timer drives OnIdle. ExitInstance undoes the start and saves only when the window
 * was made.
 */
#include "CZentroviaApp.h"

#include <QApplication>
#include <QSettings>
#include <QWindow>
#include <curl/curl.h>

#include "app/CCloudLoginDlg.h"
#include "app/dialogs/CQNAboutDlg.h"
#include "app/dialogs/CStartupPopup.h"
#include "app/frame/FrameCommands.h"
#include "app/settings/OnSettings.h"
#include "app/shell/AppGlobals.h"
#include "app/studylist/CDlgStudyList.h"
#include "platform/ModalOwner.h"
#include "sources/loader/WaitCursor.h"
#include "sources/net/DicomNetworkProcess.h"
#include "support/PathUtils.h"
#include "support/UserSettings.h"
#include "view/DIVModule.h"
#include "view/IDicomImageView.h"
#include "view/print/DIVPrintDialog.h"
#include "viewers/second/CDlgAddViewer.h"

namespace {

CZentroviaApp* g_pTheApp = nullptr;
// How often the toolbars' states are brought up to date while the program runs.
constexpr int kIdleUpdateMs = 250;

} // namespace

CZentroviaApp* TheApp() {
    return g_pTheApp;
}

CZentroviaApp::CZentroviaApp(FrameServices services) : m_services(std::move(services)) {
    RegisterLoaderMessages();
    // TheApp() returns this object from here on. The destructor clears it only while it still
    // points here.
    g_pTheApp = this;
}

CZentroviaApp::~CZentroviaApp() {
    // The frame goes first, while TheApp() still returns this object and the lists and settings it
    // points at still exist.
    m_pMainWnd.reset();
    if (g_pTheApp == this) {
        g_pTheApp = nullptr;
    }
}

std::string CZentroviaApp::GetTempFolderPath() {
    const std::string path = JoinPath(GetTempFolder(), "Zentrovia", "");
    // The folder is created on each call, so every caller gets a path that was made.
    CreateDirectoryTree(path.c_str());
    return path;
}

void CZentroviaApp::DeleteTempFolder() {
    DeleteDirectoryTree(GetTempFolderPath().c_str());
}

BOOL CZentroviaApp::InitInstance() {
    CBXWinApp::InitInstance();
    QApplication::setApplicationName(kSettingsApplication);
    QApplication::setOrganizationName(kSettingsOrganization);
    SetWaitCursorHook([](bool on) {
        if (on) {
            QApplication::setOverrideCursor(Qt::WaitCursor);
        } else {
            QApplication::restoreOverrideCursor();
        }
    });
    InstallCloudLoginDialog();
    m_Settings.Load();
    // Shown until this start has finished, whichever way it ends.
    StartupPopupHolder popup;
    popup.Show("Loading...", CString(), CString("Version: ") + GetVersionString(), CString());

    // A second check catches a program that began listening after ZentroviaMain asked. Returning
    // FALSE leaves m_bRan false, so ExitInstance keeps the settings and the temporary folder.
    if (m_InstanceChecker.PreviousInstanceRunning()) {
        m_bActivatedPrevious = true;
        return FALSE;
    }
    // Only a module started here is ended in ExitInstance, as m_bStartedModule records.
    if (!g_DIVInitialized) {
        DIVInitialize();
        m_bStartedModule = true;
    }

    auto store = OpenUserSettings();
    const int viewMode = store->value("Window/ViewMode", 1).toInt();
    const int show = store->value("Window/Show", -1).toInt();

    // Works on a copy, so m_services keeps the values passed to the constructor.
    FrameServices services = m_services;
    services.patientList = &m_PatientList;
    services.loader = &m_PatientLoader;
    services.filesHandler = &m_FilesHandler;
    services.settings = &m_Settings;
    services.appCommand = [this](UINT id) { OnAppCommand(id); };
    m_pMainWnd = std::make_unique<CMainFrame>(viewMode, std::move(services));
    // A failed Create leaves no frame and m_bRan false, so ExitInstance neither saves nor deletes
    // the temporary folder.
    if (!m_pMainWnd->Create()) {
        m_pMainWnd.reset();
        return FALSE;
    }
    m_pMainWnd->PlaceFromProfile();
    // Boxes shown while none of the program's windows is active belong to it.
    platform::SetMainWindow(m_pMainWnd.get());
    m_bRan = true;
    m_PatientLoader.m_pPatientList = &m_PatientList;
    m_PatientLoader.m_pCaller = m_pMainWnd.get();
    GetTempFolderPath();

    // 3 maximises and 0 keeps the window hidden. Any other value, including the 1 given for a
    // minimised or never-saved window, shows it normally.
    switch (MainWindowShowCommand(show)) {
    case 3:
        m_pMainWnd->showMaximized();
        break;
    case 0:
        break;
    default:
        m_pMainWnd->show();
        break;
    }
    // Listening starts only once the frame exists, so an activation always finds a window to
    // raise. A failure to listen is ignored.
    m_InstanceChecker.TrackFirstInstance([this] { ComeForward(); });
    m_pMainWnd->StartHintTimer();
    QObject::connect(&m_idleTimer, &QTimer::timeout, [this] { OnIdle(); });
    m_idleTimer.start(kIdleUpdateMs);
    m_bStarted = true;
    return TRUE;
}

void CZentroviaApp::ComeForward() {
    CMainFrame* frame = m_pMainWnd.get();
    if (!frame) {
        return;
    }
    if (frame->isMinimized()) {
        frame->showNormal();
    }
    frame->show();
    frame->raise();
    frame->activateWindow();
    // An open popup, or else a modal dialog, is raised last, so it stays above the frame just
    // activated.
    if (QWidget* popup = QApplication::activePopupWidget()) {
        popup->raise();
        popup->activateWindow();
    } else if (QWidget* modal = QApplication::activeModalWidget()) {
        modal->raise();
        modal->activateWindow();
    }
}

void CZentroviaApp::OnAppCommand(UINT id) {
    switch (id) {
    case frame_cmd::kPrintSetup:
        DIVRunPrintSetupDialog(m_pMainWnd.get());
        break;
    case frame_cmd::kAbout:
        OnAppAbout(*this, m_pMainWnd.get());
        break;
    case frame_cmd::kSettings:
        // The sheet needs the frame both as its parent and for the legend callback, so it does not
        // open without one.
        if (CMainFrame* frame = m_pMainWnd.get()) {
            OnSettings(
                m_Settings, [frame] { frame->UpdateAllLegends(); }, frame);
        }
        break;
    default:
        break;
    }
}

void CZentroviaApp::OnIdle() {
    CMainFrame* frame = m_pMainWnd.get();
    if (!frame) {
        return;
    }
    frame->UpdateCommands();
    if (CDlgStudyList* list = frame->ExamList()) {
        list->UpdateCommandUI();
    }
    if (CDlgAddViewer* viewer = frame->SecondViewer()) {
        viewer->UpdateCommands();
    }
}

int CZentroviaApp::ExitInstance() {
    m_idleTimer.stop();
    // Its close already ended every thread it started; the views go before the module ends.
    m_pMainWnd.reset();
    // The loader keeps a raw pointer to the frame, which is gone now.
    m_PatientLoader.m_pCaller = nullptr;
    // The wait-cursor hook set in InitInstance and the cloud-login prompt factory are emptied
    // before the module ends.
    SetWaitCursorHook({});
    SetCloudLoginPromptFactory({});
    if (m_bStartedModule) {
        DIVTerminate();
        m_bStartedModule = false;
    }
    // A start that ended early (another program runs) leaves the settings and the temporary
    // folder, which are the running program's, alone.
    if (m_bRan) {
        m_Settings.Save();
        DeleteTempFolder();
    }
    return CBXWinApp::ExitInstance();
}

int RunZentroviaInstance(FrameServices services) {
    CZentroviaApp app(std::move(services));
    // ExitInstance also runs after a failed start and undoes only what InitInstance reached.
    if (!app.InitInstance()) {
        return app.ExitInstance();
    }
    QObject::connect(app.GetMainFrame(), &CMainFrame::closed, qApp, &QCoreApplication::quit,
                     Qt::QueuedConnection); // the loop ends once the close has returned
    // The loop's exit status is passed to the base object before ExitInstance runs.
    app.SetExitCode(QApplication::exec());
    return app.ExitInstance();
}

int ZentroviaMain(int argc, char** argv) {
    // A running program comes forward and this start ends before it has set anything up.
    if (CInstanceChecker::AskRunningInstance(CInstanceChecker::SocketPath())) {
        return 0;
    }
    // Before any thread: libcurl's global state, Nagle off for DICOM associations and the
    // toolkit's log discarded.
    if (curl_global_init(CURL_GLOBAL_DEFAULT) != CURLE_OK) {
        return 1;
    }
    SetUpDicomNetworkProcess();
    int result = 0;
    {
        // The block ends the Qt application object before curl_global_cleanup runs.
        QApplication application(argc, argv);
        result = RunZentroviaInstance();
    }
    curl_global_cleanup();
    return result;
}
