// Thumbnail files: small BMP pictures kept beside a document (or in the thumbnail cache) so
// that a study opened again shows its thumbnails without work. A file is written under a
// temporary name in its folder and renamed, so that a reader (the other viewer's strip, which
// often makes the same thumbnail) never sees half a file. Any thread.
#pragma once

#include "platform/CString.h"

class CBXMutex;

// Makes thumbnailFile for documentFile unless it exists: from the first companion picture
// beside the document (base.jpg, base_s.jpg, base_th.jpg, name_th.jpg, base.png, base.tif,
// base.tiff, base.jpeg, base.pnm, when the file name has an extension) through
// MakeSmallThumbnail, else by rendering the document's first image 75 pixels wide. True when
// the thumbnail file exists afterwards; false for a missing document, a companion that does
// not load, a document that does not render or a folder that cannot be written.
bool MakeThumbnailFile(const CString& documentFile, const CString& thumbnailFile);

// Loads the picture (its format read from its content), scales it down to fit 75 x 45 when
// it is larger, keeping its shape, and writes it as a BMP file to targetFile whatever the
// extension. False when the picture does not load or the file cannot be written.
bool MakeSmallThumbnail(const CString& pictureFile, const CString& targetFile);

// The process-wide mutex that the thumbnail workers of both viewer windows take for a whole
// run, so that they take turns. Made on first use under its name ("KVThumbnailsMutexObj-"
// and the local start time); a worker opens its own object by ThumbnailsMutexName().
CBXMutex& g_ThumbnailsMutex();
const char* ThumbnailsMutexName();
