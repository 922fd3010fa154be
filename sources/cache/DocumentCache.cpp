/*
 * Works out where a document's local copy lives and whether a path lies inside a given folder.
 * MakeSafeCacheName turns a document key into a file name, keeping plain names and hashing the
 * rest. GetDocumentLocalPath uses that name to probe the program folder's "data" and "DIR"
 * folders, then the stored path, and for an http path it falls back to the cache folder.
 * IsInsideFolder resolves both paths before comparing them, and IsReadOnlyDocumentPath uses it to
 * test a cloud list's paths against the cache and program folders. Thumbnail and
 * presentation-state names are derived from the document file's own name.
 */
#include "sources/cache/DocumentCache.h"

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <filesystem>

#include "model/CQNDocument.h"
#include "support/PathUtils.h"

namespace {

// Keys longer than this are hashed by MakeSafeCacheName rather than used as names.
constexpr std::size_t kMaxSafeKeyLength = 200;

bool IsPlainName(const std::string& key) {
    // Any "..", not only a whole ".." part, rejects the key, so a name such as "a..b" is hashed
    // too.
    if (key.empty() || key.size() > kMaxSafeKeyLength || key.find("..") != std::string::npos) {
        return false;
    }
    for (const char c : key) {
        const auto byte = static_cast<unsigned char>(c);
        // Both separators are refused on every platform, as are control bytes below 0x20 and DEL;
        // bytes of 0x80 and above pass.
        if (c == '/' || c == '\\' || byte < 0x20 || byte == 0x7F) {
            return false;
        }
    }
    return true;
}

// FNV-1a: stable across runs and builds, which a cache name wants.
std::uint64_t HashKey(const std::string& key) {
    std::uint64_t hash = 14695981039346656037ull;
    for (const char c : key) {
        // Each byte is XORed in before the multiply, which is the 1a order; the multiply wraps
        // modulo 2^64 by unsigned arithmetic.
        hash ^= static_cast<unsigned char>(c);
        hash *= 1099511628211ull;
    }
    return hash;
}

// The path resolved by realpath, or empty when it cannot be.
std::filesystem::path RealPath(const std::string& path) {
    // With a null buffer realpath allocates the result itself, so it is copied into a path and
    // then freed; it fails when any part of the path does not exist.
    char* resolved = ::realpath(path.c_str(), nullptr);
    if (!resolved) {
        return {};
    }
    std::filesystem::path result(resolved);
    std::free(resolved);
    return result;
}

// The path with symlinks and ".." resolved as far as it exists; empty on failure. The usual
// cases take one realpath: an existing path, or a file not made yet in an existing folder.
std::filesystem::path Resolved(const std::string& path) {
    if (std::filesystem::path existing = RealPath(path); !existing.empty()) {
        return existing;
    }
    const std::filesystem::path given(path);
    const std::filesystem::path name = given.filename();
    // Only a real last part is split off. For "/a/b/" (empty name), "/a/." or "/a/.." joining a
    // name to the resolved parent would not name the same place, so those cases go on to
    // weakly_canonical.
    if (!name.empty() && name != "." && name != ".." && given.has_parent_path()) {
        if (const std::filesystem::path folder = RealPath(given.parent_path().string());
            !folder.empty()) {
            return folder / name;
        }
    }
    std::error_code error;
    // weakly_canonical resolves the longest existing prefix and normalizes the rest lexically,
    // which covers paths several missing levels deep; the error_code form keeps it from throwing.
    std::filesystem::path resolved = std::filesystem::weakly_canonical(path, error);
    return error ? std::filesystem::path() : resolved;
}

bool EndsWith(const std::string& text, const std::string& ending) {
    return text.size() >= ending.size() &&
           text.compare(text.size() - ending.size(), ending.size(), ending) == 0;
}

} // namespace

bool IsInsideFolder(const std::string& path, const std::string& folder) {
    if (path.empty() || folder.empty()) {
        return false;
    }
    const std::filesystem::path target = Resolved(path);
    const std::filesystem::path root = Resolved(folder);
    if (target.empty() || root.empty()) {
        return false;
    }
    const std::filesystem::path relative = target.lexically_relative(root);
    // On resolved paths, target /c/z/doc.dcm against root /c/z gives "doc.dcm" (inside); /c/other
    // gives "../other" (outside); the root itself gives "." (excluded); and an empty result,
    // meaning no relative path exists, is outside.
    return !relative.empty() && *relative.begin() != ".." && relative != ".";
}

std::string GetProgramFolder() {
    // The function-local static is initialized once, thread-safely, so the module folder is read
    // only on the first call and every caller gets a copy.
    static const std::string folder = GetModuleDirectory();
    return folder;
}

std::string GetCacheFolder() {
    const std::string temp = GetTempFolder();
    // An empty temp folder gives an empty cache folder, which the lookups below treat as having no
    // cache.
    return temp.empty() ? temp : EnsureTrailingBackslash(JoinPath(temp, "Zentrovia", ""));
}

DocumentPlaces DocumentPlaces::Default() {
    return DocumentPlaces{GetProgramFolder(), GetCacheFolder()};
}

std::string MakeSafeCacheName(const std::string& key) {
    if (IsPlainName(key)) {
        return key;
    }
    char hash[17];
    // Seventeen bytes hold the sixteen zero-padded hex digits of the 64-bit hash plus the
    // terminator.
    std::snprintf(hash, sizeof hash, "%016llx", static_cast<unsigned long long>(HashKey(key)));
    return std::string("key-") + hash;
}

CString GetDocumentLocalPath(const CQNDocument& document, const DocumentPlaces& places) {
    const std::string name =
        MakeSafeCacheName(document.m_strKey.str()) + "." + document.GetFileExtension().str();
    const std::string& stored = document.m_strFilePath.str();
    // The order sets precedence: a copy under "data" wins over one under "DIR", both win over the
    // stored path taken relative to the program folder, and that wins over the stored path as
    // given.
    const std::string candidates[] = {
        JoinPath(places.programFolder, "data", name),
        JoinPath(places.programFolder, "DIR", name),
        stored.empty() ? std::string() : JoinPath(places.programFolder, stored, ""),
        stored,
    };
    for (const std::string& candidate : candidates) {
        if (IsExistingFile(candidate.c_str())) {
            return CString(candidate);
        }
    }
    // rfind from position 0 tests only the start, so "https" paths match too; the cache path is
    // returned whether or not the file exists yet.
    if (stored.rfind("http", 0) == 0 && !places.cacheFolder.empty()) {
        return CString(JoinPath(places.cacheFolder, name, ""));
    }
    return CString();
}

CString GetDocumentLocalPath(const CQNDocument& document) {
    return GetDocumentLocalPath(document, DocumentPlaces::Default());
}

bool IsReadOnlyDocumentPath(const CString& path, PatientListSource source,
                            const DocumentPlaces& places) {
    // Lists from any other source are never read-only, whatever the path.
    if (source != PatientListSource::StudyListXml && source != PatientListSource::PatientSet) {
        return false;
    }
    // Each test resolves both paths, so a symlink in the cache that leads elsewhere counts as
    // outside; an empty cache folder makes its test false.
    return !IsInsideFolder(path.str(), places.cacheFolder) &&
           !IsInsideFolder(path.str(), JoinPath(places.programFolder, "data", "")) &&
           !IsInsideFolder(path.str(), JoinPath(places.programFolder, "DIR", ""));
}

bool IsReadOnlyDocumentPath(const CString& path) {
    return IsReadOnlyDocumentPath(path, g_nPatientListSource.load(), DocumentPlaces::Default());
}

bool GetThumbnailPaths(CString filePath, CString& beside, CString& inCache, bool remote) {
    beside.Empty();
    inCache.Empty();
    // Remote paths skip the existence test.
    if (!remote && !IsExistingFile(filePath.GetString())) {
        return false;
    }
    const std::size_t separator = filePath.str().find_last_of("/\\");
    const std::string folder =
        separator == std::string::npos ? std::string() : filePath.str().substr(0, separator + 1);
    CString name(filePath.str().substr(folder.size()));
    // Only the name is lower-cased and the folder keeps its case, so the endings match in any
    // case: "IMG.DCM" gives "img_th.bmp", and "scan.jpg" gives "scan.jpg_th.bmp".
    name.MakeLower();

    std::string besideName = name.str();
    bool replaced = false;
    for (const char* ending : {".dcmtmp", ".dcm", ".cmp"}) {
        if (EndsWith(besideName, ending)) {
            besideName.replace(besideName.size() - std::char_traits<char>::length(ending),
                               std::string::npos, "_th.bmp");
            replaced = true;
            break;
        }
    }
    if (!replaced) {
        besideName += "_th.bmp";
    }
    const std::string cacheFolder = GetCacheFolder();
    // Both outputs stay empty on this return, as cleared at the top.
    if (besideName.empty() || cacheFolder.empty()) {
        return false;
    }
    const std::string base = ExtractFileBaseName(besideName);
    // The "_th" test keeps the suffix from being doubled: a base that already holds "_th" gets
    // only ".bmp".
    const std::string cacheName =
        base + (base.find("_th") != std::string::npos ? ".bmp" : "_th.bmp");
    beside = CString(folder + besideName);
    inCache = CString(JoinPath(cacheFolder, cacheName, ""));
    return true;
}

CString GetPresentationStatePath(const std::string& filePath) {
    // "/d/img.dcm" looks for "/d/img.pr".
    const std::string path = ExtractFileDirectory(filePath) + ExtractFileBaseName(filePath) + ".pr";
    return IsExistingFile(path.c_str()) ? CString(path) : CString();
}
