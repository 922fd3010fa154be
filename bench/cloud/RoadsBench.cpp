// The user's two roads against the stand-in cloud service, with their anchors measured in the
// same run:
// - search: the program started as main() starts it and signed in by a first search; then from
//   the exam list's command All to "Search completed" with 1,000 rows; against fetching the
//   same answer with the HTTP client plus CPatientList::LoadFromXML on it alone;
// - open: after a search, from the double-click on the row of a 300-slice 512 x 512 CT to its
//   first image in the first view, in the default layout and in stack mode; against one
//   DownloadFile of that slice into an empty cache plus one view showing it.
// The service runs in this (parent) process on 1,000 studies: the CT series of bench_ct and
// 999 copies of pydicom's CT_small.dcm, each a study of its own. Each side runs in a fresh
// process of this program with its own folders, the sides alternating over the rounds; the
// parent prints the medians and the ratios against the goals. With --serve=1 the parent only
// serves the fixture and prints the arguments of a side, to run one by hand under a profiler.
#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include <QApplication>
#include <QTest>
#include <QTimer>
#include <QWidget>
#include <curl/curl.h>

#include <dcmtk/config/osconfig.h>
#include <dcmtk/dcmdata/dcdeftag.h>
#include <dcmtk/dcmdata/dcfilefo.h>
#include <dcmtk/dcmdata/dcuid.h>

#include "Alternating.h"
#include "CtSeries.h"
#include "HeadlessRun.h"
#include "Options.h"
#include "Stats.h"
#include "app/frame/CMainFrame.h"
#include "app/studylist/CDlgStudyList.h"
#include "app/studylist/CStudyListGrid.h"
#include "model/CPatientList.h"
#include "sim/rezed-service/Accounts.h"
#include "sim/rezed-service/CloudPages.h"
#include "sim/rezed-service/RezedService.h"
#include "sim/rezed-service/ServiceSetup.h"
#include "sim/rezed-service/StudyCatalog.h"
#include "sources/cache/DocumentCache.h"
#include "sources/cache/DocumentDownload.h"
#include "sources/http/CHttpRetriever.h"
#include "tests/common/PrivateFolders.h"
#include "tests/e2e/RoadWalk.h"
#include "view/IDicomImageView.h"
#include "view/window/CDicomImageView.h"
#include "view/window/DIVFrame.h"
#include "viewers/main/CChildView.h"

using Clock = std::chrono::steady_clock;

namespace {

using bench::Median;
using bench::MsSince;

constexpr int kStudies = 1000;
constexpr int kRounds = 5;
constexpr const char* kUser = "bench";
constexpr const char* kPassword = "bench-password";
constexpr const char* kAccountCode = "AC-BENCH";
constexpr UINT kStackModeCommand = 32900;

// Processes events until done holds, waking at least every millisecond; false after 120 s.
bool WaitUntil(const std::function<bool()>& done) {
    QTimer heartbeat;
    heartbeat.start(1);
    const auto deadline = Clock::now() + std::chrono::seconds(120);
    while (!done()) {
        if (Clock::now() > deadline) {
            return false;
        }
        QCoreApplication::processEvents(QEventLoop::AllEvents | QEventLoop::WaitForMoreEvents);
    }
    return true;
}

// What a side is told about the fixture.
struct Fixture {
    std::string server;   // the stand-in's base address
    std::string ctStudy;  // the 300-slice CT's Study Instance UID
    std::string firstSop; // its first slice's SOP Instance UID
    std::string sliceUrl; // where the service serves that slice
};

// --- The program's sides -----------------------------------------------------------------

// The exam list's search All, waited for until it completed with every study listed and the
// window painted so.
bool SearchAll(CMainFrame& frame) {
    CDlgStudyList* list = frame.ExamList();
    list->OnCommand(CDlgStudyList::kCmdAll);
    const bool completed =
        list->IsBusy() && WaitUntil([list] {
            return !list->IsBusy() && list->Grid()->rowCount() == kStudies &&
                   list->PaneMarkup(CDlgStudyList::kPaneStatus).str().find("Search completed") !=
                       std::string::npos;
        });
    QCoreApplication::processEvents(); // the paint the end of the search asked for
    return completed;
}

// The first view shows the image of sop.
bool FirstViewShows(CMainFrame& frame, const std::string& sop) {
    IDicomImageView* view = frame.ChildView()->GetFirstView();
    const IImageData* shown = view ? view->GetImageData(view->GetCurrentImage()) : nullptr;
    auto* divFrame = dynamic_cast<DIVFrame*>(view);
    return shown && divFrame && !view->IsEmpty() && shown->m_strSOPInstanceUID.str() == sop &&
           divFrame->ImageView().Settings().width > 0;
}

std::optional<double> MeasureProgram(const std::string& side, const Fixture& fixture) {
    e2e::RoadPlan plan;
    plan.serverAddress = fixture.server;
    plan.user = kUser;
    plan.password = kPassword;
    std::optional<double> ms;
    std::vector<std::string> problems;
    std::string program = "zentrovia-rezed";
    std::vector<char*> argv{program.data(), nullptr};
    const int status = e2e::RunProgramWith(1, argv.data(), [&](CMainFrame& frame) {
        const e2e::ScriptedUser user(plan, &problems);
        // The first search signs in; the timed one finds the account signed in.
        if (!SearchAll(frame)) {
            return;
        }
        if (side == "search") {
            const auto start = Clock::now();
            if (SearchAll(frame)) {
                ms = MsSince(start);
            }
            return;
        }
        if (side == "open-stack" &&
            (!frame.OnCommand(kStackModeCommand) || !frame.ChildView()->m_bStackMode)) {
            problems.push_back("stack mode could not be chosen");
            return;
        }
        Clock::time_point start;
        if (!e2e::DoubleClickStudyRow(*frame.ExamList()->Grid(), fixture.ctStudy,
                                      [&start] { start = Clock::now(); })) {
            problems.push_back("no row for the CT study");
            return;
        }
        if (WaitUntil([&] { return FirstViewShows(frame, fixture.firstSop); })) {
            ms = MsSince(start);
        }
    });
    for (const std::string& problem : problems) {
        std::fprintf(stderr, "%s: %s\n", side.c_str(), problem.c_str());
    }
    return status == 0 && problems.empty() ? ms : std::nullopt;
}

// --- The anchors ---------------------------------------------------------------------------

std::optional<double> MeasureSearchAnchor(const Fixture& fixture) {
    const std::string url = fixture.server + rezed::kSearchPage;
    const std::string body = std::string("filter=3&F4=1&AccessCode=") + kAccountCode;
    CPatientList list;
    const auto start = Clock::now();
    CHttpRetriever retriever;
    const char* answer = retriever.GetContent(url.c_str(), true, body.c_str());
    if (!answer) {
        return std::nullopt;
    }
    list.LoadFromXML(answer, platform::MessageTargetRef(), 0, nullptr);
    const double ms = MsSince(start);
    return list.CountStudies() == kStudies ? std::optional<double>(ms) : std::nullopt;
}

std::optional<double> MeasureOpenAnchor(const Fixture& fixture) {
    DIVInitialize();
    std::optional<double> ms;
    {
        QWidget host;
        host.resize(800, 800);
        host.show();
        std::unique_ptr<IDicomImageView> view = CreateDicomImageView(RECT{0, 0, 800, 800}, &host);
        QCoreApplication::processEvents();
        const std::string cache = GetCacheFolder();
        std::error_code ignored;
        std::filesystem::create_directories(cache, ignored);
        const std::string local = cache + "slice.dcm";
        const auto start = Clock::now();
        if (view && DownloadFile(fixture.sliceUrl.c_str(), local.c_str(), nullptr)) {
            const IContainerData item("bench", fixture.ctStudy.c_str(), "1.2.3", 0);
            const IImageData image(local.c_str(), fixture.firstSop.c_str(), "");
            view->LoadImage(&item, &image, FALSE, "");
            if (WaitUntil([&] { return !view->IsEmpty(); })) {
                ms = MsSince(start);
            }
        }
    }
    DIVTerminate();
    return ms;
}

// A child: one side measured in a fresh folder tree, "ms=<value>" printed.
int RunSide(int argc, char** argv, const std::string& side, const Fixture& fixture) {
    const std::string root = testenv::MakePrivateFolderTree("zr-roads-side");
    if (root.empty()) {
        return 1;
    }
    std::optional<double> ms;
    if (side == "search" || side == "open-default" || side == "open-stack") {
        // The profile names the stand-in, as the demo writes it.
        const std::string profile =
            "'" ZR_DEMO_PROFILE "' --vcd-access '" + fixture.server + "' >&2";
        if (std::system(profile.c_str()) != 0) {
            std::fprintf(stderr, "the profile could not be written\n");
            return 1;
        }
        ms = MeasureProgram(side, fixture);
    } else {
        curl_global_init(CURL_GLOBAL_DEFAULT);
        {
            QApplication application(argc, argv);
            ms =
                side == "search-anchor" ? MeasureSearchAnchor(fixture) : MeasureOpenAnchor(fixture);
        }
        curl_global_cleanup();
    }
    std::error_code ignored;
    std::filesystem::remove_all(root, ignored);
    if (!ms) {
        std::fprintf(stderr, "the %s side failed\n", side.c_str());
        return 1;
    }
    std::printf("ms=%.6f\n", *ms);
    return 0;
}

// --- The parent ------------------------------------------------------------------------------

// 999 studies of one CT_small copy each beside the CT series, so that the folder holds
// kStudies studies; false when a file cannot be read or written.
bool AddSmallStudies(const std::string& folder) {
    DcmFileFormat source;
    if (source.loadFile((std::string(ZR_PYDICOM_TEST_FILES) + "/CT_small.dcm").c_str()).bad()) {
        return false;
    }
    std::filesystem::create_directories(folder);
    char uid[100];
    for (int i = 1; i < kStudies; ++i) {
        DcmFileFormat copy(source);
        DcmDataset* data = copy.getDataset();
        const std::string number = std::to_string(i);
        data->putAndInsertString(DCM_StudyInstanceUID, dcmGenerateUniqueIdentifier(uid));
        data->putAndInsertString(DCM_SeriesInstanceUID, dcmGenerateUniqueIdentifier(uid));
        data->putAndInsertString(DCM_SOPInstanceUID, dcmGenerateUniqueIdentifier(uid));
        data->putAndInsertString(DCM_PatientID, ("BENCH" + number).c_str());
        data->putAndInsertString(DCM_PatientName, ("Bench^Patient" + number).c_str());
        const std::string path = folder + "/study" + number + ".dcm";
        if (copy.saveFile(path.c_str(), EXS_LittleEndianExplicit).bad()) {
            return false;
        }
    }
    return true;
}

int RunParent(int argc, char** argv) {
    const std::string roundsText = bench::Option(argc, argv, "rounds");
    const int rounds = roundsText.empty() ? kRounds : std::max(1, std::atoi(roundsText.c_str()));
    const bench::CtSeries series = bench::MakeCtSeries(ZR_PYDICOM_TEST_FILES, "zr-roads-bench");
    if (!series.error.empty() || !AddSmallStudies(series.folder + "/many")) {
        std::fprintf(stderr, "cannot make the studies: %s\n", series.error.c_str());
        return 1;
    }
    auto catalog =
        std::make_shared<const rezed::StudyCatalog>(rezed::StudyCatalog::FromFolder(series.folder));
    auto accounts = std::make_shared<rezed::Accounts>();
    std::string error;
    if (!accounts->AddAccount(std::string(kUser) + ":" + kPassword, &error) ||
        !accounts->SetAccountCode(std::string(kUser) + ":" + kAccountCode, &error)) {
        std::fprintf(stderr, "%s\n", error.c_str());
        return 1;
    }
    rezed::RezedService service;
    if (!service.Start()) {
        std::fprintf(stderr, "the stand-in did not start: %s\n", service.ErrorText().c_str());
        return 1;
    }
    auto pages = std::make_shared<rezed::CloudPages>(catalog, accounts, service.BaseAddress());
    rezed::InstallCloudPages(service, pages);

    Fixture fixture;
    fixture.server = service.BaseAddress();
    fixture.ctStudy = e2e::FileValue(series.files.front(), DCM_StudyInstanceUID);
    fixture.firstSop = e2e::FileValue(series.files.front(), DCM_SOPInstanceUID);
    int studies = 0;
    for (const rezed::CatalogPatient& patient : catalog->Patients()) {
        studies += static_cast<int>(patient.studies.size());
    }
    if (const rezed::CatalogStudy* ct = catalog->FindStudy(fixture.ctStudy)) {
        for (const rezed::CatalogSeries& s : ct->series) {
            for (const rezed::CatalogDocument& document : s.documents) {
                if (document.key == fixture.firstSop) {
                    fixture.sliceUrl = pages->DocumentAddress(document);
                }
            }
        }
    }
    if (studies != kStudies || fixture.sliceUrl.empty()) {
        std::fprintf(stderr, "the stand-in lists %d studies, the first slice %s\n", studies,
                     fixture.sliceUrl.empty() ? "not" : "too");
        return 1;
    }
    const std::vector<std::string> sideArgs{
        "--server=" + fixture.server, "--study=" + fixture.ctStudy, "--sop=" + fixture.firstSop,
        "--slice=" + fixture.sliceUrl};
    if (bench::Option(argc, argv, "serve") == "1") {
        // For a side run by hand (e.g. under a profiler): serve until standard input ends.
        for (const std::string& arg : sideArgs) {
            std::printf("%s ", arg.c_str());
        }
        std::printf("\n");
        std::fflush(stdout);
        while (std::getchar() != EOF) {
        }
        service.Stop();
        std::error_code ignored;
        std::filesystem::remove_all(series.folder, ignored);
        return 0;
    }
    const auto runs = bench::RunAlternating(
        {"search", "search-anchor", "open-default", "open-stack", "open-anchor"}, rounds,
        [&sideArgs](const std::string& side) {
            std::vector<std::string> args{"--side=" + side};
            args.insert(args.end(), sideArgs.begin(), sideArgs.end());
            return bench::RunSelf(args, false);
        });
    service.Stop();
    std::error_code ignored;
    std::filesystem::remove_all(series.folder, ignored);
    if (!runs) {
        return 1;
    }
    const double search = Median(runs->at("search"));
    const double searchAnchor = Median(runs->at("search-anchor"));
    std::printf("search All to \"Search completed\", %d rows: %8.1f ms; fetch + LoadFromXML "
                "%8.1f ms; ratio %.2f (goal <= 2 and < 1500 ms: %s)\n",
                kStudies, search, searchAnchor, search / searchAnchor,
                search <= 2 * searchAnchor && search < 1500 ? "met" : "NOT met");
    const double openAnchor = Median(runs->at("open-anchor"));
    for (const char* side : {"open-default", "open-stack"}) {
        const double open = Median(runs->at(side));
        std::printf("%-12s double-click to the first image of %d slices: %8.1f ms; DownloadFile "
                    "+ one view %8.1f ms; ratio %.2f (goal <= 2 and < 250 ms: %s)\n",
                    side, bench::kCtSeriesSlices, open, openAnchor, open / openAnchor,
                    open <= 2 * openAnchor && open < 250 ? "met" : "NOT met");
    }
    std::printf("medians of %d rounds, each side in a fresh process\n", rounds);
    return 0;
}

} // namespace

int main(int argc, char** argv) {
    const std::string side = bench::Option(argc, argv, "side");
    if (side.empty()) {
        return RunParent(argc, argv);
    }
    Fixture fixture;
    fixture.server = bench::Option(argc, argv, "server");
    fixture.ctStudy = bench::Option(argc, argv, "study");
    fixture.firstSop = bench::Option(argc, argv, "sop");
    fixture.sliceUrl = bench::Option(argc, argv, "slice");
    return RunSide(argc, argv, side, fixture);
}
