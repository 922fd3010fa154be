/*
 * Decides whether a path may go to the desktop's associated program, and hands it over. The name
 * must have a multimedia ending, the file must be regular, and it must lie in the cache or not be
 * a read-only document path. Its detected content type must also fit its name. OpenMultimedia
 * discards the result.
 */
#include "viewers/container/MultimediaOpen.h"

#include <sys/stat.h>

#include <QMimeDatabase>
#include <QUrl>

#include "sources/cache/DocumentCache.h"
#include "support/DesktopOpen.h"
#include "viewers/container/CDicomImageViewContainer.h"
#include "viewers/container/StudyRules.h"

bool IsOpenableMultimediaFile(const CString& path) {
    if (path.IsEmpty() || !IsMultimediaFileName(path)) {
        return false;
    }
    struct stat info {};
    // lstat does not follow links, so a symlink is not a regular file and is refused.
    if (lstat(path.GetString(), &info) != 0 || !S_ISREG(info.st_mode)) {
        return false;
    }
    const std::string cache = GetCacheFolder();
    const bool placed = !cache.empty() && IsInsideFolder(path.str(), cache);
    if (!placed && IsReadOnlyDocumentPath(path)) {
        return false;
    }
    const QMimeDatabase mimes;
    const QString file = QString::fromStdString(path.str());
    const QMimeType content = mimes.mimeTypeForFile(file, QMimeDatabase::MatchContent);
    // Example: a file named with .pdf whose content is detected as some other type matches none of
    // its name types and is refused.
    for (const QMimeType& byName : mimes.mimeTypesForFileName(file)) {
        if (content.inherits(byName.name())) {
            return true;
        }
    }
    return false;
}

bool OpenMultimediaFile(const CString& path) {
    if (!IsOpenableMultimediaFile(path)) {
        return false;
    }
    return OpenUrlWithDesktop(QUrl::fromLocalFile(QString::fromStdString(path.str())));
}

void CDicomImageViewContainer::OpenMultimedia(const CString& path) {
    OpenMultimediaFile(path);
}
