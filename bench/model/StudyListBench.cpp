// Reading a large study list: a study-list XML answer and a patient-set text of 10,000
// studies and 200,000 documents each. Reports documents per second of repeated reads, the
// time of the first read of the process (which also pays for fresh memory pages, costly on
// some virtual machines), and the peak resident memory of the process during the benchmark
// (the input text included).
//
// First, the first read of the XML answer is compared with pugixml's own parse and attribute
// walk of the same text: each side runs in a fresh process of this program (started with
// --first-read-side), the two alternate for some rounds (--first-read-rounds=N, 0 skips the
// comparison), and the times, page faults and ratios are printed.
#include <benchmark/benchmark.h>
#include <pugixml.hpp>
#include <sys/resource.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstring>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "model/CPatientList.h"
#include "platform/Folders.h"
#include "platform/Messages.h"
#include "support/PathUtils.h"

namespace {

constexpr int kPatients = 2500;
constexpr int kStudiesPerPatient = 4;
constexpr int kSeriesPerStudy = 4;
constexpr int kDocumentsPerSeries = 5;
constexpr int kDocuments = kPatients * kStudiesPerPatient * kSeriesPerStudy * kDocumentsPerSeries;

std::string Uid(const char* root, int a, int b = -1, int c = -1) {
    std::string uid = "1.2.826.0.1.3680043.9.7.";
    uid += root;
    for (int part : {a, b, c}) {
        if (part >= 0) {
            uid += '.';
            uid += std::to_string(part);
        }
    }
    return uid;
}

// An answer as the cloud sends it: every level with its usual attributes.
const std::string& StudyListText() {
    static const std::string text = [] {
        std::string t = "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n<STUDYLIST>\n";
        int study = 0;
        for (int p = 0; p < kPatients; ++p) {
            t += "<PATIENT T90010201=\"P" + std::to_string(p) + "\" T00100020=\"MRN" +
                 std::to_string(100000 + p) + "\" T00100010=\"PATIENT^NUMBER^" + std::to_string(p) +
                 "\" T00100040=\"F\" T00100030=\"1961-04-12\" T00102297=\"\">\n";
            for (int s = 0; s < kStudiesPerPatient; ++s, ++study) {
                t += " <STUDY T00711102=\"S" + std::to_string(study) + "\" T0020000D=\"" +
                     Uid("1", study) + "\" T00081030=\"CT CHEST WITH CONTRAST\" T00080050=\"A" +
                     std::to_string(study) +
                     "\" T00080020=\"2012-05-04 10:12:00\" T00080022=\"2012-05-04 10:14:31\" "
                     "T90010301=\"20\" T90010302=\"1\" T00080060=\"CT\">\n";
                for (int e = 0; e < kSeriesPerStudy; ++e) {
                    const std::string series = Uid("2", study, e);
                    t += "  <SERIES T90010401=\"E" + std::to_string(study * 10 + e) +
                         "\" T00080031=\"101400\" T0008103E=\"AXIAL 5MM\" T00200011=\"" +
                         std::to_string(e + 1) + "\" T00080060=\"CT\" T0020000E=\"" + series +
                         "\">\n";
                    for (int d = 0; d < kDocumentsPerSeries; ++d) {
                        const std::string sop = Uid("3", study, e, d);
                        t += "   <DOCUMENT T00711101=\"D" + sop.substr(26) +
                             "\" T00080016=\"1.2.840.10008.5.1.4.1.1.2\" T00200013=\"" +
                             std::to_string(d + 1) +
                             "\" T00080008=\"DCM\" T00200037=\"1\\0\\0\\0\\1\\0\" T00080018=\"" +
                             sop + "\" T00041500=\"https://cloud.example/docs/" + sop +
                             ".dcm\" T00280011=\"512\" T00280010=\"512\" T00280100=\"16\" "
                             "T00280101=\"12\" T90010101=\"0\" T00281050=\"40\" "
                             "T00281051=\"400\" T90010102=\"-1\" T90010103=\"-1\"/>\n";
                    }
                    t += "  </SERIES>\n";
                }
                t += "  <REPORT T90010001=\"R" + std::to_string(study) +
                     "\" T90010002=\"final\"/>\n </STUDY>\n";
            }
            t += "</PATIENT>\n";
        }
        return t + "</STUDYLIST>\n";
    }();
    return text;
}

// A file that is removed when the program ends.
struct TemporaryFile {
    std::string path;
    ~TemporaryFile() { std::remove(path.c_str()); }
};

// The same studies as a patient-set file in the private temporary folder.
const std::string& PatientSetPath() {
    static const TemporaryFile written{[] {
        const std::string file =
            JoinPath(platform::PrivateTempFolder(), "bench_patient_set.dat", "");
        std::ofstream out(file, std::ios::binary);
        int study = 0;
        for (int p = 0; p < kPatients; ++p) {
            out << "P|P" << p << "<=>MRN" << 100000 + p << "<=>PATIENT^NUMBER^" << p
                << "<=>19610412<=>F\nC|C" << p << "<=>50<=>1500\n";
            for (int s = 0; s < kStudiesPerPatient; ++s, ++study) {
                out << "S|S" << study << "<=>A" << study
                    << "<=>RAD<=>2<=><=>2012-05-04 10:12:00<=>2012-05-04 10:14:31<=>"
                       "cloud<=>DR WHO<=><=>CT CHEST<=>CT CHEST WITH CONTRAST<=>20<=>1\n";
                for (int e = 0; e < kSeriesPerStudy; ++e) {
                    out << "E|<=>E" << study * 10 + e << "<=>AXIAL 5MM<=><=>101400<=><=>cloud<=>"
                        << e + 1 << "<=>CT<=><=>" << Uid("2", study, e) << "\n";
                    for (int d = 0; d < kDocumentsPerSeries; ++d) {
                        const std::string sop = Uid("3", study, e, d);
                        out << "I|<=>D" << sop.substr(26) << "<=>" << d + 1
                            << "<=><=>DCM<=>https://cloud.example/docs/" << sop
                            << ".dcm<=>0.7\\0.7<=>0<=>-1<=>-1<=>-1<=>-1<=><=>512<=>512<=>0<=><=>"
                            << sop << "<=>16<=>12<=>40<=>400\n";
                    }
                }
                out << "R|R" << study << "<=>final\n";
            }
        }
        return file;
    }()};
    return written.path;
}

// Peak resident memory since the last reset, in MiB; the reset works on Linux 4.0 and later.
void ResetPeakMemory() {
    std::ofstream("/proc/self/clear_refs") << "5";
}
double PeakMemoryMiB() {
    std::ifstream status("/proc/self/status");
    std::string line;
    while (std::getline(status, line)) {
        if (line.rfind("VmHWM:", 0) == 0) {
            return std::stod(line.substr(6)) / 1024.0;
        }
    }
    return 0;
}

template <class Load> double MillisecondsOf(Load load) {
    const auto start = std::chrono::steady_clock::now();
    load();
    return std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - start)
        .count();
}

void Report(benchmark::State& state, CPatientList& list, double firstLoadMs) {
    state.SetItemsProcessed(state.iterations() * kDocuments);
    state.counters["first_read_ms"] = firstLoadMs;
    state.counters["documents"] = static_cast<double>(list.GetDocuments().size());
    state.counters["studies"] = list.CountStudies();
    state.counters["peak_MiB"] = PeakMemoryMiB();
}

void BM_StudyListXml(benchmark::State& state) {
    CPatientList list;
    std::string first = StudyListText();
    ResetPeakMemory();
    const double firstLoadMs = MillisecondsOf(
        [&] { list.LoadFromXML(std::move(first), platform::MessageTargetRef(), 0, nullptr); });
    for (auto _ : state) {
        state.PauseTiming();
        list.Clear();
        std::string text = StudyListText(); // the loader hands its own copy over
        state.ResumeTiming();
        list.LoadFromXML(std::move(text), platform::MessageTargetRef(), 0, nullptr);
    }
    Report(state, list, firstLoadMs);
}
BENCHMARK(BM_StudyListXml)->Unit(benchmark::kMillisecond)->UseRealTime();

void BM_PatientSetText(benchmark::State& state) {
    CPatientList list;
    const std::string& path = PatientSetPath();
    ResetPeakMemory();
    const double firstLoadMs = MillisecondsOf(
        [&] { list.LoadPatientSetFile(path, platform::MessageTargetRef(), 0, nullptr); });
    for (auto _ : state) {
        state.PauseTiming();
        list.Clear();
        state.ResumeTiming();
        if (!list.LoadPatientSetFile(path, platform::MessageTargetRef(), 0, nullptr)) {
            state.SkipWithError("the patient-set file could not be read");
            break;
        }
    }
    Report(state, list, firstLoadMs);
}
BENCHMARK(BM_PatientSetText)->Unit(benchmark::kMillisecond)->UseRealTime();

// --- The first read, side by side ---------------------------------------------------------

constexpr const char* kSideFlag = "--first-read-side=";
constexpr const char* kRoundsFlag = "--first-read-rounds=";

// What the process has used so far: page faults and processor time in user and kernel mode.
struct Usage {
    long faults = 0;
    double userMs = 0;
    double systemMs = 0;
};

Usage UsageSoFar() {
    rusage usage{};
    getrusage(RUSAGE_SELF, &usage);
    const auto ms = [](const timeval& t) { return t.tv_sec * 1e3 + t.tv_usec / 1e3; };
    return {usage.ru_minflt, ms(usage.ru_utime), ms(usage.ru_stime)};
}

// The file's text in one allocation of its size, so that neither side starts with memory the
// reading freed.
std::string ReadWholeFile(const std::string& path) {
    std::ifstream in(path, std::ios::binary | std::ios::ate);
    std::string text(in ? static_cast<size_t>(in.tellg()) : 0, '\0');
    in.seekg(0);
    return in.read(text.data(), static_cast<std::streamsize>(text.size())) ? text : std::string();
}

// pugixml's own work on the text: an in-place parse and a walk over every element's
// attributes. Like the reader, it owns the text and lets it go at the end.
size_t PugixmlParseAndWalk(std::string text) {
    pugi::xml_document document;
    if (!document.load_buffer_inplace(text.data(), text.size(), pugi::parse_default,
                                      pugi::encoding_auto)) {
        return 0;
    }
    size_t valueBytes = 0;
    std::vector<pugi::xml_node> pending{document.document_element()};
    while (!pending.empty()) {
        const pugi::xml_node node = pending.back();
        pending.pop_back();
        for (const pugi::xml_attribute attribute : node.attributes()) {
            valueBytes += std::strlen(attribute.value());
        }
        for (pugi::xml_node child = node.first_child(); child; child = child.next_sibling()) {
            if (child.type() == pugi::node_element) {
                pending.push_back(child);
            }
        }
    }
    return valueBytes;
}

// One side's first read in this process: prints "<milliseconds> <page faults> <user ms>
// <kernel ms>".
int RunFirstReadSide(const std::string& side, const std::string& path) {
    std::string text = ReadWholeFile(path);
    if (text.empty()) {
        std::fprintf(stderr, "cannot read %s\n", path.c_str());
        return 1;
    }
    CPatientList list; // its named mutex is made before the clock starts
    size_t checked = 0;
    const Usage before = UsageSoFar();
    double ms = 0;
    if (side == "reader") {
        ms = MillisecondsOf(
            [&] { list.LoadFromXML(std::move(text), platform::MessageTargetRef(), 0, nullptr); });
        checked = list.GetDocuments().size() == kDocuments ? 1 : 0;
    } else if (side == "pugixml") {
        ms = MillisecondsOf([&] { checked = PugixmlParseAndWalk(std::move(text)); });
    } else {
        std::fprintf(stderr, "unknown side %s\n", side.c_str());
        return 1;
    }
    if (!checked) {
        std::fprintf(stderr, "the %s side read nothing\n", side.c_str());
        return 1;
    }
    const Usage after = UsageSoFar();
    std::printf("%.1f %ld %.0f %.0f\n", ms, after.faults - before.faults,
                after.userMs - before.userMs, after.systemMs - before.systemMs);
    return 0;
}

struct SideResult {
    double ms = 0;
    long faults = 0;
    double userMs = 0;
    double systemMs = 0;
};

// Runs this program again for one side; false when it failed.
bool RunSideProcess(const std::string& program, const char* side, const std::string& path,
                    SideResult& result) {
    const std::string command =
        "'" + program + "' " + kSideFlag + side + " '" + path + "' </dev/null";
    FILE* pipe = popen(command.c_str(), "r");
    if (!pipe) {
        return false;
    }
    const bool read = std::fscanf(pipe, "%lf %ld %lf %lf", &result.ms, &result.faults,
                                  &result.userMs, &result.systemMs) == 4;
    return pclose(pipe) == 0 && read;
}

double Median(std::vector<double> values) {
    std::sort(values.begin(), values.end());
    const size_t n = values.size();
    return n % 2 ? values[n / 2] : (values[n / 2 - 1] + values[n / 2]) / 2;
}

// Alternates the two sides for the rounds, each in a fresh process; false on a failed run.
bool CompareFirstReads(int rounds) {
    const std::string program = platform::ProgramFilePath();
    const TemporaryFile file{JoinPath(platform::PrivateTempFolder(), "bench_study_list.xml", "")};
    std::ofstream(file.path, std::ios::binary) << StudyListText();
    std::printf("First read of the study list (%d documents, %zu MB of text), each side in a "
                "fresh process:\n",
                kDocuments, StudyListText().size() >> 20);
    std::printf("%-6s | %-34s | %-34s | %s\n", "", "reader", "pugixml", "");
    std::printf("%-6s | %8s %8s %8s %8s | %8s %8s %8s %8s | %s\n", "round", "ms", "faults",
                "user ms", "sys ms", "ms", "faults", "user ms", "sys ms", "ratio");
    std::vector<double> readerMs, pugixmlMs, ratios;
    for (int round = 1; round <= rounds; ++round) {
        SideResult reader, pugixml;
        // Odd rounds start with the reader, even rounds with pugixml.
        const bool readerFirst = round % 2 == 1;
        if (!RunSideProcess(program, readerFirst ? "reader" : "pugixml", file.path,
                            readerFirst ? reader : pugixml) ||
            !RunSideProcess(program, readerFirst ? "pugixml" : "reader", file.path,
                            readerFirst ? pugixml : reader)) {
            std::fprintf(stderr, "a first-read process failed\n");
            return false;
        }
        readerMs.push_back(reader.ms);
        pugixmlMs.push_back(pugixml.ms);
        ratios.push_back(reader.ms / pugixml.ms);
        std::printf("%-6d | %8.1f %8ld %8.0f %8.0f | %8.1f %8ld %8.0f %8.0f | %5.2f\n", round,
                    reader.ms, reader.faults, reader.userMs, reader.systemMs, pugixml.ms,
                    pugixml.faults, pugixml.userMs, pugixml.systemMs, ratios.back());
    }
    std::printf("median: reader %.1f ms, pugixml %.1f ms, ratio %.2f (best %.2f, worst %.2f)\n\n",
                Median(readerMs), Median(pugixmlMs), Median(ratios),
                *std::min_element(ratios.begin(), ratios.end()),
                *std::max_element(ratios.begin(), ratios.end()));
    std::fflush(stdout);
    return true;
}

} // namespace

int main(int argc, char** argv) {
    if (argc == 3 && std::strncmp(argv[1], kSideFlag, std::strlen(kSideFlag)) == 0) {
        return RunFirstReadSide(argv[1] + std::strlen(kSideFlag), argv[2]);
    }
    int rounds = 6;
    std::vector<char*> rest;
    for (int i = 0; i < argc; ++i) {
        if (std::strncmp(argv[i], kRoundsFlag, std::strlen(kRoundsFlag)) == 0) {
            rounds = std::max(0, std::atoi(argv[i] + std::strlen(kRoundsFlag)));
        } else {
            rest.push_back(argv[i]);
        }
    }
    if (rounds > 0 && !CompareFirstReads(rounds)) {
        return 1;
    }
    int restCount = static_cast<int>(rest.size());
    benchmark::Initialize(&restCount, rest.data());
    if (benchmark::ReportUnrecognizedArguments(restCount, rest.data())) {
        return 1;
    }
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
