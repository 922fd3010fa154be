/*
 * Builds the form bodies of the cloud and virtual-CD requests, and writes an answer file under a
 * name that no existing file has. It also turns server texts into path components for the export
 * folder, and builds the texts of the outcome boxes. The functions share no state.
 * MakeExportFolder relies on SafePathComponent, and MakeShareOutcomeText relies on
 * SharedAccessCode.
 */
#include "CloudCommandRules.h"

#include <fcntl.h>
#include <unistd.h>

#include <cerrno>
#include <filesystem>

#include "model/CSearch.h"
#include "sources/cache/DocumentCache.h"
#include "sources/http/CHttpRetriever.h"
#include "support/PathUtils.h"

namespace {

constexpr std::string_view kAccessCodePrefix = "Access Code:";

} // namespace

std::string MakeVirtualCdLoginBody(const CString& name, const CString& accessCode) {
    return MakeFormBody({{"F1", name.str()}, {"F2", accessCode.str()}, {"F3", "1"}, {"F4", "1"}});
}

std::string MakePatientSetBody(const CString& accessCode) {
    return MakeFormBody({{"access_code", accessCode.str()}, {"study", kVirtualCdStudyMarker}});
}

std::string MakeCloudSearchBody(const CSearch& criteria, const CString& accessCode) {
    std::vector<std::pair<std::string, std::string>> fields = {
        {"filter", criteria.m_strDateFilter.str()}, {"F4", "1"}, {"AccessCode", accessCode.str()}};
    // The optional fields are appended in this order, each only when it is not empty. With only
    // MRN set, the body holds filter, F4, AccessCode and then MRN.
    const std::pair<const char*, const CString*> optional[] = {
        {"LastName", &criteria.m_strCriteria1},
        {"MRN", &criteria.m_strCriteria5},
        {"AccessionNo", &criteria.m_strCriteria7},
    };
    for (const auto& [name, value] : optional) {
        if (!value->IsEmpty()) {
            fields.emplace_back(name, value->str());
        }
    }
    return MakeFormBody(fields);
}

std::string WriteAnswerFile(const std::string& folder, const std::string& stem,
                            const std::string& extension, const std::string& text) {
    constexpr int kAttempts = 100;
    // Attempt 0 tries stem plus extension, then stem_1 up to stem_99; when all 100 names are taken
    // the result is empty. For example, stem "a" and extension ".txt" give "a.txt", then
    // "a_1.txt".
    for (int attempt = 0; attempt < kAttempts; ++attempt) {
        std::string name = stem;
        if (attempt > 0) {
            name += '_';
            name += std::to_string(attempt);
        }
        name += extension;
        const std::string path = JoinPath(folder, name, "");
        // O_EXCL makes the create fail when the name exists, even as a link, so no existing file
        // is written through or over. Mode 0600 gives read and write to the owner only.
        const int fd = open(path.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0600);
        if (fd < 0) {
            // Only a taken name moves on to the next attempt; any other open error ends with an
            // empty result.
            if (errno == EEXIST) {
                continue;
            }
            return std::string();
        }
        std::size_t written = 0;
        while (written < text.size()) {
            const ssize_t n = write(fd, text.data() + written, text.size() - written);
            // An interrupted write is retried. A failed or zero-byte write ends the loop with
            // fewer bytes written than the text holds.
            if (n < 0 && errno == EINTR) {
                continue;
            }
            if (n <= 0) {
                break;
            }
            written += static_cast<std::size_t>(n);
        }
        const bool closed = close(fd) == 0;
        // A short write or a failed close unlinks the file and returns empty, so no partial answer
        // stays on disk.
        if (written != text.size() || !closed) {
            unlink(path.c_str());
            return std::string();
        }
        return path;
    }
    return std::string();
}

std::string SafePathComponent(const std::string& text) {
    std::string safe = text;
    for (char& c : safe) {
        const auto byte = static_cast<unsigned char>(c);
        // Bytes at or above 0x80 are kept, so multi-byte UTF-8 names come through unchanged.
        if (c == '/' || c == '\\' || byte < 0x20 || byte == 0x7f) {
            c = '_';
        }
    }
    // The search resumes at the replaced spot, so runs are covered. "...." becomes "__.." and then
    // "____", while "..." ends as "__.".
    for (std::size_t at = safe.find(".."); at != std::string::npos; at = safe.find("..", at)) {
        safe[at] = '_';
        safe[at + 1] = '_';
    }
    // The "_" for an empty text keeps a part from vanishing, so the path always has both levels.
    return safe.empty() ? std::string("_") : safe;
}

CString MakeExportFolder(const CString& root, const CString& patientName, const CString& patientId,
                         const CString& accessionNumber, const CString& studyKey) {
    if (root.IsEmpty()) {
        return CString();
    }
    // For example, name "Doe/J" with ID "7" gives "Doe_J - 7".
    const std::string patientPart = SafePathComponent(patientName.str() + " - " + patientId.str());
    const std::string studyPart =
        SafePathComponent(accessionNumber.IsEmpty() ? studyKey.str() : accessionNumber.str());
    const std::filesystem::path target =
        std::filesystem::path(root.str()) / patientPart / studyPart;
    // The check runs on the joined path before it is normalized; a target outside root gives an
    // empty folder.
    if (!IsInsideFolder(target.string(), root.str())) {
        return CString();
    }
    return CString(target.lexically_normal().string());
}

std::optional<CString> SharedAccessCode(const CString& result) {
    const std::string& text = result.str();
    // The prefix must match at the very start, case and all. "Access Code: AB12 " yields "AB12".
    if (text.compare(0, kAccessCodePrefix.size(), kAccessCodePrefix) != 0) {
        return std::nullopt;
    }
    CString code(text.substr(kAccessCodePrefix.size()));
    code.Trim();
    return code;
}

CString MakeExportOutcomeText(const CString& folder, int copied, int failed) {
    // Copied 3 with 1 failed gives "Export failed for 1 of 4 files".
    if (copied == 0 && failed == 0) {
        return CString("There were no files to export.\n\nLocation: ") + folder;
    }
    if (failed == 0) {
        return CString("Export done.\n\nLocation: ") + folder;
    }
    CString text;
    text.Format("Export failed for %d of %d files.\n\nLocation: %s", failed, copied + failed,
                folder.GetString());
    return text;
}

CString MakeAddToAccountOutcomeText(const CString& result, bool failed) {
    return CString(failed ? "Add to Rezed failed.\n\nResult: " : "Add to Rezed done.\n\nResult: ") +
           result;
}

CString MakeShareOutcomeText(const CString& result, bool failed) {
    if (failed) {
        return CString("Exam could not be shared.\n\nResult: ") + result;
    }
    CString text = CString("Exam has been shared.\n\nResult: ") + result;
    // The clipboard line is added whenever the result starts with the prefix, even when the code
    // after it is empty.
    if (SharedAccessCode(result)) {
        text += "\n\nAccess code is copied to Clipboard";
    }
    return text;
}
