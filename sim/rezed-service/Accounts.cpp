#include "Accounts.h"

#include <algorithm>
#include <cctype>
#include <cstdlib>
#include <fstream>

#include <openssl/crypto.h>
#include <openssl/evp.h>
#include <openssl/rand.h>

namespace rezed {
namespace {

constexpr size_t kSaltBytes = 16;

// Returns count raw random bytes in a string used as a byte buffer, so any byte, '\0' included,
// may appear.
std::string RandomBytes(size_t count) {
    std::string bytes(count, '\0');
    if (RAND_bytes(reinterpret_cast<unsigned char*>(bytes.data()), static_cast<int>(count)) != 1) {
        // Without the system's random source nothing here can be kept safe.
        std::abort();
    }
    return bytes;
}

// Hashes the salt followed by the password and returns the raw 32-byte digest; the context is
// freed on both paths before any abort.
std::string Sha256(const std::string& salt, const std::string& password) {
    unsigned char digest[EVP_MAX_MD_SIZE];
    unsigned int length = 0;
    EVP_MD_CTX* context = EVP_MD_CTX_new();
    const bool ok = context && EVP_DigestInit_ex(context, EVP_sha256(), nullptr) == 1 &&
                    EVP_DigestUpdate(context, salt.data(), salt.size()) == 1 &&
                    EVP_DigestUpdate(context, password.data(), password.size()) == 1 &&
                    EVP_DigestFinal_ex(context, digest, &length) == 1;
    EVP_MD_CTX_free(context);
    if (!ok) {
        std::abort();
    }
    return std::string(reinterpret_cast<const char*>(digest), length);
}

// Splits "LEFT:RIGHT" at the first ":"; false when either side is empty.
bool SplitPair(const std::string& spec, std::string& left, std::string& right) {
    // The password keeps any later colons: "ann:pa:ss" gives "ann" and "pa:ss", while ":x" and
    // "x:" are refused.
    const size_t colon = spec.find(':');
    if (colon == std::string::npos || colon == 0 || colon + 1 == spec.size()) {
        return false;
    }
    left = spec.substr(0, colon);
    right = spec.substr(colon + 1);
    return true;
}

// Codes are typed by users and travel in form bodies and file names: letters, digits, "-".
bool IsValidCode(const std::string& code) {
    // At most 64 ASCII letters, digits or "-"; isalnum is called on an unsigned char so bytes
    // above 0x7F are not passed as negative values.
    return !code.empty() && code.size() <= 64 && std::all_of(code.begin(), code.end(), [](char c) {
        return std::isalnum(static_cast<unsigned char>(c)) || c == '-';
    });
}

// 1 to 128 bytes with no control byte below 0x20; bytes above 0x7F pass, so UTF-8 names are
// accepted.
bool IsValidUser(const std::string& user) {
    return !user.empty() && user.size() <= 128 &&
           std::none_of(user.begin(), user.end(),
                        [](char c) { return static_cast<unsigned char>(c) < 0x20; });
}

// Strips only blanks, tabs, CR and LF; an all-blank text gives "".
std::string Trim(const std::string& text) {
    const size_t first = text.find_first_not_of(" \t\r\n");
    if (first == std::string::npos) {
        return {};
    }
    return text.substr(first, text.find_last_not_of(" \t\r\n") - first + 1);
}

} // namespace

// Worked example: stamp "123" gives weighted 1*1+2*2+3*3 = 14 and plain 6, so 97*14+6 = "1364".
// With at most 64 digits the weighted sum stays under 18720, far inside the integer's range.
std::string AccessCodeCheck(const std::string& stamp) {
    if (stamp.empty() || stamp.size() > 64) {
        return {};
    }
    unsigned long long weighted = 0;
    unsigned long long plain = 0;
    for (size_t i = 0; i < stamp.size(); ++i) {
        if (stamp[i] < '0' || stamp[i] > '9') {
            return {};
        }
        const unsigned digit = static_cast<unsigned>(stamp[i] - '0');
        weighted += (i + 1) * digit;
        plain += digit;
    }
    return std::to_string(97 * weighted + plain);
}

// Salting and hashing run before the lock is taken, so other callers are not held up by that work;
// the duplicate check and the new code are made under the lock so they agree with the maps.
bool Accounts::AddAccount(const std::string& spec, std::string* error) {
    std::string user, password;
    if (!SplitPair(spec, user, password) || !IsValidUser(user)) {
        *error = "an account is USER:PASSWORD";
        return false;
    }
    Account account;
    account.salt = RandomBytes(kSaltBytes);
    account.hash = Sha256(account.salt, password);
    const std::lock_guard<std::mutex> lock(m_mutex);
    if (m_accounts.count(user)) {
        *error = "the account " + user + " is given twice";
        return false;
    }
    // A made-up code with handsOutCode left false; SetAccountCode later replaces it and turns
    // handsOutCode on.
    account.code = NewCode();
    m_accounts.emplace(user, std::move(account));
    return true;
}

bool Accounts::SetAccountCode(const std::string& spec, std::string* error) {
    std::string user, code;
    if (!SplitPair(spec, user, code) || !IsValidCode(code)) {
        *error = "an account's code is USER:CODE (letters, digits and \"-\")";
        return false;
    }
    const std::lock_guard<std::mutex> lock(m_mutex);
    const auto account = m_accounts.find(user);
    if (account == m_accounts.end()) {
        *error = "no account " + user + " (give the account first)";
        return false;
    }
    // Giving an account its own current code again is allowed; only a code held by another account
    // or a virtual CD is refused.
    if (account->second.code != code && CodeTaken(code)) {
        *error = "the code " + code + " is already used";
        return false;
    }
    account->second.code = code;
    account->second.handsOutCode = true;
    return true;
}

bool Accounts::AddVirtualCD(const std::string& spec, std::string* error) {
    std::string code, list;
    if (!SplitPair(spec, code, list) || !IsValidCode(code)) {
        *error = "a virtual CD is CODE:STUDY-UID[,STUDY-UID...]";
        return false;
    }
    std::vector<std::string> studies;
    size_t start = 0;
    // The loop runs to start == size so the last segment is read: "a, ,b" yields "a" and "b", and
    // blank segments are dropped.
    while (start <= list.size()) {
        const size_t comma = std::min(list.find(',', start), list.size());
        const std::string uid = Trim(list.substr(start, comma - start));
        if (!uid.empty()) {
            studies.push_back(uid);
        }
        start = comma + 1;
    }
    if (studies.empty()) {
        *error = "the virtual CD " + code + " names no study";
        return false;
    }
    const std::lock_guard<std::mutex> lock(m_mutex);
    if (CodeTaken(code)) {
        *error = "the code " + code + " is already used";
        return false;
    }
    m_virtualCDs.emplace(code, std::move(studies));
    return true;
}

// Stops at the first bad line; entries from earlier lines stay added.
bool Accounts::LoadFile(const std::string& path, std::string* error) {
    std::ifstream file(path);
    if (!file) {
        *error = path + ": cannot be read";
        return false;
    }
    std::string line;
    for (int number = 1; std::getline(file, line); ++number) {
        // Only whole lines are comments: a password may hold "#".
        const std::string text = Trim(line);
        if (text.empty() || text[0] == '#') {
            continue;
        }
        // The leading word ends at the first blank or tab; a line holding only "account" gets an
        // empty spec, which SplitPair refuses.
        const size_t space = text.find_first_of(" \t");
        const std::string word = text.substr(0, space);
        const std::string spec = space == std::string::npos ? "" : Trim(text.substr(space));
        std::string message;
        bool ok = false;
        if (word == "account") {
            ok = AddAccount(spec, &message);
        } else if (word == "account-code") {
            ok = SetAccountCode(spec, &message);
        } else if (word == "code") {
            ok = AddVirtualCD(spec, &message);
        } else {
            message = "unknown entry \"" + word + "\"";
        }
        if (!ok) {
            *error = path + ":" + std::to_string(number) + ": " + message;
            return false;
        }
    }
    return true;
}

// Copies the salt and hash under the lock and hashes outside it.
bool Accounts::CheckPassword(const std::string& user, const std::string& password) const {
    std::string salt, hash;
    {
        const std::lock_guard<std::mutex> lock(m_mutex);
        const auto account = m_accounts.find(user);
        if (account != m_accounts.end()) {
            salt = account->second.salt;
            hash = account->second.hash;
        }
    }
    const bool known = !hash.empty();
    if (!known) {
        // The same work for an unknown user, so that timing does not tell names apart.
        salt.assign(kSaltBytes, '\0');
        // 32 is the SHA-256 digest size, so an unknown user goes through the same size check and
        // CRYPTO_memcmp as a known one; "known" is tested last so that compare always runs.
        hash.assign(32, '\0');
    }
    const std::string given = Sha256(salt, password);
    return given.size() == hash.size() &&
           CRYPTO_memcmp(given.data(), hash.data(), hash.size()) == 0 && known;
}

std::optional<std::string> Accounts::AccessCodeOf(const std::string& user) const {
    const std::lock_guard<std::mutex> lock(m_mutex);
    const auto account = m_accounts.find(user);
    if (account == m_accounts.end()) {
        return std::nullopt;
    }
    // Returns the made-up code as well; callers consult HandsOutCode to decide whether to pass it
    // on.
    return account->second.code;
}

bool Accounts::HandsOutCode(const std::string& user) const {
    const std::lock_guard<std::mutex> lock(m_mutex);
    const auto account = m_accounts.find(user);
    return account != m_accounts.end() && account->second.handsOutCode;
}

// A linear scan over all accounts; virtual-CD codes are never found here.
std::optional<std::string> Accounts::AccountOfCode(const std::string& code) const {
    const std::lock_guard<std::mutex> lock(m_mutex);
    for (const auto& [user, account] : m_accounts) {
        if (account.code == code) {
            return user;
        }
    }
    return std::nullopt;
}

std::optional<std::vector<std::string>> Accounts::StudiesOfCode(const std::string& code) const {
    const std::lock_guard<std::mutex> lock(m_mutex);
    const auto found = m_virtualCDs.find(code);
    if (found == m_virtualCDs.end()) {
        return std::nullopt;
    }
    return found->second;
}

// NewCode runs under the same lock as the emplace, so the new code is unique across both maps.
std::string Accounts::CreateShare(const std::string& studyUid) {
    const std::lock_guard<std::mutex> lock(m_mutex);
    std::string code = NewCode();
    m_virtualCDs.emplace(code, std::vector<std::string>{studyUid});
    return code;
}

bool Accounts::AddVirtualCDToAccount(const std::string& user, const std::string& code) {
    const std::lock_guard<std::mutex> lock(m_mutex);
    const auto account = m_accounts.find(user);
    const auto cd = m_virtualCDs.find(code);
    if (account == m_accounts.end() || cd == m_virtualCDs.end()) {
        return false;
    }
    // The set drops studies the account already holds, so adding the same virtual CD twice changes
    // nothing.
    account->second.added.insert(cd->second.begin(), cd->second.end());
    return true;
}

std::set<std::string> Accounts::AddedStudies(const std::string& user) const {
    const std::lock_guard<std::mutex> lock(m_mutex);
    const auto account = m_accounts.find(user);
    return account == m_accounts.end() ? std::set<std::string>() : account->second.added;
}

size_t Accounts::CountAccounts() const {
    const std::lock_guard<std::mutex> lock(m_mutex);
    return m_accounts.size();
}

// True when the code names a virtual CD or is any account's code.
bool Accounts::CodeTaken(const std::string& code) const {
    if (m_virtualCDs.count(code)) {
        return true;
    }
    return std::any_of(m_accounts.begin(), m_accounts.end(),
                       [&](const auto& entry) { return entry.second.code == code; });
}

// Draws 10 random bytes and maps each to one of the 32 symbols by remainder; 256 is a multiple of
// 32, so every symbol is equally likely. The loop draws again while the result is already taken.
std::string Accounts::NewCode() const {
    // No letters that read like digits, so that a code survives being read out.
    static constexpr char kAlphabet[] = "ABCDEFGHJKLMNPQRSTUVWXYZ23456789";
    std::string code;
    do {
        const std::string bytes = RandomBytes(10);
        code.clear();
        for (const char b : bytes) {
            code += kAlphabet[static_cast<unsigned char>(b) % (sizeof(kAlphabet) - 1)];
        }
    } while (CodeTaken(code));
    return code;
}

} // namespace rezed
