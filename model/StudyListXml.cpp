// Reading the study-list XML answer: a root whose child elements are patients, their child
// elements studies, the studies' "SERIES" and "REPORT" children, the series' documents.
// Values are attributes named "T" and the eight hexadecimal digits of a DICOM tag.
//
// The text is parsed once and every level reads its element from the one DOM; each level's
// LoadFromXML also accepts a text holding just its element.
#include <memory>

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

// Where each study read is reported.
struct StudyReporter {
    const platform::MessageTargetRef& window;
    UINT message;
    platform::Event* cancel;

    bool Wanted() const { return window.IsAlive() && !(cancel && cancel->IsSet()); }

    // Sends the message and waits until the receiver has handled it, the cancel event is
    // set, or the receiver is gone.
    void Report(const std::shared_ptr<const CQNPatient>& patient,
                const std::shared_ptr<const CQNStudy>& study) const {
        const auto wParam = reinterpret_cast<WPARAM>(patient.get());
        const auto lParam = reinterpret_cast<LPARAM>(study.get());
        window.Send(message, wParam, lParam, StudyNotification{patient, study}, cancel);
    }
};

void ReadDocument(const CXmlNodeWrapper& element, CQNDocument& document) {
    document.m_strKey = element.GetAttribute("T00711101");
    document.m_strSOPClassUID = element.GetAttribute("T00080016");
    document.m_nInstanceNumber = StringToInt(element.GetAttribute("T00200013").str());
    document.m_strType = element.GetAttribute("T00080008");
    document.m_strImageOrientation = element.GetAttribute("T00200037");
    document.m_strSOPInstanceUID = element.GetAttribute("T00080018");
    document.m_strFilePath = element.GetAttribute("T00041500");
    document.m_strColumns = element.GetAttribute("T00280011");
    document.m_strRows = element.GetAttribute("T00280010");
    document.m_strBitsAllocated = element.GetAttribute("T00280100");
    document.m_strBitsStored = element.GetAttribute("T00280101");
    document.m_strPhotometricCode = element.GetAttribute("T90010101");
    document.m_strWindowCenter = element.GetAttribute("T00281050");
    document.m_strWindowWidth = element.GetAttribute("T00281051");
    document.m_strAux8 = element.GetAttribute("T90010102");
    document.m_strAux9 = element.GetAttribute("T90010103");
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
    report.m_strKey = element.GetAttribute("T90010001");
    report.m_strAux2 = element.GetAttribute("T90010002");
    report.m_strAux5 = element.GetAttribute("T90010003");
    report.m_strAux8 = element.GetAttribute("T90010004");
    report.m_strAux6 = element.GetAttribute("T90010005");
}

void ReadSeries(const CXmlNodeWrapper& element, CQNSeries& series) {
    series.m_strKey = element.GetAttribute("T90010401");
    series.m_strSeriesDate = element.GetAttribute("T00080031"); // the answers' Series Time
    series.m_strDescription = element.GetAttribute("T0008103E");
    series.m_nSeriesNumber = StringToInt(element.GetAttribute("T00200011").str());
    series.m_strModality = element.GetAttribute("T00080060");
    series.m_strSeriesInstanceUID = element.GetAttribute("T0020000E");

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
        study.m_strKey = element.GetAttribute("T00711102");
        study.m_strStudyInstanceUID = element.GetAttribute("T0020000D");
        study.m_strDescription = element.GetAttribute("T00081030");
        study.m_strAccessionNumber = element.GetAttribute("T00080050");
        study.m_strStudyDate = element.GetAttribute("T00080020");
        study.m_strAcquiredDate = element.GetAttribute("T00080022");
        study.m_strImageCount = element.GetAttribute("T90010301");
        study.m_strAux8 = element.GetAttribute("T90010302");
        study.m_strModality = element.GetAttribute("T00080060");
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

void ReadPatient(const CXmlNodeWrapper& element, CQNPatient& patient,
                 const StudyReporter& reporter) {
    patient.m_strKey = element.GetAttribute("T90010201");
    patient.m_strPatientID = element.GetAttribute("T00100020");
    patient.m_strPatientName = element.GetAttribute("T00100010");
    patient.m_strSex = element.GetAttribute("T00100040");
    patient.m_strBirthDate = element.GetAttribute("T00100030");
    patient.m_strOwner = element.GetAttribute("T00102297");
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
    ReadPatient(ParseElement(document, std::move(text)), *this,
                StudyReporter{window, message, cancel});
}

void CPatientList::LoadFromXML(std::string text, const platform::MessageTargetRef& window,
                               UINT message, platform::Event* cancel) {
    {
        CBXMutexLocker lock(&m_Mutex);
        ErasePatients();
    }
    CXmlDocumentWrapper document;
    const CXmlNodeWrapper root = ParseElement(document, std::move(text));
    const StudyReporter reporter{window, message, cancel};
    for (CXmlNodeWrapper child = root.GetFirstChildElement(); child.IsValid();
         child = child.GetNextSiblingElement()) {
        CQNPatient patient;
        ReadPatient(child, patient, reporter);
        AddPatient(std::move(patient));
    }
    g_nPatientListSource = 5;
}
