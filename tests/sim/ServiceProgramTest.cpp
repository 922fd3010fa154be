// The demo's executable: its options, its ready line and its end on SIGTERM.
#include <gtest/gtest.h>

#include <csignal>
#include <fcntl.h>
#include <fstream>
#include <spawn.h>
#include <string>
#include <sys/wait.h>
#include <unistd.h>
#include <vector>

#include "HttpFetch.h"
#include "SimFixtures.h"
#include "sources/http/CHttpRetriever.h"
#include "tests/common/TestEnvironment.h"

extern char** environ;

using namespace simtest;

namespace {

// The executable started with args, its standard output on a pipe, its errors dropped.
class Program {
public:
    explicit Program(const std::vector<std::string>& args) {
        std::vector<char*> argv;
        std::string exe = ZR_REZED_SERVICE_EXE;
        argv.push_back(exe.data());
        m_args = args;
        for (std::string& arg : m_args) {
            argv.push_back(arg.data());
        }
        argv.push_back(nullptr);
        int out[2];
        if (pipe2(out, O_CLOEXEC) != 0) {
            return;
        }
        posix_spawn_file_actions_t actions;
        posix_spawn_file_actions_init(&actions);
        posix_spawn_file_actions_adddup2(&actions, out[1], STDOUT_FILENO);
        posix_spawn_file_actions_addopen(&actions, STDERR_FILENO, "/dev/null", O_WRONLY, 0);
        if (posix_spawn(&m_pid, exe.c_str(), &actions, nullptr, argv.data(), environ) != 0) {
            m_pid = -1;
        }
        posix_spawn_file_actions_destroy(&actions);
        close(out[1]);
        m_out = out[0];
    }
    ~Program() {
        if (m_pid > 0) {
            kill(m_pid, SIGKILL);
            Wait();
        }
        if (m_out >= 0) {
            close(m_out);
        }
    }
    Program(const Program&) = delete;
    Program& operator=(const Program&) = delete;

    // The first line of its output, without the line end; empty when it ended first.
    std::string ReadLine() {
        std::string line;
        char c = 0;
        while (read(m_out, &c, 1) == 1 && c != '\n') {
            line += c;
        }
        return line;
    }
    // Its exit status; -1 when it did not exit normally.
    int Wait() {
        int status = 0;
        const pid_t pid = m_pid;
        m_pid = -1;
        if (pid <= 0 || waitpid(pid, &status, 0) != pid) {
            return -1;
        }
        return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
    }
    int Stop() {
        kill(m_pid, SIGTERM);
        return Wait();
    }

private:
    std::vector<std::string> m_args;
    pid_t m_pid = -1;
    int m_out = -1;
};

TEST(ServiceProgramTest, RefusesBadOptions) {
    const std::string folder = Folder().path;
    struct Case {
        std::vector<std::string> args;
        int status;
    };
    const Case cases[] = {
        {{"--help"}, 0},
        {{}, 2},
        {{"--port", "0"}, 2},
        {{"--folder", folder, "--bogus", "x"}, 2},
        {{"--folder", folder, "--port", "80x"}, 2},
        {{"--folder", folder, "--port", "70000"}, 2},
        {{"--folder", folder, "--account", "nocolon"}, 2},
        {{"--folder", folder, "--account-code", "nobody:CODE"}, 2},
        {{"--folder", folder, "--code", "ONLYCODE"}, 2},
        {{"--folder", folder, "--accounts", folder + "/missing.txt"}, 2},
        {{"--folder", folder, "--cert", "cert.pem"}, 2},
        {{"--folder", folder, "--today", "2024-01-01"}, 2},
        {{"--folder"}, 2},
    };
    for (const Case& c : cases) {
        Program program(c.args);
        EXPECT_EQ(program.ReadLine(), c.args.empty() || c.args[0] != "--help"
                                          ? ""
                                          : "Usage: rezed-service --folder DIR [options]");
        EXPECT_EQ(program.Wait(), c.status) << testing::PrintToString(c.args);
    }
}

TEST(ServiceProgramTest, ServesTheFolderUntilTerminated) {
    const std::string accounts = testenv::MakeTempDir("program") + "/accounts.txt";
    std::ofstream(accounts) << "account alice:p&w +1%\naccount-code alice:AC-1\n";
    Program program({"--folder", Folder().path, "--port", "0", "--accounts", accounts, "--code",
                     "VCD-X:" + Folder().mrStudy, "--today", "20040826"});
    const std::string base = program.ReadLine();
    ASSERT_EQ(base.rfind("http://127.0.0.1:", 0), 0u) << base;

    EXPECT_EQ(Fetch(base + "/php/getRealAddress.php").body, base);
    const Fetched login =
        Fetch(base + "/php/ip_login.php",
              MakeFormBody({{"F1", "alice"}, {"F2", "p&w +1%"}, {"F3", "0"}, {"F4", "1"}}));
    EXPECT_NE(login.body.find("<ac>AC-1</ac>"), std::string::npos) << login.body;
    // "today" from the command line: the MR study is today's.
    const Fetched today = Fetch(base + "/php/ip_search.php", "filter=0&F4=1&AccessCode=AC-1");
    EXPECT_NE(today.body.find(Folder().mrStudy), std::string::npos);
    EXPECT_EQ(today.body.find(Folder().ctStudy), std::string::npos);
    const Fetched set = Fetch(base + "/ima4/getPatient.php", "access_code=VCD-X&study=x");
    EXPECT_TRUE(set.ok) << set.error;
    EXPECT_EQ(set.body.rfind("P|", 0), 0u) << set.body;

    EXPECT_EQ(program.Stop(), 0);
}

} // namespace
