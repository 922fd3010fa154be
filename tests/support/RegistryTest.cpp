/*
 * Checks CBXRegistry, which maps registry-style key paths under HKEY_CURRENT_USER onto the
 * QSettings profile that OpenUserSettings opens. Values written through one object are read back
 * through another, and through the profile itself, so both must agree on file, group and value
 * names. In the constructor, the two flags after the path are used as create and read-only.
 * Failures are checked through GetLastErrorText, which is empty after a successful call.
 */
#include <gtest/gtest.h>

#include <QFileInfo>
#include <QSettings>
#include <cstdlib>

#include "support/CBXRegistry.h"
#include "support/UserSettings.h"

namespace {

// This is the application's root key; the profile file name comes from its last two parts.
const char* const kRoot = "Software\\Nortavisk\\Zentrovia Rezed";

TEST(CBXRegistry, ValuesRoundTripWhole) {
    const std::string longText(300, 'L');
    struct Case {
        const char* name;
        std::string value;
    } cases[] = {
        {"Name", "abc"},
        {"Long", longText},
        {"Unicode", "Z\xC3\xBCrich \xE2\x9C\x93"},
        {"Commas", "a, b, c"},
        {"Quotes", "say \"hi\" and 'bye'"},
        {"Specials", "=;[]#%\\/"},
        {"Padded", "  x  "},
        {"Lines", "one\ntwo"},
    };
    {
        // Writing happens in its own scope, so the writer is gone before a separate read-only
        // object reads the values.
        CBXRegistry reg(HKEY_CURRENT_USER, kRoot, true, false);
        ASSERT_TRUE(reg.IsOpen()) << reg.GetLastErrorText();
        for (const Case& c : cases) {
            // Commas, quotes, brackets, padding and newlines all carry meaning in an INI file, so
            // every value must come back byte for byte.
            reg.SetString(c.name, c.value.c_str());
            EXPECT_EQ(reg.GetLastErrorText(), "") << c.name;
        }
    }
    CBXRegistry again(HKEY_CURRENT_USER, kRoot, false, true);
    ASSERT_TRUE(again.IsOpen()) << again.GetLastErrorText();
    for (const Case& c : cases) {
        EXPECT_EQ(again.GetString(c.name, "default"), c.value) << c.name;
        EXPECT_EQ(again.GetLastErrorText(), "") << c.name;
    }
}

TEST(CBXRegistry, SharesTheStoreOfTheApplicationProfile) {
    {
        CBXRegistry reg(HKEY_CURRENT_USER, kRoot, true, false);
        reg.SetString("VirtualUserName", "doctor");
    }
    const auto profile = OpenUserSettings();
    EXPECT_EQ(profile->value("VirtualUserName").toString(), QString("doctor"));
    // The profile is one file under XDG_CONFIG_HOME named after the maker and program parts of the
    // root key, and it must exist once written.
    const QString expected =
        QString::fromUtf8(std::getenv("XDG_CONFIG_HOME")) + "/Nortavisk/Zentrovia Rezed.ini";
    EXPECT_EQ(profile->fileName(), expected);
    EXPECT_TRUE(QFileInfo::exists(expected));

    profile->setValue("Window/Left", 12); // what the application profile writes
    profile->sync();
    // A subkey path selects the profile group of the same name, Window here.
    CBXRegistry window(HKEY_CURRENT_USER, "Software\\Nortavisk\\Zentrovia Rezed\\Window", false,
                       true);
    EXPECT_EQ(window.GetString("Left", "-1"), "12"); // a non-text value reads as its text
}

TEST(CBXRegistry, MissingAndEmptyValuesGiveTheDefault) {
    CBXRegistry reg(HKEY_CURRENT_USER, kRoot, true, false);
    // A value never written gives the default and leaves the ENOENT text. An empty stored value
    // also gives the default, but counts as success.
    EXPECT_EQ(reg.GetString("NeverWritten", "fallback"), "fallback");
    EXPECT_EQ(reg.GetLastErrorText(), "No such file or directory");
    reg.SetString("EmptyValue", "");
    EXPECT_EQ(reg.GetString("EmptyValue", "fallback"), "fallback");
    EXPECT_EQ(reg.GetLastErrorText(), "");
}

TEST(CBXRegistry, ValueAndGroupNamesIgnoreCase) {
    {
        CBXRegistry reg(HKEY_CURRENT_USER, "Software\\Nortavisk\\Zentrovia Rezed\\Push", true,
                        false);
        reg.SetString("PushDestinationLast", "first");
        reg.SetString("PUSHDESTINATIONLAST", "second"); // the same value
        EXPECT_EQ(reg.GetString("pushdestinationlast", ""), "second");
    }
    // Group and value names match regardless of case, and "/" works as a separator like "\\". The
    // profile keeps one key, under the spelling first written.
    CBXRegistry reg(HKEY_CURRENT_USER, "software/NORTAVISK/Zentrovia Rezed/push", false, false);
    ASSERT_TRUE(reg.IsOpen()) << reg.GetLastErrorText();
    EXPECT_EQ(reg.GetString("PushDestinationLast", ""), "second");
    const auto profile = OpenUserSettings();
    profile->beginGroup("Push");
    EXPECT_EQ(profile->childKeys(), QStringList{"PushDestinationLast"});
}

TEST(CBXRegistry, KeysThatCannotBeOpenedAnswerWithTheNotOpenText) {
    struct Case {
        HKEY root;
        const char* path;
        bool create;
    } cases[] = {
        {HKEY_CURRENT_USER, "Software\\Nortavisk\\Zentrovia Rezed\\NoSuchGroup", false},
        {HKEY_LOCAL_MACHINE, "SOFTWARE\\Microsoft\\Shared Tools\\MSInfo", false},
        {HKEY_LOCAL_MACHINE, "SOFTWARE\\Nortavisk\\Zentrovia Rezed", true},
        {HKEY_CURRENT_USER, "Other\\Nortavisk\\Zentrovia Rezed", true},
        {HKEY_CURRENT_USER, "Software\\Nortavisk", true},
        {HKEY_CURRENT_USER, "Software\\..\\Zentrovia Rezed", true},
        {HKEY_CURRENT_USER, "Software\\No Such Maker\\No Such Program", false},
        {HKEY_CURRENT_USER, nullptr, true},
    };
    // Every case must fail to open: a missing group without create, a root other than
    // HKEY_CURRENT_USER, a path outside the program's key or climbing with "..", an unknown
    // program, or a null path. After that, each call reports the fixed not-open text instead of
    // the opening error.
    for (const Case& c : cases) {
        SCOPED_TRACE(c.path ? c.path : "(null)");
        CBXRegistry reg(c.root, c.path, c.create, false);
        EXPECT_FALSE(reg.IsOpen());
        EXPECT_NE(reg.GetLastErrorText(), "");
        EXPECT_EQ(reg.GetString("Name", "default"), "default");
        EXPECT_EQ(reg.GetLastErrorText(),
                  "Registry is not open. Call appropriate constructor first.");
        reg.SetString("Name", "lost");
        EXPECT_EQ(reg.GetLastErrorText(),
                  "Registry is not open. Call appropriate constructor first.");
    }
    // Nothing was written on the way.
    EXPECT_FALSE(OpenUserSettings()->childGroups().contains("NoSuchGroup"));
    // Some cases asked to create, but a failed open must leave no group and no folder behind.
    EXPECT_FALSE(
        QFileInfo::exists(QString::fromUtf8(std::getenv("XDG_CONFIG_HOME")) + "/No Such Maker"));
}

TEST(CBXRegistry, ReadOnlyKeyRefusesWrites) {
    {
        CBXRegistry reg(HKEY_CURRENT_USER, kRoot, true, false);
        reg.SetString("LastExportFolder", "/data/export");
    }
    CBXRegistry reg(HKEY_CURRENT_USER, kRoot, false, true);
    ASSERT_TRUE(reg.IsOpen());
    // A read-only object refuses SetString with the EACCES text and leaves the stored value
    // unchanged.
    reg.SetString("LastExportFolder", "/elsewhere");
    EXPECT_EQ(reg.GetLastErrorText(), "Permission denied");
    EXPECT_EQ(reg.GetString("LastExportFolder", ""), "/data/export");
}

} // namespace
