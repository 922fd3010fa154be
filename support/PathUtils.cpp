/*
 * Builds the program's folder paths from platform queries, joins and splits path texts, and wraps
 * POSIX calls for file tests, folder creation and removal, whole-file reads and writes, and folder
 * listing. Every join goes through EnsureTrailingBackslash, so "/" is added only where the left
 * part does not already end in a separator. Every split goes through SplitPath, which takes the
 * text after the last "/" or "\" as the file part. GetProgramDataFolder asks for its folder to be
 * created on each call before returning it. None of these functions keeps state between calls.
 */
#include "PathUtils.h"

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <dirent.h>
#include <fcntl.h>
#include <fnmatch.h>
#include <sys/stat.h>
#include <unistd.h>
#include <vector>

#include "platform/CString.h"
#include "platform/FolderContents.h"
#include "platform/Folders.h"

namespace {

// Longest file part SplitPath accepts; a longer last part makes ExtractFileName,
// ExtractFileBaseName and ExtractFileDirectory all return an empty text, the folder included.
constexpr std::size_t kMaxNameLength = 255;

// Both slash kinds end a folder part, so backslash paths split the same way, though joining only
// ever adds "/".
bool IsSeparator(char c) {
    return c == '/' || c == '\\';
}

// The three pieces put back together give the path again: directory keeps its trailing separator
// and extension keeps its leading dot.
struct PathParts {
    std::string directory;
    std::string name;
    std::string extension;
};

// Folder (with its separator), name and extension from the last dot of the last part.
bool SplitPath(const std::string& path, PathParts& parts) {
    // Scans from the end for the last separator; with none, nameStart stays 0, directory is empty
    // and the whole path is the file part. Example: "a/b.c" stops at i = 2, so nameStart = 2 and
    // file = "b.c".
    size_t nameStart = 0;
    for (size_t i = path.size(); i > 0; --i) {
        if (IsSeparator(path[i - 1])) {
            nameStart = i;
            break;
        }
    }
    std::string file = path.substr(nameStart);
    // Checked before parts is written, so a rejected path leaves parts as the caller had it.
    if (file.size() > kMaxNameLength) {
        return false;
    }
    parts.directory = path.substr(0, nameStart);
    // The last dot decides: "x.tar.gz" gives name "x.tar" and extension ".gz"; ".profile" gives an
    // empty name and extension ".profile"; "name." gives extension ".".
    const size_t dot = file.rfind('.');
    if (dot == std::string::npos) {
        parts.name = std::move(file);
        parts.extension.clear();
    } else {
        parts.name = file.substr(0, dot);
        parts.extension = file.substr(dot);
    }
    return true;
}

} // namespace

std::string GetModulePath() {
    return platform::ProgramFilePath();
}

std::string GetModuleDirectory() {
    const std::string path = GetModulePath();
    // Only "/" is searched here, and the slash is kept: "/opt/app/run" gives "/opt/app/".
    const size_t slash = path.find_last_of('/');
    return slash == std::string::npos ? std::string() : path.substr(0, slash + 1);
}

int GetModuleDirectoryToBuffer(char* buffer, std::size_t size) {
    const std::string dir = GetModuleDirectory();
    // Fails when buffer is null, the folder is unknown, or size cannot hold the text plus its
    // terminating zero; buffer is then left unchanged. Example: "/opt/" has 5 bytes and needs size
    // 6 or more.
    if (!buffer || dir.empty() || dir.size() + 1 > size) {
        return 0;
    }
    std::memcpy(buffer, dir.c_str(), dir.size() + 1);
    return 1;
}

std::string GetTempFolder() {
    const std::string folder = platform::PrivateTempFolder();
    // An empty result stays empty so the failure shows, instead of turning into "/".
    return folder.empty() ? folder : folder + "/";
}

std::string GetCommonAppDataFolder() {
    return platform::UserDataFolder();
}

std::string GetProgramDataFolder() {
    // The program file's base name (no folder, no extension) becomes the subfolder; the empty
    // third part keeps JoinPath from adding a separator, which EnsureTrailingBackslash adds
    // afterwards. The text is returned whatever CreateDirectoryTree reports.
    const std::string folder =
        JoinPath(GetCommonAppDataFolder(), ExtractFileBaseName(GetModulePath()), std::string());
    CreateDirectoryTree(folder.c_str());
    return EnsureTrailingBackslash(folder);
}

// An empty text stays empty, so joining onto an empty first part yields a relative path with no
// leading "/".
std::string EnsureTrailingBackslash(const std::string& text) {
    if (text.empty() || IsSeparator(text.back())) {
        return text;
    }
    return text + "/";
}

std::string JoinPath(const std::string& first, const std::string& second,
                     const std::string& third) {
    // Examples: ("a", "b", "c") gives "a/b/c"; ("a/", "b", "") gives "a/b"; ("a", "", "c") gives
    // "a/" and then "a/c".
    std::string result = EnsureTrailingBackslash(first) + second;
    if (!third.empty()) {
        result = EnsureTrailingBackslash(result) + third;
    }
    return result;
}

// Null pointers count as empty parts.
std::string JoinPath(const char* first, const char* second, const char* third) {
    return JoinPath(std::string(first ? first : ""), std::string(second ? second : ""),
                    std::string(third ? third : ""));
}

// sub is appended under name: ("data", "x.ini") gives the module folder followed by "data/x.ini".
std::string MakeModulePath(const std::string& name, const std::string& sub) {
    return JoinPath(GetModuleDirectory(), name, sub);
}

std::string MakeModulePath(const char* name, const char* sub) {
    return MakeModulePath(std::string(name ? name : ""), std::string(sub ? sub : ""));
}

// When the temporary folder is unknown, the result is name (and sub) alone, relative to the
// current folder.
std::string MakeTempPath(const std::string& name, const std::string& sub) {
    return JoinPath(GetTempFolder(), name, sub);
}

std::string MakeProgramDataPath(const std::string& name, const std::string& sub) {
    return JoinPath(GetProgramDataFolder(), name, sub);
}

std::string MakeProgramDataPath(const char* name, const char* sub) {
    return MakeProgramDataPath(std::string(name ? name : ""), std::string(sub ? sub : ""));
}

std::string ExtractFileName(const std::string& path) {
    PathParts parts;
    return SplitPath(path, parts) ? parts.name + parts.extension : std::string();
}

std::string ExtractFileBaseName(const std::string& path) {
    PathParts parts;
    return SplitPath(path, parts) ? parts.name : std::string();
}

std::string ExtractFileDirectory(const std::string& path) {
    PathParts parts;
    return SplitPath(path, parts) ? parts.directory : std::string();
}

bool IsExistingFile(const char* path) {
    struct stat st {};
    // stat follows symlinks, so a link to a folder counts as a folder here and not as a file; null
    // or empty paths are false.
    return path && *path && stat(path, &st) == 0 && !S_ISDIR(st.st_mode);
}

bool IsExistingDirectory(const char* path) {
    struct stat st {};
    return path && *path && stat(path, &st) == 0 && S_ISDIR(st.st_mode);
}

bool CreateDirectoryTree(const char* path) {
    if (!path || !*path) {
        return false;
    }
    std::string target(path);
    // Trailing slashes are stripped so mkdir and the parent search see the last part, but a lone
    // "/" is kept.
    while (target.size() > 1 && target.back() == '/') {
        target.pop_back();
    }
    if (IsExistingDirectory(target.c_str())) {
        return true;
    }
    // The 0777 mode is reduced by the process umask.
    if (mkdir(target.c_str(), 0777) == 0) {
        return true;
    }
    // EEXIST can mean a non-folder with that name, or a folder made by someone else meanwhile; the
    // second look tells them apart.
    if (errno == EEXIST) {
        return IsExistingDirectory(target.c_str());
    }
    if (errno != ENOENT) {
        return false;
    }
    // A path with no "/", or whose parent is the root, has no parent to create, so ENOENT ends
    // there. Example: "/a/b/c" with only "/a" present fails with ENOENT, recursion creates "/a/b",
    // then "/a/b/c" is made.
    const size_t slash = target.find_last_of('/');
    if (slash == std::string::npos || slash == 0) {
        return false;
    }
    if (!CreateDirectoryTree(target.substr(0, slash).c_str())) {
        return false;
    }
    // The retry may meet a folder made by another process meanwhile; finding it there counts as
    // success.
    return mkdir(target.c_str(), 0777) == 0 || IsExistingDirectory(target.c_str());
}

bool DeleteDirectoryTree(const char* path) {
    // The contents go first through platform::DeleteFolderContents; rmdir only removes an empty
    // folder.
    if (!path || !*path || !platform::DeleteFolderContents(path)) {
        return false;
    }
    std::string folder(path);
    while (folder.size() > 1 && folder.back() == '/') {
        folder.pop_back();
    }
    return rmdir(folder.c_str()) == 0;
}

std::string ReadFileToString(const std::string& path) {
    // O_CLOEXEC keeps the descriptor out of any program started meanwhile.
    const int fd = open(path.c_str(), O_RDONLY | O_CLOEXEC);
    if (fd < 0) {
        return {};
    }
    // A regular file is read into one buffer of its size; whatever else (or a file that grows
    // meanwhile) is appended in blocks.
    std::string data;
    struct stat info {};
    if (fstat(fd, &info) == 0 && S_ISREG(info.st_mode) && info.st_size > 0) {
        data.resize(static_cast<size_t>(info.st_size));
        size_t filled = 0;
        while (filled < data.size()) {
            const ssize_t n = read(fd, data.data() + filled, data.size() - filled);
            if (n < 0 && errno == EINTR) {
                continue;
            }
            // A zero read is end of file (the file shrank); an error other than EINTR also stops
            // here.
            if (n <= 0) {
                break;
            }
            filled += static_cast<size_t>(n);
        }
        data.resize(filled);
        // A short read ends the whole read: the bytes got so far are returned without trying the
        // block loop.
        if (filled < static_cast<size_t>(info.st_size)) {
            close(fd);
            return data;
        }
    }
    // The block loop also runs after a full sized read, so bytes appended after fstat are still
    // picked up; it is the only path for empty and non-regular files.
    char buf[65536];
    for (;;) {
        const ssize_t n = read(fd, buf, sizeof buf);
        if (n < 0 && errno == EINTR) {
            continue;
        }
        if (n <= 0) {
            break;
        }
        data.append(buf, static_cast<size_t>(n));
    }
    close(fd);
    return data;
}

bool WriteBufferToFile(const std::string& path, const void* data, std::size_t size) {
    // O_TRUNC empties an existing file at once, so a later failed write leaves it short; 0666 is
    // reduced by the umask.
    const int fd = open(path.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0666);
    if (fd < 0) {
        return false;
    }
    const char* p = static_cast<const char*>(data);
    bool ok = true;
    while (size > 0) {
        // write may take fewer bytes than asked; the loop carries on with the rest. A zero result
        // counts as failure so the loop cannot spin.
        const ssize_t n = write(fd, p, size);
        if (n < 0 && errno == EINTR) {
            continue;
        }
        if (n <= 0) {
            ok = false;
            break;
        }
        p += n;
        size -= static_cast<size_t>(n);
    }
    // Some write errors surface only at close, so its result counts too.
    if (close(fd) != 0) {
        ok = false;
    }
    return ok;
}

bool WriteStringToFile(const std::string& path, const std::string& data) {
    return WriteBufferToFile(path, data.data(), data.size());
}

std::list<std::string> ListFiles(const std::string& folder, const std::string& extension) {
    std::vector<std::string> names;
    const std::string dirPath = EnsureTrailingBackslash(folder);
    DIR* dir = opendir(folder.c_str());
    if (!dir) {
        return {};
    }
    // extension is given without a dot: "txt" becomes "*.txt"; FNM_CASEFOLD is a GNU extension
    // that matches "A.TXT" too.
    const std::string pattern = "*." + extension;
    while (dirent* e = readdir(dir)) {
        const std::string name = e->d_name;
        // This also skips "." and "..".
        if (name.empty() || name[0] == '.') {
            continue;
        }
        if (extension != "*" && fnmatch(pattern.c_str(), name.c_str(), FNM_CASEFOLD) != 0) {
            continue;
        }
        // The listing's type spares a stat for plain files; links and unknown types are
        // looked at.
        const bool mayBeFolder =
            e->d_type == DT_DIR || e->d_type == DT_LNK || e->d_type == DT_UNKNOWN;
        // stat follows links, so a link to a folder is left out while a link to a file is listed.
        if (mayBeFolder && IsExistingDirectory((dirPath + name).c_str())) {
            continue;
        }
        names.push_back(name);
    }
    closedir(dir);
    // Names that are equal without regard to case are ordered by bytes, so "A.txt" sorts before
    // "a.txt" and the order does not depend on the listing's order.
    std::sort(names.begin(), names.end(), [](const std::string& a, const std::string& b) {
        const int c = CompareNoCaseAscii(a, b);
        return c != 0 ? c < 0 : a < b;
    });
    return {names.begin(), names.end()};
}
