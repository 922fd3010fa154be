/*
 * Maps a registry-style key path onto a per-user QSettings store. The constructor checks root and
 * path, opens the store named by the organisation and application parts, and resolves deeper parts
 * to stored group spellings. Value access enters and leaves that group every time, so the settings
 * object stays at its root.
 */
#include "CBXRegistry.h"

#include <QFileInfo>
#include <QSettings>
#include <QStringList>
#include <cerrno>

#include "TextUtils.h"
#include "UserSettings.h"

namespace {

std::string SystemText(int code) {
    return GetErrorText(CBXRegistry::kFallbackText, code);
}

// Splits on "\" and then on "/", dropping empty pieces: "Software\Org\\App/x/" gives Software,
// Org, App, x.
QStringList SplitKeyPath(const char* subKey) {
    QStringList parts;
    for (const QString& part : QString::fromUtf8(subKey ? subKey : "").split(QLatin1Char('\\'))) {
        parts += part.split(QLatin1Char('/'), Qt::SkipEmptyParts);
    }
    return parts;
}

// A name that can stand for a folder or file name of the store.
bool IsPlainName(const QString& name) {
    return !name.isEmpty() && name != QLatin1String(".") && name != QLatin1String("..");
}

// The program's own store keeps one spelling whatever case a key path uses.
QString CanonicalName(const QString& name, const char* canonical) {
    return name.compare(QLatin1String(canonical), Qt::CaseInsensitive) == 0
               ? QString::fromUtf8(canonical)
               : name;
}

QString FindNoCase(const QStringList& names, const QString& name) {
    for (const QString& n : names) {
        if (n.compare(name, Qt::CaseInsensitive) == 0) {
            return n;
        }
    }
    return {};
}

} // namespace

CBXRegistry::CBXRegistry(HKEY root, const char* subKey, bool create, bool readOnly) {
    const QStringList parts = SplitKeyPath(subKey);
    // Only the current user's root opens; another root reports access denied when asked to create
    // and a missing key otherwise.
    if (root != HKEY_CURRENT_USER) {
        m_strLastError = SystemText(create ? EACCES : ENOENT);
        return;
    }
    // At least Software, organisation and application are needed; a shorter path or one outside
    // Software counts as missing.
    if (parts.size() < 3 || parts[0].compare(QLatin1String("Software"), Qt::CaseInsensitive) != 0 ||
        !IsPlainName(parts[1]) || !IsPlainName(parts[2])) {
        m_strLastError = SystemText(ENOENT);
        return;
    }
    auto settings = OpenUserSettings(CanonicalName(parts[1], kSettingsOrganization),
                                     CanonicalName(parts[2], kSettingsApplication));
    if (settings->status() == QSettings::AccessError) {
        m_strLastError = SystemText(EACCES);
        return;
    }
    if (!create && !QFileInfo::exists(settings->fileName())) {
        m_strLastError = SystemText(ENOENT);
        return;
    }
    // Each group level is matched without regard to case; a missing one is made only on create.
    QStringList group;
    for (qsizetype i = 3; i < parts.size(); ++i) {
        settings->beginGroup(group.join(QLatin1Char('/')));
        // Each part is looked up among the children of the group resolved so far, so "A/b" matches
        // a stored "a/B" and the stored spelling is kept; on create a missing part keeps the asked
        // spelling.
        QString stored = FindNoCase(settings->childGroups(), parts[i]);
        settings->endGroup();
        if (stored.isEmpty()) {
            if (!create) {
                m_strLastError = SystemText(ENOENT);
                return;
            }
            stored = parts[i];
        }
        group += stored;
    }
    m_group = group.join(QLatin1Char('/'));
    // A key opened with create is always writable, whatever readOnly says.
    m_bReadOnly = !create && readOnly;
    // Moved in last, so every early return leaves m_settings null and IsOpen false.
    m_settings = std::move(settings);
}

CBXRegistry::~CBXRegistry() {
    m_strLastError.clear();
    if (m_settings) {
        m_settings->sync();
    }
}

QString CBXRegistry::FindValueName(const QString& name) const {
    m_settings->beginGroup(m_group);
    const QString stored = FindNoCase(m_settings->childKeys(), name);
    m_settings->endGroup();
    return stored;
}

void CBXRegistry::SetString(const char* name, const char* value) {
    m_strLastError.clear();
    if (!m_settings) {
        m_strLastError = kNotOpenText;
        return;
    }
    const QString wanted = QString::fromUtf8(name ? name : "");
    // A "/" or "\" would turn the name into a path of groups, so such names are refused.
    if (wanted.isEmpty() || wanted.contains(QLatin1Char('/')) ||
        wanted.contains(QLatin1Char('\\'))) {
        m_strLastError = SystemText(EINVAL);
        return;
    }
    if (m_bReadOnly) {
        m_strLastError = SystemText(EACCES);
        return;
    }
    // Writing under an existing spelling keeps one entry per name: setting "Width" where "width"
    // is stored updates "width".
    QString stored = FindValueName(wanted);
    if (stored.isEmpty()) {
        stored = wanted;
    }
    m_settings->beginGroup(m_group);
    m_settings->setValue(stored, QString::fromUtf8(value ? value : ""));
    m_settings->endGroup();
    // Saved at once so that status tells whether the store file could be written.
    m_settings->sync();
    if (m_settings->status() == QSettings::AccessError) {
        m_strLastError = SystemText(EACCES);
    }
}

std::string CBXRegistry::GetString(const char* name, const std::string& defaultValue) {
    m_strLastError.clear();
    if (!m_settings) {
        m_strLastError = kNotOpenText;
        return defaultValue;
    }
    const QString stored = FindValueName(QString::fromUtf8(name ? name : ""));
    if (stored.isEmpty()) {
        m_strLastError = SystemText(ENOENT);
        return defaultValue;
    }
    m_settings->beginGroup(m_group);
    const QVariant value = m_settings->value(stored);
    m_settings->endGroup();
    // A value held as a list of strings is joined back with commas, so "a", "b" reads as "a,b".
    QString text = value.typeId() == QMetaType::QStringList
                       ? value.toStringList().join(QLatin1Char(','))
                       : value.toString();
    // Only the text before the first zero character is kept: "ab", zero, "cd" gives "ab".
    const qsizetype zero = text.indexOf(QChar(u'\0'));
    if (zero >= 0) {
        text.truncate(zero);
    }
    if (text.isEmpty()) {
        return defaultValue;
    }
    return text.toUtf8().toStdString();
}
