// Fetching remote documents into the document cache.
#pragma once

#include <functional>
#include <string>

#include "platform/CString.h"

class CBXLog;
namespace platform {
class Event;
}

// The error text of the calling thread's last download (DownloadFile or
// DownloadSmallThumbnailFromPACS): empty after a success. Each thread sees its own, so a
// loader logs the text of the download it made.
extern thread_local std::string g_strLastDownloadError;

// Makes sure localPath holds the document at url. True at once when the file exists;
// otherwise the document is downloaded into it, which is allowed only inside the document
// cache (GetCacheFolder()): any other target fails without a request. A failure leaves no
// partial file. Downloads of the whole process run one at a time, each holding the files
// lock from its existence test to its end, so two threads that ask for the same document
// cause one request. cancel (optional, never reset by this code) ends the wait for the lock
// and the transfer with a failure. With log, a download writes one entry (level 3 on success,
// 1 on failure, category "FILESHANDLER"). Any thread.
bool DownloadFile(const CString& url, const CString& localPath, CBXLog* log,
                  const platform::Event* cancel = nullptr);

// The small preview of a document: true at once when the document's own file (localPath)
// exists; otherwise the preview "<url without extension>_s.jpg" is downloaded into
// "<localPath without extension>.jpg" in the document cache. Takes no lock (only the thumbnail
// worker fetches previews). Logs one level-3 entry when a log is given. Any thread.
bool DownloadSmallThumbnailFromPACS(const CString& url, const CString& localPath, CBXLog* log,
                                    const platform::Event* cancel = nullptr);

// For tests: while the object lives, hook runs on each thread that finds the files lock held by
// another download, once per call, just before that thread waits for it (so a test can make
// two downloads overlap on every run). It runs under the lock's own mutex: it must not download.
// Made and ended while no download runs. Not used by the program.
class ScopedFilesLockWaitHook {
public:
    explicit ScopedFilesLockWaitHook(std::function<void()> hook);
    ~ScopedFilesLockWaitHook();
    ScopedFilesLockWaitHook(const ScopedFilesLockWaitHook&) = delete;
    ScopedFilesLockWaitHook& operator=(const ScopedFilesLockWaitHook&) = delete;
};
