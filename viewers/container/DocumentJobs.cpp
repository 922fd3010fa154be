/*
 * Loader threads run these functions on jobs copied for them. FetchDocument brings a remote
 * document to its cache path. LoadPage fetches a page's documents and turns them into image
 * records. DownloadAndLoadStack adds each record straight to one view. After every fetch the job's
 * cancel event is checked, so a cancelled job stops before it builds or adds anything more.
 */
#include "viewers/container/DocumentJobs.h"

#include "platform/Event.h"
#include "sources/cache/DocumentCache.h"
#include "sources/cache/DocumentDownload.h"
#include "support/CBXLog.h"
#include "support/Checks.h"
#include "support/PathUtils.h"
#include "view/IDicomImageView.h"
#include "viewers/container/StudyRules.h"

CString FetchDocument(const CQNDocument& document, const platform::Event* cancel) {
    // The cache path is worked out first, so it is returned even after a failed download; a path
    // that is not an HTTP URL is never downloaded.
    CString local = GetDocumentLocalPath(document);
    if (IsHttpUrl(document.m_strFilePath) &&
        !DownloadFile(document.m_strFilePath, local, &g_Log(), cancel) &&
        !(cancel && cancel->IsSet())) {
        g_Log().WriteFormat(1, "DCMViewContainer", "Failed to download %s - Error: %s",
                            document.m_strFilePath.GetString(), g_strLastDownloadError.c_str());
    }
    return local;
}

PageLoadResult LoadPage(const PageJob& job) {
    PageLoadResult result;
    // The generation is set before any early return, so an empty or cancelled result can still be
    // matched to its load; ready stays false in those cases.
    result.generation = job.generation;
    if (job.documents.empty()) {
        return result;
    }
    if (job.cancel && job.cancel->IsSet()) {
        return result;
    }
    bool first = true;
    int remaining = job.viewCount;
    for (const CQNDocument& document : job.documents) {
        // remaining counts the documents looked at, not the records made: with viewCount 2, only
        // the first two documents are fetched, even when one gives an empty path.
        if (remaining-- <= 0) {
            break;
        }
        const CString local = FetchDocument(document, job.cancel.get());
        if (job.cancel && job.cancel->IsSet()) {
            return result;
        }
        const bool multimedia = IsMultimediaFileName(local);
        // first stays true until a record is added, so a multimedia file can still stand for the
        // page after documents with empty paths.
        if (first) {
            if (!local.IsEmpty() && multimedia && IsExistingFile(local.GetString())) {
                result.multimediaPath = local;
                result.ready = true;
                return result;
            }
        } else if (!local.IsEmpty() && multimedia) {
            break;
        }
        if (!local.IsEmpty()) {
            result.images.push_back(
                MakeDocumentImageRecord(document, local, CString(), job.source));
            first = false;
        }
    }
    result.ready = true;
    return result;
}

bool DownloadAndLoadStack(const ImageSetJob& job) {
    // Without a view, nothing is fetched. A failed download still adds a record with the cache
    // path.
    if (!job.view) {
        return false;
    }
    for (const CQNDocument& document : job.documents) {
        const CString local = FetchDocument(document, job.cancel.get());
        if (job.cancel && job.cancel->IsSet()) {
            return false;
        }
        const IImageData record = MakeDocumentImageRecord(
            document, local, PresentationStateList(job.index, document.m_strSOPInstanceUID, local),
            job.source);
        g_Log().WriteFormat(2, "DCMViewContainer", "DownloadAndLoadStack - Loading: %s",
                            local.GetString());
        job.view->AddImage(&record);
    }
    return true;
}
