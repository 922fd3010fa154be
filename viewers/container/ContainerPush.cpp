// The container's push commands: the local files of a study, of a patient or of the views,
// handed to the push dialog with the container's performer. A path a cloud list's server
// named is never among them.
#include "model/CQNDocument.h"
#include "model/CQNPatient.h"
#include "model/CQNStudy.h"
#include "platform/ModalDialog.h"
#include "sources/cache/DocumentCache.h"
#include "support/PathUtils.h"
#include "viewers/container/CDicomImageViewContainer.h"
#include "viewers/push/CPushDlg.h"

namespace {

// The local file of a document to send, or empty: its stored path, else its cache copy, when
// that file exists. A path a cloud list's server named stays on the machine: the server must
// not choose which local files leave it.
CString PushablePath(const CQNDocument& document, PatientListSource source,
                     const DocumentPlaces& places) {
    const auto usable = [&](const CString& path) {
        return !path.IsEmpty() && IsExistingFile(path.GetString()) &&
               !IsReadOnlyDocumentPath(path, source, places);
    };
    if (usable(document.m_strFilePath)) {
        return document.m_strFilePath;
    }
    const CString local = GetDocumentLocalPath(document, places);
    return usable(local) ? local : CString();
}

std::vector<CString> PushablePaths(const std::vector<CQNDocument*>& documents) {
    const PatientListSource source = g_nPatientListSource.load();
    const DocumentPlaces places = DocumentPlaces::Default();
    std::vector<CString> files;
    for (const CQNDocument* document : documents) {
        if (document) {
            CString path = PushablePath(*document, source, places);
            if (!path.IsEmpty()) {
                files.push_back(std::move(path));
            }
        }
    }
    return files;
}

} // namespace

void CDicomImageViewContainer::RunPushDialog(std::vector<CString> files, const CString& registryKey,
                                             const std::vector<CString>* destinations,
                                             bool printMode) {
    CPushDlg dialog(&m_Pusher, std::move(files), registryKey,
                    destinations ? *destinations : std::vector<CString>{}, printMode, nullptr);
    RunModalDialog(dialog);
}

void CDicomImageViewContainer::PushStudy(const CString& registryKey,
                                         const std::vector<CString>* destinations) {
    std::vector<CString> files;
    GetShownDicomFiles(files);
    const PatientListSource source = g_nPatientListSource.load();
    const DocumentPlaces places = DocumentPlaces::Default();
    std::erase_if(
        files, [&](const CString& path) { return IsReadOnlyDocumentPath(path, source, places); });
    RunPushDialog(std::move(files), registryKey, destinations, true);
}

void CDicomImageViewContainer::CollectPatientFiles(CQNPatient* patient, const CString& registryKey,
                                                   const std::vector<CString>* destinations) {
    if (!patient) {
        return;
    }
    std::vector<CString> files;
    {
        // A search may still be adding to the list.
        CBXMutexLocker lock(m_pPatientList ? &m_pPatientList->m_Mutex : nullptr);
        files = PushablePaths(patient->GetDocuments());
    }
    RunPushDialog(std::move(files), registryKey, destinations, false);
}

void CDicomImageViewContainer::CollectStudyFiles(CQNStudy* study, const CString& registryKey,
                                                 const std::vector<CString>* destinations) {
    std::vector<CString> files;
    {
        CBXMutexLocker lock(m_pPatientList ? &m_pPatientList->m_Mutex : nullptr);
        if (!study) {
            study = GetActiveStudy();
        }
        if (!study) {
            return;
        }
        files = PushablePaths(study->GetDocuments());
    }
    RunPushDialog(std::move(files), registryKey, destinations, false);
}
