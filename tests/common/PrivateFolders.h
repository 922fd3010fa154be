// A private folder tree for one test process: HOME, TMPDIR, the XDG folders and the runtime
// folder pointed at fresh folders (mode 0700) below a new temporary folder, so that nothing
// the program writes reaches the user's own settings. Call before any thread starts.
#pragma once

#include <cstdlib>
#include <filesystem>
#include <string>
#include <sys/stat.h>
#include <unistd.h>

namespace testenv {

// The new root folder; empty when it could not be made (nothing was changed then).
inline std::string MakePrivateFolderTree(const std::string& prefix) {
    std::string base = std::filesystem::temp_directory_path().string() + "/" + prefix + "-XXXXXX";
    if (!::mkdtemp(base.data())) {
        return {};
    }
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
    return base;
}

} // namespace testenv
