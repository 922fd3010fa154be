/*
 * Tests the application class through a subclass that records its start and exit hooks. The tests
 * check the version string before and after InitInstance, the startup window being hidden at start
 * and deleted at exit, the exit code, and message boxes being shown with widgets once an
 * application exists.
 */
#include <gtest/gtest.h>

#include <QPointer>
#include <vector>

#include "platform/MessageBox.h"
#include "support/CBXWinApp.h"
#include "tests/common/MessageBoxDriver.h"

namespace {

class RecordingApp : public CBXWinApp {
public:
    void OnStartHook() override { events.push_back("start"); }
    void OnExitHook() override { events.push_back("exit"); }
    std::vector<std::string> events;
};

TEST(CBXWinApp, VersionComesFromTheBuild) {
    RecordingApp app;
    EXPECT_EQ(app.GetVersionString(), "0.0.0.0");
    EXPECT_EQ(app.InitInstance(), TRUE);
    EXPECT_EQ(app.GetVersionString(), ZR_EXPECTED_VERSION);
    EXPECT_TRUE(app.ReadModuleVersion());
    EXPECT_FALSE(app.QueryHook());
}

TEST(CBXWinApp, HooksAndStartupWindowFollowTheLifecycle) {
    RecordingApp app;
    auto window = std::make_unique<CBXStartupWindow>();
    window->StartTimer(60000);
    window->show();
    ASSERT_NE(window->GetTimerId(), -1);
    // The app owns the window once it is moved in; the QPointer watches it without owning it and
    // turns null when the window is deleted.
    QPointer<CBXStartupWindow> watch = window.get();
    app.SetStartupWindow(std::move(window));

    // InitInstance runs the start hook, hides the startup window and stops its timer, which then
    // reports -1, but it does not delete the window.
    app.InitInstance();
    EXPECT_EQ(app.events, std::vector<std::string>{"start"});
    ASSERT_FALSE(watch.isNull());
    EXPECT_FALSE(watch->isVisible());
    EXPECT_EQ(watch->GetTimerId(), -1);

    app.SetExitCode(3);
    // ExitInstance returns the code set before it, runs the exit hook and deletes the startup
    // window.
    EXPECT_EQ(app.ExitInstance(), 3);
    EXPECT_EQ(app.events, (std::vector<std::string>{"start", "exit"}));
    EXPECT_TRUE(watch.isNull()); // deleted
    EXPECT_EQ(app.GetStartupWindow(), nullptr);
    HideStartupWindow(nullptr); // nothing to do
}

TEST(CBXWinApp, TheApplicationShowsMessageBoxesWithWidgets) {
    // The handler is cleared first, so the box can only be shown through whatever creating the app
    // installs.
    platform::SetMessageBoxHandler(nullptr); // as before the program's application exists
    RecordingApp app;
    const auto seen = testenv::ClickInNextMessageBox(QMessageBox::Yes);
    EXPECT_EQ(platform::ShowMessageBox("Close the study?", "Viewer", MB_YESNO), IDYES);
    ASSERT_TRUE(seen->shown);
    EXPECT_EQ(seen->text, "Close the study?");
}

} // namespace
