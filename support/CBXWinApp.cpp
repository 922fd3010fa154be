/*
 * Implements the application base and the start-up window's timer. m_nTimerId is -1 whenever no
 * timer runs, and StartTimer, KillTimer and HideStartupWindow all rely on that.
 */
#include "CBXWinApp.h"

#include "CBXSysInfo.h"
#include "platform/WidgetMessageBox.h"

void CBXStartupWindow::StartTimer(int intervalMs) {
    KillTimer();
    m_nTimerId = startTimer(intervalMs);
    // startTimer returns 0 when it fails, so that result is stored as -1 to keep a single "no
    // timer" value.
    if (m_nTimerId == 0) {
        m_nTimerId = -1;
    }
}

void CBXStartupWindow::KillTimer() {
    if (m_nTimerId != -1) {
        killTimer(m_nTimerId);
        m_nTimerId = -1;
    }
}

void HideStartupWindow(CBXStartupWindow* window) {
    if (!window) {
        return;
    }
    window->KillTimer();
    window->hide();
}

// The program's message boxes are the widget ones from the start; the libraries without
// windows reach them through platform::ShowMessageBox.
CBXWinApp::CBXWinApp() {
    platform::InstallWidgetMessageBoxes();
}

CBXWinApp::~CBXWinApp() = default;

BOOL CBXWinApp::InitInstance() {
    // Qt needs no common-control or control-container set-up.
    ReadModuleVersion();
    // The hook runs while the start-up window is still visible; the window is hidden only after
    // the hook returns.
    OnStartHook();
    HideStartupWindow(m_pStartupWindow.get());
    return TRUE;
}

int CBXWinApp::ExitInstance() {
    OnExitHook();
    m_pStartupWindow.reset();
    return m_nExitCode;
}

bool CBXWinApp::ReadModuleVersion() {
    const CBXAppVersionInfo& info = g_AppVersionInfo();
    // On failure m_version keeps what it held, which is all zeros unless an earlier read
    // succeeded.
    if (!info.bRead) {
        return false;
    }
    m_version = {info.nMajor, info.nMinor, info.nBuild, info.nRevision};
    return true;
}

CString CBXWinApp::GetVersionString() const {
    CString text;
    text.Format("%d.%d.%d.%d", m_version[0], m_version[1], m_version[2], m_version[3]);
    return text;
}

void CBXWinApp::SetStartupWindow(std::unique_ptr<CBXStartupWindow> window) {
    m_pStartupWindow = std::move(window);
}
