#include "PictureFiles.h"

#include <QFile>
#include <QImageReader>
#include <QPainter>

#include "platform/QtColor.h"
#include "platform/QtText.h"

namespace {

constexpr COLORREF kNoBackground = 0xFFFFFFFF;

} // namespace

int GetPictureFileKind(const CString& path) {
    CString upper = path;
    upper.MakeUpper();
    const struct {
        const char* extension;
        int kind;
    } kinds[] = {{".BMP", 0}, {".ICO", 1}, {".JPG", 2}, {".JPEG", 2}, {".GIF", 3}};
    for (const auto& k : kinds) {
        if (upper.Find(k.extension) > 0) {
            return k.kind;
        }
    }
    return 4;
}

QImage LoadPictureFileAsBitmap(const CString& path, COLORREF background) {
    const int kind = GetPictureFileKind(path);
    if (kind == 4) {
        return {};
    }
    if (kind == 0) {
        // A bitmap file is taken only as a bitmap, as it is stored. It is read in one go and
        // decoded as a bitmap: asking every image plugin whether it knows the content costs
        // more than decoding a thumbnail.
        QFile file(ToQString(path));
        if (!file.open(QIODevice::ReadOnly)) {
            return {};
        }
        const QByteArray bytes = file.readAll();
        return bytes.startsWith("BM") ? QImage::fromData(bytes, "BMP") : QImage();
    }
    QImageReader reader(ToQString(path));
    reader.setDecideFormatFromContent(true);
    const QByteArray format = reader.format().toLower();
    if (format != "bmp" && format != "ico" && format != "jpeg" && format != "gif") {
        return {};
    }
    const QImage picture = reader.read();
    if (picture.isNull()) {
        return {};
    }
    return RenderPictureToBitmap(picture, background);
}

QImage RenderPictureToBitmap(const QImage& picture, COLORREF background) {
    if (picture.isNull() || background == kNoBackground) {
        return picture;
    }
    QImage out(picture.size(), QImage::Format_RGB32);
    out.setDotsPerMeterX(picture.dotsPerMeterX());
    out.setDotsPerMeterY(picture.dotsPerMeterY());
    out.fill(ToQColor(background));
    QPainter painter(&out);
    painter.drawImage(0, 0, picture);
    painter.end();
    return out;
}
