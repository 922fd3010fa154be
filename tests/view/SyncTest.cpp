// Views that follow each other through a dispatching container: a command reported by one view
// is applied once by every other, force-0 events only while the container synchronises, a view
// without an image takes only force-1 events, and linking answers reach the asking view; a VOI
// LUT chosen for an image holds in its frames and views until a new window ends it.
#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <vector>

#include <QApplication>
#include <QMenu>
#include <QMouseEvent>

#include <dcmtk/config/osconfig.h>
#include <dcmtk/dcmdata/dcdatset.h>
#include <dcmtk/dcmdata/dcdeftag.h>
#include <dcmtk/dcmimgle/dcmimage.h>

#include "MultiViewFixture.h"
#include "tests/common/TestEnvironment.h"
#include "view/DIVModule.h"
#include "view/DIVSyncEvent.h"
#include "view/reflines/DIVReferenceLinks.h"
#include "view/shapes/CAnnShapePolyline.h"
#include "view/stack/DIVStackItem.h"
#include "view/window/DIVMenuBuilder.h"

namespace {

using SyncViews = MultiViewFixture;

int SyncCalls(const DispatchingContainer& container) {
    return static_cast<int>(container.CallsOf("SynchronizeViews").size());
}

TEST_F(SyncViews, RotatingOneViewRotatesTheOtherOnceWithOneReport) {
    IDicomImageView& a = AddView();
    IDicomImageView& b = AddView();
    const std::string path = testenv::PydicomFile("CT_small.dcm");
    ASSERT_TRUE(Show(a, {path}));
    ASSERT_TRUE(Show(b, {path}));
    container.Reset();
    a.Rotate(0, TRUE);
    EXPECT_EQ(SyncCalls(container), 1); // the receiver reports nothing back
    EXPECT_EQ(a.GetViewSettings()->rotation, 1);
    EXPECT_EQ(b.GetViewSettings()->rotation, 1);
    a.FlipHorizontal(TRUE);
    EXPECT_EQ(SyncCalls(container), 2);
    EXPECT_EQ(*b.GetViewSettings(), *a.GetViewSettings());
}

TEST_F(SyncViews, WithSynchronisationOffToolChangesStillReachTheOtherViewsButWindowsDoNot) {
    IDicomImageView& a = AddView();
    IDicomImageView& b = AddView();
    const std::string path = testenv::PydicomFile("CT_small.dcm");
    ASSERT_TRUE(Show(a, {path}));
    ASSERT_TRUE(Show(b, {path}));
    // Both start from a window the histogram will not give.
    DIVViewSettings narrow = *b.GetViewSettings();
    narrow.windowCenter = 10.0;
    narrow.windowWidth = 2.0;
    a.SetViewSettings(&narrow);
    b.SetViewSettings(&narrow);
    const DIVViewSettings before = *b.GetViewSettings();
    container.SetSynchronize(false);
    a.SetMouseMode(kDIVMouseZoom, 1);
    EXPECT_EQ(b.GetMouseMode(), kDIVMouseZoom);
    ASSERT_EQ(Window(a).AutoWindowLevel(TRUE), 0);
    const DIVViewSettings& windowed = *a.GetViewSettings();
    ASSERT_NE(windowed.windowWidth, before.windowWidth);
    EXPECT_EQ(b.GetViewSettings()->windowWidth, before.windowWidth);
    EXPECT_EQ(b.GetViewSettings()->windowCenter, before.windowCenter);
    // The same change with synchronisation on reaches b.
    container.SetSynchronize(true);
    Window(a).AutoWindowLevel(TRUE);
    EXPECT_EQ(b.GetViewSettings()->windowWidth, windowed.windowWidth);
    EXPECT_EQ(b.GetViewSettings()->windowCenter, windowed.windowCenter);
}

TEST_F(SyncViews, AViewWithoutAnImageIgnoresForceZeroButFollowsForceOne) {
    IDicomImageView& a = AddView();
    IDicomImageView& empty = AddView();
    ASSERT_TRUE(Show(a, {testenv::PydicomFile("CT_small.dcm")}));
    empty.SetActive(TRUE);
    const DIVViewSettings before = *empty.GetViewSettings();
    a.Rotate(0, TRUE);
    a.SetZoom(200, TRUE);
    a.Invert(TRUE);
    EXPECT_EQ(*empty.GetViewSettings(), before);
    EXPECT_EQ(empty.IsActive(), TRUE);
    a.SetActive(TRUE); // kind 1, force 1
    EXPECT_EQ(empty.IsActive(), FALSE);
    EXPECT_EQ(a.IsActive(), TRUE);
    a.SetMouseMode(kDIVMousePan, 1);
    EXPECT_EQ(empty.GetMouseMode(), kDIVMousePan);
}

TEST_F(SyncViews, AShownOrientedCtStackLinksTheOthersAndActivatesItsViewInsideTheDispatch) {
    IDicomImageView& a = AddView();
    IDicomImageView& b = AddView();
    IDicomImageView& c = AddView();
    const std::vector<std::string> slices = stackfix::Ct5nSlices();
    ASSERT_TRUE(Show(b, slices));
    ASSERT_TRUE(Show(c, {testenv::PydicomFile("CT_small.dcm")}));
    b.SetActive(TRUE);
    ASSERT_TRUE(Show(a, slices));
    // b's current item (same frame of reference) draws the lines of a's stack; CT_small does
    // not share it.
    EXPECT_EQ(DIVGetReferenceStack(Window(b).Stack().GetCurrentItem().get()), &Window(a).Stack());
    EXPECT_EQ(DIVGetReferenceStack(Window(c).Stack().GetCurrentItem().get()), nullptr);
    // Every receiver of kind 17 activated a, whose kind-1 report was handed out while the
    // kind-17 one still was.
    EXPECT_EQ(a.IsActive(), TRUE);
    EXPECT_EQ(b.IsActive(), FALSE);
    EXPECT_EQ(c.IsActive(), FALSE);
    EXPECT_GE(container.DeepestNesting(), 2);
    EXPECT_EQ(container.Depth(), 0);
    // Showing a CT image without orientation (kind 0) clears the links again.
    const std::string folder = testenv::MakeTempDir("sync");
    stackfix::ImageRecipe flat;
    flat.orientation = false;
    stackfix::WriteImage(folder + "/flat.dcm", flat);
    ASSERT_TRUE(Show(a, {folder + "/flat.dcm"}));
    EXPECT_EQ(DIVGetReferenceStack(Window(b).Stack().GetCurrentItem().get()), nullptr);
}

TEST_F(SyncViews, ReceiversPanZoomAndCollectTheirStacks) {
    IDicomImageView& a = AddView();
    IDicomImageView& b = AddView();
    IDicomImageView& c = AddView();
    const std::vector<std::string> slices = stackfix::Ct5nSlices();
    ASSERT_TRUE(Show(a, slices));
    ASSERT_TRUE(Show(b, slices));
    ASSERT_TRUE(Show(c, {testenv::PydicomFile("CT_small.dcm")}));
    const DIVViewSettings before = *b.GetViewSettings();
    const DIVViewSettings senderBefore = *a.GetViewSettings();
    DIVSyncEvent pan;
    pan.sender = &a;
    pan.kind = DIVSyncEvent::kPan;
    pan.panDx = 7;
    pan.panDy = -3;
    container.SynchronizeViews(&pan, FALSE);
    EXPECT_EQ(b.GetViewSettings()->left, before.left + 7);
    EXPECT_EQ(b.GetViewSettings()->top, before.top - 3);
    EXPECT_EQ(b.GetViewSettings()->centerX, before.centerX + 7);
    EXPECT_EQ(*a.GetViewSettings(), senderBefore); // the sender skips its own event

    DIVSyncEvent zoom;
    zoom.sender = &a;
    zoom.kind = DIVSyncEvent::kZoom;
    zoom.zoomFactor = 2.0;
    container.SynchronizeViews(&zoom, FALSE);
    EXPECT_DOUBLE_EQ(b.GetViewSettings()->zoom, 2.0 * before.zoom);
    EXPECT_EQ(b.GetViewSettings()->width, 2 * before.width);

    DIVSyncEvent collect;
    collect.sender = &a;
    collect.kind = DIVSyncEvent::kCollectStacks;
    collect.referenceItem = Window(a).Stack().GetCurrentItem();
    container.SynchronizeViews(&collect, TRUE);
    EXPECT_EQ(collect.linkedStack, &Window(b).Stack());
    EXPECT_EQ(collect.collectedStacks, std::vector<DIVStack*>{&Window(b).Stack()});
}

// Two CT images in CT5N's frame of reference whose slabs lie far from all of CT5N's.
std::vector<std::string> FarSlices(const std::string& folder) {
    std::vector<std::string> paths;
    for (const char* location : {"100", "200"}) {
        stackfix::ImageRecipe recipe;
        recipe.edit = [location](DcmDataset& d) {
            d.putAndInsertString(DCM_FrameOfReferenceUID,
                                 "1.3.6.1.4.1.5962.1.1.0.0.0.1194734704.16302.0.4");
            d.putAndInsertString(DCM_SliceLocation, location);
            d.putAndInsertString(DCM_SliceThickness, "1");
        };
        paths.push_back(folder + "/far" + location + ".dcm");
        stackfix::WriteImage(paths.back(), recipe);
    }
    return paths;
}

TEST_F(SyncViews, TheLinkButtonGoesToTheLinkedViewsSliceOrSaysWhyNot) {
    IDicomImageView& asking = AddView();
    IDicomImageView& answering = AddView();
    IDicomImageView& unlinked = AddView(); // after the answer: must leave it alone
    const std::vector<std::string> slices = stackfix::Ct5nSlices();
    ASSERT_TRUE(Show(answering, slices));
    ASSERT_TRUE(Show(unlinked, slices));
    answering.GoToImage(3);
    Window(answering).OnLinkButton(); // nobody answers: it stays where it is
    EXPECT_EQ(Window(answering).IsLinked(), TRUE);
    EXPECT_EQ(answering.GetPosition(), 3);

    ASSERT_TRUE(Show(asking, slices));
    EXPECT_EQ(asking.GetPosition(), 0);
    Window(asking).OnLinkButton();
    EXPECT_EQ(Window(asking).IsLinked(), TRUE);
    EXPECT_EQ(asking.GetPosition(), 3);
    EXPECT_EQ(Window(asking).Stack().GetCurrentIndex(), 3);
    // Linked views now move together, by slice location.
    asking.GoToImage(1);
    EXPECT_EQ(answering.GetPosition(), 1);
    EXPECT_EQ(unlinked.GetPosition(), 0);
    // Unlinking clears the state and the message.
    Window(asking).OnLinkButton();
    EXPECT_EQ(Window(asking).IsLinked(), FALSE);

    const std::string folder = testenv::MakeTempDir("link");
    const struct {
        std::vector<std::string> paths;
        const char* message;
    } failures[] = {
        {{testenv::PydicomFile("dicomdirtests/98892003/MR2/4950"),
          testenv::PydicomFile("dicomdirtests/98892003/MR2/4981")},
         "No match between frames of reference"},
        {FarSlices(folder), "Out of link range"},
    };
    for (const auto& f : failures) {
        ASSERT_TRUE(Show(asking, f.paths)) << f.message;
        Window(asking).OnLinkButton();
        EXPECT_EQ(std::string(Window(asking).State().message.GetString()), f.message);
        EXPECT_EQ(asking.GetPosition(), 0) << f.message;
        Window(asking).OnLinkButton(); // unlink for the next case
    }
}

// A VOI LUT chosen for an image shows in every picture of it until a new window ends the choice.
class VoiLuts : public MultiViewFixture {
protected:
    static constexpr int kSide = 32;
    static constexpr int kFrames = 2;
    static constexpr UINT kCmdAutoWindowLevel = 60301;
    static constexpr UINT kCmdPreviousFrame = 60329;
    static constexpr UINT kCmdNextFrame = 60330;
    static constexpr UINT kCmdInvert = 60342;
    static constexpr UINT kCmdReset = 60343;
    static constexpr UINT kCmdFirstLut = 60441;

    void SetUp() override {
        MultiViewFixture::SetUp();
        g_LegendTopLeft = {{1, 0, 0, "", 0}};
    }
    void TearDown() override {
        g_LegendTopLeft.clear(); // process-wide: back to empty
        MultiViewFixture::TearDown();
    }
    // Two frames of a ramp across the columns (frame 1 brighter), the window 2048/4096, and two
    // VOI LUTs that map every value to 1000 and to 3000 of 4095.
    static std::string WriteTwoLutFrames(const std::string& folder, const char* name) {
        const std::string path = folder + "/" + name;
        stackfix::ImageRecipe recipe;
        recipe.columns = kSide;
        recipe.rows = kSide;
        recipe.frames = kFrames;
        for (int f = 0; f < kFrames; ++f) {
            for (int y = 0; y < kSide; ++y) {
                for (int x = 0; x < kSide; ++x) {
                    recipe.pixels.push_back(static_cast<std::uint16_t>(400 + 100 * x + 300 * f));
                }
            }
        }
        recipe.edit = [](DcmDataset& d) {
            d.putAndInsertString(DCM_WindowCenter, "2048");
            d.putAndInsertString(DCM_WindowWidth, "4096");
            stackfix::AddConstantVoiLut(d, 1000, "Dark");
            stackfix::AddConstantVoiLut(d, 3000, "Bright");
        };
        stackfix::WriteImage(path, recipe);
        return path;
    }
    // The toolkit's own 8-bit output of pixel (x, y) of a frame through a VOI LUT (lut >= 0)
    // or the window, with the polarity.
    static int Oracle(const std::string& path, int frame, int lut, double center, double width,
                      bool inverted, int x, int y) {
        DicomImage image(path.c_str(), CIF_UsePartialAccessToPixelData,
                         static_cast<unsigned long>(frame), 1UL);
        EXPECT_EQ(image.getStatus(), EIS_Normal);
        const bool set = lut >= 0 ? image.setVoiLut(static_cast<unsigned long>(lut)) != 0
                                  : image.setWindow(center, width) != 0;
        EXPECT_TRUE(set);
        image.setPolarity(inverted ? EPP_Reverse : EPP_Normal);
        const auto* pixels = static_cast<const Uint8*>(image.getOutputData(8));
        return pixels ? pixels[y * kSide + x] : -1;
    }
    // The item of the LUT checked in the view's menu; -1 when none is.
    static int TickedLut(CDicomImageView& w) {
        QMenu menu;
        DIVMenuBuilder().BuildContextMenu(menu, w);
        int ticked = -1;
        for (QAction* action : menu.actions()) {
            if (action->menu() && action->text() == "VOI LUT") {
                for (QAction* item : action->menu()->actions()) {
                    if (item->isChecked()) {
                        ticked = static_cast<int>(item->data().toUInt() - kCmdFirstLut);
                    }
                }
            }
        }
        return ticked;
    }
    // Checks the view's image and magnifier against the toolkit with lut (or the view's window
    // when -1), and its W/L legend line against the view's window.
    void ExpectShows(IDicomImageView& view, const std::string& path, int lut) {
        CDicomImageView& w = Window(view);
        const DIVViewSettings& s = w.Settings();
        ASSERT_EQ(s.zoom, 1.0);
        const int frame = view.GetPosition();
        const auto want = [&](int x, int y) {
            return Oracle(path, frame, lut, s.windowCenter, s.windowWidth, s.inverted != 0, x, y);
        };
        const DIVPointF centre = w.ImageToView(nullptr, 16, 16);
        const int mx = static_cast<int>(centre.x);
        const int my = static_cast<int>(centre.y);
        w.Input().SetMouseMode(kDIVMouseFast);
        const QImage image = w.grab().toImage();
        EXPECT_EQ(qGray(image.pixel(mx, my)), want(16, 16)) << "image";
        CString legend;
        legend.Format("W/L: %.f/%.f", s.windowWidth, s.windowCenter);
        ASSERT_FALSE(w.Layout().legendLines[0].empty());
        EXPECT_STREQ(w.Layout().legendLines[0][0].GetString(), legend.GetString());
        // The lens doubles the image around the pointer: 20 pixels off is 10 image pixels off.
        w.Input().Pointer().lastMouse = POINT{mx, my};
        w.Input().SetMouseMode(kDIVMouseFastMagnifier);
        const QImage lens = w.grab().toImage();
        w.Input().SetMouseMode(kDIVMouseFast);
        EXPECT_EQ(qGray(lens.pixel(mx + 20, my + 20)), want(26, 26)) << "magnifier";
        EXPECT_EQ(TickedLut(w), lut) << "menu";
    }
};

TEST_F(VoiLuts, AChosenLutHoldsThroughInversionAndFramesUntilANewWindowEndsIt) {
    const std::string folder = testenv::MakeTempDir("voiluts");
    const std::string path = WriteTwoLutFrames(folder, "luts.dcm");
    const std::string other = WriteTwoLutFrames(folder, "linked.dcm");
    IDicomImageView& a = AddView();
    IDicomImageView& linked = AddView(); // another image, its window followed by the others
    IDicomImageView& same = AddView();   // the same image: one item, one choice
    enum class End { AutoWindowLevel, LinkedWindow, Reset };
    for (const End end : {End::AutoWindowLevel, End::LinkedWindow, End::Reset}) {
        SCOPED_TRACE(static_cast<int>(end));
        for (IDicomImageView* view : {&a, &linked, &same}) {
            view->ShowMessage("", TRUE);
        }
        stackfix::ClearItemCache();
        ASSERT_TRUE(Show(a, {path}));
        ASSERT_TRUE(Show(linked, {other}));
        ASSERT_TRUE(Show(same, {path}));
        const std::shared_ptr<DIVStackItem> item = Window(a).Stack().GetCurrentItem();
        ASSERT_TRUE(item);
        ASSERT_EQ(Window(same).Stack().GetCurrentItem(), item);
        stackfix::MessageRecorder frames; // the further frame, decoded as the cine bar has it
        ASSERT_TRUE(DIVStackItem::StartFrameThread(item, frames.TargetRef(), 1));
        ASSERT_TRUE(stackfix::WaitUntil([&] { return item->GetDecodedFrameCount() == kFrames; }));
        const DIVViewSettings before = Window(a).Settings();
        ExpectShows(a, path, -1);

        Window(a).OnContextCommand(kCmdFirstLut + 1);
        ASSERT_EQ(item->m_dhi.VoiLutChoice, 1);
        ExpectShows(a, path, 1);
        ExpectShows(same, path, 1);
        Window(a).OnContextCommand(kCmdInvert);
        ASSERT_EQ(Window(a).Settings().inverted, 1);
        ExpectShows(a, path, 1);
        ExpectShows(same, path, 1);
        EXPECT_EQ(Window(a).Settings().windowCenter, before.windowCenter) << "the window stays";
        EXPECT_EQ(Window(a).Settings().windowWidth, before.windowWidth);
        // The next frame, whose window would show it brighter, is shown through the LUT too.
        Window(a).OnContextCommand(kCmdNextFrame);
        ASSERT_EQ(a.GetPosition(), 1);
        EXPECT_EQ(item->m_dhi.VoiLutChoice, 1);
        ExpectShows(a, path, 1);
        Window(a).OnContextCommand(kCmdPreviousFrame);
        ASSERT_EQ(a.GetPosition(), 0);
        ExpectShows(a, path, 1);

        switch (end) {
        case End::AutoWindowLevel:
            Window(a).OnContextCommand(kCmdAutoWindowLevel);
            EXPECT_NE(Window(a).Settings().windowWidth, before.windowWidth);
            break;
        case End::LinkedWindow:
            Window(linked).OnContextCommand(kCmdAutoWindowLevel);
            EXPECT_EQ(Window(a).Settings().windowWidth, Window(linked).Settings().windowWidth);
            break;
        case End::Reset:
            Window(a).OnContextCommand(kCmdReset);
            EXPECT_EQ(Window(a).Settings().windowWidth, before.windowWidth);
            break;
        }
        EXPECT_EQ(item->m_dhi.VoiLutChoice, -1);
        ExpectShows(a, path, -1);
        ExpectShows(same, path, -1);
        Window(a).OnContextCommand(kCmdNextFrame);
        ASSERT_EQ(a.GetPosition(), 1);
        ExpectShows(a, path, -1);
    }
}

// Reset brings back the first image: for a multi-frame image that is its first frame, in the
// window it came with, wherever the cine had got to.
TEST_F(VoiLuts, ResetOnALaterFrameShowsTheFirstFrameInItsOwnWindow) {
    const std::string folder = testenv::MakeTempDir("voireset");
    const std::string path = WriteTwoLutFrames(folder, "frames.dcm");
    IDicomImageView& a = AddView();
    stackfix::ClearItemCache();
    ASSERT_TRUE(Show(a, {path}));
    const std::shared_ptr<DIVStackItem> item = Window(a).Stack().GetCurrentItem();
    ASSERT_TRUE(item);
    stackfix::MessageRecorder frames;
    ASSERT_TRUE(DIVStackItem::StartFrameThread(item, frames.TargetRef(), 1));
    ASSERT_TRUE(stackfix::WaitUntil([&] { return item->GetDecodedFrameCount() == kFrames; }));
    const DIVViewSettings before = Window(a).Settings();
    ASSERT_GT(before.windowWidth, 0.0);

    Window(a).OnContextCommand(kCmdNextFrame);
    ASSERT_EQ(a.GetPosition(), 1);
    Window(a).OnContextCommand(kCmdReset);
    EXPECT_EQ(a.GetPosition(), 0);
    EXPECT_EQ(item->m_nCurrentFrame, 0);
    EXPECT_EQ(Window(a).Settings().windowCenter, before.windowCenter);
    EXPECT_EQ(Window(a).Settings().windowWidth, before.windowWidth);
    ExpectShows(a, path, -1);
}

// The window/level tool also moves shapes and their handles: such a drag sets no window, so a
// chosen LUT stays; a drag on the image itself ends it.
TEST_F(VoiLuts, MovingAShapeWithTheWindowLevelToolKeepsTheChosenLut) {
    const std::string path = WriteTwoLutFrames(testenv::MakeTempDir("voiluts"), "luts.dcm");
    IDicomImageView& view = AddView();
    ASSERT_TRUE(Show(view, {path}));
    CDicomImageView& w = Window(view);
    const std::shared_ptr<DIVStackItem> item = w.Stack().GetCurrentItem();
    ASSERT_TRUE(item);
    w.OnContextCommand(kCmdFirstLut + 1);
    ASSERT_EQ(item->m_dhi.VoiLutChoice, 1);
    const DIVViewSettings before = w.Settings();
    // A line in the image's top rows, away from the pixels ExpectShows reads.
    const auto line = CAnnShapePolyline::ConstructFromPoints(2, {6, 4, 26, 4}, item, "");
    line->SetModified(1);
    w.AppendShape(item, line);
    w.repaint(); // the hit test uses the paths of a drawing
    const auto send = [&](QEvent::Type type, Qt::MouseButton button, Qt::MouseButtons held,
                          QPoint p) {
        QMouseEvent event(type, QPointF(p), QPointF(w.mapToGlobal(p)), button, held,
                          Qt::NoModifier);
        QApplication::sendEvent(&w, &event);
    };
    const auto at = [&](float x, float y) {
        const DIVPointF p = w.ImageToView(nullptr, x, y);
        return QPoint(static_cast<int>(p.x), static_cast<int>(p.y));
    };
    const struct {
        const char* name;
        float x, y;               // image pixel grabbed
        std::vector<float> after; // the line's points after a drag 3 pixels down
        int lut;                  // the choice after the drag
    } cases[] = {
        {"the line", 16, 4, {6, 7, 26, 7}, 1},
        {"its handle", 6, 7, {6, 10, 26, 7}, 1},
        {"the image", 16, 24, {6, 10, 26, 7}, -1},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        w.Input().SetLastNavigationMode(kDIVMouseWindowLevel);
        w.SetMouseMode(kDIVMouseWindowLevel, FALSE);
        const QPoint from = at(c.x, c.y);
        const QPoint to = from + QPoint(0, 3);
        send(QEvent::MouseMove, Qt::NoButton, Qt::NoButton, from);
        send(QEvent::MouseButtonPress, Qt::LeftButton, Qt::LeftButton, from);
        send(QEvent::MouseMove, Qt::NoButton, Qt::LeftButton, to);
        send(QEvent::MouseButtonRelease, Qt::LeftButton, Qt::NoButton, to);
        std::vector<float> points;
        for (const DIVPointF& p : line->GetPoints()) {
            points.insert(points.end(), {p.x, p.y});
        }
        EXPECT_EQ(points, c.after);
        EXPECT_EQ(item->m_dhi.VoiLutChoice, c.lut);
        EXPECT_EQ(w.Settings().windowCenter == before.windowCenter, c.lut >= 0);
        ExpectShows(view, path, c.lut);
    }
}

} // namespace
