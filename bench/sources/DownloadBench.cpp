// Downloading a 300-slice 512 x 512 CT series from the stand-in cloud service into an empty
// document cache through DownloadFile, one file after the other as the view container's loader
// does, beside the anchor: a plain libcurl loop that opens one new connection per file and
// writes each answer to its file.
//
// The series is made from the real CT slice (bench/common/CtSeries.h) and served by the
// stand-in service in this process on a loopback port. Each side runs in a fresh process of
// this program ("--side=cache|curl --base=URL --series=FOLDER"), with a fresh private temporary
// folder, so the cache starts empty; the sides alternate, and which goes first changes every
// round. The program prints each round and the median files per second of each side with
// their ratio; a side fails when a file is missing or short after its run.
#include <curl/curl.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <system_error>
#include <vector>

#include "CtSeries.h"
#include "CtSlice.h"
#include "Options.h"
#include "Stats.h"
#include "model/CQNDocument.h"
#include "sim/rezed-service/RezedService.h"
#include "sources/cache/DocumentCache.h"
#include "sources/cache/DocumentDownload.h"

using Clock = std::chrono::steady_clock;

namespace {

using bench::Median;

using bench::Option;

constexpr int kFiles = bench::kCtSeriesSlices;

std::string DocumentName(int index) {
    char name[32];
    std::snprintf(name, sizeof name, "CT%04d", index + 1);
    return name;
}

std::string DocumentUrl(const std::string& base, int index) {
    return base + "/docs/" + DocumentName(index) + ".dcm";
}

// Every file through the document cache, as a loader fetches a study's images.
bool CacheSide(const std::string& base) {
    for (int i = 0; i < kFiles; ++i) {
        CQNDocument document;
        document.m_strKey = DocumentName(i);
        document.m_strType = "DCM";
        document.m_strFilePath = DocumentUrl(base, i);
        const CString local = GetDocumentLocalPath(document);
        if (local.IsEmpty() || !DownloadFile(document.m_strFilePath, local, nullptr)) {
            std::fprintf(stderr, "%s: %s\n", document.m_strFilePath.GetString(),
                         g_strLastDownloadError.c_str());
            return false;
        }
    }
    return true;
}

size_t WriteToFile(char* data, size_t size, size_t count, void* file) {
    return std::fwrite(data, size, count, static_cast<FILE*>(file)) * size;
}

// The anchor: a new easy handle, so a new connection, for every file.
bool CurlSide(const std::string& base) {
    const char* tmp = std::getenv("TMPDIR");
    const std::string folder = std::string(tmp ? tmp : "/tmp") + "/plain";
    std::filesystem::create_directories(folder);
    for (int i = 0; i < kFiles; ++i) {
        const std::string path = folder + "/" + DocumentName(i) + ".dcm";
        FILE* file = std::fopen(path.c_str(), "wb");
        CURL* curl = curl_easy_init();
        if (!file || !curl) {
            return false;
        }
        const std::string url = DocumentUrl(base, i);
        curl_easy_setopt(curl, CURLOPT_URL, url.c_str());
        curl_easy_setopt(curl, CURLOPT_WRITEFUNCTION, WriteToFile);
        curl_easy_setopt(curl, CURLOPT_WRITEDATA, file);
        curl_easy_setopt(curl, CURLOPT_FAILONERROR, 1L);
        const CURLcode code = curl_easy_perform(curl);
        curl_easy_cleanup(curl);
        std::fclose(file);
        if (code != CURLE_OK) {
            std::fprintf(stderr, "%s: %s\n", url.c_str(), curl_easy_strerror(code));
            return false;
        }
    }
    return true;
}

// After the clock stopped: every file of the side is there with its document's size.
bool AllFilesArrived(const std::string& side, const std::string& seriesFolder) {
    const char* tmp = std::getenv("TMPDIR");
    const std::string folder =
        side == "cache" ? GetCacheFolder() : std::string(tmp ? tmp : "/tmp") + "/plain/";
    for (int i = 0; i < kFiles; ++i) {
        const std::string path = folder + DocumentName(i) + ".dcm";
        std::error_code error, sourceError;
        const std::uintmax_t size = std::filesystem::file_size(path, error);
        const std::uintmax_t source =
            std::filesystem::file_size(bench::CtSlicePath(seriesFolder, i), sourceError);
        if (error || sourceError || size != source) {
            std::fprintf(stderr, "%s is missing or of another size\n", path.c_str());
            return false;
        }
    }
    return true;
}

// One side in this process: prints the files per second.
int RunSide(const std::string& side, const std::string& base, const std::string& seriesFolder) {
    const Clock::time_point start = Clock::now();
    const bool ok = side == "cache" ? CacheSide(base) : side == "curl" && CurlSide(base);
    const double seconds = std::chrono::duration<double>(Clock::now() - start).count();
    if (!ok || !AllFilesArrived(side, seriesFolder)) {
        return 1;
    }
    std::printf("%.3f\n", kFiles / seconds);
    return 0;
}

std::string ProgramPath() {
    std::error_code error;
    return std::filesystem::read_symlink("/proc/self/exe", error).string();
}

// Runs one side in a fresh process with a fresh temporary folder; files per second, or a
// negative value on failure.
double RunProcess(const std::string& side, const std::string& base, const std::string& seriesFolder,
                  const std::string& root, int run) {
    const std::string tmp = root + "/" + side + std::to_string(run);
    std::filesystem::create_directories(tmp);
    const std::string command = "TMPDIR='" + tmp + "' '" + ProgramPath() + "' --side=" + side +
                                " --base=" + base + " --series='" + seriesFolder + "'";
    FILE* pipe = ::popen(command.c_str(), "r");
    if (!pipe) {
        return -1.0;
    }
    double filesPerSecond = -1.0;
    if (std::fscanf(pipe, "%lf", &filesPerSecond) != 1) {
        filesPerSecond = -1.0;
    }
    if (::pclose(pipe) != 0) {
        return -1.0;
    }
    std::error_code ignored;
    std::filesystem::remove_all(tmp, ignored);
    return filesPerSecond;
}

} // namespace

// Without --side: makes the series, serves it, runs the sides ("--runs=N" processes each, 7
// unless told) and prints the comparison. A side alone: "--side=cache|curl --base=URL
// --series=FOLDER".
int main(int argc, char** argv) {
    curl_global_init(CURL_GLOBAL_ALL);
    const std::string side = Option(argc, argv, "side");
    if (!side.empty()) {
        const int result = RunSide(side, Option(argc, argv, "base"), Option(argc, argv, "series"));
        curl_global_cleanup();
        return result;
    }
    const int asked = std::atoi(Option(argc, argv, "runs").c_str());
    const int runs = asked > 0 ? asked : 7;

    const bench::CtSeries series = bench::MakeCtSeries(ZR_PYDICOM_TEST_FILES, "zr-download-bench");
    if (!series.error.empty()) {
        std::fprintf(stderr, "%s\n", series.error.c_str());
        return 1;
    }
    rezed::RezedService service;
    for (int i = 0; i < kFiles; ++i) {
        service.AddDocument("/docs/" + DocumentName(i) + ".dcm", series.files[i]);
    }
    if (!service.Start()) {
        std::fprintf(stderr, "%s\n", service.ErrorText().c_str());
        return 1;
    }
    std::error_code ignored;
    const std::uintmax_t fileBytes = std::filesystem::file_size(series.files.front(), ignored);
    const std::string root = bench::MakeTempFolder("zr-download-runs");
    std::printf("%d files of about %ju bytes from %s, each side in a fresh process, alternating\n",
                kFiles, fileBytes, service.BaseAddress().c_str());
    std::vector<double> cache, curl;
    bool good = !root.empty();
    for (int run = 0; good && run < runs; ++run) {
        // The side that goes first changes every round; the request record starts empty for
        // each process, so the service's own work per request is the same for both.
        for (const bool cacheSide : {run % 2 == 0, run % 2 != 0}) {
            service.ClearRequests();
            const double rate = RunProcess(cacheSide ? "cache" : "curl", service.BaseAddress(),
                                           series.folder, root, run);
            (cacheSide ? cache : curl).push_back(rate);
            good = good && rate > 0;
        }
        if (good) {
            std::printf("round %d: DownloadFile %7.1f files/s, plain libcurl %7.1f files/s, "
                        "time ratio %.3f\n",
                        run + 1, cache.back(), curl.back(), curl.back() / cache.back());
            std::fflush(stdout);
        }
    }
    std::filesystem::remove_all(series.folder, ignored);
    std::filesystem::remove_all(root, ignored);
    if (!good) {
        std::fprintf(stderr, "a side failed\n");
        return 1;
    }
    const double cacheRate = Median(cache);
    const double curlRate = Median(curl);
    std::printf("DownloadFile into an empty cache: %8.1f files/s (median of %d)\n", cacheRate,
                runs);
    std::printf("plain libcurl, a connection each: %8.1f files/s (median of %d)\n", curlRate, runs);
    std::printf("time ratio DownloadFile / plain:  %8.3f (goal: at most 1.25)\n",
                curlRate / cacheRate);
    curl_global_cleanup();
    return 0;
}
