// Tests: hooks into the patient loader's workers, each for the life of its object. Set them on
// the user-interface thread while no job runs.
#pragma once

#include <cstdint>
#include <functional>
#include <string>

#include "sources/loader/IPatientLoader.h"

namespace platform {
class Event;
}

// Where a worker calls the pause hook: before it reads, and after it has posted its done
// message (its last step).
enum class LoaderWorkerPoint { BeforeRead, AfterDone };

struct LoaderWorkerView {
    LoaderJobKind kind;
    const std::string& path; // the file the job reads
    const platform::Event& cancel;
};

// A pause every worker makes at each point, on its own thread; the hook may block.
class ScopedLoaderWorkerPause {
public:
    using Hook = std::function<void(LoaderWorkerPoint, const LoaderWorkerView&)>;
    explicit ScopedLoaderWorkerPause(Hook hook);
    ~ScopedLoaderWorkerPause();
    ScopedLoaderWorkerPause(const ScopedLoaderWorkerPause&) = delete;
    ScopedLoaderWorkerPause& operator=(const ScopedLoaderWorkerPause&) = delete;
};

// Another limit for CancelAndWait's wait than 10000 ms.
class ScopedLoaderWaitLimit {
public:
    explicit ScopedLoaderWaitLimit(std::uint32_t milliseconds);
    ~ScopedLoaderWaitLimit();
    ScopedLoaderWaitLimit(const ScopedLoaderWaitLimit&) = delete;
    ScopedLoaderWaitLimit& operator=(const ScopedLoaderWaitLimit&) = delete;

private:
    std::uint32_t m_previous;
};

// Work that stands in for the series filling's worker (slot 9): an asynchronous Search with
// LoaderJobKind::FillSeries runs it on a worker, which then posts the done message.
class ScopedFillSeriesStandIn {
public:
    using Work = std::function<void(const platform::Event& cancel)>;
    explicit ScopedFillSeriesStandIn(Work work);
    ~ScopedFillSeriesStandIn();
    ScopedFillSeriesStandIn(const ScopedFillSeriesStandIn&) = delete;
    ScopedFillSeriesStandIn& operator=(const ScopedFillSeriesStandIn&) = delete;
};

// Every worker thread fails to start, as when the system has no threads left.
class ScopedLoaderThreadFailure {
public:
    ScopedLoaderThreadFailure();
    ~ScopedLoaderThreadFailure();
    ScopedLoaderThreadFailure(const ScopedLoaderThreadFailure&) = delete;
    ScopedLoaderThreadFailure& operator=(const ScopedLoaderThreadFailure&) = delete;
};
