// Loading a 300-slice 512 x 512 CT series into one view, headless: PrepareStack, then AddImage
// for every slice from a host thread, as the view container's loaders do, measured until the
// first image is shown and until the last item has completed. The anchors are two loops with
// the DICOM toolkit alone that load and render the same files on one thread: one keeps every
// decoded image, as the view's item cache does, the plain one lets each go.
//
// Each side runs in a fresh process of this program ("--side=view|keeping|plain
// --folder=DIR"), the sides alternating, with all processors and then with two (0 and 1); a
// process loads the series three times: the first round meets fresh memory (cold), the later
// ones reuse what the round before gave back (warm). The program prints the medians and the
// view's ratios to both loops.
//
// The series is made from the pixels of pydicom's 693_J2KI.dcm (a real CT slice, decoded with
// OpenJPEG) written as 300 uncompressed slices into a temporary folder.
#include <time.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <sstream>
#include <string>
#include <system_error>
#include <thread>
#include <vector>

#include <QApplication>
#include <QImage>
#include <QPainter>
#include <QWidget>

#include <dcmtk/config/osconfig.h>
#include <dcmtk/dcmdata/dcdatset.h>
#include <dcmtk/dcmdata/dcdeftag.h>
#include <dcmtk/dcmdata/dcdict.h>
#include <dcmtk/dcmdata/dcfilefo.h>
#include <dcmtk/dcmdata/dcuid.h>
#include <dcmtk/dcmimgle/dcmimage.h>

#include "CtSeries.h"
#include "HeadlessRun.h"
#include "Options.h"
#include "view/DIVModule.h"
#include "view/IDicomImageView.h"

using Clock = std::chrono::steady_clock;

namespace {

using bench::Option;

constexpr int kSlices = bench::kCtSeriesSlices;

double MillisecondsSince(Clock::time_point start) {
    return std::chrono::duration<double, std::milli>(Clock::now() - start).count();
}

double CpuMs() {
    timespec t{};
    ::clock_gettime(CLOCK_PROCESS_CPUTIME_ID, &t);
    return static_cast<double>(t.tv_sec) * 1000.0 + static_cast<double>(t.tv_nsec) / 1e6;
}

struct Round {
    double firstMs = 0.0; // until the first image is shown (rendered, for the loops)
    double allMs = 0.0;   // until every slice is loaded
    double cpuMs = 0.0;   // processor time of the whole process meanwhile
};

constexpr int kRounds = 3;

void EmptyItemCache() {
    std::lock_guard lock(g_StackLock);
    DIVGetStackItemCache().clear();
}

// PrepareStack + AddImage (from a host thread) into one view; the events of the view are
// processed on this thread until every item has completed.
Round ViewRound(const std::vector<std::string>& files) {
    EmptyItemCache(); // every slice is decoded, none taken from a previous round
    QWidget host;
    host.resize(600, 600);
    host.show();
    std::unique_ptr<IDicomImageView> view = CreateDicomImageView(RECT{0, 0, 600, 600}, &host);
    QCoreApplication::processEvents();

    Round round;
    const double cpu = CpuMs();
    const Clock::time_point start = Clock::now();
    const IContainerData item("bench", "1.2", "1.2.3", 0);
    view->PrepareStack(&item, static_cast<int>(files.size()), 0, "");
    std::thread hostLoader([&] {
        for (const std::string& file : files) {
            const IImageData image(file.c_str(), "", "");
            view->AddImage(&image);
        }
    });
    while (view->IsEmpty()) {
        QCoreApplication::processEvents(QEventLoop::AllEvents | QEventLoop::WaitForMoreEvents);
    }
    round.firstMs = MillisecondsSince(start);
    while (view->IsLoading() || view->GetStackImageCount() < static_cast<int>(files.size())) {
        QCoreApplication::processEvents(QEventLoop::AllEvents | QEventLoop::WaitForMoreEvents);
    }
    round.allMs = MillisecondsSince(start);
    round.cpuMs = CpuMs() - cpu;
    hostLoader.join();
    view.reset();
    EmptyItemCache();
    return round;
}

// The same files loaded and rendered (8-bit output with the header's window) one after
// another with the DICOM toolkit. With `keep` the decoded images stay in memory until the
// round ends, as the view's item cache keeps them. Empty when a slice cannot be read.
std::optional<Round> LoopRound(const std::vector<std::string>& files, bool keep) {
    std::vector<std::pair<std::unique_ptr<DcmFileFormat>, std::unique_ptr<DicomImage>>> kept;
    Round round;
    const double cpu = CpuMs();
    const Clock::time_point start = Clock::now();
    for (const std::string& file : files) {
        auto dicom = std::make_unique<DcmFileFormat>();
        if (dicom->loadFile(file.c_str(), EXS_Unknown, EGL_withoutGL, 4096).bad()) {
            return std::nullopt;
        }
        auto image = std::make_unique<DicomImage>(
            dicom->getDataset(), dicom->getDataset()->getOriginalXfer(),
            CIF_AcrNemaCompatibility | CIF_MayDetachPixelData, 0, 1);
        image->setWindow(0);
        benchmark::DoNotOptimize(image->getOutputData(8));
        image->deleteOutputData();
        if (round.firstMs == 0.0) {
            round.firstMs = MillisecondsSince(start);
        }
        if (keep) {
            kept.emplace_back(std::move(dicom), std::move(image));
        }
    }
    round.allMs = MillisecondsSince(start);
    round.cpuMs = CpuMs() - cpu;
    for (auto& [dicom, image] : kept) {
        image.reset(); // images before the datasets they read
    }
    return round;
}

// One side in this process: roundCount lines "round <first> <all> <cpu>" on standard output.
// The toolkit's data dictionary is read before the first round on every side, as a running
// viewer has read it long before a series arrives.
int RunSide(int argc, char** argv, const std::string& side, const std::string& folder,
            int roundCount) {
    std::vector<std::string> files;
    for (int i = 0; i < kSlices; ++i) {
        files.push_back(bench::CtSlicePath(folder, i));
    }
    if (!dcmDataDict.isDictionaryLoaded()) {
        std::fprintf(stderr, "no DICOM data dictionary\n");
        return 1;
    }
    std::vector<Round> rounds;
    if (side == "view") {
        ::setenv("QT_QPA_PLATFORM", "offscreen", 0);
        QApplication application(argc, argv);
        DIVInitialize();
        {
            // A running viewer has drawn text long before a series arrives: the font
            // database is read here, not inside the first round's first paint.
            QImage scratch(64, 16, QImage::Format_RGB32);
            QPainter painter(&scratch);
            painter.drawText(0, 12, QStringLiteral("Loading..."));
        }
        for (int i = 0; i < roundCount; ++i) {
            rounds.push_back(ViewRound(files));
        }
        DIVTerminate();
    } else if (side == "keeping" || side == "plain") {
        for (int i = 0; i < roundCount; ++i) {
            const std::optional<Round> round = LoopRound(files, side == "keeping");
            if (!round) {
                std::fprintf(stderr, "cannot read a slice\n");
                return 1;
            }
            rounds.push_back(*round);
        }
    } else {
        std::fprintf(stderr, "unknown side %s\n", side.c_str());
        return 2;
    }
    for (const Round& round : rounds) {
        std::printf("round %.3f %.3f %.3f\n", round.firstMs, round.allMs, round.cpuMs);
    }
    return 0;
}

struct Samples {
    std::vector<double> first, cold, warm, cpuCold, cpuWarm;
};

double Median(std::vector<double> values) {
    if (values.empty()) {
        return 0.0;
    }
    std::sort(values.begin(), values.end());
    const std::size_t mid = values.size() / 2;
    return values.size() % 2 ? values[mid] : (values[mid - 1] + values[mid]) / 2.0;
}

// Adds one process's rounds: the first is cold, the mean of the others warm.
bool Parse(const std::string& output, Samples& samples) {
    std::istringstream lines(output);
    std::vector<Round> rounds;
    std::string word;
    Round round;
    while (lines >> word >> round.firstMs >> round.allMs >> round.cpuMs) {
        if (word == "round") {
            rounds.push_back(round);
        }
    }
    if (rounds.size() < 2) {
        return false;
    }
    samples.first.push_back(rounds[0].firstMs);
    samples.cold.push_back(rounds[0].allMs);
    samples.cpuCold.push_back(rounds[0].cpuMs);
    double warm = 0.0;
    double cpuWarm = 0.0;
    for (std::size_t i = 1; i < rounds.size(); ++i) {
        warm += rounds[i].allMs;
        cpuWarm += rounds[i].cpuMs;
    }
    samples.warm.push_back(warm / static_cast<double>(rounds.size() - 1));
    samples.cpuWarm.push_back(cpuWarm / static_cast<double>(rounds.size() - 1));
    return true;
}

bool Compare(const std::string& folder, int runs, bool twoCores) {
    const std::vector<std::string> sides = {"view", "keeping", "plain"};
    std::map<std::string, Samples> samples;
    for (int run = 0; run < runs; ++run) {
        for (std::size_t k = 0; k < sides.size(); ++k) {
            const std::string& side = sides[(k + static_cast<std::size_t>(run)) % sides.size()];
            const std::optional<std::string> output =
                bench::RunSelf({"--side=" + side, "--folder=" + folder}, twoCores);
            if (!output || !Parse(*output, samples[side])) {
                std::fprintf(stderr, "the %s side failed\n", side.c_str());
                return false;
            }
        }
    }
    const Samples& view = samples["view"];
    const Samples& keeping = samples["keeping"];
    const Samples& plain = samples["plain"];
    std::printf("%s, %d processes per side, medians:\n",
                twoCores ? "two processors (0 and 1)" : "all processors", runs);
    for (const std::string& side : sides) {
        const Samples& s = samples[side];
        std::printf("  %-8s first image %7.1f ms, series %7.1f ms cold, %7.1f ms warm; "
                    "CPU %7.1f ms cold, %7.1f ms warm\n",
                    side.c_str(), Median(s.first), Median(s.cold), Median(s.warm),
                    Median(s.cpuCold), Median(s.cpuWarm));
    }
    std::printf("  series ratio view/keeping %.2f cold, %.2f warm; view/plain %.2f cold, %.2f "
                "warm; CPU view/keeping %.2f cold, %.2f warm\n",
                Median(view.cold) / Median(keeping.cold), Median(view.warm) / Median(keeping.warm),
                Median(view.cold) / Median(plain.cold), Median(view.warm) / Median(plain.warm),
                Median(view.cpuCold) / Median(keeping.cpuCold),
                Median(view.cpuWarm) / Median(keeping.cpuWarm));
    return true;
}

} // namespace

// Without --side: makes the series, runs the sides ("--runs=N" processes each, 5 unless told)
// and prints the comparison; "--make-series=1" only makes the series and prints its folder.
// A side alone: "--side=S --folder=DIR [--rounds=N]".
int main(int argc, char** argv) {
    const std::string side = Option(argc, argv, "side");
    if (!side.empty()) {
        const int rounds = std::atoi(Option(argc, argv, "rounds").c_str());
        return RunSide(argc, argv, side, Option(argc, argv, "folder"),
                       rounds > 0 ? rounds : kRounds);
    }
    const int asked = std::atoi(Option(argc, argv, "runs").c_str());
    const int runs = asked > 0 ? asked : 5;
    const bench::CtSeries series = bench::MakeCtSeries(ZR_PYDICOM_TEST_FILES, "zr-stack-bench");
    if (!series.error.empty()) {
        std::fprintf(stderr, "%s\n", series.error.c_str());
        return 1;
    }
    if (!Option(argc, argv, "make-series").empty()) {
        std::printf("%s\n", series.folder.c_str()); // kept for runs of single sides
        return 0;
    }
    std::printf("%d slices of 512 x 512, each side in fresh processes, alternating\n", kSlices);
    bool good = Compare(series.folder, runs, false) && Compare(series.folder, runs, true);
    std::error_code ignored;
    std::filesystem::remove_all(series.folder, ignored);
    return good ? 0 : 1;
}
