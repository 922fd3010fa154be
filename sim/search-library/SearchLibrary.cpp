// The stand-in search library: the eight C exports the program's binding calls, answering
// study-list XML about a folder of DICOM files read with the cloud stand-in's study catalog.
// Built twice: whole, and (SEARCH_LIBRARY_FULL_XML_ONLY) with "doManualSearchGetFullXML" as
// its only search export, for the binding's fall-backs.
//
// Test controls (C exports of both builds, prefixed "simSearch"): the folder to answer about,
// a failing export, an export's answer given by the test, a padded or oversized answer, and a
// record of every call's arguments.
#include <algorithm>
#include <cstdint>
#include <cstring>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

#include "StudyCatalog.h"
#include "support/XmlEscape.h"

#define SEARCH_EXPORT extern "C" __attribute__((visibility("default")))

namespace {

struct State {
    std::mutex mutex;
    std::shared_ptr<const rezed::StudyCatalog> catalog = std::make_shared<rezed::StudyCatalog>();
    std::string failingExport; // answers failResult
    int failResult = -1;
    std::size_t padTo = 0;        // answers are padded with blanks to this many bytes
    std::int32_t claimLength = 0; // answers 0 with this length whatever the buffer
    bool fillWithoutZero = false; // fills the whole buffer, no terminating zero
    std::string lastError;
    std::vector<std::string> calls; // "export\targ\targ...\tbuffer size"
    std::string answeringExport;    // answers answer instead of its own
    std::string answer;
};

State& TheState() {
    static State state;
    return state;
}

void Attribute(std::string& out, const char* name, const std::string& value) {
    out += ' ';
    out += name;
    out += "=\"";
    AppendXmlEscaped(out, value);
    out += '"';
}

std::string Upper(std::string text) {
    for (char& c : text) {
        if (c >= 'a' && c <= 'z') {
            c = static_cast<char>(c - 'a' + 'A');
        }
    }
    return text;
}

void WriteSeries(std::string& out, const rezed::CatalogSeries& series) {
    out += "<SERIES";
    Attribute(out, "T90010401", series.uid);
    Attribute(out, "T0020000E", series.uid);
    Attribute(out, "T0008103E", series.description);
    Attribute(out, "T00200011", series.number);
    Attribute(out, "T00080060", series.modality);
    out += '>';
    for (const rezed::CatalogDocument& document : series.documents) {
        out += "<IMAGE";
        Attribute(out, "T00711101", document.key);
        Attribute(out, "T00080018", document.key);
        Attribute(out, "T00080016", document.sopClassUID);
        Attribute(out, "T00200013", document.instanceNumber);
        Attribute(out, "T00080008", document.type);
        Attribute(out, "T00041500", document.file);
        out += "/>";
    }
    out += "</SERIES>";
}

void WriteStudy(std::string& out, const rezed::CatalogStudy& study, bool withSeries) {
    out += "<STUDY";
    Attribute(out, "T00711102", study.uid);
    Attribute(out, "T0020000D", study.uid);
    Attribute(out, "T00081030", study.description);
    Attribute(out, "T00080050", study.accessionNumber);
    Attribute(out, "T00080060", study.modality);
    Attribute(out, "T90010301", std::to_string(study.CountImages()));
    out += '>';
    if (withSeries) {
        for (const rezed::CatalogSeries& series : study.series) {
            WriteSeries(out, series);
        }
    }
    out += "</STUDY>";
}

void OpenPatient(std::string& out, const rezed::CatalogPatient& patient) {
    out += "<PATIENT";
    Attribute(out, "T90010201", patient.key);
    Attribute(out, "T00100020", patient.id);
    Attribute(out, "T00100010", patient.name);
    Attribute(out, "T00100040", patient.sex);
    out += '>';
}

// Patients whose name starts with name (ignoring case), whose ID is id and who have a study
// with the accession number; an empty criterion matches all.
std::string Search(const rezed::StudyCatalog& catalog, const std::string& name,
                   const std::string& id, const std::string& accession, bool withSeries) {
    std::string out = "<ROOT>";
    for (const rezed::CatalogPatient& patient : catalog.Patients()) {
        if ((!name.empty() && Upper(patient.name).rfind(Upper(name), 0) != 0) ||
            (!id.empty() && patient.id != id)) {
            continue;
        }
        std::vector<const rezed::CatalogStudy*> studies;
        for (const rezed::CatalogStudy& study : patient.studies) {
            if (accession.empty() || study.accessionNumber == accession) {
                studies.push_back(&study);
            }
        }
        if (studies.empty()) {
            continue;
        }
        OpenPatient(out, patient);
        for (const rezed::CatalogStudy* study : studies) {
            WriteStudy(out, *study, withSeries);
        }
        out += "</PATIENT>";
    }
    return out + "</ROOT>";
}

const char* Text(const char* text) {
    return text ? text : "";
}

// Records the call, then either fails, asks for a larger buffer or copies the answer.
int Reply(const char* name, const std::vector<std::string>& arguments, std::string answer,
          char* buffer, std::int32_t* length) {
    State& state = TheState();
    std::lock_guard lock(state.mutex);
    std::string call = name;
    for (const std::string& argument : arguments) {
        call += '\t' + argument;
    }
    call += '\t' + std::to_string(length ? *length : -1);
    state.calls.push_back(std::move(call));
    if (!length || !buffer) {
        state.lastError = "no buffer";
        return -1;
    }
    if (state.failingExport == name) {
        state.lastError = std::string(name) + " failed";
        return state.failResult;
    }
    if (state.answeringExport == name) {
        answer = state.answer;
    }
    if (state.claimLength > 0) {
        *length = state.claimLength;
        return 0;
    }
    if (state.fillWithoutZero && *length > 0) {
        answer.resize(static_cast<std::size_t>(*length), ' ');
        std::memcpy(buffer, answer.data(), answer.size());
        return *length;
    }
    if (answer.size() < state.padTo) {
        answer.append(state.padTo - answer.size(), ' ');
    }
    const auto needed = static_cast<std::int32_t>(answer.size() + 1);
    if (*length < needed) {
        *length = needed;
        return 0;
    }
    std::memcpy(buffer, answer.c_str(), answer.size() + 1);
    *length = needed;
    return needed;
}

std::shared_ptr<const rezed::StudyCatalog> Catalog() {
    std::lock_guard lock(TheState().mutex);
    return TheState().catalog;
}

} // namespace

SEARCH_EXPORT void simSearchSetFolder(const char* folder) {
    auto catalog =
        std::make_shared<const rezed::StudyCatalog>(rezed::StudyCatalog::FromFolder(Text(folder)));
    std::lock_guard lock(TheState().mutex);
    TheState().catalog = std::move(catalog);
}

// Forgets the failure, the given answer, padding, claimed length and recorded calls.
SEARCH_EXPORT void simSearchReset() {
    State& state = TheState();
    std::lock_guard lock(state.mutex);
    state.failingExport.clear();
    state.failResult = -1;
    state.padTo = 0;
    state.claimLength = 0;
    state.fillWithoutZero = false;
    state.lastError.clear();
    state.calls.clear();
    state.answeringExport.clear();
    state.answer.clear();
}

// The named export answers the text from now on, whatever it is asked.
SEARCH_EXPORT void simSearchAnswer(const char* exportName, const char* answer) {
    std::lock_guard lock(TheState().mutex);
    TheState().answeringExport = Text(exportName);
    TheState().answer = Text(answer);
}

// The named export answers result (negative) from now on.
SEARCH_EXPORT void simSearchFail(const char* exportName, int result) {
    std::lock_guard lock(TheState().mutex);
    TheState().failingExport = Text(exportName);
    TheState().failResult = result;
}

SEARCH_EXPORT void simSearchPadAnswers(int bytes) {
    std::lock_guard lock(TheState().mutex);
    TheState().padTo = bytes > 0 ? static_cast<std::size_t>(bytes) : 0;
}

SEARCH_EXPORT void simSearchClaimLength(int bytes) {
    std::lock_guard lock(TheState().mutex);
    TheState().claimLength = bytes;
}

// Answers fill the whole buffer they are given, without a terminating zero.
SEARCH_EXPORT void simSearchFillWithoutZero() {
    std::lock_guard lock(TheState().mutex);
    TheState().fillWithoutZero = true;
}

SEARCH_EXPORT int simSearchCallCount() {
    std::lock_guard lock(TheState().mutex);
    return static_cast<int>(TheState().calls.size());
}

// Copies the call's record ("export", each argument and the buffer size it was told, joined by
// tabs) into buffer; -1 for an index out of range.
SEARCH_EXPORT int simSearchCall(int index, char* buffer, int size) {
    std::lock_guard lock(TheState().mutex);
    const auto& calls = TheState().calls;
    if (index < 0 || static_cast<std::size_t>(index) >= calls.size() || !buffer || size <= 0) {
        return -1;
    }
    const std::string& call = calls[static_cast<std::size_t>(index)];
    const std::size_t count = std::min(call.size(), static_cast<std::size_t>(size - 1));
    std::memcpy(buffer, call.data(), count);
    buffer[count] = '\0';
    return static_cast<int>(call.size());
}

SEARCH_EXPORT int getLastError(char* buffer, std::int32_t* length) {
    std::string error;
    {
        std::lock_guard lock(TheState().mutex);
        error = TheState().lastError;
    }
    return Reply("getLastError", {}, error, buffer, length);
}

SEARCH_EXPORT int doManualSearchGetFullXML(const char* name, const char* id, const char* accession,
                                           const char* host, char* buffer, std::int32_t* length) {
    return Reply("doManualSearchGetFullXML", {Text(name), Text(id), Text(accession), Text(host)},
                 Search(*Catalog(), Text(name), Text(id), Text(accession), true), buffer, length);
}

#ifndef SEARCH_LIBRARY_FULL_XML_ONLY

namespace {

const rezed::CatalogPatient* PatientOfStudy(const rezed::StudyCatalog& catalog,
                                            const std::string& uid) {
    for (const rezed::CatalogPatient& patient : catalog.Patients()) {
        for (const rezed::CatalogStudy& study : patient.studies) {
            if (study.uid == uid) {
                return &patient;
            }
        }
    }
    return nullptr;
}

// The patient's studies (but the one of skipUid) as children of the root.
std::string StudiesOf(const rezed::CatalogPatient* patient, const std::string& skipUid) {
    std::string out = "<ROOT>";
    if (patient) {
        for (const rezed::CatalogStudy& study : patient->studies) {
            if (study.uid != skipUid) {
                WriteStudy(out, study, true);
            }
        }
    }
    return out + "</ROOT>";
}

} // namespace

SEARCH_EXPORT int saveAnnotation(const char* text) {
    std::lock_guard lock(TheState().mutex);
    TheState().calls.push_back(std::string("saveAnnotation\t") + Text(text));
    return 1;
}

SEARCH_EXPORT int doManualSearchGetFullXMLEx(const char* name, const char* id,
                                             const char* accession, int first, int second,
                                             const char* host, char* buffer, std::int32_t* length) {
    return Reply("doManualSearchGetFullXMLEx",
                 {Text(name), Text(id), Text(accession), std::to_string(first),
                  std::to_string(second), Text(host)},
                 Search(*Catalog(), Text(name), Text(id), Text(accession), true), buffer, length);
}

// The studies without their series; the second value is not used for matching.
SEARCH_EXPORT int doManualSearchGetStudiesXML(const char* firstValue, const char* secondValue,
                                              const char* id, const char* accession, int first,
                                              int second, const char* list, char* buffer,
                                              std::int32_t* length) {
    return Reply("doManualSearchGetStudiesXML",
                 {Text(firstValue), Text(secondValue), Text(id), Text(accession),
                  std::to_string(first), std::to_string(second), Text(list)},
                 Search(*Catalog(), Text(firstValue), Text(id), Text(accession), false), buffer,
                 length);
}

// The study of that Study Instance UID with its series, as the root's one child.
SEARCH_EXPORT int doManualSearchFillSeriesXML(const char* uid, char* buffer, std::int32_t* length) {
    const auto catalog = Catalog();
    std::string out = "<ROOT>";
    if (const rezed::CatalogStudy* study = catalog->FindStudy(Text(uid))) {
        WriteStudy(out, *study, true);
    }
    out += "</ROOT>";
    return Reply("doManualSearchFillSeriesXML", {Text(uid)}, out, buffer, length);
}

// The other studies of the patient of that study (the study key is its UID here).
SEARCH_EXPORT int doManualSearchGetPriors(const char* studyKey, char* buffer,
                                          std::int32_t* length) {
    const auto catalog = Catalog();
    return Reply("doManualSearchGetPriors", {Text(studyKey)},
                 StudiesOf(PatientOfStudy(*catalog, Text(studyKey)), Text(studyKey)), buffer,
                 length);
}

// Every study of the patient with that key.
SEARCH_EXPORT int doManualSearchGetWholePatient(const char* patientKey, char* buffer,
                                                std::int32_t* length) {
    const auto catalog = Catalog();
    const rezed::CatalogPatient* found = nullptr;
    for (const rezed::CatalogPatient& patient : catalog->Patients()) {
        if (patient.key == Text(patientKey)) {
            found = &patient;
        }
    }
    return Reply("doManualSearchGetWholePatient", {Text(patientKey)}, StudiesOf(found, ""), buffer,
                 length);
}

#endif
