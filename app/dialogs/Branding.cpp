/*
 * Supplies the maker's fixed texts and reads a reseller's contact texts from an INI file in the
 * branding folder. ReadBrandingTexts starts from the defaults and screens the file with
 * IsBrandingText. It then lets each key present in the file replace its default, so a refused or
 * partial file still yields a complete set.
 */
#include "Branding.h"

#include <fstream>

#include "support/CBXIniFile.h"
#include "support/PathUtils.h"

namespace {

constexpr std::size_t kMaxBrandingFileSize = 64 * 1024;
constexpr const char* kSection = "COMPANY_INFO";

} // namespace

CString GetCompanyName() {
    return "Kalvoro, Inc.";
}

CString GetMakerName() {
    return "Kalvoro";
}

std::string GetBrandingFolder() {
    const std::string data = GetCommonAppDataFolder();
    return data.empty() ? std::string() : JoinPath(data, "VN_OEM", std::string());
}

BrandingTexts GetDefaultBrandingTexts() {
    return {GetCompanyName(),
            "support@example.com",
            "100 Example Avenue\nExample City, EX 00000",
            "https://www.example.com",
            "+1 555 0100",
            ""};
}

bool IsBrandingText(const std::string& path) {
    std::ifstream file(path, std::ios::binary);
    if (!file) {
        return false;
    }
    // One byte more than the limit is requested so that an over-long file shows itself. A
    // 65,537-byte file returns a count of 65,537 and is refused, while one of exactly 65,536 bytes
    // passes.
    std::string bytes(kMaxBrandingFileSize + 1, '\0');
    file.read(bytes.data(), static_cast<std::streamsize>(bytes.size()));
    const auto size = static_cast<std::size_t>(file.gcount());
    if (size > kMaxBrandingFileSize) {
        return false;
    }
    for (std::size_t i = 0; i < size; ++i) {
        const auto c = static_cast<unsigned char>(bytes[i]);
        // Bytes from 128 up pass, so UTF-8 text is accepted.
        if ((c < 32 && c != '\t' && c != '\r' && c != '\n') || c == 127) {
            return false;
        }
    }
    return true;
}

BrandingTexts ReadBrandingTexts(const std::string& brandingFolder) {
    BrandingTexts texts = GetDefaultBrandingTexts();
    const std::string path =
        brandingFolder.empty() ? std::string() : JoinPath(brandingFolder, "oem.txt", "");
    const bool exists = !path.empty() && IsExistingFile(path.c_str());
    if (exists && !IsBrandingText(path)) {
        return texts;
    }
    const CBXIniFile ini = exists ? CBXIniFile(path) : CBXIniFile(true);
    // The current value is passed as the fallback, so a key absent from the file leaves the
    // default in place.
    const auto read = [&ini](const char* key, CString& value) {
        value = ini.GetString(kSection, key, value.str());
    };
    read("BrandName", texts.brandName);
    read("EmailAddress", texts.email);
    read("Address", texts.address);
    read("WebAddress", texts.webAddress);
    read("Phone", texts.phone);
    read("Fax", texts.fax);
    return texts;
}

CString GetCopyrightPrefix() {
    return "\u00A9 2009-2026 ";
}

CString GetCreditText() {
    return "Built with Qt and DCMTK - https://www.example.org";
}
