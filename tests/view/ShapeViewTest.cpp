// Shapes in a real view: drawn from the item's annotation list, and the rulers after a
// calibration.
#include <mutex>

#include <gtest/gtest.h>

#include <QTest>
#include <QWidget>

#include "RecordingContainer.h"
#include "ShapeFixtures.h"
#include "platform/ModalDialog.h"
#include "tests/common/TestEnvironment.h"
#include "view/DIVModule.h"
#include "view/IDicomImageView.h"
#include "view/shapes/CAnnMeasureDistance.h"
#include "view/shapes/CCalibrationDlg.h"
#include "view/stack/DIVLoaderThreads.h"
#include "view/stack/DIVStackItem.h"
#include "view/window/CDicomImageView.h"
#include "view/window/DIVFrame.h"

namespace {

// Registered by the static below, so the view module starts once before the first test of the
// program and ends after the last one.
class ViewModule : public ::testing::Environment {
public:
    void SetUp() override { DIVInitialize(); }
    void TearDown() override { DIVTerminate(); }
};

const ::testing::Environment* const kViewModule =
    ::testing::AddGlobalTestEnvironment(new ViewModule);

// Runs under g_StackLock, so each test loads its image again instead of reusing an item cached by
// an earlier test.
void ClearCache() {
    std::lock_guard lock(g_StackLock);
    DIVGetStackItemCache().clear();
}

class ShapeViewTest : public ::testing::Test {
protected:
    // The host is shown so that the view paints; setup waits up to kWaitMs for loading to finish
    // with exactly one image in the stack.
    void SetUp() override {
        ClearCache();
        host.resize(500, 400);
        host.show();
        view = CreateDicomImageView(RECT{0, 0, 300, 200}, &host);
        ASSERT_TRUE(view);
        frame = dynamic_cast<DIVFrame*>(view.get());
        ASSERT_NE(frame, nullptr);
        view->SetContainer(&container);
        const IContainerData record("caption", "1.2.3", "1.2.3.4", 0);
        view->PrepareStack(&record, 1, 0, "");
        const std::string path = testenv::PydicomFile("CT_small.dcm");
        const IImageData image(path.c_str(), "", "");
        view->AddImage(&image);
        ASSERT_TRUE(
            QTest::qWaitFor([&] { return !view->IsLoading() && view->GetStackImageCount() == 1; },
                            shapefix::kWaitMs));
    }
    void TearDown() override {
        // The view goes first, then the loader threads are joined, so no loader is still running
        // when the cache is cleared.
        view.reset();
        DIVJoinStrayLoaderThreads();
        ClearCache();
    }

    CDicomImageView& Window() { return frame->ImageView(); }
    // Pixels tinted by the normal state's green in the window as drawn now.
    int GreenPixels() {
        const QImage picture = Window().grab().toImage();
        int count = 0;
        for (int y = 0; y < picture.height(); ++y) {
            for (int x = 0; x < picture.width(); ++x) {
                const QColor c = picture.pixelColor(x, y);
                // A pixel counts as green when its green value is over 100 and exceeds both red
                // and blue by more than 50.
                count += c.green() > 100 && c.green() > c.red() + 50 && c.green() > c.blue() + 50
                             ? 1
                             : 0;
            }
        }
        return count;
    }

    QWidget host;
    RecordingContainer container;
    std::unique_ptr<IDicomImageView> view;
    DIVFrame* frame = nullptr;
};

TEST_F(ShapeViewTest, DistanceInTheAnnotationListShowsInTheView) {
    const std::shared_ptr<DIVStackItem> item = Window().Stack().GetCurrentItem();
    ASSERT_TRUE(item);
    const int before = GreenPixels();
    const DIVViewSettings settings = Window().Settings();
    ASSERT_GT(settings.width, 40);
    // A horizontal line through the middle row of the image area, 5 pixels in from each side.
    const int y = settings.top + settings.height / 2;
    auto distance =
        std::make_shared<CAnnMeasureDistance>(item, &settings, "", settings.left + 5, y);
    distance->TrackPoint(settings.left + settings.width - 5, y);
    {
        // Appended under g_FrameLock, the lock also held where these tests read an item's shape
        // list.
        std::lock_guard lock(g_FrameLock);
        item->m_annShapes.push_back(distance);
    }
    // The line must tint more green pixels than half the image width.
    EXPECT_GT(GreenPixels(), before + settings.width / 2);
    // A paint leaves the shape's window to the view that edits it.
    EXPECT_EQ(distance->GetParentWnd(), nullptr);
    // Hidden in this view (shown only in another): not drawn here.
    QWidget other;
    distance->CopyViewVisibility({&Window(), &other}, &other);
    EXPECT_EQ(GreenPixels(), before);
}

TEST_F(ShapeViewTest, RulerFollowsTheCalibration) {
    const std::shared_ptr<DIVStackItem> item = Window().Stack().GetCurrentItem();
    ASSERT_TRUE(item);
    const double before = Window().ComputeLayout().horizontalRuler.pixelsPerMm;
    ASSERT_GT(before, 0.0);
    const DIVViewSettings settings = Window().Settings();
    auto distance =
        std::make_shared<CAnnMeasureDistance>(item, &settings, "", settings.left, settings.top);
    // 100 image pixels, given in view units scaled by zoom; pixels is the length in image space,
    // checked to be over 90 since the view coordinates are rounded to whole pixels.
    distance->TrackPoint(settings.left + static_cast<int>(100 * settings.zoom), settings.top);
    const double pixels = distance->GetPoint(1).x() - distance->GetPoint(0).x();
    ASSERT_GT(pixels, 90.0);
    // Selected, it is the distance whose length the calibration dialog asks for.
    distance->SetSelected(1);
    {
        std::lock_guard lock(g_FrameLock);
        item->m_annShapes.push_back(distance);
    }
    // Answers the dialog with 50, so the spacing becomes 50 / pixels: for 100 pixels that is 0.5
    // mm per pixel, and the ruler then shows zoom × 100 / 50 = 2 × zoom view pixels per mm.
    const ScopedModalDialogHandler answer([](QDialog& dialog) {
        static_cast<CCalibrationDlg&>(dialog).LengthEdit()->setText("50");
        dialog.accept();
    });
    ASSERT_TRUE(DIVCalibrateStack(Window().Stack(), &Window()));
    EXPECT_NEAR(item->m_dCalibratedPixelSpacing, 50.0 / pixels, 1e-9);
    EXPECT_NE(item->m_dCalibratedPixelSpacing, item->m_dhi.PixelColSpacing);
    EXPECT_NEAR(Window().ComputeLayout().horizontalRuler.pixelsPerMm, settings.zoom * pixels / 50.0,
                1e-6);
}

} // namespace
