/*
 * Empties the module's temporary folder through the platform's folder-contents deletion.
 */
#include "view/DIVTempFiles.h"

#include "platform/FolderContents.h"

bool DIVDeleteTempFiles(const CString& folder) {
    return platform::DeleteFolderContents(folder.str());
}
