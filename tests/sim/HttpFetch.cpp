#include "HttpFetch.h"

#include <httplib.h>

namespace simtest {

Fetched Fetch(const std::string& url, const std::optional<std::string>& formBody) {
    Fetched fetched;
    // "scheme://host:port" and the path after it.
    const size_t slash = url.find('/', url.find("://") + 3);
    const std::string origin = url.substr(0, slash);
    const std::string path = slash == std::string::npos ? "/" : url.substr(slash);
    httplib::Client client(origin);
    const httplib::Result result =
        formBody ? client.Post(path.c_str(), *formBody, "application/x-www-form-urlencoded")
                 : client.Get(path.c_str());
    if (!result) {
        fetched.error = httplib::to_string(result.error());
        return fetched;
    }
    fetched.status = result->status;
    fetched.body = result->body;
    if (result->has_header("Content-Length")) {
        fetched.contentLength = std::stoll(result->get_header_value("Content-Length"));
    }
    fetched.ok = fetched.status >= 200 && fetched.status < 300;
    return fetched;
}

} // namespace simtest
