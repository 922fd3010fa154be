#include "WidgetMessageBox.h"

#include <QApplication>
#include <QCloseEvent>
#include <QKeyEvent>
#include <QMessageBox>
#include <QShowEvent>

#ifdef ZR_HAVE_XCB
#include <QGuiApplication>
#include <array>
#include <cstdint>
#include <cstdlib>
#include <xcb/xcb.h>
#endif

#include "ModalOwner.h"

namespace platform {
namespace {

// Tells an X11 window manager that the window may be moved but not closed. Qt's own hints cannot
// say so: a window that asks for none of close, minimise and maximise is given every function,
// close included. Nothing happens elsewhere (another window system, or none).
void AskWindowManagerForNoClose(QWidget& window) {
#ifdef ZR_HAVE_XCB
    auto* x11 = qApp ? qApp->nativeInterface<QNativeInterface::QX11Application>() : nullptr;
    xcb_connection_t* connection = x11 ? x11->connection() : nullptr;
    if (!connection) {
        return;
    }
    static constexpr char kName[] = "_MOTIF_WM_HINTS";
    xcb_intern_atom_reply_t* reply = xcb_intern_atom_reply(
        connection, xcb_intern_atom(connection, 0, sizeof kName - 1, kName), nullptr);
    if (!reply) {
        return;
    }
    const xcb_atom_t atom = reply->atom;
    std::free(reply);
    // flags (functions, decorations), functions (resize, move), decorations (border, resize
    // handles, title, menu), input mode, status.
    const std::array<std::uint32_t, 5> hints = {0x1 | 0x2, 0x2 | 0x4, 0x2 | 0x4 | 0x8 | 0x10, 0, 0};
    xcb_change_property(connection, XCB_PROP_MODE_REPLACE,
                        static_cast<xcb_window_t>(window.winId()), atom, atom, 32, hints.size(),
                        hints.data());
    xcb_flush(connection);
#else
    (void)window;
#endif
}

// A box of several buttons none of which is Cancel (Yes/No, Abort/Retry/Ignore) has no way back:
// it is answered only by one of its buttons. Escape and a close request do nothing, and its
// title bar has no close button.
class WidgetMessageBox : public QMessageBox {
public:
    explicit WidgetMessageBox(bool answerRequired) : m_answerRequired(answerRequired) {
        if (answerRequired) {
            setWindowFlag(Qt::WindowCloseButtonHint, false);
        }
    }

protected:
    void keyPressEvent(QKeyEvent* event) override {
        if (m_answerRequired && event->matches(QKeySequence::Cancel)) {
            event->accept();
            return;
        }
        QMessageBox::keyPressEvent(event);
    }

    void closeEvent(QCloseEvent* event) override {
        if (m_answerRequired) {
            event->ignore();
            return;
        }
        QMessageBox::closeEvent(event);
    }

    void showEvent(QShowEvent* event) override {
        QMessageBox::showEvent(event);
        if (m_answerRequired && !event->spontaneous()) {
            AskWindowManagerForNoClose(*this);
        }
    }

private:
    bool m_answerRequired;
};

} // namespace

int ShowWidgetMessageBox(const MessageBoxRequest& request) {
    const UINT buttonSet = request.type & 0x0F;
    WidgetMessageBox box(buttonSet == MB_YESNO || buttonSet == MB_ABORTRETRYIGNORE);
    box.setText(QString::fromUtf8(request.text.GetString()));
    box.setWindowTitle(QString::fromUtf8(request.caption.IsEmpty()
                                             ? QApplication::applicationName().toUtf8().constData()
                                             : request.caption.GetString()));
    switch (request.type & 0xF0) {
    case MB_ICONERROR:
        box.setIcon(QMessageBox::Critical);
        break;
    case MB_ICONQUESTION:
        box.setIcon(QMessageBox::Question);
        break;
    case MB_ICONWARNING:
        box.setIcon(QMessageBox::Warning);
        break;
    case MB_ICONINFORMATION:
        box.setIcon(QMessageBox::Information);
        break;
    default:
        break;
    }
    using B = QMessageBox::StandardButton;
    QMessageBox::StandardButtons buttons;
    switch (buttonSet) {
    case MB_OKCANCEL:
        buttons = B::Ok | B::Cancel;
        break;
    case MB_ABORTRETRYIGNORE:
        buttons = B::Abort | B::Retry | B::Ignore;
        break;
    case MB_YESNOCANCEL:
        buttons = B::Yes | B::No | B::Cancel;
        break;
    case MB_YESNO:
        buttons = B::Yes | B::No;
        break;
    case MB_RETRYCANCEL:
        buttons = B::Retry | B::Cancel;
        break;
    default:
        buttons = B::Ok;
        break;
    }
    box.setStandardButtons(buttons);
    const ScopedModalOwner owner(box);
    switch (box.exec()) {
    case B::Ok:
        return IDOK;
    case B::Abort:
        return IDABORT;
    case B::Retry:
        return IDRETRY;
    case B::Ignore:
        return IDIGNORE;
    case B::Yes:
        return IDYES;
    case B::No:
        return IDNO;
    default:
        return IDCANCEL;
    }
}

void InstallWidgetMessageBoxes() {
    SetMessageBoxHandler(ShowWidgetMessageBox);
}

} // namespace platform
