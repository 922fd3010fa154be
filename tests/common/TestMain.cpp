// Test main: gives the run a private folder tree and an application object, then runs the
// tests (offscreen unless the caller chose a platform). Built with ZR_TEST_WIDGETS, it installs
// the widget message boxes first, as the program's application base does.
#include <QApplication>
#include <cstdlib>
#include <curl/curl.h>
#include <filesystem>
#include <gtest/gtest.h>
#include <string>
#include <sys/stat.h>
#include <unistd.h>

#include "TestEnvironment.h"
#include "sources/net/DicomNetworkProcess.h"

#ifdef ZR_TEST_WIDGETS
#include "platform/WidgetMessageBox.h"
#endif

namespace testenv {
std::string& RootStorage();
}

// Sanitizer options of every test program; the environment's *SAN_OPTIONS still override.
extern "C" {
__attribute__((used, visibility("default"))) const char* __asan_default_options() {
    return "detect_leaks=1:strict_string_checks=1:detect_stack_use_after_return=1:"
           "check_initialization_order=1";
}
__attribute__((used, visibility("default"))) const char* __lsan_default_options() {
    return "suppressions=" ZR_SOURCE_DIR "/tools/lsan.supp:print_suppressions=0";
}
__attribute__((used, visibility("default"))) const char* __ubsan_default_options() {
    return "print_stacktrace=1:halt_on_error=1";
}
__attribute__((used, visibility("default"))) const char* __tsan_default_options() {
    return "suppressions=" ZR_SOURCE_DIR "/tools/tsan.supp:halt_on_error=1:second_deadlock_stack=1";
}
}

int main(int argc, char** argv) {
    // libcurl's global state is set up once, before any thread exists.
    if (curl_global_init(CURL_GLOBAL_DEFAULT) != CURLE_OK) {
        return 2;
    }
    // Also before any thread: Nagle off for DICOM associations, the toolkit's log discarded.
    SetUpDicomNetworkProcess();
    ::testing::InitGoogleTest(&argc, argv);

    std::string base = std::filesystem::temp_directory_path().string() + "/zr-test-XXXXXX";
    if (!::mkdtemp(base.data())) {
        return 2;
    }
    testenv::RootStorage() = base;
    for (const char* sub : {"home", "tmp", "config", "data", "runtime", "cache"}) {
        ::mkdir((base + "/" + sub).c_str(), 0700);
    }
    ::setenv("HOME", (base + "/home").c_str(), 1);
    ::setenv("TMPDIR", (base + "/tmp").c_str(), 1);
    ::setenv("XDG_CONFIG_HOME", (base + "/config").c_str(), 1);
    ::setenv("XDG_DATA_HOME", (base + "/data").c_str(), 1);
    ::setenv("XDG_RUNTIME_DIR", (base + "/runtime").c_str(), 1);
    ::setenv("XDG_CACHE_HOME", (base + "/cache").c_str(), 1);
    ::setenv("QT_QPA_PLATFORM", "offscreen", 0);

    int result = 0;
    {
        QApplication app(argc, argv);
#ifdef ZR_TEST_WIDGETS
        platform::InstallWidgetMessageBoxes();
#endif
        result = RUN_ALL_TESTS();
    }
    std::error_code ec;
    std::filesystem::remove_all(base, ec);
    curl_global_cleanup();
    return result;
}
