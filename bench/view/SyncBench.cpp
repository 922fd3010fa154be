// One window/level move in synchronised views: sixteen views in a 4 x 4 grid (then four,
// 2 x 2), each showing the 512 x 512 16-bit CT slice at 100 % in its own 560 x 560 client as
// view_render_bench does, all held by a dispatching container. The active view takes the new
// window and reports it (kind 3); every other view applies it; the move ends when every view's
// back buffer is painted (a view renders its scaled copy when it paints after a window change). The
// same change in a single view, and DCMTK's windowing alone (setWindow and getOutputData) for the
// share it takes.
//
// Each side runs in a fresh process of this program, the sides alternating over the rounds;
// the parent prints the medians and the ratios against the single view of the same rounds.
#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <map>
#include <memory>
#include <optional>
#include <sstream>
#include <string>
#include <vector>

#include <QApplication>
#include <QWidget>

#include <dcmtk/config/osconfig.h>
#include <dcmtk/dcmdata/dcfilefo.h>
#include <dcmtk/dcmimgle/dcmimage.h>

#include "CtSlice.h"
#include "DispatchingContainer.h"
#include "HeadlessRun.h"
#include "Options.h"
#include "Stats.h"
#include "view/DIVSyncEvent.h"
#include "view/IDicomImageView.h"
#include "view/window/CDicomImageView.h"
#include "view/window/DIVFrame.h"

using Clock = std::chrono::steady_clock;

namespace {

using bench::Median;

constexpr int kSide = 560;      // one view's client
constexpr int kIterations = 60; // window changes per process
constexpr int kRounds = 9;      // processes per side: the medians steady under other load
constexpr double kCenters[2] = {40.0, 60.0};
constexpr double kWidths[2] = {400.0, 350.0};

// The slice written uncompressed into folder; empty on success, else why not.
std::string WriteSlice(const std::string& file) {
    const bench::CtSlice source = bench::ReadCtSlice(ZR_PYDICOM_TEST_FILES);
    if (!source.error.empty()) {
        return source.error;
    }
    DcmFileFormat out(bench::UncompressedCopy(source).get());
    return out.saveFile(file.c_str(), EXS_LittleEndianExplicit).good() ? std::string()
                                                                       : "cannot write " + file;
}

struct Figures {
    double totalMs = 0.0; // the move until every view is painted
    double syncMs = 0.0;  // until every view has taken the window (the synchronisation)
};

// views views of the slice, synchronised; the medians of one move.
std::optional<Figures> MeasureViews(const std::string& file, int views) {
    const int columns = views == 1 ? 1 : (views == 4 ? 2 : 4);
    QWidget host;
    host.resize(columns * kSide, columns * kSide);
    host.show();
    DispatchingContainer container;
    std::vector<std::unique_ptr<IDicomImageView>> list;
    for (int i = 0; i < views; ++i) {
        const long x = static_cast<long>(i % columns) * kSide;
        const long y = static_cast<long>(i / columns) * kSide;
        list.push_back(CreateDicomImageView(RECT{x, y, x + kSide, y + kSide}, &host));
        list.back()->SetContainer(&container);
        container.AddView(list.back().get());
    }
    const IContainerData item("bench", "1.2", "1.2.3", 0);
    const IImageData image(file.c_str(), "", "");
    for (auto& view : list) {
        view->LoadImage(&item, &image, FALSE, "");
    }
    const auto deadline = Clock::now() + std::chrono::seconds(60);
    const auto loading = [&] {
        return std::any_of(list.begin(), list.end(),
                           [](const auto& v) { return v->IsLoading() || v->IsEmpty(); });
    };
    while (loading() && Clock::now() < deadline) {
        QCoreApplication::processEvents(QEventLoop::AllEvents, 10);
    }
    std::vector<CDicomImageView*> windows;
    for (auto& view : list) {
        CDicomImageView& window = dynamic_cast<DIVFrame&>(*view).ImageView();
        if (view->IsEmpty() || window.Settings().zoom != 1.0) {
            std::fprintf(stderr, "the slice is not shown at 100 %%\n");
            return std::nullopt;
        }
        windows.push_back(&window);
    }
    CDicomImageView& active = *windows.front();
    container.Reset();
    std::vector<double> samples;
    std::vector<double> syncSamples;
    for (int turn = 0; turn < kIterations; ++turn) {
        const double center = kCenters[turn % 2];
        const double width = kWidths[turn % 2];
        const auto start = Clock::now();
        // What a window/level drag step does in the active view.
        active.Settings().windowCenter = center;
        active.Settings().windowWidth = width;
        active.ApplyWindow(center, width);
        DIVSyncEvent event;
        event.sender = active.SelfInterface();
        event.kind = DIVSyncEvent::kWindowLevel;
        event.windowCenter = center;
        event.windowWidth = width;
        active.ReportViewEvent(&event, FALSE);
        const auto synchronised = Clock::now();
        for (CDicomImageView* window : windows) {
            const QImage& painted = window->PaintBackBuffer();
            if (painted.isNull()) {
                return std::nullopt;
            }
        }
        const auto painted = Clock::now();
        samples.push_back(std::chrono::duration<double, std::milli>(painted - start).count());
        syncSamples.push_back(
            std::chrono::duration<double, std::milli>(synchronised - start).count());
    }
    // Every view took every change exactly once.
    for (CDicomImageView* window : windows) {
        if (window->Settings().windowCenter != kCenters[(kIterations - 1) % 2]) {
            std::fprintf(stderr, "a view did not follow\n");
            return std::nullopt;
        }
    }
    if (container.CallsOf("SynchronizeViews").size() != static_cast<std::size_t>(kIterations)) {
        std::fprintf(stderr, "a view reported back\n");
        return std::nullopt;
    }
    list.clear();
    return Figures{Median(samples), Median(syncSamples)};
}

std::optional<double> MeasureDcmtk(const std::string& file) {
    DicomImage image(file.c_str());
    if (image.getStatus() != EIS_Normal) {
        return std::nullopt;
    }
    std::vector<double> samples;
    for (int turn = 0; turn < kIterations; ++turn) {
        const auto start = Clock::now();
        image.setWindow(kCenters[turn % 2], kWidths[turn % 2]);
        if (!image.getOutputData(8, 0, 0)) {
            return std::nullopt;
        }
        samples.push_back(std::chrono::duration<double, std::milli>(Clock::now() - start).count());
    }
    return Median(samples);
}

// A child: one side measured, "ms=<median> sync=<median>" printed.
int RunSide(int argc, char** argv, const std::string& side, const std::string& file) {
    ::setenv("QT_QPA_PLATFORM", "offscreen", 0);
    QApplication application(argc, argv);
    DIVInitialize();
    std::optional<Figures> figures;
    if (side == "dcmtk") {
        if (const std::optional<double> ms = MeasureDcmtk(file)) {
            figures = Figures{*ms, *ms};
        }
    } else {
        figures = MeasureViews(file, std::atoi(side.c_str()));
    }
    DIVTerminate();
    if (!figures) {
        return 1;
    }
    std::printf("ms=%.6f sync=%.6f\n", figures->totalMs, figures->syncMs);
    return 0;
}

} // namespace

int main(int argc, char** argv) {
    const std::string side = bench::Option(argc, argv, "side");
    if (!side.empty()) {
        return RunSide(argc, argv, side, bench::Option(argc, argv, "file"));
    }
    const std::string folder = bench::MakeTempFolder("zr-sync-bench");
    if (folder.empty()) {
        std::fprintf(stderr, "cannot make a temporary folder\n");
        return 1;
    }
    const std::string file = folder + "/CT0001.dcm";
    const std::string error = WriteSlice(file);
    if (!error.empty()) {
        std::fprintf(stderr, "%s\n", error.c_str());
        return 1;
    }
    const std::vector<std::string> sides = {"1", "16", "4", "dcmtk"};
    std::map<std::string, std::vector<double>> samples;
    std::map<std::string, std::vector<double>> syncs;
    for (int round = 0; round < kRounds; ++round) {
        for (std::size_t k = 0; k < sides.size(); ++k) {
            const std::string& s = sides[(k + static_cast<std::size_t>(round)) % sides.size()];
            const std::optional<std::string> output =
                bench::RunSelf({"--side=" + s, "--file=" + file}, false);
            double ms = 0.0;
            double sync = 0.0;
            if (!output || std::sscanf(output->c_str(), "ms=%lf sync=%lf", &ms, &sync) != 2) {
                std::fprintf(stderr, "the %s side failed\n", s.c_str());
                return 1;
            }
            samples[s].push_back(ms);
            syncs[s].push_back(sync);
        }
    }
    std::error_code ignored;
    std::filesystem::remove_all(folder, ignored);
    const double one = Median(samples["1"]);
    const double sixteen = Median(samples["16"]);
    const double four = Median(samples["4"]);
    const double dcmtk = Median(samples["dcmtk"]);
    std::printf("window/level move, %d processes per side, medians of %d moves each:\n", kRounds,
                kIterations);
    std::printf("  one view              %8.3f ms (DCMTK windowing %.0f %%)\n", one,
                100.0 * dcmtk / one);
    std::printf("  16 views 4x4 in sync  %8.3f ms = %.2f x one view, %.2f x (16 x one view); "
                "goal <= 1.2 (DCMTK windowing %.0f %%)\n",
                sixteen, sixteen / one, sixteen / (16.0 * one), 100.0 * 16.0 * dcmtk / sixteen);
    std::printf("  4 views 2x2 in sync   %8.3f ms = %.2f x one view, %.2f x (4 x one view); "
                "goal <= 1.2 (DCMTK windowing %.0f %%)\n",
                four, four / one, four / (4.0 * one), 100.0 * 4.0 * dcmtk / four);
    std::printf("  of which every view taking the window: one %.3f ms, 16 views %.3f ms, "
                "4 views %.3f ms\n",
                Median(syncs["1"]), Median(syncs["16"]), Median(syncs["4"]));
    std::printf("  DCMTK setWindow + getOutputData alone %8.3f ms\n", dcmtk);
    return 0;
}
