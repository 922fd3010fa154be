// The whole program end to end, headless: started through ZentroviaMain as main() starts it,
// with private folders and a profile that names the stand-in cloud service (written by the
// demo's profile writer), serving the sample studies the demo's script makes. Both roads are
// walked through the seams (RoadWalk.h); the stand-in's request record shows what the program
// asked for. Its own main program: ZentroviaMain makes the Qt application object itself.
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
#include <filesystem>
#include <memory>
#include <random>
#include <string>
#include <vector>

#include "Accounts.h"
#include "CloudPages.h"
#include "RezedService.h"
#include "ServiceSetup.h"
#include "StudyCatalog.h"
#include "tests/common/PrivateFolders.h"
#include "tests/common/SanitizerOptions.h"
#include "tests/common/TestEnvironment.h"
#include "tests/e2e/RoadWalk.h"

namespace testenv {
std::string& RootStorage();
}

namespace {

std::string RandomDigits(int count) {
    std::random_device device;
    std::string digits;
    for (int i = 0; i < count; ++i) {
        digits += static_cast<char>('0' + device() % 10);
    }
    return digits;
}

// How many requests of the record went to path with method.
long CountRequests(const std::vector<rezed::RecordedRequest>& record, const std::string& method,
                   const std::string& path) {
    return std::count_if(record.begin(), record.end(), [&](const rezed::RecordedRequest& r) {
        return r.request.method == method && r.request.path == path;
    });
}

TEST(EndToEnd, BothRoadsReachTheSampleImagesAsDcmtkRendersThem) {
    const std::string studies = testenv::MakeTempDir("demo") + "/studies";
    const std::string script =
        "'" ZR_SOURCE_DIR "/tools/make-sample-studies.sh' '" + studies + "' >&2";
    ASSERT_EQ(std::system(script.c_str()), 0);

    e2e::RoadPlan plan;
    plan.samples = e2e::ReadSampleFacts(studies);
    ASSERT_EQ(plan.samples.error, "");
    plan.user = "demo";
    plan.password = "pw" + RandomDigits(10);
    plan.accessCode = "VCD-" + RandomDigits(8);
    std::string uids;
    for (const std::string& uid : plan.samples.studyUids) {
        uids += (uids.empty() ? "" : ",") + uid;
    }
    auto accounts = std::make_shared<rezed::Accounts>();
    std::string error;
    ASSERT_TRUE(accounts->AddAccount(plan.user + ":" + plan.password, &error)) << error;
    ASSERT_TRUE(accounts->SetAccountCode(plan.user + ":AC-" + RandomDigits(8), &error)) << error;
    ASSERT_TRUE(accounts->AddVirtualCD(plan.accessCode + ":" + uids, &error)) << error;

    rezed::RezedService service;
    ASSERT_TRUE(service.Start()) << service.ErrorText();
    auto catalog =
        std::make_shared<const rezed::StudyCatalog>(rezed::StudyCatalog::FromFolder(studies));
    rezed::InstallCloudPages(
        service, std::make_shared<rezed::CloudPages>(catalog, accounts, service.BaseAddress()));
    plan.serverAddress = service.BaseAddress();

    // The profile as the demo writes it.
    const std::string profile =
        "'" ZR_DEMO_PROFILE "' --vcd-access '" + plan.serverAddress + "' >&2";
    ASSERT_EQ(std::system(profile.c_str()), 0);

    std::string program = "zentrovia-rezed";
    std::vector<char*> argv{program.data(), nullptr};
    e2e::WalkResult result;
    EXPECT_EQ(e2e::RunProgramWithWalk(1, argv.data(), plan, &result), 0);
    for (const std::string& step : result.steps) {
        std::fprintf(stderr, "  %s\n", step.c_str());
    }
    EXPECT_TRUE(result.walked);
    EXPECT_THAT(result.problems, ::testing::IsEmpty());

    // What the program asked the stand-in for on the two roads.
    const std::vector<rezed::RecordedRequest> record = service.Requests();
    EXPECT_GE(CountRequests(record, "POST", rezed::kPatientSetPage), 1);
    // One sign-in of the virtual CD's name and code, one of the account.
    EXPECT_EQ(CountRequests(record, "POST", rezed::kLoginPage), 2);
    EXPECT_GE(CountRequests(record, "POST", rezed::kSearchPage), 1);
    const rezed::CatalogStudy* ct = catalog->FindStudy(plan.samples.ctStudyUid);
    ASSERT_NE(ct, nullptr);
    for (const rezed::CatalogSeries& series : ct->series) {
        for (const rezed::CatalogDocument& document : series.documents) {
            if (document.key == plan.samples.prSopUid ||
                document.key == plan.samples.ctFirstSopUid) {
                EXPECT_GE(CountRequests(record, "GET", document.Path()), 1) << document.Path();
            }
        }
    }
}

} // namespace

int main(int argc, char** argv) {
    ::testing::InitGoogleTest(&argc, argv);
    const std::string base = testenv::MakePrivateFolderTree("zr-e2e");
    if (base.empty()) {
        return 2;
    }
    testenv::RootStorage() = base;
    const int result = RUN_ALL_TESTS();
    std::error_code ec;
    std::filesystem::remove_all(base, ec);
    return result;
}
