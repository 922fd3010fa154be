#include "CHttpRetriever.h"

#include <curl/curl.h>
#include <openssl/err.h>
#include <openssl/ssl.h>
#include <openssl/x509.h>

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <fcntl.h>
#include <memory>
#include <optional>
#include <strings.h>
#include <unistd.h>

#include "platform/Event.h"
#include "support/CBXRegistry.h"
#include "support/PathUtils.h"

namespace {

constexpr const char* kUserAgent =
    "Nortavisk Software HTTP Retriever 1.0 (compatible; MSIE 7.0; Windows NT 5.1; Trident/4.0; "
    "Mozilla/4.0 (compatible; MSIE 6.0; Windows NT 5.1; SV1) )";
constexpr const char* kFormContentType = "Content-Type: application/x-www-form-urlencoded";

constexpr int kInvalidCaCode = 12045;
constexpr const char* kInvalidCaText = "The certificate authority is invalid or incorrect";
constexpr const char* kCancelledText = "the transfer was cancelled";

// Answers are read, checked and stored in pieces of this size.
constexpr std::size_t kPieceSize = 8191;
// A download's checked pieces are written to its file this many at a time: fewer, larger
// writes than one per piece.
constexpr std::size_t kPiecesPerWrite = 8;
// GetContent keeps the whole answer in memory: a longer one is refused, not grown without end.
constexpr std::size_t kMaxContentBytes = 64u << 20;
constexpr long kConnectTimeoutSeconds = 30;
// A transfer that moves no byte for this long ends (a silent server must not hold a thread).
constexpr long kStallSeconds = 60;
constexpr int kMaxRedirects = 10;
// Longest poll of a transfer with a cancel token; setting the token wakes the poll at once.
constexpr int kCancelPollMs = 1000;
constexpr std::size_t kMaxRedirectBody = 64u << 10;

CURL* Easy(void* handle) {
    return static_cast<CURL*>(handle);
}

bool Is2xx(long status) {
    return status >= 200 && status < 300;
}

bool IsFollowedRedirect(long status) {
    return status == 301 || status == 302 || status == 303 || status == 307 || status == 308;
}

std::string ErrnoText(int error) {
    if (error == 0) {
        return "<unspecified>";
    }
    char buffer[256] = {};
    return ::strerror_r(error, buffer, sizeof buffer);
}

// Scheme, host and port of an absolute URL, as libcurl reads it (scheme in lower case, the
// scheme's default port filled in).
struct Origin {
    std::string scheme;
    std::string host;
    std::string port;
};

std::optional<Origin> ParseOrigin(const char* url) {
    // libcurl reads "http:///x" as host "x"; here such a URL names no host.
    const char* authority = std::strstr(url, "://");
    if (authority && authority[3] == '/') {
        return std::nullopt;
    }
    CURLU* handle = curl_url();
    if (!handle) {
        return std::nullopt;
    }
    std::optional<Origin> origin;
    if (curl_url_set(handle, CURLUPART_URL, url, 0) == CURLUE_OK) {
        char* scheme = nullptr;
        char* host = nullptr;
        char* port = nullptr;
        if (curl_url_get(handle, CURLUPART_SCHEME, &scheme, 0) == CURLUE_OK &&
            curl_url_get(handle, CURLUPART_HOST, &host, 0) == CURLUE_OK && host && *host) {
            curl_url_get(handle, CURLUPART_PORT, &port, CURLU_DEFAULT_PORT);
            origin = Origin{scheme, host, port ? port : ""};
        }
        curl_free(scheme);
        curl_free(host);
        curl_free(port);
    }
    curl_url_cleanup(handle);
    return origin;
}

bool SameOrigin(const Origin& a, const Origin& b) {
    return a.scheme == b.scheme && ::strcasecmp(a.host.c_str(), b.host.c_str()) == 0 &&
           a.port == b.port;
}

// Adds the setting's certificate authorities to the ones libcurl loaded from the system.
CURLcode AddTrustedCa(CURL*, void* sslContext, void* file) {
    X509_STORE* store = SSL_CTX_get_cert_store(static_cast<SSL_CTX*>(sslContext));
    const auto* path = static_cast<const std::string*>(file);
    if (!store || X509_STORE_load_locations(store, path->c_str(), nullptr) != 1) {
        ERR_clear_error();
        return CURLE_SSL_CACERT_BADFILE;
    }
    return CURLE_OK;
}

// Runs the easy handle to its end; with a cancel token, through a multi handle whose poll the
// token wakes when it is set, so that a stop ends even a silent transfer at once (libcurl's
// progress callback alone comes only about once a second while no byte moves).
CURLcode PerformTransfer(CURL* curl, const platform::Event* cancel) {
    if (!cancel) {
        return curl_easy_perform(curl);
    }
    CURLM* multi = curl_multi_init();
    if (!multi) {
        return CURLE_OUT_OF_MEMORY;
    }
    if (curl_multi_add_handle(multi, curl) != CURLM_OK) {
        curl_multi_cleanup(multi);
        return CURLE_FAILED_INIT;
    }
    auto watch =
        std::make_unique<platform::EventWatch>(*cancel, [multi] { curl_multi_wakeup(multi); });
    CURLcode result = CURLE_OK;
    bool done = false;
    for (int running = 1; !done;) {
        if (curl_multi_perform(multi, &running) != CURLM_OK) {
            result = CURLE_RECV_ERROR;
            break;
        }
        int left = 0;
        while (CURLMsg* message = curl_multi_info_read(multi, &left)) {
            if (message->msg == CURLMSG_DONE && message->easy_handle == curl) {
                result = message->data.result;
                done = true;
            }
        }
        if (done || running == 0) {
            break;
        }
        if (cancel->IsSet()) {
            result = CURLE_ABORTED_BY_CALLBACK;
            break;
        }
        if (curl_multi_poll(multi, nullptr, 0, kCancelPollMs, nullptr) != CURLM_OK) {
            result = CURLE_RECV_ERROR;
            break;
        }
    }
    watch.reset(); // no wake-up may reach the multi handle once it is gone
    curl_multi_remove_handle(multi, curl);
    curl_multi_cleanup(multi);
    return result;
}

} // namespace

// Where the running request's answer goes: dropped, kept as text (GetContent) or written to a
// temporary file beside the target (DownloadToFile). Bytes arrive in the write callback and
// are handled in pieces of kPieceSize counted from the answer's start.
struct CHttpRetriever::Transfer {
    enum class Kind { Discard, Content, File };

    explicit Transfer(Kind k) : kind(k) {}
    ~Transfer() {
        if (fd >= 0) {
            ::close(fd);
        }
        if (!tempPath.empty()) {
            ::unlink(tempPath.c_str());
        }
    }
    Transfer(const Transfer&) = delete;
    Transfer& operator=(const Transfer&) = delete;

    const Kind kind;
    CURL* curl = nullptr;
    const platform::Event* cancel = nullptr;
    long hopStatus = 0;              // status of the answer being read, 0 before its first byte
    std::size_t redirectBody = 0;    // bytes of a redirect's body dropped so far
    unsigned long long received = 0; // body bytes of the 2xx answer

    // A failure of the sink: its code (none: the code stays) and text.
    bool failed = false;
    std::optional<int> failCode;
    std::string failText;

    // Content: the text so far; each piece contributes its bytes up to its first zero.
    std::string text;
    std::size_t pieceFill = 0;
    bool pieceHasZero = false;

    // File: the target, the temporary file, and the bytes not yet written: checked pieces
    // up to pieceStart, then the piece being filled, which waits for its check.
    std::string target;
    std::string tempPath;
    int fd = -1;
    std::string unwritten;
    std::size_t pieceStart = 0;

    // libcurl's write callback: the body of a 2xx answer goes on. Any other answer's body is
    // not needed (its status decides): an error's stops the transfer at its first byte, a
    // redirect's is read and dropped (libcurl names the next address only after a complete
    // answer) unless it grows past kMaxRedirectBody.
    static size_t Write(char* data, size_t size, size_t count, void* user) {
        auto* self = static_cast<Transfer*>(user);
        if (self->hopStatus == 0) {
            curl_easy_getinfo(self->curl, CURLINFO_RESPONSE_CODE, &self->hopStatus);
            self->redirectBody = 0;
        }
        if (Is2xx(self->hopStatus)) {
            return self->Take(data, size * count) ? size * count : CURL_WRITEFUNC_ERROR;
        }
        self->redirectBody += size * count;
        if (IsFollowedRedirect(self->hopStatus) && self->redirectBody <= kMaxRedirectBody) {
            return size * count;
        }
        return CURL_WRITEFUNC_ERROR;
    }

    // libcurl's progress callback, called often while bytes move and about once a second
    // while none do: a set cancel token ends the transfer.
    static int Progress(void* user, curl_off_t, curl_off_t, curl_off_t, curl_off_t) {
        const auto* self = static_cast<const Transfer*>(user);
        return self->cancel && self->cancel->IsSet() ? 1 : 0;
    }

    bool Fail(std::optional<int> code, std::string message) {
        failed = true;
        failCode = code;
        failText = std::move(message);
        return false;
    }

    bool Take(const char* data, std::size_t size) {
        received += size;
        switch (kind) {
        case Kind::Discard:
            return true;
        case Kind::Content:
            return TakeText(data, size);
        case Kind::File:
            return TakeFileBytes(data, size);
        }
        return false;
    }

    bool TakeText(const char* data, std::size_t size) {
        while (size > 0) {
            const std::size_t take = std::min(size, kPieceSize - pieceFill);
            if (!pieceHasZero) {
                const void* zero = std::memchr(data, 0, take);
                const std::size_t length = zero ? static_cast<const char*>(zero) - data : take;
                text.append(data, length);
                pieceHasZero = zero != nullptr;
            }
            pieceFill += take;
            if (pieceFill == kPieceSize) {
                pieceFill = 0;
                pieceHasZero = false;
            }
            data += take;
            size -= take;
        }
        if (text.size() > kMaxContentBytes) {
            return Fail(CURLE_FILESIZE_EXCEEDED,
                        "the answer is longer than " + std::to_string(kMaxContentBytes) + " bytes");
        }
        return true;
    }

    bool TakeFileBytes(const char* data, std::size_t size) {
        if (unwritten.capacity() < kPiecesPerWrite * kPieceSize) {
            unwritten.reserve(kPiecesPerWrite * kPieceSize);
        }
        while (size > 0) {
            const std::size_t take = std::min(size, kPieceSize - (unwritten.size() - pieceStart));
            unwritten.append(data, take);
            if (unwritten.size() - pieceStart == kPieceSize && !CheckPiece()) {
                return false;
            }
            data += take;
            size -= take;
        }
        return true;
    }

    // A server that answers with an HTML page (an error or sign-in page) in place of the file
    // gives no file: the piece, read as text up to its first zero, becomes the error text. A
    // piece that passes waits with the others until kPiecesPerWrite of them are there.
    bool CheckPiece() {
        const char* start = unwritten.data() + pieceStart;
        const std::string pieceText(start, ::strnlen(start, unwritten.size() - pieceStart));
        if (pieceText.find("<html>") != std::string::npos ||
            pieceText.find("<!DOCTYPE") != std::string::npos) {
            return Fail(std::nullopt, pieceText);
        }
        pieceStart = unwritten.size();
        return pieceStart < kPiecesPerWrite * kPieceSize || WriteChecked();
    }

    // Writes the checked pieces; called right after a check, so no byte waits for one.
    bool WriteChecked() {
        if (!OpenFile()) {
            return false;
        }
        const char* data = unwritten.data();
        std::size_t left = pieceStart;
        while (left > 0) {
            const ssize_t written = ::write(fd, data, left);
            if (written < 0 && errno == EINTR) {
                continue;
            }
            if (written <= 0) {
                const int error = written < 0 ? errno : ENOSPC;
                return Fail(error, ErrnoText(error) + "; File: " + target);
            }
            data += written;
            left -= static_cast<std::size_t>(written);
        }
        unwritten.clear();
        pieceStart = 0;
        return true;
    }

    // The temporary file beside the target, its folder chain made first; at the first write,
    // so that a request that fails early leaves no folder or file behind.
    bool OpenFile() {
        if (fd >= 0) {
            return true;
        }
        const std::size_t slash = target.rfind('/');
        const std::string folder = slash == std::string::npos ? "" : target.substr(0, slash + 1);
        errno = 0;
        if (!folder.empty() && !CreateDirectoryTree(folder.c_str())) {
            const int error = errno;
            return Fail(error, ErrnoText(error) + "; File: " + target);
        }
        std::string pattern = folder + ".download-XXXXXX";
        fd = ::mkstemp(pattern.data());
        if (fd < 0) {
            const int error = errno;
            return Fail(error, ErrnoText(error) + "; File: " + target);
        }
        tempPath = pattern;
        return true;
    }

    // After a complete answer: the last piece checked, what is left written, the file renamed
    // over the target (an empty answer gives an empty file).
    bool Commit() {
        if (!CheckPiece() || !WriteChecked()) {
            return false;
        }
        const int result = ::close(fd);
        fd = -1;
        if (result != 0) {
            const int error = errno;
            return Fail(error, ErrnoText(error) + "; File: " + target);
        }
        if (std::rename(tempPath.c_str(), target.c_str()) != 0) {
            const int error = errno;
            return Fail(error, ErrnoText(error) + "; File: " + target);
        }
        tempPath.clear();
        return true;
    }
};

CHttpRetriever::CHttpRetriever() : m_curl(curl_easy_init()) {}

void CHttpRetriever::ReadTrustedCaSetting() {
    if (m_bTrustedCaRead) {
        return;
    }
    m_bTrustedCaRead = true;
    CBXRegistry settings(HKEY_CURRENT_USER, kHttpSettingsKey, false, true);
    if (settings.IsOpen()) {
        m_strTrustedCaFile = settings.GetString(kHttpTrustedCaFileValue, std::string());
    }
}

CHttpRetriever::~CHttpRetriever() {
    if (m_curl) {
        curl_easy_cleanup(Easy(m_curl));
    }
}

void CHttpRetriever::SetCancelEvent(const platform::Event* cancel) {
    m_pCancel = cancel;
}

void CHttpRetriever::Fail(int code, std::string text) {
    m_nError = code;
    m_strError = std::move(text);
}

bool CHttpRetriever::OpenUrl(const char* url) {
    if (!url) {
        Fail(-1, "no url specified");
        return false;
    }
    return Perform(url, Method::Open, nullptr, 0);
}

bool CHttpRetriever::SendGet(const char* url) {
    if (!url) {
        Fail(-1, "no url specified");
        return false;
    }
    if (!ParseOrigin(url)) {
        m_strError = std::string("host name is unknown; url: ") + url;
        return false;
    }
    return Perform(url, Method::Get, nullptr, 0);
}

bool CHttpRetriever::SendPost(const char* url, const char* body, int bodyLength) {
    if (!url) {
        Fail(-1, "no url specified");
        return false;
    }
    if (!body) {
        body = "";
        bodyLength = 0;
    } else if (bodyLength < 0) {
        bodyLength = static_cast<int>(std::strlen(body));
    }
    if (!ParseOrigin(url)) {
        m_strError = std::string("host name is unknown; url: ") + url;
        return false;
    }
    return Perform(url, Method::Post, body, bodyLength);
}

const char* CHttpRetriever::GetContent(const char* url, bool post, const char* body, int bodyLength,
                                       bool get) {
    if (!url) {
        Fail(-1, "no url specified");
        return nullptr;
    }
    Transfer transfer(Transfer::Kind::Content);
    m_pTransfer = &transfer;
    const bool ok = post ? SendPost(url, body, bodyLength) : get ? SendGet(url) : OpenUrl(url);
    m_pTransfer = nullptr;
    if (!ok) {
        return nullptr;
    }
    m_content.assign(transfer.text.begin(), transfer.text.end());
    m_content.push_back('\0');
    return m_content.data();
}

bool CHttpRetriever::DownloadToFile(const char* url, const char* localPath, bool get) {
    if (!url) {
        Fail(-1, "no url specified");
        return false;
    }
    if (!localPath || !*localPath) {
        Fail(-1, "no file specified");
        return false;
    }
    Transfer transfer(Transfer::Kind::File);
    transfer.target = localPath;
    m_pTransfer = &transfer;
    const bool ok = get ? SendGet(url) : OpenUrl(url);
    m_pTransfer = nullptr;
    if (!ok) {
        return false;
    }
    if (!transfer.Commit()) {
        Fail(transfer.failCode.value_or(m_nError), transfer.failText);
        return false;
    }
    return true;
}

bool CHttpRetriever::Perform(const char* url, Method method, const char* body,
                             long long bodyLength) {
    CURL* curl = Easy(m_curl);
    if (!curl) {
        Fail(CURLE_FAILED_INIT, curl_easy_strerror(CURLE_FAILED_INIT));
        return false;
    }
    Transfer discard(Transfer::Kind::Discard);
    Transfer& transfer = m_pTransfer ? *m_pTransfer : discard;
    transfer.curl = curl;
    transfer.cancel = m_pCancel;
    if (m_pCancel && m_pCancel->IsSet()) {
        Fail(CURLE_ABORTED_BY_CALLBACK, kCancelledText);
        return false;
    }

    std::string current = SecureRequestUrl(url);
    bool post = method == Method::Post;
    bool wasSecure = false;
    for (int hop = 0;; ++hop) {
        const std::optional<Origin> origin = ParseOrigin(current.c_str());
        wasSecure = wasSecure || (origin && origin->scheme == "https");
        // The setting matters to TLS only: a plain http hop does not read the settings store.
        if (!origin || origin->scheme != "http") {
            ReadTrustedCaSetting();
        }

        curl_easy_reset(curl);
        char errorBuffer[CURL_ERROR_SIZE] = {};
        curl_easy_setopt(curl, CURLOPT_ERRORBUFFER, errorBuffer);
        curl_easy_setopt(curl, CURLOPT_URL, current.c_str());
        curl_easy_setopt(curl, CURLOPT_USERAGENT, kUserAgent);
        curl_easy_setopt(curl, CURLOPT_NOSIGNAL, 1L);
        // Direct connection: no proxy, whatever the environment says.
        curl_easy_setopt(curl, CURLOPT_PROXY, "");
        curl_easy_setopt(curl, CURLOPT_NOPROXY, "*");
        curl_easy_setopt(curl, CURLOPT_PROTOCOLS_STR, "http,https");
        curl_easy_setopt(curl, CURLOPT_REDIR_PROTOCOLS_STR, wasSecure ? "https" : "http,https");
        // Redirects are followed below, one hop at a time, so that each can be checked.
        curl_easy_setopt(curl, CURLOPT_FOLLOWLOCATION, 0L);
        curl_easy_setopt(curl, CURLOPT_SSL_VERIFYPEER, 1L);
        curl_easy_setopt(curl, CURLOPT_SSL_VERIFYHOST, 2L);
        if (!m_strTrustedCaFile.empty()) {
            curl_easy_setopt(curl, CURLOPT_CA_CACHE_TIMEOUT, 0L);
            curl_easy_setopt(curl, CURLOPT_SSL_CTX_FUNCTION, AddTrustedCa);
            curl_easy_setopt(curl, CURLOPT_SSL_CTX_DATA, &m_strTrustedCaFile);
        }
        curl_easy_setopt(curl, CURLOPT_CONNECTTIMEOUT, kConnectTimeoutSeconds);
        curl_easy_setopt(curl, CURLOPT_LOW_SPEED_LIMIT, 1L);
        curl_easy_setopt(curl, CURLOPT_LOW_SPEED_TIME, kStallSeconds);
        curl_easy_setopt(curl, CURLOPT_WRITEFUNCTION, Transfer::Write);
        curl_easy_setopt(curl, CURLOPT_WRITEDATA, &transfer);
        curl_easy_setopt(curl, CURLOPT_NOPROGRESS, 0L);
        curl_easy_setopt(curl, CURLOPT_XFERINFOFUNCTION, Transfer::Progress);
        curl_easy_setopt(curl, CURLOPT_XFERINFODATA, &transfer);
        curl_slist* headers = nullptr;
        if (post) {
            headers = curl_slist_append(headers, kFormContentType);
            headers = curl_slist_append(headers, "Expect:");
            curl_easy_setopt(curl, CURLOPT_HTTPHEADER, headers);
            curl_easy_setopt(curl, CURLOPT_POSTFIELDSIZE_LARGE,
                             static_cast<curl_off_t>(bodyLength));
            curl_easy_setopt(curl, CURLOPT_POSTFIELDS, body);
        } else {
            curl_easy_setopt(curl, CURLOPT_HTTPGET, 1L);
        }

        transfer.hopStatus = 0;
        const CURLcode result = PerformTransfer(curl, m_pCancel);
        curl_easy_setopt(curl, CURLOPT_ERRORBUFFER, nullptr);
        curl_slist_free_all(headers);
        long status = 0;
        curl_easy_getinfo(curl, CURLINFO_RESPONSE_CODE, &status);

        if (transfer.failed) {
            Fail(transfer.failCode.value_or(m_nError), transfer.failText);
            return false;
        }
        // The body of a non-2xx answer is not read: its write error is expected.
        const bool bodyRefused = result == CURLE_WRITE_ERROR && status != 0 && !Is2xx(status);
        if (result != CURLE_OK && !bodyRefused) {
            if (result == CURLE_PEER_FAILED_VERIFICATION) {
                Fail(kInvalidCaCode, kInvalidCaText);
            } else if (result == CURLE_ABORTED_BY_CALLBACK && m_pCancel && m_pCancel->IsSet()) {
                Fail(CURLE_ABORTED_BY_CALLBACK, kCancelledText);
            } else {
                Fail(result, errorBuffer[0] ? errorBuffer : curl_easy_strerror(result));
            }
            return false;
        }
        if (Is2xx(status)) {
            curl_off_t length = -1;
            curl_easy_getinfo(curl, CURLINFO_CONTENT_LENGTH_DOWNLOAD_T, &length);
            if (length >= 0 && static_cast<unsigned long long>(length) != transfer.received) {
                Fail(CURLE_PARTIAL_FILE, curl_easy_strerror(CURLE_PARTIAL_FILE));
                return false;
            }
            return true;
        }
        const std::string statusText = "HTTP " + std::to_string(status);
        char* location = nullptr;
        curl_easy_getinfo(curl, CURLINFO_REDIRECT_URL, &location);
        if (!IsFollowedRedirect(status) || !location) {
            Fail(static_cast<int>(status), statusText);
            return false;
        }
        const std::string next = location;
        auto refuse = [&](const char* why) {
            Fail(static_cast<int>(status), statusText + ": redirect to " + next + " " + why);
            return false;
        };
        if (hop >= kMaxRedirects) {
            return refuse("not followed: too many redirects");
        }
        const std::string prepared = SecureRequestUrl(next);
        const std::optional<Origin> target = ParseOrigin(prepared.c_str());
        if (!target || (target->scheme != "http" && target->scheme != "https")) {
            return refuse("refused: only http and https are spoken");
        }
        if (wasSecure && target->scheme != "https") {
            return refuse("refused: a request made over https does not go on over http");
        }
        // 307 and 308 repeat the request with its body; a form body never goes to another
        // origin. 301, 302 and 303 go on as a GET without the body.
        const bool keepsBody = post && (status == 307 || status == 308);
        if (keepsBody && (!origin || !SameOrigin(*origin, *target))) {
            return refuse("not followed: the form would be sent to another host");
        }
        post = keepsBody;
        current = prepared;
    }
}

std::string SecureRequestUrl(const std::string& url) {
    const std::optional<Origin> origin = ParseOrigin(url.c_str());
    if (origin && origin->scheme == "http" && origin->port == "443" &&
        ::strncasecmp(url.c_str(), "http:", 5) == 0) {
        return "https" + url.substr(4);
    }
    return url;
}

std::string MakeFormBody(const std::vector<std::pair<std::string, std::string>>& fields) {
    static constexpr char kHex[] = "0123456789ABCDEF";
    std::string body;
    for (const auto& [name, value] : fields) {
        if (!body.empty()) {
            body += '&';
        }
        body += name;
        body += '=';
        for (const unsigned char c : value) {
            const bool unreserved = (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') ||
                                    (c >= '0' && c <= '9') || c == '-' || c == '.' || c == '_' ||
                                    c == '~';
            if (unreserved) {
                body += static_cast<char>(c);
            } else {
                body += '%';
                body += kHex[c >> 4];
                body += kHex[c & 0x0F];
            }
        }
    }
    return body;
}
