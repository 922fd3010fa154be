// Starts the image-view module once for the whole test program and ends it afterwards.
#include <gtest/gtest.h>

#include <memory>

#include "view/IDicomImageView.h"
#include "view/window/DIVPopupMenu.h"

namespace {

class ViewModuleEnvironment : public ::testing::Environment {
public:
    // The stand-in wavelet decoder built beside the tests.
    void SetUp() override {
        DIVSetWaveletDecoderPath(ZR_WDEC_LIBRARY);
        DIVInitialize();
        // A right click opens the view's menu: here it is dismissed instead of shown.
        m_menus = std::make_unique<DIVScopedPopupMenuHandler>(
            [](QMenu&, QPoint) -> QAction* { return nullptr; });
    }
    void TearDown() override {
        m_menus.reset();
        DIVTerminate();
        DIVSetWaveletDecoderPath("");
    }

private:
    std::unique_ptr<DIVScopedPopupMenuHandler> m_menus;
};

const ::testing::Environment* const kViewModule =
    ::testing::AddGlobalTestEnvironment(new ViewModuleEnvironment);

} // namespace
