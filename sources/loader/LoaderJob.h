// One run of a patient-loader job, shared by the loader (user-interface thread) and the
// job's worker. Everything but ended, cancel and staging is written before the worker starts
// and only read afterwards.
#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <string>

#include "model/CPatientList.h"
#include "platform/Event.h"
#include "platform/Messages.h"
#include "sources/loader/IPatientLoader.h"

struct LoaderJob {
    LoaderJobKind kind = LoaderJobKind::LoadFileList;
    int slot = 0;
    // The list this job fills or works on: its studies and messages count only while the
    // loader's list generation is still this one.
    std::uint64_t listGeneration = 0;
    // The loader's receiver of this job's messages (on the user-interface thread), which
    // passes them on to the caller's window unless the job has been superseded.
    platform::MessageTargetRef relay;
    UINT progressMessage = 0;
    UINT doneMessage = 0;
    // The done message's wParam, set by the worker before it posts the message.
    WPARAM doneWParam = 0;

    std::string path;         // the file the job reads
    bool deleteAfter = false; // the file is deleted once read (when it still exists)

    // Set once when the job is to stop; never reset.
    std::shared_ptr<platform::Event> cancel =
        std::make_shared<platform::Event>(platform::Event::Mode::ManualReset);
    // Set by the worker when it has finished reading, just before its done message.
    platform::Event ended{platform::Event::Mode::ManualReset};

    // The list the worker reads into; the loader moves its patients into the program's list
    // on the user-interface thread, under both lists' locks. Null for jobs that read no list.
    std::unique_ptr<CPatientList> staging;
    // The reader adds only whole patients that it never looks at again (the study-list XML
    // reader), so they may be handed over at each study message rather than at the end.
    bool handOverEachStudy = false;

    // The worker's reading; it may throw, which ends the reading.
    std::function<void(LoaderJob&)> read;
};
