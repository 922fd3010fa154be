#pragma once
// The stand-in cloud service's HTTP side (cpp-httplib): listens on loopback (port 0 picks a
// free one), over TLS when given a certificate and key, answers the pages set on it and the
// documents added to it, records every request and plays per-address faults for tests. The
// cloud pages themselves (sign-in, search, patient set, share) are set on it by CloudPages.
#include <chrono>
#include <functional>
#include <memory>
#include <string>
#include <utility>
#include <vector>

namespace rezed {

struct Request {
    std::string method; // "GET", "POST"
    std::string path;   // without the query
    std::string query;  // after "?", empty when none
    std::vector<std::pair<std::string, std::string>> headers;
    std::string body; // raw bytes as received
};

struct Reply {
    int status = 200;
    std::string contentType = "text/plain";
    std::string body;
};

// Answers a page; called on the service's own threads, so it must be thread-safe.
using Page = std::function<Reply(const Request&)>;

// A fault played instead of (or around) an address's normal answer.
struct Fault {
    int status = 0;                         // non-zero: answer with this status and a short body
    std::chrono::milliseconds delay{0};     // wait before answering
    std::chrono::milliseconds bodyPause{0}; // slow body: pause between pieces of the answer
    bool htmlPage = false;                  // 200 with an HTML error page instead of the answer
    bool cutShort = false;                  // Content-Length of the whole answer, half the bytes
    std::string redirectTo;                 // non-empty: this redirect instead of the answer
    int redirectStatus = 302;
};

struct RecordedRequest {
    Request request;
    bool finished = false; // the answer was completely written
};

struct ServiceOptions {
    std::string host = "127.0.0.1";
    int port = 0;         // 0: a free port
    std::string certFile; // both set: https
    std::string keyFile;
};

class RezedService {
public:
    explicit RezedService(ServiceOptions options = {});
    ~RezedService(); // stops and joins
    RezedService(const RezedService&) = delete;
    RezedService& operator=(const RezedService&) = delete;

    // Listens and serves on a thread of its own; true once connections are accepted.
    // False with ErrorText when the address cannot be bound or the certificate not read.
    bool Start();
    void Stop();
    const std::string& ErrorText() const;

    int Port() const;
    // "http://127.0.0.1:<port>" or "https://…", no trailing slash.
    std::string BaseAddress() const;

    // Answers GET and POST on the path (exact match, query ignored).
    void SetPage(const std::string& path, Page page);
    // Serves the file's bytes on GET path with Content-Length; the path with everything from
    // its last "." replaced by "_s.jpg" answers a small JPEG of the file's first frame.
    void AddDocument(const std::string& path, const std::string& file);

    void SetFault(const std::string& path, Fault fault);
    void ClearFaults();

    std::vector<RecordedRequest> Requests() const;
    void ClearRequests();

private:
    struct Impl;
    std::unique_ptr<Impl> m_impl;
};

} // namespace rezed
