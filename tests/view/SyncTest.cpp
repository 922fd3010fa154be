// Views that follow each other through a dispatching container: a command reported by one view
// is applied once by every other, force-0 events only while the container synchronises, a view
// without an image takes only force-1 events, and linking answers reach the asking view.
#include <gtest/gtest.h>

#include <dcmtk/config/osconfig.h>
#include <dcmtk/dcmdata/dcdatset.h>
#include <dcmtk/dcmdata/dcdeftag.h>

#include "MultiViewFixture.h"
#include "tests/common/TestEnvironment.h"
#include "view/DIVSyncEvent.h"
#include "view/reflines/DIVReferenceLinks.h"
#include "view/stack/DIVStackItem.h"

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

} // namespace
