/*
 * Holds the run's root folder, which the test main fills before any test runs, and builds per-test
 * folders and test-data paths under it.
 */
#include "TestEnvironment.h"

#include <atomic>
#include <cstdlib>
#include <stdexcept>
#include <sys/stat.h>

namespace testenv {

std::string& RootStorage() {
    static std::string root;
    return root;
}

const std::string& Root() {
    return RootStorage();
}

std::string MakeTempDir(const std::string& hint) {
    static std::atomic<int> counter{0};
    // The counter keeps names unique within one process: hint "t" gives work/t-1, then work/t-2.
    const std::string path = Root() + "/work/" + hint + "-" + std::to_string(++counter);
    ::mkdir((Root() + "/work").c_str(), 0700);
    if (::mkdir(path.c_str(), 0700) != 0) {
        throw std::runtime_error("cannot make " + path);
    }
    return path;
}

std::string PydicomFile(const std::string& name) {
    return std::string(ZR_PYDICOM_TEST_FILES) + "/" + name;
}

} // namespace testenv
