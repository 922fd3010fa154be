// String values of one key of the per-user settings store (see UserSettings.h).
// A key path "Software\<organisation>\<application>[\<group>...]" under HKEY_CURRENT_USER names
// the store of that organisation and application and a group inside it ("\" or "/" separate);
// other roots and paths cannot be opened. Value and group names match without regard to
// ASCII case. Nothing throws: failures leave a text in GetLastErrorText and reads give the
// caller's default. One thread uses an object.
#pragma once

#include <QString>
#include <cstdint>
#include <memory>
#include <string>

#include "CBXLibError.h"

class QSettings;

using HKEY = std::uintptr_t;
constexpr HKEY HKEY_CURRENT_USER = 0x80000001;
constexpr HKEY HKEY_LOCAL_MACHINE = 0x80000002;

class CBXRegistry : public CBXLibError {
public:
    static constexpr const char* kNotOpenText =
        "Registry is not open. Call appropriate constructor first.";
    static constexpr const char* kFallbackText = "error in RegQueryValueEx";

    // With create, the key is opened or made; without it, it must exist (a store file that
    // holds the group), and readOnly refuses writes.
    CBXRegistry(HKEY root, const char* subKey, bool create, bool readOnly);
    ~CBXRegistry() override;
    CBXRegistry(const CBXRegistry&) = delete;
    CBXRegistry& operator=(const CBXRegistry&) = delete;

    bool IsOpen() const { return m_settings != nullptr; }

    // Writes the value (saved at once). Without an open key sets kNotOpenText and writes
    // nothing; a read-only key or a store that cannot be written sets the system's text.
    void SetString(const char* name, const char* value);
    // The whole text of the value (up to a zero character). The default when the key is not
    // open (kNotOpenText), the value is missing (the system's text for a missing file) or it
    // is empty (no error text).
    std::string GetString(const char* name, const std::string& defaultValue);

private:
    // The stored spelling of a value name that matches without regard to case, or empty.
    QString FindValueName(const QString& name) const;

    std::unique_ptr<QSettings> m_settings; // null when the key is not open
    QString m_group;                       // "a/b" inside the store, empty for its root
    bool m_bReadOnly = false;
};
