// The view container with the module's own views, headless:
// - paging a 2 x 2 layout through 100 cached documents (each a copy of pydicom's CT_small.dcm,
//   so that no page finds its images decoded already), a page ending when its four views show
//   their new images, against one view showing one cached document (ShowDocument);
// - stopping 16 per-view loaders in mid-download from the stand-in cloud service's slow route,
//   against stopping one.
// Each side runs in a fresh process of this program, the sides alternating over the rounds;
// the parent prints the medians and the ratios against the goals.
#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <map>
#include <optional>
#include <string>
#include <vector>

#include <unistd.h>

#include <QApplication>
#include <curl/curl.h>

#include "Alternating.h"
#include "HeadlessRun.h"
#include "Options.h"
#include "Stats.h"
#include "sim/rezed-service/RezedService.h"
#include "sources/cache/DocumentDownload.h"
#include "tests/viewers/RecordingFrame.h"
#include "tests/viewers/StudyBuilders.h"
#include "view/IDicomImageView.h"

using Clock = std::chrono::steady_clock;

namespace {

using bench::Median;
using bench::MsSince;

constexpr int kDocuments = 100;
constexpr int kSingleShows = 25;
constexpr int kStopTurns = 5;
constexpr int kRounds = 5;
constexpr const char* kSlowPath = "/docs/slow.dcm";

// prefix followed by the number (GCC 12 warns wrongly of "literal" + std::to_string at -O3).
std::string Numbered(std::string prefix, int number) {
    prefix += std::to_string(number);
    return prefix;
}

// Processes events until done holds; false after 60 s.
bool WaitUntil(const std::function<bool()>& done) {
    const auto deadline = Clock::now() + std::chrono::seconds(60);
    while (!done()) {
        if (Clock::now() > deadline) {
            return false;
        }
        QCoreApplication::processEvents(QEventLoop::AllEvents, 1);
    }
    return true;
}

// The view shows the image of that SOP Instance UID, decoded.
bool Shows(IDicomImageView* view, const CString& uid) {
    const IImageData* image = view->GetImageData(-1);
    return image && image->m_strSOPInstanceUID.str() == uid.str() && !view->IsLoading() &&
           !view->IsEmpty();
}

// Copies of the source named "<folder>/<prefix><i>.dcm".
std::vector<CQNDocument> CopyDocuments(const std::string& folder, const std::string& prefix,
                                       int count) {
    std::vector<CQNDocument> documents;
    for (int i = 1; i <= count; ++i) {
        const std::string path = Numbered(folder + "/" + prefix, i) + ".dcm";
        std::filesystem::copy_file(std::string(ZR_PYDICOM_TEST_FILES) + "/CT_small.dcm", path,
                                   std::filesystem::copy_options::overwrite_existing);
        documents.push_back(MakeDocument(CString(Numbered(prefix + ".", i)), "", path));
    }
    return documents;
}

struct Host {
    CPatientList list;
    RecordingFrame frame;
    TestContainer container;
    Host(int views, int layout) {
        container.m_pFrame = &frame;
        container.m_pPatientList = &list;
        frame.container = &container;
        container.resize(800, 600);
        container.show();
        container.m_nLayout = layout;
        const RECT rect{0, 0, 800, 600};
        container.SetLayout(views, &rect);
    }
};

// The median time of one page: from the command until the four views show their images.
std::optional<double> MeasurePages(const std::string& folder) {
    Host host(4, 2);
    AddStudy(host.list, "P1",
             MakeStudy("ST1", "1.2",
                       {MakeSeries("S", "CT", "", CopyDocuments(folder, "S", kDocuments))}));
    const auto pageShown = [&](int first) {
        for (int i = 0; i < 4; ++i) {
            if (!Shows(host.container.GetView(i), CString(Numbered("S.", first + i)))) {
                return false;
            }
        }
        return true;
    };
    if (host.container.OpenItemInView("ST1", "", false) != 1 ||
        !WaitUntil([&] { return pageShown(1); })) {
        return std::nullopt;
    }
    std::vector<double> samples;
    for (int first = 5; first <= kDocuments; first += 4) {
        const auto start = Clock::now();
        host.container.ShowNextImageSet();
        if (!WaitUntil([&] { return pageShown(first); })) {
            return std::nullopt;
        }
        samples.push_back(MsSince(start));
    }
    return Median(samples);
}

// The median time of one view showing one cached document.
std::optional<double> MeasureSingle(const std::string& folder) {
    Host host(1, 0);
    AddStudy(host.list, "P1",
             MakeStudy("ST1", "1.2",
                       {MakeSeries("O", "CT", "", CopyDocuments(folder, "O", kSingleShows))}));
    CQNSeries* series = host.list.FindSeries("O");
    IDicomImageView* view = host.container.GetView(0);
    std::vector<double> samples;
    for (CQNDocument& document : series->m_Documents) {
        const IContainerData item("P1", "1.2", "O", document.m_strSOPInstanceUID, 0);
        const auto start = Clock::now();
        host.container.ShowDocument(&document, &item, view);
        if (!WaitUntil([&] { return Shows(view, document.m_strSOPInstanceUID); })) {
            return std::nullopt;
        }
        samples.push_back(MsSince(start));
    }
    return Median(samples);
}

// The median time of StopImageSetLoaders with `loaders` loaders held by the slow route.
std::optional<double> MeasureStop(int loaders) {
    rezed::RezedService service;
    if (!service.Start()) {
        return std::nullopt;
    }
    service.AddDocument(kSlowPath, std::string(ZR_PYDICOM_TEST_FILES) + "/CT_small.dcm");
    rezed::Fault slow;
    slow.bodyPause = std::chrono::seconds(60);
    service.SetFault(kSlowPath, slow);
    std::vector<double> samples;
    for (int turn = 0; turn < kStopTurns; ++turn) {
        Host host(loaders, 0);
        host.container.m_bStackMode = true;
        std::vector<CQNSeries> series;
        for (int i = 0; i < loaders; ++i) {
            const std::string uid = Numbered("S", i);
            CQNDocument document =
                MakeDocument(CString(uid + ".1"), "", service.BaseAddress() + kSlowPath);
            document.m_strKey = Numbered(Numbered("bench-", ::getpid()) + "-", turn) + "-" + uid;
            series.push_back(MakeSeries(CString(uid), "CT", "", {document}));
        }
        AddStudy(host.list, "P1", MakeStudy("ST1", "1.2", std::move(series)));
        service.ClearRequests();
        // The stop is timed once every loader is blocked: one in the transfer, the others on the
        // files lock.
        std::atomic<int> lockWaits{0};
        const ScopedFilesLockWaitHook hook([&lockWaits] { ++lockWaits; });
        for (int i = 0; i < loaders; ++i) {
            const CString uid(Numbered("S", i));
            const IContainerData item("P1", "1.2", uid, 0);
            host.container.LoadSeriesIntoView(host.container.GetView(i), &item,
                                              host.list.FindSeries(uid), false);
        }
        if (host.container.CountImageSetLoaders() != loaders ||
            !WaitUntil([&] { return !service.Requests().empty() && lockWaits == loaders - 1; })) {
            return std::nullopt;
        }
        const auto start = Clock::now();
        host.container.StopImageSetLoaders();
        samples.push_back(MsSince(start));
        if (host.container.CountImageSetLoaders() != 0) {
            return std::nullopt;
        }
    }
    return Median(samples);
}

// A child: one side measured, "ms=<median>" printed.
int RunSide(int argc, char** argv, const std::string& side, const std::string& folder) {
    ::setenv("QT_QPA_PLATFORM", "offscreen", 0);
    QApplication application(argc, argv);
    curl_global_init(CURL_GLOBAL_DEFAULT); // before any loader thread downloads
    DIVInitialize();
    std::optional<double> ms;
    if (side == "page") {
        ms = MeasurePages(folder);
    } else if (side == "single") {
        ms = MeasureSingle(folder);
    } else if (side == "stop16") {
        ms = MeasureStop(16);
    } else if (side == "stop1") {
        ms = MeasureStop(1);
    }
    DIVTerminate();
    curl_global_cleanup();
    if (!ms) {
        std::fprintf(stderr, "the %s side failed\n", side.c_str());
        return 1;
    }
    std::printf("ms=%.6f\n", *ms);
    return 0;
}

// A fresh folder for the document copies; empty when it cannot be made.
std::string MakeFolder() {
    std::string pattern = (std::filesystem::temp_directory_path() / "zr-container-bench-XXXXXX");
    return ::mkdtemp(pattern.data()) ? pattern : std::string();
}

} // namespace

int main(int argc, char** argv) {
    const std::string side = bench::Option(argc, argv, "side");
    if (!side.empty()) {
        return RunSide(argc, argv, side, bench::Option(argc, argv, "folder"));
    }
    const std::string folder = MakeFolder();
    if (folder.empty()) {
        std::fprintf(stderr, "cannot make a temporary folder\n");
        return 1;
    }
    const auto runs = bench::RunAlternating(
        {"page", "single", "stop16", "stop1"}, kRounds, [&folder](const std::string& which) {
            return bench::RunSelf({"--side=" + which, "--folder=" + folder}, false);
        });
    std::error_code ignored;
    std::filesystem::remove_all(folder, ignored);
    if (!runs) {
        return 1;
    }
    std::map<std::string, std::vector<double>> samples = *runs;
    const double page = Median(samples["page"]);
    const double single = Median(samples["single"]);
    const double stop16 = Median(samples["stop16"]);
    const double stop1 = Median(samples["stop1"]);
    std::printf("view container, %d processes per side:\n", kRounds);
    std::printf("  one view shows one cached document  %8.3f ms\n", single);
    std::printf("  a 2x2 page of cached documents       %8.3f ms = %.2f x (4 x one view); "
                "goal <= 1.25 and < 50 ms\n",
                page, page / (4.0 * single));
    std::printf("  stop of one loader in mid-download   %8.3f ms\n", stop1);
    std::printf("  stop of 16 loaders in mid-download   %8.3f ms = %.2f x one loader's stop; "
                "goal <= 2 and < 200 ms\n",
                stop16, stop16 / stop1);
    return 0;
}
