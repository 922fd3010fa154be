/*
 * Small independent helpers; none of them keeps state between calls.
 */
#include "Checks.h"

#include <cstdio>
#include <cstring>

void AppendMapValue(std::map<CString, CString>& map, const CString& key, const CString& value) {
    auto it = map.find(key);
    if (it == map.end()) {
        map.emplace(key, value);
        return;
    }
    // The search finds value anywhere in the text, so a text "abc||de" already counts as holding
    // "b", and nothing is appended.
    if (it->second.str().find(value.str()) != std::string::npos) {
        return;
    }
    it->second += "||";
    it->second += value;
}

bool IsHttpUrl(const CString& text) {
    // rfind from position 0 can match only at the start, so this is a prefix test.
    return text.str().rfind("http://", 0) == 0 || text.str().rfind("https://", 0) == 0;
}

bool IsDicomFile(const char* path) {
    if (!path || !*path) {
        return false;
    }
    FILE* f = std::fopen(path, "rb");
    if (!f) {
        return false;
    }
    char magic[4] = {};
    // The 128-byte preamble is skipped. A file shorter than 132 bytes fails the read, and the file
    // is closed on every outcome.
    const bool ok = std::fseek(f, 128, SEEK_SET) == 0 && std::fread(magic, 1, 4, f) == 4 &&
                    std::memcmp(magic, "DICM", 4) == 0;
    std::fclose(f);
    return ok;
}

bool IsImageFileExtension(const char* path) {
    if (!path) {
        return false;
    }
    static const char* const kExtensions[] = {".JPG", ".JPEG", ".TIF", ".TIFF",
                                              ".BMP", ".PNG",  ".PNM", ".CR2"};
    const std::string_view p(path);
    for (const char* ext : kExtensions) {
        const std::string_view e(ext);
        if (p.size() >= e.size() && EqualsNoCaseAscii(p.substr(p.size() - e.size()), e)) {
            return true;
        }
    }
    return false;
}
