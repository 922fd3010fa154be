#include "FolderContents.h"

#include <cstring>
#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>
#include <vector>

namespace platform {
namespace {

// Empties the open folder and closes it. The entries are listed first, so that removing them
// does not disturb the listing.
bool EmptyOpenFolder(int folderFd) {
    DIR* folder = fdopendir(folderFd);
    if (!folder) {
        ::close(folderFd);
        return false;
    }
    std::vector<std::string> names;
    while (const dirent* entry = readdir(folder)) {
        if (std::strcmp(entry->d_name, ".") != 0 && std::strcmp(entry->d_name, "..") != 0) {
            names.emplace_back(entry->d_name);
        }
    }
    const int fd = dirfd(folder);
    bool ok = true;
    for (const std::string& name : names) {
        struct stat st {};
        bool removed = false;
        if (fstatat(fd, name.c_str(), &st, AT_SYMLINK_NOFOLLOW) == 0 && S_ISDIR(st.st_mode)) {
            const int sub =
                openat(fd, name.c_str(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
            const bool emptied = sub >= 0 && EmptyOpenFolder(sub);
            removed = unlinkat(fd, name.c_str(), AT_REMOVEDIR) == 0 && emptied;
        } else {
            removed = unlinkat(fd, name.c_str(), 0) == 0; // files and links alike
        }
        ok = ok && removed;
    }
    closedir(folder);
    return ok;
}

} // namespace

bool DeleteFolderContents(const std::string& path) {
    // A trailing slash would make the system follow a link in the last component.
    std::string folder = path;
    while (folder.size() > 1 && folder.back() == '/') {
        folder.pop_back();
    }
    if (folder.empty()) {
        return false;
    }
    const int fd = open(folder.c_str(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
    return fd >= 0 && EmptyOpenFolder(fd);
}

} // namespace platform
