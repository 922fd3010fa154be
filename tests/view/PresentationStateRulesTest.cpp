// What a presentation state applies to and what a save keeps: states of another image, the
// graphic layers of rewrites, the stored window, code strings that outside tools accept, and
// coordinates from a file checked before they are used.
#include <cmath>
#include <fstream>
#include <iterator>
#include <limits>
#include <regex>
#include <set>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include <dcmtk/config/osconfig.h>
#include <dcmtk/dcmdata/dcdatset.h>
#include <dcmtk/dcmdata/dcdeftag.h>
#include <dcmtk/dcmdata/dcfilefo.h>
#include <dcmtk/dcmdata/dcsequen.h>

#include "PresentationStateFixtures.h"
#include "ViewFixture.h"
#include "platform/Clock.h"
#include "tests/common/TestEnvironment.h"
#include "view/DIVModule.h"
#include "view/IDicomImageView.h"
#include "view/pstate/DIVPresentationStateReader.h"
#include "view/pstate/DIVPresentationStateWriter.h"
#include "view/shapes/CAnnShapePolyline.h"
#include "view/stack/DIVStackItem.h"

using pstatefix::Settings;

namespace {

using StateRules = pstatefix::StateStackTest;

std::string FileBytes(const std::string& path) {
    // A missing file gives an empty string, since the stream then yields no bytes.
    std::ifstream in(path, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

std::string StringOf(DcmItem& item, const DcmTagKey& tag) {
    OFString value;
    // All values come back joined by backslashes; an absent tag leaves value empty, so the result
    // is "".
    item.findAndGetOFStringArray(tag, value);
    return value.c_str();
}

// The layers a state file lists, and the layers its annotation items name.
struct Layers {
    // One entry per item of the Graphic Layer Sequence, in file order.
    std::vector<std::string> listed;
    // One entry per item of the Graphic Annotation Sequence, in file order.
    std::vector<std::string> annotated;
};
Layers LayersOf(const std::string& path) {
    Layers layers;
    const std::unique_ptr<DcmFileFormat> file = pstatefix::ReadFile(path);
    // An unreadable file gives both lists empty, so a test expecting layers fails on the
    // comparison rather than crashing.
    if (!file) {
        return layers;
    }
    for (const auto& [tag, out] : {std::pair{DCM_GraphicLayerSequence, &layers.listed},
                                   std::pair{DCM_GraphicAnnotationSequence, &layers.annotated}}) {
        DcmSequenceOfItems* sequence = nullptr;
        if (file->getDataset()->findAndGetSequence(tag, sequence).good() && sequence) {
            for (unsigned long i = 0; i < sequence->card(); ++i) {
                // An item without a Graphic Layer still adds an entry, as an empty string.
                out->push_back(StringOf(*sequence->getItem(i), DCM_GraphicLayer));
            }
        }
    }
    return layers;
}

// The first window of the state's Softcopy VOI LUT Sequence.
std::pair<double, double> StoredWindow(const std::string& path) {
    // A missing file or sequence leaves the pair at (0, 0).
    const std::unique_ptr<DcmFileFormat> file = pstatefix::ReadFile(path);
    DcmItem* voi = nullptr;
    Float64 center = 0.0;
    Float64 width = 0.0;
    if (file &&
        file->getDataset()->findAndGetSequenceItem(DCM_SoftcopyVOILUTSequence, voi, 0).good()) {
        voi->findAndGetFloat64(DCM_WindowCenter, center);
        voi->findAndGetFloat64(DCM_WindowWidth, width);
    }
    return {center, width};
}

// Saves with the local time fixed at hh:mm:ss of 5 March 2026 (the layer's name).
CString SaveAt(DIVStackItem& item, const DIVViewSettings& settings, int hour, int minute,
               int second) {
    platform::ManualClock clock;
    // The SYSTEMTIME fields are year, month, day of week, day, hour, minute, second and
    // milliseconds, so SaveAt(item, s, 7, 0, 1) names the layer "20260305 070001".
    clock.SetLocal(SYSTEMTIME{2026, 3, 4, 5, static_cast<WORD>(hour), static_cast<WORD>(minute),
                              static_cast<WORD>(second), 0});
    // The override lasts until the function returns, which covers the whole save.
    const platform::ScopedClockOverride fixed(clock);
    return DIVCreatePresentationState(item, settings, true, false);
}

std::shared_ptr<CAnnShape> Line(const std::shared_ptr<DIVStackItem>& item, float x) {
    // Two points, (x, 0) and (x + 1, 1), given as flat x, y pairs on layer "x".
    return CAnnShapePolyline::ConstructFromPoints(2, {x, 0.0f, x + 1.0f, 1.0f}, item, "x");
}

// --- A state of another image ---

TEST_F(StateRules, AStateOfAnotherImageIsNeitherShownNorRewritten) {
    const std::string first = pstatefix::WriteAsymmetricImage(testenv::MakeTempDir("first"));
    // Both images come from the same recipe with the same study and series UIDs, so the state has
    // to tell them apart by something else.
    const std::string second = pstatefix::WriteAsymmetricImage(testenv::MakeTempDir("second"));
    std::shared_ptr<DIVStackItem> item = Load(first, "");
    AddShape(*item, Line(item, 0.0f));
    // An empty return means the save succeeded. Settings(0, 1) stores rotation 1, which the reload
    // below must show.
    ASSERT_EQ(DIVCreatePresentationState(*item, Settings(0, 1), true, true), "");
    const std::string state = item->m_strPresentationStatePath.str();
    // The bytes are kept to prove later that saving from the other image leaves this file
    // unchanged.
    const std::string before = FileBytes(state);

    // Its own image shows it: turned, with its shape, rewritten by a save.
    item = Load(first, state);
    EXPECT_EQ(item->m_bPresentationState, 1);
    EXPECT_EQ(item->GetShownStateRotation(), 1);
    EXPECT_EQ(Shapes(*item).size(), 1u);
    // A rewrite path equal to the state's own path means the next save overwrites that file.
    EXPECT_EQ(item->m_strRewritePath.str(), state);

    // Another image given that file: no turn, no shape, and a save makes a file of its own.
    item = Load(second, state);
    EXPECT_EQ(item->m_bPresentationState, 0);
    EXPECT_EQ(item->GetShownStateRotation(), 0);
    EXPECT_TRUE(Shapes(*item).empty());
    EXPECT_TRUE(item->m_strRewritePath.IsEmpty());
    // A state belonging to another image is ignored without raising an error on the item.
    EXPECT_TRUE(item->GetErrorText().IsEmpty()) << item->GetErrorText().GetString();
    AddShape(*item, Line(item, 1.0f));
    ASSERT_EQ(DIVCreatePresentationState(*item, Settings(), true, true), "");
    const std::string written = item->m_strPresentationStatePath.str();
    // Having no rewrite path, the save creates a new file instead of overwriting the first image's
    // state.
    EXPECT_NE(written, state);
    EXPECT_EQ(FileBytes(state), before) << "the other image's state is left alone";
    EXPECT_EQ(Shapes(*Load(second, written)).size(), 1u);

    // Read directly, a file of another image gives neither state nor shapes.
    const std::shared_ptr<DIVStackItem> other =
        DIVMakeStackItem(IImageData(second.c_str(), "", ""));
    DIVAnnShapeList shapes;
    DIVReadAnnotationFile(state.c_str(), *other, shapes);
    DIVReadPresentationStateFile(state.c_str(), *other);
    EXPECT_TRUE(shapes.empty());
    EXPECT_EQ(other->m_bPresentationState, 0);
}

// --- Graphic layers of rewrites ---

TEST_F(StateRules, OnlyASaveWithNewObjectsListsItsLayer) {
    const std::string image = pstatefix::WriteAsymmetricImage(testenv::MakeTempDir("layers"));
    std::shared_ptr<DIVStackItem> item = Load(image, "");
    // At 07:00:00 nothing is drawn, so the state lists no layer at all.
    ASSERT_EQ(SaveAt(*item, Settings(), 7, 0, 0), "");
    EXPECT_TRUE(LayersOf(item->m_strPresentationStatePath.str()).listed.empty())
        << "nothing drawn, no layer";
    AddShape(*item, Line(item, 0.0f));
    // The one line drawn is saved at 07:00:01, giving the layer "20260305 070001".
    ASSERT_EQ(SaveAt(*item, Settings(), 7, 0, 1), "");
    const std::string state = item->m_strPresentationStatePath.str();

    item = Load(image, state);
    // Rewrites at seconds 2, 3 and 4 carry no new object and must leave the one layer as it is.
    for (int second = 2; second < 5; ++second) {
        ASSERT_EQ(SaveAt(*item, Settings(), 7, 0, second), "") << "a rewrite with nothing new";
    }
    Layers layers = LayersOf(state);
    EXPECT_EQ(layers.listed, std::vector<std::string>{"20260305 070001"});
    EXPECT_EQ(layers.annotated, std::vector<std::string>{"20260305 070001"});

    AddShape(*item, Line(item, 1.0f));
    ASSERT_EQ(SaveAt(*item, Settings(), 7, 0, 9), "");
    layers = LayersOf(state);
    // The listed layers are compared as a set, so their order is not asserted; the annotated
    // layers below must keep the order in which they were written.
    EXPECT_EQ(std::set<std::string>(layers.listed.begin(), layers.listed.end()),
              (std::set<std::string>{"20260305 070001", "20260305 070009"}));
    EXPECT_EQ(layers.annotated, (std::vector<std::string>{"20260305 070001", "20260305 070009"}));
    EXPECT_EQ(Shapes(*Load(image, state)).size(), 2u);
    std::string report;
    EXPECT_EQ(pstatefix::AttributesNamedByDcmpschk(state, &report), 0) << report;
}

// --- Code strings ---

TEST_F(StateRules, LayerNameAndContentLabelAreCodeStringsAndOlderFilesStillRead) {
    const std::string image = pstatefix::WriteAsymmetricImage(testenv::MakeTempDir("cs"));
    std::shared_ptr<DIVStackItem> item = Load(image, "");
    AddShape(*item, Line(item, 0.0f));
    ASSERT_EQ(SaveAt(*item, Settings(), 23, 59, 58), "");
    const std::string state = item->m_strPresentationStatePath.str();
    // The Code String form: uppercase letters, digits, space and underscore, 1 to 16 characters.
    // "20260305 235958" has 15.
    const std::regex codeString("[A-Z0-9 _]{1,16}");
    std::unique_ptr<DcmFileFormat> file = pstatefix::ReadFile(state);
    ASSERT_TRUE(file);
    const std::string label = StringOf(*file->getDataset(), DCM_ContentLabel);
    EXPECT_EQ(label, "UNTITLED");
    EXPECT_TRUE(std::regex_match(label, codeString)) << label;
    const Layers layers = LayersOf(state);
    ASSERT_EQ(layers.listed.size(), 1u);
    EXPECT_EQ(layers.listed[0], "20260305 235958");
    EXPECT_TRUE(std::regex_match(layers.listed[0], codeString)) << layers.listed[0];
    std::string report;
    EXPECT_EQ(pstatefix::AttributesNamedByDcmpschk(state, &report), 0) << report;

    // A file of the earlier form: a layer named by "%d %b %Y %H:%M:%S", label "Untitled".
    const std::string old = testenv::MakeTempDir("old") + "/old.pr";
    // Item 0 of both sequences is renamed, so the annotation still names a layer the file lists.
    for (const DcmTagKey& tag : {DCM_GraphicLayerSequence, DCM_GraphicAnnotationSequence}) {
        DcmItem* layer = nullptr;
        ASSERT_TRUE(file->getDataset()->findAndGetSequenceItem(tag, layer, 0).good());
        layer->putAndInsertString(DCM_GraphicLayer, "05 Mar 2026 23:59:58");
    }
    file->getDataset()->putAndInsertString(DCM_ContentLabel, "Untitled");
    // The file is saved as explicit little endian, the way an earlier writer could have saved it.
    ASSERT_TRUE(file->saveFile(old.c_str(), EXS_LittleEndianExplicit).good());
    item = Load(image, old);
    EXPECT_EQ(item->m_bPresentationState, 1);
    ASSERT_EQ(Shapes(*item).size(), 1u);
    // The old layer name is read as it stands, not reformatted.
    EXPECT_EQ(Shapes(*item)[0]->GetLayerName(), "05 Mar 2026 23:59:58");
    AddShape(*item, Line(item, 1.0f));
    ASSERT_EQ(SaveAt(*item, Settings(), 8, 0, 0), "");
    EXPECT_EQ(item->m_strPresentationStatePath.str(), old) << "rewritten in place";
    // The rewrite keeps the old name and appends the new layer for the 08:00:00 save.
    EXPECT_EQ(LayersOf(old).annotated,
              (std::vector<std::string>{"05 Mar 2026 23:59:58", "20260305 080000"}));
    EXPECT_EQ(Shapes(*Load(image, old)).size(), 2u);
}

// --- Many points ---

TEST_F(StateRules, APolylineOfTwentyThousandPointsIsWrittenReadAndRewritten) {
    // Its Graphic Data outgrows the 16-bit length of FL in explicit VR: DCMTK writes it as UN.
    const std::string image = testenv::PydicomFile("CT_small.dcm");
    std::shared_ptr<DIVStackItem> item = Load(image, "");
    std::vector<float> coords;
    // x runs 0 to 127 and y runs 0 to 124. The 20000 points take 40000 floats, that is 160000
    // bytes, more than the 65535 that a 16-bit length can hold.
    for (int k = 0; k < 20000; ++k) {
        coords.push_back(static_cast<float>(k % 128));
        coords.push_back(static_cast<float>(k / 160));
    }
    AddShape(*item, CAnnShapePolyline::ConstructFromPoints(20000, coords, item, "x"));
    ASSERT_EQ(SaveAt(*item, Settings(), 9, 0, 0), "");
    const std::string state = item->m_strPresentationStatePath.str();

    item = Load(image, state);
    EXPECT_EQ(item->m_bPresentationState, 1);
    ASSERT_EQ(Shapes(*item).size(), 1u);
    EXPECT_EQ(Shapes(*item)[0]->GetPointCount(), 20000);
    // For k = 19999, x = 19999 % 128 = 31 and y = 19999 / 160 = 124.
    EXPECT_EQ(Shapes(*item)[0]->GetPoint(19999), QPointF(19999 % 128, 19999 / 160));

    AddShape(*item, Line(item, 1.0f));
    ASSERT_EQ(SaveAt(*item, Settings(), 9, 0, 1), "");
    // The long polyline does not stop the rewrite from going to the same file.
    EXPECT_EQ(item->m_strPresentationStatePath.str(), state);
    const DIVAnnShapeList shapes = Shapes(*Load(image, state));
    ASSERT_EQ(shapes.size(), 2u);
    // The shape read first is still the 20000-point polyline, so the rewrite kept the order of the
    // objects.
    EXPECT_EQ(shapes[0]->GetPointCount(), 20000);
}

// --- Coordinates from a file ---

TEST(StateCoordinates, AnObjectWithAHugeOrNonFiniteCoordinateIsSkipped) {
    const float nan = std::numeric_limits<float>::quiet_NaN();
    const float infinity = std::numeric_limits<float>::infinity();
    struct Case {
        const char* name;
        std::vector<float> graphicData; // a POLYLINE, when not empty
        std::vector<float> topLeft;     // a text object's box, when not empty
        std::vector<float> anchor;
        bool kept;
    };
    // Among finite values, the cases keep ±900000 and drop 1e7. A single bad value in a line, a
    // box corner or an anchor drops the whole object.
    const std::vector<Case> cases = {
        {"a plain line", {1, 2, 30, 40}, {}, {}, true},
        {"a line far outside the image", {1, 2, -900000, 900000}, {}, {}, true},
        {"a line to 1e7", {1, 2, 1e7f, 40}, {}, {}, false},
        {"a line through NaN", {1, 2, nan, 40, 5, 5}, {}, {}, false},
        {"a line to infinity", {1, 2, 3, -infinity}, {}, {}, false},
        {"a call-out", {}, {10, 10}, {5, 40}, true},
        {"a box corner of 1.8e28", {}, {1.8e28f, 10}, {5, 40}, false},
        {"an anchor of NaN", {}, {10, 10}, {nan, 40}, false},
        {"an anchor of -1e30", {}, {10, 10}, {5, -1e30f}, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // Each case starts from a fresh dataset, so no object carries over from the case before.
        DcmDataset dataset;
        DcmItem* object = pstatefix::AddAnnotationObject(
            dataset, c.graphicData.empty() ? DCM_TextObjectSequence : DCM_GraphicObjectSequence);
        ASSERT_NE(object, nullptr);
        if (!c.graphicData.empty()) {
            object->putAndInsertString(DCM_GraphicType, "POLYLINE");
            object->putAndInsertFloat32Array(DCM_GraphicData, c.graphicData.data(),
                                             c.graphicData.size());
        } else {
            object->putAndInsertString(DCM_UnformattedTextValue, "note");
            const float bottomRight[] = {60, 30};
            // Each text case gives exactly two values, an x and a y.
            object->putAndInsertFloat32Array(DCM_BoundingBoxTopLeftHandCorner, c.topLeft.data(), 2);
            object->putAndInsertFloat32Array(DCM_BoundingBoxBottomRightHandCorner, bottomRight, 2);
            object->putAndInsertString(DCM_BoundingBoxAnnotationUnits, "PIXEL");
            object->putAndInsertFloat32Array(DCM_AnchorPoint, c.anchor.data(), 2);
            object->putAndInsertString(DCM_AnchorPointAnnotationUnits, "PIXEL");
            object->putAndInsertString(DCM_AnchorPointVisibility, "Y");
        }
        // The item is made without loading an image, so only the dataset's coordinates decide what
        // is kept.
        const std::shared_ptr<DIVStackItem> item = DIVMakeStackItem(IImageData("/x.dcm", "", ""));
        DIVAnnShapeList shapes;
        DIVReadPresentationState(dataset, *item, shapes);
        EXPECT_EQ(shapes.size(), c.kept ? 1u : 0u);
        for (const std::shared_ptr<CAnnShape>& shape : shapes) {
            // Any kept shape must hold only finite coordinates.
            for (const DIVPointF& p : shape->GetPoints()) {
                EXPECT_TRUE(std::isfinite(p.x) && std::isfinite(p.y));
            }
        }
    }
}

// --- The window of an opened state ---

class StateWindow : public ViewFixture {
protected:
    void LoadWithState(const std::string& image, const std::string& state) {
        // The container and image identities are made up; only the image path and the state path
        // come from the test.
        const IContainerData data("caption", "1.2.3", "1.2.3.4", 0);
        const IImageData record(image.c_str(), "1.2.3.4.5", state.c_str());
        view->LoadImage(&data, &record, FALSE, "Wait");
        // Waits for one loaded image before the test reads the window or the stack.
        ASSERT_TRUE(WaitLoaded(1));
    }
};

TEST_F(StateWindow, SavingAnOpenedStateWithoutAWindowChangeKeepsItsWindow) {
    const std::string image = pstatefix::WriteAsymmetricImage(testenv::MakeTempDir("window"));
    LoadWithState(image, "");
    // The window is changed before the first save, so the state stores 41 and 7.
    Window().Settings().windowCenter = 41.0;
    Window().Settings().windowWidth = 7.0;
    ASSERT_TRUE(view->SaveAnnotations(FALSE, FALSE));
    const std::string state = Window().Stack().GetItem(0)->m_strPresentationStatePath.str();
    // Emptying the cache makes the reload below read the state file again instead of reusing the
    // cached item.
    stackfix::ClearItemCache();
    ASSERT_EQ(StoredWindow(state), std::make_pair(41.0, 7.0));

    LoadWithState(image, state);
    // Reopening shows the image's own window, not the stored 41 and 7.
    ASSERT_NE(Window().Settings().windowWidth, 7.0) << "the view shows the image's own window";
    const std::shared_ptr<DIVStackItem> item = Window().Stack().GetItem(0);
    // A new shape gives the rewrite something to save.
    pstatefix::StateStackTest::AddShape(*item, Line(item, 0.0f));
    ASSERT_TRUE(view->SaveAnnotations(TRUE, FALSE));
    ASSERT_EQ(item->m_strPresentationStatePath.str(), state);
    // The view's window differs from the stored one without having been changed since the load, so
    // the stored 41 and 7 are kept.
    EXPECT_EQ(StoredWindow(state), std::make_pair(41.0, 7.0)) << "no window change: kept";

    Window().Settings().windowCenter = 30.0;
    Window().Settings().windowWidth = 20.0;
    ASSERT_TRUE(view->SaveAnnotations(TRUE, FALSE));
    // Once the window is changed after the load, the rewrite stores the new values.
    EXPECT_EQ(StoredWindow(state), std::make_pair(30.0, 20.0)) << "the changed window is saved";
}

} // namespace
