/*
 * Tests a dialog base class that, when shown, gives each child the string-table entry of its
 * control id as its tooltip, and wraps a modal run in load, validate and save steps. SignInDialog
 * counts the calls to its three overrides. The fixture installs tip strings for two ids for the
 * lifetime of each test. Modal tests act as the user through ScopedModalDialogHandler, which
 * receives the shown dialog and drives it with QTest input until it closes.
 */
#include <gtest/gtest.h>

#include <QHelpEvent>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QTest>
#include <QToolTip>
#include <QVBoxLayout>
#include <string>
#include <vector>

#include "platform/MessageBox.h"
#include "platform/ModalDialog.h"
#include "res/StringTable.h"
#include "support/CBXToolTipDialog.h"
#include "support/ControlId.h"

namespace {

constexpr UINT kEditId = 50011;
constexpr UINT kBoxId = 50700;
constexpr UINT kButtonId = 50701; // no string

class SignInDialog : public CBXToolTipDialog {
public:
    // Only the edit, the box and the button get control ids; the inner label has none, and the
    // button's id has no string.
    SignInDialog() : CBXToolTipDialog(50133, nullptr) {
        auto* layout = new QVBoxLayout(this);
        edit = new QLineEdit(this);
        SetDlgCtrlID(edit, kEditId);
        box = new QWidget(this);
        SetDlgCtrlID(box, kBoxId);
        inner = new QLabel("inside", box);
        ok = new QPushButton("OK", this);
        SetDlgCtrlID(ok, kButtonId);
        layout->addWidget(edit);
        layout->addWidget(box);
        layout->addWidget(ok);
        connect(ok, &QPushButton::clicked, this, &SignInDialog::accept);
    }

    QLineEdit* edit;
    QWidget* box;
    QLabel* inner;
    QPushButton* ok;
    // LoadControls copies this into the edit when a run starts, and SaveControls copies the edit
    // back.
    QString name = "initial";
    bool valid = true;
    int loads = 0;
    int saves = 0;
    int validations = 0;

protected:
    void LoadControls() override {
        ++loads;
        edit->setText(name);
    }
    void SaveControls() override {
        ++saves;
        name = edit->text();
    }
    BOOL ValidateData() override {
        ++validations;
        return valid;
    }
};

class ToolTipDialogTest : public ::testing::Test {
protected:
    // These entries live as long as the fixture, so the two tips exist throughout each test and
    // are gone after it.
    res::ScopedStringEntry m_editTip{kEditId, "Your user name"};
    res::ScopedStringEntry m_boxTip{kBoxId, "The box"};
};

TEST_F(ToolTipDialogTest, ChildrenGetTheStringOfTheirControlId) {
    SignInDialog dialog;
    EXPECT_EQ(GetDlgItem(&dialog, kEditId), dialog.edit);
    EXPECT_EQ(GetDlgItem(&dialog, 12345), nullptr);
    EXPECT_TRUE(dialog.edit->toolTip().isEmpty()); // set when the dialog starts
    dialog.show();
    EXPECT_EQ(dialog.edit->toolTip(), QString("Your user name"));
    EXPECT_EQ(dialog.box->toolTip(), QString("The box"));
    EXPECT_TRUE(dialog.ok->toolTip().isEmpty());
    EXPECT_TRUE(dialog.inner->toolTip().isEmpty());

    // Resting over a widget inside the box shows the box's tip.
    QHelpEvent help(QEvent::ToolTip, QPoint(2, 2), dialog.inner->mapToGlobal(QPoint(2, 2)));
    QApplication::sendEvent(dialog.inner, &help);
    EXPECT_EQ(QToolTip::text(), QString("The box"));
    QToolTip::hideText();
    EXPECT_EQ(dialog.loads, 1);
}

TEST_F(ToolTipDialogTest, SwitchedOffToolTipsAreNotSet) {
    // The switch is static, so it is turned back on right after show to keep it from leaking into
    // other tests. Tips are settled when the dialog is shown, not afterwards.
    CBXToolTipDialog::SetToolTipsEnabled(false);
    SignInDialog dialog;
    dialog.show();
    CBXToolTipDialog::SetToolTipsEnabled(true);
    EXPECT_TRUE(dialog.edit->toolTip().isEmpty());
}

TEST_F(ToolTipDialogTest, FalseValidationKeepsTheDialogOpen) {
    SignInDialog dialog;
    dialog.valid = false;
    // The immediately invoked lambda ends the handler's scope as soon as DoModal returns. Each OK
    // click saves and then validates, so two clicks give 2 saves and 2 validations but only 1
    // load, and name ends as "initial-typed".
    const int result = [&] {
        ScopedModalDialogHandler user([&](QDialog& shown) {
            ASSERT_EQ(&shown, &dialog);
            EXPECT_EQ(dialog.edit->text(), QString("initial")); // loaded at start
            QTest::keyClicks(dialog.edit, "-typed");
            QTest::mouseClick(dialog.ok, Qt::LeftButton);
            EXPECT_TRUE(dialog.isVisible());
            EXPECT_EQ(dialog.validations, 1);
            dialog.valid = true;
            QTest::mouseClick(dialog.ok, Qt::LeftButton);
            EXPECT_FALSE(dialog.isVisible());
        });
        return dialog.DoModal();
    }();
    EXPECT_EQ(result, IDOK);
    EXPECT_EQ(dialog.name, QString("initial-typed"));
    EXPECT_EQ(dialog.loads, 1);
    EXPECT_EQ(dialog.saves, 2);
    EXPECT_EQ(dialog.validations, 2);
}

TEST_F(ToolTipDialogTest, CancelClosesWithoutSaving) {
    SignInDialog dialog;
    ScopedModalDialogHandler user([&](QDialog&) {
        QTest::keyClicks(dialog.edit, "-lost");
        // Escape rejects the dialog without calling SaveControls, so the typed text never reaches
        // name.
        QTest::keyClick(&dialog, Qt::Key_Escape);
    });
    EXPECT_EQ(dialog.DoModal(), IDCANCEL);
    EXPECT_EQ(dialog.saves, 0);
    EXPECT_EQ(dialog.name, QString("initial"));
}

TEST_F(ToolTipDialogTest, EveryModalRunStartsAfresh) {
    SignInDialog dialog;
    std::vector<std::string> shown;
    ScopedModalDialogHandler user([&](QDialog&) {
        shown.push_back(dialog.edit->text().toStdString());
        QTest::keyClicks(dialog.edit, "-left");
        dialog.reject();
    });
    EXPECT_EQ(dialog.DoModal(), IDCANCEL);
    // Changed between runs, so the second load must show "second" and not the "-left" text typed
    // in the first run.
    dialog.name = "second";
    EXPECT_EQ(dialog.DoModal(), IDCANCEL);
    // The second run shows the member as it is now, not what the first run left typed.
    EXPECT_EQ(shown, (std::vector<std::string>{"initial", "second"}));
    EXPECT_EQ(dialog.loads, 2);
    EXPECT_EQ(dialog.edit->toolTip(), QString("Your user name"));
}

TEST_F(ToolTipDialogTest, DialogLeftOpenByTheScriptIsCancelled) {
    SignInDialog dialog;
    dialog.valid = false;
    // The single OK click fails validation and the handler returns with the dialog still open;
    // DoModal then cancels and hides it.
    ScopedModalDialogHandler user([&](QDialog&) { QTest::mouseClick(dialog.ok, Qt::LeftButton); });
    EXPECT_EQ(dialog.DoModal(), IDCANCEL);
    EXPECT_FALSE(dialog.isVisible());
}

} // namespace
