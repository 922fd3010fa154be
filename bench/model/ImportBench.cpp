// Importing a folder of 1,000 CT files (four 300-slice series of the shared CT series maker,
// 1,000 of their files in one folder) into the patient list with ScanDicomFolderTree, without
// a cancel event, against a plain DCMTK loop that loads each file of the folder the same way
// (large values left in the file) and reads nothing more. Each side runs in a fresh process
// of this program, the sides alternating over the rounds; the parent prints files per second
// and the ratio against the goal.
#include <algorithm>
#include <chrono>
#include <cstdio>
#include <filesystem>
#include <map>
#include <optional>
#include <string>
#include <vector>

#include <dirent.h>
#include <unistd.h>

#include <dcmtk/dcmdata/dcfilefo.h>

#include "CtSeries.h"
#include "HeadlessRun.h"
#include "Options.h"
#include "Stats.h"
#include "model/CPatientList.h"
#include "model/dicom/FolderImport.h"
#include "platform/Messages.h"

using Clock = std::chrono::steady_clock;

namespace {

using bench::Median;
using bench::MsSince;

constexpr int kFiles = 1000;
constexpr int kRounds = 7;
constexpr Uint32 kMaxReadLength = 4096;

// The files of the folder, in directory order.
std::vector<std::string> FolderFiles(const std::string& folder) {
    std::vector<std::string> files;
    if (DIR* dir = ::opendir(folder.c_str())) {
        while (const dirent* entry = ::readdir(dir)) {
            if (entry->d_name[0] != '.') {
                files.push_back(folder + "/" + entry->d_name);
            }
        }
        ::closedir(dir);
    }
    return files;
}

std::optional<double> MeasureImport(const std::string& folder) {
    CPatientList list;
    const auto start = Clock::now();
    ScanDicomFolderTree(list, folder.c_str(), {}, 0, nullptr, 0);
    const double ms = MsSince(start);
    if (list.GetDocuments().size() != static_cast<std::size_t>(kFiles)) {
        return std::nullopt;
    }
    return ms;
}

std::optional<double> MeasurePlain(const std::string& folder) {
    const auto start = Clock::now();
    int loaded = 0;
    for (const std::string& file : FolderFiles(folder)) {
        DcmFileFormat format;
        if (format.loadFile(file.c_str(), EXS_Unknown, EGL_noChange, kMaxReadLength, ERM_autoDetect)
                .good()) {
            ++loaded;
        }
    }
    const double ms = MsSince(start);
    if (loaded != kFiles) {
        return std::nullopt;
    }
    return ms;
}

// One folder of kFiles slices taken from as many series as needed; empty on failure.
std::string MakeFolder() {
    const std::string folder =
        (std::filesystem::temp_directory_path() / "zr-import-bench").string() +
        std::to_string(::getpid());
    std::error_code error;
    std::filesystem::create_directory(folder, error);
    int made = 0;
    while (!error && made < kFiles) {
        const bench::CtSeries series = bench::MakeCtSeries(ZR_PYDICOM_TEST_FILES, "zr-import-");
        if (!series.error.empty()) {
            std::fprintf(stderr, "%s\n", series.error.c_str());
            error = std::make_error_code(std::errc::io_error);
            break;
        }
        for (const std::string& file : series.files) {
            if (made < kFiles) {
                char name[32];
                std::snprintf(name, sizeof(name), "/CT%05d.dcm", ++made);
                std::filesystem::rename(file, folder + name, error);
            }
        }
        std::filesystem::remove_all(series.folder);
    }
    if (error) {
        std::filesystem::remove_all(folder, error);
        return std::string();
    }
    return folder;
}

} // namespace

int main(int argc, char** argv) {
    const std::string side = bench::Option(argc, argv, "side");
    if (!side.empty()) {
        const std::string folder = bench::Option(argc, argv, "folder");
        const std::optional<double> ms =
            side == "import" ? MeasureImport(folder) : MeasurePlain(folder);
        if (!ms) {
            std::fprintf(stderr, "the %s side failed\n", side.c_str());
            return 1;
        }
        std::printf("ms=%.6f\n", *ms);
        return 0;
    }
    const std::string folder = MakeFolder();
    if (folder.empty()) {
        std::fprintf(stderr, "cannot make the CT files\n");
        return 1;
    }
    // --make-only: the folder is kept and named, for profiling one side by hand.
    if (!bench::Option(argc, argv, "make-only").empty()) {
        std::printf("%s\n", folder.c_str());
        return 0;
    }
    const std::vector<std::string> sides = {"import", "plain"};
    std::map<std::string, std::vector<double>> samples;
    int status = 0;
    for (int round = 0; round < kRounds && status == 0; ++round) {
        for (std::size_t k = 0; k < sides.size(); ++k) {
            const std::string& s = sides[(k + static_cast<std::size_t>(round)) % sides.size()];
            const std::optional<std::string> output =
                bench::RunSelf({"--side=" + s, "--folder=" + folder}, false);
            double ms = 0.0;
            if (!output || std::sscanf(output->c_str(), "ms=%lf", &ms) != 1) {
                std::fprintf(stderr, "the %s side failed\n", s.c_str());
                status = 1;
                break;
            }
            samples[s].push_back(ms);
        }
    }
    std::error_code ignored;
    std::filesystem::remove_all(folder, ignored);
    if (status != 0) {
        return status;
    }
    const double import = Median(samples["import"]);
    const double plain = Median(samples["plain"]);
    std::printf("folder import of %d CT files, %d processes per side:\n", kFiles, kRounds);
    std::printf("  plain DCMTK loadFile loop     %8.1f ms  %8.0f files/s\n", plain,
                kFiles * 1000.0 / plain);
    std::printf("  ScanDicomFolderTree           %8.1f ms  %8.0f files/s = %.2f x the plain loop; "
                "goal <= 1.3\n",
                import, kFiles * 1000.0 / import, import / plain);
    return 0;
}
