/*
 * Sends each message box to one handler kept in a function-local static, by default one that
 * prints to standard error and returns the default button. SetMessageBoxHandler replaces it,
 * ScopedMessageBoxHandler swaps it in and restores the previous one on destruction, and
 * ScriptedMessageBoxes records each request and pops queued answers under its mutex.
 */
#include "MessageBox.h"

#include <cstdio>
#include <utility>

namespace platform {
namespace {

// No one to ask: the box goes to standard error and gets its default answer.
int AnswerWithoutWindows(const MessageBoxRequest& request) {
    std::fprintf(stderr, "%s%s%s\n", request.caption.GetString(),
                 request.caption.IsEmpty() ? "" : ": ", request.text.GetString());
    return DefaultMessageBoxAnswer(request.type);
}

MessageBoxHandler& Handler() {
    static MessageBoxHandler handler = AnswerWithoutWindows;
    return handler;
}

} // namespace

int ShowMessageBox(const CString& text, const CString& caption, UINT type) {
    return Handler()(MessageBoxRequest{text, caption, type});
}

int DefaultMessageBoxAnswer(UINT type) {
    // Only the low four bits name the buttons: MB_YESNO | MB_ICONQUESTION is 0x24, masks to 0x4
    // and gives IDNO; MB_YESNOCANCEL gives IDCANCEL.
    switch (type & 0x0F) {
    case MB_OK:
    case MB_OKCANCEL:
        return IDOK;
    case MB_YESNO:
        return IDNO;
    default:
        return IDCANCEL;
    }
}

void SetMessageBoxHandler(MessageBoxHandler handler) {
    Handler() = handler ? std::move(handler) : MessageBoxHandler(AnswerWithoutWindows);
}

ScopedMessageBoxHandler::ScopedMessageBoxHandler(MessageBoxHandler handler)
    : m_previous(std::exchange(Handler(), std::move(handler))) {}

ScopedMessageBoxHandler::~ScopedMessageBoxHandler() {
    Handler() = std::move(m_previous);
}

// m_scope is the last member, so the handler goes in after the queue exists and comes out before
// it is destroyed.
ScriptedMessageBoxes::ScriptedMessageBoxes()
    : m_scope([this](const MessageBoxRequest& r) { return Handle(r); }) {}

void ScriptedMessageBoxes::Answer(int button) {
    std::lock_guard lock(m_mutex);
    m_answers.push_back(button);
}

std::vector<MessageBoxRequest> ScriptedMessageBoxes::Shown() const {
    std::lock_guard lock(m_mutex);
    return m_shown;
}

int ScriptedMessageBoxes::Handle(const MessageBoxRequest& request) {
    std::lock_guard lock(m_mutex);
    m_shown.push_back(request);
    if (m_answers.empty()) {
        return DefaultMessageBoxAnswer(request.type);
    }
    const int answer = m_answers.front();
    m_answers.pop_front();
    return answer;
}

} // namespace platform
