// The view commands on one view: turns and flips seen in the displayed pixels, stepping through
// a stack and through the frames of one image, fitting and zoom presets.
#include <gtest/gtest.h>

#include <mutex>
#include <string>
#include <vector>

#include <QImage>
#include <QLineEdit>
#include <QRadioButton>

#include <dcmtk/config/osconfig.h>
#include <dcmtk/dcmdata/dcdatset.h>
#include <dcmtk/dcmdata/dcdeftag.h>
#include <dcmtk/dcmimgle/dcmimage.h>

#include "ViewFixture.h"
#include "platform/MessageBox.h"
#include "platform/ModalDialog.h"
#include "tests/common/TestEnvironment.h"
#include "view/DIVModule.h"
#include "view/DIVSyncEvent.h"
#include "view/shapes/CAnnMeasureUSRegion.h"
#include "view/shapes/CAnnShapeNumbering.h"
#include "view/stack/DIVStackItem.h"

namespace {

using Grid = std::vector<std::vector<int>>; // [row][column]

// Returns a new grid and never changes g, which must have at least one row since g[0] is read. C
// and A build the output with width and height swapped: a 2-row, 3-column grid becomes 3 rows of
// 2. Any letter other than C, A, T, H or V falls to the default and copies the grid unchanged.
Grid Turn(const Grid& g, char op) {
    const int h = static_cast<int>(g.size());
    const int w = static_cast<int>(g[0].size());
    const bool swaps = op == 'C' || op == 'A';
    Grid out(static_cast<std::size_t>(swaps ? w : h),
             std::vector<int>(static_cast<std::size_t>(swaps ? h : w)));
    for (int y = 0; y < h; ++y) {
        for (int x = 0; x < w; ++x) {
            const int v = g[static_cast<std::size_t>(y)][static_cast<std::size_t>(x)];
            int nx = x;
            int ny = y;
            switch (op) {
            // With h = 2, the top-left pixel (0, 0) lands at column 1, row 0, the top-right corner
            // of the 3 x 2 output.
            case 'C': // clockwise: (x, y) -> (h - 1 - y, x)
                nx = h - 1 - y;
                ny = x;
                break;
            // Maps (x, y) to (y, w - 1 - x); with w = 3, the top-left pixel (0, 0) lands at row 2,
            // column 0, the bottom-left corner of the output.
            case 'A': // counter-clockwise
                nx = y;
                ny = w - 1 - x;
                break;
            case 'T': // half turn
                nx = w - 1 - x;
                ny = h - 1 - y;
                break;
            case 'H': // mirror left to right
                nx = w - 1 - x;
                break;
            case 'V': // mirror top to bottom
                ny = h - 1 - y;
                break;
            default:
                break;
            }
            // Each mapping sends a distinct source pixel to a distinct cell of out's dimensions,
            // so every output cell is written exactly once.
            out[static_cast<std::size_t>(ny)][static_cast<std::size_t>(nx)] = v;
        }
    }
    return out;
}

class Commands : public ViewFixture {
protected:
    // Loads path as the only image of a fixed caption item. An ASSERT in this void helper returns
    // only from the helper, so a caller keeps running after a failed load unless it checks for
    // itself. The path is attached to every failure to name the file.
    void Load(const std::string& path) {
        const IContainerData item("caption", "1.2.3", "1.2.3.4", 0);
        const IImageData image(path.c_str(), "", "");
        view->LoadImage(&item, &image, FALSE, "");
        ASSERT_TRUE(WaitLoaded(1)) << path;
        ASSERT_EQ(view->IsEmpty(), FALSE) << path;
    }
    // The grey values of the displayed image, at one pixel per image pixel.
    Grid Displayed() {
        // Rows come from the bitmap's height and columns from its width, so the grid has the same
        // [row][column] layout as Turn. qGray folds each RGB pixel into one grey level.
        const QImage& bitmap = Window().ScaledBitmap();
        Grid g(static_cast<std::size_t>(bitmap.height()),
               std::vector<int>(static_cast<std::size_t>(bitmap.width())));
        for (int y = 0; y < bitmap.height(); ++y) {
            for (int x = 0; x < bitmap.width(); ++x) {
                g[static_cast<std::size_t>(y)][static_cast<std::size_t>(x)] =
                    qGray(bitmap.pixel(x, y));
            }
        }
        return g;
    }
    // A 512 x 256 image in a 524 x 524 client.
    void LoadWideIn524() {
        // With a 512-wide image, the 524 client leaves 6 pixels on each side; the zoom tests
        // expect these margins, a left of 6 and a top of (524 - 256) / 2 = 134.
        const std::string path = testenv::MakeTempDir("wide") + "/wide.dcm";
        stackfix::ImageRecipe recipe;
        recipe.columns = 512;
        recipe.rows = 256;
        stackfix::WriteImage(path, recipe);
        Load(path);
        // The resize comes after the load, so the image is first shown in the fixture's own client
        // size.
        Resize(524, 524);
    }
    void Resize(int w, int h) {
        // Places the view at the origin. The two asserts confirm that the client really took this
        // size, because the geometry numbers in the tests are derived from it.
        view->MoveWindow(0, 0, w, h, TRUE);
        ASSERT_EQ(Window().width(), w);
        ASSERT_EQ(Window().height(), h);
    }
};

TEST_F(Commands, TurnsAndFlipsMoveTheDisplayedPixelsAsTheStateSays) {
    // A 3 x 2 image with six different values, so that every turn and flip yields a grid that can
    // be told apart from the others.
    const std::string path = testenv::MakeTempDir("turns") + "/asym.dcm";
    stackfix::ImageRecipe recipe;
    recipe.columns = 3;
    recipe.rows = 2;
    recipe.pixels = {100, 800, 1500, 2200, 2900, 3600};
    recipe.edit = [](DcmDataset& d) {
        // The window spans 1850 - 2000 = -150 to 1850 + 2000 = 3850, which holds all six values
        // (100 to 3600), so none of them clip and each gets its own grey level.
        d.putAndInsertString(DCM_WindowCenter, "1850");
        d.putAndInsertString(DCM_WindowWidth, "4000");
    };
    stackfix::WriteImage(path, recipe);
    Load(path);
    const Grid original = Displayed();
    ASSERT_EQ(original.size(), 2u);
    ASSERT_EQ(original[0].size(), 3u);
    // The top-left pixel must differ from the top-right one and from the bottom-left one;
    // otherwise an H or a V flip could leave the displayed grid unchanged and still pass.
    ASSERT_NE(original[0][0], original[0][2]);
    ASSERT_NE(original[0][0], original[1][0]);

    const struct {
        const char* ops; // C, A, T: Rotate 0, 1, 2; H, V: the flips
        int rotation, flip;
    } cases[] = {
        {"C", 1, 0},  {"A", 3, 0},  {"T", 2, 0},  {"H", 0, 1},  {"V", 2, 1},    {"HC", 1, 1},
        {"CH", 3, 1}, {"CV", 1, 1}, {"AV", 3, 1}, {"HV", 2, 0}, {"CCCC", 0, 0}, {"CHAV", 0, 0},
    };
    for (const auto& c : cases) {
        // Each case starts from the identity state, and the assertion confirms that Reset restores
        // the original pixels before the next sequence runs.
        view->Reset(FALSE);
        ASSERT_EQ(Displayed(), original) << c.ops;
        Grid expected = original;
        for (const char* op = c.ops; *op; ++op) {
            // The expected grid is built by Turn from the pixels alone, apart from the view, and
            // is then compared with what the view shows.
            expected = Turn(expected, *op);
            switch (*op) {
            case 'C':
                view->Rotate(0, FALSE);
                break;
            case 'A':
                view->Rotate(1, FALSE);
                break;
            case 'T':
                view->Rotate(2, FALSE);
                break;
            case 'H':
                view->FlipHorizontal(FALSE);
                break;
            // Every letter other than C, A, T and H reaches here, so in these cases it is a V.
            default:
                view->FlipVertical(FALSE);
                break;
            }
        }
        EXPECT_EQ(Displayed(), expected) << c.ops;
        // The pixels and the stored state are both checked, because a state that is wrong but
        // self-consistent could still draw matching pixels.
        EXPECT_EQ(view->GetViewSettings()->rotation, c.rotation) << c.ops;
        EXPECT_EQ(view->GetViewSettings()->flip, c.flip) << c.ops;
        // Shown afresh from the decoded image with that state: the same pixels.
        Window().ShowStackImage(-1);
        EXPECT_EQ(Displayed(), expected) << c.ops << " shown again";
    }
}

TEST_F(Commands, GoToImageWrapsWithAModuloOrClamps) {
    // A five-slice stack, so the indices run 0 to 4.
    LoadStack(stackfix::Ct5nSlices());
    const struct {
        int index;
        BOOL wrap;
        int shown;
    } cases[] = {
        {-1, TRUE, 4},  {-1, FALSE, 0}, {5, TRUE, 0},   {5, FALSE, 4}, {-6, TRUE, 4},
        {-6, FALSE, 0}, {12, TRUE, 2},  {-11, TRUE, 4}, {3, FALSE, 3}, {3, TRUE, 3},
    };
    for (const auto& c : cases) {
        // Every case starts from slice 2, so the result does not depend on where the previous case
        // left the view.
        view->GoToImage(2);
        view->SetWrapAround(c.wrap);
        // The return value, the view's position, the stack's current index and the scroll bar must
        // all agree on the shown slice.
        EXPECT_EQ(view->GoToImage(c.index), c.shown) << c.index << " " << c.wrap;
        EXPECT_EQ(view->GetPosition(), c.shown) << c.index << " " << c.wrap;
        EXPECT_EQ(Window().Stack().GetCurrentIndex(), c.shown) << c.index << " " << c.wrap;
        EXPECT_EQ(frame->GetScrollInfo().pos, c.shown) << c.index << " " << c.wrap;
    }
}

TEST_F(Commands, AnEmptyViewGoesNowhere) {
    for (const BOOL wrap : {FALSE, TRUE}) {
        view->SetWrapAround(wrap);
        // On an empty view, GoToImage returns 0 for any index, with or without wrap.
        EXPECT_EQ(view->GoToImage(-1), 0);
        EXPECT_EQ(view->GoToImage(3), 0);
        EXPECT_EQ(view->GetPosition(), 0);
        EXPECT_EQ(view->IsEmpty(), TRUE);
    }
    // These are the step commands of the next test, 60330 forward and 60329 back, which an empty
    // view also ignores.
    Window().OnContextCommand(60330);
    Window().OnContextCommand(60329);
    EXPECT_EQ(view->GetPosition(), 0);
}

TEST_F(Commands, PreviousAndNextStepThroughTheDecodedFramesOfOneImage) {
    const std::string path = testenv::PydicomFile("rtdose.dcm");
    Load(path);
    const std::shared_ptr<DIVStackItem> item = Window().Stack().GetCurrentItem();
    ASSERT_TRUE(item);
    // The file declares 15 frames, and the view counts each frame as one image even though the
    // stack holds one item.
    ASSERT_EQ(item->m_nFrameCount, 15);
    EXPECT_EQ(view->GetImageCount(), 15);
    Window().OnContextCommand(60329); // before the first frame: nothing
    EXPECT_EQ(view->GetPosition(), 0);
    // If only the first frame is decoded so far, stepping forward stays at 0 until more frames are
    // appended.
    if (item->GetDecodedFrameCount() == 1) {
        Window().OnContextCommand(60330); // frame 1 is not decoded yet: nothing
        EXPECT_EQ(view->GetPosition(), 0);
        // The frames arrive as the frame decoding would append them.
        for (unsigned long f = 1; f < 15; ++f) {
            auto image =
                std::make_unique<DicomImage>(path.c_str(), CIF_UsePartialAccessToPixelData, f, 1UL);
            ASSERT_EQ(image->getStatus(), EIS_Normal);
            // The push onto m_frames happens while g_FrameLock is held, the mutex that guards the
            // frame list.
            std::lock_guard lock(g_FrameLock);
            item->m_frames.push_back(std::move(image));
        }
    }
    const struct {
        UINT command;
        int position;
    } steps[] = {{60330, 1}, {60330, 2}, {60329, 1}, {60329, 0}, {60329, 0}};
    for (const auto& s : steps) {
        Window().OnContextCommand(s.command);
        EXPECT_EQ(view->GetPosition(), s.position) << s.command;
        EXPECT_EQ(item->m_nCurrentFrame, s.position) << s.command;
    }
    // A jump straight to the last frame, from which the forward step must do nothing.
    view->GoToImage(14);
    EXPECT_EQ(view->GetPosition(), 14);
    Window().OnContextCommand(60330); // past the last frame: nothing
    EXPECT_EQ(view->GetPosition(), 14);
}

TEST_F(Commands, ZoomToFitFillsTheClientLessItsMarginAndNothingWhenThereIsNoRoom) {
    LoadWideIn524();
    // 512 x 256 fits the 524 client at zoom 1: left = (524 - 512) / 2 = 6, and top = 262 - 256 / 2
    // = 134 centres the image vertically.
    view->ZoomToFit(0, FALSE);
    DIVViewSettings s = *view->GetViewSettings();
    EXPECT_EQ(s.zoom, 1.0);
    EXPECT_EQ(s.width, 512);
    EXPECT_EQ(s.height, 256);
    EXPECT_EQ(s.left, 6);
    EXPECT_EQ(s.top, 262 - 128);

    // Once the margin is taken, a client of 1 or 10 pixels leaves no room, so ZoomToFit returns 0
    // and leaves the settings unchanged.
    for (const int side : {1, 10}) {
        Resize(side, side);
        const DIVViewSettings before = *view->GetViewSettings();
        // Clears the recorded calls, so that only calls made by this ZoomToFit are counted.
        container.Reset();
        EXPECT_EQ(view->ZoomToFit(0, TRUE), 0);
        EXPECT_EQ(*view->GetViewSettings(), before) << side;
        // TRUE, which in the ultrasound test produces one fit report, gives no report here because
        // nothing was fitted.
        EXPECT_TRUE(container.CallsOf("SynchronizeViews").empty()) << side;
    }

    // 1036 = 2 x 512 + 12, room for the 1024-wide image and its two 6-pixel margins.
    Resize(1036, 1036); // room for twice the size
    // With 1 as the first argument, the fit stays at zoom 1.0 even with room for 2.0; the call
    // with 0 below does enlarge.
    view->ZoomToFit(1, FALSE);
    EXPECT_EQ(view->GetViewSettings()->zoom, 1.0);
    EXPECT_EQ(view->GetViewSettings()->width, 512);
    view->ZoomToFit(0, FALSE);
    EXPECT_EQ(view->GetViewSettings()->zoom, 2.0);
    EXPECT_EQ(view->GetViewSettings()->width, 1024);
    EXPECT_EQ(view->GetViewSettings()->height, 512);
    EXPECT_FALSE(Window().FullSizeBitmap().isNull());

    // 268 = 256 + 12, so the fit halves the image to 256 x 128, and the scaled bitmap takes that
    // size.
    Resize(268, 268); // half the size
    view->ZoomToFit(0, FALSE);
    EXPECT_EQ(view->GetViewSettings()->zoom, 0.5);
    EXPECT_EQ(Window().ScaledBitmap().size(), QSize(256, 128));
}

// A selected ultrasound region fills the client less its margin with its centre in the
// client centre, also turned; the other views hear of the fit; without a selection the whole
// image fits again.
TEST_F(Commands, ZoomToFitFitsTheSelectedUltrasoundRegion) {
    const std::string path = testenv::MakeTempDir("us") + "/us.dcm";
    // Two regions given by corner coordinates: the second one spans 300 to 400 by 100 to 200, a
    // 100 x 100 square centred on (350, 150).
    stackfix::WriteUltrasoundImage(path, {{20, 10, 120, 60}, {300, 100, 400, 200}});
    Load(path);
    Resize(524, 524);
    const std::shared_ptr<DIVStackItem> item = Window().Stack().GetCurrentItem();
    ASSERT_TRUE(item);
    ASSERT_EQ(item->m_dhi.UsRegions.size(), 2u);
    item->m_dhi.SelectedRegion = 1;
    // The turns are not undone between passes, so the fits are checked at 0, 1 and then 3
    // clockwise quarter turns in total.
    for (const int turns : {0, 1, 2}) {
        for (int t = 0; t < turns; ++t) {
            view->Rotate(0, FALSE);
        }
        container.Reset();
        // TRUE asks for the fit to be reported, which the single kFit call checked below confirms.
        view->ZoomToFit(0, TRUE);
        const DIVViewSettings& s = *view->GetViewSettings();
        EXPECT_DOUBLE_EQ(s.zoom, 5.12) << turns; // 512 over the region's 100 pixels
        // Within one image pixel either way (a turn maps pixel x to rows - 1 - x).
        const DIVPointF centre = Window().ImageToView(nullptr, 350, 150);
        EXPECT_NEAR(centre.x, 262, 2 * 5.12) << turns;
        EXPECT_NEAR(centre.y, 262, 2 * 5.12) << turns;
        // Whatever the turn, the selected region must appear about 512 pixels on a side, within
        // the 6-pixel margin.
        const RECT shown = Window().GetUsRegionRect(1);
        EXPECT_NEAR(shown.right - shown.left, 512, 6) << turns;
        EXPECT_NEAR(shown.bottom - shown.top, 512, 6) << turns;
        const auto reports = container.CallsOf("SynchronizeViews");
        ASSERT_EQ(reports.size(), 1u);
        EXPECT_EQ(reports[0].event->kind, DIVSyncEvent::kFit);
    }
    // The turns are cleared before the whole-image fit is checked, so the expected numbers are
    // those of the unturned 512 x 256 image.
    view->Reset(FALSE);
    // -1 means no region is selected, so the whole image is fitted as in the first zoom test.
    item->m_dhi.SelectedRegion = -1;
    view->ZoomToFit(0, FALSE);
    EXPECT_EQ(view->GetViewSettings()->zoom, 1.0);
    EXPECT_EQ(view->GetViewSettings()->width, 512);
    EXPECT_EQ(view->GetViewSettings()->left, 6);
}

TEST_F(Commands, SetZoomScalesToThePercentAndIgnoresNoPercent) {
    LoadWideIn524();
    view->ZoomToFit(0, FALSE);
    container.Reset();
    // Starting from the zoom-1 fit, 50 percent gives 256 x 128 around the same centre: left = 262
    // - 128 = 134 and top = 262 - 64 = 198.
    view->SetZoom(50, TRUE);
    const DIVViewSettings s = *view->GetViewSettings();
    EXPECT_EQ(s.zoom, 0.5);
    EXPECT_EQ(s.width, 256);
    EXPECT_EQ(s.height, 128);
    EXPECT_EQ(s.left + s.width / 2, 262); // about the same centre
    EXPECT_EQ(s.top + s.height / 2, 262);
    EXPECT_EQ(Window().ScaledBitmap().size(), QSize(256, 128));
    // One kZoomPercent report carries the percent, with force FALSE, unlike the forced mouse-mode
    // reports.
    const auto reports = container.CallsOf("SynchronizeViews");
    ASSERT_EQ(reports.size(), 1u);
    EXPECT_EQ(reports[0].event->kind, DIVSyncEvent::kZoomPercent);
    EXPECT_EQ(reports[0].event->zoomPercent, 50);
    EXPECT_EQ(reports[0].force, FALSE);
    // A percent of zero or below changes nothing and reports nothing; the report count checked
    // after the loop stays at 1.
    for (const int percent : {0, -50}) {
        view->SetZoom(percent, TRUE);
        EXPECT_EQ(*view->GetViewSettings(), s) << percent;
    }
    EXPECT_EQ(container.CallsOf("SynchronizeViews").size(), 1u);
    // FALSE here, so no report is expected; 400 percent gives zoom 4.0 and a width of 4 x 512 =
    // 2048.
    view->SetZoom(400, FALSE);
    EXPECT_EQ(view->GetViewSettings()->zoom, 4.0);
    EXPECT_EQ(view->GetViewSettings()->width, 2048);
}

TEST_F(Commands, EachMenuCommandReportsItsEventOnce) {
    Load(testenv::PydicomFile("CT_small.dcm"));
    const struct {
        UINT id;
        int kind; // -1: nothing reported
        BOOL force;
        int value; // the mode, rotation or percent the event carries
        DIVMouseMode mode;
    } cases[] = {
        {60202, DIVSyncEvent::kMouseMode, TRUE, 40, kDIVMouseFast},
        {60203, DIVSyncEvent::kMouseMode, TRUE, 1, kDIVMouseWindowLevel},
        {60204, DIVSyncEvent::kMouseMode, TRUE, 3, kDIVMouseZoom},
        {60205, DIVSyncEvent::kMouseMode, TRUE, 4, kDIVMousePan},
        {60206, DIVSyncEvent::kMouseMode, TRUE, 5, kDIVMouseMagnifier},
        {60207, DIVSyncEvent::kMouseMode, TRUE, 2, kDIVMouseRoiWindowLevel},
        {60230, DIVSyncEvent::kMouseMode, TRUE, 40, kDIVMouseFast}, // no label command
        {60399, DIVSyncEvent::kMouseMode, TRUE, 40, kDIVMouseFast}, // the default tool, by number
        {60301, DIVSyncEvent::kWindowLevel, FALSE, 0, kDIVMouseFast},
        {60302, DIVSyncEvent::kFit, FALSE, 0, kDIVMouseFast},
        {60331, DIVSyncEvent::kFlipHorizontal, FALSE, 0, kDIVMouseFast},
        {60332, DIVSyncEvent::kFlipVertical, FALSE, 0, kDIVMouseFast},
        {60333, DIVSyncEvent::kRotation, FALSE, 0, kDIVMouseFast},
        {60334, DIVSyncEvent::kRotation, FALSE, 1, kDIVMouseFast},
        {60335, DIVSyncEvent::kRotation, FALSE, 2, kDIVMouseFast},
        {60336, DIVSyncEvent::kZoomPercent, FALSE, 400, kDIVMouseFast},
        {60337, DIVSyncEvent::kZoomPercent, FALSE, 200, kDIVMouseFast},
        {60338, DIVSyncEvent::kZoomPercent, FALSE, 100, kDIVMouseFast},
        {60341, DIVSyncEvent::kZoomPercent, FALSE, 50, kDIVMouseFast},
        {60340, DIVSyncEvent::kZoomPercent, FALSE, 25, kDIVMouseFast},
        {60342, DIVSyncEvent::kInversion, FALSE, 0, kDIVMouseFast},
        {60343, DIVSyncEvent::kReset, FALSE, 0, kDIVMouseFast},
        {60419, -1, FALSE, 0, kDIVMouseFast},
    };
    for (const auto& c : cases) {
        // Only the calls made by this command are examined.
        container.Reset();
        Window().OnContextCommand(c.id);
        // Reset shows the first image again, which reports it (kind 17) as any showing does.
        std::vector<RecordingContainer::Call> reports;
        for (const auto& call : container.CallsOf("SynchronizeViews")) {
            if (call.event->kind != DIVSyncEvent::kStackLink) {
                reports.push_back(call);
            }
        }
        EXPECT_EQ(view->GetMouseMode(), c.mode) << c.id;
        // A command that reports nothing must not even show a stack-link event, so the unfiltered
        // call list is checked here.
        if (c.kind < 0) {
            EXPECT_TRUE(container.CallsOf("SynchronizeViews").empty()) << c.id;
            continue;
        }
        ASSERT_EQ(reports.size(), 1u) << c.id;
        const DIVSyncEvent& event = *reports[0].event;
        EXPECT_EQ(event.kind, c.kind) << c.id;
        EXPECT_EQ(reports[0].force, c.force) << c.id;
        EXPECT_EQ(event.sender, view.get()) << c.id;
        // Picks the field that carries the number for this kind of event; kinds without a number
        // compare as 0.
        const int value = c.kind == DIVSyncEvent::kMouseMode     ? event.mode
                          : c.kind == DIVSyncEvent::kRotation    ? event.rotation
                          : c.kind == DIVSyncEvent::kZoomPercent ? event.zoomPercent
                                                                 : 0;
        EXPECT_EQ(value, c.value) << c.id;
    }
}

TEST_F(Commands, ToolCommandsSelectTheirToolByTheTable) {
    Load(testenv::PydicomFile("CT_small.dcm"));
    // boxes collects the message boxes shown while it lives, and dialogs rejects any modal dialog
    // a tool opens, so neither one blocks the test.
    const platform::ScriptedMessageBoxes boxes; // tool 38 says it is not available
    const ScopedModalDialogHandler dialogs([](QDialog& dialog) { dialog.reject(); });
    // Each tool also becomes the last navigation mode, the one the view returns to.
    const struct {
        UINT id;
        DIVMouseMode mode;
    } cases[] = {
        {60211, DIVMouseMode(6)},  {60212, DIVMouseMode(16)}, {60213, DIVMouseMode(17)},
        {60214, DIVMouseMode(18)}, {60215, DIVMouseMode(21)}, {60220, DIVMouseMode(26)},
        {60221, DIVMouseMode(27)}, {60224, DIVMouseMode(30)}, {60225, DIVMouseMode(31)},
        {60236, DIVMouseMode(34)}, {60238, DIVMouseMode(32)}, {60241, DIVMouseMode(37)},
        {60242, DIVMouseMode(38)}, {60243, DIVMouseMode(39)}, {60244, DIVMouseMode(9)},
        {60250, DIVMouseMode(15)}, {60251, DIVMouseMode(7)},  {60252, DIVMouseMode(8)},
        {60227, DIVMouseMode(19)}, {60228, DIVMouseMode(19)}, {60229, DIVMouseMode(19)},
        {60231, DIVMouseMode(20)}, {60232, DIVMouseMode(20)}, {60233, DIVMouseMode(20)},
    };
    for (const auto& c : cases) {
        // Makes the zoom tool the last navigation mode first, so the check below proves that the
        // tool command replaced it.
        Window().OnContextCommand(60204); // the zoom tool as the last navigation mode
        container.Reset();
        Window().OnContextCommand(c.id);
        EXPECT_EQ(view->GetMouseMode(), c.mode) << c.id;
        EXPECT_EQ(Window().State().lastNavigationMode, c.mode) << c.id;
        const auto reports = container.CallsOf("SynchronizeViews");
        ASSERT_EQ(reports.size(), 1u) << c.id;
        EXPECT_EQ(reports[0].event->kind, DIVSyncEvent::kMouseMode) << c.id;
        EXPECT_EQ(reports[0].event->mode, static_cast<int>(c.mode)) << c.id;
        // Tool reports are forced, just as the mouse-mode commands in the previous test are.
        EXPECT_TRUE(reports[0].force) << c.id;
    }
    // Over all 24 commands, exactly one message box appears.
    ASSERT_EQ(boxes.Shown().size(), 1u);
    EXPECT_EQ(boxes.Shown()[0].text, CString("to be implemented"));
}

TEST_F(Commands, LabelCommandsRestartOrSetUpTheCurrentItemsCount) {
    Load(testenv::PydicomFile("CT_small.dcm"));
    const std::shared_ptr<DIVStackItem> item = Window().Stack().GetCurrentItem();
    ASSERT_TRUE(item);
    // A numbering and spinal label in progress, so both the restart and the continue commands have
    // counts to keep or reset.
    item->m_nNumberingCurrent = 7;
    item->m_nNumberingUsed = 1;
    item->m_spinalCount.SetCurrentLabel("T4");
    Window().OnContextCommand(60228); // continuing keeps the counts
    Window().OnContextCommand(60232);
    EXPECT_EQ(item->m_nNumberingCurrent, 7);
    EXPECT_STREQ(item->m_spinalCount.GetCurrentLabel().GetString(), "T4");
    Window().OnContextCommand(60227);
    Window().OnContextCommand(60231);
    // A restart sets the numbering counters back to 0 and the spinal label back to C1.
    EXPECT_EQ(item->m_nNumberingCurrent, 0);
    EXPECT_EQ(item->m_nNumberingUsed, 0);
    EXPECT_STREQ(item->m_spinalCount.GetCurrentLabel().GetString(), "C1");
    std::vector<int> dialogs;
    // Records the controlId of each dialog that opens. In the numbering setup, it enters a start
    // of 20 and checks descending, then accepts the dialog.
    const ScopedModalDialogHandler handler([&dialogs](QDialog& dialog) {
        dialogs.push_back(dialog.property("controlId").toInt());
        if (auto* numbering = dynamic_cast<NumberingSetupDlg*>(&dialog)) {
            numbering->StartEdit()->setText("20");
            numbering->DescendingButton()->setChecked(true);
        }
        dialog.accept();
    });
    Window().OnContextCommand(60229);
    Window().OnContextCommand(60233);
    Window().OnContextCommand(60348); // no ultrasound region: no dialog
    // Only the two setup commands opened dialogs; 60348 opened none while the item had no
    // ultrasound region.
    EXPECT_EQ(dialogs, (std::vector<int>{62007, 62008}));
    EXPECT_EQ(view->GetMouseMode(), DIVMouseMode(20));
    // The accepted setup counts down from 20, so the first two numbers are 20 and then 19.
    EXPECT_EQ(DIVAdvanceNumbering(*item), 20);
    EXPECT_EQ(DIVAdvanceNumbering(*item), 19);
    // One empty region, selected, is enough for 60348 to open the region details dialog.
    item->m_dhi.UsRegions.resize(1);
    item->m_dhi.SelectedRegion = 0;
    Window().OnContextCommand(60348);
    EXPECT_EQ(dialogs.back(), USRegionDetailsDlg::kDialogId);
}

TEST_F(Commands, CommandsWithoutAnImplementationSayToBeImplemented) {
    const platform::ScriptedMessageBoxes boxes;
    Window().OnContextCommand(60471);
    Window().OnContextCommand(60491);
    Window().OnContextCommand(60347);
    std::vector<std::string> texts;
    for (const platform::MessageBoxRequest& box : boxes.Shown()) {
        texts.emplace_back(box.text.GetString());
    }
    // The first two texts end in a space, and the third starts with the command's name, so the
    // texts are compared exactly.
    EXPECT_EQ(texts, (std::vector<std::string>{"to be implemented ", "to be implemented ",
                                               "ID_POPUP_IMAGE_PROPERTIES to be implemented"}));
}

} // namespace
