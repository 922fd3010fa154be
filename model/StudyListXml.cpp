// Reading the study-list XML answer: a root whose child elements are patients, their child
// elements studies, the studies' "SERIES" and "REPORT" children, the series' documents.
// Values are attributes named "T" and the eight hexadecimal digits of a DICOM tag.
//
// The text is parsed once and every level reads its element from the one DOM; each level's
// LoadFromXML also accepts a text holding just its element.
#include <algorithm>
#include <array>
#include <chrono>
#include <cstdint>
#include <memory>
#include <utility>
#include <vector>

#include "model/CPatientList.h"
#include "model/StudyNotification.h"
#include "model/TreeLookup.h"
#include "model/xml/CXmlDocumentWrapper.h"
#include "platform/Event.h"
#include "platform/Messages.h"
#include "support/TextUtils.h"
#include "support/TimeStamps.h"

namespace {

CString GeneratedKey() {
    return CString(MakeGeneratedKey());
}

// "0000-00-00" stands for no date in the answers.
void EmptyZeroDate(CString& date) {
    if (qn::SameKeyNoCase(date, "0000-00-00")) {
        date.Empty();
    }
}

// The number of element children, so that a level's vector is sized once.
size_t CountChildElements(const CXmlNodeWrapper& element, const char* localName = nullptr) {
    size_t count = 0;
    for (CXmlNodeWrapper child = element.GetFirstChildElement(); child.IsValid();
         child = child.GetNextSiblingElement()) {
        count += !localName || child.HasLocalName(localName) ? 1 : 0;
    }
    return count;
}

// The number in an attribute name "T" and eight upper-case hexadecimal digits; -1 for any
// other name. Distinct names give distinct numbers.
constexpr int64_t TagOfName(const char* name) {
    if (name[0] != 'T') {
        return -1;
    }
    int64_t tag = 0;
    for (int i = 1; i <= 8; ++i) {
        const char c = name[i];
        if (c >= '0' && c <= '9') {
            tag = tag << 4 | (c - '0');
        } else if (c >= 'A' && c <= 'F') {
            tag = tag << 4 | (c - 'A' + 10);
        } else {
            return -1;
        }
    }
    return name[9] == '\0' ? tag : -1;
}

// An attribute name the reader asks for, with its number worked out when compiling.
struct AttributeName {
    consteval AttributeName(const char* name) : text(name), tag(TagOfName(name)) {}
    const char* text;
    int64_t tag;
};

// An element's attributes, gathered in one pass for the many lookups a level makes: looking
// each name up in the element would compare it with every attribute before it, more work than
// the parse itself. Answers as CXmlNodeWrapper::GetAttribute does.
class ElementAttributes {
public:
    explicit ElementAttributes(const CXmlNodeWrapper& element) : m_element(element) {
        std::array<CXmlAttributeText, kCapacity> attributes;
        const size_t total = element.GetAttributes(attributes);
        m_complete = total <= kCapacity; // otherwise the rest is looked up in the element
        for (size_t i = 0; i < std::min(total, kCapacity); ++i) {
            const int64_t tag = TagOfName(attributes[i].name);
            if (tag >= 0) {
                m_tags[m_count] = tag;
                m_values[m_count++] = attributes[i].value;
            }
        }
    }

    // The text of the first attribute with exactly that name, owned by the element's document;
    // empty when there is none.
    const char* Get(const AttributeName& name) const {
        if (name.tag >= 0) {
            for (size_t i = 0; i < m_count; ++i) {
                if (m_tags[i] == name.tag) {
                    return m_values[i];
                }
            }
            if (m_complete) {
                return "";
            }
        }
        return m_element.GetAttributeText(name.text);
    }

private:
    static constexpr size_t kCapacity = 32; // more than an answer's element carries
    CXmlNodeWrapper m_element;
    // Only the first m_count entries are set.
    std::array<int64_t, kCapacity> m_tags;
    std::array<const char*, kCapacity> m_values;
    size_t m_count = 0;
    bool m_complete = true;
};

// Where the text of an attribute goes.
template <class Level> struct TextAttribute {
    AttributeName name;
    CString Level::*field;
};

// Stores the text of each attribute of the table in its field; empty where there is none.
template <class Level, size_t N>
void ReadTextAttributes(const ElementAttributes& attributes, const TextAttribute<Level> (&table)[N],
                        Level& level) {
    for (const TextAttribute<Level>& attribute : table) {
        (level.*attribute.field).str().assign(attributes.Get(attribute.name));
    }
}

constexpr TextAttribute<CQNDocument> kDocumentAttributes[] = {
    {"T00711101", &CQNDocument::m_strKey},
    {"T00080016", &CQNDocument::m_strSOPClassUID},
    {"T00080008", &CQNDocument::m_strType},
    {"T00200037", &CQNDocument::m_strImageOrientation},
    {"T00080018", &CQNDocument::m_strSOPInstanceUID},
    {"T00041500", &CQNDocument::m_strFilePath},
    {"T00280011", &CQNDocument::m_strColumns},
    {"T00280010", &CQNDocument::m_strRows},
    {"T00280100", &CQNDocument::m_strBitsAllocated},
    {"T00280101", &CQNDocument::m_strBitsStored},
    {"T90010101", &CQNDocument::m_strPhotometricCode},
    {"T00281050", &CQNDocument::m_strWindowCenter},
    {"T00281051", &CQNDocument::m_strWindowWidth},
    {"T90010102", &CQNDocument::m_strAux8},
    {"T90010103", &CQNDocument::m_strAux9},
};

constexpr TextAttribute<CQNReport> kReportAttributes[] = {
    {"T90010001", &CQNReport::m_strKey},  {"T90010002", &CQNReport::m_strAux2},
    {"T90010003", &CQNReport::m_strAux5}, {"T90010004", &CQNReport::m_strAux8},
    {"T90010005", &CQNReport::m_strAux6},
};

constexpr TextAttribute<CQNSeries> kSeriesAttributes[] = {
    {"T90010401", &CQNSeries::m_strKey},
    {"T00080031", &CQNSeries::m_strSeriesDate}, // the answers' Series Time
    {"T0008103E", &CQNSeries::m_strDescription},
    {"T00080060", &CQNSeries::m_strModality},
    {"T0020000E", &CQNSeries::m_strSeriesInstanceUID},
};

constexpr TextAttribute<CQNStudy> kStudyAttributes[] = {
    {"T00711102", &CQNStudy::m_strKey},         {"T0020000D", &CQNStudy::m_strStudyInstanceUID},
    {"T00081030", &CQNStudy::m_strDescription}, {"T00080050", &CQNStudy::m_strAccessionNumber},
    {"T00080020", &CQNStudy::m_strStudyDate},   {"T00080022", &CQNStudy::m_strAcquiredDate},
    {"T90010301", &CQNStudy::m_strImageCount},  {"T90010302", &CQNStudy::m_strAux8},
    {"T00080060", &CQNStudy::m_strModality},
};

constexpr TextAttribute<CQNPatient> kPatientAttributes[] = {
    {"T90010201", &CQNPatient::m_strKey},         {"T00100020", &CQNPatient::m_strPatientID},
    {"T00100010", &CQNPatient::m_strPatientName}, {"T00100040", &CQNPatient::m_strSex},
    {"T00100030", &CQNPatient::m_strBirthDate},   {"T00102297", &CQNPatient::m_strOwner},
};

// Where each study read is reported. The first study goes over at once (the first row shows
// while the rest is read); the others in small batches, each sent as one hand-over, so that a
// long answer does not pay two thread wake-ups per study. A batch leaves after kBatchStudies
// studies or kBatchTime, whichever comes first, and the last one when the reading ends. Each
// notification owns what it points at.
class StudyReporter {
public:
    StudyReporter(const platform::MessageTargetRef& window, UINT message, platform::Event* cancel)
        : m_window(window), m_message(message), m_cancel(cancel) {}
    StudyReporter(const StudyReporter&) = delete;
    StudyReporter& operator=(const StudyReporter&) = delete;

    bool Wanted() const { return m_window.IsAlive() && !(m_cancel && m_cancel->IsSet()); }

    void Report(const std::shared_ptr<const CQNPatient>& patient,
                const std::shared_ptr<const CQNStudy>& study) {
        if (m_pending.empty()) {
            m_batchStart = std::chrono::steady_clock::now();
        }
        const auto wParam = reinterpret_cast<WPARAM>(patient.get());
        const auto lParam = reinterpret_cast<LPARAM>(study.get());
        m_pending.push_back({m_message, wParam, lParam, StudyNotification{patient, study}});
        if (!m_reported || m_pending.size() >= kBatchStudies ||
            std::chrono::steady_clock::now() - m_batchStart >= kBatchTime) {
            m_reported = true;
            Flush();
        }
    }

    // Sends what is pending and waits until the receiver has handled it, the cancel event is
    // set, or the receiver is gone.
    void Flush() {
        if (!m_pending.empty()) {
            m_window.SendBatch(std::exchange(m_pending, {}), m_cancel);
        }
    }

private:
    static constexpr size_t kBatchStudies = 64;
    static constexpr std::chrono::milliseconds kBatchTime{3};

    const platform::MessageTargetRef& m_window;
    UINT m_message;
    platform::Event* m_cancel;
    std::vector<platform::Message> m_pending;
    std::chrono::steady_clock::time_point m_batchStart;
    bool m_reported = false;
};

void ReadDocument(const CXmlNodeWrapper& element, CQNDocument& document) {
    const ElementAttributes attributes(element);
    ReadTextAttributes(attributes, kDocumentAttributes, document);
    document.m_nInstanceNumber = StringToInt(attributes.Get("T00200013"));
    document.m_nAux = 1;

    if (document.m_strKey.IsEmpty() && !document.m_strSOPInstanceUID.IsEmpty()) {
        document.m_strKey = document.m_strSOPInstanceUID;
    }
    if (document.m_strKey.IsEmpty()) {
        // The file name of a "/" path, without an extension of letters only.
        const CString& path = document.m_strFilePath;
        const int slash = path.ReverseFind('/');
        if (slash > 0) {
            CString name = path.Mid(slash + 1);
            const int dot = name.ReverseFind('.');
            if (dot > 0 && IsAlphabetic(name.Mid(dot + 1).str())) {
                name = name.Left(dot);
            }
            document.m_strKey = name;
        }
    }
    if (document.m_strKey.IsEmpty()) {
        document.m_strKey = GeneratedKey();
    }
    if (document.m_strSOPInstanceUID.IsEmpty()) {
        document.m_strSOPInstanceUID = GeneratedKey();
    }
}

void ReadReport(const CXmlNodeWrapper& element, CQNReport& report) {
    const ElementAttributes attributes(element);
    ReadTextAttributes(attributes, kReportAttributes, report);
}

void ReadSeries(const CXmlNodeWrapper& element, CQNSeries& series) {
    const ElementAttributes attributes(element);
    ReadTextAttributes(attributes, kSeriesAttributes, series);
    series.m_nSeriesNumber = StringToInt(attributes.Get("T00200011"));

    if (series.m_strKey.IsEmpty()) {
        series.m_strKey = GeneratedKey();
    }
    if (series.m_strSeriesInstanceUID.IsEmpty()) {
        series.m_strSeriesInstanceUID = GeneratedKey();
    }
    EmptyZeroDate(series.m_strSeriesDate);

    const CString number = IntToString(series.m_nSeriesNumber, 10);
    series.m_Documents.reserve(series.m_Documents.size() + CountChildElements(element));
    for (CXmlNodeWrapper child = element.GetFirstChildElement(); child.IsValid();
         child = child.GetNextSiblingElement()) {
        // Documents may repeat: each is read in its place at the end of the series.
        CQNDocument& document = series.m_Documents.emplace_back();
        ReadDocument(child, document);
        document.m_strSeriesInstanceUID = series.m_strSeriesInstanceUID;
        document.m_strAux3 = number;
    }
}

void ReadStudy(const CXmlNodeWrapper& element, CQNStudy& study, bool childrenOnly) {
    if (!childrenOnly) {
        const ElementAttributes attributes(element);
        ReadTextAttributes(attributes, kStudyAttributes, study);
        if (study.m_strKey.IsEmpty()) {
            study.m_strKey = GeneratedKey();
        }
        EmptyZeroDate(study.m_strStudyDate);
    }
    // All series first, then the reports, whatever their order in the text.
    study.m_Series.reserve(study.m_Series.size() + CountChildElements(element, "SERIES"));
    for (CXmlNodeWrapper child = element.GetFirstChildElement(); child.IsValid();
         child = child.GetNextSiblingElement()) {
        if (child.HasLocalName("SERIES")) {
            CQNSeries series;
            ReadSeries(child, series);
            series.m_strAux3 = study.m_strKey;
            study.AddSeries(std::move(series));
        }
    }
    for (CXmlNodeWrapper child = element.GetFirstChildElement(); child.IsValid();
         child = child.GetNextSiblingElement()) {
        if (child.HasLocalName("REPORT")) {
            CQNReport report;
            ReadReport(child, report);
            report.m_strAux9 = study.m_strKey;
            study.AddReport(std::move(report));
        }
    }
}

void ReadPatient(const CXmlNodeWrapper& element, CQNPatient& patient, StudyReporter& reporter) {
    const ElementAttributes attributes(element);
    ReadTextAttributes(attributes, kPatientAttributes, patient);
    if (patient.m_strKey.IsEmpty()) {
        patient.m_strKey = GeneratedKey();
    }
    EmptyZeroDate(patient.m_strBirthDate);

    CQNCase patientCase;
    patientCase.m_strKey = GeneratedKey();
    patientCase.m_strPatientKey = patient.m_strKey;

    patientCase.m_Studies.reserve(CountChildElements(element));
    // What the receiver sees of the patient: its attributes, no case yet.
    std::shared_ptr<const CQNPatient> shown;
    for (CXmlNodeWrapper child = element.GetFirstChildElement(); child.IsValid();
         child = child.GetNextSiblingElement()) {
        auto study = std::make_shared<CQNStudy>();
        ReadStudy(child, *study, false);
        if (!reporter.Wanted()) {
            patientCase.AddStudy(std::move(*study));
            continue;
        }
        // The receiver may keep the message: the case gets its own copy.
        patientCase.AddStudy(std::as_const(*study));
        if (!shown) {
            shown = std::make_shared<const CQNPatient>(patient, false);
        }
        reporter.Report(shown, study); // also for a study dropped as a repeat
    }
    patient.AddCase(std::move(patientCase));
}

// Parses text; a text that is not well-formed gives a null element.
CXmlNodeWrapper ParseElement(CXmlDocumentWrapper& document, std::string text) {
    document.LoadXml(std::move(text));
    return document.GetDocumentElement();
}

} // namespace

void CQNDocument::LoadFromXML(std::string text, const platform::MessageTargetRef&, UINT,
                              platform::Event*) {
    CXmlDocumentWrapper document;
    ReadDocument(ParseElement(document, std::move(text)), *this);
}

void CQNReport::LoadFromXML(std::string text, const platform::MessageTargetRef&, UINT,
                            platform::Event*) {
    CXmlDocumentWrapper document;
    ReadReport(ParseElement(document, std::move(text)), *this);
}

void CQNSeries::LoadFromXML(std::string text, const platform::MessageTargetRef&, UINT,
                            platform::Event*) {
    CXmlDocumentWrapper document;
    ReadSeries(ParseElement(document, std::move(text)), *this);
}

void CQNStudy::LoadFromXML(std::string text, const platform::MessageTargetRef&, UINT,
                           platform::Event*, bool childrenOnly) {
    CXmlDocumentWrapper document;
    ReadStudy(ParseElement(document, std::move(text)), *this, childrenOnly);
}

void CQNPatient::LoadFromXML(std::string text, const platform::MessageTargetRef& window,
                             UINT message, platform::Event* cancel) {
    CXmlDocumentWrapper document;
    StudyReporter reporter(window, message, cancel);
    ReadPatient(ParseElement(document, std::move(text)), *this, reporter);
    reporter.Flush();
}

void CPatientList::LoadFromXML(std::string text, const platform::MessageTargetRef& window,
                               UINT message, platform::Event* cancel) {
    {
        CBXMutexLocker lock(&m_Mutex);
        ErasePatients();
    }
    CXmlDocumentWrapper document;
    const CXmlNodeWrapper root = ParseElement(document, std::move(text));
    StudyReporter reporter(window, message, cancel);
    for (CXmlNodeWrapper child = root.GetFirstChildElement(); child.IsValid();) {
        CQNPatient patient;
        ReadPatient(child, patient, reporter);
        AddPatient(std::move(patient));
        // The patient's nodes are let go once read, so that the tree is built in their memory
        // rather than in fresh pages, which make up most of the time of a first large read.
        const CXmlNodeWrapper next = child.GetNextSiblingElement();
        root.RemoveChild(child);
        child = next;
    }
    reporter.Flush();
    g_nPatientListSource = PatientListSource::StudyListXml;
}
