/*
 * Wraps the program's own HTTP client so that a test reads each answer as one Fetched value. Fetch
 * keeps a text answer in memory, and Download writes the bytes to a temporary file and reads them
 * back. Each call uses a new client.
 */
#include "HttpFetch.h"

#include <fstream>
#include <iterator>

#include "sources/http/CHttpRetriever.h"
#include "tests/common/TestEnvironment.h"

namespace simtest {

Fetched Fetch(const std::string& url, const std::optional<std::string>& formBody) {
    CHttpRetriever http;
    const char* answer = formBody ? http.GetContent(url.c_str(), true, formBody->c_str())
                                  : http.GetContent(url.c_str());
    Fetched fetched;
    // A null answer is the only sign of failure, and the code and text are copied from the client
    // either way.
    fetched.ok = answer != nullptr;
    fetched.body = answer ? answer : "";
    fetched.code = http.GetErrorCode();
    fetched.error = http.GetErrorText();
    return fetched;
}

Fetched Download(const std::string& url) {
    const std::string path = testenv::MakeTempDir("download") + "/file";
    CHttpRetriever http;
    Fetched fetched;
    fetched.ok = http.DownloadToFile(url.c_str(), path.c_str());
    fetched.code = http.GetErrorCode();
    fetched.error = http.GetErrorText();
    if (fetched.ok) {
        std::ifstream in(path, std::ios::binary);
        fetched.body.assign(std::istreambuf_iterator<char>(in), {});
    }
    return fetched;
}

} // namespace simtest
