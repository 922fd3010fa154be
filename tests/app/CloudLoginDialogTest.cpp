// The sign-in dialog: its controls, and the sign-in run through it against the stand-in
// service, typed into by a scripted user, with the boxes answered by a scripted one.
#include <gtest/gtest.h>

#include <QApplication>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QTest>
#include <deque>
#include <functional>

#include "CloudPages.h"
#include "ServiceSetup.h"
#include "app/CCloudLoginDlg.h"
#include "platform/MessageBox.h"
#include "platform/ModalDialog.h"
#include "sources/CloudService.h"
#include "support/ControlId.h"
#include "support/controls/CNewLabel.h"
#include "tests/common/ButtonPicture.h"
#include "tests/common/TextsFit.h"

namespace {

// Null when the id is not a line edit in that dialog.
QLineEdit* Edit(QWidget& dialog, UINT id) {
    return qobject_cast<QLineEdit*>(GetDlgItem(&dialog, id));
}

// Copies the three sign-in globals when made and puts them back when destroyed; as the fixture's
// first member it is destroyed last, after the service.
struct AccountGuard {
    CString server = g_strCloudServer, user = g_strCloudUser, code = g_strAccessCode;
    ~AccountGuard() {
        g_strCloudServer = server;
        g_strCloudUser = user;
        g_strAccessCode = code;
    }
};

TEST(CloudLoginDialog, EveryTextShowsWholeAtTheSystemsFont) {
    testenv::ExpectTextsFitAtEveryFont(
        [] { return std::make_unique<CCloudLoginDlg>("", "http://srv", nullptr); });
}

TEST(CloudLoginDialog, ControlsAndTexts) {
    CCloudLoginDlg dialog("", "http://srv", nullptr);
    dialog.show();
    EXPECT_EQ(dialog.windowTitle(), "Rezed Login");
    struct Label {
        UINT id;
        const char* text;
    } labels[] = {{50130, "Rezed Server"}, {50013, "User Name"}, {50014, "Password"}};
    for (const Label& label : labels) {
        SCOPED_TRACE(label.id);
        auto* widget = qobject_cast<CNewLabel*>(GetDlgItem(&dialog, label.id));
        ASSERT_NE(widget, nullptr);
        EXPECT_EQ(widget->GetText(), label.text);
        EXPECT_EQ(widget->GetTextColor(), RGB(0, 128, 128));
    }
    // The server box starts with the address given to the constructor, and the name box stays
    // empty for an empty name.
    EXPECT_EQ(Edit(dialog, 50118)->text(), "http://srv");
    EXPECT_EQ(Edit(dialog, 50011)->text(), "");
    EXPECT_EQ(Edit(dialog, 50012)->echoMode(), QLineEdit::Password);
    auto* ok = qobject_cast<QPushButton*>(GetDlgItem(&dialog, IDOK));
    ASSERT_NE(ok, nullptr);
    EXPECT_TRUE(ok->isDefault());
    auto* cancel = qobject_cast<QPushButton*>(GetDlgItem(&dialog, IDCANCEL));
    ASSERT_NE(cancel, nullptr);
    EXPECT_EQ(cancel->text(), "Cancel");
    EXPECT_EQ(ok->text(), "OK");
    testenv::ExpectButtonPictureWithRedTransparent(ok, 50016);
    testenv::ExpectButtonPictureWithRedTransparent(cancel, 50017);
    bool defaultShown = false;
    for (const QLabel* label : dialog.findChildren<QLabel*>()) {
        // Only QLabel children count here; the CNewLabel captions are plain widgets.
        defaultShown =
            defaultShown || label->text().toStdString() == "Default: " + GetDefaultCloudAddress();
    }
    EXPECT_TRUE(defaultShown);
}

TEST(CloudLoginDialog, FocusGoesToThePasswordWhenTheUserIsKnown) {
    CCloudLoginDlg dialog("alice", "http://srv", nullptr);
    dialog.show();
    // Activation and a pass of the event loop let the focus land before it is read.
    dialog.activateWindow();
    QApplication::processEvents();
    EXPECT_EQ(QApplication::focusWidget(), Edit(dialog, 50012));
}

using DialogSteps = std::deque<std::function<void(QDialog&)>>;

// Each showing of the dialog takes the next step.
ModalDialogHandler OneStepEachShowing(DialogSteps& steps) {
    // The deque is held by reference, so it must outlive the handler; a showing with no step left
    // fails the test.
    return [&steps](QDialog& dialog) {
        ASSERT_FALSE(steps.empty());
        auto step = std::move(steps.front());
        steps.pop_front();
        step(dialog);
    };
}

class CloudLoginDialogService : public ::testing::Test {
protected:
    void SetUp() override {
        std::string error;
        // One account with a password and an access code, so a correct sign-in has a code to hand
        // back.
        ASSERT_TRUE(m_accounts->AddAccount("alice:s3cret&", &error));
        ASSERT_TRUE(m_accounts->SetAccountCode("alice:AC-ALICE", &error));
        ASSERT_TRUE(m_service.Start());
        rezed::InstallCloudPages(
            m_service, std::make_shared<rezed::CloudPages>(std::make_shared<rezed::StudyCatalog>(),
                                                           m_accounts, m_service.BaseAddress()));
        // The sign-in goes to this service as the known user.
        g_strCloudServer = m_service.BaseAddress();
        g_strCloudUser = "alice";
        InstallCloudLoginDialog();
    }
    // Resets the sign-in prompt factory to empty after each test.
    void TearDown() override { SetCloudLoginPromptFactory({}); }

    AccountGuard m_guard;
    std::shared_ptr<rezed::Accounts> m_accounts = std::make_shared<rezed::Accounts>();
    rezed::RezedService m_service;
    // Answers and records every message box, so the failures can be checked without a user.
    platform::ScriptedMessageBoxes m_boxes;
};

TEST_F(CloudLoginDialogService, SignsInThroughTheDialogAfterAFailure) {
    // Each showing of the dialog takes the next step; the dialog keeps what was typed.
    DialogSteps steps = {
        [](QDialog& dialog) {
            // The name box is filled from the user set in SetUp.
            EXPECT_EQ(Edit(dialog, 50011)->text(), "alice");
            Edit(dialog, 50012)->setText("wrong");
            dialog.accept();
        },
        [](QDialog& dialog) {
            EXPECT_EQ(Edit(dialog, 50012)->text(), "wrong");
            Edit(dialog, 50012)->setText("s3cret&");
            dialog.accept();
        },
    };
    ScopedModalDialogHandler handler(OneStepEachShowing(steps));
    // One refusal and then success: the whole sign-in returns true.
    EXPECT_TRUE(PerformCloudLogin());
    EXPECT_TRUE(steps.empty());
    ASSERT_EQ(m_boxes.Shown().size(), 1u);
    EXPECT_EQ(m_boxes.Shown()[0].text,
              "Login failed while connecting to Rezed Services\n\nError: Invalid user name or "
              "password");
    EXPECT_EQ(m_boxes.Shown()[0].type, MB_OK);
    // The access code stored for the account ends up in the global on success.
    EXPECT_EQ(g_strAccessCode, "AC-ALICE");
}

// The widget that has the keyboard once the shown dialog is the active window.
QWidget* FocusOnceActive(QDialog& dialog) {
    dialog.activateWindow();
    QApplication::processEvents();
    return QApplication::focusWidget();
}

TEST_F(CloudLoginDialogService, EveryShowingPutsTheFocusWhereTheNameAsks) {
    // The user clicks OK with the mouse, which takes the focus; each failure shows the
    // dialog again, and the focus goes back to the box to type into next.
    DialogSteps steps = {
        [](QDialog& dialog) {
            EXPECT_EQ(FocusOnceActive(dialog), Edit(dialog, 50012));
            QTest::keyClicks(Edit(dialog, 50012), "wrong");
            auto* ok = qobject_cast<QPushButton*>(GetDlgItem(&dialog, IDOK));
            // A real click, so OK takes the focus from the password box before the failure shows
            // the dialog again.
            QTest::mouseClick(ok, Qt::LeftButton);
        },
        [](QDialog& dialog) {
            // Refused: the name is still there, so the password is typed again.
            EXPECT_EQ(FocusOnceActive(dialog), Edit(dialog, 50012));
            // An empty name is refused with a message box, and the dialog shows again.
            Edit(dialog, 50011)->clear();
            auto* ok = qobject_cast<QPushButton*>(GetDlgItem(&dialog, IDOK));
            QTest::mouseClick(ok, Qt::LeftButton);
        },
        [](QDialog& dialog) {
            // No name: the name comes first.
            EXPECT_EQ(FocusOnceActive(dialog), Edit(dialog, 50011));
            // Rejecting ends the sign-in with false.
            dialog.reject();
        },
    };
    ScopedModalDialogHandler handler(OneStepEachShowing(steps));
    EXPECT_FALSE(PerformCloudLogin());
    EXPECT_TRUE(steps.empty());
    // One box for each refusal: the service's refusal, then the empty name.
    ASSERT_EQ(m_boxes.Shown().size(), 2u);
    EXPECT_EQ(m_boxes.Shown()[0].text,
              "Login failed while connecting to Rezed Services\n\nError: Invalid user name or "
              "password");
    EXPECT_EQ(m_boxes.Shown()[1].text, "User Name cannot be empty");
}

TEST_F(CloudLoginDialogService, CancelEndsTheSignIn) {
    int shown = 0;
    // Counts the showings instead of scripting steps: the first empties the name and presses OK,
    // and any later one cancels.
    ScopedModalDialogHandler handler([&shown](QDialog& dialog) {
        ++shown;
        if (shown == 1) {
            Edit(dialog, 50011)->clear();
            dialog.accept();
        } else {
            dialog.reject();
        }
    });
    EXPECT_FALSE(PerformCloudLogin());
    EXPECT_EQ(shown, 2);
    ASSERT_EQ(m_boxes.Shown().size(), 1u);
    EXPECT_EQ(m_boxes.Shown()[0].text, "User Name cannot be empty");
    // The empty name is refused before any request reaches the service.
    EXPECT_TRUE(m_service.Requests().empty());
}

} // namespace
