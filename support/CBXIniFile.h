// Reads string values of one INI file the way the private-profile functions do: section and
// key names match without regard to ASCII case, the first matching section and key win,
// values are trimmed and lose one pair of enclosing quotes (" or '), lines that begin with
// ";" are comments, and a value is cut to 2047 bytes. Nothing throws; a missing file, section
// or key gives the default. An object is used by one thread; the file is read on each call.
#pragma once

#include <string>

class CBXIniFile {
public:
    static constexpr size_t kMaxValueLength = 2047;

    // The program's default INI file "<base>.ini" (base: the program file's name without
    // extension): in the folder "<base>" of the user's data folder when programData is set,
    // else beside the program. In program-data mode a missing file is first seeded from the
    // program's own INI beside the program, when there is one.
    explicit CBXIniFile(bool programData);
    // A name with "/" is a full path; any other name is a file beside the program, with
    // ".ini" appended when the name holds ".ini" nowhere; an empty name is the default file
    // in program-data mode.
    explicit CBXIniFile(const std::string& name);
    explicit CBXIniFile(const char* name) : CBXIniFile(std::string(name ? name : "")) {}
    virtual ~CBXIniFile() = default;

    std::string GetString(const std::string& section, const std::string& key,
                          const std::string& defaultValue) const;
    const std::string& GetPath() const { return m_strPath; }

private:
    void UseDefaultFile(bool programData);

    std::string m_strPath;
};
