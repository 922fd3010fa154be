// The presentation-state index: which presentation-state files refer to an image, by the
// image's SOP Instance UID, and the functions that fill it from a study list.
#pragma once

#include <cstddef>
#include <map>
#include <mutex>

#include "platform/CString.h"

class CBXMutex;
class CPatientList;
class CQNStudy;

// Maps a Referenced SOP Instance UID to the local paths of the presentation states that refer
// to it, joined by "||" in the order they were added; a path already in the text is not added
// again. One instance lives for the whole run and is only added to. Any thread: additions and
// lookups take the object's own lock, and lookups return copies.
class CFilesHandler {
public:
    CFilesHandler() = default;
    CFilesHandler(const CFilesHandler&) = delete;
    CFilesHandler& operator=(const CFilesHandler&) = delete;

    void Add(const CString& sopInstanceUID, const CString& path);
    // The joined paths for the UID, or empty.
    CString Lookup(const CString& sopInstanceUID) const;
    // A copy of the whole index.
    std::map<CString, CString> GetEntries() const;
    std::size_t GetCount() const;

private:
    mutable std::mutex m_mutex;
    std::map<CString, CString> m_entries;
};

// Indexes the documents of type "PR" of the study's "PR" series (modality compared without
// regard to case), downloading remote ones into the cache first: each file is indexed under
// the first UID of its (0008,1155) values inside the Referenced Image Sequence of its
// Referenced Series Sequence; a file without one, or that cannot be had, is left out. Then the
// study's "PR" series are removed, so no viewer shows presentation states as a series.
//
// The series are read and removed under listMutex (when given: the lock of the list that
// holds the study); the downloads and reads run without it. The caller keeps the study where
// it is meanwhile (no loader runs). Any thread; never reports an error.
void DownloadStudyPresentationStates(CFilesHandler& index, CQNStudy& study,
                                     CBXMutex* listMutex = nullptr);

// DownloadStudyPresentationStates for every study of every case of every patient of the list,
// under the list's own mutex. Run when a loader has filled the list and no loader runs.
void DownloadListPresentationStates(CFilesHandler& index, CPatientList& list);
