/*
 * Builds the patient list from a DICOMDIR. RecordWalk indexes every directory record by its file
 * offset and hands out one level's chain at a time. LoadDicomDir walks the patients; for each
 * study, ReadStudy builds the series and documents away from the list, and AttachStudy adds the
 * result while holding the list's lock. After each attach, the patient's attributes and the study
 * are sent to the window as shared objects. The walker's visited set is shared by all levels, so
 * each record is read once.
 */
#include "sources/dicom/DicomDirReader.h"

#include <filesystem>
#include <map>
#include <memory>
#include <set>
#include <string>
#include <vector>

#include <dcmtk/dcmdata/dcdeftag.h>
#include <dcmtk/dcmdata/dcdirrec.h>
#include <dcmtk/dcmdata/dcfilefo.h>
#include <dcmtk/dcmdata/dcsequen.h>

#include "model/CPatientList.h"
#include "model/StudyNotification.h"
#include "platform/DicomFile.h"
#include "platform/Event.h"
#include "platform/Messages.h"
#include "support/CBXMutex.h"
#include "support/PathUtils.h"
#include "support/TextUtils.h"
#include "support/TimeStamps.h"

namespace {

// Empty when the tag is missing or unreadable. The OFString's length is used, not its first zero.
CString Value(DcmItem& record, const DcmTagKey& tag) {
    OFString value;
    if (record.findAndGetOFString(tag, value).bad()) {
        return CString();
    }
    return CString(std::string(value.c_str(), value.length()));
}

// "ddd.<time stamp>.ddd" from a generated key, so that generated UIDs never repeat either.
CString MakeGeneratedUID() {
    // The split falls three characters before the key's end, so the key must be at least three
    // characters long. For example, a key "123456789" gives "ddd.123456.789", with ddd being three
    // random digits.
    const std::string key = MakeGeneratedKey();
    const std::size_t split = key.size() - 3;
    return CString(RandomDigits(3) + "." + key.substr(0, split) + "." + key.substr(split));
}

CString UIDOrGenerated(DcmItem& record, const DcmTagKey& tag) {
    const CString uid = Value(record, tag);
    // A UID element that is present but empty also gets a generated UID.
    return uid.IsEmpty() ? MakeGeneratedUID() : uid;
}

// The records of the Directory Record Sequence by their offset in the file. Every record is
// handed out once at most, so cycles and records reached from two places end the walk there.
class RecordWalk {
public:
    explicit RecordWalk(DcmDataset& dataset) : m_dataset(dataset) {
        DcmSequenceOfItems* records = nullptr;
        if (dataset.findAndGetSequence(DCM_DirectoryRecordSequence, records).bad() || !records) {
            return;
        }
        for (unsigned long i = 0; i < records->card(); ++i) {
            // Items that are not directory records are skipped. A repeated offset keeps its first
            // record, because emplace does not replace.
            if (auto* record = dynamic_cast<DcmDirectoryRecord*>(records->getItem(i))) {
                m_byOffset.emplace(record->getFileOffset(), record);
            }
        }
    }

    // The records of the level below parent (the root level for null), in their chain order.
    std::vector<DcmItem*> Children(DcmItem* parent) {
        std::vector<DcmItem*> children;
        // When the offset element is missing, offset stays 0 and the level is empty.
        Uint32 offset = 0;
        if (parent) {
            parent->findAndGetUint32(DCM_OffsetOfReferencedLowerLevelDirectoryEntity, offset);
        } else {
            m_dataset.findAndGetUint32(DCM_OffsetOfTheFirstDirectoryRecordOfTheRootDirectoryEntity,
                                       offset);
        }
        while (offset != 0) {
            const auto found = m_byOffset.find(offset);
            // A chain ends at an offset with no record, or at one already handed out by any
            // earlier call. That stops cycles and keeps records shared between parents from being
            // read twice.
            if (found == m_byOffset.end() || !m_visited.insert(offset).second) {
                break;
            }
            children.push_back(found->second);
            // The offset is reset so that a record without a next-record offset ends the chain.
            offset = 0;
            found->second->findAndGetUint32(DCM_OffsetOfTheNextDirectoryRecord, offset);
        }
        return children;
    }

private:
    // The walk refers to the dataset, so it must not outlive the file format that owns it.
    DcmDataset& m_dataset;
    std::map<Uint32, DcmItem*> m_byOffset;
    std::set<Uint32> m_visited;
};

// The absolute path of a Referenced File ID below folder, or empty when the element is not a
// CS element or a component could leave the folder.
CString FilePath(DcmItem& record, const std::filesystem::path& folder) {
    DcmElement* element = nullptr;
    if (record.findAndGetElement(DCM_ReferencedFileID, element).bad() || !element ||
        element->ident() != EVR_CS) {
        return CString();
    }
    std::filesystem::path path = folder;
    // An element with no values gives an empty path.
    const unsigned long count = element->getVM();
    if (count == 0) {
        return CString();
    }
    for (unsigned long i = 0; i < count; ++i) {
        OFString component;
        // Normalised reading drops the CS padding spaces before the component is checked.
        if (element->getOFString(component, i, OFTrue).bad()) {
            return CString();
        }
        const std::string text(component.c_str(), component.length());
        // For example, the components "IMAGES", "..", "IM1" give an empty path. So does a
        // component holding "/" or a zero byte.
        if (text.empty() || text == "." || text == ".." ||
            text.find_first_of(std::string("/\0", 2)) != std::string::npos) {
            return CString();
        }
        path /= text;
    }
    return CString(path.string());
}

CQNDocument MakeDocument(DcmItem& record, const CString& seriesUID,
                         const std::filesystem::path& folder) {
    CQNDocument document;
    const CString instanceNumber = Value(record, DCM_InstanceNumber);
    document.SetAttributes("", CString(MakeGeneratedKey()), StringToInt(instanceNumber.str()), "",
                           "DCM", FilePath(record, folder), "", "", "", "", "", "", "", "", "", "",
                           "", CString(MakeGeneratedKey()));
    document.m_strSeriesInstanceUID = seriesUID;
    return document;
}

CQNSeries MakeSeries(DcmItem& record) {
    CQNSeries series;
    const CString uid = UIDOrGenerated(record, DCM_SeriesInstanceUID);
    series.SetAttributes("", Value(record, DCM_SeriesDescription), "", "", "", "", 0,
                         Value(record, DCM_Modality), "", "", "", "", uid);
    // The key is the Series Number text, so two series with the same number share a key. A missing
    // number gets a generated key.
    series.m_strKey = Value(record, DCM_SeriesNumber);
    if (series.m_strKey.IsEmpty()) {
        series.m_strKey = CString(MakeGeneratedKey());
    }
    return series;
}

CQNStudy MakeStudy(DcmItem& record) {
    CQNStudy study;
    const CString uid = UIDOrGenerated(record, DCM_StudyInstanceUID);
    // Date and time are joined as text; a missing time leaves the date alone.
    const CString dateTime = Value(record, DCM_StudyDate) + Value(record, DCM_StudyTime);
    study.SetAttributes(Value(record, DCM_AccessionNumber), "", "",
                        Value(record, DCM_StudyDescription), "", "", "", dateTime, dateTime, "", "",
                        "", "", "", uid, "");
    study.m_strKey = CString(MakeGeneratedKey());
    return study;
}

// A study record with its series and their documents.
CQNStudy ReadStudy(RecordWalk& walk, DcmItem& studyRecord, const std::filesystem::path& folder) {
    CQNStudy study = MakeStudy(studyRecord);
    for (DcmItem* seriesRecord : walk.Children(&studyRecord)) {
        CQNSeries series = MakeSeries(*seriesRecord);
        // A presentation-state series is dropped, and its document records are never walked.
        if (series.m_strModality.CompareNoCase("PR") == 0) {
            continue;
        }
        const CString uid = series.m_strSeriesInstanceUID;
        study.AddSeries(std::move(series));
        // A series repeating a UID gives its documents to the one already there.
        CQNSeries* listed = study.FindSeries(uid);
        for (DcmItem* documentRecord : walk.Children(seriesRecord)) {
            listed->AddDocument(MakeDocument(*documentRecord, uid, folder));
        }
    }
    return study;
}

// Attaches the study to the listed patient (making its case at the first study) under the
// list's lock. False when the patient is no longer listed (the list was emptied meanwhile).
bool AttachStudy(CPatientList& list, const CString& patientKey, CString& caseKey,
                 const CQNStudy& study) {
    // Only the attach takes the lock; the study was built without it.
    CBXMutexLocker lock(&list.m_Mutex);
    CQNPatient* patient = list.FindPatient(patientKey);
    if (!patient) {
        return false;
    }
    // For the first attached study of a patient, caseKey is empty. The new case's key is written
    // back through caseKey, so later studies join the same case.
    if (caseKey.IsEmpty()) {
        CQNCase patientCase;
        patientCase.m_strKey = CString(MakeGeneratedKey());
        patientCase.m_strPatientKey = patientKey;
        caseKey = patientCase.m_strKey;
        patient->AddCase(std::move(patientCase));
    }
    CQNCase* patientCase = patient->FindCase(caseKey);
    if (!patientCase) {
        return false;
    }
    patientCase->AddStudy(study);
    return true;
}

} // namespace

bool LoadDicomDir(const CString& path, CPatientList* list, const platform::MessageTargetRef& window,
                  UINT message, platform::Event* cancel) {
    // An empty path means the "DICOMDIR" file in the program's folder.
    const std::string file = path.IsEmpty() ? MakeModulePath("DICOMDIR", "") : path.str();
    if (!list || !IsExistingFile(file.c_str())) {
        return false;
    }
    // The list is cleared before the read, so a file that fails to load still returns true with an
    // empty list.
    list->Clear();
    g_nPatientListSource = PatientListSource::DicomDir;

    std::error_code error;
    const std::filesystem::path folder =
        std::filesystem::absolute(std::filesystem::path(file), error).parent_path();

    DcmFileFormat format;
    if (platform::LoadDicomFile(format, file).bad() || !format.getDataset()) {
        return true;
    }
    DcmDataset& dataset = *format.getDataset();
    // Names and descriptions reach the list as UTF-8; a set the toolkit cannot convert leaves
    // the texts as they are.
    dataset.convertToUTF8();

    RecordWalk walk(dataset);
    for (DcmItem* patientRecord : walk.Children(nullptr)) {
        CQNPatient patient;
        patient.m_strKey = CString(MakeGeneratedKey());
        patient.SetAttributes(Value(*patientRecord, DCM_PatientName),
                              Value(*patientRecord, DCM_PatientID), "", "");
        // The key and the shown copy are taken before patient is moved into the list.
        const CString patientKey = patient.m_strKey;
        const auto shownPatient = std::make_shared<const CQNPatient>(patient, false);
        list->AddPatient(std::move(patient));

        // One case per patient: caseKey is empty until the patient's first study is attached.
        CString caseKey;
        for (DcmItem* studyRecord : walk.Children(patientRecord)) {
            auto study = std::make_shared<const CQNStudy>(ReadStudy(walk, *studyRecord, folder));
            // A study that could not be attached is not reported.
            if (!AttachStudy(*list, patientKey, caseKey, *study)) {
                continue;
            }
            // Skipping the send still leaves the study in the list, and the walk goes on.
            if (window.IsAlive() && !(cancel && cancel->IsSet())) {
                // The raw pointers stay valid for the receiver because the StudyNotification
                // payload holds the shared patient and study.
                window.Send(message, reinterpret_cast<WPARAM>(shownPatient.get()),
                            reinterpret_cast<LPARAM>(study.get()),
                            StudyNotification{shownPatient, study}, cancel);
            }
        }
    }
    return true;
}
