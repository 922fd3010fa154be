// Message boxes, through one seam that the host sets and tests can script. This library has no
// windows: the program's application base installs the boxes of the widget library
// (platform/WidgetMessageBox.h); until a host does, a box is written to standard error and
// answered with its default button.
#pragma once

#include <deque>
#include <functional>
#include <mutex>
#include <vector>

#include "CString.h"
#include "WinTypes.h"

// Button sets and icons (combined with |), and the answers.
constexpr UINT MB_OK = 0x0;
constexpr UINT MB_OKCANCEL = 0x1;
constexpr UINT MB_ABORTRETRYIGNORE = 0x2;
constexpr UINT MB_YESNOCANCEL = 0x3;
constexpr UINT MB_YESNO = 0x4;
constexpr UINT MB_RETRYCANCEL = 0x5;
constexpr UINT MB_ICONERROR = 0x10;
constexpr UINT MB_ICONQUESTION = 0x20;
constexpr UINT MB_ICONWARNING = 0x30;
constexpr UINT MB_ICONINFORMATION = 0x40;

constexpr int IDOK = 1;
constexpr int IDCANCEL = 2;
constexpr int IDABORT = 3;
constexpr int IDRETRY = 4;
constexpr int IDIGNORE = 5;
constexpr int IDYES = 6;
constexpr int IDNO = 7;

namespace platform {

struct MessageBoxRequest {
    CString text;
    CString caption;
    UINT type = MB_OK;
};

using MessageBoxHandler = std::function<int(const MessageBoxRequest&)>;

// Shows a modal message box and returns the button chosen (IDOK, IDYES, ...).
// User-interface thread only; worker threads post to a window instead.
int ShowMessageBox(const CString& text, const CString& caption = CString(), UINT type = MB_OK);

// The button a box is answered with when no one is asked: IDOK for boxes with an OK button,
// IDNO for yes/no, else IDCANCEL.
int DefaultMessageBoxAnswer(UINT type);

// Sets the handler that shows every box from now on (the host, once, on the user-interface
// thread before the first box); an empty handler restores the default one.
void SetMessageBoxHandler(MessageBoxHandler handler);

// Replaces the handler for the life of the object (tests).
class ScopedMessageBoxHandler {
public:
    explicit ScopedMessageBoxHandler(MessageBoxHandler handler);
    ~ScopedMessageBoxHandler();
    ScopedMessageBoxHandler(const ScopedMessageBoxHandler&) = delete;
    ScopedMessageBoxHandler& operator=(const ScopedMessageBoxHandler&) = delete;

private:
    MessageBoxHandler m_previous;
};

// A scripted user: records every box and answers from a queue (the default answer when the
// queue is empty: IDOK for boxes with an OK button, else IDCANCEL, IDNO as offered).
class ScriptedMessageBoxes {
public:
    ScriptedMessageBoxes();
    void Answer(int button);
    std::vector<MessageBoxRequest> Shown() const;

private:
    int Handle(const MessageBoxRequest& request);
    mutable std::mutex m_mutex;
    std::deque<int> m_answers;
    std::vector<MessageBoxRequest> m_shown;
    ScopedMessageBoxHandler m_scope;
};

} // namespace platform
