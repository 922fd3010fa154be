// Reference lines: the plane geometry, and views of a localizer linked with axial stacks that
// draw the first, the last and the current image's lines.
#include <gtest/gtest.h>

#include <cmath>
#include <optional>

#include <QImage>

#include <dcmtk/config/osconfig.h>
#include <dcmtk/dcmdata/dcdatset.h>
#include <dcmtk/dcmdata/dcdeftag.h>

#include "StackFixtures.h"
#include "ViewFixture.h"
#include "tests/common/TestEnvironment.h"
#include "view/reflines/DIVImagePlane.h"
#include "view/reflines/DIVReferenceLineDrawing.h"
#include "view/reflines/DIVReferenceLinks.h"
#include "view/stack/DHI.h"
#include "view/stack/DIVStackItem.h"

namespace {

// Builds the image facts for one plane: callers pass six orientation values and three position
// values, and a single spacing and size serve both rows and columns. std::copy writes exactly as
// many values as the lists hold.
DHI Facts(std::initializer_list<float> orientation, std::initializer_list<float> position,
          double spacing, int size) {
    DHI facts;
    std::copy(orientation.begin(), orientation.end(), facts.ImageOrientationPatient);
    std::copy(position.begin(), position.end(), facts.ImagePositionPatient);
    facts.PixelRowSpacing = spacing;
    facts.PixelColSpacing = spacing;
    facts.Columns = static_cast<std::uint16_t>(size);
    facts.Rows = static_cast<std::uint16_t>(size);
    return facts;
}

TEST(ImagePlanes, AnAxialPlaneCutsASagittalOneAlongARow) {
    // The sagittal plane's rows run along +y and its columns along -z from z = 50 at 2 mm per
    // pixel. The axial plane lies at z = 20 with its corner at (-100, -100).
    auto sagittal = DIVMakeImagePlane(Facts({0, 1, 0, 0, 0, -1}, {0, -100, 50}, 2.0, 100));
    auto axial = DIVMakeImagePlane(Facts({1, 0, 0, 0, 1, 0}, {-100, -100, 20}, 1.0, 200));
    ASSERT_TRUE(sagittal && axial);
    double i = 0;
    double j = 0;
    // Mapping a fractional pixel to patient space and back must return the same coordinates, here
    // 12.5 and 7.25.
    DIVPatientToImage(*sagittal, sagittal->ImageToPatient(12.5, 7.25), i, j);
    EXPECT_NEAR(i, 12.5, 1e-9);
    EXPECT_NEAR(j, 7.25, 1e-9);
    DIVVector3 direction;
    // DIVComputeReferenceLine writes the cut's pixel end points into the lineX0 to lineY1 fields
    // of both planes, which the checks below read.
    ASSERT_TRUE(DIVComputeReferenceLine(*sagittal, direction, *axial));
    // z = 20 lies (50 - 20) / 2 = 15 rows down the sagittal image, across its full width.
    EXPECT_NEAR(sagittal->lineY0, 15.0, 1e-4);
    EXPECT_NEAR(sagittal->lineY1, 15.0, 1e-4);
    // The line runs from column 0 to column 100, the full width of the 100-pixel sagittal image.
    EXPECT_NEAR(sagittal->lineX0, 0.0, 1e-4);
    EXPECT_NEAR(sagittal->lineX1, 100.0, 1e-4);
    // In the axial image the cut is the column at x = 0: (0 - -100) / 1 = 100.
    EXPECT_NEAR(axial->lineX0, 100.0, 1e-4);
    EXPECT_NEAR(axial->lineX1, 100.0, 1e-4);
}

// Two axial planes 5 mm apart never meet, so no line is computed.
TEST(ImagePlanes, ParallelPlanesAndMissingFactsGiveNoLine) {
    auto a = DIVMakeImagePlane(Facts({1, 0, 0, 0, 1, 0}, {0, 0, 0}, 1.0, 10));
    auto b = DIVMakeImagePlane(Facts({1, 0, 0, 0, 1, 0}, {0, 0, 5}, 1.0, 10));
    ASSERT_TRUE(a && b);
    DIVVector3 direction;
    EXPECT_FALSE(DIVComputeReferenceLine(*a, direction, *b));
    // A plane cannot be made without a spacing, with an all-zero orientation, or with a size of 0.
    EXPECT_FALSE(DIVMakeImagePlane(Facts({1, 0, 0, 0, 1, 0}, {0, 0, 0}, kDIVUnset, 10)));
    EXPECT_FALSE(DIVMakeImagePlane(Facts({0, 0, 0, 0, 0, 0}, {0, 0, 0}, 1.0, 10)));
    EXPECT_FALSE(DIVMakeImagePlane(Facts({1, 0, 0, 0, 1, 0}, {0, 0, 0}, 1.0, 0)));
}

TEST(ReferenceLineDrawing, ClipsLinesToTheArea) {
    // The image rectangle grows by 2 pixels on each side: (100, 50, 200x100) becomes (98, 48,
    // 204x104).
    const QRect area = DIVReferenceLineArea(QRect(100, 50, 200, 100), QRect(0, 0, 400, 300));
    EXPECT_EQ(area, QRect(98, 48, 204, 104));
    // An image larger than the client: the client less 60 and 12.
    EXPECT_EQ(DIVReferenceLineArea(QRect(-500, -500, 2000, 2000), QRect(0, 0, 400, 300)),
              QRect(60, 12, 280, 276));
    // The two points only fix the line's direction; clipping extends it to both sides of the area,
    // from x = 98 to 98 + 204 = 302.
    const auto horizontal = DIVClipReferenceLine({150, 70}, {160, 70}, area);
    EXPECT_TRUE(horizontal.valid);
    EXPECT_EQ(horizontal.start, QPointF(98, 70));
    EXPECT_EQ(horizontal.end, QPointF(302, 70));
    // Through the top-left corner: from there to the other side, not a point.
    const auto diagonal = DIVClipReferenceLine({98, 48}, {99, 49}, area);
    // With slope 1 from the corner (98, 48), the line leaves the area at its bottom, y = 48 + 104
    // = 152, which it reaches at x = 98 + 104 = 202.
    ASSERT_TRUE(diagonal.valid);
    EXPECT_EQ(diagonal.startEdge, 0);
    EXPECT_EQ(diagonal.start, QPointF(98, 48));
    EXPECT_EQ(diagonal.end, QPointF(202, 152));
    EXPECT_EQ(diagonal.endEdge, 3);
    // The line y = -x is negative for every x in 98 to 302, so it misses the area.
    const auto outside = DIVClipReferenceLine({0, 0}, {1, -1}, area);
    EXPECT_FALSE(outside.valid);
    // A known value is rounded to one decimal with "mm" (3.7625 gives "3.8mm"). An unset value
    // gives the second argument as a plain number.
    EXPECT_EQ(DIVReferenceLineLabel(3.7625, 3), "3.8mm");
    EXPECT_EQ(DIVReferenceLineLabel(kDIVUnset, 3), "3");
}

// The strength of red over green around window row y, over columns x0 to x1.
int RedInRow(const QImage& shot, double y, int x0, int x1, bool all) {
    // For each column, the red-over-green strength is the maximum over rows floor(y) - 1 to
    // floor(y) + 1, which tolerates sub-pixel placement. With all set, the weakest column is
    // returned, so a high result means a solid line. Otherwise the strongest is returned, so any
    // red passes. A dotted line scores high on the second and low on the first.
    int best = all ? 255 : 0;
    for (int x = x0; x <= x1; ++x) {
        int here = 0;
        for (int row = static_cast<int>(std::floor(y)) - 1;
             row <= static_cast<int>(std::floor(y)) + 1; ++row) {
            const QRgb p = shot.pixel(x, row);
            here = std::max(here, qRed(p) - qGreen(p));
        }
        best = all ? std::min(best, here) : std::max(best, here);
    }
    return best;
}

// Adds a second view in its own host widget, whose stack the localizer links to. otherFrame is the
// same object reached as a frame, so that its stack can be read.
class ReferenceLines : public ViewFixture {
protected:
    void SetUp() override {
        ViewFixture::SetUp();
        otherHost.resize(500, 400);
        otherHost.show();
        other = CreateDicomImageView(frameRect, &otherHost);
        ASSERT_TRUE(other);
        otherFrame = dynamic_cast<DIVFrame*>(other.get());
    }
    void TearDown() override {
        // The second view is destroyed before the base fixture tears down its own.
        other.reset();
        ViewFixture::TearDown();
    }
    void LoadLocalizer(const std::string& path) {
        const IContainerData item("caption", "1.2.3", "1.2.3.4", 0);
        const IImageData image(path.c_str(), "", "");
        view->LoadImage(&item, &image, FALSE, "");
        ASSERT_TRUE(WaitLoaded(1));
    }
    // Prepares the stack for the given count, adds each image, then waits until loading has ended
    // and every image is in the stack.
    void LoadOther(const std::vector<std::string>& paths) {
        const IContainerData item("caption", "1.2.3", "1.2.3.5", 0);
        other->PrepareStack(&item, static_cast<int>(paths.size()), 0, "");
        for (const std::string& path : paths) {
            const IImageData image(path.c_str(), "", "");
            other->AddImage(&image);
        }
        ASSERT_TRUE(stackfix::WaitUntil([&] {
            return !other->IsLoading() &&
                   other->GetStackImageCount() == static_cast<int>(paths.size());
        }));
    }
    DIVStack& OtherStack() { return otherFrame->ImageView().Stack(); }
    // Window row of the localizer where image row j lies.
    double RowOf(double j) { return Window().ImageToView(nullptr, 0, static_cast<float>(j)).y; }
    QImage Grab() { return Window().grab().toImage(); }

    QWidget otherHost;
    std::unique_ptr<IDicomImageView> other;
    DIVFrame* otherFrame = nullptr;
};

std::string StudyFile(const char* name) {
    return testenv::PydicomFile(std::string("dicomdirtests/98892001/") + name);
}

TEST_F(ReferenceLines, ALocalizerShowsTheFirstTheLastAndTheCurrentAxialImage) {
    LoadLocalizer(StudyFile("CT2N/6293")); // sagittal, rows run down from z = 50
    LoadOther(stackfix::Ct5nSlices());     // z = 8.7625 down to -1.2375
    Window().LinkReferenceStack(&OtherStack());
    EXPECT_EQ(DIVReferenceLinkCount(), 1u);
    // The rows traced: current (50 - 3.7625) / 0.545455 ≈ 84.8, last ≈ 75.6, first (50 + 1.2375) /
    // 0.545455 ≈ 93.9, and skipped ≈ 80.2, an image that is neither first, last nor current.
    other->GoToImage(2); // z = 3.7625
    const DIVViewSettings s = Window().Settings();
    const double spacing = 0.545455; // between rows (Pixel Spacing, first value)
    const double current = RowOf((50 - 3.7625) / spacing);
    const double last = RowOf((50 - 8.7625) / spacing);
    const double first = RowOf((50 + 1.2375) / spacing);
    const double skipped = RowOf((50 - 6.2625) / spacing);
    // x0 and x1 span exactly the area of DIVReferenceLineArea: the image widened by 2 pixels on
    // the left and the right.
    const int x0 = s.left - 2;
    const int x1 = s.left + s.width + 1;
    const QImage shot = Grab();
    EXPECT_GT(RedInRow(shot, current, x0, x1, true), 100) << "solid across the area";
    EXPECT_GT(RedInRow(shot, first, x0, x1, false), 30);
    EXPECT_GT(RedInRow(shot, last, x0, x1, false), 30);
    // The first and last lines have some red, but their weakest column has almost none, which is
    // what marks them as dotted. The skipped image gets no line.
    EXPECT_LT(RedInRow(shot, first, x0, x1, true), 20) << "dotted";
    EXPECT_EQ(RedInRow(shot, skipped, x0, x1, false), 0);
    // The current line is labelled left and right of the area.
    EXPECT_GT(RedInRow(shot, current, x0 - 40, x0 - 1, false), 100);
    EXPECT_GT(RedInRow(shot, current, x1 + 1, x1 + 40, false), 100);

    // An active CT view draws none.
    Window().SetActive(TRUE);
    EXPECT_EQ(RedInRow(Grab(), current, x0, x1, false), 0);
    Window().SetActive(FALSE);
    EXPECT_GT(RedInRow(Grab(), current, x0, x1, true), 100);
}

// The localizer's rows run down from z = -480 at 1 mm, so z = -500, -505 and -510 fall on rows 20,
// 25 and 30 of its 64. Row 35 has no image and must stay free of red.
TEST_F(ReferenceLines, AStackFarDownTheTableStillShowsItsFirstAndLastLines) {
    const std::string folder = testenv::MakeTempDir("table");
    const auto write = [&](const std::string& name, const char* orientation,
                           const std::string& position, int size) {
        stackfix::ImageRecipe recipe;
        recipe.rows = static_cast<std::uint16_t>(size);
        recipe.columns = static_cast<std::uint16_t>(size);
        recipe.edit = [=](DcmDataset& data) {
            data.putAndInsertString(DCM_ImageOrientationPatient, orientation);
            data.putAndInsertString(DCM_ImagePositionPatient, position.c_str());
            data.putAndInsertString(DCM_PixelSpacing, "1\\1");
        };
        stackfix::WriteImage(folder + "/" + name, recipe);
        return folder + "/" + name;
    };
    // The values are backslash-separated, as DICOM multi-valued strings are, and the pixel spacing
    // is 1 mm in both directions.
    const std::string localizer = write("loc.dcm", "0\\1\\0\\0\\0\\-1", "0\\0\\-480", 64);
    std::vector<std::string> axial;
    for (const int z : {-500, -505, -510}) {
        axial.push_back(write("ax" + std::to_string(-z) + ".dcm", "1\\0\\0\\0\\1\\0",
                              "0\\0\\" + std::to_string(z), 4));
    }
    LoadLocalizer(localizer);
    LoadOther(axial);
    Window().LinkReferenceStack(&OtherStack());
    // Image 1 is the one at z = -505, which becomes the current line.
    other->GoToImage(1);
    const DIVViewSettings s = Window().Settings();
    // Here the columns checked are the image's own, without the area's margin.
    const int x0 = s.left;
    const int x1 = s.left + s.width - 1;
    const QImage shot = Grab();
    EXPECT_GT(RedInRow(shot, RowOf(20), x0, x1, false), 30) << "z = -500, the last";
    EXPECT_GT(RedInRow(shot, RowOf(25), x0, x1, true), 100) << "z = -505, the current";
    EXPECT_GT(RedInRow(shot, RowOf(30), x0, x1, false), 30) << "z = -510, the first";
    EXPECT_EQ(RedInRow(shot, RowOf(35), x0, x1, false), 0);
}

TEST_F(ReferenceLines, ClearingOrDestroyingTheOtherViewRemovesItsReferences) {
    LoadLocalizer(StudyFile("CT2N/6293"));
    LoadOther(stackfix::Ct5nSlices());
    Window().LinkReferenceStack(&OtherStack());
    ASSERT_EQ(DIVReferenceLinkCount(), 1u);
    // Clearing the other view must drop the link its stack held.
    other->Clear(0);
    EXPECT_EQ(DIVReferenceLinkCount(), 0u);
    LoadOther(stackfix::Ct5nSlices());
    Window().LinkReferenceStack(&OtherStack());
    ASSERT_EQ(DIVReferenceLinkCount(), 1u);
    other.reset(); // the stack is gone: no item may still name it
    EXPECT_EQ(DIVReferenceLinkCount(), 0u);
    const QImage shot = Grab(); // paints without reaching the freed stack
    // With the link gone, nothing red may remain at the row where the current line was drawn,
    // across the whole shot.
    EXPECT_EQ(RedInRow(shot, RowOf((50 - 3.7625) / 0.545455), 0, shot.width() - 1, false), 0);
}

TEST_F(ReferenceLines, OnlyAnOrientedCtOrMrImageOfTheSameFrameOfReferenceLinks) {
    // An image from another frame of reference does not link to the CT stack. Linking to nullptr
    // also leaves no link.
    LoadLocalizer(testenv::PydicomFile("MR_small.dcm")); // another frame of reference
    LoadOther(stackfix::Ct5nSlices());
    Window().LinkReferenceStack(&OtherStack());
    EXPECT_EQ(DIVReferenceLinkCount(), 0u);
    Window().LinkReferenceStack(nullptr);
    EXPECT_EQ(DIVReferenceLinkCount(), 0u);
}

} // namespace
