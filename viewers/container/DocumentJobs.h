// The work of the container's loader threads, on copies made for them when they start: they
// never read the patient list. Any thread.
#pragma once

#include <cstdint>
#include <memory>
#include <vector>

#include "model/CPatientList.h"
#include "model/CQNDocument.h"
#include "platform/Messages.h"
#include "viewers/container/LoaderInbox.h"

class CFilesHandler;
class IDicomImageView;

namespace platform {
class Event;
}

// One page of the document loader.
struct PageJob {
    std::vector<CQNDocument> documents; // from the page's first document on, at most viewCount
    int viewCount = 0;
    PatientListSource source = PatientListSource::None;
    std::uint64_t generation = 0;
    std::shared_ptr<platform::Event> cancel; // never reset
};

// Builds the page's records: downloads remote documents into the cache (a failure is logged
// and the document still handed on), stops at a multimedia document after the first, and
// makes a first multimedia document stand for the page. Not ready when cancelled.
PageLoadResult LoadPage(const PageJob& job);

// One series for one view.
struct ImageSetJob {
    std::vector<CQNDocument> documents;
    IDicomImageView* view = nullptr;      // joined before the view is deleted or re-prepared
    const CFilesHandler* index = nullptr; // the presentation-state index; null without frame
    PatientListSource source = PatientListSource::None;
    std::shared_ptr<platform::Event> cancel; // never reset
};

// Downloads each document and adds its record to the view, until the documents run out or
// the job is cancelled; false when cancelled.
bool DownloadAndLoadStack(const ImageSetJob& job);

// Makes sure a remote document's file is in the cache; a failure other than a cancel is
// logged. The local path either way.
CString FetchDocument(const CQNDocument& document, const platform::Event* cancel);
