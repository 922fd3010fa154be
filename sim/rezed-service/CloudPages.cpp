#include "CloudPages.h"

#include <algorithm>
#include <cctype>
#include <chrono>
#include <ctime>
#include <optional>
#include <set>

#include "support/XmlEscape.h"

namespace rezed {
namespace {

// Cap on each search pattern's length in bytes, so GlobMatch's work stays bounded.
constexpr size_t kMaxCriterion = 256;

// A plain-text reply with an explicit status code.
Reply Text(int status, std::string body) {
    Reply reply;
    reply.status = status;
    reply.contentType = "text/plain; charset=utf-8";
    reply.body = std::move(body);
    return reply;
}

// Leaves the status at Reply's default.
Reply Xml(std::string body) {
    Reply reply;
    reply.contentType = "text/xml; charset=utf-8";
    reply.body = std::move(body);
    return reply;
}

// The form of a request: its body, or its query when the body is empty (a GET).
std::map<std::string, std::string> FormOf(const Request& request) {
    return ParseForm(request.body.empty() ? request.query : request.body);
}

// "" for a missing field, so callers cannot tell a missing field from an empty one.
std::string Field(const std::map<std::string, std::string>& form, const char* name) {
    const auto found = form.find(name);
    return found == form.end() ? std::string() : found->second;
}

int HexValue(char c) {
    if (c >= '0' && c <= '9') {
        return c - '0';
    }
    if (c >= 'a' && c <= 'f') {
        return c - 'a' + 10;
    }
    if (c >= 'A' && c <= 'F') {
        return c - 'A' + 10;
    }
    return -1;
}

// "+" becomes a blank and "%XX" becomes one byte, as in "a+b%20c" giving "a b c". A "%" not
// followed by two hex digits, such as a trailing "%4", is copied as it stands.
std::string PercentDecode(const std::string& text) {
    std::string out;
    out.reserve(text.size());
    for (size_t i = 0; i < text.size(); ++i) {
        if (text[i] == '+') {
            out += ' ';
        } else if (text[i] == '%' && i + 2 < text.size() && HexValue(text[i + 1]) >= 0 &&
                   HexValue(text[i + 2]) >= 0) {
            out += static_cast<char>(HexValue(text[i + 1]) * 16 + HexValue(text[i + 2]));
            i += 2;
        } else {
            out += text[i];
        }
    }
    return out;
}

std::string Upper(std::string text) {
    for (char& c : text) {
        c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
    }
    return text;
}

// Case-insensitive match of text against a pattern with "*" (any run) and "?" (one
// character). Linear back-tracking on the last "*" only, so no pattern can make it slow.
bool GlobMatch(const std::string& pattern, const std::string& text) {
    // Both sides are upper-cased byte by byte, so case is folded only for ASCII letters.
    const std::string p = Upper(pattern);
    const std::string t = Upper(text);
    // Worked example: "A*C" against "ABXC". After "A" matches, "*" sets mark at 1; "C" fails on
    // "B" and then on "X", each failure restarting one character further on; it finally matches
    // the last "C", and the ends line up.
    size_t pi = 0, ti = 0;
    size_t star = std::string::npos, mark = 0;
    while (ti < t.size()) {
        if (pi < p.size() && (p[pi] == '?' || p[pi] == t[ti])) {
            ++pi;
            ++ti;
        } else if (pi < p.size() && p[pi] == '*') {
            star = pi++;
            mark = ti;
        } else if (star != std::string::npos) {
            pi = star + 1;
            ti = ++mark;
        } else {
            return false;
        }
    }
    // Trailing stars match an empty rest, so "AB*" matches "AB".
    while (pi < p.size() && p[pi] == '*') {
        ++pi;
    }
    return pi == p.size();
}

// Accepts exactly eight digits in YYYYMMDD form that make a real calendar day; "20230230" fails
// day.ok().
std::optional<std::chrono::sys_days> ParseDate(const std::string& date) {
    if (date.size() != 8 ||
        !std::all_of(date.begin(), date.end(), [](char c) { return c >= '0' && c <= '9'; })) {
        return std::nullopt;
    }
    const std::chrono::year_month_day day{std::chrono::year(std::stoi(date.substr(0, 4))),
                                          std::chrono::month(std::stoi(date.substr(4, 2))),
                                          std::chrono::day(std::stoi(date.substr(6, 2)))};
    if (!day.ok()) {
        return std::nullopt;
    }
    return std::chrono::sys_days(day);
}

// "YYYY-MM-DD", or "0000-00-00" (the service's "no date") when the date is empty.
std::string DashedDate(const std::string& date) {
    // Any length other than 8 gives "0000-00-00", not only an empty date.
    return date.size() == 8 ? date.substr(0, 4) + "-" + date.substr(4, 2) + "-" + date.substr(6, 2)
                            : "0000-00-00";
}

std::string DateTimeOrNone(const std::string& dateTime) {
    return dateTime.empty() ? "0000-00-00" : dateTime;
}

// MR, CT, CR or RG, US, NM and AS map to "1" to "6"; any other modality, empty included, maps to
// "7".
std::string ModalityCode(const std::string& modality) {
    const std::string m = Upper(modality);
    if (m == "MR") {
        return "1";
    }
    if (m == "CT") {
        return "2";
    }
    if (m == "CR" || m == "RG") {
        return "3";
    }
    if (m == "US") {
        return "4";
    }
    if (m == "NM") {
        return "5";
    }
    return m == "AS" ? "6" : "7";
}

// Writes "<NAME attr="…"" straight into the caller's string; the caller appends ">" or "/>" and
// the closing tag itself.
class XmlElement {
public:
    // Opens the element after indent blanks; the caller closes its start tag.
    XmlElement(std::string& out, const char* name, size_t indent) : m_out(out) {
        m_out.append(indent, ' ');
        m_out += '<';
        m_out += name;
    }
    XmlElement& Attribute(const char* name, const std::string& value) {
        m_out += ' ';
        m_out += name;
        // Values are escaped, so quotes and angle brackets in catalog text cannot break the
        // attribute.
        m_out += "=\"" + XmlEscape(value) + "\"";
        return *this;
    }

private:
    std::string& m_out;
};

} // namespace

// Splits at "&" and then at the first "="; empty pairs from "&&" are skipped, a pair without "="
// gets an empty value, and for a repeated name emplace keeps the first: "a=1&a=2" gives a=1.
std::map<std::string, std::string> ParseForm(const std::string& body) {
    std::map<std::string, std::string> form;
    size_t start = 0;
    while (start <= body.size()) {
        const size_t end = std::min(body.find('&', start), body.size());
        const std::string pair = body.substr(start, end - start);
        if (!pair.empty()) {
            const size_t equals = pair.find('=');
            const std::string name = PercentDecode(pair.substr(0, equals));
            const std::string value = equals == std::string::npos
                                          ? std::string()
                                          : PercentDecode(pair.substr(equals + 1));
            form.emplace(name, value);
        }
        start = end + 1;
    }
    return form;
}

std::string XmlEscape(const std::string& text) {
    std::string out;
    out.reserve(text.size());
    AppendXmlEscaped(out, text);
    return out;
}

// Both dates are YYYYMMDD. A study date or today that does not parse fails every filter except
// All.
bool PassesDateFilter(DateFilter filter, const std::string& studyDate, const std::string& today) {
    if (filter == DateFilter::All) {
        return true;
    }
    const auto day = ParseDate(studyDate);
    const auto now = ParseDate(today);
    if (!day || !now) {
        return false;
    }
    // Days from the study to today; a study dated in the future has a negative age and fails all
    // three filters.
    const auto age = (*now - *day).count(); // in days
    switch (filter) {
    case DateFilter::Today:
        return age == 0;
    case DateFilter::Yesterday:
        return age == 1;
    case DateFilter::LastMonth:
        // Covers the last 31 days, today included.
        return age >= 0 && age <= 30;
    case DateFilter::All:
        break;
    }
    return true;
}

CloudPages::CloudPages(std::shared_ptr<const StudyCatalog> catalog,
                       std::shared_ptr<Accounts> accounts, std::string baseAddress)
    : m_catalog(std::move(catalog)), m_accounts(std::move(accounts)),
      m_baseAddress(std::move(baseAddress)) {}

void CloudPages::SetToday(const std::string& date) {
    const std::lock_guard<std::mutex> lock(m_todayMutex);
    m_today = date;
}

// Returns the date set by SetToday when there is one, otherwise the local date as YYYYMMDD; the
// lock is released before the clock is read.
std::string CloudPages::Today() const {
    {
        const std::lock_guard<std::mutex> lock(m_todayMutex);
        if (!m_today.empty()) {
            return m_today;
        }
    }
    const std::time_t now = std::time(nullptr);
    std::tm local{};
    localtime_r(&now, &local);
    char text[16];
    std::strftime(text, sizeof text, "%Y%m%d", &local);
    return text;
}

std::string CloudPages::DocumentAddress(const CatalogDocument& document) const {
    return m_baseAddress + document.Path();
}

Reply CloudPages::RealAddress(const Request&) const {
    return Text(200, m_baseAddress);
}

// F1 is the user, F2 the password or access code, and F3 the kind: "0" for password sign-in, "1"
// for access-code sign-in. Every outcome is an XML answer with status 200; a refusal is reported
// through result 0 and an error text.
Reply CloudPages::Login(const Request& request) const {
    const auto form = FormOf(request);
    const std::string user = Field(form, "F1");
    const std::string secret = Field(form, "F2");
    const std::string kind = Field(form, "F3");

    auto answer = [](bool accepted, const std::string& error, const std::string& name,
                     const std::string& code) {
        return Xml("<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n<login><result>" +
                   std::string(accepted ? "1" : "0") + "</result><error>" + XmlEscape(error) +
                   "</error><name>" + XmlEscape(name) + "</name><ac>" + XmlEscape(code) +
                   "</ac></login>\n");
    };
    if (kind == "0") {
        if (user.empty() || secret.empty()) {
            return answer(false, "User name and password are required", "", "");
        }
        if (!m_accounts->CheckPassword(user, secret)) {
            return answer(false, "Invalid user name or password", "", "");
        }
        // An account whose code was not given by account-code gets an empty code, so the program
        // goes on to ask for one.
        const std::string code =
            m_accounts->HandsOutCode(user) ? m_accounts->AccessCodeOf(user).value_or("") : "";
        return answer(true, "", user, code);
    }
    if (kind == "1") {
        if (secret.empty()) {
            return answer(false, "An access code is required", "", "");
        }
        if (!m_accounts->StudiesOfCode(secret)) {
            return answer(false, "Invalid access code", "", "");
        }
        // A virtual-CD code is accepted without a password, and the user's text is echoed back
        // unchecked.
        return answer(true, "", user, secret);
    }
    return answer(false, "Unknown login type", "", "");
}

// Hands out an account's code only when field b equals AccessCodeCheck of stamp a; a stamp that
// yields an empty check is refused even if b is empty.
Reply CloudPages::AccessCode(const Request& request) const {
    const auto form = FormOf(request);
    const std::string stamp = Field(form, "a");
    const std::string check = Field(form, "b");
    const std::string user = Field(form, "user");
    if (stamp.empty() || check.empty() || user.empty()) {
        return Text(400, "Missing field");
    }
    const std::string expected = AccessCodeCheck(stamp);
    if (expected.empty() || expected != check) {
        return Text(403, "Invalid request");
    }
    const auto code = m_accounts->AccessCodeOf(user);
    if (!code) {
        return Text(403, "Unknown user");
    }
    return Text(200, *code);
}

Reply CloudPages::Search(const Request& request) const {
    const auto form = FormOf(request);
    const std::string filterText = Field(form, "filter");
    // Only a single digit from "0" to "3" is accepted, and it is cast to DateFilter by its numeric
    // value.
    if (filterText.size() != 1 || filterText[0] < '0' || filterText[0] > '3') {
        return Text(400, "Unknown filter");
    }
    const auto filter = static_cast<DateFilter>(filterText[0] - '0');
    // Requires an account's code; a virtual-CD code is refused here.
    if (!m_accounts->AccountOfCode(Field(form, "AccessCode"))) {
        return Text(403, "Invalid access code");
    }
    // The patient name matches from its start; the MRN and accession number whole; each may
    // hold "*" and "?".
    const std::string lastName = Field(form, "LastName");
    const std::string mrn = Field(form, "MRN");
    const std::string accession = Field(form, "AccessionNo");
    // A pattern's cost grows with its length times the value's: none is longer than a name.
    if (lastName.size() > kMaxCriterion || mrn.size() > kMaxCriterion ||
        accession.size() > kMaxCriterion) {
        return Text(400, "Search criteria too long");
    }
    // Read once, so every study is filtered against the same day.
    const std::string today = Today();

    std::string out = "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n<ANSWER>\n";
    for (const CatalogPatient& patient : m_catalog->Patients()) {
        // The appended "*" turns the name pattern into a prefix match: "SM?TH" matches
        // "Smith^John".
        if ((!lastName.empty() && !GlobMatch(lastName + "*", patient.name)) ||
            (!mrn.empty() && !GlobMatch(mrn, patient.id))) {
            continue;
        }
        std::vector<const CatalogStudy*> studies;
        for (const CatalogStudy& study : patient.studies) {
            if (PassesDateFilter(filter, study.date, today) &&
                (accession.empty() || GlobMatch(accession, study.accessionNumber))) {
                studies.push_back(&study);
            }
        }
        // Patients with no matching study are left out entirely.
        if (studies.empty()) {
            continue;
        }
        // Elements are indented by nesting depth, PATIENT 0 through IMAGE 3 blanks, and every
        // closing tag below matches its opener's indent.
        XmlElement(out, "PATIENT", 0)
            .Attribute("T90010201", patient.key)
            .Attribute("T00100020", patient.id)
            .Attribute("T00100010", patient.name)
            .Attribute("T00100040", patient.sex)
            .Attribute("T00100030", DashedDate(patient.birthDate))
            .Attribute("T00102297", "");
        out += ">\n";
        for (const CatalogStudy* study : studies) {
            XmlElement(out, "STUDY", 1)
                .Attribute("T00711102", study->uid)
                .Attribute("T0020000D", study->uid)
                .Attribute("T00081030", study->description)
                .Attribute("T00080050", study->accessionNumber)
                .Attribute("T00080020", DateTimeOrNone(study->dateTime))
                .Attribute("T00080022", DateTimeOrNone(study->acquired))
                .Attribute("T90010301", std::to_string(study->CountImages()))
                .Attribute("T00080060", study->modality);
            out += ">\n";
            for (const CatalogSeries& series : study->series) {
                XmlElement(out, "SERIES", 2)
                    .Attribute("T90010401", series.uid)
                    .Attribute("T00080031", DateTimeOrNone(series.dateTime))
                    .Attribute("T0008103E", series.description)
                    .Attribute("T00200011", series.number)
                    .Attribute("T00080060", series.modality)
                    .Attribute("T0020000E", series.uid);
                out += ">\n";
                for (const CatalogDocument& d : series.documents) {
                    XmlElement(out, "IMAGE", 3)
                        .Attribute("T00711101", d.key)
                        .Attribute("T00080016", d.sopClassUID)
                        .Attribute("T00200013", d.instanceNumber)
                        .Attribute("T00080008", d.type)
                        .Attribute("T00200037", d.imageOrientation)
                        .Attribute("T00080018", d.key)
                        .Attribute("T00041500", DocumentAddress(d))
                        .Attribute("T00280011", d.columns)
                        .Attribute("T00280010", d.rows)
                        .Attribute("T00280100", d.bitsAllocated)
                        .Attribute("T00280101", d.bitsStored)
                        .Attribute("T90010101", d.photometricCode)
                        .Attribute("T00281050", d.windowCenter)
                        .Attribute("T00281051", d.windowWidth)
                        .Attribute("T90010102", "-1")
                        .Attribute("T90010103", "-1");
                    out += "/>\n";
                }
                out += "  </SERIES>\n";
            }
            out += " </STUDY>\n";
        }
        out += "</PATIENT>\n";
    }
    out += "</ANSWER>\n";
    return Xml(std::move(out));
}

namespace {

// One field of a patient-set record: the reader splits at "<=>" and ends a record at the
// line's end, so neither may appear inside a value (line ends are gone already).
std::string SetField(const std::string& value) {
    std::string out = value;
    // The search resumes at the changed position, so every occurrence is changed: "a<=>b<=>c"
    // becomes "a<->b<->c".
    for (size_t at = out.find("<=>"); at != std::string::npos; at = out.find("<=>", at)) {
        out[at + 1] = '-';
    }
    return out;
}

// Builds one record line, such as 'S' and {"x","y"} giving "S|x<=>y" followed by a newline.
std::string Record(char letter, const std::vector<std::string>& fields) {
    std::string line(1, letter);
    line += '|';
    for (size_t i = 0; i < fields.size(); ++i) {
        line += (i ? "<=>" : "") + SetField(fields[i]);
    }
    return line + "\n";
}

} // namespace

Reply CloudPages::PatientSet(const Request& request) const {
    const auto form = FormOf(request);
    const std::string code = Field(form, "access_code");
    if (code.empty()) {
        return Text(400, "Missing access code");
    }
    // Only a virtual-CD code opens this page; an account's code is refused.
    const auto studies = m_accounts->StudiesOfCode(code);
    if (!studies) {
        return Text(403, "Invalid access code");
    }
    // "study" narrows the answer to one of the code's studies; any other value (the program
    // sends a fixed marker) leaves all of them.
    std::set<std::string> wanted(studies->begin(), studies->end());
    const std::string study = Field(form, "study");
    // Narrowed only when "study" is one of the code's own studies, so no other study can be
    // reached this way.
    if (wanted.count(study)) {
        wanted = {study};
    }

    std::string out;
    for (const CatalogPatient& patient : m_catalog->Patients()) {
        bool patientWritten = false;
        for (const CatalogStudy& s : patient.studies) {
            if (!wanted.count(s.uid)) {
                continue;
            }
            // The P and C records are written once, before the patient's first wanted study;
            // patients with none are skipped.
            if (!patientWritten) {
                const std::string birth =
                    patient.birthDate.empty() ? std::string() : DashedDate(patient.birthDate);
                out += Record('P', {patient.key, patient.id, patient.name, birth, patient.sex});
                out += Record('C', {patient.key + "-case"});
                patientWritten = true;
            }
            out += Record('S', {s.uid, s.accessionNumber, "RAD", ModalityCode(s.modality), "",
                                s.dateTime, s.acquired, "Rezed", s.referringPhysician, "",
                                s.description, s.description, std::to_string(s.CountImages()), ""});
            for (const CatalogSeries& e : s.series) {
                out += Record('E', {"", e.uid, e.description, "", e.dateTime, "", "DICOM", e.number,
                                    e.modality, "", e.uid, ""});
                for (const CatalogDocument& d : e.documents) {
                    out += Record('I', {"",
                                        d.key,
                                        d.instanceNumber,
                                        d.comments,
                                        d.type,
                                        DocumentAddress(d),
                                        d.pixelSpacing,
                                        "0",
                                        "-1",
                                        "-1",
                                        "-1",
                                        "-1",
                                        "",
                                        d.columns,
                                        d.rows,
                                        d.photometricCode,
                                        "",
                                        d.key,
                                        d.bitsAllocated,
                                        d.bitsStored,
                                        d.windowCenter,
                                        d.windowWidth});
                }
            }
        }
    }
    return Text(200, std::move(out));
}

// Const, yet it changes state through the shared Accounts; the reply is 200 even when the account
// already held those studies.
Reply CloudPages::AddToAccount(const Request& request) const {
    const auto form = FormOf(request);
    const std::string user = Field(form, "user");
    const std::string code = Field(form, "access_code");
    if (user.empty() || code.empty()) {
        return Text(400, "Missing field");
    }
    if (!m_accounts->AddVirtualCDToAccount(user, code)) {
        return Text(403, "Unknown user or access code");
    }
    return Text(200, "The exam has been added to the account " + user + ".");
}

Reply CloudPages::Share(const Request& request) const {
    const auto form = FormOf(request);
    const std::string study = Field(form, "study");
    const std::string code = Field(form, "access_code");
    if (study.empty() || code.empty()) {
        return Text(400, "Missing field");
    }
    // Only an account holder may share; the new code opens this one study alone.
    if (!m_accounts->AccountOfCode(code)) {
        return Text(403, "Invalid access code");
    }
    if (!m_catalog->FindStudy(study)) {
        return Text(404, "Unknown study");
    }
    return Text(200, "Access Code: " + m_accounts->CreateShare(study));
}

// Each entry's lambda holds its own copy of the shared pointer, so the CloudPages object lives as
// long as any entry.
std::vector<std::pair<std::string, Page>> CloudPageTable(const std::shared_ptr<CloudPages>& pages) {
    using Method = Reply (CloudPages::*)(const Request&) const;
    const std::pair<const char*, Method> table[] = {
        {kRealAddressPage, &CloudPages::RealAddress},
        {kLoginPage, &CloudPages::Login},
        {kAccessCodePage, &CloudPages::AccessCode},
        {kSearchPage, &CloudPages::Search},
        {kPatientSetPage, &CloudPages::PatientSet},
        {kAddToAccountPage, &CloudPages::AddToAccount},
        {kSharePage, &CloudPages::Share},
    };
    std::vector<std::pair<std::string, Page>> result;
    for (const auto& [path, method] : table) {
        result.emplace_back(path, [pages, method = method](const Request& request) {
            return ((*pages).*method)(request);
        });
    }
    return result;
}

} // namespace rezed
