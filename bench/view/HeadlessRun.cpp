#include "HeadlessRun.h"

#include <cstdlib>
#include <filesystem>
#include <system_error>

#include <QApplication>

#include "view/IDicomImageView.h"

namespace bench {

int RunHeadless(int argc, char** argv, benchmark::BenchmarkReporter& reporter,
                const std::string& (*folder)()) {
    ::setenv("QT_QPA_PLATFORM", "offscreen", 0);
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

} // namespace bench
