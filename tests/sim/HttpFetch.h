// One HTTP request of a test, answered whole.
#pragma once

#include <optional>
#include <string>

namespace simtest {

struct Fetched {
    bool ok = false; // a 2xx answer read whole
    int status = 0;
    std::string body;
    long long contentLength = -1; // the answer's Content-Length, -1 when it has none
    std::string error;
};

// GET url, or POST the form body to it when one is given.
Fetched Fetch(const std::string& url, const std::optional<std::string>& formBody = std::nullopt);

} // namespace simtest
