// The image-view module meeting files crafted against the toolkit, as state files, as images
// and for previews: each fails at once with the module's own text, without its cost.
#include <gtest/gtest.h>

#include <filesystem>
#include <memory>
#include <string>

#include "PresentationStateFixtures.h"
#include "tests/common/CraftedDicomFiles.h"
#include "tests/common/SanitizerWatch.h"
#include "tests/common/TestEnvironment.h"
#include "view/IDicomImageView.h"
#include "view/IImageData.h"
#include "view/pstate/DIVPresentationStateReader.h"
#include "view/stack/DIVStackItem.h"

namespace {

using sanwatch::kMiB;
using CraftedReads = pstatefix::StateStackTest;

// Each crafted file is read both as a presentation state and as an annotation file. Both readings
// must fail with the module's own text, which names the two files by their base names only, set no
// state flag, add no shapes and allocate less than 4 MiB at a time.
TEST_F(CraftedReads, StateFilesTheToolkitCannotReadGiveTheirLoadFailedText) {
    const std::string folder = testenv::MakeTempDir("states");
    const std::string image = testenv::PydicomFile("CT_small.dcm");
    const IImageData record(image.c_str(), "", "");
    for (const crafted::HostileFile& hostile : crafted::HostileFiles()) {
        SCOPED_TRACE(hostile.name);
        const std::string path = hostile.write(folder + "/crafted.pr");
        for (const bool annotation : {false, true}) {
            // A fresh item and shape list for each reading, so that the error text and shapes from
            // one reading cannot leak into the next check.
            const std::shared_ptr<DIVStackItem> item = DIVMakeStackItem(record);
            DIVAnnShapeList shapes;
            const sanwatch::ScopedLeaksIgnored ignored; // the toolkit's objects of its throw
            const std::size_t largest = sanwatch::LargestAllocation([&] {
                if (annotation) {
                    DIVReadAnnotationFile(path.c_str(), *item, shapes);
                } else {
                    DIVReadPresentationStateFile(path.c_str(), *item);
                }
            });
            // The error text depends only on which reader ran, never on how the crafted file
            // fails.
            EXPECT_EQ(item->GetErrorText().str(),
                      annotation ? "Annotation file load failed.\nAnnotation file: crafted.pr "
                                   "\nReferenced file: CT_small.dcm"
                                 : "GSPSS file load failed.\nPR file: crafted.pr \nReferenced "
                                   "file: CT_small.dcm");
            EXPECT_EQ(item->m_bPresentationState, 0);
            EXPECT_TRUE(shapes.empty());
            EXPECT_LT(largest, 4 * kMiB);
        }
        if (hostile.throws) {
            continue; // the loader's thread would leave the toolkit's objects of the throw
        }
        // In a load, the image is decoded all the same and shows the text of the second
        // reading, the annotation file's.
        std::shared_ptr<DIVStackItem> loaded;
        // The load also decodes on the loader's thread, so the largest allocation is watched on
        // every thread, not only on the calling one.
        const std::size_t largest =
            sanwatch::LargestAllocationOnAnyThread([&] { loaded = Load(image, path); });
        ASSERT_TRUE(loaded);
        EXPECT_NE(loaded->GetFirstImage(), nullptr);
        EXPECT_EQ(loaded->GetErrorText().str(), "Annotation file load failed.\nAnnotation file: "
                                                "crafted.pr \nReferenced file: CT_small.dcm");
        EXPECT_LT(largest, 4 * kMiB);
    }
}

TEST_F(CraftedReads, ImagesTheToolkitCannotReadFailAtOnceWithoutTheirCost) {
    // Files whose reading throws are skipped, for the reason given below, so only files that fail
    // without throwing are loaded.
    const std::string folder = testenv::MakeTempDir("images");
    int n = 0;
    for (const crafted::HostileFile& hostile : crafted::HostileFiles()) {
        if (hostile.throws) {
            continue; // the loader's thread would leave the toolkit's objects of the throw
        }
        SCOPED_TRACE(hostile.name);
        // Each file gets a numbered name, so the expected error text belongs to this file and not
        // to one written earlier.
        const std::string name = "crafted" + std::to_string(++n) + ".dcm";
        const std::string path = hostile.write(folder + "/" + name);
        std::shared_ptr<DIVStackItem> item;
        const std::size_t largest =
            sanwatch::LargestAllocationOnAnyThread([&] { item = LoadOne(path); });
        ASSERT_TRUE(item);
        // The image fails with the text that names the file, and no first image is kept.
        EXPECT_EQ(item->GetErrorText().str(), "*** Error loading file " + name);
        EXPECT_EQ(item->GetFirstImage(), nullptr);
        EXPECT_LT(largest, 4 * kMiB);
    }
}

TEST(CraftedPreviews, GiveNoBitmapWithoutTheirCost) {
    const std::string folder = testenv::MakeTempDir("previews");
    for (const crafted::HostileFile& hostile : crafted::HostileFiles()) {
        SCOPED_TRACE(hostile.name);
        // Every crafted file is written to the same path and overwrites the one before.
        const std::string path = hostile.write(folder + "/crafted.dcm");
        const std::string bitmap = folder + "/crafted_th.bmp";
        bool written = true;
        const sanwatch::ScopedLeaksIgnored ignored;
        const std::size_t largest = sanwatch::LargestAllocation([&] {
            written =
                DIVCreatePreviewBitmap(path.c_str(), bitmap.c_str(), 75, nullptr, nullptr, false);
        });
        // Creating the preview must report failure and leave no bitmap file behind.
        EXPECT_FALSE(written);
        EXPECT_FALSE(std::filesystem::exists(bitmap));
        EXPECT_LT(largest, 4 * kMiB);
    }
}

} // namespace
