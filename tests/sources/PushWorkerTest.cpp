// The push worker with fake performers, and the destination-text rules the push dialog keeps
// its destinations by.
#include <gtest/gtest.h>

#include <QCoreApplication>
#include <thread>

#include "platform/Event.h"
#include "sources/push/PushDestination.h"
#include "sources/push/PushRequest.h"
#include "tests/model/ModelTestSupport.h"

namespace {

using modeltest::Recorder;

// Implements IDoPush by recording the request it was given, then, for each file in the request's
// set, reporting the file name and then one step, and finally returning the result fixed at
// construction.
class FakePusher : public IDoPush {
public:
    explicit FakePusher(bool result) : m_result(result) {}
    bool DoPush(PushRequest* request) override {
        seen = request;
        // Reports follow the set's own iteration order. The test below builds the set as
        // {"/b.dcm", "/a.dcm"} and expects "/a.dcm" to be reported first.
        for (const CString& file : *request->m_pFiles) {
            ReportPushFile(*request, file);
            ReportPushStep(*request);
        }
        return m_result;
    }
    PushRequest* seen = nullptr;

private:
    bool m_result;
};

// PushThreadProc returns 1 both for a null request and for a request whose m_pPusher was never
// set. In the second case nothing is posted to the dialog.
TEST(PushThreadProc, WithoutRequestOrPerformerEndsAtOnce) {
    EXPECT_EQ(PushThreadProc(nullptr), 1u);
    Recorder dialog;
    PushFileSet files{"a"};
    PushRequest request(dialog.TargetRef(), {}, nullptr, &files, "127.0.0.1", 104);
    EXPECT_EQ(PushThreadProc(&request), 1u);
    // Delivers any queued posts, so the empty check below would see a stray message if one had
    // been sent.
    QCoreApplication::processEvents();
    EXPECT_TRUE(dialog.received.empty());
}

// Runs once for each outcome. The exit code and the result message's wParam must both be 1 on
// success and 0 on failure, and the terminated message must follow the result message.
TEST(PushThreadProc, SendsTheResultThenPostsTheEnd) {
    for (const bool success : {true, false}) {
        SCOPED_TRACE(success);
        Recorder dialog;
        Recorder progress;
        platform::Event stop(platform::Event::Mode::ManualReset);
        PushFileSet files{"/b.dcm", "/a.dcm"};
        PushRequest request(dialog.TargetRef(), progress.TargetRef(), &stop, &files, "10.0.0.5",
                            104);
        // Without these ids the performer's reports have no message to go out under, and the
        // progress checks below would fail.
        request.m_nStepMsg = PushStepMessage();
        request.m_nAddStringMsg = PushAddStringMessage();
        FakePusher pusher(success);
        request.m_pPusher = &pusher;
        // Starts at 99 so that a thread that never assigned the exit code cannot pass either
        // expectation.
        unsigned exitCode = 99;
        // The worker runs on its own thread while this thread pumps events, which is how the
        // posted messages reach the recorders.
        std::thread worker([&] { exitCode = PushThreadProc(&request); });
        modeltest::ProcessEventsUntil([&] { return dialog.received.size() == 2; });
        worker.join();
        EXPECT_EQ(exitCode, success ? 1u : 0u);
        EXPECT_EQ(pusher.seen, &request);
        EXPECT_EQ(dialog.received[0].id, PushResultMessage());
        EXPECT_EQ(dialog.received[0].wParam, success ? 1u : 0u);
        EXPECT_EQ(dialog.received[1].id, PushTerminatedMessage());
        // The performer's reports reached the progress window in the set's order.
        ASSERT_EQ(progress.received.size(), 4u);
        EXPECT_EQ(progress.received[0].id, PushAddStringMessage());
        EXPECT_EQ(std::any_cast<CString>(progress.received[0].payload), "/a.dcm");
        EXPECT_EQ(progress.received[1].id, PushStepMessage());
        EXPECT_EQ(std::any_cast<CString>(progress.received[2].payload), "/b.dcm");
    }
}

// Registering the same name again must give back the id each accessor returns.
TEST(PushMessages, AreRegisteredByName) {
    EXPECT_EQ(PushResultMessage(), platform::RegisterMessage("ZOVIRADI_UWM_PROCESS_RESULT_MSG"));
    EXPECT_EQ(PushTerminatedMessage(),
              platform::RegisterMessage("ZOVIRADI_UWM_PROCESS_TERMINATED_MSG"));
    EXPECT_EQ(PushAddStringMessage(),
              platform::RegisterMessage("QN_ZOVIRADIER_UWM_ADD_STRING_MSG"));
    EXPECT_EQ(PushStepMessage(), platform::RegisterMessage("QN_ZOVIRADIER_UWM_PROGRESS_STEP_MSG"));
    EXPECT_GE(PushResultMessage(), 0xC000u);
}

// The first octet becomes 127 when it is outside 1–255. A middle octet above 255 becomes 0, and
// the last above 255 becomes 1. Non-digits read as 0. Fewer than four parts are not read, and
// parts after the fourth are dropped.
TEST(PushDestination, AddressClamping) {
    struct Case {
        const char* text;
        const char* expected; // "" when the address is not read
    } cases[] = {
        {"10.0.0.5", "10.0.0.5"},   {"300.1.2.3", "127.1.2.3"},   {"0.1.2.3", "127.1.2.3"},
        {"10.0.0.999", "10.0.0.1"}, {"10.256.300.7", "10.0.0.7"}, {"1.2.3", ""},
        {"1.2.3.4.5", "1.2.3.4"},   {"a.b.c.d", "127.0.0.0"},     {"", ""},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.text);
        const auto octets = ParseDestinationAddress(c.text);
        // An unread address compares as the empty string.
        EXPECT_EQ(octets ? FormatDestinationAddress(*octets) : std::string(), c.expected);
    }
}

// Entries split on '|'. An entry without a port (B) is dropped, a repeated name keeps its first
// entry, an empty address is kept, and empty entries give nothing.
TEST(PushDestination, SavedListKeepsWholeEntriesAndFirstNames) {
    struct Case {
        const char* list;
        std::vector<std::pair<std::string, std::string>> expected;
    } cases[] = {
        {"A<=>10.0.0.5<=>104|B<=>10.0.0.6", {{"A", "A<=>10.0.0.5<=>104"}}},
        {"A<=>1.1.1.1<=>1|A<=>2.2.2.2<=>2|C<=><=>7", {{"A", "A<=>1.1.1.1<=>1"}, {"C", "C<=><=>7"}}},
        {"", {}},
        {"|||", {}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.list);
        std::vector<std::pair<std::string, std::string>> got;
        for (const SavedDestination& saved : ParseDestinationList(c.list)) {
            got.emplace_back(saved.name, saved.text);
        }
        EXPECT_EQ(got, c.expected);
    }
    // Joins the name, address and port with "<=>", the form that ParseDestinationList reads back.
    EXPECT_EQ(MakeDestinationText("PACS", "10.0.0.5", 104), "PACS<=>10.0.0.5<=>104");
}

} // namespace
