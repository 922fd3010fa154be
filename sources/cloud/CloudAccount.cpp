/*
 * Signs in to the cloud server through a replaceable prompt and keeps the result in the global
 * server, user and access code. PerformCloudLogin builds a prompt with the installed factory,
 * stores the typed server and runs TryCloudLogin, showing each failure text and asking again until
 * a sign-in succeeds or the prompt is cancelled. TryCloudLogin first asks the typed server for its
 * real address and accepts it only as IsAcceptedServerAnswer allows. It then posts the
 * credentials, reads the XML reply and fetches an access code separately when the reply holds
 * none. ScopedCloudLoginPrompt swaps the factory for its lifetime and restores the previous one
 * afterwards.
 */
#include "CloudAccount.h"

#include <algorithm>
#include <optional>
#include <string>
#include <utility>

#include "model/xml/CXmlDocumentWrapper.h"
#include "model/xml/CXmlNodeWrapper.h"
#include "res/StringTable.h"
#include "sources/CloudService.h"
#include "sources/http/CHttpRetriever.h"
#include "support/TextUtils.h"
#include "support/TimeStamps.h"

CString g_strCloudServer;
CString g_strCloudUser;
CString g_strAccessCode;
bool g_bCloudLoggedIn = false;

namespace {

CloudLoginPromptFactory& PromptFactory() {
    static CloudLoginPromptFactory factory;
    return factory;
}

// The table's text with its "%1!s!", "%2!s!" inserts replaced (inserted texts are not read
// again).
CString FormatText(unsigned id, std::initializer_list<std::string> inserts) {
    // A missing string gives an empty pattern and so an empty text.
    const std::string pattern = res::FindString(id).value_or("");
    std::string out;
    for (size_t i = 0; i < pattern.size(); ++i) {
        // A marker takes five characters, so i + 4 must be in range. For example, "at %1!s!
        // (%2!s!)" with {"srv","7"} gives "at srv (7)"; a number beyond the inserts drops the
        // marker, and "%0!s!" is copied as it stands.
        if (pattern[i] == '%' && i + 4 < pattern.size() && pattern[i + 1] >= '1' &&
            pattern[i + 1] <= '9' && pattern.compare(i + 2, 3, "!s!") == 0) {
            const size_t index = static_cast<size_t>(pattern[i + 1] - '1');
            if (index < inserts.size()) {
                out += *(inserts.begin() + index);
            }
            // Skips the four characters after '%'; the loop's ++i passes the last of them.
            i += 4;
        } else {
            out += pattern[i];
        }
    }
    return CString(std::move(out));
}

CString ConnectFailure(const std::string& address, const CHttpRetriever& http) {
    return FormatText(res::kIdsCloudConnectFailed, {address, std::to_string(http.GetErrorCode())});
}

bool StartsWithNoCase(const std::string& text, std::string_view prefix) {
    return text.size() >= prefix.size() &&
           std::equal(prefix.begin(), prefix.end(), text.begin(), [](char a, char b) {
               return std::tolower(static_cast<unsigned char>(a)) ==
                      std::tolower(static_cast<unsigned char>(b));
           });
}

// The characters are zeroed in the string's own buffer before it is emptied.
void Wipe(CString& secret) {
    std::fill(secret.str().begin(), secret.str().end(), '\0');
    secret.Empty();
}

// The password held by one sign-in call, wiped however the call ends.
struct FieldsGuard {
    CloudLoginFields fields;
    ~FieldsGuard() { Wipe(fields.password); }
};

// One attempt with what was typed. nullopt when it succeeded; else the text to show.
std::optional<CString> TryCloudLogin(const CloudLoginFields& fields) {
    const std::string user = fields.user.str();
    const std::string password = fields.password.str();
    // Empty fields are refused before any request is made.
    if (user.empty()) {
        return CString(res::FindString(res::kIdsCloudUserNameEmpty).value_or(""));
    }
    if (password.empty()) {
        return CString(res::FindString(res::kIdsCloudPasswordEmpty).value_or(""));
    }

    CHttpRetriever http;
    const std::string typed = g_strCloudServer.str();
    // The typed address plus this page returns the base address used for all later pages.
    const std::string addressPage = typed + "/php/getRealAddress.php";
    const char* answer = http.GetContent(addressPage.c_str());
    if (!answer) {
        return ConnectFailure(addressPage, http);
    }
    // An https answer is taken from any typed server, but an http answer only when the typed
    // address did not start with https, so the sign-in cannot move from https to http.
    if (!IsAcceptedServerAnswer(typed, answer)) {
        return ConnectFailure(addressPage, http) + "\nReturned: " + answer;
    }
    // Only the pages later in this attempt use the reported address; the next attempt starts again
    // from the typed server.
    g_strCloudServer = answer;

    const std::string loginPage = g_strCloudServer.str() + "/php/ip_login.php";
    // The body holds the password in clear, so it is zeroed right after the post.
    std::string body = MakeFormBody({{"F1", user}, {"F2", password}, {"F3", "0"}, {"F4", "1"}});
    answer = http.GetContent(loginPage.c_str(), true, body.c_str());
    std::fill(body.begin(), body.end(), '\0');
    if (!answer) {
        return ConnectFailure(loginPage, http) + "\nReturned: ";
    }

    CXmlDocumentWrapper xml;
    CString result;
    CString error;
    CString name;
    CString code;
    // An unparsable reply leaves all four texts empty, which counts as a refusal.
    if (xml.LoadXml(answer)) {
        const CXmlNodeWrapper root = xml.GetDocumentElement();
        const CXmlNodeWrapper resultNode = root.GetChildElement("result");
        if (resultNode.IsValid()) {
            result = resultNode.GetText();
        }
        error = root.GetChildElement("error").GetText();
        name = root.GetChildElement("name").GetText();
        code = root.GetChildElement("ac").GetText();
    }
    // Accepted when the result parses to at least 1, so "0" or a missing result element is a
    // refusal.
    const bool accepted = !result.IsEmpty() && StringToInt(result.str()) >= 1;
    // Stored even on refusal, so a failed attempt replaces or clears the previous user and access
    // code.
    g_strCloudUser = name;
    g_strAccessCode = code;
    if (!accepted) {
        return FormatText(res::kIdsCloudLoginFailed, {error.str()});
    }
    // On success the typed user name replaces the name from the reply.
    g_strCloudUser = fields.user;
    // An access code in the login reply ends the sign-in; otherwise one is requested below.
    if (!g_strAccessCode.IsEmpty()) {
        return std::nullopt;
    }

    const std::string codePage = g_strCloudServer.str() + "/php/getAccessCode.php";
    const std::string stamp = MakeLocalTimeStamp();
    const std::string codeBody =
        MakeFormBody({{"a", stamp}, {"b", MakeAccessCodeCheck(stamp)}, {"user", user}});
    answer = http.GetContent(codePage.c_str(), true, codeBody.c_str());
    if (!answer) {
        return ConnectFailure(codePage, http) + "\nReturned: ";
    }
    // The reply text is taken as the access code as it stands.
    g_strAccessCode = answer;
    return std::nullopt;
}

} // namespace

bool IsAcceptedServerAnswer(const std::string& typed, const std::string& answer) {
    if (StartsWithNoCase(answer, "https://")) {
        return true;
    }
    return StartsWithNoCase(answer, "http://") && !StartsWithNoCase(typed, "https://");
}

void SetCloudLoginPromptFactory(CloudLoginPromptFactory factory) {
    PromptFactory() = std::move(factory);
}

ScopedCloudLoginPrompt::ScopedCloudLoginPrompt(CloudLoginPromptFactory factory)
    : m_previous(std::exchange(PromptFactory(), std::move(factory))) {}

ScopedCloudLoginPrompt::~ScopedCloudLoginPrompt() {
    PromptFactory() = std::move(m_previous);
}

bool PerformCloudLogin() {
    // Without a factory, or when the factory gives no prompt, the sign-in fails at once without
    // asking.
    if (!PromptFactory()) {
        return false;
    }
    std::unique_ptr<ICloudLoginPrompt> prompt = PromptFactory()();
    if (!prompt) {
        return false;
    }
    FieldsGuard guard;
    // The fields start from the current user and server so the prompt can show them.
    guard.fields.user = g_strCloudUser;
    guard.fields.server = g_strCloudServer;
    for (;;) {
        if (!prompt->Ask(guard.fields)) {
            return false;
        }
        // Stored before each attempt, since TryCloudLogin reads g_strCloudServer rather than the
        // fields.
        g_strCloudServer = guard.fields.server;
        const std::optional<CString> failure = TryCloudLogin(guard.fields);
        if (!failure) {
            return true;
        }
        // Each failure is shown and the loop asks again; the guard wipes the password on every
        // return.
        prompt->ShowMessage(*failure);
    }
}
