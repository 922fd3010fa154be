// Loading small picture files (thumbnails, logos) as images.
#pragma once

#include <QImage>

#include "platform/CString.h"
#include "platform/WinTypes.h"

// The kind of picture a path names by its extension: 0 BMP, 1 ICO, 2 JPEG, 3 GIF, 4 other.
// The upper-cased path is searched for ".BMP", ".ICO", ".JPG", ".JPEG" and ".GIF" in that
// order; the first found after the path's first character decides (it need not end the path).
int GetPictureFileKind(const CString& path);

// Loads a BMP, ICO, JPEG or GIF file by the kind of its path. A BMP file is returned as it is
// stored; the others are drawn over the background colour, which fills their transparent
// pixels, unless the background is 0xFFFFFFFF, which keeps their transparency. A null image
// for any other kind, a file whose content is not of those formats, or a read failure.
// Any thread.
QImage LoadPictureFileAsBitmap(const CString& path, COLORREF background);

// The picture drawn over the background colour (an opaque image), or the picture itself when
// the background is 0xFFFFFFFF. Any thread.
QImage RenderPictureToBitmap(const QImage& picture, COLORREF background);
