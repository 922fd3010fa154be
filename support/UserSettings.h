// The per-user settings store: QSettings in INI form under the user's configuration folder
// ($XDG_CONFIG_HOME, else ~/.config), organisation "Nortavisk", application "Zentrovia Rezed".
// CBXRegistry's key "Software\Nortavisk\Zentrovia Rezed" under HKEY_CURRENT_USER and the
// application's profile sections ("Window", "Settings") are this one store.
#pragma once

#include <QString>
#include <memory>

class QSettings;

constexpr const char* kSettingsOrganization = "Nortavisk";
constexpr const char* kSettingsApplication = "Zentrovia Rezed";

// A new handle on the store of that organisation and application (the program's own by
// default), without fallback to system-wide files. Handles are cheap; keep one per thread.
// Never null.
std::unique_ptr<QSettings> OpenUserSettings(const QString& organization = kSettingsOrganization,
                                            const QString& application = kSettingsApplication);
