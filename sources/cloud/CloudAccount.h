// The cloud account: the program-wide account state and the interactive sign-in. The sign-in
// asks for the credentials and shows its boxes through a prompt that the host installs (the
// sign-in dialog of the application), since this library has no widgets.
#pragma once

#include <functional>
#include <memory>
#include <string>

#include "platform/CString.h"

// The account in use, written by the sign-in and the main frame's cloud commands, read by
// the cloud calls. User-interface thread only; workers get copies in their record.
extern CString g_strCloudServer; // the cloud server's address
extern CString g_strCloudUser;   // the signed-in user name
extern CString g_strAccessCode;  // the access code of the account or the opened virtual CD
extern bool g_bCloudLoggedIn;    // the main frame's signed-in switch

// What the sign-in dialog holds. The password lives only as long as one sign-in call.
struct CloudLoginFields {
    CString user;
    CString password;
    CString server;
};

// The sign-in's user side: one object per PerformCloudLogin call, destroyed when it returns.
class ICloudLoginPrompt {
public:
    virtual ~ICloudLoginPrompt() = default;
    // Shows the dialog modally with fields (what was typed before, the password included);
    // true on OK with fields holding what is typed now, false on Cancel.
    virtual bool Ask(CloudLoginFields& fields) = 0;
    // A message box with an OK button only.
    virtual void ShowMessage(const CString& text) = 0;
};

using CloudLoginPromptFactory = std::function<std::unique_ptr<ICloudLoginPrompt>()>;

// Installs the prompt every sign-in uses from now on (the application, once); an empty
// factory removes it. User-interface thread only.
void SetCloudLoginPromptFactory(CloudLoginPromptFactory factory);

// Replaces the prompt factory for the life of the object (tests).
class ScopedCloudLoginPrompt {
public:
    explicit ScopedCloudLoginPrompt(CloudLoginPromptFactory factory);
    ~ScopedCloudLoginPrompt();
    ScopedCloudLoginPrompt(const ScopedCloudLoginPrompt&) = delete;
    ScopedCloudLoginPrompt& operator=(const ScopedCloudLoginPrompt&) = delete;

private:
    CloudLoginPromptFactory m_previous;
};

// Runs the sign-in: asks for user name, password and server address (starting from
// g_strCloudUser and g_strCloudServer) until the service accepts them or the user cancels;
// every failure is shown and asked again. On success g_strCloudServer, g_strCloudUser and
// g_strAccessCode hold the account. True when signed in; false on Cancel or when no prompt
// is installed. Blocks the user-interface thread during its requests; never logs the
// password, and clears it before returning. User-interface thread only.
bool PerformCloudLogin();

// Whether the address page's answer may become the server: a web address ("http://" or
// "https://", any case), and never plain http when the typed address was https, so that no
// password or access code goes out in clear. Any thread.
bool IsAcceptedServerAnswer(const std::string& typed, const std::string& answer);
