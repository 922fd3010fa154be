// The "Settings" section of the per-user store, as the settings tests see it.
#pragma once

#include <QSettings>
#include <string>

#include "support/UserSettings.h"

namespace viewerstest {

// Empties section "Settings" of the store.
inline void ClearSettingsSection() {
    const auto settings = OpenUserSettings();
    settings->remove("Settings");
    settings->sync();
}

inline void PutSettingsText(const char* key, const std::string& text) {
    const auto settings = OpenUserSettings();
    settings->setValue(QString("Settings/") + key, QString::fromStdString(text));
    settings->sync();
}

inline std::string GetSettingsText(const char* key) {
    return OpenUserSettings()->value(QString("Settings/") + key).toString().toStdString();
}

} // namespace viewerstest
