/*
 * Locates an INI file and reads string values from it. A constructor sets m_strPath once, from a
 * given name or from the default per-program file. UseDefaultFile may create that file from the
 * copy beside the program. GetString then reads the whole file again at every call, so edits on
 * disk are seen at once. It returns the key's trimmed, unquoted value cut to kMaxValueLength
 * bytes.
 */
#include "CBXIniFile.h"

#include <vector>

#include "PathUtils.h"
#include "TextUtils.h"
#include "platform/CString.h"

namespace {

const char* const kBlanks = " \t\r\n";

// Cuts a UTF-8 text to at most max bytes without splitting a character.
std::string CutToLength(std::string text, size_t max) {
    if (text.size() <= max) {
        return text;
    }
    size_t end = max;
    // Steps back over UTF-8 continuation bytes (10xxxxxx). With max 4 and "abcé", where é is two
    // bytes at 3 and 4, byte 4 is a continuation byte, so end becomes 3 and the result is "abc".
    while (end > 0 && (static_cast<unsigned char>(text[end]) & 0xC0) == 0x80) {
        --end;
    }
    text.resize(end);
    return text;
}

std::string Unquote(const std::string& value) {
    // The quotes are removed only when the same quote mark opens and closes the value: 'x' gives
    // x, while "x' stays as it is.
    if (value.size() >= 2 && (value.front() == '"' || value.front() == '\'') &&
        value.back() == value.front()) {
        return value.substr(1, value.size() - 2);
    }
    return value;
}

} // namespace

CBXIniFile::CBXIniFile(bool programData) {
    UseDefaultFile(programData);
}

CBXIniFile::CBXIniFile(const std::string& name) {
    if (name.empty()) {
        UseDefaultFile(true);
    } else if (name.find('/') != std::string::npos) {
        m_strPath = name;
    } else {
        m_strPath = GetModuleDirectory() + name;
        if (name.find(".ini") == std::string::npos) {
            m_strPath += ".ini";
        }
    }
}

void CBXIniFile::UseDefaultFile(bool programData) {
    const std::string base = ExtractFileBaseName(GetModulePath());
    const std::string fileName = base + ".ini";
    const std::string folder = programData ? JoinPath(GetCommonAppDataFolder(), base, std::string())
                                           : GetModuleDirectory();
    // The folder is created before the path is used, whether or not the file exists.
    CreateDirectoryTree(folder.c_str());
    m_strPath = JoinPath(folder, fileName, std::string());
    if (!programData) {
        return;
    }
    // First run: seed the per-user file from the one shipped beside the program and leave a
    // sample copy of it there.
    const std::string shipped = MakeModulePath(fileName, std::string());
    if (!IsExistingFile(m_strPath.c_str()) && IsExistingFile(shipped.c_str())) {
        const std::string content = ReadFileToString(shipped);
        // The sample is written only when seeding the per-user file succeeded.
        if (WriteStringToFile(m_strPath, content)) {
            WriteStringToFile(shipped + "_sample", content);
        }
    }
}

std::string CBXIniFile::GetString(const std::string& section, const std::string& key,
                                  const std::string& defaultValue) const {
    std::string text = ReadFileToString(m_strPath);
    // A UTF-8 byte order mark at the start is dropped so that the first line can match.
    if (text.compare(0, 3, "\xEF\xBB\xBF") == 0) {
        text.erase(0, 3);
    }
    std::vector<std::string> lines; // trimmed
    SplitString(text, "\n", &lines, true, false);
    bool inSection = false;
    for (const std::string& line : lines) {
        if (line[0] == ';') {
            continue;
        }
        // A section header after the matching one ends the search, so only the first matching
        // section is read and a later section with the same name is never reached.
        if (line[0] == '[') {
            if (inSection) {
                break; // the first matching section ends here
            }
            const size_t close = line.find(']');
            const std::string name =
                Trim(line.substr(1, close == std::string::npos ? std::string::npos : close - 1),
                     kBlanks);
            // Section and key names are compared ASCII-case-insensitively after both sides are
            // trimmed.
            inSection = EqualsNoCaseAscii(name, Trim(section, kBlanks));
            continue;
        }
        if (!inSection) {
            continue;
        }
        // Lines in the section without "=" are skipped.
        const size_t equals = line.find('=');
        if (equals == std::string::npos) {
            continue;
        }
        if (EqualsNoCaseAscii(Trim(line.substr(0, equals), kBlanks), Trim(key, kBlanks))) {
            // Everything after the first "=" is the value, so "a = b=c" gives "b=c".
            return CutToLength(Unquote(Trim(line.substr(equals + 1), kBlanks)), kMaxValueLength);
        }
    }
    // The default goes through the same length cut but is neither trimmed nor unquoted.
    return CutToLength(defaultValue, kMaxValueLength);
}
