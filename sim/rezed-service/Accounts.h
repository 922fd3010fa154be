#pragma once
// The stand-in's accounts and access codes. Passwords are kept only as salted SHA-256
// hashes and compared in constant time; nothing here logs or returns them.
//
// Texts of the command line and of an accounts file (one entry a line, "#" starts a comment):
//   account USER:PASSWORD      an account (the password is everything after the first ":")
//   account-code USER:CODE     the account's access code, handed out with the sign-in; an
//                              account without one gets a made-up code that the sign-in
//                              leaves out, so that the program asks the access-code page
//   code CODE:UID[,UID...]     a virtual CD: the code opens the studies of these UIDs
#include <map>
#include <mutex>
#include <optional>
#include <set>
#include <string>
#include <vector>

namespace rezed {

class Accounts {
public:
    Accounts() = default;
    Accounts(const Accounts&) = delete;
    Accounts& operator=(const Accounts&) = delete;

    // Each adds one entry of the forms above (without the leading word); false with a
    // message in *error for a malformed text or a name or code already taken.
    bool AddAccount(const std::string& spec, std::string* error);
    bool SetAccountCode(const std::string& spec, std::string* error);
    bool AddVirtualCD(const std::string& spec, std::string* error);
    // Reads a file of such lines; false with the file's name and line in *error.
    bool LoadFile(const std::string& path, std::string* error);

    // True when the account exists and the password is its own. Takes about the same time
    // for an unknown user.
    bool CheckPassword(const std::string& user, const std::string& password) const;
    // The account's access code, nullopt for an unknown user.
    std::optional<std::string> AccessCodeOf(const std::string& user) const;
    // Whether the sign-in answer carries the code (it was given by account-code).
    bool HandsOutCode(const std::string& user) const;
    // The account whose access code this is, nullopt when none.
    std::optional<std::string> AccountOfCode(const std::string& code) const;
    // The studies a virtual-CD code opens; nullopt for a code that is not a virtual CD's.
    std::optional<std::vector<std::string>> StudiesOfCode(const std::string& code) const;

    // A new virtual-CD code that opens the study.
    std::string CreateShare(const std::string& studyUid);
    // Records that the account keeps the studies of a virtual CD; false for an unknown user
    // or code.
    bool AddVirtualCDToAccount(const std::string& user, const std::string& code);
    // The studies added to the account that way.
    std::set<std::string> AddedStudies(const std::string& user) const;
    size_t CountAccounts() const;

private:
    struct Account {
        std::string salt;
        std::string hash; // SHA-256 of salt and password
        std::string code;
        bool handsOutCode = false;
        std::set<std::string> added;
    };

    // The caller holds m_mutex.
    bool CodeTaken(const std::string& code) const;
    std::string NewCode() const;

    mutable std::mutex m_mutex;
    std::map<std::string, Account> m_accounts;
    std::map<std::string, std::vector<std::string>> m_virtualCDs;
};

// The check number the program sends with the time stamp "a" of the access-code request:
// 97 * sum((i + 1) * digit[i]) + sum(digit[i]) over the stamp's digits, i from 0, in decimal.
// Empty for an empty stamp, one longer than 64 characters, or one that holds a non-digit.
std::string AccessCodeCheck(const std::string& stamp);

} // namespace rezed
