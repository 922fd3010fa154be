// Filling the presentation-state index from a study list.
#include <algorithm>
#include <vector>

#include "model/CPatientList.h"
#include "model/CQNStudy.h"
#include "sources/cache/CFilesHandler.h"
#include "sources/cache/DocumentCache.h"
#include "sources/cache/DocumentDownload.h"
#include "sources/dicom/DicomTagValue.h"
#include "support/CBXMutex.h"
#include "support/Checks.h"
#include "support/PathUtils.h"

namespace {

// Modality is compared without case, so "pr" series count too.
bool IsPresentationStateSeries(const CQNSeries& series) {
    return series.m_strModality.CompareNoCase("PR") == 0;
}

// Copies of the documents of the study's "PR" series, in order.
std::vector<CQNDocument> PresentationStateDocuments(const CQNStudy& study) {
    std::vector<CQNDocument> documents;
    for (const CQNSeries& series : study.m_Series) {
        if (IsPresentationStateSeries(series)) {
            documents.insert(documents.end(), series.m_Documents.begin(), series.m_Documents.end());
        }
    }
    return documents;
}

bool HasPresentationStateSeries(const CQNStudy& study) {
    return std::any_of(study.m_Series.begin(), study.m_Series.end(), IsPresentationStateSeries);
}

// Drops every PR series of the study once its documents have been indexed.
void RemovePresentationStateSeries(CQNStudy& study) {
    std::erase_if(study.m_Series, IsPresentationStateSeries);
}

// Downloads a remote presentation state when needed and indexes it under the first image it
// refers to.
void IndexDocument(CFilesHandler& index, const CQNDocument& document) {
    // An empty local path means neither a local copy nor a cache place, so the document is
    // skipped.
    const CString local = GetDocumentLocalPath(document);
    if (local.IsEmpty()) {
        return;
    }
    // Only remote documents whose copy is missing are downloaded, with no log and no cancel token;
    // a failed download is caught by the existence test below.
    if (IsHttpUrl(document.m_strFilePath) && !IsExistingFile(local.GetString())) {
        DownloadFile(document.m_strFilePath, local, nullptr);
    }
    // A file whose document type is not "PR" may be downloaded but is never indexed.
    if (!IsExistingFile(local.GetString()) || document.m_strType.CompareNoCase("PR") != 0) {
        return;
    }
    // Reads the Referenced SOP Instance UID; of several backslash-separated values only the first
    // is kept, and a backslash at position 0 leaves the text whole.
    CString uid = GetDicomTagValue(local, "0x0008", "0x1155", 2, true);
    if (const int separator = uid.Find('\\'); separator > 0) {
        uid = uid.Left(separator);
    }
    if (!uid.IsEmpty()) {
        index.Add(uid, local);
    }
}

// A study of the list named by the keys of its levels, to find it again after the lock was
// let go.
struct StudyPlace {
    CString patientKey;
    CString caseKey;
    CString studyKey;
};

// Null when any level has gone since its key was taken, for example after the list changed while
// unlocked.
CQNStudy* FindStudyAt(CPatientList& list, const StudyPlace& place) {
    CQNPatient* patient = list.FindPatient(place.patientKey);
    CQNCase* patientCase = patient ? patient->FindCase(place.caseKey) : nullptr;
    return patientCase ? patientCase->FindStudy(place.studyKey) : nullptr;
}

} // namespace

// The mutex is held only to copy the documents and later to drop the series, not during downloads,
// so study must stay valid across the unlocked gap.
void DownloadStudyPresentationStates(CFilesHandler& index, CQNStudy& study, CBXMutex* listMutex) {
    std::vector<CQNDocument> documents;
    {
        const CBXMutexLocker lock(listMutex);
        documents = PresentationStateDocuments(study);
    }
    for (const CQNDocument& document : documents) {
        IndexDocument(index, document);
    }
    const CBXMutexLocker lock(listMutex);
    RemovePresentationStateSeries(study);
}

// Unlike the study variant, this finds studies again by key after the downloads, since the list
// may change while its mutex is free.
void DownloadListPresentationStates(CFilesHandler& index, CPatientList& list) {
    std::vector<StudyPlace> places;
    std::vector<CQNDocument> documents;
    {
        const CBXMutexLocker lock(&list.m_Mutex);
        for (const CQNPatient& patient : list.m_lstPatients) {
            for (const CQNCase& patientCase : patient.m_Cases) {
                for (const CQNStudy& study : patientCase.m_Studies) {
                    // Only studies with a PR series are recorded, so the removal pass touches no
                    // other study.
                    if (HasPresentationStateSeries(study)) {
                        places.push_back({patient.m_strKey, patientCase.m_strKey, study.m_strKey});
                        const auto found = PresentationStateDocuments(study);
                        documents.insert(documents.end(), found.begin(), found.end());
                    }
                }
            }
        }
    }
    for (const CQNDocument& document : documents) {
        IndexDocument(index, document);
    }
    const CBXMutexLocker lock(&list.m_Mutex);
    for (const StudyPlace& place : places) {
        // A study removed meanwhile is skipped; a remaining one loses all its PR series, including
        // any added while unlocked.
        if (CQNStudy* study = FindStudyAt(list, place)) {
            RemovePresentationStateSeries(*study);
        }
    }
}
