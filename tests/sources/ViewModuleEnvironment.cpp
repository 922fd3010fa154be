// Starts the image-view module once for the whole test program and ends it afterwards, as the
// program does: the module registers the DICOM codecs that every decoding thread uses.
#include <gtest/gtest.h>

#include "view/IDicomImageView.h"

namespace {

class ViewModuleEnvironment : public ::testing::Environment {
public:
    void SetUp() override { DIVInitialize(); }
    void TearDown() override { DIVTerminate(); }
};

const ::testing::Environment* const kViewModule =
    ::testing::AddGlobalTestEnvironment(new ViewModuleEnvironment);

} // namespace
