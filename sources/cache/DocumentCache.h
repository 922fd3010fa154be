// Where the local copy of a document lives: the program's "data" and "DIR" folders, a path
// stored in the list, or the document cache "Zentrovia" in the user's private temporary
// folder, where remote documents are downloaded (DocumentDownload.h). Also the names of the
// thumbnail files and of the presentation state saved beside a document file.
#pragma once

#include <string>

#include "model/CPatientList.h"
#include "platform/CString.h"

class CQNDocument;

// The program file's folder, ending with "/"; empty when it cannot be read. Any thread.
std::string GetProgramFolder();
// The document cache: the folder "Zentrovia" in GetTempFolder(), ending with "/"; empty when
// there is no private temporary folder. It is not created here. Any thread.
std::string GetCacheFolder();

// True when path lies inside folder (not the folder itself), symlinks and ".." of both
// resolved as far as they exist. False for an empty text. Any thread.
bool IsInsideFolder(const std::string& path, const std::string& folder);

// The folders a document is looked up in.
struct DocumentPlaces {
    std::string programFolder; // holds "data" and "DIR"; the root of relative stored paths
    std::string cacheFolder;   // where remote documents are cached
    // GetProgramFolder() and GetCacheFolder().
    static DocumentPlaces Default();
};

// The file name a document key may give in the cache and the program's folders: the key
// itself when it is a plain name (not empty, at most 200 bytes, no "/", "\", "..", or
// control character), otherwise "key-" and sixteen hexadecimal digits of a hash of the key,
// so that no key names a file outside its folder.
std::string MakeSafeCacheName(const std::string& key);

// The first existing file of: the program folder's "data" and "DIR" folders with the
// document's safe key, a dot and its extension; the program folder joined with the stored
// path; the stored path itself. Else, for a stored path beginning with "http", the cache file
// of that name (existing or not); else empty. Any thread.
CString GetDocumentLocalPath(const CQNDocument& document, const DocumentPlaces& places);
CString GetDocumentLocalPath(const CQNDocument& document);

// True when path, a document's local path, must only be read: the list came from the cloud
// (source StudyListXml or PatientSet) and the path lies outside the cache and the program's
// "data" and "DIR" folders, so a server named it. Nothing is written beside such a file: its
// thumbnail goes to the cache thumbnail path and no presentation state is saved next to it.
// Symlinks and ".." are resolved before the test. Any thread.
bool IsReadOnlyDocumentPath(const CString& path, PatientListSource source,
                            const DocumentPlaces& places);
// With g_nPatientListSource and the default places.
bool IsReadOnlyDocumentPath(const CString& path);

// The thumbnail paths of a document file: beside it, the file name lower-cased (the folder
// kept) with its ending ".dcmtmp", ".dcm" or ".cmp" replaced by "_th.bmp" (other names get
// "_th.bmp" appended); in the cache, the base name of that with "_th.bmp" (".bmp" when it
// already holds "_th"). Unless remote is set, the given path must name an existing file.
// True when both paths were made; false with both empty otherwise. Any thread.
bool GetThumbnailPaths(CString filePath, CString& beside, CString& inCache, bool remote);

// The presentation state saved beside a document file (its folder and base name with ".pr"),
// or empty when that file does not exist. Any thread.
CString GetPresentationStatePath(const std::string& filePath);
