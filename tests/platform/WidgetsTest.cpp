// The platform's widget library: message boxes shown with Qt Widgets and the modal dialog seam.
#include <gtest/gtest.h>

#include <QDialog>
#include <QTimer>

#include "platform/ModalDialog.h"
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

} // namespace
