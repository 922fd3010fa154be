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

#include "PrivateFolders.h"
#include "SanitizerOptions.h"
#include "TestEnvironment.h"
#include "sources/net/DicomNetworkProcess.h"

#ifdef ZR_TEST_WIDGETS
#include "platform/WidgetMessageBox.h"
#endif

namespace testenv {
std::string& RootStorage();
}

int main(int argc, char** argv) {
    // libcurl's global state is set up once, before any thread exists.
    if (curl_global_init(CURL_GLOBAL_DEFAULT) != CURLE_OK) {
        return 2;
    }
    // Also before any thread: Nagle off for DICOM associations, the toolkit's log discarded.
    SetUpDicomNetworkProcess();
    ::testing::InitGoogleTest(&argc, argv);

    const std::string base = testenv::MakePrivateFolderTree("zr-test");
    if (base.empty()) {
        return 2;
    }
    testenv::RootStorage() = base;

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
