// The smoke run of ./run.sh --smoke: the program started as main() starts it, against a running
// stand-in cloud service whose address the profile names, walks both roads (RoadWalk.h) and
// exits 0 only when both reached the sample images as planned. The password comes from the
// environment (ZR_SMOKE_PASSWORD), not the command line, which other users can read.
#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

#include "tests/common/SanitizerOptions.h"
#include "tests/e2e/RoadWalk.h"

namespace {

constexpr const char* kUsage =
    "Usage: ZR_SMOKE_PASSWORD=... zentrovia-smoke --studies DIR --server ADDRESS --user NAME "
    "--access-code CODE\n";

} // namespace

int main(int argc, char** argv) {
    e2e::RoadPlan plan;
    std::string studies;
    for (int i = 1; i + 1 < argc; i += 2) {
        const std::string name = argv[i];
        const std::string value = argv[i + 1];
        if (name == "--studies") {
            studies = value;
        } else if (name == "--server") {
            plan.serverAddress = value;
        } else if (name == "--user") {
            plan.user = value;
        } else if (name == "--access-code") {
            plan.accessCode = value;
        } else {
            std::fputs(kUsage, stderr);
            return 2;
        }
    }
    const char* password = std::getenv("ZR_SMOKE_PASSWORD");
    if (argc % 2 != 1 || studies.empty() || plan.serverAddress.empty() || plan.user.empty() ||
        plan.accessCode.empty() || !password || !*password) {
        std::fputs(kUsage, stderr);
        return 2;
    }
    plan.password = password;
    ::unsetenv("ZR_SMOKE_PASSWORD");
    plan.samples = e2e::ReadSampleFacts(studies);

    std::string program = "zentrovia-rezed";
    std::vector<char*> programArgs{program.data(), nullptr};
    e2e::WalkResult result;
    const int status = e2e::RunProgramWithWalk(1, programArgs.data(), plan, &result);
    for (const std::string& step : result.steps) {
        std::printf("smoke: %s\n", step.c_str());
    }
    for (const std::string& problem : result.problems) {
        std::fprintf(stderr, "smoke: FAILED: %s\n", problem.c_str());
    }
    if (!result.walked) {
        std::fprintf(stderr, "smoke: FAILED: the program ended before the walk\n");
    }
    if (status != 0) {
        std::fprintf(stderr, "smoke: FAILED: the program exited with %d\n", status);
    }
    return result.walked && result.problems.empty() && status == 0 ? 0 : 1;
}
