// Starts the image-view module once for the whole test program and ends it afterwards.
#include <gtest/gtest.h>

#include "view/IDicomImageView.h"

namespace {

class ViewModuleEnvironment : public ::testing::Environment {
public:
    // The stand-in wavelet decoder built beside the tests.
    void SetUp() override {
        DIVSetWaveletDecoderPath(ZR_WDEC_LIBRARY);
        DIVInitialize();
    }
    void TearDown() override {
        DIVTerminate();
        DIVSetWaveletDecoderPath("");
    }
};

const ::testing::Environment* const kViewModule =
    ::testing::AddGlobalTestEnvironment(new ViewModuleEnvironment);

} // namespace
