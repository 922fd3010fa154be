/*
 * Builds icons from PNG pictures compiled into the Qt resource tree under
 * ":/commands/<size>/<id>.png" and registers that resource once, on first use. Sizes with no file
 * are skipped, so an id without any picture gives a null icon. ApplyCommandPictures looks up each
 * row's action through the caller's find and gives it its picture.
 */
#include "CommandPictures.h"

#include <QAction>
#include <QFile>
#include <mutex>

// call_once makes the resource registration happen a single time, however many icons are built and
// from wherever the first request comes.
static void InitCommandPictures() {
    static std::once_flag once;
    std::call_once(once, [] { Q_INIT_RESOURCE(commandpictures); });
}

namespace {

QIcon PictureAt(int pictureId, std::initializer_list<int> sizes) {
    InitCommandPictures();
    QIcon icon;
    for (int size : sizes) {
        const QString path = QStringLiteral(":/commands/%1/%2.png").arg(size).arg(pictureId);
        // Each size is added only when its file exists, so a picture drawn only at 16 pixels
        // yields an icon with that one size.
        if (QFile::exists(path)) {
            icon.addFile(path, QSize(size, size));
        }
    }
    return icon;
}

} // namespace

QIcon CommandPicture(int pictureId) {
    return PictureAt(pictureId, {16, 24});
}

QIcon ProgramIcon() {
    return PictureAt(picture::kProgram, {16, 24, 32, 48});
}

void ApplyCommandPictures(std::span<const CommandPictureRow> rows,
                          const std::function<QAction*(UINT)>& find) {
    for (const CommandPictureRow& row : rows) {
        if (QAction* action = find(row.command)) {
            action->setIcon(CommandPicture(row.picture));
        }
    }
}
