// The demo's executable: its options, its ready line and its end on SIGTERM.
#include <gtest/gtest.h>

#include <csignal>
#include <cstdlib>
#include <fcntl.h>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <spawn.h>
#include <string>
#include <sys/wait.h>
#include <unistd.h>
#include <vector>

#include "HttpFetch.h"
#include "SimFixtures.h"
#include "sources/CloudService.h"
#include "sources/http/CHttpRetriever.h"
#include "support/CBXRegistry.h"
#include "tests/common/TestEnvironment.h"

// Declared so that posix_spawn can hand this process's environment to the child.
extern char** environ;

using namespace simtest;

namespace {

// The executable started with args, its standard output on a pipe, its errors dropped.
class Program {
public:
    // The arguments are copied into m_args because posix_spawn takes mutable char pointers;
    // argv[0] is the executable path, and the list ends with nullptr.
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
        // If the pipe cannot be made, m_pid and m_out stay -1, so ReadLine returns "" and Wait
        // returns -1.
        if (pipe2(out, O_CLOEXEC) != 0) {
            return;
        }
        posix_spawn_file_actions_t actions;
        posix_spawn_file_actions_init(&actions);
        // The child's standard output becomes the pipe's write end. O_CLOEXEC keeps the original
        // ends out of the child, while the dup2 copy stays open in it.
        posix_spawn_file_actions_adddup2(&actions, out[1], STDOUT_FILENO);
        posix_spawn_file_actions_addopen(&actions, STDERR_FILENO, "/dev/null", O_WRONLY, 0);
        // After a failed spawn, m_pid is set to -1 so that neither Wait nor the destructor acts on
        // a process.
        if (posix_spawn(&m_pid, exe.c_str(), &actions, nullptr, argv.data(), environ) != 0) {
            m_pid = -1;
        }
        posix_spawn_file_actions_destroy(&actions);
        // The parent closes its write end so that read sees end of file once the child exits,
        // instead of blocking.
        close(out[1]);
        m_out = out[0];
    }
    ~Program() {
        // A child that is still running is killed outright and reaped, so a failed assertion
        // leaves no process behind.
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
        // Reads one byte at a time so that nothing after the first newline is taken from the pipe;
        // end of file or a read error also ends the line.
        while (read(m_out, &c, 1) == 1 && c != '\n') {
            line += c;
        }
        return line;
    }
    // Its exit status; -1 when it did not exit normally.
    int Wait() {
        int status = 0;
        // m_pid is cleared before waiting, so a second Wait, or the destructor after Stop, neither
        // signals nor waits again.
        const pid_t pid = m_pid;
        m_pid = -1;
        if (pid <= 0 || waitpid(pid, &status, 0) != pid) {
            return -1;
        }
        // A process ended by a signal counts as -1, so a 0 from Stop means the program exited
        // normally after SIGTERM.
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
    // Only --help exits with 0; every other case expects status 2. Refused are: no arguments, a
    // port of 0 without a folder, an unknown option, a port with trailing letters or out of range,
    // an account without a colon, a code for an unknown account, --code without a study, a missing
    // accounts file, --cert without --key, a dashed date and --folder without a value.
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
        // The first line is empty for every case except --help, because refused runs write nothing
        // to standard output and their errors go to /dev/null.
        EXPECT_EQ(program.ReadLine(), c.args.empty() || c.args[0] != "--help"
                                          ? ""
                                          : "Usage: rezed-service --folder DIR [options]");
        EXPECT_EQ(program.Wait(), c.status) << testing::PrintToString(c.args);
    }
}

TEST(ServiceProgramTest, ServesTheFolderUntilTerminated) {
    const std::string accounts = testenv::MakeTempDir("program") + "/accounts.txt";
    // The password holds '&', ' ', '+' and '%', which the sign-in form body must carry intact.
    std::ofstream(accounts) << "account alice:p&w +1%\naccount-code alice:AC-1\n";
    Program program({"--folder", Folder().path, "--port", "0", "--accounts", accounts, "--code",
                     "VCD-X:" + Folder().mrStudy, "--today", "20040826"});
    // The first output line is the base address that the requests below are sent to; "--port 0"
    // lets the program take any free port.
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

// A port that another service listens on is not shared: asked for it, the program ends with an
// error; without --port it falls back from the default port to a free one.
TEST(ServiceProgramTest, TakesAPortOfItsOwn) {
    Program first({"--folder", Folder().path, "--port", "0"});
    const std::string base = first.ReadLine();
    ASSERT_EQ(base.rfind("http://127.0.0.1:", 0), 0u) << base;
    const std::string port = base.substr(base.rfind(':') + 1);
    Program same({"--folder", Folder().path, "--port", port});
    // While the first program still runs, a second one asked for the same port prints no ready
    // line and exits with 2.
    EXPECT_EQ(same.ReadLine(), "");
    EXPECT_EQ(same.Wait(), 2);

    // The default port held, by this holder or by whatever already listens there.
    const std::string defaultBase = "http://127.0.0.1:" + std::to_string(kDefaultCloudPort);
    Program holder({"--folder", Folder().path, "--port", std::to_string(kDefaultCloudPort)});
    const std::string held = holder.ReadLine();
    // The holder may itself fail when something else already listens on the default port; either
    // way, that port is taken before the fallback run.
    EXPECT_TRUE(held.empty() || held == defaultBase) << held;
    Program fallback({"--folder", Folder().path});
    const std::string own = fallback.ReadLine();
    EXPECT_EQ(own.rfind("http://127.0.0.1:", 0), 0u) << own;
    // Without --port, the program must end up on a port that is neither the default one nor the
    // first program's.
    EXPECT_NE(own, defaultBase);
    EXPECT_NE(own, base);
    EXPECT_EQ(Fetch(own + "/php/getRealAddress.php").body, own);
    EXPECT_EQ(fallback.Stop(), 0);
}

TEST(ServiceProgramTest, ServesOverTlsWithACertificateAndKey) {
    const std::string folder = testenv::MakeTempDir("tls");
    const std::string cert = folder + "/cert.pem";
    const std::string key = folder + "/key.pem";
    const std::string command =
        "openssl req -x509 -newkey ec -pkeyopt ec_paramgen_curve:prime256v1 -nodes -days 2 "
        "-subj /CN=127.0.0.1 -addext subjectAltName=IP:127.0.0.1 -keyout '" +
        key + "' -out '" + cert + "' >/dev/null 2>&1";
    ASSERT_EQ(std::system(command.c_str()), 0);
    Program program({"--folder", Folder().path, "--port", "0", "--cert", cert, "--key", key,
                     "--account", "alice:pw", "--account-code", "alice:AC-1"});
    const std::string base = program.ReadLine();
    ASSERT_EQ(base.rfind("https://127.0.0.1:", 0), 0u) << base;

    // The program trusts the self-signed certificate through its setting, for this test only.
    struct TrustedCa {
        // The setting is written on construction and overwritten with an empty string on
        // destruction, which also runs when an assertion returns early from the test.
        explicit TrustedCa(const std::string& file) { Write(file); }
        ~TrustedCa() { Write(""); }
        static void Write(const std::string& file) {
            CBXRegistry(HKEY_CURRENT_USER, kHttpSettingsKey, true, false)
                .SetString(kHttpTrustedCaFileValue, file.c_str());
        }
    } trusted(cert);
    EXPECT_EQ(Fetch(base + "/php/getRealAddress.php").body, base);
    const Fetched search =
        Fetch(base + "/php/ip_search.php",
              MakeFormBody({{"filter", "3"}, {"F4", "1"}, {"AccessCode", "AC-1"}}));
    ASSERT_TRUE(search.ok) << search.error;
    // This is the address, under /docs/, of the MR study's first SOP Instance UID in set order;
    // the search answer must name it with ".dcm" in its T00041500 attribute.
    const std::string address = base + "/docs/" + *Folder().studies.at(Folder().mrStudy).begin();
    EXPECT_NE(search.body.find("T00041500=\"" + address + ".dcm\""), std::string::npos);
    const Fetched document = Download(address + ".dcm");
    ASSERT_TRUE(document.ok) << document.error;
    std::ifstream in(Folder().files.at(*Folder().studies.at(Folder().mrStudy).begin()),
                     std::ios::binary);
    EXPECT_EQ(document.body, std::string(std::istreambuf_iterator<char>(in), {}));
    EXPECT_EQ(program.Stop(), 0);
}

TEST(ServiceProgramTest, PreviewsCompressedImagesWithTheDecodersItRegisters) {
    namespace fs = std::filesystem;
    for (const char* name :
         {"SC_rgb_jpeg_dcmtk.dcm", "MR_small_jpeg_ls_lossless.dcm", "MR_small_RLE.dcm"}) {
        // Each file gets a fresh folder and its own program run, so the catalog holds exactly that
        // one document.
        const fs::path folder = testenv::MakeTempDir("compressed");
        fs::copy_file(testenv::PydicomFile(name), folder / name);
        const rezed::StudyCatalog catalog = rezed::StudyCatalog::FromFolder(folder.string());
        ASSERT_EQ(catalog.CountDocuments(), 1u) << name;
        const rezed::CatalogDocument& document =
            catalog.Patients().at(0).studies.at(0).series.at(0).documents.at(0);

        Program program({"--folder", folder.string(), "--port", "0"});
        const std::string base = program.ReadLine();
        ASSERT_FALSE(base.empty()) << name;
        // The preview address is the document's key followed by "_s.jpg", and its body must start
        // with the JPEG start-of-image marker.
        const Fetched preview = Download(base + "/docs/" + document.key + "_s.jpg");
        ASSERT_TRUE(preview.ok) << name << ": " << preview.error;
        ASSERT_GE(preview.body.size(), 4u);
        EXPECT_EQ(preview.body.substr(0, 3), "\xFF\xD8\xFF") << name;
        EXPECT_EQ(program.Stop(), 0);
    }
}

} // namespace
