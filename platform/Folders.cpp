/*
 * Finds the user's data, runtime and private temporary folders from environment variables, falling
 * back to the password entry and /tmp, and creates them when missing. Paths lose trailing slashes,
 * MakeFolders builds missing parents with mode 0700, and IsPrivateFolder accepts only a real
 * folder of the effective user with no group or other access.
 */
#include "Folders.h"

#include <cerrno>
#include <climits>
#include <cstdlib>
#include <pwd.h>
#include <sys/stat.h>
#include <unistd.h>

namespace platform {
namespace {

std::string EnvOrEmpty(const char* name) {
    const char* v = std::getenv(name);
    return v ? std::string(v) : std::string();
}

std::string StripTrailingSlashes(std::string p) {
    // A lone "/" is kept; "/tmp//" becomes "/tmp".
    while (p.size() > 1 && p.back() == '/') {
        p.pop_back();
    }
    return p;
}

bool MakeFolders(const std::string& path, mode_t mode) {
    if (path.empty()) {
        return false;
    }
    struct stat st {};
    // lstat does not follow a link, so a link to a folder fails here.
    if (lstat(path.c_str(), &st) == 0) {
        return S_ISDIR(st.st_mode);
    }
    const size_t slash = path.find_last_of('/');
    // For "/a/b" the parent "/a" is made first; its slash at position 0 ends the recursion before
    // the root.
    if (slash != std::string::npos && slash > 0 && !MakeFolders(path.substr(0, slash), 0700)) {
        return false;
    }
    // EEXIST covers a folder made by someone else after the lstat.
    return mkdir(path.c_str(), mode) == 0 || errno == EEXIST;
}

std::string HomeFolder() {
    std::string home = EnvOrEmpty("HOME");
    if (home.empty()) {
        if (const passwd* pw = getpwuid(geteuid())) {
            home = pw->pw_dir ? pw->pw_dir : "";
        }
    }
    return StripTrailingSlashes(home);
}

} // namespace

std::string ProgramFilePath() {
    char buf[PATH_MAX + 1];
    const ssize_t n = readlink("/proc/self/exe", buf, PATH_MAX);
    if (n <= 0) {
        return {};
    }
    return std::string(buf, static_cast<size_t>(n));
}

bool IsPrivateFolder(const std::string& path) {
    struct stat st {};
    if (lstat(path.c_str(), &st) != 0) {
        return false;
    }
    return S_ISDIR(st.st_mode) && st.st_uid == geteuid() && (st.st_mode & 077) == 0;
}

std::string PrivateTempFolder() {
    std::string base = StripTrailingSlashes(EnvOrEmpty("TMPDIR"));
    if (base.empty()) {
        base = "/tmp";
    }
    const std::string folder = base + "/zentrovia-" + std::to_string(geteuid());
    // Only when the first mkdir fails for another reason, such as a missing base, is the base made
    // and mkdir retried.
    if (mkdir(folder.c_str(), 0700) != 0 && errno != EEXIST) {
        MakeFolders(base, 0700);
        if (mkdir(folder.c_str(), 0700) != 0 && errno != EEXIST) {
            return {};
        }
    }
    return IsPrivateFolder(folder) ? folder : std::string();
}

std::string UserDataFolder() {
    std::string folder = StripTrailingSlashes(EnvOrEmpty("XDG_DATA_HOME"));
    if (folder.empty()) {
        const std::string home = HomeFolder();
        if (home.empty()) {
            return {};
        }
        folder = home + "/.local/share";
    }
    return MakeFolders(folder, 0700) ? folder : std::string();
}

std::string RuntimeFolder() {
    const std::string runtime = StripTrailingSlashes(EnvOrEmpty("XDG_RUNTIME_DIR"));
    if (!runtime.empty() && IsPrivateFolder(runtime)) {
        return runtime;
    }
    return PrivateTempFolder();
}

} // namespace platform
