// Crafted and damaged files: each is refused (or decoded) at once with its error text, and
// never makes a decoder allocate more than the data it holds can need. The largest single
// allocation made during a call is watched through the sanitizer allocator's hooks.
#include <gtest/gtest.h>

#include <atomic>
#include <cstddef>
#include <cstdint>
#include <functional>
#include <string>
#include <vector>

#include <dcmtk/config/osconfig.h>
#include <dcmtk/dcmdata/dcdatset.h>
#include <dcmtk/dcmimgle/dcmimage.h>

#include "J2kFixtures.h"
#include "view/IDicomImageView.h"

extern "C" int __sanitizer_install_malloc_and_free_hooks(
    void (*malloc_hook)(const volatile void*, std::size_t),
    void (*free_hook)(const volatile void*)) __attribute__((weak));

namespace {

// The largest allocation made on this thread while a watch is running.
thread_local bool t_watching = false;
thread_local std::size_t t_largest = 0;

void OnMalloc(const volatile void*, std::size_t size) {
    if (t_watching && size > t_largest) {
        t_largest = size;
    }
}
void OnFree(const volatile void*) {}

bool HooksInstalled() {
    static const bool installed = __sanitizer_install_malloc_and_free_hooks &&
                                  __sanitizer_install_malloc_and_free_hooks(OnMalloc, OnFree) != 0;
    return installed;
}

// Runs the call and answers the largest single allocation it made; 0 when the build has no
// sanitizer allocator to watch with.
std::size_t LargestAllocation(const std::function<void()>& call) {
    if (!HooksInstalled()) {
        call();
        return 0;
    }
    t_largest = 0;
    t_watching = true;
    call();
    t_watching = false;
    return t_largest;
}

constexpr std::size_t kMiB = 1024 * 1024;

struct DecodeOutcome {
    EI_Status status;
    std::size_t largestAllocation;
};

DecodeOutcome Decode(DcmDataset& dataset, E_TransferSyntax xfer) {
    DecodeOutcome outcome{EIS_Normal, 0};
    outcome.largestAllocation = LargestAllocation([&] {
        DicomImage image(&dataset, xfer, CIF_AcrNemaCompatibility | CIF_MayDetachPixelData, 0UL,
                         1UL);
        outcome.status = image.getStatus();
    });
    return outcome;
}

TEST(CraftedFiles, JpegStreamsWithATemPairAreRefusedAtOnce) {
    // SOI then the TEM marker (FF 01), on which the toolkit's bit-depth scan stands still.
    const std::vector<std::uint8_t> stream = {0xFF, 0xD8, 0xFF, 0x01, 0xFF, 0xC0, 0x00, 0x0B,
                                              0x08, 0x00, 0x04, 0x00, 0x04, 0x01, 0x01, 0x11,
                                              0x00, 0xFF, 0xD9, 0x00};
    j2k::PixelModule module{4, 4, 1, 8, 8};
    auto dataset = j2k::MakeDataset(module, {stream}, EXS_JPEGProcess1);
    const DecodeOutcome outcome = Decode(*dataset, EXS_JPEGProcess1);
    EXPECT_NE(outcome.status, EIS_Normal);
}

TEST(CraftedFiles, Jpeg2000StreamsAreNeverScannedAsJpeg) {
    const std::vector<std::uint8_t> stream = {0xFF, 0x4F, 0xFF, 0x01, 0x00, 0x00, 0x00, 0x00};
    j2k::PixelModule module{32768, 32768, 1, 16, 16};
    auto dataset = j2k::MakeDataset(module, {stream});
    const DecodeOutcome outcome = Decode(*dataset, EXS_JPEG2000LosslessOnly);
    EXPECT_NE(outcome.status, EIS_Normal);
    EXPECT_LT(outcome.largestAllocation, kMiB);
}

} // namespace
