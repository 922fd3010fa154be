// Multimedia documents (video, sound, PDF) are opened with the program the desktop associates
// with them; only files the program itself placed or resolved are handed over.
#pragma once

#include "platform/CString.h"

// True for a regular file (not a symlink) in the document cache, or a local document path
// that no cloud server named, whose ending is one of the multimedia endings and whose content
// is of a type that ending stands for. Any thread.
bool IsOpenableMultimediaFile(const CString& path);

// Hands such a file to the desktop (OpenUrlWithDesktop) as a file URL; false, opening nothing,
// for any other path. User-interface thread.
bool OpenMultimediaFile(const CString& path);
