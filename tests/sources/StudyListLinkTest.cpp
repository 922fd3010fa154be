// The study-list companion link against the companion stand-in listening on the link's socket.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <poll.h>
#include <signal.h>
#include <spawn.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <mutex>
#include <string>
#include <thread>
#include <utility>
#include <vector>

#include "StudyListCompanion.h"
#include "res/StringTable.h"
#include "sources/link/CCommunicator.h"
#include "support/PathUtils.h"

namespace {

// The boxes the link showed, as (id, text).
class Boxes {
public:
    // Appends each box under the lock, so links used from several threads can report at the same
    // time; the Boxes object must outlive every link that uses its handler.
    LinkBoxHandler Handler() {
        return [this](unsigned id, const CString& text) {
            std::lock_guard lock(m_mutex);
            m_boxes.emplace_back(id, text.str());
        };
    }
    std::vector<std::pair<unsigned, std::string>> Shown() {
        std::lock_guard lock(m_mutex);
        return m_boxes;
    }

private:
    std::mutex m_mutex;
    std::vector<std::pair<unsigned, std::string>> m_boxes;
};

// Splits at every '|', with no escaping. "SAVE_ANNOTATION|a|b" gives three fields, "a||b" gives
// three with an empty middle one, and a text without a bar gives one field.
std::vector<std::string> Fields(const std::string& message) {
    std::vector<std::string> fields;
    std::size_t start = 0;
    for (std::size_t bar = message.find('|'); bar != std::string::npos;
         bar = message.find('|', start)) {
        fields.push_back(message.substr(start, bar - start));
        start = bar + 1;
    }
    fields.push_back(message.substr(start));
    return fields;
}

class StudyListLinkTest : public ::testing::Test {
protected:
    // Each test starts its own companion on the link's socket path, after checking that the path
    // is not empty.
    void SetUp() override {
        ASSERT_FALSE(CNamedPipe::PipePath(kStudyListPipeName).empty());
        ASSERT_TRUE(m_companion.Start(CNamedPipe::PipePath(kStudyListPipeName)));
    }

    companion::StudyListCompanion m_companion;
    Boxes m_boxes;
};

// The two reports carry a file path in their third field instead of their text; the checks below
// read that file back.
TEST_F(StudyListLinkTest, EachOperationSendsItsMessageOnAConnectionOfItsOwn) {
    CCommunicator link(m_boxes.Handler());
    link.SaveAnnotation("ann");
    link.SaveDictation("first", "second");
    link.SaveReport("save-arg", "report one");
    link.UpdateReport("update-arg", "report two");
    const auto messages = m_companion.WaitForMessages(4);
    ASSERT_EQ(messages.size(), 4u);
    EXPECT_EQ(m_companion.Connections(), 4u);
    EXPECT_EQ(messages[0], "SAVE_ANNOTATION|ann");
    EXPECT_EQ(messages[1], "SAVE_DICTATION|first|second");
    struct Report {
        std::string message;
        const char* keyword;
        const char* argument;
        const char* text;
    };
    const Report reports[] = {{messages[2], "SAVE_REPORT", "save-arg", "report one"},
                              {messages[3], "UPDATE_REPORT", "update-arg", "report two"}};
    for (const Report& report : reports) {
        const auto fields = Fields(report.message);
        ASSERT_EQ(fields.size(), 3u) << report.message;
        EXPECT_EQ(fields[0], report.keyword);
        EXPECT_EQ(fields[1], report.argument);
        // Left for the companion: in the private temporary folder, readable by the user only.
        EXPECT_EQ(fields[2].rfind(GetTempFolder(), 0), 0u) << fields[2];
        EXPECT_EQ(fields[2].substr(fields[2].size() - 4), ".txt");
        EXPECT_EQ(ReadFileToString(fields[2]), report.text);
        struct stat info {};
        ASSERT_EQ(::stat(fields[2].c_str(), &info), 0);
        // Masking with 077 keeps the group and other permission bits; zero means only the owner
        // can access the file.
        EXPECT_EQ(info.st_mode & 077, 0u);
    }
    // Each report must get a file of its own.
    EXPECT_NE(Fields(messages[2])[2], Fields(messages[3])[2]);
    EXPECT_TRUE(m_boxes.Shown().empty());
}

// The bar is not escaped, so a receiver that splits at bars sees three fields instead of two.
TEST_F(StudyListLinkTest, ABarInAnArgumentIsSentAsItIs) {
    CCommunicator link(m_boxes.Handler());
    link.SaveAnnotation("a|b");
    const auto messages = m_companion.WaitForMessages(1);
    ASSERT_EQ(messages.size(), 1u);
    EXPECT_EQ(messages[0], "SAVE_ANNOTATION|a|b");
    EXPECT_EQ(Fields(messages[0]).size(), 3u);
}

TEST_F(StudyListLinkTest, AnEmptyReportStillGetsItsFile) {
    CCommunicator link(m_boxes.Handler());
    link.SaveReport("arg", "");
    const auto messages = m_companion.WaitForMessages(1);
    ASSERT_EQ(messages.size(), 1u);
    const auto fields = Fields(messages[0]);
    ASSERT_EQ(fields.size(), 3u);
    struct stat info {};
    ASSERT_EQ(::stat(fields[2].c_str(), &info), 0) << fields[2];
    // The file must exist even when the text is empty, with a size of 0.
    EXPECT_EQ(info.st_size, 0);
}

// Two threads each send 40 dictations with 64 KiB of text. Every message must arrive with exactly
// three fields and the full text, so none was cut or mixed with another. The 80 first arguments,
// a0 to a39 and b0 to b39, must all differ, so none arrived twice.
TEST_F(StudyListLinkTest, MessagesOfTwoThreadsArriveWholeOneAfterTheOther) {
    CCommunicator link(m_boxes.Handler());
    constexpr int kEach = 40;
    const std::string bulk(64 * 1024, 'x');
    auto send = [&](const std::string& who) {
        for (int i = 0; i < kEach; ++i) {
            link.SaveDictation(who + std::to_string(i), bulk);
        }
    };
    std::thread a(send, "a");
    std::thread b(send, "b");
    a.join();
    b.join();
    const auto messages = m_companion.WaitForMessages(2 * kEach);
    ASSERT_EQ(messages.size(), 2u * kEach);
    std::vector<std::string> firsts;
    for (const std::string& message : messages) {
        const auto fields = Fields(message);
        ASSERT_EQ(fields.size(), 3u);
        EXPECT_EQ(fields[0], "SAVE_DICTATION");
        EXPECT_EQ(fields[2], bulk);
        firsts.push_back(fields[1]);
    }
    std::sort(firsts.begin(), firsts.end());
    EXPECT_EQ(std::adjacent_find(firsts.begin(), firsts.end()), firsts.end());
    EXPECT_TRUE(m_boxes.Shown().empty());
}

// With nothing listening, each operation shows one box, in call order, with its own string id.
TEST(StudyListLinkWithoutCompanionTest, EachOperationTellsThatNobodyAnswers) {
    Boxes boxes;
    CCommunicator link(boxes.Handler());
    link.SaveAnnotation("a");
    link.SaveReport("r", "text");
    link.UpdateReport("u", "text");
    link.SaveDictation("d", "e");
    const auto shown = boxes.Shown();
    const std::vector<unsigned> expectedIds = {
        res::kIdsLinkAnnotationNotResponding, res::kIdsLinkSaveReportNotResponding,
        res::kIdsLinkUpdateReportNotResponding, res::kIdsLinkDictationNotResponding};
    ASSERT_EQ(shown.size(), expectedIds.size());
    for (std::size_t i = 0; i < shown.size(); ++i) {
        EXPECT_EQ(shown[i].first, expectedIds[i]);
        std::string prefix = *res::FindString(expectedIds[i]);
        // The message is cut where "%1" starts; if there is no "%1", find returns npos and the
        // whole string is kept.
        prefix = prefix.substr(0, prefix.find("%1"));
        ASSERT_EQ(shown[i].second.rfind(prefix, 0), 0u) << shown[i].second;
        // The system's reason follows: no socket file.
        EXPECT_EQ(shown[i].second.substr(prefix.size()), std::strerror(ENOENT));
    }
}

// The companion stand-in as a program, its output read through a pipe.
class CompanionProgram {
public:
    // The child's standard output is duplicated onto the pipe's write end, and the child closes
    // the read end. The parent closes the write end, so a read returns end-of-file once the child
    // exits. When the spawn fails, m_pid is 0 and no kill is attempted; when pipe fails, m_fd
    // stays -1.
    CompanionProgram() {
        int fds[2];
        if (::pipe(fds) != 0) {
            return;
        }
        posix_spawn_file_actions_t actions;
        posix_spawn_file_actions_init(&actions);
        posix_spawn_file_actions_adddup2(&actions, fds[1], 1);
        posix_spawn_file_actions_addclose(&actions, fds[0]);
        char* argv[] = {const_cast<char*>(ZR_STUDYLIST_COMPANION), nullptr};
        if (::posix_spawn(&m_pid, ZR_STUDYLIST_COMPANION, &actions, nullptr, argv, environ) != 0) {
            m_pid = 0;
        }
        posix_spawn_file_actions_destroy(&actions);
        ::close(fds[1]);
        m_fd = fds[0];
    }
    // Killed and then reaped with waitpid.
    ~CompanionProgram() {
        if (m_pid > 0) {
            ::kill(m_pid, SIGKILL);
            int status = 0;
            ::waitpid(m_pid, &status, 0);
        }
        if (m_fd >= 0) {
            ::close(m_fd);
        }
    }
    CompanionProgram(const CompanionProgram&) = delete;
    CompanionProgram& operator=(const CompanionProgram&) = delete;

    // The next line it printed; empty when it printed none within 20 s (a bound, not a
    // measurement) or ended.
    std::string ReadLine() {
        while (true) {
            // Bytes after the newline stay in m_buffer for the next call.
            const std::size_t end = m_buffer.find('\n');
            if (end != std::string::npos) {
                std::string line = m_buffer.substr(0, end);
                m_buffer.erase(0, end + 1);
                return line;
            }
            pollfd wait{m_fd, POLLIN, 0};
            if (m_fd < 0 || ::poll(&wait, 1, 20000) <= 0) {
                return std::string();
            }
            char chunk[4096];
            const ssize_t got = ::read(m_fd, chunk, sizeof chunk);
            // Zero means end-of-file, which happens once the child has exited and the write end is
            // closed.
            if (got <= 0) {
                return std::string();
            }
            m_buffer.append(chunk, static_cast<std::size_t>(got));
        }
    }

private:
    pid_t m_pid = 0;
    int m_fd = -1;
    std::string m_buffer;
};

// The program's first line must name the socket path; then each message must appear as one line,
// in the order sent, with bars kept as they are.
TEST(StudyListCompanionProgramTest, PrintsEachMessageTheLinkSends) {
    CompanionProgram program;
    const std::string ready = program.ReadLine();
    ASSERT_EQ(ready, "listening on " + CNamedPipe::PipePath(kStudyListPipeName));
    Boxes boxes;
    CCommunicator link(boxes.Handler());
    link.SaveAnnotation("from|the test");
    link.SaveDictation("one", "two");
    EXPECT_EQ(program.ReadLine(), "SAVE_ANNOTATION|from|the test");
    EXPECT_EQ(program.ReadLine(), "SAVE_DICTATION|one|two");
    EXPECT_TRUE(boxes.Shown().empty());
}

} // namespace
