#include "WidgetMessageBox.h"

#include <QApplication>
#include <QCloseEvent>
#include <QKeyEvent>
#include <QMessageBox>

#include "ModalOwner.h"

namespace platform {
namespace {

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
