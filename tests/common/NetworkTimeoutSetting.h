// The DICOM clients' network time-out setting for one test, restored to the default after.
#pragma once

#include <string>

#include "sources/net/CStoreScu.h"
#include "support/CBXRegistry.h"

namespace testenv {

class ScopedTimeout {
public:
    explicit ScopedTimeout(const std::string& value) { Write(value); }
    ~ScopedTimeout() { Write(""); }
    ScopedTimeout(const ScopedTimeout&) = delete;
    ScopedTimeout& operator=(const ScopedTimeout&) = delete;

private:
    static void Write(const std::string& value) {
        CBXRegistry settings(HKEY_CURRENT_USER, kStoreScuSettingsKey, true, false);
        settings.SetString(kStoreScuTimeoutValue, value.c_str());
    }
};

} // namespace testenv
