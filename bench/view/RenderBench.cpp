// One window/level change of a 512 x 512 16-bit CT slice in a shown view, from the new window
// to the new back buffer (the window set on the images, the bitmap rendered again, the whole
// view painted), next to the same change with the DICOM toolkit alone (setWindow and
// getOutputData).
//
// The slice holds the pixels of pydicom's 693_J2KI.dcm (a real CT slice, decoded with
// OpenJPEG), written uncompressed into a temporary folder.
#include <benchmark/benchmark.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include <QCoreApplication>
#include <QWidget>

#include <dcmtk/config/osconfig.h>
#include <dcmtk/dcmdata/dcdatset.h>
#include <dcmtk/dcmdata/dcdeftag.h>
#include <dcmtk/dcmdata/dcfilefo.h>
#include <dcmtk/dcmimgle/dcmimage.h>

#include "CtSlice.h"
#include "HeadlessRun.h"
#include "view/DIVModule.h"
#include "view/IDicomImageView.h"
#include "view/window/CDicomImageView.h"
#include "view/window/DIVFrame.h"

using Clock = std::chrono::steady_clock;

namespace {

// error is empty on success; folder is set once made, so it can be handed over even when the write
// fails.
struct Slice {
    std::string folder;
    std::string file;
    std::string error;
};

Slice MakeSlice() {
    Slice slice;
    // A read error is passed on unchanged, and no folder is made.
    const bench::CtSlice source = bench::ReadCtSlice(ZR_PYDICOM_TEST_FILES);
    if (!source.error.empty()) {
        slice.error = source.error;
        return slice;
    }
    slice.folder = bench::MakeTempFolder("zr-render-bench");
    if (slice.folder.empty()) {
        slice.error = "cannot make a temporary folder";
        return slice;
    }
    slice.file = slice.folder + "/CT0001.dcm";
    // The slice is saved as explicit little endian, so both benchmarks read uncompressed pixels.
    DcmFileFormat out(bench::UncompressedCopy(source).get());
    if (out.saveFile(slice.file.c_str(), EXS_LittleEndianExplicit).bad()) {
        slice.error = "cannot write " + slice.file;
    }
    return slice;
}

const Slice& TheSlice() {
    // Built once, on first use, and shared by both benchmarks and by main's folder lambda; C++
    // makes this initialisation thread-safe.
    static const Slice slice = MakeSlice();
    return slice;
}

// Two windows taken in turn, so that every change renders anew.
constexpr double kCenters[2] = {40.0, 60.0};
// Paired by index with kCenters: turn 0 uses 40/400 and turn 1 uses 60/350.
constexpr double kWidths[2] = {400.0, 350.0};

void ViewWindowChange(benchmark::State& state) {
    const Slice& slice = TheSlice();
    if (!slice.error.empty()) {
        state.SkipWithError(slice.error.c_str());
        return;
    }
    QWidget host;
    host.resize(560, 560);
    host.show();
    std::unique_ptr<IDicomImageView> view = CreateDicomImageView(RECT{0, 0, 560, 560}, &host);
    // frame is used below without a null check, so the view made here must be a DIVFrame.
    auto* frame = dynamic_cast<DIVFrame*>(view.get());
    const IContainerData item("bench", "1.2", "1.2.3", 0);
    const IImageData image(slice.file.c_str(), "", "");
    view->LoadImage(&item, &image, FALSE, "");
    // Events are pumped in 10 ms slices for up to 60 seconds, until loading ends and an image is
    // shown.
    const auto deadline = Clock::now() + std::chrono::seconds(60);
    while ((view->IsLoading() || view->IsEmpty()) && Clock::now() < deadline) {
        QCoreApplication::processEvents(QEventLoop::AllEvents, 10);
    }
    CDicomImageView& window = frame->ImageView();
    // The figures only compare when the view shows the slice at zoom 1.0.
    if (view->IsEmpty() || window.Settings().zoom != 1.0) {
        state.SkipWithError("the slice is not shown at 100 %");
        return;
    }
    double applyMs = 0.0;
    double paintMs = 0.0;
    int turn = 0;
    for (auto _ : state) {
        // The window alternates, so no iteration asks for the window already set.
        const double center = kCenters[turn % 2];
        const double width = kWidths[turn % 2];
        ++turn;
        const auto start = Clock::now();
        // The settings and ApplyWindow get the same centre and width.
        window.Settings().windowCenter = center;
        window.Settings().windowWidth = width;
        window.ApplyWindow(center, width);
        // The scaled copy is rendered when it is read (painting reads it first).
        benchmark::DoNotOptimize(window.ScaledBitmap().constBits());
        const auto rendered = Clock::now();
        benchmark::DoNotOptimize(window.PaintBackBuffer().constBits());
        const auto painted = Clock::now();
        applyMs += std::chrono::duration<double, std::milli>(rendered - start).count();
        paintMs += std::chrono::duration<double, std::milli>(painted - rendered).count();
        // With manual time, the reported time is render plus paint, given in seconds.
        state.SetIterationTime(std::chrono::duration<double>(painted - start).count());
    }
    // Per-iteration averages in ms, read back by WindowReporter to split the view's time.
    state.counters["render_ms"] = applyMs / state.iterations();
    state.counters["paint_ms"] = paintMs / state.iterations();
    view.reset();
}
BENCHMARK(ViewWindowChange)->UseManualTime()->Unit(benchmark::kMillisecond)->Iterations(200);

void DcmtkWindowChange(benchmark::State& state) {
    const Slice& slice = TheSlice();
    if (!slice.error.empty()) {
        state.SkipWithError(slice.error.c_str());
        return;
    }
    // The file is decoded once, outside the loop, so each iteration measures only setWindow and
    // the 8-bit output.
    DicomImage image(slice.file.c_str());
    if (image.getStatus() != EIS_Normal) {
        state.SkipWithError("DCMTK cannot read the slice");
        return;
    }
    int turn = 0;
    for (auto _ : state) {
        const auto start = Clock::now();
        image.setWindow(kCenters[turn % 2], kWidths[turn % 2]);
        ++turn;
        // 8 bits per sample, frame 0, planar configuration 0.
        benchmark::DoNotOptimize(image.getOutputData(8, 0, 0));
        state.SetIterationTime(std::chrono::duration<double>(Clock::now() - start).count());
    }
}
BENCHMARK(DcmtkWindowChange)->UseManualTime()->Unit(benchmark::kMillisecond)->Iterations(200);

// The console report, then the two side by side.
class WindowReporter : public benchmark::ConsoleReporter {
public:
    // Keeps each benchmark's adjusted real time, in the milliseconds set by Unit, and its
    // counters, keyed by function name for Finalize.
    void ReportRuns(const std::vector<Run>& runs) override {
        ConsoleReporter::ReportRuns(runs);
        for (const Run& run : runs) {
            Figures& figures = m_figures[run.run_name.function_name];
            figures.totalMs = run.GetAdjustedRealTime();
            for (const char* name : {"render_ms", "paint_ms"}) {
                const auto found = run.counters.find(name);
                if (found != run.counters.end()) {
                    (std::string(name) == "render_ms" ? figures.renderMs : figures.paintMs) =
                        found->second.value;
                }
            }
        }
    }
    void Finalize() override {
        ConsoleReporter::Finalize();
        const auto view = m_figures.find("ViewWindowChange");
        const auto dcmtk = m_figures.find("DcmtkWindowChange");
        // Nothing is printed unless both runs reported and DCMTK's time is positive, which the
        // division below needs.
        if (view == m_figures.end() || dcmtk == m_figures.end() || dcmtk->second.totalMs <= 0) {
            return;
        }
        std::printf("window/level change of a 512 x 512 slice: view %.3f ms (render %.3f ms, "
                    "back buffer %.3f ms); DCMTK alone %.3f ms; the view's rendering takes "
                    "%.2f times DCMTK's\n",
                    view->second.totalMs, view->second.renderMs, view->second.paintMs,
                    dcmtk->second.totalMs, view->second.renderMs / dcmtk->second.totalMs);
    }

private:
    struct Figures {
        double totalMs = 0.0;
        double renderMs = 0.0;
        double paintMs = 0.0;
    };
    std::map<std::string, Figures> m_figures;
};

} // namespace

int main(int argc, char** argv) {
    WindowReporter reporter;
    // The lambda gives RunHeadless the slice's folder, which is made on first use.
    return bench::RunHeadless(argc, argv, reporter,
                              []() -> const std::string& { return TheSlice().folder; });
}
