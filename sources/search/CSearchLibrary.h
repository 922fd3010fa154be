// The binding to the external search library: a shared library whose C exports answer study
// searches with study-list XML text and accept annotation texts. Each operation looks its export
// up by name at the call, so a library that lacks one export still serves the others.
//
// The exports fill a buffer the caller gives (a pointer to its size on entry). A negative result
// is a failure (the library's last error is asked for once and dropped); a result of 0 with a
// size above 0 asks for a buffer of that size, which is given once more. Every buffer holds one
// zero byte more than the library is told, so an answer that fills it is still a whole string.
// A library that asks for more than kSearchLibraryMaxAnswer bytes gets nothing more: the answer
// is empty and g_Log() says so.
//
// Threads: the operations keep no state but the handle and may be called from any thread;
// whether the library tolerates concurrent calls is its own matter.
#pragma once

#include <cstddef>
#include <memory>
#include <string>
#include <vector>

#include "platform/CString.h"

class CSearch;

inline constexpr std::size_t kSearchLibraryMaxAnswer = 64u * 1024u * 1024u;

// A search library loaded from an absolute path; unloaded when the object ends, which must be
// after every CSearchLibrary using its handle is done.
class SearchLibraryModule {
public:
    // Null (and a log line) when the path is not absolute or the library does not load.
    static std::unique_ptr<SearchLibraryModule> Load(const CString& absolutePath);
    ~SearchLibraryModule();
    SearchLibraryModule(const SearchLibraryModule&) = delete;
    SearchLibraryModule& operator=(const SearchLibraryModule&) = delete;

    void* Handle() const { return m_hModule; }

private:
    explicit SearchLibraryModule(void* handle) : m_hModule(handle) {}
    void* m_hModule;
};

class CSearchLibrary {
public:
    // module: the loaded library's handle, not owned; null for none.
    explicit CSearchLibrary(void* module = nullptr) : m_hModule(module) {}

    bool IsLoaded() const { return m_hModule != nullptr; }

    // True when a library is loaded and exports "saveAnnotation".
    bool CanSaveAnnotation() const;
    // The export's result; 0 without a library or the export.
    int SaveAnnotation(const char* text) const;
    // The library's last error text; empty without a library or the export.
    CString GetLastErrorText() const;

    // The search operations: study-list XML text, empty when no library is loaded, the export
    // (and its fall-back) is missing, the export fails or its answer would be too large.
    CString GetFullXml(const CSearch& criteria) const;
    // Falls back to GetFullXml without "doManualSearchGetFullXMLEx".
    CString GetFullXmlEx(const CSearch& criteria) const;
    // Falls back to GetFullXmlEx without "doManualSearchGetStudiesXML".
    CString GetStudiesXml(const CSearch& criteria) const;
    CString FillSeriesXml(const CString& text) const;
    CString GetPriorsXml(const CString& text) const;
    CString GetWholePatientXml(const CString& text) const;

    // The list text of the studies search: one value alone; two or more each followed by "|".
    static std::string JoinListValues(const std::vector<CString>& values);

private:
    void* Export(const char* name) const;

    void* m_hModule;
};
