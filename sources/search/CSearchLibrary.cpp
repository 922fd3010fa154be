/*
 * Loads the search library by absolute path and calls its exports through the buffer protocol.
 * Each CSearchLibrary method looks its export up with dlsym, copies the criteria it needs into
 * local strings and hands a lambda to Answer. Answer runs CallWithBuffer and, on failure, asks
 * GetLastErrorText and returns an empty text. CallWithBuffer may call the lambda twice, so every
 * argument the lambda reads must live until Answer returns. The search methods fall back in a
 * chain: studies, then full-Ex, then full, then empty.
 */
#include "sources/search/CSearchLibrary.h"

#include <dlfcn.h>

#include <algorithm>
#include <cstdint>
#include <cstring>
#include <functional>

#include "model/CSearch.h"
#include "support/CBXLog.h"

namespace {

constexpr const char* kLogCategory = "SearchLibrary";
// The sizes the library is first told: 64 KiB for the searches, 256 KiB for the studies search and
// 4 KiB for the error text.
constexpr std::int32_t kSearchBuffer = 65536;
constexpr std::int32_t kStudiesBuffer = 262144;
constexpr std::int32_t kErrorBuffer = 4096;

using TextExport = int (*)(const char*);
using BufferExport = int (*)(char*, std::int32_t*);
using OneTextExport = int (*)(const char*, char*, std::int32_t*);
using FullXmlExport = int (*)(const char*, const char*, const char*, const char*, char*,
                              std::int32_t*);
using FullXmlExExport = int (*)(const char*, const char*, const char*, int, int, const char*, char*,
                                std::int32_t*);
using StudiesXmlExport = int (*)(const char*, const char*, const char*, const char*, int, int,
                                 const char*, char*, std::int32_t*);

// One call of an export with a buffer of size bytes (plus the zero byte the library is not
// told about).
using Call = std::function<int(char*, std::int32_t*)>;

// The buffer protocol. failed is set when the first call's result was negative.
std::string CallWithBuffer(const char* name, std::int32_t firstSize, const Call& call,
                           bool& failed) {
    failed = false;
    std::vector<char> buffer(static_cast<std::size_t>(firstSize) + 1, '\0');
    std::int32_t length = firstSize;
    const int result = call(buffer.data(), &length);
    if (result < 0) {
        failed = true;
        return std::string();
    }
    // A zero result with a positive length is the library asking for that many bytes. Any other
    // non-negative result keeps what the first call wrote.
    if (result == 0 && length > 0) {
        // The length is widened to 64 bits so the +1 cannot overflow near INT32_MAX. For example,
        // a request for 70,000,000 bytes exceeds the 67,108,864-byte cap and is refused.
        if (static_cast<std::uint64_t>(length) + 1 > kSearchLibraryMaxAnswer) {
            g_Log().WriteFormat(1, kLogCategory,
                                "%s asked for a buffer of %ld bytes; its answer is dropped", name,
                                static_cast<long>(length));
            return std::string();
        }
        // Example: for a request of 100000, the library is told 100001 and the buffer holds 100002
        // bytes. The second call's result is not examined; whatever that call wrote becomes the
        // answer.
        const std::int32_t size = length + 1;
        buffer.assign(static_cast<std::size_t>(size) + 1, '\0');
        length = size;
        static_cast<void>(call(buffer.data(), &length));
    }
    // The library may have written up to the size it was told; the last byte stays zero.
    buffer.back() = '\0';
    // strnlen stops at the library's own zero byte, or else at the guaranteed last one, so bytes
    // after the terminator are not copied.
    return std::string(buffer.data(), ::strnlen(buffer.data(), buffer.size()));
}

// The name argument of the full searches: m_strCriteria1, or m_strCriteria2 when the first is
// empty.
const char* NameOf(const CSearch& criteria) {
    return criteria.m_strCriteria1.IsEmpty() ? criteria.m_strCriteria2.GetString()
                                             : criteria.m_strCriteria1.GetString();
}

} // namespace

std::unique_ptr<SearchLibraryModule> SearchLibraryModule::Load(const CString& absolutePath) {
    const std::string path = absolutePath.str();
    // Only an absolute path: a bare name would be searched for on the library path.
    if (path.empty() || path.front() != '/') {
        g_Log().WriteFormat(1, kLogCategory, "The search library's path is not absolute: %s",
                            path.c_str());
        return nullptr;
    }
    // RTLD_NOW resolves every symbol at load, so a library with unresolved references fails here
    // rather than at a later call. RTLD_LOCAL keeps its symbols out of the resolution of libraries
    // loaded later.
    void* handle = ::dlopen(path.c_str(), RTLD_NOW | RTLD_LOCAL);
    if (!handle) {
        // dlerror can return null, hence the empty fallback in the message.
        const char* reason = ::dlerror();
        g_Log().WriteFormat(1, kLogCategory, "The search library %s does not load: %s",
                            path.c_str(), reason ? reason : "");
        return nullptr;
    }
    return std::unique_ptr<SearchLibraryModule>(new SearchLibraryModule(handle));
}

// Unloads the library; a CSearchLibrary still holding this handle must not be used after this.
SearchLibraryModule::~SearchLibraryModule() {
    ::dlclose(m_hModule);
}

// There is no caching: each call asks dlsym again, and a CSearchLibrary without a handle finds
// nothing.
void* CSearchLibrary::Export(const char* name) const {
    return m_hModule ? ::dlsym(m_hModule, name) : nullptr;
}

bool CSearchLibrary::CanSaveAnnotation() const {
    return Export("saveAnnotation") != nullptr;
}

int CSearchLibrary::SaveAnnotation(const char* text) const {
    const auto entry = reinterpret_cast<TextExport>(Export("saveAnnotation"));
    // A null text is passed as an empty string, so the export never receives a null pointer.
    return entry ? entry(text ? text : "") : 0;
}

CString CSearchLibrary::GetLastErrorText() const {
    const auto entry = reinterpret_cast<BufferExport>(Export("getLastError"));
    if (!entry) {
        return CString();
    }
    bool failed = false;
    const std::string text = CallWithBuffer(
        "getLastError", kErrorBuffer,
        [entry](char* buffer, std::int32_t* length) {
            // Its result is never a failure: the text is what it wrote.
            return std::max(entry(buffer, length), 0);
        },
        failed);
    return CString(text);
}

namespace {

CString Answer(const CSearchLibrary& library, const char* name, std::int32_t firstSize,
               const Call& call) {
    bool failed = false;
    // failed is set only for a negative first result. An oversized request also returns empty, but
    // with failed still false, so no error text is asked for.
    std::string text = CallWithBuffer(name, firstSize, call, failed);
    if (failed) {
        // Asked for, as the library expects after a failure, and not shown.
        static_cast<void>(library.GetLastErrorText());
        return CString();
    }
    return CString(std::move(text));
}

} // namespace

CString CSearchLibrary::GetFullXml(const CSearch& criteria) const {
    const auto entry = reinterpret_cast<FullXmlExport>(Export("doManualSearchGetFullXML"));
    if (!entry) {
        return CString();
    }
    // These are copied into locals because the lambda captures them by reference and may run
    // twice, so their c_str pointers must stay valid across both calls.
    const std::string name = NameOf(criteria);
    const std::string id = criteria.m_strCriteria5.str();
    const std::string accession = criteria.m_strCriteria7.str();
    const std::string host = criteria.m_strHost.str();
    return Answer(
        *this, "doManualSearchGetFullXML", kSearchBuffer, [&](char* buffer, std::int32_t* length) {
            return entry(name.c_str(), id.c_str(), accession.c_str(), host.c_str(), buffer, length);
        });
}

CString CSearchLibrary::GetFullXmlEx(const CSearch& criteria) const {
    const auto entry = reinterpret_cast<FullXmlExExport>(Export("doManualSearchGetFullXMLEx"));
    if (!entry) {
        // Without the extended export this becomes the plain full search, which does not pass
        // m_nParam2 and m_nParam4.
        return GetFullXml(criteria);
    }
    const std::string name = NameOf(criteria);
    const std::string id = criteria.m_strCriteria5.str();
    const std::string accession = criteria.m_strCriteria7.str();
    const std::string host = criteria.m_strHost.str();
    const int first = criteria.m_nParam2;
    const int second = criteria.m_nParam4;
    return Answer(*this, "doManualSearchGetFullXMLEx", kSearchBuffer,
                  [&](char* buffer, std::int32_t* length) {
                      return entry(name.c_str(), id.c_str(), accession.c_str(), first, second,
                                   host.c_str(), buffer, length);
                  });
}

CString CSearchLibrary::GetStudiesXml(const CSearch& criteria) const {
    const auto entry = reinterpret_cast<StudiesXmlExport>(Export("doManualSearchGetStudiesXML"));
    if (!entry) {
        return GetFullXmlEx(criteria);
    }
    // Unlike the full searches, the studies search takes m_strCriteria2 and m_strCriteria3
    // directly rather than through NameOf. It sends no host, adds the joined m_lstValues3 and
    // starts with the larger buffer.
    const std::string firstValue = criteria.m_strCriteria2.str();
    const std::string secondValue = criteria.m_strCriteria3.str();
    const std::string id = criteria.m_strCriteria5.str();
    const std::string accession = criteria.m_strCriteria7.str();
    const std::string list = JoinListValues(criteria.m_lstValues3);
    const int first = criteria.m_nParam2;
    const int second = criteria.m_nParam4;
    return Answer(*this, "doManualSearchGetStudiesXML", kStudiesBuffer,
                  [&](char* buffer, std::int32_t* length) {
                      return entry(firstValue.c_str(), secondValue.c_str(), id.c_str(),
                                   accession.c_str(), first, second, list.c_str(), buffer, length);
                  });
}

namespace {

CString OneTextSearch(const CSearchLibrary& library, void* address, const char* name,
                      const CString& text) {
    // The caller looks the export up; a null address means it is missing and the answer is empty.
    const auto entry = reinterpret_cast<OneTextExport>(address);
    if (!entry) {
        return CString();
    }
    const std::string argument = text.str();
    return Answer(library, name, kSearchBuffer, [&](char* buffer, std::int32_t* length) {
        return entry(argument.c_str(), buffer, length);
    });
}

} // namespace

CString CSearchLibrary::FillSeriesXml(const CString& text) const {
    return OneTextSearch(*this, Export("doManualSearchFillSeriesXML"),
                         "doManualSearchFillSeriesXML", text);
}

CString CSearchLibrary::GetPriorsXml(const CString& text) const {
    return OneTextSearch(*this, Export("doManualSearchGetPriors"), "doManualSearchGetPriors", text);
}

CString CSearchLibrary::GetWholePatientXml(const CString& text) const {
    return OneTextSearch(*this, Export("doManualSearchGetWholePatient"),
                         "doManualSearchGetWholePatient", text);
}

std::string CSearchLibrary::JoinListValues(const std::vector<CString>& values) {
    // A single value goes alone, without a separator. Any other count gives each value followed by
    // "|": {"A","B"} becomes "A|B|", and an empty list becomes an empty text.
    if (values.size() == 1) {
        return values.front().str();
    }
    std::string text;
    for (const CString& value : values) {
        text += value.str();
        text += '|';
    }
    return text;
}
