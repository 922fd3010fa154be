// Requests of a test, made with the program's own HTTP client.
#pragma once

#include <optional>
#include <string>

namespace simtest {

struct Fetched {
    bool ok = false; // a 2xx answer read whole
    int code = 0;    // the client's error code on failure (the HTTP status for a non-2xx)
    std::string body;
    std::string error;
};

// A text answer: GET url, or POST the form body to it when one is given.
Fetched Fetch(const std::string& url, const std::optional<std::string>& formBody = std::nullopt);
// A file's bytes, downloaded into a fresh temporary folder.
Fetched Download(const std::string& url);

} // namespace simtest
