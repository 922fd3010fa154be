#pragma once
// The cloud service's pages as functions of a request: sign-in, access code, search, the
// patient set of a virtual CD, adding a virtual CD to an account, sharing a study. Form
// bodies are read with their values percent-decoded. A request that lacks a field or names
// something unknown gets what the service answers then (a sign-in answer with result 0, or
// a 4xx status with a short text), never an exception.
#include <map>
#include <memory>
#include <mutex>
#include <string>
#include <utility>
#include <vector>

#include "Accounts.h"
#include "RezedService.h"
#include "StudyCatalog.h"

namespace rezed {

// The page paths.
inline constexpr const char* kRealAddressPage = "/php/getRealAddress.php";
inline constexpr const char* kLoginPage = "/php/ip_login.php";
inline constexpr const char* kAccessCodePage = "/php/getAccessCode.php";
inline constexpr const char* kSearchPage = "/php/ip_search.php";
inline constexpr const char* kPatientSetPage = "/ima4/getPatient.php";
inline constexpr const char* kAddToAccountPage = "/php/addExamToAccount.php";
inline constexpr const char* kSharePage = "/php/createShareFast.php";

// Search filters ("filter=" of the search form), against the service's "today".
enum class DateFilter {
    Today = 0,     // studies of today
    Yesterday = 1, // studies of the day before today
    LastMonth = 2, // studies of the 31 days up to today, today included
    All = 3,       // every study, those without a date included
};

class CloudPages {
public:
    // baseAddress: "http://host:port" (or https) of the service the pages are set on, no
    // trailing "/"; documents' addresses begin with it.
    CloudPages(std::shared_ptr<const StudyCatalog> catalog, std::shared_ptr<Accounts> accounts,
               std::string baseAddress);

    // The date the search filters count from, "YYYYMMDD"; empty (the default): the local
    // date of each request. Any thread.
    void SetToday(const std::string& date);

    // Every page may be called on any thread at the same time. Every account sees the whole
    // catalog in its search; a virtual-CD code opens only its own studies.
    Reply RealAddress(const Request& request) const;
    Reply Login(const Request& request) const;
    Reply AccessCode(const Request& request) const;
    Reply Search(const Request& request) const;
    Reply PatientSet(const Request& request) const;
    Reply AddToAccount(const Request& request) const;
    Reply Share(const Request& request) const;

    // base address + document path.
    std::string DocumentAddress(const CatalogDocument& document) const;
    const StudyCatalog& Catalog() const { return *m_catalog; }
    const std::string& BaseAddress() const { return m_baseAddress; }

private:
    std::string Today() const;

    std::shared_ptr<const StudyCatalog> m_catalog;
    std::shared_ptr<Accounts> m_accounts;
    std::string m_baseAddress;
    mutable std::mutex m_todayMutex;
    std::string m_today;
};

// Every page with its path; each page holds pages.
std::vector<std::pair<std::string, Page>> CloudPageTable(const std::shared_ptr<CloudPages>& pages);

// The fields of a form body (or query) "a=1&b=x%26y": names and values percent-decoded, "+"
// read as a blank; the first of a repeated name counts. A "%" without two hexadecimal digits
// stays as it is.
std::map<std::string, std::string> ParseForm(const std::string& body);

// The text with &, <, >, " and ' written as XML entities.
std::string XmlEscape(const std::string& text);

// Whether a study date "YYYYMMDD" (empty: none) passes the filter on the day today.
bool PassesDateFilter(DateFilter filter, const std::string& studyDate, const std::string& today);

} // namespace rezed
