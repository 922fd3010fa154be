/*
 * Reads and writes text values under the "Settings/" group of the store that OpenUserSettings
 * returns. It also parses setting numbers by hand, rejecting any stray character or out-of-range
 * value instead of truncating.
 */
#include "viewers/SettingsProfile.h"

#include <QSettings>
#include <limits>

#include "support/TextUtils.h"
#include "support/UserSettings.h"

namespace {

// A null key becomes the empty name, giving "Settings/".
QString SettingsKey(const char* key) {
    return QStringLiteral("Settings/") + QString::fromUtf8(key ? key : "");
}

} // namespace

std::string ReadSettingsText(const char* key) {
    const QVariant value = OpenUserSettings()->value(SettingsKey(key));
    // A value edited by hand into a list or a number is not one of ours: treat it as missing.
    if (value.typeId() != QMetaType::QString) {
        return std::string();
    }
    return value.toString().toStdString();
}

void WriteSettingsText(const char* key, const std::string& text) {
    const auto settings = OpenUserSettings();
    settings->setValue(SettingsKey(key), QString::fromStdString(text));
    // sync writes the store out immediately instead of waiting until the settings object is
    // destroyed.
    settings->sync();
}

bool ParseSettingsNumber(const std::string& text, int* value) {
    const std::string number = Trim(text, " \t\r\n");
    // A lone sign leaves pos equal to the size and is rejected, and so is empty or blank-only
    // text; after this check number[0] always exists.
    size_t pos = (!number.empty() && (number[0] == '+' || number[0] == '-')) ? 1 : 0;
    if (pos == number.size()) {
        return false;
    }
    long long result = 0;
    for (; pos < number.size(); ++pos) {
        if (number[pos] < '0' || number[pos] > '9') {
            return false;
        }
        result = result * 10 + (number[pos] - '0');
        // INT_MAX+1 is still accepted so that "-2147483648" can reach INT_MIN. The check also
        // stops long digit strings from overflowing the long long.
        if (result > static_cast<long long>(std::numeric_limits<int>::max()) + 1) {
            return false;
        }
    }
    if (number[0] == '-') {
        result = -result;
    }
    // "2147483648" passes the loop but ends here, because unsigned it exceeds INT_MAX.
    if (result > std::numeric_limits<int>::max() || result < std::numeric_limits<int>::min()) {
        return false;
    }
    *value = static_cast<int>(result);
    return true;
}
