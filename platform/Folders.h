// The program's folders. Every folder text returned here ends without a slash.
#pragma once

#include <string>

namespace platform {

// Full path of the running program file; empty when it cannot be read.
std::string ProgramFilePath();

// The user's private temporary folder ($TMPDIR or /tmp, then "zentrovia-<uid>"): created
// with mode 0700 when missing and accepted only when it is a real folder owned by the user
// and not open to others. Empty when no such folder can be had.
std::string PrivateTempFolder();

// The user's data folder ($XDG_DATA_HOME, else ~/.local/share), created when missing.
// Empty when neither can be found.
std::string UserDataFolder();

// The user's runtime folder for lock files ($XDG_RUNTIME_DIR when it is a private folder of
// the user's, else the private temporary folder). Empty on failure.
std::string RuntimeFolder();

// True when path is a folder (not a symlink) owned by this user with no access for others.
bool IsPrivateFolder(const std::string& path);

} // namespace platform
