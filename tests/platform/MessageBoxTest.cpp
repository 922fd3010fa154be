/*
 * Tests how ShowMessageBox finds an answer. A ScriptedMessageBoxes in scope answers first and
 * records each request, and nested scripts give way to the outer one when they end. Without a
 * script, a handler set by SetMessageBoxHandler answers. With neither, the box is written to
 * stderr and gets DefaultMessageBoxAnswer for its type.
 */
#include <gtest/gtest.h>

#include "platform/MessageBox.h"

namespace {

TEST(MessageBox, ScriptedUserRecordsAndAnswers) {
    platform::ScriptedMessageBoxes user;
    user.Answer(IDYES);
    EXPECT_EQ(platform::ShowMessageBox("Delete?", "Title", MB_YESNO | MB_ICONQUESTION), IDYES);
    // Defaults once the script runs out.
    EXPECT_EQ(platform::ShowMessageBox("Again?", "", MB_YESNO), IDNO);
    // Caption and type can be left out; with the script used up, an OK box gets IDOK.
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

TEST(MessageBox, WithoutAHostABoxIsWrittenOutAndGetsItsDefaultAnswer) {
    const struct {
        UINT type;
        int answer;
    } cases[] = {
        {MB_OK | MB_ICONERROR, IDOK}, {MB_OKCANCEL, IDOK},        {MB_YESNO, IDNO},
        {MB_YESNOCANCEL, IDCANCEL},   {MB_RETRYCANCEL, IDCANCEL}, {MB_ABORTRETRYIGNORE, IDCANCEL},
    };
    // Boxes that offer OK answer IDOK; the others answer No or Cancel.
    for (const auto& c : cases) {
        SCOPED_TRACE(c.type);
        EXPECT_EQ(platform::DefaultMessageBoxAnswer(c.type), c.answer);
        testing::internal::CaptureStderr();
        EXPECT_EQ(platform::ShowMessageBox("Disk full", "Saving", c.type), c.answer);
        // The caption is written first, then a colon, a space and the text, on one line.
        EXPECT_EQ(testing::internal::GetCapturedStderr(), "Saving: Disk full\n");
    }
}

TEST(MessageBox, TheHostsHandlerAnswersUntilAnEmptyOneRestoresTheDefault) {
    std::vector<CString> texts;
    platform::SetMessageBoxHandler([&texts](const platform::MessageBoxRequest& request) {
        texts.push_back(request.text);
        return IDRETRY;
    });
    EXPECT_EQ(platform::ShowMessageBox("first", "", MB_RETRYCANCEL), IDRETRY);
    {
        platform::ScriptedMessageBoxes user; // a script still goes first, then gives way
        // The script answers and records this box, so the handler's list does not grow, and the
        // used-up script gives IDCANCEL.
        EXPECT_EQ(platform::ShowMessageBox("scripted", "", MB_RETRYCANCEL), IDCANCEL);
    }
    EXPECT_EQ(platform::ShowMessageBox("second", "", MB_RETRYCANCEL), IDRETRY);
    EXPECT_EQ(texts, (std::vector<CString>{"first", "second"}));

    // Passing nullptr removes the handler, so boxes go back to stderr.
    platform::SetMessageBoxHandler(nullptr);
    testing::internal::CaptureStderr();
    EXPECT_EQ(platform::ShowMessageBox("third", "", MB_RETRYCANCEL), IDCANCEL);
    // With an empty caption only the text is written.
    EXPECT_EQ(testing::internal::GetCapturedStderr(), "third\n");
    EXPECT_EQ(texts.size(), 2u);
}

} // namespace
