#include "UserSettings.h"

#include <QSettings>

std::unique_ptr<QSettings> OpenUserSettings(const QString& organization,
                                            const QString& application) {
    auto settings = std::make_unique<QSettings>(QSettings::IniFormat, QSettings::UserScope,
                                                organization, application);
    settings->setFallbacksEnabled(false); // the user's own values only, as a per-user key
    return settings;
}
