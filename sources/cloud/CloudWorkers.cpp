/*
 * The export and account workers, and the choice of documents an export copies.
 * ChooseExportDocuments reads the patient list under its lock and turns each document into a pair
 * of stored path and cache path. The export worker then works only from those pairs in its record
 * and never touches the list. Both account workers share PostAccountRequest, which writes
 * m_strResult and m_nFailed before it posts the completion message.
 */
#include "CloudWorkers.h"

#include <filesystem>
#include <string>
#include <system_error>

#include "model/CPatientList.h"
#include "model/CQNDocument.h"
#include "model/CQNPatient.h"
#include "model/CQNStudy.h"
#include "sources/cache/DocumentCache.h"
#include "sources/cache/DocumentDownload.h"
#include "sources/http/CHttpRetriever.h"
#include "support/CBXLog.h"
#include "support/CBXMutex.h"
#include "support/Checks.h"
#include "support/PathUtils.h"

namespace {

// Accepts any range of const CQNDocument* (a patient's, a study's or the list's). Each entry pairs
// the stored path, which may be a web address, with the document's path in the cache. The caller
// holds the list's lock.
template <class Documents> std::vector<ExportDocument> ToExport(const Documents& documents) {
    std::vector<ExportDocument> result;
    result.reserve(documents.size());
    for (const CQNDocument* document : documents) {
        result.push_back({document->m_strFilePath, GetDocumentLocalPath(*document)});
    }
    return result;
}

// Copies the file into the folder under its own name, replacing one there.
bool CopyInto(const CString& file, const CString& folder) {
    // The target keeps only the file name, so two documents with the same name from different
    // folders give one file, and the later copy replaces the earlier.
    const std::string target = JoinPath(folder.str(), ExtractFileName(file.str()), "");
    // With the error_code overload, copy_file reports a failure as false instead of throwing, so a
    // failed copy is counted and the loop goes on.
    std::error_code error;
    return std::filesystem::copy_file(file.str(), target,
                                      std::filesystem::copy_options::overwrite_existing, error);
}

// The add-to-account and share request: the service's answer, or the failure's text.
void PostAccountRequest(WorkerThreadParams* params, const char* page, const std::string& body,
                        UINT message) {
    CHttpRetriever http;
    const std::string url = params->m_strServer.str() + page;
    // A null answer means the request failed, and the retriever's error code and text then build
    // the result. For example, a 404 status becomes "The request failed.\nError: 404 HTTP 404".
    const char* answer = http.GetContent(url.c_str(), true, body.c_str());
    params->m_strResult =
        answer ? CString(answer) : MakeRequestFailureText(http.GetErrorCode(), http.GetErrorText());
    params->m_nFailed = answer ? 0 : 1;
    // The post comes last, after every outcome field is written.
    params->m_hWnd.Post(message);
}

} // namespace

std::vector<ExportDocument> ChooseExportDocuments(CPatientList& list, const CString& patientKey,
                                                  const CString& studyKey) {
    // The lock is held until the return, so the document pointers stay valid while ToExport reads
    // their paths.
    CBXMutexLocker lock(&list.m_Mutex);
    if (!patientKey.IsEmpty()) {
        const CQNPatient* patient = list.FindPatient(patientKey);
        return patient ? ToExport(patient->GetDocuments()) : std::vector<ExportDocument>();
    }
    // The study key is tried as a key first, then as a Study Instance UID.
    if (!studyKey.IsEmpty()) {
        CQNStudy* study = list.FindStudy(studyKey);
        if (!study) {
            study = list.FindStudyByUID(studyKey);
        }
        return study ? ToExport(study->GetDocuments()) : std::vector<ExportDocument>();
    }
    return ToExport(list.GetDocuments());
}

unsigned ExportToFolderThreadProc(WorkerThreadParams* params) {
    int copied = 0;
    int failed = 0;
    // The folder is made only when there is something to copy, so an empty export leaves no folder
    // behind.
    if (!params->m_ExportDocuments.empty()) {
        CreateDirectoryTree(params->m_strFolder);
    }
    for (const ExportDocument& document : params->m_ExportDocuments) {
        if (IsHttpUrl(document.storedPath)) {
            // A set stop event makes the download fail, and that document is counted as failed.
            if (!DownloadFile(document.storedPath, document.localPath, &g_Log(),
                              params->m_hStopEvent)) {
                ++failed;
                continue;
            }
        } else if (!IsExistingFile(document.localPath)) {
            ++failed;
            continue;
        }
        if (CopyInto(document.localPath, params->m_strFolder)) {
            ++copied;
        } else {
            ++failed;
        }
    }
    // For example, 3 copied and 1 failed gives "Exported 3 file(s) to <folder>; 1 failed."
    params->m_strResult = MakeExportResultText(params->m_strFolder, copied, failed);
    params->m_nCopied = copied;
    params->m_nFailed = failed;
    params->m_hWnd.Post(kMsgExportDone);
    return 0;
}

unsigned AddExamToAccountThreadProc(WorkerThreadParams* params) {
    // MakeFormBody percent-encodes every value byte except letters, digits and "-._~". A user "a
    // b" is sent as "user=a%20b".
    PostAccountRequest(params, "/php/addExamToAccount.php",
                       MakeFormBody({{"noweb", "1"},
                                     {"user", params->m_strUser.str()},
                                     {"access_code", params->m_strAccessCode.str()}}),
                       kMsgAddToAccountDone);
    return 0;
}

unsigned ShareVirtualCDThreadProc(WorkerThreadParams* params) {
    // This matches the add-to-account request but sends the study's UID in place of the user.
    PostAccountRequest(params, "/php/createShareFast.php",
                       MakeFormBody({{"noweb", "1"},
                                     {"study", params->m_strStudyUid.str()},
                                     {"access_code", params->m_strAccessCode.str()}}),
                       kMsgShareDone);
    return 0;
}

CString MakeExportResultText(const CString& folder, int copied, int failed) {
    CString text;
    text.Format("Exported %d file(s) to %s; %d failed.", copied, folder.GetString(), failed);
    return text;
}

CString MakeRequestFailureText(int errorCode, const std::string& errorText) {
    CString text;
    text.Format("The request failed.\nError: %d %s", errorCode, errorText.c_str());
    return text;
}
