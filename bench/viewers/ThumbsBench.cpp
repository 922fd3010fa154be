// The thumbnail strip, headless, over 1,000 local 512 x 512 CT files (copies of the slices of
// the benchmarks' CT series) shown one button per image:
// - the time the user-interface thread takes to fill the strip with its placeholder buttons;
// - the worker's thumbnails per second, from the end of the filling until the last picture is
//   on its button, against a plain loop of DIVCreatePreviewBitmap over the same files.
// Each side runs in a fresh process of this program, the sides alternating over the rounds;
// the parent prints the medians and the ratio against the goals.
#include <unistd.h>

#include <QApplication>
#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <map>
#include <optional>
#include <string>
#include <vector>

#include "CtSeries.h"
#include "HeadlessRun.h"
#include "Options.h"
#include "Stats.h"
#include "model/CPatientList.h"
#include "tests/viewers/StudyBuilders.h"
#include "view/IDicomImageView.h"
#include "viewers/CAppSettings.h"
#include "viewers/thumbs/CButtonSText.h"
#include "viewers/thumbs/CDicomThumbnailsWnd.h"

using Clock = std::chrono::steady_clock;

namespace {

using bench::Median;
using bench::MsSince;

constexpr int kImages = 1000;
constexpr int kRounds = 7;

// prefix followed by the number (GCC 12 warns wrongly of "literal" + std::to_string at -O3).
std::string Numbered(std::string prefix, int number) {
    prefix += std::to_string(number);
    return prefix;
}

std::string ImagePath(const std::string& folder, int index) {
    return Numbered(folder + "/IM", index) + ".dcm";
}

// Removes the thumbnails an earlier side left, so that every side starts from none.
void RemoveThumbnails(const std::string& folder) {
    std::error_code ignored;
    for (const auto& entry : std::filesystem::directory_iterator(folder, ignored)) {
        if (entry.path().extension() == ".bmp") {
            std::filesystem::remove(entry.path(), ignored);
        }
    }
}

// The strip side: "fill=<ms> rate=<thumbnails per second>"; empty on failure.
std::optional<std::string> MeasureStrip(const std::string& folder) {
    g_bAllSeriesOpen.store(true);
    CPatientList list;
    std::vector<CQNDocument> documents;
    for (int i = 0; i < kImages; ++i) {
        documents.push_back(MakeDocument(CString(Numbered("IM.", i)), "", ImagePath(folder, i)));
    }
    AddStudy(list, "P1", MakeStudy("ST1", "1.2", {MakeSeries("S", "CT", "", documents)}));
    CAppSettings settings;
    CDicomThumbnailsWnd strip;
    strip.m_pSettings = &settings;
    strip.resize(1200, 110);
    strip.show();
    QCoreApplication::processEvents();

    const auto fillStart = Clock::now();
    strip.ShowStudy(list.FindPatientOfStudy("ST1"), list.FindStudy("ST1"), 1, true);
    const double fillMs = MsSince(fillStart);
    const auto buttons = strip.GetButtons();
    if (buttons.size() != static_cast<std::size_t>(kImages)) {
        return std::nullopt;
    }
    const auto workStart = Clock::now();
    const auto deadline = workStart + std::chrono::minutes(5);
    // Pictures arrive in button order: the whole row is looked at once the last has one.
    const auto done = [&] {
        return buttons.back()->GetBitmapId() == 0 &&
               std::all_of(buttons.begin(), buttons.end(),
                           [](const CButtonSText* button) { return button->GetBitmapId() == 0; });
    };
    while (!done()) {
        if (Clock::now() > deadline || !strip.IsWorkerRunning()) {
            QCoreApplication::processEvents();
            if (done()) {
                break;
            }
            return std::nullopt;
        }
        QCoreApplication::processEvents(QEventLoop::WaitForMoreEvents);
    }
    const double workMs = MsSince(workStart);
    char text[128];
    std::snprintf(text, sizeof text, "fill=%.6f rate=%.6f", fillMs, kImages * 1000.0 / workMs);
    return std::string(text);
}

// The plain side: "rate=<previews per second>".
std::optional<std::string> MeasurePlain(const std::string& folder) {
    const auto start = Clock::now();
    for (int i = 0; i < kImages; ++i) {
        if (!DIVCreatePreviewBitmap(CString(ImagePath(folder, i)),
                                    CString(Numbered(folder + "/plain", i) + ".bmp"), 75, nullptr,
                                    nullptr, true)) {
            return std::nullopt;
        }
    }
    char text[64];
    std::snprintf(text, sizeof text, "rate=%.6f", kImages * 1000.0 / MsSince(start));
    return std::string(text);
}

int RunSide(int argc, char** argv, const std::string& side, const std::string& folder) {
    ::setenv("QT_QPA_PLATFORM", "offscreen", 0);
    QApplication application(argc, argv);
    DIVInitialize();
    RemoveThumbnails(folder);
    std::optional<std::string> result = side == "strip"   ? MeasureStrip(folder)
                                        : side == "plain" ? MeasurePlain(folder)
                                                          : std::nullopt;
    DIVTerminate();
    RemoveThumbnails(folder);
    if (!result) {
        std::fprintf(stderr, "the %s side failed\n", side.c_str());
        return 1;
    }
    std::printf("%s\n", result->c_str());
    return 0;
}

// The 1,000 files: the 300 slices of the series, copied round.
bool MakeImages(const std::string& folder) {
    const bench::CtSeries series = bench::MakeCtSeries(ZR_PYDICOM_TEST_FILES, "zr-thumbs-bench-");
    if (!series.error.empty() || series.files.empty()) {
        std::fprintf(stderr, "%s\n", series.error.c_str());
        return false;
    }
    std::error_code error;
    for (int i = 0; i < kImages && !error; ++i) {
        std::filesystem::copy_file(series.files[static_cast<std::size_t>(i) % series.files.size()],
                                   ImagePath(folder, i), error);
    }
    std::error_code ignored;
    std::filesystem::remove_all(series.folder, ignored);
    return !error;
}

} // namespace

int main(int argc, char** argv) {
    const std::string side = bench::Option(argc, argv, "side");
    if (!side.empty()) {
        return RunSide(argc, argv, side, bench::Option(argc, argv, "folder"));
    }
    std::string folder = (std::filesystem::temp_directory_path() / "zr-thumbs-bench-XXXXXX");
    if (!::mkdtemp(folder.data()) || !MakeImages(folder)) {
        std::fprintf(stderr, "cannot make the images\n");
        return 1;
    }
    // glibc's allocator lowers its own trimming and mapping thresholds as a process frees large
    // blocks, so a 512 KB pixel buffer costs a page-faulting fresh mapping in one process and
    // not in another, by what each allocated before (the strip side's widgets made its loop
    // look five times as fast as the plain one). Both sides run with the same fixed thresholds.
    ::setenv("GLIBC_TUNABLES",
             "glibc.malloc.mmap_threshold=33554432:glibc.malloc.trim_threshold=268435456", 1);
    std::map<std::string, std::vector<double>> samples;
    bool failed = false;
    for (int round = 0; round < kRounds && !failed; ++round) {
        for (int k = 0; k < 2 && !failed; ++k) {
            const std::string s = (k + round) % 2 == 0 ? "strip" : "plain";
            const std::optional<std::string> output =
                bench::RunSelf({"--side=" + s, "--folder=" + folder}, false);
            double fill = 0.0;
            double rate = 0.0;
            const bool read =
                output &&
                (s == "strip" ? std::sscanf(output->c_str(), "fill=%lf rate=%lf", &fill, &rate) == 2
                              : std::sscanf(output->c_str(), "rate=%lf", &rate) == 1);
            if (!read) {
                std::fprintf(stderr, "the %s side failed\n", s.c_str());
                failed = true;
                break;
            }
            samples[s + "-rate"].push_back(rate);
            if (s == "strip") {
                samples["fill"].push_back(fill);
            }
        }
    }
    std::error_code ignored;
    std::filesystem::remove_all(folder, ignored);
    if (failed) {
        return 1;
    }
    // The machine's load drifts over a run: the two sides of one round ran back to back, so
    // the median of the rounds' own ratios is the steadier figure.
    std::vector<double> ratios;
    for (std::size_t r = 0; r < samples["strip-rate"].size(); ++r) {
        ratios.push_back(samples["plain-rate"][r] / samples["strip-rate"][r]);
    }
    const double fill = Median(samples["fill"]);
    const double strip = Median(samples["strip-rate"]);
    const double plain = Median(samples["plain-rate"]);
    std::printf("thumbnail strip, %d images (512 x 512 CT), %d processes per side:\n", kImages,
                kRounds);
    std::printf("  buttons with placeholders on the UI thread  %9.3f ms; goal <= 150 ms\n", fill);
    std::printf("  plain DIVCreatePreviewBitmap loop          %9.1f previews/s\n", plain);
    std::printf("  the strip's worker                          %9.1f thumbnails/s = plain / %.2f; "
                "goal: plain / <= 1.25 and >= 100/s\n",
                strip, plain / strip);
    std::printf("  median of the rounds' ratios                plain / %.2f\n", Median(ratios));
    return 0;
}
