// The cloud sign-in against the stand-in service on loopback (plain and TLS), with a scripted
// prompt in place of the dialog: what is asked, what is shown, what goes out on the wire.
#include <gtest/gtest.h>

#include <cstdlib>
#include <deque>
#include <memory>
#include <optional>
#include <regex>
#include <string>
#include <vector>

#include "CloudPages.h"
#include "ServiceSetup.h"
#include "sources/CloudService.h"
#include "sources/cloud/CloudAccount.h"
#include "sources/http/CHttpRetriever.h"
#include "support/CBXRegistry.h"
#include "tests/common/SelfSignedCertificate.h"
#include "tests/common/TestEnvironment.h"

namespace {

// The password holds '&', '=', '+', '%' and a space, so a sign-in with it only succeeds when each
// is percent-encoded in the form body; PasswordArrivesEncodedAndIsKeptAcrossRetries checks the
// exact result "p%26s%3D%2B%25%20x".
constexpr const char* kAlicePassword = "p&s=+% x"; // every character a form body must encode

// What the user does at one showing of the dialog: OK with these texts, or Cancel.
struct Attempt {
    std::string user;
    std::string password;
    std::string server; // "{http}", "{https}", "{closed}" or an address
};

// Shared by pointer between the test and each ScriptedPrompt, so the test can still read what
// happened after the prompt is gone, including whether it was destroyed at all.
struct PromptLog {
    std::deque<Attempt> attempts; // Cancel once they are used up
    // Texts passed to ShowMessage, in call order; SignInTable matches them one by one against the
    // row's expected texts, so their count and order both matter.
    std::vector<std::string> shown;
    std::vector<std::string> passwordsOffered; // the password the dialog showed at each Ask
    // Set by the prompt's destructor; SignInTable expects it true after every sign-in, so the
    // login must release the prompt its factory made.
    bool destroyed = false;
};

// Plays back the attempts queued in a PromptLog in place of a dialog: each Ask fills the fields
// from the next attempt, and each message shown is recorded instead of displayed.
class ScriptedPrompt : public ICloudLoginPrompt {
public:
    ScriptedPrompt(std::shared_ptr<PromptLog> log, std::function<std::string(std::string)> expand)
        : m_log(std::move(log)), m_expand(std::move(expand)) {}
    ~ScriptedPrompt() override { m_log->destroyed = true; }

    // The password is recorded before the fields are overwritten, so the second Ask reveals what
    // the first attempt left in them. An empty queue returns false, which is the Cancel that ends
    // every SignIn.
    bool Ask(CloudLoginFields& fields) override {
        m_log->passwordsOffered.push_back(fields.password.str());
        if (m_log->attempts.empty()) {
            return false;
        }
        // Copied rather than referenced because pop_front on the next line would leave a reference
        // to the front dangling.
        const Attempt attempt = m_log->attempts.front();
        m_log->attempts.pop_front();
        fields.user = attempt.user;
        fields.password = attempt.password;
        // The server goes through the expander, so tables can name services by placeholder even
        // though their ports are only known after SetUp.
        fields.server = m_expand(attempt.server);
        return true;
    }
    void ShowMessage(const CString& text) override { m_log->shown.push_back(text.str()); }

private:
    std::shared_ptr<PromptLog> m_log;
    std::function<std::string(std::string)> m_expand;
};

// Searching resumes after the inserted text (at + to.size()), so a replacement that itself
// contains `from` is not scanned again; e.g. ReplaceAll("a{x}b{x}", "{x}", "1") gives "a1b1".
std::string ReplaceAll(std::string text, const std::string& from, const std::string& to) {
    for (size_t at = text.find(from); at != std::string::npos;
         at = text.find(from, at + to.size())) {
        text.replace(at, from.size(), to);
    }
    return text;
}

// Puts a backslash before each regex metacharacter ($& is the whole match), so expected texts
// match literally: "a.b" becomes "a\.b". Braces are escaped too, which is why SignInTable then
// looks for "\{code\}" rather than "{code}".
std::string RegexEscape(const std::string& text) {
    static const std::regex special(R"([.^$|()\[\]{}*+?\\])");
    return std::regex_replace(text, special, R"(\$&)");
}

// Builds a page handler that ignores the request and always returns the same body and content
// type; the lambda owns moved copies, so the arguments need not outlive it.
rezed::Page Answer(std::string body, std::string type = "text/plain") {
    return [body = std::move(body), type = std::move(type)](const rezed::Request&) {
        rezed::Reply reply;
        reply.body = body;
        reply.contentType = type;
        return reply;
    };
}

// Restores the account globals a sign-in writes.
struct AccountGuard {
    // The values are captured when the fixture is constructed, before SetUp or the test body
    // writes any of the globals, and written back in the destructor after the test.
    CString server = g_strCloudServer, user = g_strCloudUser, code = g_strAccessCode;
    ~AccountGuard() {
        g_strCloudServer = server;
        g_strCloudUser = user;
        g_strAccessCode = code;
    }
};

// Two stand-in services with the cloud pages and one set of accounts: plain and TLS (a
// self-signed certificate made here, trusted through the CA setting).
class CloudLoginTest : public ::testing::Test {
protected:
    // The certificate comes first because the TLS service is built from its files. Alice gets an
    // access code and bob none, so only bob's sign-in needs the code page; both services share one
    // catalog and one accounts object, so an account works on either.
    void SetUp() override {
        m_folder = testenv::MakeTempDir("login");
        m_certificate = std::make_unique<testenv::TrustedSelfSignedCertificate>(m_folder);
        ASSERT_TRUE(m_certificate->Made());

        std::string error;
        ASSERT_TRUE(m_accounts->AddAccount(std::string("alice:") + kAlicePassword, &error));
        ASSERT_TRUE(m_accounts->SetAccountCode("alice:AC-ALICE", &error));
        ASSERT_TRUE(m_accounts->AddAccount("bob:bobpw", &error));

        m_http = std::make_unique<rezed::RezedService>();
        m_https = std::make_unique<rezed::RezedService>(rezed::ServiceOptions{
            .certFile = m_certificate->CertFile(), .keyFile = m_certificate->KeyFile()});
        for (auto* service : {m_http.get(), m_https.get()}) {
            // Started before the pages are installed because CloudPages is given the service's
            // BaseAddress, which only exists once it listens.
            ASSERT_TRUE(service->Start()) << service->ErrorText();
            rezed::InstallCloudPages(*service, std::make_shared<rezed::CloudPages>(
                                                   m_catalog, m_accounts, service->BaseAddress()));
        }
        // A port that nothing listens on: a service started and stopped.
        rezed::RezedService closed;
        ASSERT_TRUE(closed.Start());
        m_closed = closed.BaseAddress();
    }

    void TearDown() override { m_certificate.reset(); }

    // Turns placeholders into live addresses, e.g. "{http}/php/x" becomes m_http's base address
    // followed by "/php/x"; used for attempts, page bodies, expected messages and the expected
    // server.
    std::string Expand(std::string text) const {
        text = ReplaceAll(std::move(text), "{https}", m_https->BaseAddress());
        text = ReplaceAll(std::move(text), "{http}", m_http->BaseAddress());
        return ReplaceAll(std::move(text), "{closed}", m_closed);
    }

    // Runs a sign-in through the attempts, then Cancel.
    bool SignIn(std::vector<Attempt> attempts) {
        // A fresh log per call, so each sign-in is judged only by its own prompts and messages.
        m_log = std::make_shared<PromptLog>();
        m_log->attempts.assign(attempts.begin(), attempts.end());
        // PerformCloudLogin runs while `prompt` is alive; every ScriptedPrompt the factory makes
        // writes to the same m_log and expands servers through this fixture.
        ScopedCloudLoginPrompt prompt([this] {
            return std::make_unique<ScriptedPrompt>(
                m_log, [this](std::string text) { return Expand(std::move(text)); });
        });
        return PerformCloudLogin();
    }

    // Request paths in arrival order; the table compares them as whole vectors, so both the count
    // and the order of requests are checked.
    static std::vector<std::string> Paths(const rezed::RezedService& service) {
        std::vector<std::string> paths;
        for (const auto& recorded : service.Requests()) {
            paths.push_back(recorded.request.path);
        }
        return paths;
    }

    AccountGuard m_guard;
    std::string m_folder;
    std::unique_ptr<testenv::TrustedSelfSignedCertificate> m_certificate;
    std::shared_ptr<rezed::StudyCatalog> m_catalog = std::make_shared<rezed::StudyCatalog>();
    std::shared_ptr<rezed::Accounts> m_accounts = std::make_shared<rezed::Accounts>();
    std::unique_ptr<rezed::RezedService> m_http;
    std::unique_ptr<rezed::RezedService> m_https;
    std::string m_closed;
    std::shared_ptr<PromptLog> m_log;
};

// One row of SignInTable; the trailing server, user and code default to empty and are only
// compared when signedIn is true.
struct LoginCase {
    const char* name;
    std::vector<Attempt> attempts;
    // Page answers replaced on the service ("{http}" / "{https}" as in attempts).
    std::vector<std::pair<std::string, std::string>> httpPages;
    std::vector<std::pair<std::string, std::string>> httpsPages;
    bool signedIn;
    std::vector<std::string> shown; // the boxes' texts; "{code}" stands for an error code
    std::vector<std::string> httpPaths;
    std::vector<std::string> httpsPaths;
    std::string server = {}; // the globals after a sign-in
    std::string user = {};
    std::string code = {};
};

const std::string kAddress = "/php/getRealAddress.php";
const std::string kLogin = "/php/ip_login.php";
const std::string kCode = "/php/getAccessCode.php";
// Prefix of connection messages; the full URL tried follows, then the error and, when something
// came back, the returned text.
const std::string kConnect = "Failed to connect to Rezed Services\n\nAddress: ";

TEST_F(CloudLoginTest, SignInTable) {
    // A result of 2 with an access code, for user zed who has no account on the service; the row
    // shows the client takes result 2 as success and keeps the code from ac.
    const std::string loginTwo = "<login><result>2</result><name>x</name><ac>AC-2</ac></login>";
    const LoginCase cases[] = {
        {"empty user name, no request",
         {{"", "pw", "{http}"}},
         {},
         {},
         false,
         {"User Name cannot be empty"},
         {},
         {}},
        {"empty password, no request",
         {{"alice", "", "{http}"}},
         {},
         {},
         false,
         {"Password cannot be empty"},
         {},
         {}},
        {"address answer not a web address",
         {{"alice", kAlicePassword, "{http}"}},
         {{kAddress, "ftp://elsewhere"}},
         {},
         false,
         {kConnect + "{http}" + kAddress + "\nError: {code}\nReturned: ftp://elsewhere"},
         {kAddress},
         {}},
        {"https answer accepted",
         {{"alice", kAlicePassword, "{http}"}},
         {{kAddress, "{https}"}},
         {},
         true,
         {},
         {kAddress},
         {kLogin},
         "{https}",
         "alice",
         "AC-ALICE"},
        {"http answer to an https address refused",
         {{"alice", kAlicePassword, "{https}"}},
         {},
         {{kAddress, "{http}"}},
         false,
         {kConnect + "{https}" + kAddress + "\nError: {code}\nReturned: {http}"},
         {},
         {kAddress}},
        {"result 0 shows the error",
         {{"alice", "wrong", "{http}"}},
         {},
         {},
         false,
         {"Login failed while connecting to Rezed Services\n\nError: Invalid user name or "
          "password"},
         {kAddress, kLogin},
         {}},
        {"result 2 counts as success",
         {{"zed", "pw", "{http}"}},
         {{kLogin, loginTwo}},
         {},
         true,
         {},
         {kAddress, kLogin},
         {},
         "{http}",
         "zed",
         "AC-2"},
        {"answer not XML",
         {{"alice", kAlicePassword, "{http}"}},
         {{kLogin, "<b>oops"}},
         {},
         false,
         {"Login failed while connecting to Rezed Services\n\nError: "},
         {kAddress, kLogin},
         {}},
        {"sign-in page fails",
         {{"alice", kAlicePassword, "{http}"}},
         {{kLogin, "!500"}},
         {},
         false,
         {kConnect + "{http}" + kLogin + "\nError: 500\nReturned: "},
         {kAddress, kLogin},
         {}},
        {"code in the answer, no further request",
         {{"alice", kAlicePassword, "{http}"}},
         {},
         {},
         true,
         {},
         {kAddress, kLogin},
         {},
         "{http}",
         "alice",
         "AC-ALICE"},
        {"no server",
         {{"alice", kAlicePassword, "{closed}"}},
         {},
         {},
         false,
         {kConnect + "{closed}" + kAddress + "\nError: {code}"},
         {},
         {}},
        {"cancel after failures",
         {{"", "pw", "{http}"}, {"alice", "wrong", "{http}"}, {"alice", "", "{http}"}},
         {},
         {},
         false,
         {"User Name cannot be empty",
          "Login failed while connecting to Rezed Services\n\nError: Invalid user name or "
          "password",
          "Password cannot be empty"},
         {kAddress, kLogin},
         {}},
    };
    // The rows share one fixture, so each resets the recorded requests, the replaced pages and the
    // account globals before it runs.
    for (const LoginCase& c : cases) {
        SCOPED_TRACE(c.name);
        m_http->ClearRequests();
        m_https->ClearRequests();
        auto setPages = [this](rezed::RezedService& service, const auto& pages) {
            for (const auto& [path, body] : pages) {
                // rfind at position 0 is a starts-with test: "!500" becomes a failure with status
                // std::stoi("500") = 500.
                if (body.rfind('!', 0) == 0) {
                    rezed::Fault fault;
                    fault.status = std::stoi(body.substr(1));
                    service.SetFault(path, fault);
                } else {
                    // Bodies are expanded, so an address answer of "{https}" returns the real TLS
                    // address.
                    service.SetPage(path, Answer(Expand(body)));
                }
            }
        };
        setPages(*m_http, c.httpPages);
        setPages(*m_https, c.httpsPages);
        // Cleared so a successful row must write them; rows that fail do not compare them.
        g_strCloudUser = "";
        g_strAccessCode = "";

        EXPECT_EQ(SignIn(c.attempts), c.signedIn);
        EXPECT_TRUE(m_log->destroyed);
        ASSERT_EQ(m_log->shown.size(), c.shown.size());
        for (size_t i = 0; i < c.shown.size(); ++i) {
            // Expected texts become regexes: placeholders expanded, the text escaped, then the
            // escaped "\{code\}" replaced by "-?[0-9]+", so "Error: {code}" matches "Error: 7" or
            // "Error: -1".
            const std::string regex =
                ReplaceAll(RegexEscape(Expand(c.shown[i])), R"(\{code\})", "-?[0-9]+");
            EXPECT_TRUE(std::regex_match(m_log->shown[i], std::regex(regex)))
                << m_log->shown[i] << "\n  !~ " << regex;
        }
        EXPECT_EQ(Paths(*m_http), c.httpPaths);
        EXPECT_EQ(Paths(*m_https), c.httpsPaths);
        if (c.signedIn) {
            EXPECT_EQ(g_strCloudServer.str(), Expand(c.server));
            EXPECT_EQ(g_strCloudUser.str(), c.user);
            EXPECT_EQ(g_strAccessCode.str(), c.code);
        }
        // Restore the pages the case replaced.
        m_http->ClearFaults();
        m_https->ClearFaults();
        for (auto* service : {m_http.get(), m_https.get()}) {
            rezed::InstallCloudPages(*service, std::make_shared<rezed::CloudPages>(
                                                   m_catalog, m_accounts, service->BaseAddress()));
        }
    }
}

// Bob has no code, so the sign-in makes three requests: address, login, then the code page. Its
// body carries a stamp of 16 or 17 digits as a, the check of that stamp as b, and the user.
TEST_F(CloudLoginTest, AccountWithoutCodeAsksTheCodePageWithStampAndCheck) {
    g_strCloudUser = "";
    ASSERT_TRUE(SignIn({{"bob", "bobpw", "{http}"}}));
    EXPECT_EQ(g_strAccessCode.str(), m_accounts->AccessCodeOf("bob").value());
    EXPECT_EQ(g_strCloudUser.str(), "bob");
    const auto requests = m_http->Requests();
    ASSERT_EQ(requests.size(), 3u);
    EXPECT_EQ(requests[2].request.path, kCode);
    std::smatch match;
    const std::string& body = requests[2].request.body;
    ASSERT_TRUE(std::regex_match(body, match, std::regex("a=([0-9]{16,17})&b=([0-9]+)&user=bob")))
        << body;
    // The check must be recomputed from the very stamp that was sent, which ties the body to the
    // rule tested in CloudServiceTest.
    EXPECT_EQ(match[2].str(), MakeAccessCodeCheck(match[1].str()));
}

TEST_F(CloudLoginTest, PasswordArrivesEncodedAndIsKeptAcrossRetries) {
    // First attempt fails with "wrong", second succeeds: the dialog first opens with an empty
    // password, then again with the one typed before.
    ASSERT_TRUE(SignIn({{"alice", "wrong", "{http}"}, {"alice", kAlicePassword, "{http}"}}));
    // The dialog came back with what was typed, the password included.
    ASSERT_EQ(m_log->passwordsOffered.size(), 2u);
    EXPECT_EQ(m_log->passwordsOffered[0], "");
    EXPECT_EQ(m_log->passwordsOffered[1], "wrong");
    const auto requests = m_http->Requests();
    // Two requests per attempt (address, login); requests[3] is the second login, whose body shows
    // each special password character encoded.
    ASSERT_EQ(requests.size(), 4u);
    EXPECT_EQ(requests[3].request.body, "F1=alice&F2=p%26s%3D%2B%25%20x&F3=0&F4=1");
}

TEST_F(CloudLoginTest, NoPromptInstalledIsNoSignIn) {
    // A default-constructed factory: with no prompt to ask, the sign-in fails without sending
    // anything.
    ScopedCloudLoginPrompt none{CloudLoginPromptFactory()};
    EXPECT_FALSE(PerformCloudLogin());
    EXPECT_TRUE(m_http->Requests().empty());
}

} // namespace
