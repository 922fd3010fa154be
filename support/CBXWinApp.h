// Application base: the program's application object derives from it, calls InitInstance
// first in its own start and ExitInstance last in its own end. It keeps the program file's
// version and an optional start-up window, and installs the widget message boxes behind
// platform::ShowMessageBox when it is made. It is not the Qt application object: main() makes
// the QApplication first, then runs InitInstance, the event loop and ExitInstance.
// User-interface thread only.
#pragma once

#include <QWidget>
#include <array>
#include <memory>

#include "platform/CString.h"
#include "platform/WinTypes.h"

// A window shown while the program starts, running one timer.
class CBXStartupWindow : public QWidget {
    Q_OBJECT
public:
    using QWidget::QWidget;
    // Starts the window's one timer (stopping a running one); its ticks reach timerEvent.
    void StartTimer(int intervalMs);
    void KillTimer();
    int GetTimerId() const { return m_nTimerId; } // -1 when no timer runs

private:
    int m_nTimerId = -1;
};

// Stops the window's timer and hides it; nothing for null.
void HideStartupWindow(CBXStartupWindow* window);

class CBXWinApp {
public:
    CBXWinApp();
    virtual ~CBXWinApp();
    CBXWinApp(const CBXWinApp&) = delete;
    CBXWinApp& operator=(const CBXWinApp&) = delete;

    // Reads the program file's version, runs OnStartHook and hides the start-up window;
    // returns TRUE.
    virtual BOOL InitInstance();
    // Runs OnExitHook, deletes the start-up window and returns the exit code (see SetExitCode).
    virtual int ExitInstance();

    virtual bool QueryHook() { return false; }
    virtual void OnStartHook() {}
    virtual void OnExitHook() {}

    // Copies the program file's version numbers from the version record; false, leaving
    // 0.0.0.0, when the program file has none.
    bool ReadModuleVersion();
    // "major.minor.build.revision"
    CString GetVersionString() const;
    const std::array<int, 4>& GetVersionNumbers() const { return m_version; }

    // A window to show during start-up; InitInstance hides it and ExitInstance deletes it.
    void SetStartupWindow(std::unique_ptr<CBXStartupWindow> window);
    CBXStartupWindow* GetStartupWindow() const { return m_pStartupWindow.get(); }

    // The event loop's result, which ExitInstance returns as the program's exit code.
    void SetExitCode(int code) { m_nExitCode = code; }

protected:
    CString m_strAppText; // for the derived application's use

private:
    std::unique_ptr<CBXStartupWindow> m_pStartupWindow;
    std::array<int, 4> m_version{};
    int m_nExitCode = 0;
};
