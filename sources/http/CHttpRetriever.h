#pragma once
// The program's one HTTP client, on libcurl: synchronous, on the calling thread, one object
// per task (created on the stack of the thread that needs it, used once or a few times).
// It never throws; every operation reports by its result and leaves the reason of a failure
// in GetErrorCode / GetErrorText. Certificates and host names are always verified; only
// http and https are spoken (redirects too, never from https to http), and http on port 443
// goes over TLS as https (SecureRequestUrl); curl_global_init must
// have run once before any thread started (the program's and each test's main do it).
//
// Setting: the per-user store's value kHttpTrustedCaFileValue under kHttpSettingsKey (read
// through CBXRegistry at an object's first request that is not plain http) may name a PEM file of
// further certificate authorities that https trusts beside the system's own; an unreadable file
// fails every https request rather than being ignored.
//
// Error codes: -1 no url; an HTTP status for a non-2xx answer (text "HTTP <status>", with the
// reason when a redirect was not followed); 12045 for a refused certificate; otherwise
// libcurl's code and text (e.g. 18 for an answer short of its Content-Length, 28 for the
// connect or stall time-out, 42 for a cancel). The HTML check of a download leaves the code.
// Time-outs: 30 s to connect, and a transfer that moves no byte for 60 s ends. GetContent
// refuses an answer longer than 64 MiB.
#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace platform {
class Event;
}

inline constexpr const char* kHttpSettingsKey = "Software\\Nortavisk\\Zentrovia Rezed";
inline constexpr const char* kHttpTrustedCaFileValue = "HttpsTrustedCAFile";

class CHttpRetriever {
public:
    CHttpRetriever();
    ~CHttpRetriever();
    CHttpRetriever(const CHttpRetriever&) = delete;
    CHttpRetriever& operator=(const CHttpRetriever&) = delete;

    // Performs one request (post: SendPost with the body, a length of -1 meaning its text
    // length; else get: SendGet; else OpenUrl) and returns the whole answer as text, or null
    // on failure. A null url fails with code -1 and "no url specified". The buffer belongs to
    // the object and stays valid until the next GetContent or the object's end.
    const char* GetContent(const char* url, bool post = false, const char* body = nullptr,
                           int bodyLength = -1, bool get = false);

    // Requests the url (SendGet when get is set, else OpenUrl) and writes the answer to
    // localPath (its folder chain created first). The bytes go to a temporary file beside the
    // target, renamed over it on success: a failure (status, short body, HTML page, cancel)
    // leaves no partial file, and a file already at localPath stays as it was. An answer piece
    // (8191 bytes) whose text up to its first zero holds "<html>" or "<!DOCTYPE" fails the
    // download with that text as the error text.
    bool DownloadToFile(const char* url, const char* localPath, bool get = true);

    // The three ways a request is sent; the answer is read by GetContent / DownloadToFile.
    bool OpenUrl(const char* url);
    bool SendGet(const char* url);
    bool SendPost(const char* url, const char* body, int bodyLength = -1);

    // Optional cancel token (manual-reset): once set, a running transfer ends with a failure.
    // The event must outlive the object's requests. Null removes it.
    void SetCancelEvent(const platform::Event* cancel);

    int GetErrorCode() const { return m_nError; }
    const std::string& GetErrorText() const { return m_strError; }

private:
    struct Transfer;
    enum class Method { Open, Get, Post };

    // One request with its redirects; the answer's bytes go to m_pTransfer (dropped when
    // none). True on a 2xx answer read whole.
    bool Perform(const char* url, Method method, const char* body, long long bodyLength);
    void Fail(int code, std::string text);
    // Reads the trusted CA setting once per object.
    void ReadTrustedCaSetting();

    void* m_curl = nullptr;          // the easy handle, reused so connections are kept
    Transfer* m_pTransfer = nullptr; // reader of the running request's answer
    std::string m_strTrustedCaFile;  // the setting's extra certificate authorities
    bool m_bTrustedCaRead = false;   // m_strTrustedCaFile holds the setting
    int m_nError = 0;
    std::string m_strError;
    std::vector<char> m_content;
    const platform::Event* m_pCancel = nullptr;
};

// The address a request (or a redirect) is sent to: an http address whose port is 443 is the
// TLS port's, so it goes over TLS, verified like any https one (its scheme becomes "https",
// the rest is kept); every other address is unchanged. Any thread.
std::string SecureRequestUrl(const std::string& url);

// A form body "name=value&name=value" with every value percent-encoded (names are the
// program's own and go as they are). Any thread.
std::string MakeFormBody(const std::vector<std::pair<std::string, std::string>>& fields);
