/*
 * Builds the default service address and the access-code check number.
 */
#include "CloudService.h"

std::string GetDefaultCloudAddress() {
    return "http://127.0.0.1:" + std::to_string(kDefaultCloudPort);
}

std::string MakeAccessCodeCheck(std::string_view stamp) {
    if (stamp.empty() || stamp.size() > 64) {
        return {};
    }
    unsigned long long weighted = 0;
    unsigned long long plain = 0;
    for (size_t i = 0; i < stamp.size(); ++i) {
        const char c = stamp[i];
        if (c < '0' || c > '9') {
            return {};
        }
        // For stamp "12": weighted = 1·1 + 2·2 = 5, plain = 3, giving "488". The 64-digit limit
        // keeps the sums small.
        const unsigned digit = static_cast<unsigned>(c - '0');
        weighted += (i + 1) * digit;
        plain += digit;
    }
    return std::to_string(97 * weighted + plain);
}
