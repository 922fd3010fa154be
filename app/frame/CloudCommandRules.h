// The rules of the main frame's cloud and virtual-CD commands that need no window: request
// bodies, the export folder, the share result's access code and the outcome texts. Any thread.
#pragma once

#include <optional>
#include <string>

#include "platform/CString.h"

class CSearch;

// Fixed value of the patient-set request's "study" field: every study of the code.
inline constexpr const char* kVirtualCdStudyMarker = "nx_blank_marker";

// "F1=<name>&F2=<code>&F3=1&F4=1", values percent-encoded.
std::string MakeVirtualCdLoginBody(const CString& name, const CString& accessCode);
// "access_code=<code>&study=nx_blank_marker", the code percent-encoded.
std::string MakePatientSetBody(const CString& accessCode);
// "filter=<date filter>&F4=1&AccessCode=<code>", then "&LastName=", "&MRN=" and
// "&AccessionNo=" each only when its criterion is not empty; values percent-encoded.
std::string MakeCloudSearchBody(const CSearch& criteria, const CString& accessCode);

// Writes text to a new file folder/stem + extension, created exclusively with mode 0600 (a
// file or link of that name is left alone and "_1", "_2", ... is added to the stem). The
// path, or empty when no such file could be written whole (nothing is left behind then).
std::string WriteAnswerFile(const std::string& folder, const std::string& stem,
                            const std::string& extension, const std::string& text);

// A text from the server made one path component: "/", "\" and control characters become
// "_", so do both points of every ".."; an empty text becomes "_".
std::string SafePathComponent(const std::string& text);
// The export's target: root / "<patient name> - <patient ID>" / "<accession number>" (the
// study key when it is empty), each part one safe component. Empty when root is empty or the
// target would not lie inside root (root reached through a link counts as root).
CString MakeExportFolder(const CString& root, const CString& patientName, const CString& patientId,
                         const CString& accessionNumber, const CString& studyKey);

// The access code of a share result that begins with "Access Code:": the rest with white
// space removed at both ends; nothing for any other result.
std::optional<CString> SharedAccessCode(const CString& result);

// "Export done.\n\nLocation: <folder>" when every file was copied; else that there was
// nothing to export, or how many of how many files failed; each with the folder.
CString MakeExportOutcomeText(const CString& folder, int copied, int failed);
// The box after adding a virtual CD to the account, and after sharing a study: the service's
// answer, or the failure the worker reports.
CString MakeAddToAccountOutcomeText(const CString& result, bool failed);
CString MakeShareOutcomeText(const CString& result, bool failed);
