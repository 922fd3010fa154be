// The platform's widget library: message boxes shown with Qt Widgets, the modal dialog seam and
// the owner of boxes and dialogs made without a parent.
#include <gtest/gtest.h>

#include <QDialog>
#include <QLineEdit>
#include <QTest>
#include <QTimer>
#include <QVBoxLayout>
#include <QWindow>
#include <cstdlib>
#include <functional>
#include <memory>
#include <string>

#include "platform/ModalDialog.h"
#include "platform/ModalOwner.h"
#include "platform/WidgetMessageBox.h"
#include "tests/common/MessageBoxDriver.h"

namespace {

using B = QMessageBox::StandardButton;

struct BoxCase {
    UINT type;
    B click;
    int answer;
    QMessageBox::Icon icon;
    QMessageBox::StandardButtons buttons;
};

TEST(WidgetMessageBox, ShowsTheButtonsAndIconAskedForAndAnswersTheOneClicked) {
    const BoxCase cases[] = {
        {MB_OK, B::Ok, IDOK, QMessageBox::NoIcon, B::Ok},
        {MB_OKCANCEL | MB_ICONWARNING, B::Cancel, IDCANCEL, QMessageBox::Warning,
         B::Ok | B::Cancel},
        {MB_ABORTRETRYIGNORE | MB_ICONERROR, B::Ignore, IDIGNORE, QMessageBox::Critical,
         B::Abort | B::Retry | B::Ignore},
        {MB_ABORTRETRYIGNORE, B::Abort, IDABORT, QMessageBox::NoIcon,
         B::Abort | B::Retry | B::Ignore},
        {MB_YESNOCANCEL | MB_ICONQUESTION, B::Yes, IDYES, QMessageBox::Question,
         B::Yes | B::No | B::Cancel},
        {MB_YESNO | MB_ICONINFORMATION, B::No, IDNO, QMessageBox::Information, B::Yes | B::No},
        {MB_RETRYCANCEL, B::Retry, IDRETRY, QMessageBox::NoIcon, B::Retry | B::Cancel},
    };
    for (const BoxCase& c : cases) {
        SCOPED_TRACE(c.type);
        const auto seen = testenv::ClickInNextMessageBox(c.click);
        EXPECT_EQ(platform::ShowWidgetMessageBox({"Go on?", "Title", c.type}), c.answer);
        ASSERT_TRUE(seen->shown);
        EXPECT_EQ(seen->text, "Go on?");
        EXPECT_EQ(seen->title, "Title");
        EXPECT_EQ(seen->icon, c.icon);
        EXPECT_EQ(seen->buttons, c.buttons);
    }
}

TEST(WidgetMessageBox, InstalledBoxesAnswerShowMessageBoxAndTakeTheProgramsNameAsTitle) {
    platform::SetMessageBoxHandler(nullptr); // no host yet: boxes are not shown
    EXPECT_EQ(platform::ShowMessageBox("Save?", "", MB_YESNO), IDNO);

    platform::InstallWidgetMessageBoxes();
    const auto seen = testenv::ClickInNextMessageBox(B::Yes);
    EXPECT_EQ(platform::ShowMessageBox("Save?", "", MB_YESNO), IDYES);
    ASSERT_TRUE(seen->shown);
    EXPECT_EQ(seen->title, QApplication::applicationName());
}

enum class GoBack { Escape, CloseRequest };

struct GoBackCase {
    UINT type;
    GoBack action;
    int answer;     // the answer the box gives for the action, or 0: it stays open
    B thenClick;    // the button then clicked in a box that stayed open
    int thenAnswer; // and its answer
};

// Escape and a close request answer a box that has a way back (Cancel, or OK alone); a Yes/No
// or Abort/Retry/Ignore box has none: it stays, without a close button, until a button is
// clicked.
TEST(WidgetMessageBox, OnlyABoxWithAWayBackIsAnsweredByEscapeOrClosing) {
    const GoBackCase cases[] = {
        {MB_YESNO | MB_ICONQUESTION, GoBack::Escape, 0, B::Yes, IDYES},
        {MB_YESNO | MB_ICONQUESTION, GoBack::CloseRequest, 0, B::No, IDNO},
        {MB_YESNO, GoBack::Escape, 0, B::No, IDNO},
        {MB_ABORTRETRYIGNORE, GoBack::Escape, 0, B::Retry, IDRETRY},
        {MB_ABORTRETRYIGNORE, GoBack::CloseRequest, 0, B::Ignore, IDIGNORE},
        {MB_YESNOCANCEL, GoBack::Escape, IDCANCEL, B::NoButton, 0},
        {MB_YESNOCANCEL | MB_ICONQUESTION, GoBack::CloseRequest, IDCANCEL, B::NoButton, 0},
        {MB_OKCANCEL, GoBack::Escape, IDCANCEL, B::NoButton, 0},
        {MB_OKCANCEL, GoBack::CloseRequest, IDCANCEL, B::NoButton, 0},
        {MB_RETRYCANCEL, GoBack::Escape, IDCANCEL, B::NoButton, 0},
        {MB_OK, GoBack::Escape, IDOK, B::NoButton, 0},
        {MB_OK | MB_ICONERROR, GoBack::CloseRequest, IDOK, B::NoButton, 0},
    };
    for (const GoBackCase& c : cases) {
        SCOPED_TRACE(testing::Message()
                     << "type " << c.type
                     << (c.action == GoBack::Escape ? " Escape" : " close request"));
        bool shown = false;
        bool closeButton = false;
        bool stayedOpen = false;
        QTimer::singleShot(0, [&] {
            auto* box = qobject_cast<QMessageBox*>(QApplication::activeModalWidget());
            if (!box) {
                return;
            }
            shown = true;
            closeButton = box->windowFlags().testFlag(Qt::WindowCloseButtonHint);
            if (c.action == GoBack::Escape) {
                QWidget* focus = QApplication::focusWidget();
                QTest::keyClick(focus && focus->window() == box ? focus : box, Qt::Key_Escape);
            } else {
                box->close();
            }
            QCoreApplication::processEvents();
            stayedOpen = box->isVisible();
            if (QAbstractButton* button = box->button(c.thenClick); stayedOpen && button) {
                button->click();
            } else if (stayedOpen) {
                box->reject();
            }
        });
        const int answer = platform::ShowWidgetMessageBox({"Save them now?", "", c.type});
        ASSERT_TRUE(shown);
        EXPECT_EQ(stayedOpen, c.answer == 0);
        EXPECT_EQ(closeButton, c.answer != 0);
        EXPECT_EQ(answer, c.answer == 0 ? c.thenAnswer : c.answer);
    }
}

TEST(ModalDialog, RunsTheDialogUntilItClosesWithoutAScript) {
    QDialog dialog;
    QTimer::singleShot(0, &dialog, [&dialog] { dialog.done(7); });
    EXPECT_EQ(RunModalDialog(dialog), 7);
    EXPECT_FALSE(dialog.isVisible());
}

TEST(ModalDialog, AScriptDrivesTheDialogAndOneLeftOpenIsRejected) {
    QDialog dialog;
    {
        bool shownToScript = false;
        ScopedModalDialogHandler user([&](QDialog& shown) {
            shownToScript = shown.isVisible() && &shown == &dialog;
            shown.accept();
        });
        EXPECT_EQ(RunModalDialog(dialog), QDialog::Accepted);
        EXPECT_TRUE(shownToScript);
    }
    {
        ScopedModalDialogHandler user([](QDialog&) {});
        EXPECT_EQ(RunModalDialog(dialog), QDialog::Rejected);
        EXPECT_FALSE(dialog.isVisible());
    }
}

// What a box or dialog looked like while it was shown.
struct SeenBox {
    bool shown = false;
    QWindow* transientParent = nullptr;
    QRect geometry;      // inside the window manager's frame
    QRect frameGeometry; // the frame
};

// Recorded once the window manager has put the box on screen: under a real desktop it places
// the frame after Qt has placed the window.
void Record(const QWidget& box, SeenBox& seen) {
    QWindow* window = box.windowHandle();
    if (window) {
        (void)QTest::qWaitForWindowExposed(window, 60000);
        QTest::qWait(200); // the frame's last move arrives after the first expose
    }
    seen.shown = box.isVisible();
    seen.transientParent = window ? window->transientParent() : nullptr;
    seen.geometry = box.geometry();
    seen.frameGeometry = box.frameGeometry();
}

// The box is centred on its owner as the desktop places it, over the owner. Offscreen the centres
// meet; a real desktop places the frame by estimates of frame sizes (Qt's of the box's title bar,
// the window manager's of its gravity), which leaves the box off by up to a title bar or so.
void ExpectCentredOn(const SeenBox& seen, const QWidget& owner) {
    const QPoint off = seen.geometry.center() - owner.geometry().center();
    const std::string where =
        "box at " + std::to_string(seen.geometry.x()) + "," + std::to_string(seen.geometry.y()) +
        " " + std::to_string(seen.geometry.width()) + "x" + std::to_string(seen.geometry.height()) +
        ", owner at " + std::to_string(owner.x()) + "," + std::to_string(owner.y()) + " " +
        std::to_string(owner.width()) + "x" + std::to_string(owner.height());
    EXPECT_LE(std::abs(off.x()), owner.width() / 8) << where;
    EXPECT_LE(std::abs(off.y()), owner.height() / 8) << where;
    EXPECT_TRUE(owner.frameGeometry().contains(seen.frameGeometry)) << where;
}

// Shows a box or dialog made without a parent, records it and answers it.
using ShowParentless = std::function<void(SeenBox&)>;

void ShowMessageBoxAnsweredOk(SeenBox& seen) {
    QTimer::singleShot(0, [&seen] {
        if (auto* box = qobject_cast<QMessageBox*>(QApplication::activeModalWidget())) {
            Record(*box, seen);
            box->button(QMessageBox::Ok)->click();
        }
    });
    EXPECT_EQ(platform::ShowWidgetMessageBox({"Buy a printer!", "", MB_OK}), IDOK);
}

QDialog& SmallDialog(std::unique_ptr<QDialog>& holder) {
    holder = std::make_unique<QDialog>();
    holder->resize(180, 90);
    return *holder;
}

void RunDialogAccepted(SeenBox& seen) {
    std::unique_ptr<QDialog> holder;
    QDialog& dialog = SmallDialog(holder);
    QTimer::singleShot(0, &dialog, [&] {
        Record(dialog, seen);
        dialog.accept();
    });
    EXPECT_EQ(RunModalDialog(dialog), QDialog::Accepted);
}

void RunScriptedDialogRejected(SeenBox& seen) {
    std::unique_ptr<QDialog> holder;
    QDialog& dialog = SmallDialog(holder);
    ScopedModalDialogHandler user([&](QDialog& shown) {
        Record(shown, seen);
        shown.reject();
    });
    EXPECT_EQ(RunModalDialog(dialog), QDialog::Rejected);
}

// Two top-level windows: the one the user types in (two edit boxes, the second one with the
// keyboard) and another one shown on top of it.
class ParentlessBoxOwner : public testing::Test {
protected:
    void SetUp() override {
        auto* layout = new QVBoxLayout(&m_user);
        m_first = new QLineEdit(&m_user);
        m_typing = new QLineEdit(&m_user);
        layout->addWidget(m_first);
        layout->addWidget(m_typing);
        m_user.setGeometry(40, 40, 480, 360);
        m_other.setGeometry(300, 200, 320, 240);
        m_user.show();
        m_other.show();
        ASSERT_TRUE(QTest::qWaitForWindowExposed(&m_user, 60000));
        ASSERT_TRUE(QTest::qWaitForWindowExposed(&m_other, 60000));
        m_user.activateWindow();
        ASSERT_TRUE(QTest::qWaitForWindowActive(&m_user, 60000));
        m_typing->setFocus();
        ASSERT_EQ(QApplication::focusWidget(), m_typing);
    }

    // The user's window is active again, with the keyboard where it was.
    void ExpectKeyboardBack() {
        EXPECT_TRUE(
            QTest::qWaitFor([this] { return QApplication::activeWindow() == &m_user; }, 30000))
            << "active: "
            << (QApplication::activeWindow()
                    ? QApplication::activeWindow()->windowTitle().toStdString()
                    : "none");
        EXPECT_EQ(QApplication::focusWidget(), m_typing);
    }

    QWidget m_user;
    QWidget m_other;
    QLineEdit* m_first = nullptr;
    QLineEdit* m_typing = nullptr;
};

TEST_F(ParentlessBoxOwner, OpensOverTheActiveWindowAndGivesItTheKeyboardBack) {
    m_user.setWindowTitle("user");
    m_other.setWindowTitle("other");
    const std::pair<const char*, ShowParentless> kinds[] = {
        {"message box", ShowMessageBoxAnsweredOk},
        {"dialog", RunDialogAccepted},
        {"scripted dialog", RunScriptedDialogRejected},
    };
    for (const auto& [name, show] : kinds) {
        SCOPED_TRACE(name);
        SeenBox seen;
        show(seen);
        ASSERT_TRUE(seen.shown);
        EXPECT_EQ(seen.transientParent, m_user.windowHandle());
        ExpectCentredOn(seen, m_user);
        ExpectKeyboardBack();
        m_other.activateWindow();
        ASSERT_TRUE(QTest::qWaitForWindowActive(&m_other, 60000));
        m_user.activateWindow();
        ASSERT_TRUE(QTest::qWaitForWindowActive(&m_user, 60000));
    }
}

TEST_F(ParentlessBoxOwner, ShownWhileNoWindowIsActiveBelongsToTheMainWindow) {
    struct MainWindow {
        explicit MainWindow(QWidget* window) { platform::SetMainWindow(window); }
        ~MainWindow() { platform::SetMainWindow(nullptr); }
    } mainWindow(&m_user);
    {
        // A window that had the keyboard goes: none of the program's windows is active.
        QWidget passing;
        passing.show();
        passing.activateWindow();
        ASSERT_TRUE(QTest::qWaitForWindowActive(&passing, 60000));
    }
    ASSERT_TRUE(QTest::qWaitFor([] { return QApplication::activeWindow() == nullptr; }, 30000));
    EXPECT_EQ(platform::OwnerForParentlessWindow(), &m_user);

    SeenBox seen;
    ShowMessageBoxAnsweredOk(seen);
    ASSERT_TRUE(seen.shown);
    EXPECT_EQ(seen.transientParent, m_user.windowHandle());
    ExpectKeyboardBack();
}

// A box over a dialog (the sign-in's failure over the sign-in dialog) belongs to the dialog and
// gives it the keyboard back; the dialog then gives it back to the user's window.
TEST_F(ParentlessBoxOwner, ABoxOverADialogGivesTheKeyboardBackToTheDialog) {
    QDialog dialog;
    auto* password = new QLineEdit(&dialog);
    SeenBox seen;
    bool dialogHadKeyboardBack = false;
    ScopedModalDialogHandler user([&](QDialog& shown) {
        // A transient window counts as active with its owner: wait for the dialog itself.
        shown.activateWindow();
        ASSERT_TRUE(QTest::qWaitFor([&] { return QApplication::activeWindow() == &shown; }, 30000));
        password->setFocus();
        ShowMessageBoxAnsweredOk(seen);
        dialogHadKeyboardBack =
            QTest::qWaitFor([&] { return QApplication::activeWindow() == &shown; }, 30000) &&
            QApplication::focusWidget() == password;
        shown.accept();
    });
    EXPECT_EQ(RunModalDialog(dialog), QDialog::Accepted);
    ASSERT_TRUE(seen.shown);
    EXPECT_EQ(seen.transientParent, dialog.windowHandle());
    EXPECT_TRUE(dialogHadKeyboardBack);
    ExpectKeyboardBack();
}

} // namespace
