// The magic wand's growth over a uniform 16-bit image of 512 x 512 and of 1024 x 1024 pixels:
// every pixel joins the region, so the growth visits the whole image and traces its border.
// Each size runs in fresh processes of this program, the two taken in turn; the report gives
// the medians and the ratio of the large growth to the small one, which stays near 4 when the
// growth is linear in the pixel count.
#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include <QApplication>

#include <dcmtk/config/osconfig.h>
#include <dcmtk/dcmdata/dcdatset.h>
#include <dcmtk/dcmdata/dcdeftag.h>
#include <dcmtk/dcmimgle/dcmimage.h>

#include "HeadlessRun.h"
#include "Options.h"
#include "Stats.h"
#include "view/DIVModule.h"
#include "view/IDicomImageView.h"
#include "view/IImageData.h"
#include "view/shapes/CAnnMeasureValue.h"
#include "view/stack/DIVHeaderInfo.h"
#include "view/stack/DIVStackItem.h"

using Clock = std::chrono::steady_clock;

namespace {

using bench::Median;

constexpr int kRounds = 5;
constexpr int kGrowths = 7;

// A stack item of one uniform CT-like frame (12 bits stored, intercept -1024), decoded.
std::shared_ptr<DIVStackItem> UniformItem(Uint16 size) {
    auto data = std::make_unique<DcmDataset>();
    data->putAndInsertString(DCM_Modality, "CT");
    data->putAndInsertUint16(DCM_SamplesPerPixel, 1);
    data->putAndInsertString(DCM_PhotometricInterpretation, "MONOCHROME2");
    data->putAndInsertUint16(DCM_Rows, size);
    data->putAndInsertUint16(DCM_Columns, size);
    data->putAndInsertUint16(DCM_BitsAllocated, 16);
    data->putAndInsertUint16(DCM_BitsStored, 12);
    data->putAndInsertUint16(DCM_HighBit, 11);
    data->putAndInsertUint16(DCM_PixelRepresentation, 0);
    data->putAndInsertString(DCM_RescaleIntercept, "-1024");
    data->putAndInsertString(DCM_RescaleSlope, "1");
    const std::vector<Uint16> words(std::size_t{size} * size, 1064);
    data->putAndInsertUint16Array(DCM_PixelData, words.data(), words.size());
    std::shared_ptr<DIVStackItem> item = DIVMakeStackItem(IImageData("bench.dcm", "1.2", "DICOM"));
    DIVExtractHeaderInfo(*data, item->m_dhi);
    auto image = std::make_unique<DicomImage>(data.get(), EXS_LittleEndianExplicit);
    if (image->getStatus() != EIS_Normal) {
        return nullptr;
    }
    item->m_pOwnDataset = std::move(data);
    item->m_bOwnDataset = 1;
    item->m_nFrameCount = 1;
    std::lock_guard lock(g_FrameLock);
    item->m_frames.push_back(std::move(image));
    return item;
}

// A child: the median of several growths of one size, "ms=<median>" printed.
int RunSide(int argc, char** argv, int size) {
    ::setenv("QT_QPA_PLATFORM", "offscreen", 0);
    QApplication application(argc, argv);
    DIVInitialize();
    std::optional<double> median;
    if (const std::shared_ptr<DIVStackItem> item = UniformItem(static_cast<Uint16>(size))) {
        CMagicWand wand(item, nullptr, "", size / 2, size / 2);
        std::vector<double> samples;
        bool whole = true;
        for (int k = 0; k < kGrowths; ++k) {
            const auto start = Clock::now();
            wand.GrowAt(size / 2 + k, size / 2);
            samples.push_back(
                std::chrono::duration<double, std::milli>(Clock::now() - start).count());
            // The whole image is the region: its border of 4 x size unit edges.
            whole = whole && wand.GetPointCount() == 2 * 4 * size;
        }
        if (whole) {
            median = Median(samples);
        }
    }
    DIVTerminate();
    if (!median) {
        std::fprintf(stderr, "the growth over %d x %d did not take the whole image\n", size, size);
        return 1;
    }
    std::printf("ms=%.6f\n", *median);
    return 0;
}

} // namespace

int main(int argc, char** argv) {
    const std::string side = bench::Option(argc, argv, "side");
    if (!side.empty()) {
        return RunSide(argc, argv, std::atoi(side.c_str()));
    }
    const std::string sides[2] = {"512", "1024"};
    std::vector<double> samples[2];
    for (int round = 0; round < kRounds; ++round) {
        for (int k = 0; k < 2; ++k) {
            const int s = (k + round) % 2;
            const std::optional<std::string> output = bench::RunSelf({"--side=" + sides[s]}, false);
            double ms = 0.0;
            if (!output || std::sscanf(output->c_str(), "ms=%lf", &ms) != 1) {
                std::fprintf(stderr, "the %s side failed\n", sides[s].c_str());
                return 1;
            }
            samples[s].push_back(ms);
        }
    }
    const double small = Median(samples[0]);
    const double large = Median(samples[1]);
    std::printf("magic wand over a uniform image, %d processes per size, medians of %d growths:\n",
                kRounds, kGrowths);
    std::printf("  512 x 512     %8.3f ms (goal under 100 ms)\n", small);
    std::printf("  1024 x 1024   %8.3f ms = %.2f x 512 x 512 (goal at most 5; 4 is linear)\n",
                large, small > 0.0 ? large / small : 0.0);
    return 0;
}
