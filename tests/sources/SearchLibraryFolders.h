// The folder the stand-in search library answers about in the tests.
#pragma once

#include <filesystem>
#include <string>

#include "tests/common/TestEnvironment.h"

// A copy of pydicom's three dicomdirtests study folders: 2 patients, 6 studies, 13 series.
inline std::string StudyFolders() {
    static const std::string folder = [] {
        const std::string copy = testenv::MakeTempDir("studies");
        const std::string source = std::string(ZR_PYDICOM_TEST_FILES) + "/dicomdirtests/";
        for (const char* name : {"77654033", "98892001", "98892003"}) {
            std::filesystem::copy(source + name, copy + "/" + name,
                                  std::filesystem::copy_options::recursive);
        }
        return copy;
    }();
    return folder;
}
