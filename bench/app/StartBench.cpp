// How fast the program starts: the executable started offscreen with an empty profile until
// its main window is shown, against a bare Qt program of this bench that shows one empty
// QMainWindow offscreen; and a second start of the executable while the first runs, until it
// has exited, against the bare program's start to exit. Both programs announce a shown window
// the same way, by listening on a local socket (the executable's single-instance socket, made
// once its window is shown). Every side runs in fresh processes with a fresh profile and
// temporary folder, the sides alternating over the rounds; the parent prints the medians and
// the ratios against the goals.
#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <map>
#include <optional>
#include <string>
#include <thread>
#include <vector>

#include <fcntl.h>
#include <signal.h>
#include <spawn.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <QApplication>
#include <QLocalServer>
#include <QMainWindow>
#include <QTimer>

#include "Alternating.h"
#include "Options.h"
#include "Stats.h"

extern char** environ;

using Clock = std::chrono::steady_clock;

namespace {

using bench::Median;

constexpr int kRounds = 9;
constexpr const char* kSocketName = "zentrovia-rezed.instance";

// The bare program: one empty main window; with --exit it ends once the window is shown,
// else it listens on the socket like the executable and runs until it is stopped.
int RunBare(int argc, char** argv, bool exitAtOnce) {
    QApplication app(argc, argv);
    QMainWindow window;
    window.show();
    if (exitAtOnce) {
        QTimer::singleShot(0, &app, &QCoreApplication::quit);
        return QApplication::exec();
    }
    QLocalServer server;
    const std::string path = std::string(std::getenv("XDG_RUNTIME_DIR")) + "/" + kSocketName;
    QLocalServer::removeServer(QString::fromStdString(path));
    if (!server.listen(QString::fromStdString(path))) {
        return 1;
    }
    return QApplication::exec();
}

// A fresh folder tree for one process: empty profile, temporary and runtime folders.
struct Sandbox {
    std::string root;
    std::vector<std::string> environment;

    Sandbox() {
        std::string pattern = (std::filesystem::temp_directory_path() / "zr-start-XXXXXX").string();
        root = ::mkdtemp(pattern.data()) ? pattern : std::string();
        for (const char* sub : {"home", "tmp", "config", "data", "runtime"}) {
            ::mkdir((root + "/" + sub).c_str(), 0700);
        }
        for (char** e = environ; *e; ++e) {
            const std::string entry = *e;
            bool replaced = false;
            for (const char* name : {"HOME=", "TMPDIR=", "XDG_CONFIG_HOME=", "XDG_DATA_HOME=",
                                     "XDG_RUNTIME_DIR=", "QT_QPA_PLATFORM="}) {
                replaced = replaced || entry.rfind(name, 0) == 0;
            }
            if (!replaced) {
                environment.push_back(entry);
            }
        }
        environment.push_back("HOME=" + root + "/home");
        environment.push_back("TMPDIR=" + root + "/tmp");
        environment.push_back("XDG_CONFIG_HOME=" + root + "/config");
        environment.push_back("XDG_DATA_HOME=" + root + "/data");
        environment.push_back("XDG_RUNTIME_DIR=" + root + "/runtime");
        environment.push_back("QT_QPA_PLATFORM=offscreen");
    }
    ~Sandbox() {
        std::error_code ec;
        std::filesystem::remove_all(root, ec);
    }
    std::string Socket() const { return root + "/runtime/" + kSocketName; }

    pid_t Spawn(const std::vector<std::string>& arguments) const {
        std::vector<char*> argv;
        for (const std::string& a : arguments) {
            argv.push_back(const_cast<char*>(a.c_str()));
        }
        argv.push_back(nullptr);
        std::vector<char*> envp;
        for (const std::string& e : environment) {
            envp.push_back(const_cast<char*>(e.c_str()));
        }
        envp.push_back(nullptr);
        pid_t pid = 0;
        posix_spawn_file_actions_t actions;
        posix_spawn_file_actions_init(&actions);
        posix_spawn_file_actions_addopen(&actions, 1, "/dev/null", O_WRONLY, 0);
        posix_spawn_file_actions_addopen(&actions, 2, "/dev/null", O_WRONLY, 0);
        const int rc = posix_spawn(&pid, argv[0], &actions, nullptr, argv.data(), envp.data());
        posix_spawn_file_actions_destroy(&actions);
        return rc == 0 ? pid : -1;
    }
};

double Ms(Clock::duration d) {
    return std::chrono::duration<double, std::milli>(d).count();
}

// Starts the program and waits until its socket appears; the time from the start, or nothing
// when the process ended first or took longer than 30 s. The process keeps running.
std::optional<double> TimeUntilShown(const Sandbox& box, const std::vector<std::string>& args,
                                     pid_t& pid) {
    const auto start = Clock::now();
    pid = box.Spawn(args);
    if (pid <= 0) {
        return std::nullopt;
    }
    struct stat info {};
    while (::stat(box.Socket().c_str(), &info) != 0) {
        int status = 0;
        if (::waitpid(pid, &status, WNOHANG) == pid ||
            Clock::now() - start > std::chrono::seconds(30)) {
            return std::nullopt;
        }
        std::this_thread::sleep_for(std::chrono::microseconds(200));
    }
    return Ms(Clock::now() - start);
}

void Stop(pid_t pid) {
    if (pid > 0) {
        ::kill(pid, SIGKILL);
        int status = 0;
        ::waitpid(pid, &status, 0);
    }
}

// Starts the program and waits for its end; the time and whether it exited with status 0.
std::optional<double> TimeUntilExit(const Sandbox& box, const std::vector<std::string>& args) {
    const auto start = Clock::now();
    const pid_t pid = box.Spawn(args);
    if (pid <= 0) {
        return std::nullopt;
    }
    int status = 0;
    ::waitpid(pid, &status, 0);
    const double ms = Ms(Clock::now() - start);
    if (!WIFEXITED(status) || WEXITSTATUS(status) != 0) {
        return std::nullopt;
    }
    return ms;
}

std::optional<std::string> RunSide(const std::string& side, const std::string& app,
                                   const std::string& self) {
    Sandbox box;
    std::optional<double> ms;
    if (side == "app-shown" || side == "bare-shown") {
        pid_t pid = 0;
        ms = side == "app-shown" ? TimeUntilShown(box, {app}, pid)
                                 : TimeUntilShown(box, {self, "--bare"}, pid);
        Stop(pid);
    } else if (side == "app-second") {
        pid_t first = 0;
        if (TimeUntilShown(box, {app}, first)) {
            ms = TimeUntilExit(box, {app});
        }
        Stop(first);
    } else if (side == "bare-exit") {
        ms = TimeUntilExit(box, {self, "--bare-exit"});
    }
    if (!ms) {
        return std::nullopt;
    }
    return "ms=" + std::to_string(*ms);
}

} // namespace

int main(int argc, char** argv) {
    for (int i = 1; i < argc; ++i) {
        if (std::string(argv[i]) == "--bare") {
            return RunBare(argc, argv, false);
        }
        if (std::string(argv[i]) == "--bare-exit") {
            return RunBare(argc, argv, true);
        }
    }
    std::string app = bench::Option(argc, argv, "app");
    if (app.empty()) {
        app = ZR_APP_EXECUTABLE;
    }
    const std::string self = std::filesystem::canonical("/proc/self/exe").string();
    const std::string roundsText = bench::Option(argc, argv, "rounds");
    const int rounds = roundsText.empty() ? kRounds : std::max(1, std::atoi(roundsText.c_str()));
    const auto samples =
        bench::RunAlternating({"app-shown", "bare-shown", "app-second", "bare-exit"}, rounds,
                              [&](const std::string& side) { return RunSide(side, app, self); });
    if (!samples) {
        return 1;
    }
    const double shown = Median(samples->at("app-shown"));
    const double bare = Median(samples->at("bare-shown"));
    const double second = Median(samples->at("app-second"));
    const double bareExit = Median(samples->at("bare-exit"));
    std::printf("main window shown      %8.1f ms (bare QMainWindow %8.1f ms) ratio %.2f, goal "
                "<= 3 and <= 1000 ms: %s\n",
                shown, bare, shown / bare, shown <= 3 * bare && shown <= 1000 ? "met" : "NOT met");
    std::printf("second start exited    %8.1f ms (bare start to exit %8.1f ms) ratio %.2f, goal "
                "<= 2 and <= 300 ms: %s\n",
                second, bareExit, second / bareExit,
                second <= 2 * bareExit && second <= 300 ? "met" : "NOT met");
    return 0;
}
