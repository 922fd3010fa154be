// The program's maker and the branding that a reseller may put in the folder "VN_OEM" of the
// user's data folder: "oem.txt" (INI text, section "COMPANY_INFO") and the start-up pictures.
// Nothing here writes those files; they are outside input. Any thread.
#pragma once

#include <string>

#include "platform/CString.h"

// The maker's names: the company ("Kalvoro, Inc.") and the short name ("Kalvoro").
CString GetCompanyName();
CString GetMakerName();

// "VN_OEM" inside GetCommonAppDataFolder(), without a trailing "/"; empty when the data
// folder is unknown.
std::string GetBrandingFolder();

// The contact texts of the about box.
struct BrandingTexts {
    CString brandName;
    CString email;
    CString address;
    CString webAddress;
    CString phone;
    CString fax;
};

// The maker's own texts: the company name, contacts on reserved example domains, no fax.
BrandingTexts GetDefaultBrandingTexts();

// True when the file looks like INI text: at most 64 KiB, no byte below 32 except tab, CR and
// LF, no DEL. False for a missing file.
bool IsBrandingText(const std::string& path);

// The texts of "oem.txt" in the folder, each key missing falling back to its default. With no
// "oem.txt" the program's default INI file is read instead; an "oem.txt" that is not INI text
// gives the defaults.
BrandingTexts ReadBrandingTexts(const std::string& brandingFolder);

// "© 2009-2026 ": what the copyright line shows before the brand name.
CString GetCopyrightPrefix();
// What a double click on the copyright line shows.
CString GetCreditText();
