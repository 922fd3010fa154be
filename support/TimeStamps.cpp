#include "TimeStamps.h"

#include <bitset>
#include <cstdio>
#include <mutex>

#include "platform/Clock.h"
#include "support/TextUtils.h"

std::string FormatLocalTimeStamp(const SYSTEMTIME& t) {
    char buf[48];
    std::snprintf(buf, sizeof buf, "%04d%02d%02d%02d%02d%02d%02d", t.wYear, t.wMonth, t.wDay,
                  t.wHour, t.wMinute, t.wSecond, t.wMilliseconds);
    return buf;
}

std::string MakeLocalTimeStamp() {
    return FormatLocalTimeStamp(platform::GetLocalTime());
}

std::string MakeTimeStampName() {
    const SYSTEMTIME t = platform::GetLocalTime();
    char buf[48];
    std::snprintf(buf, sizeof buf, "%02d%02d%02d%02d", t.wHour, t.wMinute, t.wSecond,
                  t.wMilliseconds);
    return buf;
}

std::string MakeGeneratedKey() {
    // Keys are issued at a millisecond that never goes back; within one millisecond each of
    // the thousand digit triples is used once, then the key moves on to the next millisecond.
    // Distinct (millisecond, digits) pairs give distinct texts: the stamp's length tells
    // whether its milliseconds took two or three digits.
    static std::mutex m;
    static std::int64_t issuedMs = INT64_MIN;
    static std::bitset<1000> used;
    std::lock_guard lock(m);
    const std::int64_t now = platform::LocalNowMs();
    if (now > issuedMs) {
        issuedMs = now;
        used.reset();
    } else if (used.all()) {
        ++issuedMs;
        used.reset();
    }
    int digits = std::stoi(RandomDigits(3));
    while (used.test(static_cast<size_t>(digits))) {
        digits = (digits + 1) % 1000;
    }
    used.set(static_cast<size_t>(digits));
    char tail[4];
    std::snprintf(tail, sizeof tail, "%03d", digits);
    return FormatLocalTimeStamp(platform::LocalMsToSystemTime(issuedMs)) + tail;
}
