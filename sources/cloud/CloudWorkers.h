// The main frame's cloud workers: export of documents to a folder, adding the opened virtual
// CD to the account, sharing a study as a new virtual CD. Each runs on a thread its owner
// starts and joins, writes only the outcome fields of its record and posts one message to
// the record's window (both parameters 0) when it ends.
#pragma once

#include <vector>

#include "platform/CString.h"
#include "platform/WinTypes.h"
#include "sources/WorkerThreadParams.h"

class CPatientList;

// The completion messages.
constexpr UINT kMsgExportDone = 1808;
constexpr UINT kMsgAddToAccountDone = 1809;
constexpr UINT kMsgShareDone = 1810;

// The documents an export copies, chosen from the list: those of the patient with patientKey
// when it is not empty (none when no patient has it); else those of the study whose key, or
// failing that whose Study Instance UID, is studyKey (none when neither matches); else every
// document of the list. Takes the list's lock for the walk. Any thread.
std::vector<ExportDocument> ChooseExportDocuments(CPatientList& list, const CString& patientKey,
                                                  const CString& studyKey);

// Copies params->m_ExportDocuments into m_strFolder (made with its parents): a remote
// document is first downloaded to its local path in the document cache (skipped when that
// fails); a local document whose file is missing is skipped; a file of the same name in the
// folder is replaced. m_strResult gets the numbers of files copied and failed
// (MakeExportResultText), m_nCopied and m_nFailed the numbers. Posts kMsgExportDone.
// Returns 0.
unsigned ExportToFolderThreadProc(WorkerThreadParams* params);

// Posts "noweb=1&user=<m_strUser>&access_code=<m_strAccessCode>" to the server's
// "/php/addExamToAccount.php"; m_strResult gets the answer, or the failure text with the
// request's error (MakeRequestFailureText) and m_nFailed 1. Posts kMsgAddToAccountDone. Returns 0.
unsigned AddExamToAccountThreadProc(WorkerThreadParams* params);

// As AddExamToAccountThreadProc with "/php/createShareFast.php" and the body
// "noweb=1&study=<m_strStudyUid>&access_code=<m_strAccessCode>". Posts kMsgShareDone.
unsigned ShareVirtualCDThreadProc(WorkerThreadParams* params);

// "Exported <copied> file(s) to <folder>; <failed> failed."
CString MakeExportResultText(const CString& folder, int copied, int failed);
// "The request failed.\nError: <code> <text>".
CString MakeRequestFailureText(int errorCode, const std::string& errorText);
