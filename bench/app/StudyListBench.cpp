// The exam list takes a search's rows one by one, as the answer is read: 1,000 studies added
// with a primary and a secondary sort set (each row goes to its place in the order), against
// the same rows added without a sort. Each side runs in a fresh process of this program, the
// sides alternating over the rounds; the parent prints the medians over the processes and the
// ratio against the goal.
#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <map>
#include <optional>
#include <string>
#include <vector>

#include <unistd.h>

#include <QApplication>

#include "Alternating.h"
#include "ExamListFixtures.h"
#include "HeadlessRun.h"
#include "Options.h"
#include "Stats.h"
#include "app/studylist/CDlgStudyList.h"
#include "app/studylist/CStudyListGrid.h"

using Clock = std::chrono::steady_clock;

namespace {

using bench::Median;

constexpr int kRows = 1000;
// Lists filled per process; the quickest counts, since the other processes of a busy machine
// only ever add time.
constexpr int kRepeats = 7;
constexpr int kRounds = 7;

// Names with many ties and mixed case, dates with ties, so that both sort keys matter.
struct Rows {
    std::vector<CQNPatient> patients;
    std::vector<CQNStudy> studies;
};

Rows MakeRows() {
    static const char* const kLast[] = {"SMITH",   "jones",   "Brown", "TAYLOR",
                                        "wilson",  "Davies",  "EVANS", "thomas",
                                        "Roberts", "JOHNSON", "lee",   "Walker"};
    static const char* const kFirst[] = {"ANN", "bob", "Carl", "DORA", "eve", "Finn", "GUS"};
    Rows rows;
    unsigned seed = 12345;
    auto next = [&seed] {
        seed = seed * 1103515245u + 12345u;
        return (seed >> 16) & 0x7fff;
    };
    for (int k = 0; k < kRows; ++k) {
        const CString number(std::to_string(k));
        CString name = kLast[next() % std::size(kLast)];
        name += "^";
        name += kFirst[next() % std::size(kFirst)];
        CString date;
        date.Format("20%02u-%02u-%02u 00:00:00", 10 + next() % 15, 1 + next() % 12,
                    1 + next() % 28);
        rows.patients.push_back(
            examtest::MakePatient("P" + number, name, "MRN" + number, "1970-01-01", "F"));
        CQNStudy study = examtest::MakeStudy("1.2.840.99." + number, "CT CHEST", date);
        study.m_strImageCount = "120";
        rows.studies.push_back(std::move(study));
    }
    return rows;
}

// Milliseconds to add every row to a fresh, shown exam list; the quickest of the repeats.
double MeasureAdds(bool sorted) {
    const Rows rows = MakeRows();
    std::vector<double> samples;
    for (int repeat = 0; repeat < kRepeats; ++repeat) {
        examtest::ExamFrame frame;
        frame.settings.m_SortFirst = sorted ? 0 : -1;  // Patient Name
        frame.settings.m_SortSecond = sorted ? 5 : -1; // Scheduled Date
        frame.settings.m_SortAscending = true;
        CDlgStudyList list(&frame);
        list.resize(1000, 700);
        list.ShowList();
        QApplication::processEvents();
        const Clock::time_point start = Clock::now();
        for (int k = 0; k < kRows; ++k) {
            const auto index = static_cast<std::size_t>(k);
            list.AddStudyRow(&rows.patients[index], &rows.studies[index], 0, CString());
        }
        samples.push_back(std::chrono::duration<double, std::milli>(Clock::now() - start).count());
        if (list.Grid()->rowCount() != kRows) {
            return -1.0;
        }
        QApplication::processEvents();
    }
    return *std::min_element(samples.begin(), samples.end());
}

int RunSide(int argc, char** argv, const std::string& side) {
    ::setenv("QT_QPA_PLATFORM", "offscreen", 0);
    QApplication application(argc, argv);
    const double ms = MeasureAdds(side == "sorted");
    if (ms < 0.0) {
        std::fprintf(stderr, "the %s side failed\n", side.c_str());
        return 1;
    }
    std::printf("ms=%.6f\n", ms);
    return 0;
}

} // namespace

int main(int argc, char** argv) {
    const std::string side = bench::Option(argc, argv, "side");
    if (!side.empty()) {
        return RunSide(argc, argv, side);
    }
    // The exam list stores its placement in the per-user store: the children get their own.
    std::string config = std::filesystem::temp_directory_path() / "zr-studylist-bench-XXXXXX";
    if (!::mkdtemp(config.data())) {
        std::fprintf(stderr, "cannot make a temporary folder\n");
        return 1;
    }
    ::setenv("XDG_CONFIG_HOME", config.c_str(), 1);
    const auto samples =
        bench::RunAlternating({"sorted", "unsorted"}, kRounds, [](const std::string& which) {
            return bench::RunSelf({"--side=" + which}, false);
        });
    std::error_code ignored;
    std::filesystem::remove_all(config, ignored);
    if (!samples) {
        return 1;
    }
    const double sorted = Median(samples->at("sorted"));
    const double unsorted = Median(samples->at("unsorted"));
    std::printf("exam list, %d rows added one by one, %d processes per side:\n", kRows, kRounds);
    std::printf("  without a sort                        %8.3f ms\n", unsorted);
    std::printf("  primary and secondary sort            %8.3f ms = %.2f x without; "
                "goal <= 2 and < 300 ms\n",
                sorted, sorted / unsorted);
    return 0;
}
