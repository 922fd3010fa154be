// Loading a 300-slice 512 x 512 CT series into one view, headless: PrepareStack, then AddImage
// for every slice from a host thread, as the view container's loaders do. Measures the time
// until the first image is shown and until the last item has completed, next to a plain loop
// that loads and renders the same files with the DICOM toolkit on one thread.
//
// The series is made from the pixels of pydicom's 693_J2KI.dcm (a real CT slice, decoded with
// OpenJPEG) written as 300 uncompressed slices into a temporary folder.
#include <benchmark/benchmark.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <map>
#include <memory>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include <QCoreApplication>
#include <QWidget>

#include <dcmtk/config/osconfig.h>
#include <dcmtk/dcmdata/dcdatset.h>
#include <dcmtk/dcmdata/dcdeftag.h>
#include <dcmtk/dcmdata/dcfilefo.h>
#include <dcmtk/dcmdata/dcuid.h>
#include <dcmtk/dcmimgle/dcmimage.h>

#include "CtSlice.h"
#include "HeadlessRun.h"
#include "view/DIVModule.h"
#include "view/IDicomImageView.h"

using Clock = std::chrono::steady_clock;

namespace {

constexpr int kSlices = 300;

struct Series {
    std::string folder;
    std::vector<std::string> files;
    std::string error;
};

// 300 slices of one series, 2.5 mm apart, with the real slice's pixels and header.
Series MakeSeries() {
    Series series;
    const bench::CtSlice source = bench::ReadCtSlice(ZR_PYDICOM_TEST_FILES);
    if (!source.error.empty()) {
        series.error = source.error;
        return series;
    }
    const std::unique_ptr<DcmDataset> uncompressed = bench::UncompressedCopy(source);
    const std::string folder = bench::MakeTempFolder("zr-stack-bench");
    if (folder.empty()) {
        series.error = "cannot make a temporary folder";
        return series;
    }
    series.folder = folder;
    char uid[100];
    const std::string seriesUid = dcmGenerateUniqueIdentifier(uid);
    for (int i = 0; i < kSlices; ++i) {
        DcmDataset slice(*uncompressed);
        slice.putAndInsertString(DCM_SeriesInstanceUID, seriesUid.c_str());
        slice.putAndInsertString(DCM_SOPInstanceUID, dcmGenerateUniqueIdentifier(uid));
        slice.putAndInsertString(DCM_InstanceNumber, std::to_string(i + 1).c_str());
        const std::string z = std::to_string(47.0 - 2.5 * i);
        slice.putAndInsertString(DCM_ImagePositionPatient, ("-122.5\\-112.4\\" + z).c_str());
        slice.putAndInsertString(DCM_SliceLocation, z.c_str());
        char name[32];
        std::snprintf(name, sizeof name, "/CT%04d.dcm", i + 1);
        const std::string file = folder + name;
        DcmFileFormat out(&slice);
        if (out.saveFile(file.c_str(), EXS_LittleEndianExplicit).bad()) {
            series.error = "cannot write " + file;
            return series;
        }
        series.files.push_back(file);
    }
    return series;
}

const Series& TheSeries() {
    static const Series series = MakeSeries();
    return series;
}

double MillisecondsSince(Clock::time_point start) {
    return std::chrono::duration<double, std::milli>(Clock::now() - start).count();
}

void EmptyItemCache() {
    std::lock_guard lock(g_StackLock);
    DIVGetStackItemCache().clear();
}

// PrepareStack + AddImage (from a host thread) into one view; the events of the view are
// processed on this thread until every item has completed.
void ViewStack(benchmark::State& state) {
    const Series& series = TheSeries();
    if (!series.error.empty()) {
        state.SkipWithError(series.error.c_str());
        return;
    }
    double firstTotal = 0.0;
    double allTotal = 0.0;
    for (auto _ : state) {
        EmptyItemCache(); // every slice is decoded, none taken from a previous round
        QWidget host;
        host.resize(600, 600);
        host.show();
        std::unique_ptr<IDicomImageView> view = CreateDicomImageView(RECT{0, 0, 600, 600}, &host);
        QCoreApplication::processEvents();

        const Clock::time_point start = Clock::now();
        const IContainerData item("bench", "1.2", "1.2.3", 0);
        view->PrepareStack(&item, kSlices, 0, "");
        std::thread hostLoader([&] {
            for (const std::string& file : series.files) {
                const IImageData image(file.c_str(), "", "");
                view->AddImage(&image);
            }
        });
        while (view->IsEmpty()) {
            QCoreApplication::processEvents(QEventLoop::AllEvents | QEventLoop::WaitForMoreEvents);
        }
        const double first = MillisecondsSince(start);
        while (view->IsLoading() || view->GetStackImageCount() < kSlices) {
            QCoreApplication::processEvents(QEventLoop::AllEvents | QEventLoop::WaitForMoreEvents);
        }
        const double all = MillisecondsSince(start);
        hostLoader.join();
        state.SetIterationTime(all / 1000.0);
        firstTotal += first;
        allTotal += all;
        view.reset();
    }
    EmptyItemCache();
    const double runs = static_cast<double>(state.iterations());
    state.counters["first_image_ms"] = firstTotal / runs;
    state.counters["all_items_ms"] = allTotal / runs;
}

// The same files loaded and rendered (8-bit output with the header's window) one after
// another with the DICOM toolkit. With `keep` the decoded images stay in memory until the
// round ends, as the view's item cache keeps them.
void LoadAndRender(benchmark::State& state, bool keep) {
    const Series& series = TheSeries();
    if (!series.error.empty()) {
        state.SkipWithError(series.error.c_str());
        return;
    }
    double firstTotal = 0.0;
    double allTotal = 0.0;
    for (auto _ : state) {
        std::vector<std::pair<std::unique_ptr<DcmFileFormat>, std::unique_ptr<DicomImage>>> kept;
        const Clock::time_point start = Clock::now();
        double first = 0.0;
        for (const std::string& file : series.files) {
            auto dicom = std::make_unique<DcmFileFormat>();
            if (dicom->loadFile(file.c_str(), EXS_Unknown, EGL_withoutGL, 4096).bad()) {
                state.SkipWithError("cannot read a slice");
                return;
            }
            auto image = std::make_unique<DicomImage>(
                dicom->getDataset(), dicom->getDataset()->getOriginalXfer(),
                CIF_AcrNemaCompatibility | CIF_MayDetachPixelData, 0, 1);
            image->setWindow(0);
            benchmark::DoNotOptimize(image->getOutputData(8));
            image->deleteOutputData();
            if (first == 0.0) {
                first = MillisecondsSince(start);
            }
            if (keep) {
                kept.emplace_back(std::move(dicom), std::move(image));
            } else {
                image.reset();
            }
        }
        const double all = MillisecondsSince(start);
        state.SetIterationTime(all / 1000.0);
        firstTotal += first;
        allTotal += all;
        state.PauseTiming();
        for (auto& [dicom, image] : kept) {
            image.reset(); // images before the datasets they read
        }
        kept.clear();
        state.ResumeTiming();
    }
    const double runs = static_cast<double>(state.iterations());
    state.counters["first_image_ms"] = firstTotal / runs;
    state.counters["all_items_ms"] = allTotal / runs;
}

void PlainLoop(benchmark::State& state) {
    LoadAndRender(state, false);
}

void PlainLoopKeepingImages(benchmark::State& state) {
    LoadAndRender(state, true);
}

BENCHMARK(ViewStack)->UseManualTime()->Unit(benchmark::kMillisecond)->Iterations(3);
BENCHMARK(PlainLoop)->UseManualTime()->Unit(benchmark::kMillisecond)->Iterations(3);
BENCHMARK(PlainLoopKeepingImages)->UseManualTime()->Unit(benchmark::kMillisecond)->Iterations(3);

// The console report, then the two roads side by side.
class SeriesReporter : public benchmark::ConsoleReporter {
public:
    void ReportRuns(const std::vector<Run>& runs) override {
        ConsoleReporter::ReportRuns(runs);
        for (const Run& run : runs) {
            const auto first = run.counters.find("first_image_ms");
            const auto all = run.counters.find("all_items_ms");
            if (first != run.counters.end() && all != run.counters.end()) {
                m_times[run.run_name.function_name] = {first->second.value, all->second.value};
            }
        }
    }
    void Finalize() override {
        ConsoleReporter::Finalize();
        const auto view = m_times.find("ViewStack");
        const auto plain = m_times.find("PlainLoop");
        const auto keeping = m_times.find("PlainLoopKeepingImages");
        if (view == m_times.end() || plain == m_times.end() || plain->second.second <= 0) {
            return;
        }
        std::printf("%d slices of 512 x 512: view first image %.1f ms, last item %.1f ms; "
                    "plain loop first %.1f ms, all %.1f ms; the view takes %.2f times the "
                    "loop's time\n",
                    kSlices, view->second.first, view->second.second, plain->second.first,
                    plain->second.second, view->second.second / plain->second.second);
        if (keeping != m_times.end() && keeping->second.second > 0) {
            std::printf("the loop keeping every decoded image takes %.1f ms; the view takes "
                        "%.2f times that\n",
                        keeping->second.second, view->second.second / keeping->second.second);
        }
    }

private:
    std::map<std::string, std::pair<double, double>> m_times;
};

} // namespace

int main(int argc, char** argv) {
    SeriesReporter reporter;
    return bench::RunHeadless(argc, argv, reporter,
                              []() -> const std::string& { return TheSeries().folder; });
}
