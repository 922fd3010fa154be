// The application object: the root of the running program. It owns the program-wide study
// database (patient list, patient loader, presentation-state index) and the settings record,
// runs the start-up (InitInstance) and shut-down (ExitInstance) sequences, owns the main
// window and the program's temporary folder "Zentrovia". One exists at a time, made in main()
// after the Qt application object. User-interface thread only.
#pragma once

#include <QTimer>
#include <memory>
#include <string>

#include "app/frame/CMainFrame.h"
#include "app/shell/CInstanceChecker.h"
#include "model/CPatientList.h"
#include "sources/cache/CFilesHandler.h"
#include "sources/loader/PatientLoader.h"
#include "support/CBXWinApp.h"
#include "viewers/CAppSettings.h"

// The study database, constructed in this order and destroyed in reverse.
class PatientHolder {
public:
    CPatientList m_PatientList;
    PatientLoader m_PatientLoader;
    CFilesHandler m_FilesHandler;
};

class CZentroviaApp : public CBXWinApp, public PatientHolder {
public:
    // services: the frame's view factory and monitors (tests); the lists and settings are
    // this object's own.
    explicit CZentroviaApp(FrameServices services = {});
    ~CZentroviaApp() override;

    // Starts the program: settings, single-instance check, image-view module, main window
    // placed and shown, start-up hint timer. FALSE ends the program (a running program was
    // asked to come forward, or the window could not be made).
    BOOL InitInstance() override;
    // After the event loop: the main window goes (its threads have ended when it closed), then
    // the image-view module, the settings are saved and the temporary folder deleted.
    int ExitInstance() override;

    // "Zentrovia" in the user's private temporary folder, created when missing.
    static std::string GetTempFolderPath();
    static void DeleteTempFolder();

    CMainFrame* GetMainFrame() const { return m_pMainWnd.get(); }
    // True once InitInstance has returned TRUE.
    bool IsStarted() const { return m_bStarted; }
    // True when InitInstance ended because a running program took the request.
    bool ActivatedPreviousInstance() const { return m_bActivatedPrevious; }

    CAppSettings m_Settings;

    // The commands of the application object: About, Settings and Print Setup.
    void OnAppCommand(UINT id);
    // Brings the enabling and ticks of the commands of the three windows up to date; a timer
    // runs it while the program runs, as a message loop's idle time would.
    void OnIdle();

private:
    // Restores, raises and activates the main window and its last active popup.
    void ComeForward();

    FrameServices m_services;
    CInstanceChecker m_InstanceChecker;
    std::unique_ptr<CMainFrame> m_pMainWnd;
    QTimer m_idleTimer;
    bool m_bActivatedPrevious = false;
    bool m_bStarted = false;
    bool m_bRan = false; // the main window was made: ExitInstance saves and cleans up
    bool m_bStartedModule = false;
};

// The application object while one exists; null otherwise.
CZentroviaApp* TheApp();

// Everything main() does once the Qt application object exists: the application object,
// InitInstance, the event loop and ExitInstance. Returns the exit status.
int RunZentroviaInstance(FrameServices services = {});

// What main() calls: the process start-up that must come before any thread (libcurl's
// global state, DICOM networking), the Qt application object and RunZentroviaInstance.
int ZentroviaMain(int argc, char** argv);
