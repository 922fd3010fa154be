#include "MessageBox.h"

#include <QApplication>
#include <QMessageBox>

namespace platform {
namespace {

int ShowWithQt(const MessageBoxRequest& request) {
    QMessageBox box;
    box.setText(QString::fromUtf8(request.text.GetString()));
    box.setWindowTitle(QString::fromUtf8(
        request.caption.IsEmpty() ? QApplication::applicationName().toUtf8().constData()
                                  : request.caption.GetString()));
    switch (request.type & 0xF0) {
    case MB_ICONERROR: box.setIcon(QMessageBox::Critical); break;
    case MB_ICONQUESTION: box.setIcon(QMessageBox::Question); break;
    case MB_ICONWARNING: box.setIcon(QMessageBox::Warning); break;
    case MB_ICONINFORMATION: box.setIcon(QMessageBox::Information); break;
    default: break;
    }
    using B = QMessageBox::StandardButton;
    QMessageBox::StandardButtons buttons;
    switch (request.type & 0x0F) {
    case MB_OKCANCEL: buttons = B::Ok | B::Cancel; break;
    case MB_ABORTRETRYIGNORE: buttons = B::Abort | B::Retry | B::Ignore; break;
    case MB_YESNOCANCEL: buttons = B::Yes | B::No | B::Cancel; break;
    case MB_YESNO: buttons = B::Yes | B::No; break;
    case MB_RETRYCANCEL: buttons = B::Retry | B::Cancel; break;
    default: buttons = B::Ok; break;
    }
    box.setStandardButtons(buttons);
    switch (box.exec()) {
    case B::Ok: return IDOK;
    case B::Abort: return IDABORT;
    case B::Retry: return IDRETRY;
    case B::Ignore: return IDIGNORE;
    case B::Yes: return IDYES;
    case B::No: return IDNO;
    default: return IDCANCEL;
    }
}

MessageBoxHandler& Handler() {
    static MessageBoxHandler handler = ShowWithQt;
    return handler;
}

} // namespace

int ShowMessageBox(const CString& text, const CString& caption, UINT type) {
    return Handler()(MessageBoxRequest{text, caption, type});
}

ScopedMessageBoxHandler::ScopedMessageBoxHandler(MessageBoxHandler handler)
    : m_previous(std::exchange(Handler(), std::move(handler))) {}

ScopedMessageBoxHandler::~ScopedMessageBoxHandler() { Handler() = std::move(m_previous); }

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
    if (!m_answers.empty()) {
        const int answer = m_answers.front();
        m_answers.pop_front();
        return answer;
    }
    switch (request.type & 0x0F) {
    case MB_OK:
    case MB_OKCANCEL: return IDOK;
    case MB_YESNO: return IDNO;
    default: return IDCANCEL;
    }
}

} // namespace platform
