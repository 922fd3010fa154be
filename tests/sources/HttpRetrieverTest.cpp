// The HTTP client against the stand-in cloud service on a loopback port: what goes out on the
// wire, how answers and failures come back, downloads, redirects, certificates and cancel.
#include <curl/curl.h>
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <memory>
#include <string>
#include <vector>

#include <unistd.h>

#include "platform/Event.h"
#include "sim/rezed-service/RezedService.h"
#include "sources/http/CHttpRetriever.h"
#include "support/CBXRegistry.h"
#include "support/PathUtils.h"
#include "tests/common/TestEnvironment.h"
#include "tests/support/ScopedEnv.h"

namespace {

namespace fs = std::filesystem;

// The exact User-Agent header each request is expected to carry, compared whole.
const std::string kUserAgent =
    "Nortavisk Software HTTP Retriever 1.0 (compatible; MSIE 7.0; Windows NT 5.1; Trident/4.0; "
    "Mozilla/4.0 (compatible; MSIE 6.0; Windows NT 5.1; SV1) )";
// The error text expected together with code 12045 when the server's certificate is not trusted.
const char kInvalidCaText[] = "The certificate authority is invalid or incorrect";

std::string Header(const rezed::Request& request, const std::string& name) {
    for (const auto& [key, value] : request.headers) {
        if (::strcasecmp(key.c_str(), name.c_str()) == 0) {
            return value;
        }
    }
    return "<none>";
}

// A page answering every request with the same body; the lambda owns its moved copy, so the string
// passed in need not outlive it.
rezed::Page Text(std::string body) {
    return [body = std::move(body)](const rezed::Request&) {
        rezed::Reply reply;
        reply.body = body;
        return reply;
    };
}

// The fault builders below each start from a default Fault and set one field, leaving the rest at
// the service's defaults.
rezed::Fault StatusFault(int status) {
    rezed::Fault fault;
    fault.status = status;
    return fault;
}

// The status defaults to 302, which the download and loop redirects further down rely on.
rezed::Fault RedirectFault(std::string location, int status = 302) {
    rezed::Fault fault;
    fault.redirectTo = std::move(location);
    fault.redirectStatus = status;
    return fault;
}

rezed::Fault CutShortFault() {
    rezed::Fault fault;
    fault.cutShort = true;
    return fault;
}

rezed::Fault HtmlPageFault() {
    rezed::Fault fault;
    fault.htmlPage = true;
    return fault;
}

// The names in a folder, so that a test sees a temporary file left behind.
std::vector<std::string> FolderNames(const std::string& folder) {
    std::vector<std::string> names;
    for (const auto& entry : fs::directory_iterator(folder)) {
        names.push_back(entry.path().filename().string());
    }
    // Sorted so comparisons do not depend on directory order.
    std::sort(names.begin(), names.end());
    return names;
}

// Sets the trusted-CA setting for one test and clears it after.
class TrustedCaSetting {
public:
    explicit TrustedCaSetting(const std::string& file) { Write(file); }
    // Clearing writes an empty string rather than removing the value.
    ~TrustedCaSetting() { Write(""); }
    TrustedCaSetting(const TrustedCaSetting&) = delete;
    TrustedCaSetting& operator=(const TrustedCaSetting&) = delete;

private:
    static void Write(const std::string& file) {
        CBXRegistry settings(HKEY_CURRENT_USER, kHttpSettingsKey, true, false);
        settings.SetString(kHttpTrustedCaFileValue, file.c_str());
    }
};

class HttpRetrieverTest : public ::testing::Test {
protected:
    void SetUp() override {
        // Each test gets its own service on a loopback port and its own temporary folder; a failed
        // start stops the test here.
        m_service = std::make_unique<rezed::RezedService>();
        ASSERT_TRUE(m_service->Start()) << m_service->ErrorText();
        m_base = m_service->BaseAddress();
        m_folder = testenv::MakeTempDir("http");
    }

    std::string Url(const std::string& path) const { return m_base + path; }

    std::unique_ptr<rezed::RezedService> m_service;
    std::string m_base;
    std::string m_folder;
};

TEST_F(HttpRetrieverTest, SendsTheRequestsTheServiceRecords) {
    m_service->SetPage("/php/page.php", Text("answer"));
    const std::string form = MakeFormBody({{"u", "a b&c=d"}, {"p", "x/y"}});
    struct Case {
        const char* name;
        bool post;
        bool get;
        const char* body;
        int bodyLength;
        const char* method;
        std::string sentBody;
        const char* contentType;
    };
    // GetContent takes url, post, body, body length and get. A length of -1 sends the whole body,
    // 3 sends abc of abcdef, and a null body posts nothing; only posts carry the form content
    // type, and with neither post nor get the request is still a GET.
    const Case cases[] = {
        {"form post", true, false, form.c_str(), -1, "POST", "u=a%20b%26c%3Dd&p=x%2Fy",
         "application/x-www-form-urlencoded"},
        {"post with a length", true, false, "abcdef", 3, "POST", "abc",
         "application/x-www-form-urlencoded"},
        {"post without a body", true, false, nullptr, -1, "POST", "",
         "application/x-www-form-urlencoded"},
        {"get", false, true, nullptr, -1, "GET", "", "<none>"},
        {"url opener", false, false, nullptr, -1, "GET", "", "<none>"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        m_service->ClearRequests();
        CHttpRetriever http;
        // The query is sent as given, percent escapes included, with no second encoding.
        const std::string url = Url("/php/page.php?q=1&r=a%20b");
        const char* answer = http.GetContent(url.c_str(), c.post, c.body, c.bodyLength, c.get);
        ASSERT_NE(answer, nullptr) << http.GetErrorText();
        EXPECT_STREQ(answer, "answer");
        EXPECT_EQ(http.GetErrorCode(), 0);

        const auto requests = m_service->Requests();
        ASSERT_EQ(requests.size(), 1u);
        const rezed::Request& sent = requests[0].request;
        EXPECT_EQ(sent.method, c.method);
        EXPECT_EQ(sent.path, "/php/page.php");
        EXPECT_EQ(sent.query, "q=1&r=a%20b");
        EXPECT_EQ(sent.body, c.sentBody);
        EXPECT_EQ(Header(sent, "User-Agent"), kUserAgent);
        EXPECT_EQ(Header(sent, "Content-Type"), c.contentType);
        // No Expect header goes out with any of these requests.
        EXPECT_EQ(Header(sent, "Expect"), "<none>");
    }
}

TEST_F(HttpRetrieverTest, ConnectsDirectlyWhateverTheEnvironmentNamesAsProxy) {
    rezed::RezedService proxy;
    ASSERT_TRUE(proxy.Start()) << proxy.ErrorText();
    const std::string proxyAddress = proxy.BaseAddress();
    // Every proxy variable points at a second live service and the no_proxy ones are given null,
    // so a request that honoured them would be recorded there.
    const ScopedEnv httpProxy("http_proxy", proxyAddress.c_str());
    const ScopedEnv httpsProxy("https_proxy", proxyAddress.c_str());
    const ScopedEnv allProxy("all_proxy", proxyAddress.c_str());
    const ScopedEnv allProxyUpper("ALL_PROXY", proxyAddress.c_str());
    const ScopedEnv noProxy("no_proxy", nullptr);
    const ScopedEnv noProxyUpper("NO_PROXY", nullptr);
    m_service->SetPage("/page", Text("direct"));
    CHttpRetriever http;
    const char* answer = http.GetContent(Url("/page").c_str(), true, "a=1");
    ASSERT_NE(answer, nullptr) << http.GetErrorText();
    EXPECT_STREQ(answer, "direct");
    EXPECT_EQ(m_service->Requests().size(), 1u);
    // The proxy service saw nothing: the request went straight to the page.
    EXPECT_TRUE(proxy.Requests().empty());
}

TEST(HttpFormBody, PercentEncodesEveryValue) {
    struct Case {
        std::vector<std::pair<std::string, std::string>> fields;
        const char* body;
    };
    // Letters, digits and -._~ pass through; every other byte, space and UTF-8 included, becomes %
    // and two capital hex digits. An empty value still keeps name=, and no fields give an empty
    // body.
    const Case cases[] = {
        {{{"a", "a b&c=d"}}, "a=a%20b%26c%3Dd"},
        {{{"x", "plain-._~09AZaz"}, {"y", ""}}, "x=plain-._~09AZaz&y="},
        {{{"p", "+%/?#"}}, "p=%2B%25%2F%3F%23"},
        {{{"n", "\xC3\xA9\n\r"}}, "n=%C3%A9%0A%0D"},
        {{{"z", std::string("a\0b", 3)}}, "z=a%00b"},
        {{}, ""},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(MakeFormBody(c.fields), c.body);
    }
}

TEST_F(HttpRetrieverTest, NullUrlFailsWithMinusOne) {
    CHttpRetriever http;
    // A null url fails before any request with code -1 and a fixed text; the download form creates
    // no file either.
    EXPECT_EQ(http.GetContent(nullptr, true, "a=1"), nullptr);
    EXPECT_EQ(http.GetErrorCode(), -1);
    EXPECT_EQ(http.GetErrorText(), "no url specified");

    CHttpRetriever download;
    const std::string target = m_folder + "/file.bin";
    EXPECT_FALSE(download.DownloadToFile(nullptr, target.c_str()));
    EXPECT_EQ(download.GetErrorCode(), -1);
    EXPECT_EQ(download.GetErrorText(), "no url specified");
    EXPECT_FALSE(fs::exists(target));
}

TEST_F(HttpRetrieverTest, UrlWithoutHostKeepsTheLastCode) {
    m_service->SetFault("/missing", StatusFault(404));
    const std::string missing = Url("/missing");
    for (const char* url : {"/php/page.php", "http:///php/page.php", "not a url"}) {
        SCOPED_TRACE(url);
        for (const bool post : {true, false}) {
            CHttpRetriever http;
            // A real 404 first, so the code that the host-less url must leave alone is known.
            ASSERT_EQ(http.GetContent(missing.c_str(), false, nullptr, -1, true), nullptr);
            ASSERT_EQ(http.GetErrorCode(), 404);
            EXPECT_EQ(http.GetContent(url, post, "a=1", -1, !post), nullptr);
            // The text names the url as given, while the code stays 404 from the earlier request.
            EXPECT_EQ(http.GetErrorText(), std::string("host name is unknown; url: ") + url);
            EXPECT_EQ(http.GetErrorCode(), 404);
        }
    }
}

TEST_F(HttpRetrieverTest, AnswersComeBackWholeAsText) {
    // Filled with a to z repeated, so a piece lost or out of order would change the text.
    std::string long20000(20000, 'x');
    for (std::size_t i = 0; i < long20000.size(); ++i) {
        long20000[i] = static_cast<char>('a' + i % 26);
    }
    // Each piece of 8191 bytes counts up to its first zero byte.
    const std::string zeroInFirstPiece =
        std::string(100, 'p') + '\0' + std::string(8090, 'q') + std::string(10, 'r');
    struct Case {
        const char* name;
        std::string body;
        std::string text;
    };
    const Case cases[] = {
        {"20000 bytes", long20000, long20000},
        {"empty", "", ""},
        {"zero byte", zeroInFirstPiece, std::string(100, 'p') + std::string(10, 'r')},
        {"html is text here", "<!DOCTYPE html><html></html>", "<!DOCTYPE html><html></html>"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        m_service->SetPage("/page", Text(c.body));
        CHttpRetriever http;
        const std::string url = Url("/page");
        const char* answer = http.GetContent(url.c_str(), true, "a=1");
        ASSERT_NE(answer, nullptr) << http.GetErrorText();
        // strlen matching the expected size shows the answer ends with a zero right after the
        // joined text.
        EXPECT_EQ(std::strlen(answer), c.text.size());
        EXPECT_EQ(std::string(answer), c.text);
    }
}

TEST_F(HttpRetrieverTest, FailedAnswersGiveCodeAndTextAndLeaveNoFile) {
    const std::string document = testenv::PydicomFile("CT_small.dcm");
    // The document the faults act on; /nothing.dcm is never added, so it answers 404 with no fault
    // set.
    m_service->AddDocument("/doc.dcm", document);
    const std::string old = "the old file";
    struct Case {
        const char* name;
        rezed::Fault fault;
        const char* path;
        int code;
        const char* text; // null: any text
        bool contentFails;
    };
    const Case cases[] = {
        {"not found", rezed::Fault(), "/nothing.dcm", 404, "HTTP 404", true},
        {"server error", StatusFault(500), "/doc.dcm", 500, "HTTP 500", true},
        {"forbidden", StatusFault(403), "/doc.dcm", 403, "HTTP 403", true},
        {"cut short", CutShortFault(), "/doc.dcm", CURLE_PARTIAL_FILE, nullptr, true},
        // An HTML page with 200 is only refused as a file; its code stays 0.
        {"html page", HtmlPageFault(), "/doc.dcm", 0, nullptr, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // Faults are cleared per case, so only this case's fault applies.
        m_service->ClearFaults();
        m_service->SetFault(c.path, c.fault);
        const std::string url = Url(c.path);

        CHttpRetriever content;
        // GetContent fails in every case but the HTML page, which is only text to it.
        const char* answer = content.GetContent(url.c_str(), false, nullptr, -1, true);
        EXPECT_EQ(answer == nullptr, c.contentFails);

        // A folder of its own per case, so FolderNames sees only this case's leftovers.
        const std::string folder = testenv::MakeTempDir("fail");
        const std::string target = folder + "/doc.dcm";
        // An existing file that the failed download must leave as it was.
        ASSERT_TRUE(WriteStringToFile(target, old));
        CHttpRetriever http;
        EXPECT_FALSE(http.DownloadToFile(url.c_str(), target.c_str()));
        EXPECT_EQ(http.GetErrorCode(), c.code);
        if (c.text) {
            EXPECT_EQ(http.GetErrorText(), c.text);
        }
        // Only a complete answer replaces the file; nothing partial stays beside it.
        EXPECT_EQ(ReadFileToString(target), old);
        EXPECT_EQ(FolderNames(folder), std::vector<std::string>{"doc.dcm"});

        // A target under a folder that does not exist yet: the failed download leaves no file
        // there, and at most an empty folder.
        const std::string fresh = folder + "/fresh/doc.dcm";
        CHttpRetriever again;
        EXPECT_FALSE(again.DownloadToFile(url.c_str(), fresh.c_str()));
        EXPECT_FALSE(fs::exists(fresh));
        if (fs::exists(folder + "/fresh")) {
            EXPECT_TRUE(fs::is_empty(folder + "/fresh"));
        }
    }
}

TEST_F(HttpRetrieverTest, HtmlPageInPlaceOfAFileBecomesTheErrorText) {
    // Only the exact spellings count; other piece boundaries or capitals do not.
    const std::string padding(8191 - 3, 'a');
    // Pieces are written to the file several at a time: a long answer, zeros and all, arrives
    // whole, and a page found after some were written still leaves no file.
    std::string pieces(10 * 8191 + 5, '\0');
    for (std::size_t i = 0; i < pieces.size(); ++i) {
        pieces[i] = static_cast<char>(i % 251);
    }
    struct Case {
        const char* name;
        std::string body;
        bool refused;
        std::string text;
    };
    // padding plus end fill the first 8191-byte piece, so the marker opens the second piece and
    // only that piece becomes the error text; padding plus <ht fills it the same way, splitting
    // <html> so it is not found. A marker after a zero byte is not seen, and capitals do not
    // count.
    const Case cases[] = {
        {"doctype", "<!DOCTYPE html>\n<p>error</p>", true, "<!DOCTYPE html>\n<p>error</p>"},
        {"html tag inside", "login: <html>", true, "login: <html>"},
        {"capitals", "<HTML><BODY>not a page</BODY></HTML>", false, ""},
        {"text before a zero byte only", std::string("plain\0<html>", 12), false, ""},
        {"second piece", padding + "end" + "<!DOCTYPE x>", true, "<!DOCTYPE x>"},
        {"split over two pieces", padding + "<ht" + "ml>", false, ""},
        {"long answer", pieces, false, ""},
        {"tenth piece", std::string(9 * 8191, 'a') + "<html>", true, "<html>"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        m_service->SetPage("/file", Text(c.body));
        const std::string url = Url("/file");
        const std::string target = m_folder + "/html.bin";
        std::filesystem::remove(target);
        CHttpRetriever http;
        const bool ok = http.DownloadToFile(url.c_str(), target.c_str());
        // A refusal keeps code 0, takes the page's text as the error text and leaves no target; an
        // accepted answer is written byte for byte.
        EXPECT_EQ(ok, !c.refused);
        if (c.refused) {
            EXPECT_EQ(http.GetErrorText(), c.text);
            EXPECT_EQ(http.GetErrorCode(), 0);
            EXPECT_FALSE(fs::exists(target));
        } else {
            EXPECT_EQ(ReadFileToString(target), c.body);
        }
        // The folder holds the target after success and nothing at all after a refusal, so no
        // temporary file is left either way.
        EXPECT_EQ(FolderNames(m_folder),
                  ok ? std::vector<std::string>{"html.bin"} : std::vector<std::string>{});
    }
}

TEST_F(HttpRetrieverTest, DownloadCreatesTheFolderChainAndReplacesTheFile) {
    const std::string ct = testenv::PydicomFile("CT_small.dcm");
    const std::string mr = testenv::PydicomFile("MR_small.dcm");
    m_service->AddDocument("/docs/ct.dcm", ct);
    m_service->AddDocument("/docs/mr.dcm", mr);
    // None of a, b or c exists yet; the download creates the whole chain.
    const std::string folder = m_folder + "/a/b/c";
    const std::string target = folder + "/doc.dcm";

    CHttpRetriever http;
    ASSERT_TRUE(http.DownloadToFile(Url("/docs/ct.dcm").c_str(), target.c_str()))
        << http.GetErrorText();
    EXPECT_EQ(ReadFileToString(target), ReadFileToString(ct));
    // The same object downloads again, over the file it wrote.
    ASSERT_TRUE(http.DownloadToFile(Url("/docs/mr.dcm").c_str(), target.c_str()))
        << http.GetErrorText();
    EXPECT_EQ(ReadFileToString(target), ReadFileToString(mr));
    // Only the one file remains: replacing it left no temporary file beside it.
    EXPECT_EQ(FolderNames(folder), std::vector<std::string>{"doc.dcm"});

    // An empty answer is an empty file.
    m_service->SetPage("/empty", Text(""));
    ASSERT_TRUE(http.DownloadToFile(Url("/empty").c_str(), target.c_str()));
    EXPECT_TRUE(fs::exists(target));
    // An empty body still yields a file, of size zero.
    EXPECT_EQ(fs::file_size(target), 0u);
}

TEST_F(HttpRetrieverTest, RedirectsAreFollowedWithinTheirLimits) {
    rezed::RezedService other;
    ASSERT_TRUE(other.Start()) << other.ErrorText();
    other.SetPage("/there", Text("other host"));
    m_service->SetPage("/here", Text("same host"));
    const std::string here = Url("/here");
    const std::string there = other.BaseAddress() + "/there";
    enum class Goes { Here, There, Nowhere };
    struct Case {
        const char* name;
        bool post;
        std::string location;
        int status;
        Goes goes;
        const char* nextMethod; // the request the redirect's target receives
        const char* nextBody;
    };
    // GET 301 and 302, a relative location and POST 303 are followed; POST 303, and POST 302 to
    // another host, go on as a GET without the body. POST 307 and 308 keep method and body on the
    // same host but are not followed to another host, and ftp or file locations are not followed
    // at all.
    const Case cases[] = {
        {"get 302", false, here, 302, Goes::Here, "GET", ""},
        {"get 301 to another host", false, there, 301, Goes::There, "GET", ""},
        {"relative location", false, "/here", 302, Goes::Here, "GET", ""},
        {"post 303 turns into a get", true, here, 303, Goes::Here, "GET", ""},
        {"post 302 to another host drops the body", true, there, 302, Goes::There, "GET", ""},
        {"post 307 on the same host keeps the body", true, here, 307, Goes::Here, "POST",
         "secret=1"},
        {"post 308 on the same host keeps the body", true, here, 308, Goes::Here, "POST",
         "secret=1"},
        {"post 307 to another host", true, there, 307, Goes::Nowhere, nullptr, nullptr},
        {"post 308 to another host", true, there, 308, Goes::Nowhere, nullptr, nullptr},
        {"ftp", false, "ftp://127.0.0.1/x", 302, Goes::Nowhere, nullptr, nullptr},
        {"file", false, "file:///etc/passwd", 302, Goes::Nowhere, nullptr, nullptr},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        m_service->ClearRequests();
        other.ClearRequests();
        m_service->SetFault("/go", RedirectFault(c.location, c.status));
        CHttpRetriever http;
        const std::string url = Url("/go");
        // The body is passed in every case; the get flag is set exactly when post is not.
        const char* answer = http.GetContent(url.c_str(), c.post, "secret=1", -1, !c.post);
        if (c.goes == Goes::Nowhere) {
            EXPECT_EQ(answer, nullptr);
            // An unfollowed redirect fails with the redirect's own status as the code and a text
            // starting HTTP and that status.
            EXPECT_EQ(http.GetErrorCode(), c.status);
            EXPECT_EQ(http.GetErrorText().rfind("HTTP " + std::to_string(c.status), 0), 0u)
                << http.GetErrorText();
        } else {
            ASSERT_NE(answer, nullptr) << http.GetErrorText();
            EXPECT_STREQ(answer, c.goes == Goes::Here ? "same host" : "other host");
        }
        const auto mine = m_service->Requests();
        const auto theirs = other.Requests();
        // Followed on the same host, the service records the first request and the redirected one;
        // otherwise it records only the first.
        ASSERT_EQ(mine.size(), c.goes == Goes::Here ? 2u : 1u);
        ASSERT_EQ(theirs.size(), c.goes == Goes::There ? 1u : 0u);
        // The first request carries the body only when posting; a GET leaves it out.
        EXPECT_EQ(mine[0].request.body, c.post ? "secret=1" : "");
        if (c.goes != Goes::Nowhere) {
            const rezed::Request& next = c.goes == Goes::Here ? mine[1].request : theirs[0].request;
            EXPECT_EQ(next.method, c.nextMethod);
            EXPECT_EQ(next.body, c.nextBody);
        }
    }

    // A download follows a redirect to the file.
    m_service->AddDocument("/doc.dcm", testenv::PydicomFile("MR_small.dcm"));
    m_service->SetFault("/go", RedirectFault("/doc.dcm"));
    const std::string target = m_folder + "/redirected.dcm";
    CHttpRetriever http;
    // RedirectFault defaults to 302, and the download follows it to the document.
    ASSERT_TRUE(http.DownloadToFile(Url("/go").c_str(), target.c_str())) << http.GetErrorText();
    EXPECT_EQ(ReadFileToString(target), ReadFileToString(testenv::PydicomFile("MR_small.dcm")));

    // A redirect loop ends.
    m_service->SetFault("/go", RedirectFault("/go"));
    // /go redirects to itself; the retriever gives up with the last 302 rather than looping.
    EXPECT_EQ(http.GetContent(Url("/go").c_str(), false, nullptr, -1, true), nullptr);
    EXPECT_EQ(http.GetErrorCode(), 302);
}

// A loopback address of this process alone (the whole of 127.0.0.0/8 is the loopback), so that
// test programs running side by side do not meet on port 443.
std::string Port443Host() {
    const auto pid = static_cast<unsigned>(::getpid());
    return "127." + std::to_string(64 + ((pid >> 16) & 63)) + "." +
           std::to_string((pid >> 8) & 255) + "." + std::to_string(pid & 255);
}

// A self-signed certificate for 127.0.0.1 and Port443Host(), made by the openssl command in the
// test's folder.
class HttpsRetrieverTest : public HttpRetrieverTest {
protected:
    void SetUp() override {
        HttpRetrieverTest::SetUp();
        m_cert = m_folder + "/cert.pem";
        m_key = m_folder + "/key.pem";
        const std::string command =
            "openssl req -x509 -newkey ec -pkeyopt ec_paramgen_curve:prime256v1 -nodes -days 2 "
            "-subj /CN=127.0.0.1 -addext subjectAltName=IP:127.0.0.1,IP:" +
            Port443Host() + " -keyout '" + m_key + "' -out '" + m_cert + "' >/dev/null 2>&1";
        ASSERT_EQ(std::system(command.c_str()), 0);
        m_https = std::make_unique<rezed::RezedService>(
            rezed::ServiceOptions{.certFile = m_cert, .keyFile = m_key});
        ASSERT_TRUE(m_https->Start()) << m_https->ErrorText();
        ASSERT_EQ(m_https->BaseAddress().rfind("https://127.0.0.1:", 0), 0u);
        m_https->SetPage("/php/page.php", Text("secure answer"));
    }

    // A server with the same certificate on port 443 of Port443Host(); null when this user may
    // not listen on that port.
    std::unique_ptr<rezed::RezedService> StartOnPort443() const {
        auto service = std::make_unique<rezed::RezedService>(rezed::ServiceOptions{
            .host = Port443Host(), .port = 443, .certFile = m_cert, .keyFile = m_key});
        // Any failure to start, lacking the right to bind port 443 included, yields null and the
        // caller skips.
        if (!service->Start()) {
            return nullptr;
        }
        return service;
    }

    std::string m_cert;
    std::string m_key;
    std::unique_ptr<rezed::RezedService> m_https;
};

TEST_F(HttpsRetrieverTest, SelfSignedCertificateIsRefused) {
    const std::string url = m_https->BaseAddress() + "/php/page.php";
    CHttpRetriever http;
    // Without the setting the self-signed certificate is refused.
    EXPECT_EQ(http.GetContent(url.c_str(), true, "a=1"), nullptr);
    EXPECT_EQ(http.GetErrorCode(), 12045);
    EXPECT_EQ(http.GetErrorText(), kInvalidCaText);
    // The refusal is final: a second try is refused the same way, and the page never ran.
    EXPECT_EQ(http.GetContent(url.c_str(), false, nullptr, -1, true), nullptr);
    EXPECT_EQ(http.GetErrorCode(), 12045);
    // The handshake failed before any request reached the page, on both tries.
    EXPECT_TRUE(m_https->Requests().empty());
}

TEST_F(HttpsRetrieverTest, SettingTrustsTheCertificateButNotAnotherName) {
    TrustedCaSetting trusted(m_cert);
    CHttpRetriever http;
    const std::string url = m_https->BaseAddress() + "/php/page.php";
    const char* answer = http.GetContent(url.c_str(), true, "a=1");
    ASSERT_NE(answer, nullptr) << http.GetErrorText();
    EXPECT_STREQ(answer, "secure answer");
    ASSERT_EQ(m_https->Requests().size(), 1u);
    // The post body arrived intact over the trusted connection.
    EXPECT_EQ(m_https->Requests()[0].request.body, "a=1");

    // The certificate names 127.0.0.1 only: the host name is still checked.
    const std::string byName =
        "https://localhost:" + std::to_string(m_https->Port()) + "/php/page.php";
    EXPECT_EQ(http.GetContent(byName.c_str(), false, nullptr, -1, true), nullptr);
    EXPECT_EQ(http.GetErrorCode(), 12045);
    EXPECT_EQ(http.GetErrorText(), kInvalidCaText);
}

TEST_F(HttpsRetrieverTest, UnreadableTrustedCaFileFailsHttps) {
    TrustedCaSetting trusted(m_folder + "/no-such-ca.pem");
    CHttpRetriever http;
    const std::string url = m_https->BaseAddress() + "/php/page.php";
    EXPECT_EQ(http.GetContent(url.c_str(), false, nullptr, -1, true), nullptr);
    // Some nonzero code is expected, no particular one, and no request reaches the page.
    EXPECT_NE(http.GetErrorCode(), 0);
    EXPECT_TRUE(m_https->Requests().empty());
}

TEST_F(HttpsRetrieverTest, SchemeDecidesTls) {
    TrustedCaSetting trusted(m_cert);
    const std::string port = std::to_string(m_https->Port());
    // Plain http to the TLS port, and TLS to the plain port, both fail.
    CHttpRetriever http;
    EXPECT_EQ(http.GetContent(("http://127.0.0.1:" + port + "/php/page.php").c_str(), false,
                              nullptr, -1, true),
              nullptr);
    EXPECT_NE(http.GetErrorCode(), 0);
    EXPECT_EQ(
        http.GetContent(
            ("https://127.0.0.1:" + std::to_string(m_service->Port()) + "/php/page.php").c_str(),
            false, nullptr, -1, true),
        nullptr);
    EXPECT_NE(http.GetErrorCode(), 0);
    // Neither service recorded a request.
    EXPECT_TRUE(m_https->Requests().empty());
    EXPECT_TRUE(m_service->Requests().empty());
}

TEST(HttpRequestUrl, Port443GoesOverTls) {
    struct Case {
        const char* url;
        const char* sent;
    } cases[] = {
        {"http://srv.example:443/php/login.php?a=1", "https://srv.example:443/php/login.php?a=1"},
        {"HTTP://srv.example:443", "https://srv.example:443"},
        {"http://127.0.0.1:443/x", "https://127.0.0.1:443/x"},
        {"http://[::1]:443/x", "https://[::1]:443/x"},
        {"https://srv.example:443/x", "https://srv.example:443/x"},
        {"http://srv.example/x", "http://srv.example/x"},
        {"http://srv.example:80/x", "http://srv.example:80/x"},
        {"http://srv.example:4430/x", "http://srv.example:4430/x"},
        {"http://srv.example:8080/443", "http://srv.example:8080/443"},
        {"https://srv.example:8443/x", "https://srv.example:8443/x"},
        {"/php/login.php", "/php/login.php"},
        {"", ""},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.url);
        EXPECT_EQ(SecureRequestUrl(c.url), c.sent);
    }
}

TEST_F(HttpsRetrieverTest, HttpOnPort443GoesOverVerifiedTls) {
    const std::unique_ptr<rezed::RezedService> tls = StartOnPort443();
    // Binding port 443 may be refused to this user; the test then skips rather than fails.
    if (!tls) {
        GTEST_SKIP() << "no listening on port 443 here";
    }
    tls->SetPage("/php/page.php", Text("secure answer"));
    tls->AddDocument("/doc.dcm", testenv::PydicomFile("MR_small.dcm"));
    // An http URL on port 443, which the retriever sends as https.
    const std::string base = "http://" + Port443Host() + ":443";
    const std::string page = base + "/php/page.php";
    {
        // Verified like any https address: the self-signed certificate is refused.
        CHttpRetriever http;
        EXPECT_EQ(http.GetContent(page.c_str(), true, "a=1"), nullptr);
        EXPECT_EQ(http.GetErrorCode(), 12045);
        EXPECT_EQ(http.GetErrorText(), kInvalidCaText);
        // The certificate is checked as for any https address, so nothing reaches the page before
        // it is trusted.
        EXPECT_TRUE(tls->Requests().empty());
    }
    TrustedCaSetting trusted(m_cert);
    const struct {
        const char* name;
        bool post;
        bool get;
        const char* method;
    } cases[] = {
        {"form post", true, false, "POST"},
        {"get", false, true, "GET"},
        {"url opener", false, false, "GET"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        tls->ClearRequests();
        CHttpRetriever http;
        const char* answer = http.GetContent(page.c_str(), c.post, "a=1", -1, c.get);
        ASSERT_NE(answer, nullptr) << http.GetErrorText();
        EXPECT_STREQ(answer, "secure answer");
        ASSERT_EQ(tls->Requests().size(), 1u);
        // Each form reaches the page once with the expected method, over the now trusted TLS.
        EXPECT_EQ(tls->Requests()[0].request.method, c.method);
    }
    const std::string target = m_folder + "/tls443.dcm";
    CHttpRetriever http;
    // Downloads take the same rewriting to TLS.
    ASSERT_TRUE(http.DownloadToFile((base + "/doc.dcm").c_str(), target.c_str()))
        << http.GetErrorText();
    EXPECT_EQ(ReadFileToString(target), ReadFileToString(testenv::PydicomFile("MR_small.dcm")));
}

TEST_F(HttpsRetrieverTest, RedirectFromHttpsToPort443IsNoStepDownToHttp) {
    TrustedCaSetting trusted(m_cert);
    const std::unique_ptr<rezed::RezedService> tls = StartOnPort443();
    if (!tls) {
        GTEST_SKIP() << "no listening on port 443 here";
    }
    tls->SetPage("/secure", Text("secure on 443"));
    // The https answer sends the request on to http on port 443: it is followed, over TLS.
    m_https->SetFault("/go", RedirectFault("http://" + Port443Host() + ":443/secure"));
    CHttpRetriever http;
    const char* answer =
        http.GetContent((m_https->BaseAddress() + "/go").c_str(), false, nullptr, -1, true);
    ASSERT_NE(answer, nullptr) << http.GetErrorText();
    EXPECT_STREQ(answer, "secure on 443");
    // Exactly one request, for /secure, reached the TLS server on port 443.
    ASSERT_EQ(tls->Requests().size(), 1u);
    EXPECT_EQ(tls->Requests()[0].request.path, "/secure");
}

TEST_F(HttpsRetrieverTest, HttpsNeverGoesOnOverHttp) {
    TrustedCaSetting trusted(m_cert);
    m_service->SetPage("/plain", Text("plain answer"));
    m_https->SetPage("/secure", Text("secure"));
    struct Case {
        const char* name;
        std::string location;
        bool post;
        const char* answer;
    };
    // Redirects from https to plain http are refused, for a GET and a form post alike, with the
    // redirect's 302 as the code; https to https is followed.
    const Case cases[] = {
        {"to http", Url("/plain"), false, nullptr},
        {"form post to http", Url("/plain"), true, nullptr},
        {"to https", m_https->BaseAddress() + "/secure", false, "secure"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        m_service->ClearRequests();
        m_https->SetFault("/go", RedirectFault(c.location));
        CHttpRetriever http;
        const std::string url = m_https->BaseAddress() + "/go";
        const char* answer = http.GetContent(url.c_str(), c.post, "password=x", -1, !c.post);
        if (c.answer) {
            ASSERT_NE(answer, nullptr) << http.GetErrorText();
            EXPECT_STREQ(answer, c.answer);
        } else {
            EXPECT_EQ(answer, nullptr);
            EXPECT_EQ(http.GetErrorCode(), 302);
        }
        // The plain service never saw a request from these https redirects.
        EXPECT_TRUE(m_service->Requests().empty());
    }
    // Even a chain that began on http stays on https once it got there.
    m_service->SetFault("/up", RedirectFault(m_https->BaseAddress() + "/go"));
    m_https->SetFault("/go", RedirectFault(Url("/plain")));
    CHttpRetriever http;
    // The chain http /up to https /go to http /plain stops at its last step with 302; only /up
    // reached the plain service.
    EXPECT_EQ(http.GetContent(Url("/up").c_str(), false, nullptr, -1, true), nullptr);
    EXPECT_EQ(http.GetErrorCode(), 302);
    ASSERT_EQ(m_service->Requests().size(), 1u);
    EXPECT_EQ(m_service->Requests()[0].request.path, "/up");
}

TEST_F(HttpRetrieverTest, CancelEndsADownloadAndLeavesNoFile) {
    // A slow body that would take many seconds; the page sets the token as the answer starts.
    platform::Event cancel(platform::Event::Mode::ManualReset);
    m_service->SetPage("/slow", [&cancel](const rezed::Request&) {
        cancel.Set();
        rezed::Reply reply;
        // A 1 MiB body, which the 50 ms body pause below makes slow enough to still be running
        // when the cancel is noticed.
        reply.body.assign(1 << 20, 'd');
        return reply;
    });
    rezed::Fault slow;
    slow.bodyPause = std::chrono::milliseconds(50);
    m_service->SetFault("/slow", slow);
    const std::string target = m_folder + "/slow.bin";
    CHttpRetriever http;
    http.SetCancelEvent(&cancel);
    EXPECT_FALSE(http.DownloadToFile(Url("/slow").c_str(), target.c_str()));
    // The cancel ends the transfer, and neither the target nor a temporary file remains in the
    // folder.
    EXPECT_EQ(http.GetErrorCode(), CURLE_ABORTED_BY_CALLBACK);
    EXPECT_FALSE(fs::exists(target));
    EXPECT_TRUE(FolderNames(m_folder).empty());
    ASSERT_EQ(m_service->Requests().size(), 1u);
    // The service recorded the request but never finished answering it.
    EXPECT_FALSE(m_service->Requests()[0].finished);

    // A token set before the call sends nothing.
    m_service->ClearRequests();
    CHttpRetriever later;
    later.SetCancelEvent(&cancel);
    // The event is still set, so this call fails with the same code before anything is sent.
    EXPECT_EQ(later.GetContent(Url("/slow").c_str(), true, "a=1"), nullptr);
    EXPECT_EQ(later.GetErrorCode(), CURLE_ABORTED_BY_CALLBACK);
    EXPECT_TRUE(m_service->Requests().empty());
}

// The service's own side: previews of documents, and the record of an answer cut short.
TEST_F(HttpRetrieverTest, ServiceAnswersPreviewsItCanRender) {
    struct Case {
        const char* file;
        const char* address;
        bool served;
        unsigned width;
        unsigned height;
    };
    // Served previews carry the expected pixel size; the compressed file is answered with 404.
    const Case cases[] = {
        {"liver_1frame.dcm", "/docs/liver.dcm", true, 128, 128},
        {"CT_small.dcm", "/docs/1.2.3.ct", true, 128, 128},
        {"MR_small.dcm", "/docs/mr", true, 64, 64},
        // No codec is registered in this program: a compressed file has no preview.
        {"JPEG2000.dcm", "/docs/j2k.dcm", false, 0, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.file);
        m_service->AddDocument(c.address, testenv::PydicomFile(c.file));
        std::string preview = c.address;
        const std::size_t dot = preview.rfind('.');
        // An extension is dropped only when the last dot follows the last slash, then _s.jpg is
        // added: /docs/liver.dcm gives /docs/liver_s.jpg, /docs/1.2.3.ct gives /docs/1.2.3_s.jpg,
        // and /docs/mr gives /docs/mr_s.jpg.
        preview = (dot != std::string::npos && dot > preview.rfind('/') ? preview.substr(0, dot)
                                                                        : preview) +
                  "_s.jpg";
        CHttpRetriever http;
        const std::string target = m_folder + "/preview.jpg";
        const bool ok = http.DownloadToFile(Url(preview).c_str(), target.c_str());
        ASSERT_EQ(ok, c.served) << http.GetErrorText();
        if (!c.served) {
            EXPECT_EQ(http.GetErrorCode(), 404);
            continue;
        }
        const std::string jpeg = ReadFileToString(target);
        ASSERT_GT(jpeg.size(), 4u);
        // FF D8 is the JPEG start-of-image marker.
        EXPECT_EQ(jpeg.substr(0, 2), "\xFF\xD8");
        // The frame header (SOF0) holds height and width.
        const std::size_t sof = jpeg.find("\xFF\xC0");
        ASSERT_NE(sof, std::string::npos);
        // The width's second byte, at sof + 8, must lie inside the file.
        ASSERT_LT(sof + 8, jpeg.size());
        const auto byte = [&](std::size_t i) { return static_cast<unsigned char>(jpeg[i]); };
        // After the marker come a two-byte length and one precision byte, so height sits at sof +
        // 5 and 6 and width at sof + 7 and 8, each high byte first.
        EXPECT_EQ(byte(sof + 5) * 256u + byte(sof + 6), c.height);
        EXPECT_EQ(byte(sof + 7) * 256u + byte(sof + 8), c.width);
    }
}

} // namespace
