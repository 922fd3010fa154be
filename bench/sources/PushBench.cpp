// Pushing a 300-slice 512 x 512 CT series to the toolkit's storescp on loopback with CStoreScu,
// one association per file as the study push sends them, beside the anchor: a plain DcmSCU
// loop that also opens one association per file and proposes the same 128 presentation
// contexts. A second plain loop that proposes only one context shows, for the record, what
// the full proposal costs the peer's negotiation.
//
// The series is made from the real CT slice (bench/common/CtSeries.h); storescp runs with
// --ignore, so it receives every byte but writes nothing and the disk stays out of the
// measurement. Each side runs in a fresh process of this program ("--side=scu|plain|plain1
// --port=N --series=FOLDER --nodelay=1|0"); the sides alternate and which goes first changes
// every round. The program prints each round, the median total and per-file times of both
// sides with their ratio, and then, for the record, the same with Nagle's algorithm on
// (TCP_NODELAY=0).

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <system_error>
#include <vector>

#include <dcmtk/config/osconfig.h>
#include <dcmtk/dcmdata/dcuid.h>
#include <dcmtk/dcmnet/scu.h>

#include "CtSeries.h"
#include "Options.h"
#include "Stats.h"
#include "sources/net/CStoreScu.h"
#include "sources/net/DicomNetworkProcess.h"
#include "tests/common/StorescpProcess.h"

using Clock = std::chrono::steady_clock;

namespace {

using bench::Median;

using bench::Option;

constexpr int kFiles = bench::kCtSeriesSlices;

// Every file through CStoreScu, one object for the push as the performer makes it.
bool ScuSide(int port, const std::string& series) {
    CStoreScu client("", nullptr);
    for (int i = 0; i < kFiles; ++i) {
        const std::string path = bench::CtSlicePath(series, i);
        const int code = client.StoreScu("", "", "127.0.0.1", port, path.c_str(), 120, true);
        if (code != 0) {
            std::fprintf(stderr, "%s: exit code %d\n", path.c_str(), code);
            return false;
        }
    }
    return true;
}

// The anchor: the toolkit's DcmSCU, a new association for every file. With allContexts it
// proposes what CStoreScu proposes (each storage SOP class of the toolkit's short list with
// Explicit VR Little Endian, then with the other two uncompressed syntaxes), else only CT
// Image Storage.
bool PlainSide(int port, const std::string& series, bool allContexts) {
    for (int i = 0; i < kFiles; ++i) {
        const std::string path = bench::CtSlicePath(series, i);
        DcmSCU scu;
        scu.setAETitle("PACS_X");
        scu.setPeerAETitle("ANY-SCP");
        scu.setPeerHostName("127.0.0.1");
        scu.setPeerPort(static_cast<Uint16>(port));
        const OFList<OFString> preferred = {UID_LittleEndianExplicitTransferSyntax};
        const OFList<OFString> fallback = {UID_BigEndianExplicitTransferSyntax,
                                           UID_LittleEndianImplicitTransferSyntax};
        if (allContexts) {
            for (int k = 0; k < numberOfDcmShortSCUStorageSOPClassUIDs; ++k) {
                scu.addPresentationContext(dcmShortSCUStorageSOPClassUIDs[k], preferred);
                scu.addPresentationContext(dcmShortSCUStorageSOPClassUIDs[k], fallback);
            }
        } else {
            scu.addPresentationContext(UID_CTImageStorage, preferred);
        }
        Uint16 status = 0xFFFF;
        if (scu.initNetwork().bad() || scu.negotiateAssociation().bad() ||
            scu.sendSTORERequest(0, path.c_str(), nullptr, status).bad() || status != 0) {
            std::fprintf(stderr, "%s: plain store failed (status 0x%04X)\n", path.c_str(),
                         static_cast<unsigned>(status));
            return false;
        }
        scu.releaseAssociation();
    }
    return true;
}

// One side in this process: prints the seconds for all files.
int RunSide(const std::string& side, int port, const std::string& series) {
    const Clock::time_point start = Clock::now();
    const bool ok = side == "scu"      ? ScuSide(port, series)
                    : side == "plain"  ? PlainSide(port, series, true)
                    : side == "plain1" ? PlainSide(port, series, false)
                                       : false;
    const double seconds = std::chrono::duration<double>(Clock::now() - start).count();
    if (!ok) {
        return 1;
    }
    std::printf("%.6f\n", seconds);
    return 0;
}

std::string ProgramPath() {
    std::error_code error;
    return std::filesystem::read_symlink("/proc/self/exe", error).string();
}

// Seconds of one side in a fresh process, or a negative value on failure.
double RunProcess(const std::string& side, int port, const std::string& series, bool noDelay) {
    char options[64];
    std::snprintf(options, sizeof options, " --port=%d --nodelay=%d --side=", port,
                  noDelay ? 1 : 0);
    std::string command = "'";
    command.append(ProgramPath()).append("'").append(options).append(side);
    command.append(" --series='").append(series).append("'");
    FILE* pipe = ::popen(command.c_str(), "r");
    if (!pipe) {
        return -1.0;
    }
    double seconds = -1.0;
    if (std::fscanf(pipe, "%lf", &seconds) != 1) {
        seconds = -1.0;
    }
    if (::pclose(pipe) != 0) {
        return -1.0;
    }
    return seconds;
}

// Runs the rounds with the given Nagle setting and prints them and their medians; false when
// a side failed. The three sides take turns in an order that turns by one every round.
bool Compare(int port, const std::string& series, int runs, bool noDelay) {
    std::printf("TCP_NODELAY=%d, %d rounds, each side in a fresh process, alternating\n",
                noDelay ? 1 : 0, runs);
    const char* const sides[3] = {"scu", "plain", "plain1"};
    std::vector<double> seconds[3];
    for (int run = 0; run < runs; ++run) {
        for (int turn = 0; turn < 3; ++turn) {
            const int side = (run + turn) % 3;
            const double taken = RunProcess(sides[side], port, series, noDelay);
            if (taken <= 0) {
                std::fprintf(stderr, "side %s failed\n", sides[side]);
                return false;
            }
            seconds[side].push_back(taken);
        }
        std::printf("round %d: CStoreScu %7.3f s, plain DcmSCU %7.3f s (one context %7.3f s), "
                    "time ratio %.3f\n",
                    run + 1, seconds[0].back(), seconds[1].back(), seconds[2].back(),
                    seconds[0].back() / seconds[1].back());
        std::fflush(stdout);
    }
    const char* const names[3] = {"CStoreScu", "plain DcmSCU, same 128 contexts",
                                  "plain DcmSCU, one CT context"};
    double median[3];
    for (int side = 0; side < 3; ++side) {
        median[side] = Median(seconds[side]);
        std::printf("%-32s %7.3f s for %d files, %6.2f ms per file (median)\n", names[side],
                    median[side], kFiles, 1000.0 * median[side] / kFiles);
    }
    std::printf("time ratio CStoreScu / plain DcmSCU with the same contexts: %.3f%s\n",
                median[0] / median[1], noDelay ? " (goal: at most 1.2, and under 1 s)" : "");
    std::printf("time ratio CStoreScu / plain DcmSCU with one context:       %.3f\n",
                median[0] / median[2]);
    std::fflush(stdout);
    return true;
}

} // namespace

// Without --side: makes the series, starts storescp, runs the sides ("--runs=N" rounds, 7
// unless told, and "--nagle-runs=N" rounds with Nagle on, 1 unless told) and prints the
// comparison.
int main(int argc, char** argv) {
    const std::string noDelay = Option(argc, argv, "nodelay");
    // Before any thread, as the program's main does.
    SetUpDicomNetworkProcess(noDelay != "0");
    const std::string side = Option(argc, argv, "side");
    if (!side.empty()) {
        return RunSide(side, std::atoi(Option(argc, argv, "port").c_str()),
                       Option(argc, argv, "series"));
    }
    const int asked = std::atoi(Option(argc, argv, "runs").c_str());
    const int runs = asked > 0 ? asked : 7;
    const std::string nagleOption = Option(argc, argv, "nagle-runs");
    const int nagleRuns = nagleOption.empty() ? 1 : std::atoi(nagleOption.c_str());

    const bench::CtSeries series = bench::MakeCtSeries(ZR_PYDICOM_TEST_FILES, "zr-push-bench");
    if (!series.error.empty()) {
        std::fprintf(stderr, "%s\n", series.error.c_str());
        return 1;
    }
    std::error_code ignored;
    bool good = false;
    {
        // It takes everything and keeps nothing.
        testenv::StorescpProcess scp({"--ignore"});
        if (!scp.Running()) {
            std::fprintf(stderr, "storescp did not start\n");
        } else {
            std::printf("%d CT slices of %ju bytes to storescp on 127.0.0.1:%d\n", kFiles,
                        std::filesystem::file_size(series.files.front(), ignored), scp.Port());
            good = Compare(scp.Port(), series.folder, runs, true) &&
                   (nagleRuns <= 0 || Compare(scp.Port(), series.folder, nagleRuns, false));
        }
    }
    std::filesystem::remove_all(series.folder, ignored);
    return good ? 0 : 1;
}
