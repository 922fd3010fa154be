// Decoding one 512 × 512 16-bit JPEG 2000 lossless CT slice: through the DICOM toolkit's codec
// path (our codec, as a loader decodes) and through OpenJPEG directly into a 16-bit buffer.
// The slice is made from the pixels of pydicom's 693_J2KI.dcm, encoded again losslessly.
// Prints the slices per second of both and the codec path's share of OpenJPEG's own rate.
#include <benchmark/benchmark.h>

#include <cstdio>
#include <map>
#include <mutex>
#include <string>

#include <openjpeg.h>

#include <dcmtk/config/osconfig.h>
#include <dcmtk/dcmdata/dcdeftag.h>
#include <dcmtk/dcmdata/dcfilefo.h>

#include "CtSlice.h"
#include "view/DIVModule.h"
#include "view/decode/DIVDecoders.h"
#include "view/decode/J2kMemoryStream.h"

namespace {

// Only the first component is copied, and each sample is narrowed from int to Uint16. out is
// resized to w × h, 262144 samples for 512 × 512, so reusing one vector across calls reallocates
// only on the first.
bool DecodeDirect(const std::vector<std::uint8_t>& stream, std::vector<Uint16>& out) {
    opj_image_t* image = j2k::DecodeImage(stream);
    if (!image) {
        return false;
    }
    const opj_image_comp_t& comp = image->comps[0];
    out.resize(std::size_t{comp.w} * comp.h);
    for (std::size_t i = 0; i < out.size(); ++i) {
        out[i] = static_cast<Uint16>(comp.data[i]);
    }
    opj_image_destroy(image);
    return true;
}

// module describes the pixel layout that MakeDataset wraps around stream; a non-empty error makes
// both benchmarks skip.
struct Slice {
    j2k::PixelModule module;
    std::vector<std::uint8_t> stream;
    std::string error;
};

// The first fragment of 693_J2KI.dcm (lossy), decoded and encoded again losslessly.
Slice MakeSlice() {
    Slice slice;
    const bench::CtSlice source = bench::ReadCtSlice(ZR_PYDICOM_TEST_FILES);
    if (!source.error.empty()) {
        slice.error = source.error;
        return slice;
    }
    const j2k::Component& component = source.pixels;
    // The whole 16-bit component goes to the encoder as a single component at its own width and
    // height.
    slice.stream = j2k::Encode({component}, component.w, component.h);
    slice.module.columns = static_cast<std::uint16_t>(component.w);
    slice.module.rows = static_cast<std::uint16_t>(component.h);
    slice.module.bitsAllocated = 16;
    slice.module.bitsStored = static_cast<std::uint16_t>(component.precision);
    slice.module.pixelRepresentation = component.isSigned ? 1 : 0;
    // The module fields are filled even when encoding fails; error is what tells callers the slice
    // is unusable.
    if (slice.stream.empty()) {
        slice.error = "OpenJPEG cannot encode the slice";
    }
    return slice;
}

// The static local is built on the first call only, before either benchmark's timed loop, so
// reading and encoding the slice are never timed.
const Slice& TheSlice() {
    static const Slice slice = MakeSlice();
    return slice;
}

void CodecPath(benchmark::State& state) {
    const Slice& slice = TheSlice();
    if (!slice.error.empty()) {
        state.SkipWithError(slice.error.c_str());
        return;
    }
    for (auto _ : state) {
        // Building and destroying the dataset are paused, so the timing covers only
        // chooseRepresentation, which decodes the encapsulated stream to Explicit VR Little
        // Endian, plus taking g_StackLock.
        state.PauseTiming();
        std::unique_ptr<DcmDataset> dataset = j2k::MakeDataset(slice.module, {slice.stream});
        state.ResumeTiming();
        std::lock_guard lock(g_StackLock);
        if (dataset->chooseRepresentation(EXS_LittleEndianExplicit, nullptr).bad()) {
            state.SkipWithError("the codec path failed");
            break;
        }
        state.PauseTiming();
        dataset.reset();
        state.ResumeTiming();
    }
    // One item per iteration makes the items_per_second counter a rate of slices per second, which
    // RateReporter reads.
    state.SetItemsProcessed(state.iterations());
}

void OpenJpegDirect(benchmark::State& state) {
    const Slice& slice = TheSlice();
    if (!slice.error.empty()) {
        state.SkipWithError(slice.error.c_str());
        return;
    }
    std::vector<Uint16> out;
    for (auto _ : state) {
        if (!DecodeDirect(slice.stream, out)) {
            state.SkipWithError("OpenJPEG failed");
            break;
        }
        // Keeps the decode and copy from being dropped as unused work.
        benchmark::DoNotOptimize(out.data());
    }
    state.SetItemsProcessed(state.iterations());
}

// Five repetitions of at least one second each give the aggregate runs, including the median, that
// the reporter looks for.
BENCHMARK(CodecPath)->Unit(benchmark::kMillisecond)->MinTime(1.0)->Repetitions(5);
BENCHMARK(OpenJpegDirect)->Unit(benchmark::kMillisecond)->MinTime(1.0)->Repetitions(5);

// The console report, then the two rates side by side.
class RateReporter : public benchmark::ConsoleReporter {
public:
    void ReportRuns(const std::vector<Run>& runs) override {
        ConsoleReporter::ReportRuns(runs);
        // With repetitions the median stands for the benchmark, else its one run.
        for (const Run& run : runs) {
            const auto it = run.counters.find("items_per_second");
            const bool median = run.run_type == Run::RT_Aggregate && run.aggregate_name == "median";
            if (it != run.counters.end() && (median || run.run_type == Run::RT_Iteration)) {
                // Rates are keyed by the function name, and a later matching run overwrites an
                // earlier one for the same benchmark.
                m_rates[run.run_name.function_name] = it->second.value;
            }
        }
    }
    void Finalize() override {
        ConsoleReporter::Finalize();
        const auto codec = m_rates.find("CodecPath");
        const auto direct = m_rates.find("OpenJpegDirect");
        // Both rates must be present and the divisor positive; for example 80 and 100 slices/s
        // print as 80.0 %.
        if (codec != m_rates.end() && direct != m_rates.end() && direct->second > 0) {
            std::printf("codec path %.1f slices/s, OpenJPEG directly %.1f slices/s: %.1f %% of "
                        "OpenJPEG's rate\n",
                        codec->second, direct->second, 100.0 * codec->second / direct->second);
        }
    }

private:
    std::map<std::string, double> m_rates;
};

} // namespace

int main(int argc, char** argv) {
    // The decoders are registered before any benchmark runs, so the codec path in CodecPath can
    // find them, and are unregistered only after Shutdown.
    DIVRegisterDecoders();
    benchmark::Initialize(&argc, argv);
    RateReporter reporter;
    benchmark::RunSpecifiedBenchmarks(&reporter);
    benchmark::Shutdown();
    DIVUnregisterDecoders();
    return 0;
}
