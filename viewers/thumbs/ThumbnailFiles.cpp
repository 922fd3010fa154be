/*
 * Turns a document into a small BMP thumbnail, either by scaling the first companion picture found
 * beside it or by rendering the document's first image. Every file is written under a unique
 * temporary name in the target's folder and then renamed into place. Also names and builds the
 * process-wide mutex that the thumbnail workers share.
 */
#include "viewers/thumbs/ThumbnailFiles.h"

#include <unistd.h>

#include <QImage>
#include <QImageReader>
#include <QString>
#include <algorithm>
#include <cstdio>
#include <ctime>
#include <string>
#include <vector>

#include "support/CBXMutex.h"
#include "support/PathUtils.h"
#include "view/IDicomImageView.h"

namespace {

// The 75 x 45 box applies to companion pictures; rendering uses only the 75-pixel width.
constexpr int kMaxWidth = 75;
constexpr int kMaxHeight = 45;
constexpr int kPreviewWidth = 75;

// A new empty file in the target's folder whose name starts with the target's; empty when
// the folder cannot be written.
std::string MakeTemporaryBeside(const std::string& target) {
    // mkstemp replaces the six X's with unique characters and creates the file. Because it sits in
    // the target's folder, the rename stays on one file system.
    std::string pattern = target + ".XXXXXX";
    const int fd = mkstemp(pattern.data());
    if (fd < 0) {
        return std::string();
    }
    ::close(fd);
    // The descriptor is closed because the writer reopens the file by name.
    return pattern;
}

// Writes through a temporary file that write fills, then renames it to the target.
template <typename Write> bool WriteAtomically(const std::string& target, Write write) {
    const std::string temporary = MakeTemporaryBeside(target);
    if (temporary.empty()) {
        return false;
    }
    // On a failed write or rename the temporary file is removed and the target is left as it was;
    // a successful rename replaces an existing target.
    if (!write(temporary) || std::rename(temporary.c_str(), target.c_str()) != 0) {
        std::remove(temporary.c_str());
        return false;
    }
    return true;
}

// The companion pictures to look for, in order of preference.
std::vector<std::string> CompanionPictures(const std::string& documentFile) {
    const std::string folder = ExtractFileDirectory(documentFile);
    const std::string name = documentFile.substr(folder.size());
    const std::size_t dot = name.rfind('.');
    // A name without a dot, or whose only dot is its first character, gets no companion list.
    if (dot == std::string::npos || dot == 0) {
        return {};
    }
    const std::string base = folder + name.substr(0, dot);
    return {base + ".jpg", base + "_s.jpg", base + "_th.jpg", documentFile + "_th.jpg",
            base + ".png", base + ".tif",   base + ".tiff",   base + ".jpeg",
            base + ".pnm"};
}

} // namespace

bool MakeSmallThumbnail(const CString& pictureFile, const CString& targetFile) {
    QImageReader reader(QString::fromStdString(pictureFile.str()));
    reader.setDecideFormatFromContent(true);
    QImage picture = reader.read();
    if (picture.isNull()) {
        return false;
    }
    if (picture.height() > kMaxHeight || picture.width() > kMaxWidth) {
        // For example, 150 x 60 gives factors of 0.75 and 0.5; the smaller one scales it to 75 x
        // 30, rounded to the nearest pixel and at least 1.
        const double factor =
            std::min(double(kMaxHeight) / picture.height(), double(kMaxWidth) / picture.width());
        const int width = std::max(1, int(picture.width() * factor + 0.5));
        const int height = std::max(1, int(picture.height() * factor + 0.5));
        picture = picture.scaled(width, height, Qt::IgnoreAspectRatio, Qt::SmoothTransformation);
    }
    return WriteAtomically(targetFile.str(), [&](const std::string& temporary) {
        return picture.save(QString::fromStdString(temporary), "BMP");
    });
}

bool MakeThumbnailFile(const CString& documentFile, const CString& thumbnailFile) {
    if (documentFile.IsEmpty() || thumbnailFile.IsEmpty() ||
        !IsExistingFile(documentFile.GetString())) {
        return false;
    }
    // An existing thumbnail is accepted as it is, without being read.
    if (IsExistingFile(thumbnailFile.GetString())) {
        return true;
    }
    for (const std::string& companion : CompanionPictures(documentFile.str())) {
        if (IsExistingFile(companion.c_str())) {
            // Only the first existing companion is tried; if it fails to load, the result is false
            // and the document is not rendered.
            return MakeSmallThumbnail(CString(companion), thumbnailFile);
        }
    }
    return WriteAtomically(thumbnailFile.str(), [&](const std::string& temporary) {
        return DIVCreatePreviewBitmap(documentFile, CString(temporary), kPreviewWidth, nullptr,
                                      nullptr, true);
    });
}

const char* ThumbnailsMutexName() {
    // The name is built once, from the local time of the first call, and the same pointer is
    // returned afterwards.
    static const std::string name = [] {
        const std::time_t now = std::time(nullptr);
        std::tm local{};
        localtime_r(&now, &local);
        char stamp[32] = {};
        std::strftime(stamp, sizeof stamp, "-%Y%m%d%H%M%S", &local);
        return std::string("KVThumbnailsMutexObj") + stamp;
    }();
    return name.c_str();
}

CBXMutex& g_ThumbnailsMutex() {
    // A function-local static is built on first use and, under C++11, only once even when threads
    // race.
    static CBXMutex mutex(ThumbnailsMutexName());
    return mutex;
}
