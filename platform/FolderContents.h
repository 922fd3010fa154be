// Emptying a folder without following symbolic links.
#pragma once

#include <string>

namespace platform {

// Deletes every entry inside the folder at path, sub-folders with their contents; the folder
// itself stays. A symbolic link is removed as a link: neither the link nor a path through it is
// followed, so nothing outside the folder is touched. Path may end with "/". False when the
// folder cannot be opened (or is itself a link) or an entry could not be removed; the others
// are removed all the same. Any thread.
bool DeleteFolderContents(const std::string& path);

} // namespace platform
