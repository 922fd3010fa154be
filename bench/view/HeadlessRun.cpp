/*
 * Runs the selected benchmarks inside an offscreen Qt application with the image-view module
 * started around them, and runs this same executable again in a child process whose standard
 * output comes back through a pipe. RunHeadless builds the application first, starts the module,
 * runs and shuts down the benchmarks, stops the module, and then removes the fixture folder.
 * RunSelf forks, points the child's stdout at the pipe, can pin the child to two processors, and
 * execs /proc/self/exe; the parent reads to end of file and only then reaps the child.
 */
#include "HeadlessRun.h"

#include <sched.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <filesystem>
#include <system_error>

#include <QApplication>

#include "view/IDicomImageView.h"

namespace bench {

int RunHeadless(int argc, char** argv, benchmark::BenchmarkReporter& reporter,
                const std::string& (*folder)()) {
    ::setenv("QT_QPA_PLATFORM", "offscreen", 0);
    // The application lives to the end of the function, so it is built before DIVInitialize and
    // still exists when DIVTerminate runs.
    QApplication application(argc, argv);
    DIVInitialize();
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks(&reporter);
    benchmark::Shutdown();
    DIVTerminate();
    if (!folder().empty()) {
        std::error_code ignored;
        std::filesystem::remove_all(folder(), ignored);
    }
    return 0;
}

std::optional<std::string> RunSelf(const std::vector<std::string>& args, bool twoCores) {
    int out[2];
    if (::pipe(out) != 0) {
        return std::nullopt;
    }
    const pid_t child = ::fork();
    if (child < 0) {
        ::close(out[0]);
        ::close(out[1]);
        return std::nullopt;
    }
    if (child == 0) {
        ::dup2(out[1], STDOUT_FILENO);
        ::close(out[0]);
        ::close(out[1]);
        if (twoCores) {
            cpu_set_t cpus;
            CPU_ZERO(&cpus);
            CPU_SET(0, &cpus);
            CPU_SET(1, &cpus);
            ::sched_setaffinity(0, sizeof cpus, &cpus);
        }
        std::vector<char*> argv;
        std::string self = "/proc/self/exe";
        argv.push_back(self.data());
        // execv takes non-const char pointers, so the arguments are copied into strings that live
        // until the exec.
        std::vector<std::string> copies = args;
        for (std::string& arg : copies) {
            argv.push_back(arg.data());
        }
        argv.push_back(nullptr);
        ::execv(self.c_str(), argv.data());
        ::_exit(127);
    }
    ::close(out[1]);
    std::string text;
    char buffer[4096];
    for (;;) {
        const ssize_t n = ::read(out[0], buffer, sizeof buffer);
        if (n > 0) {
            text.append(buffer, static_cast<std::size_t>(n));
        } else if (n == 0 || errno != EINTR) {
            break;
        }
    }
    ::close(out[0]);
    int status = 0;
    while (::waitpid(child, &status, 0) < 0 && errno == EINTR) {
    }
    // A child killed by a signal or exiting with non-zero gives no result, and the text already
    // read is dropped.
    if (!WIFEXITED(status) || WEXITSTATUS(status) != 0) {
        return std::nullopt;
    }
    return text;
}

} // namespace bench
