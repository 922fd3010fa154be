#include <gtest/gtest.h>

#include "platform/MessageBox.h"

namespace {

TEST(MessageBox, ScriptedUserRecordsAndAnswers) {
    platform::ScriptedMessageBoxes user;
    user.Answer(IDYES);
    EXPECT_EQ(platform::ShowMessageBox("Delete?", "Title", MB_YESNO | MB_ICONQUESTION), IDYES);
    // Defaults once the script runs out.
    EXPECT_EQ(platform::ShowMessageBox("Again?", "", MB_YESNO), IDNO);
    EXPECT_EQ(platform::ShowMessageBox("Note"), IDOK);
    EXPECT_EQ(platform::ShowMessageBox("Retry?", "", MB_RETRYCANCEL), IDCANCEL);
    const auto shown = user.Shown();
    ASSERT_EQ(shown.size(), 4u);
    EXPECT_EQ(shown[0].text, "Delete?");
    EXPECT_EQ(shown[0].caption, "Title");
    EXPECT_EQ(shown[0].type, MB_YESNO | MB_ICONQUESTION);
}

TEST(MessageBox, ScopesNestAndRestore) {
    platform::ScriptedMessageBoxes outer;
    {
        platform::ScriptedMessageBoxes inner;
        platform::ShowMessageBox("inner");
        EXPECT_EQ(inner.Shown().size(), 1u);
    }
    platform::ShowMessageBox("outer");
    ASSERT_EQ(outer.Shown().size(), 1u);
    EXPECT_EQ(outer.Shown()[0].text, "outer");
}

} // namespace
