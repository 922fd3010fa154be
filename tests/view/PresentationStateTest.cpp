// Presentation-state files: reading them into stack items, writing the annotations, the
// orientation and the window of a view, rewriting a state file, and what outside DICOM tools
// make of the files written.
#include <sys/stat.h>

#include <algorithm>
#include <cmath>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <map>
#include <mutex>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include <QImage>

#include <dcmtk/config/osconfig.h>
#include <dcmtk/dcmdata/dcdatset.h>
#include <dcmtk/dcmdata/dcdeftag.h>
#include <dcmtk/dcmdata/dcfilefo.h>
#include <dcmtk/dcmdata/dcsequen.h>
#include <dcmtk/dcmimgle/dcmimage.h>

#include "PresentationStateFixtures.h"
#include "ViewFixture.h"
#include "platform/Clock.h"
#include "platform/Folders.h"
#include "tests/common/TestEnvironment.h"
#include "view/DIVModule.h"
#include "view/DIVStrings.h"
#include "view/IDicomImageView.h"
#include "view/pstate/DIVPresentationStateReader.h"
#include "view/pstate/DIVPresentationStateWriter.h"
#include "view/render/DIVDisplayGeometry.h"
#include "view/shapes/CAnnMeasureAngle.h"
#include "view/shapes/CAnnShapeLine.h"
#include "view/shapes/CAnnShapeNumbering.h"
#include "view/shapes/CAnnShapeText.h"
#include "view/stack/DIVStackItem.h"

using pstatefix::ClassNames;
using pstatefix::Settings;

namespace {

// Reads the whole file as raw bytes. A file that cannot be opened gives an empty string, so a
// comparison against an earlier snapshot would fail rather than throw.
std::string FileBytes(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

// True when stat succeeds on the path; any stat failure, not only a missing file, reads as absent.
bool Exists(const std::string& path) {
    struct stat st {};
    return ::stat(path.c_str(), &st) == 0;
}

// The items of a sequence in dataset (or in the first item of an enclosing sequence).
unsigned long CountItems(DcmItem& dataset, const DcmTagKey& tag) {
    // A missing sequence and a failed search both give 0, so "no items written" and "sequence not
    // present" are counted alike. The last argument lets the search go into nested items.
    DcmSequenceOfItems* sequence = nullptr;
    return dataset.findAndGetSequence(tag, sequence, OFTrue).good() && sequence ? sequence->card()
                                                                                : 0;
}

// Every graphic and text object of a state dataset, with the layer of its annotation item.
struct StoredObject {
    // The value of DCM_GraphicLayer in the enclosing annotation item, or an empty string when that
    // item has none.
    std::string layer;
    // Points into the dataset passed to StoredObjects and is valid only while that dataset lives.
    DcmItem* item;
    // True for an item of the text object sequence, false for one of the graphic object sequence.
    bool text;
};
// Collects objects annotation by annotation, and within each annotation the graphic objects before
// the text objects. A dataset without a graphic annotation sequence gives an empty vector.
std::vector<StoredObject> StoredObjects(DcmDataset& dataset) {
    std::vector<StoredObject> objects;
    DcmSequenceOfItems* annotations = nullptr;
    // Only the top level is searched here, since the annotation sequence sits directly in the
    // dataset.
    if (dataset.findAndGetSequence(DCM_GraphicAnnotationSequence, annotations).bad()) {
        return objects;
    }
    for (unsigned long a = 0; a < annotations->card(); ++a) {
        DcmItem* annotation = annotations->getItem(a);
        OFString layer;
        // The result is not checked; an annotation without a layer leaves layer empty.
        annotation->findAndGetOFString(DCM_GraphicLayer, layer);
        // The same walk serves both sequences; the bool of each pair becomes StoredObject::text.
        for (const auto& [tag, text] : {std::pair{DCM_GraphicObjectSequence, false},
                                        std::pair{DCM_TextObjectSequence, true}}) {
            DcmSequenceOfItems* sequence = nullptr;
            // An annotation may hold only one of the two sequences; the absent one is skipped.
            if (annotation->findAndGetSequence(tag, sequence).good() && sequence) {
                for (unsigned long i = 0; i < sequence->card(); ++i) {
                    objects.push_back({layer.c_str(), sequence->getItem(i), text});
                }
            }
        }
    }
    return objects;
}

// --- Orientation as pure geometry ---

TEST(StateOrientation, TheWrittenTransformShowsEveryPixelWhereTheViewShowedIt) {
    // Every state flip f (0..1) and state rotation r (0..3) is tried against every view flip and
    // rotation, 64 combinations in all.
    for (int f = 0; f < 2; ++f) {
        for (int r = 0; r < 4; ++r) {
            for (int viewFlip = 0; viewFlip < 2; ++viewFlip) {
                for (int viewRotation = 0; viewRotation < 4; ++viewRotation) {
                    SCOPED_TRACE(testing::Message() << "state " << f << "/" << r << " view "
                                                    << viewFlip << "/" << viewRotation);
                    // The state is passed as {rotation, flip}, while DIVImageMapping below takes
                    // rotation, flip, view flip, view rotation, in that order.
                    const DIVStateTransform written =
                        DIVCombineOrientation({r, f}, viewFlip, viewRotation);
                    // The mapping as the view shows it now: the stored state plus the view's own
                    // orientation, on an image 3 wide and 2 high, as the pixel loops below assume.
                    DIVImageMapping now{3, 2, {r, f, viewFlip, viewRotation}, 1.0, 0.0, 0.0};
                    // The mapping after a reload: the combined transform as the state, with no
                    // view orientation on top.
                    DIVImageMapping reloaded{3,   2,   {written.rotation, written.flip, 0, 0},
                                             1.0, 0.0, 0.0};
                    // Every pixel corner of the 3 by 2 image must land on exactly the same view
                    // coordinates. EXPECT_EQ on floats allows no rounding difference.
                    for (int y = 0; y < 2; ++y) {
                        for (int x = 0; x < 3; ++x) {
                            const DIVPointF a = DIVImageToView(now, x, y);
                            const DIVPointF b = DIVImageToView(reloaded, x, y);
                            EXPECT_EQ(a.x, b.x);
                            EXPECT_EQ(a.y, b.y);
                        }
                    }
                }
            }
        }
    }
    // A flipped view turned once over an unturned state: the state turns three times.
    const DIVStateTransform example = DIVCombineOrientation({0, 0}, 1, 1);
    // The view's flip carries over unchanged; the view's one turn becomes three turns in the
    // stored state.
    EXPECT_EQ(example.flip, 1);
    EXPECT_EQ(example.rotation, 3);
}

// --- Reading ---

using StateReading = pstatefix::StateStackTest;

TEST_F(StateReading, LoaderTextsNameTheStateFileAndTheImage) {
    // Each case writes to its own temporary folder, so the two bad paths below sit there alone.
    const std::string folder = testenv::MakeTempDir("texts");
    const std::string image = testenv::PydicomFile("CT_small.dcm");
    const std::string missing = folder + "/missing.pr";
    const std::string unreadable = folder + "/junk.pr";
    // A file that exists but is not DICOM, so the readers report a failed load rather than a
    // missing file.
    std::ofstream(unreadable) << "not a DICOM file";
    // The record names only the image; the state path is given to each reader call.
    const IImageData record(image.c_str(), "", "");
    struct Case {
        bool annotation;
        std::string path;
        std::string text;
    };
    // Two readers times two kinds of bad file. Each text names the file kind and the base names
    // only, never the folders. The space before each line break is part of the expected text,
    // because the comparison is exact.
    const Case cases[] = {
        {false, unreadable,
         "GSPSS file load failed.\nPR file: junk.pr \nReferenced file: CT_small.dcm"},
        {true, unreadable,
         "Annotation file load failed.\nAnnotation file: junk.pr \nReferenced file: CT_small.dcm"},
        {false, missing,
         "GSPSS file not found.\nPR file: missing.pr \nReferenced file: CT_small.dcm"},
        {true, missing,
         "Annotation file not found.\nAnnotation file: missing.pr \nReferenced file: CT_small.dcm"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.text);
        // A fresh item for each case, so no earlier error text can remain in the one checked.
        const std::shared_ptr<DIVStackItem> item = DIVMakeStackItem(record);
        DIVAnnShapeList shapes;
        if (c.annotation) {
            // The annotation reader fills a shape list; the plain state reader takes only the
            // item.
            DIVReadAnnotationFile(c.path.c_str(), *item, shapes);
        } else {
            DIVReadPresentationStateFile(c.path.c_str(), *item);
        }
        // After a failure the item carries no state flag and no rewrite path, and no shapes were
        // added.
        EXPECT_EQ(item->GetErrorText().str(), c.text);
        EXPECT_EQ(item->m_bPresentationState, 0);
        EXPECT_TRUE(item->m_strRewritePath.IsEmpty());
        EXPECT_TRUE(shapes.empty());
    }

    // In a load, a missing state file leaves its text and the image is still decoded.
    const std::shared_ptr<DIVStackItem> loaded = Load(image, missing);
    ASSERT_TRUE(loaded);
    EXPECT_NE(loaded->GetFirstImage(), nullptr);
    // Find returns -1 when the text is absent, so this checks that the error names the missing
    // file.
    EXPECT_NE(loaded->GetErrorText().Find("missing.pr"), -1);
}

TEST_F(StateReading, TheSecondOfTwoStatesWinsAndBothGiveTheirShapes) {
    const std::string folder = testenv::MakeTempDir("two");
    const std::string image = pstatefix::WriteAsymmetricImage(folder);
    std::vector<std::string> files;
    // Two separate states of the same image. State n is written with n turns and holds a two-point
    // polyline ending at x = n, so the shapes read later can be told apart.
    for (int turn : {1, 2}) {
        const std::shared_ptr<DIVStackItem> item = Load(image, "");
        AddShape(*item, CAnnShapePolyline::ConstructFromPoints(
                            2, {0.0f, 0.0f, static_cast<float>(turn), 1.0f}, item, "x"));
        // Both annotations and orientation are written. An empty return is success; any other
        // return is the error text.
        ASSERT_EQ(DIVCreatePresentationState(*item, Settings(0, turn), true, true), "");
        files.push_back(item->m_strPresentationStatePath.str());
    }
    // The two state paths are joined by "||" in a single load string, the first written first.
    const std::shared_ptr<DIVStackItem> item = Load(image, files[0] + "||" + files[1]);
    EXPECT_TRUE(item->GetErrorText().IsEmpty()) << item->GetErrorText().GetString();
    EXPECT_EQ(item->m_bPresentationState, 1);
    // The later state is the one taken for rewriting, and its two turns are the ones shown.
    EXPECT_EQ(item->m_strRewritePath.str(), files[1]);
    EXPECT_EQ(item->GetShownStateRotation(), 2);
    // The shapes of both states are kept, not only those of the winning state.
    const DIVAnnShapeList shapes = Shapes(*item);
    ASSERT_EQ(shapes.size(), 2u);
    for (const auto& shape : shapes) {
        EXPECT_EQ(shape->IsModified(), 0) << "read shapes are saved ones";
        EXPECT_EQ(shape->IsCreatedInteractively(), 0);
    }
    // The first file's shape comes first, ending at x = 1; the second's ends at x = 2.
    EXPECT_EQ(shapes[0]->GetPoint(1).x(), 1.0);
    EXPECT_EQ(shapes[1]->GetPoint(1).x(), 2.0);
    // The shapes of both files follow the state's half turn: the first pixel shows last.
    const DIVImageMapping turned{3, 2, {2, 0, 0, 0}, 1.0, 0.0, 0.0};
    for (const auto& shape : shapes) {
        const DIVPointF expected = DIVImagePointToView(turned, 0.5f, 0.5f);
        EXPECT_EQ(shape->ImageToView(0.5f, 0.5f), QPointF(expected.x, expected.y));
        // A half turn maps the centre (0.5, 0.5) to (3 - 0.5, 2 - 0.5) = (2.5, 1.5), the centre of
        // the last displayed pixel.
        EXPECT_EQ(expected.x, 2.5f) << "the first pixel's centre on the last displayed pixel";
        EXPECT_EQ(expected.y, 1.5f);
    }
}

TEST_F(StateReading, ObjectsTooShortForTheirKindAreShownAsPolylinesAndEmptyOnesSkipped) {
    struct Case {
        const char* privateType; // (0071,1009), or empty
        const char* kindWord;    // (0071,1004), or empty
        std::vector<float> data;
        std::string expected; // class name, empty: no shape
        int points;
    };
    // Each case gives the number of floats (two per point) and the expected class and point count.
    // An arrow keeps 2 of its 5 points. An angle needs 7 floats to give 3 points, the odd float
    // being dropped, while 4 floats leave a 2-point polyline. A Cobb object needs 18 floats to
    // give 5 points, while 16 floats fall back to an 8-point polyline. With no data there is no
    // shape at all.
    const std::vector<Case> cases = {
        {"REDivod", "", {1, 2, 3, 4, 5, 6, 7, 8, 9, 10}, "arrow", 2},
        {"REDivod", "", {1, 2}, "polyline", 1},
        {"", "Arrow", {1, 2, 3, 4, 5, 6, 7, 8, 9, 10}, "arrow", 2},
        {"VNAngle", "", {1, 2, 3, 4}, "polyline", 2},
        {"VNAngle", "", {1, 2, 3, 4, 5, 6, 7}, "angle", 3},
        {"VNCobbAngle", "", {1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12, 13, 14, 15, 16}, "polyline", 8},
        {"VNCobbAngle", "", std::vector<float>(18, 1.0f), "cobb", 5},
        {"Other", "", {1, 2, 3}, "polyline", 1},
        {"", "", {}, "", 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << c.privateType << c.kindWord << " " << c.data.size());
        DcmDataset dataset;
        // Each case builds its own dataset, holding one annotation with one graphic object.
        DcmItem* object = pstatefix::AddAnnotationObject(dataset, DCM_GraphicObjectSequence);
        ASSERT_NE(object, nullptr);
        object->putAndInsertString(DCM_GraphicType, "POLYLINE");
        // With no data, the graphic data element is left out entirely rather than written empty.
        if (!c.data.empty()) {
            object->putAndInsertFloat32Array(DCM_GraphicData, c.data.data(), c.data.size());
        }
        // An empty string means the case sets no value for this tag.
        if (*c.privateType) {
            object->putAndInsertString(DcmTag(0x0071, 0x1009, EVR_LO), c.privateType);
        }
        if (*c.kindWord) {
            object->putAndInsertString(DcmTag(0x0071, 0x1004, EVR_LO), c.kindWord);
        }
        // The item names an image that is never loaded, since the dataset is read from memory.
        const std::shared_ptr<DIVStackItem> item = DIVMakeStackItem(IImageData("/x.dcm", "", ""));
        DIVAnnShapeList shapes;
        // Reads shapes straight from the in-memory dataset, without a file or a load.
        DIVReadPresentationState(dataset, *item, shapes);
        if (c.expected.empty()) {
            EXPECT_TRUE(shapes.empty());
            continue;
        }
        ASSERT_EQ(shapes.size(), 1u);
        // Exactly one shape comes back, and its class name matches the case.
        EXPECT_EQ(ClassNames(shapes), std::vector<std::string>{c.expected});
        EXPECT_EQ(shapes[0]->GetPointCount(), c.points);
    }
}

// --- Writing and reading back ---

using StateRoundTrip = pstatefix::StateStackTest;

TEST_F(StateRoundTrip, ShapesOfEveryKindComeBackAsTheReadersClassesAlsoAfterImplicitVR) {
    const std::string image = testenv::PydicomFile("CT_small.dcm");
    const std::shared_ptr<DIVStackItem> item = Load(image, "");
    // Adds one shape of each kind the fixture provides to the loaded item.
    for (auto& shape : pstatefix::ShapesOfEveryKind(item)) {
        AddShape(*item, shape);
    }
    // The shape pointers are kept before the save, so their saved flags can be checked after it.
    const std::vector<std::shared_ptr<CAnnShape>> drawn = Shapes(*item);
    // Annotations only, with default settings. A successful save marks every shape it wrote as
    // unmodified.
    ASSERT_EQ(DIVCreatePresentationState(*item, Settings(), true, false), "");
    const std::string written = item->m_strPresentationStatePath.str();
    for (const auto& shape : drawn) {
        EXPECT_EQ(shape->IsModified(), 0);
    }
    // rfind with position 0 checks a prefix: a new state with no rewrite path goes to the private
    // temp folder, under a name starting with "div".
    EXPECT_EQ(written.rfind(platform::PrivateTempFolder() + "/div", 0), 0u) << written;

    const std::string implicit = testenv::MakeTempDir("implicit") + "/implicit.pr";
    // dcmconv +ti rewrites the state in implicit VR little endian, so the reader is also tested on
    // a file without explicit VRs.
    ASSERT_EQ(pstatefix::Run("dcmconv +ti '" + written + "' '" + implicit + "'"), 0);

    for (const std::string& file : {written, implicit}) {
        SCOPED_TRACE(file);
        const std::shared_ptr<DIVStackItem> back = Load(image, file);
        const DIVAnnShapeList shapes = Shapes(*back);
        std::vector<std::string> names = ClassNames(shapes);
        // Polyline, arrow, angle, Cobb, points; the call-out as text; numbering and spinal
        // count as numbering; marker; cross hair as two polylines; polygon as polyline and
        // text; the wand's contour as a polyline. No angle label comes back as text.
        const std::vector<std::string> expected = {
            "angle",    "arrow",    "cobb",     "marker",   "numbering", "numbering", "points",
            "polyline", "polyline", "polyline", "polyline", "polyline",  "text",      "text"};
        EXPECT_EQ(names, expected);
        for (const auto& shape : shapes) {
            const CAnnShape* s = shape.get();
            // The Cobb cast comes first; each shape takes only the first branch whose test
            // succeeds.
            if (const auto* cobb = dynamic_cast<const CAnnMeasureCobbAngle*>(s)) {
                EXPECT_EQ(cobb->GetPointCount(), 5);
                // The fourth point of the Cobb angle must come back exactly at x = 12.
                EXPECT_FLOAT_EQ(cobb->GetPoint(3).x(), 12.0f);
            } else if (const auto* angle = dynamic_cast<const CAnnMeasureAngle*>(s)) {
                // The measured angle must come back as 90 degrees within a hundredth of a degree.
                EXPECT_NEAR(angle->GetMeasuredValue(), 90.0, 0.01);
            } else if (dynamic_cast<const CAnnShapeArrow*>(s)) {
                EXPECT_EQ(s->GetPointCount(), 2);
                EXPECT_FLOAT_EQ(s->GetPoint(1).y(), 50.0f);
            } else if (const auto* text = dynamic_cast<const CAnnShapeText*>(s);
                       text && !dynamic_cast<const CAnnShapeNumbering*>(s) &&
                       text->GetText() == "note") {
                // The call-out keeps its box from (60, 10) to (90, 25) and its anchor at (55, 40),
                // with the anchor shown.
                EXPECT_EQ(text->GetBox(), QRectF(QPointF(60, 10), QPointF(90, 25)));
                ASSERT_TRUE(text->HasAnchor());
                EXPECT_EQ(text->GetAnchor(), QPointF(55, 40));
                EXPECT_EQ(text->IsAnchorVisible(), 1);
            }
        }
    }
}

TEST_F(StateRoundTrip, TwoRewritesKeepEveryShapeTheirKindsAndTheWindow) {
    const std::string image = testenv::PydicomFile("MR_small.dcm");
    std::shared_ptr<DIVStackItem> item = Load(image, "");
    // Points (30, 5), (5, 5) and (5, 30) give vectors (25, 0) and (0, 25) from the vertex, a right
    // angle.
    AddShape(*item, CAnnMeasureAngle::ConstructFromPoints(3, {30, 5, 5, 5, 5, 30}, item, "a"));
    AddShape(*item, CAnnShapeArrow::ConstructFromPoints(2, {1, 1, 20, 20}, item, "a"));
    ASSERT_EQ(DIVCreatePresentationState(*item, Settings(), true, false), "");
    const std::string file = item->m_strPresentationStatePath.str();

    // Each round reloads the same state, adds one arrow and a new window centre, and saves over
    // the same file.
    for (int round = 1; round <= 2; ++round) {
        SCOPED_TRACE(round);
        item = Load(image, file);
        // A writable state loaded from a file becomes the item's rewrite path, which is why the
        // save below overwrites it.
        ASSERT_EQ(item->m_strRewritePath.str(), file);
        AddShape(*item,
                 CAnnShapeArrow::ConstructFromPoints(2, {2, 2, 30.0f + round, 9}, item, "b"));
        DIVViewSettings settings = Settings();
        // Window centres 101 and 102 in the two rounds, so the file read back must hold this
        // round's value.
        settings.windowCenter = 100.0 + round;
        settings.windowWidth = 400.0;
        {
            // Both rewrites within one second: their layers share the name.
            platform::ManualClock clock;
            clock.SetLocal(SYSTEMTIME{2026, 3, 4, 5, 7, 8, 9, 0});
            // The override lasts only to the end of this block; the loads and checks that follow
            // run on the real clock.
            const platform::ScopedClockOverride fixed(clock);
            ASSERT_EQ(DIVCreatePresentationState(*item, settings, true, false), "");
        }
        EXPECT_EQ(item->m_strPresentationStatePath.str(), file) << "the file is rewritten";

        const std::unique_ptr<DcmFileFormat> saved = pstatefix::ReadFile(file);
        ASSERT_TRUE(saved);
        Float64 center = 0.0;
        // The deep search is needed because a presentation state keeps its window inside a nested
        // item.
        EXPECT_TRUE(
            saved->getDataset()->findAndGetFloat64(DCM_WindowCenter, center, 0, OFTrue).good());
        EXPECT_EQ(center, 100.0 + round);
        OFString manufacturer;
        saved->getDataset()->findAndGetOFString(DCM_Manufacturer, manufacturer);
        // The manufacturer written by the state writer must survive each rewrite.
        EXPECT_EQ(manufacturer, "Kalvoro");
    }
    item = Load(image, file);
    // One angle and three arrows: the arrow of the first save plus one per round, with none
    // duplicated.
    EXPECT_EQ(ClassNames(Shapes(*item)),
              (std::vector<std::string>{"angle", "arrow", "arrow", "arrow"}));
    const std::unique_ptr<DcmFileFormat> saved = pstatefix::ReadFile(file);
    int labels = 0;
    std::map<std::string, int> layers;
    for (const StoredObject& object : StoredObjects(*saved->getDataset())) {
        ++layers[object.layer];
        Uint16 ours = 0;
        // Every stored object, graphic or text, must carry the private tag (0071,1023) as an
        // unsigned 16-bit value.
        EXPECT_TRUE(object.item->findAndGetUint16(DcmTagKey(0x0071, 0x1023), ours).good());
        labels += object.text ? 1 : 0;
    }
    // Two rewrites of the angle still leave one text object, so a rewrite does not add the label
    // again.
    EXPECT_EQ(labels, 1) << "one angle label, written once";
    // The two arrows added under the fixed clock share one layer.
    EXPECT_EQ(layers["20260305 070809"], 2) << "the arrows of both rewrites";
    // Two layers in all: the one of the first save and the one shared by both rewrites.
    EXPECT_EQ(CountItems(*saved->getDataset(), DCM_GraphicLayerSequence), 2u);
}

TEST_F(StateRoundTrip, AnOrientationOnlySaveWritesNoLayerAndAnAnnotationSaveAfterItKeepsTheShapes) {
    const std::string folder = testenv::MakeTempDir("orientation");
    const std::string image = pstatefix::WriteAsymmetricImage(folder);
    std::shared_ptr<DIVStackItem> item = Load(image, "");
    AddShape(*item, CAnnShapePolyline::ConstructFromPoints(2, {0, 0, 2, 1}, item, "x"));
    // One flip and one turn, with orientation only; annotations are not written.
    ASSERT_EQ(DIVCreatePresentationState(*item, Settings(1, 1), false, true), "");
    const std::string orientationOnly = item->m_strPresentationStatePath.str();
    // An orientation-only save leaves every shape unsaved, so the view still asks about them.
    EXPECT_EQ(Shapes(*item)[0]->IsModified(), 1) << "the shapes stay unsaved";
    {
        const std::unique_ptr<DcmFileFormat> saved = pstatefix::ReadFile(orientationOnly);
        // No layer and no annotation are written, not even empty sequences.
        EXPECT_EQ(CountItems(*saved->getDataset(), DCM_GraphicLayerSequence), 0u);
        EXPECT_EQ(CountItems(*saved->getDataset(), DCM_GraphicAnnotationSequence), 0u);
        OFString label;
        saved->getDataset()->findAndGetOFString(DCM_ContentLabel, label);
        EXPECT_EQ(label, "UNTITLED");
        Float64 center = 0.0;
        EXPECT_TRUE(
            saved->getDataset()->findAndGetFloat64(DCM_WindowCenter, center, 0, OFTrue).good());
        EXPECT_EQ(center, 35.0) << "the view's window";
    }
    // The save writes the combined transform to the file but leaves the item's shown state as it
    // was.
    EXPECT_EQ(item->GetShownStateRotation(), 0) << "a save never turns the shown item";

    item = Load(image, orientationOnly);
    EXPECT_EQ(item->GetShownStateFlip(), 1);
    // A view flip and one turn over an unturned state are stored as a flip and three turns, as in
    // the example of the first test.
    EXPECT_EQ(item->GetShownStateRotation(), 3);
    AddShape(*item, CAnnShapePolyline::ConstructFromPoints(2, {1, 0, 2, 1}, item, "x"));
    // An annotation save on the reloaded state rewrites the orientation-only file in place.
    ASSERT_EQ(DIVCreatePresentationState(*item, Settings(), true, false), "");
    // An orientation save then adds one view turn over the stored flip and three turns, expected
    // back as a flip and two turns.
    ASSERT_EQ(DIVCreatePresentationState(*item, Settings(0, 1), false, true), "");
    item = Load(image, orientationOnly);
    // The shape of the annotation save survives the later orientation save.
    EXPECT_EQ(Shapes(*item).size(), 1u);
    EXPECT_EQ(item->GetShownStateFlip(), 1);
    EXPECT_EQ(item->GetShownStateRotation(), 2);
}

// A save marks as saved only the shapes it wrote: a Cobb angle of one line writes nothing and a
// polyline still taking points is not written, so both stay unsaved and are asked about again.
TEST_F(StateRoundTrip, OnlyTheShapesWrittenAreMarkedSaved) {
    const std::string folder = testenv::MakeTempDir("written");
    const std::string image = pstatefix::WriteAsymmetricImage(folder);
    std::shared_ptr<DIVStackItem> item = Load(image, "");
    const DIVViewSettings settings = Settings();
    // A finished two-point line, the only shape expected in the file.
    const auto line = CAnnShapePolyline::ConstructFromPoints(2, {0, 0, 2, 1}, item, "x");
    // A Cobb angle built from a single line, shown finished and in its normal state.
    const auto oneLine = std::make_shared<CAnnMeasureCobbAngle>(item, &settings, "", 2, 2);
    oneLine->SetDrawing(0);
    oneLine->SetState(kAnnStateNormal);
    // A three-point polyline still in its creating state.
    const auto drawing = CAnnShapePolyline::ConstructFromPoints(3, {1, 1, 3, 1, 3, 3}, item, "");
    drawing->SetDrawing(1);
    drawing->SetState(kAnnStateCreating);
    for (const auto& shape : std::vector<std::shared_ptr<CAnnShape>>{line, oneLine, drawing}) {
        AddShape(*item, shape);
    }
    // One annotation save for all three shapes.
    ASSERT_EQ(DIVCreatePresentationState(*item, settings, true, false), "");
    EXPECT_EQ(line->IsModified(), 0);
    EXPECT_EQ(oneLine->IsModified(), 1) << "a Cobb angle of one line wrote nothing";
    EXPECT_EQ(drawing->IsModified(), 1) << "a polyline being drawn was written";
    const std::unique_ptr<DcmFileFormat> saved =
        pstatefix::ReadFile(item->m_strPresentationStatePath.str());
    ASSERT_TRUE(saved);
    // The file holds one object in all, so neither of the other two shapes left anything behind.
    EXPECT_EQ(StoredObjects(*saved->getDataset()).size(), 1u) << "the line alone";
}

TEST_F(StateRoundTrip, SavesWithoutARewritePathGiveNewFilesAndReadOnlyStatesAreNeverRewritten) {
    const std::string folder = testenv::MakeTempDir("new");
    const std::string image = pstatefix::WriteAsymmetricImage(folder);
    std::shared_ptr<DIVStackItem> item = Load(image, "");
    AddShape(*item, CAnnShapePolyline::ConstructFromPoints(2, {0, 0, 2, 1}, item, "x"));
    // The item was loaded without a state, so it has no rewrite path and each save writes a file
    // of its own.
    ASSERT_EQ(DIVCreatePresentationState(*item, Settings(), true, false), "");
    const std::string first = item->m_strPresentationStatePath.str();
    ASSERT_EQ(DIVCreatePresentationState(*item, Settings(), true, false), "");
    const std::string second = item->m_strPresentationStatePath.str();
    // The two saves made one after the other produce distinct paths.
    EXPECT_NE(first, second);
    for (const std::string& file : {first, second}) {
        // Each file holds the one line, so the second save wrote every shape again rather than
        // only changes since the first.
        EXPECT_EQ(Shapes(*Load(image, file)).size(), 1u) << "every shape in each file";
    }

    // Snapshot of the first state's bytes, compared after the read-only session.
    const std::string before = FileBytes(first);
    // A read-only load sets the state flag but gives no rewrite path.
    item = Load(image, first, /*readOnly=*/true);
    EXPECT_EQ(item->m_bPresentationState, 1);
    EXPECT_TRUE(item->m_strRewritePath.IsEmpty());
    AddShape(*item, CAnnShapePolyline::ConstructFromPoints(2, {1, 1, 2, 0}, item, "y"));
    // With no rewrite path, this save goes to a new file, holding the loaded line and the new one.
    ASSERT_EQ(DIVCreatePresentationState(*item, Settings(), true, false), "");
    const std::string third = item->m_strPresentationStatePath.str();
    EXPECT_NE(third, first);
    // The read-only state must be unchanged byte for byte.
    EXPECT_EQ(FileBytes(first), before);
    EXPECT_EQ(Shapes(*Load(image, third)).size(), 2u);

    // A DICOM file that is no state is read for shapes, never taken as the rewrite path.
    item = Load(image, image);
    EXPECT_EQ(item->m_bPresentationState, 0);
    EXPECT_TRUE(item->m_strRewritePath.IsEmpty());
}

TEST_F(StateRoundTrip, AColourPictureHasNoGrayscaleStateAndNothingIsWritten) {
    const std::string picture = testenv::MakeTempDir("picture") + "/picture.png";
    // An 8 by 6 single-colour RGB picture, saved as PNG and loaded through the fixture.
    QImage image(8, 6, QImage::Format_RGB32);
    image.fill(QColor(90, 20, 200));
    ASSERT_TRUE(image.save(QString::fromStdString(picture)));
    std::shared_ptr<DIVStackItem> item = Load(picture, "");
    ASSERT_NE(item->GetFirstImage(), nullptr);
    // The item holds a dataset of its own converted from the picture, and the save is attempted
    // from that.
    ASSERT_TRUE(item->m_pOwnDataset) << "the state is built from the converted dataset";
    AddShape(*item, CAnnShapePolyline::ConstructFromPoints(2, {1, 1, 5, 4}, item, "x"));
    // The save fails with the construction error, records no path and leaves the shape unsaved.
    EXPECT_EQ(DIVCreatePresentationState(*item, Settings(), true, true),
              "Problem to construct presentation state object");
    EXPECT_TRUE(item->m_strPresentationStatePath.IsEmpty());
    EXPECT_EQ(Shapes(*item)[0]->IsModified(), 1);
}

TEST_F(StateRoundTrip, WriteErrorsAreReturnedAndLeaveNoWrittenPath) {
    const std::string folder = testenv::MakeTempDir("errors");
    const std::string image = pstatefix::WriteAsymmetricImage(folder);

    // An item with no image name. A stale path is set first to show that a failed save clears it.
    const std::shared_ptr<DIVStackItem> unnamed = DIVMakeStackItem(IImageData());
    unnamed->m_strPresentationStatePath = "/stale.pr";
    EXPECT_EQ(DIVCreatePresentationState(*unnamed, Settings(), true, true),
              "ERROR: Unknown name of referenced image file");
    EXPECT_TRUE(unnamed->m_strPresentationStatePath.IsEmpty());

    const std::string gone = folder + "/gone.dcm";
    std::shared_ptr<DIVStackItem> item = Load(image, "");
    // A first save, so there is a state file to reload with a rewrite path.
    ASSERT_EQ(DIVCreatePresentationState(*item, Settings(), true, false), "");
    const std::string state = item->m_strPresentationStatePath.str();

    item = Load(image, state);
    // The rewrite path points into a folder that does not exist, and the error names that full
    // path.
    item->m_strRewritePath = (folder + "/no-such-folder/state.pr").c_str();
    EXPECT_EQ(DIVCreatePresentationState(*item, Settings(), true, false),
              "ERROR: Problem to save presentation state file " + folder +
                  "/no-such-folder/state.pr");
    EXPECT_TRUE(item->m_strPresentationStatePath.IsEmpty());

    // Once the referenced image is moved away, the state cannot be built from it. That failure is
    // reported rather than the bad rewrite path, and the path is cleared again.
    ASSERT_EQ(std::rename(image.c_str(), gone.c_str()), 0);
    EXPECT_EQ(DIVCreatePresentationState(*item, Settings(), true, false),
              "Problem to construct presentation state object from referenced image");
    EXPECT_TRUE(item->m_strPresentationStatePath.IsEmpty());
}

// Each text in Latin-1 under the ISO_IR 100 a new state declares; a character Latin-1 does not
// hold becomes "?", the others stay.
TEST_F(StateRoundTrip, TextsAreWrittenInTheStatesCharacterSetAndReadBackAsUtf8) {
    const std::string image = testenv::PydicomFile("CT_small.dcm");
    const struct {
        const char* typed; // UTF-8
        const char* file;  // Latin-1
        const char* back;  // UTF-8
    } cases[] = {
        {"Gr\xC3\xBC\xC3\x9F 90\xC2\xB0", "Gr\xFC\xDF 90\xB0", "Gr\xC3\xBC\xC3\x9F 90\xC2\xB0"},
        // "Größe ≥ 5 mm"
        {"Gr\xC3\xB6\xC3\x9F"
         "e \xE2\x89\xA5 5 mm",
         "Gr\xF6\xDF"
         "e ? 5 mm",
         "Gr\xC3\xB6\xC3\x9F"
         "e ? 5 mm"},
        // "naïve façade — 日本語"
        {"na\xC3\xAFve fa\xC3\xA7"
         "ade \xE2\x80\x94 \xE6\x97\xA5\xE6\x9C\xAC\xE8\xAA\x9E",
         "na\xEFve fa\xE7"
         "ade ? ???",
         "na\xC3\xAFve fa\xC3\xA7"
         "ade ? ???"},
        // A byte that starts no character, and a character cut short at the end.
        {"a\x80"
         "b\xC3",
         "a?b?", "a?b?"},
    };
    // Each case saves one text shape in a new state file, checks the declared character set and
    // the raw bytes, reads it back, then removes the file.
    for (const auto& c : cases) {
        SCOPED_TRACE(c.file);
        std::shared_ptr<DIVStackItem> item = Load(image, "");
        // A text shape with its box from (1, 1) to (40, 20), holding the typed UTF-8 text.
        auto shape = CAnnShapeText::ConstructFromTextObject(
            item, QRectF(QPointF(1, 1), QPointF(40, 20)), c.typed, "t");
        AddShape(*item, shape);
        ASSERT_EQ(DIVCreatePresentationState(*item, Settings(), true, false), "");
        const std::string file = item->m_strPresentationStatePath.str();
        const std::unique_ptr<DcmFileFormat> saved = pstatefix::ReadFile(file);
        OFString charset;
        // The array form returns every value of the character set, joined by backslashes.
        saved->getDataset()->findAndGetOFStringArray(DCM_SpecificCharacterSet, charset);
        EXPECT_EQ(charset, "ISO_IR 100");
        const std::string bytes = FileBytes(file);
        // The expected bytes are searched anywhere in the raw file, not through the toolkit's
        // string access.
        EXPECT_NE(bytes.find(c.file), std::string::npos) << "Latin-1 in the file";

        item = Load(image, file);
        const DIVAnnShapeList shapes = Shapes(*item);
        ASSERT_EQ(shapes.size(), 1u);
        const auto* back = dynamic_cast<const CAnnShapeText*>(shapes[0].get());
        ASSERT_NE(back, nullptr);
        // The text is read back and converted to UTF-8, including any "?" written in place of a
        // character.
        EXPECT_EQ(back->GetText().str(), c.back);
        std::filesystem::remove(file);
    }
}

// The texts of the text shapes, sorted.
std::vector<std::string> Texts(const DIVAnnShapeList& shapes) {
    // Shapes that are not text shapes are skipped; sorting makes the result independent of the
    // order the shapes are read in.
    std::vector<std::string> texts;
    for (const auto& shape : shapes) {
        if (const auto* text = dynamic_cast<const CAnnShapeText*>(shape.get())) {
            texts.push_back(text->GetText().str());
        }
    }
    std::sort(texts.begin(), texts.end());
    return texts;
}

// A state whose character set names code extensions: a rewrite converts the whole state to
// UTF-8 when the toolkit converts the set; else it keeps the set and every old byte, and a new
// text keeps its ASCII with each other character as "?".
TEST_F(StateRoundTrip, ARewrittenStateKeepsTheTextsOfItsCodeExtensions) {
    const std::string image = testenv::PydicomFile("CT_small.dcm");
    // The new text, typed in UTF-8, includes characters that a kept code extension cannot hold.
    const std::string typed = "Gr\xC3\xBC\xC3\x9F \xED\x95\x9C ok"; // "Grüß 한 ok"
    const struct {
        const char* charset;
        const char* old;     // the old text's bytes in the file
        const char* oldBack; // as it reads: UTF-8, or its own bytes where the set does not convert
        const char* written; // the character set of the rewritten file
        std::string newBack;
    } cases[] = {
        // "abc 한국" in EUC-KR after its designation.
        {"\\ISO 2022 IR 149", "abc \x1b$)C\xC7\xD1\xB1\xB9", "abc \xED\x95\x9C\xEA\xB5\xAD",
         "ISO_IR 192", typed},
        // "abc 山田" in JIS X 0208 between its escape sequences.
        {"\\ISO 2022 IR 87", "abc \x1b$B\x3B\x33\x45\x44\x1b(B", "abc \x1b$B\x3B\x33\x45\x44\x1b(B",
         "\\ISO 2022 IR 87", "Gr?? ? ok"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.charset);
        std::shared_ptr<DIVStackItem> item = Load(image, "");
        AddShape(*item, CAnnShapeText::ConstructFromTextObject(
                            item, QRectF(QPointF(1, 1), QPointF(40, 20)), "abc", "t"));
        // A first save gives a state with one text object, which the block below edits to stand
        // for a state written by another tool.
        ASSERT_EQ(DIVCreatePresentationState(*item, Settings(), true, false), "");
        const std::string file = item->m_strPresentationStatePath.str();
        {
            const std::unique_ptr<DcmFileFormat> state = pstatefix::ReadFile(file);
            ASSERT_TRUE(state);
            DcmDataset& dataset = *state->getDataset();
            const std::vector<StoredObject> objects = StoredObjects(dataset);
            ASSERT_EQ(objects.size(), 1u);
            ASSERT_TRUE(objects[0].text);
            // The character set and the stored text are replaced in place, and the file is saved
            // over itself in explicit VR little endian.
            ASSERT_TRUE(dataset.putAndInsertString(DCM_SpecificCharacterSet, c.charset).good());
            ASSERT_TRUE(
                objects[0].item->putAndInsertString(DCM_UnformattedTextValue, c.old).good());
            ASSERT_TRUE(state->saveFile(file.c_str(), EXS_LittleEndianExplicit).good());
        }

        item = Load(image, file);
        // The edited state is still taken for rewriting.
        ASSERT_EQ(item->m_strRewritePath.str(), file);
        // The old text reads back as the case expects before anything is rewritten.
        ASSERT_EQ(Texts(Shapes(*item)), std::vector<std::string>{c.oldBack});
        AddShape(*item, CAnnShapeText::ConstructFromTextObject(
                            item, QRectF(QPointF(50, 1), QPointF(90, 20)), typed.c_str(), "t"));
        ASSERT_EQ(DIVCreatePresentationState(*item, Settings(), true, false), "");
        // The second text is added and the same file is rewritten.
        EXPECT_EQ(item->m_strPresentationStatePath.str(), file) << "the file is rewritten";

        const std::unique_ptr<DcmFileFormat> saved = pstatefix::ReadFile(file);
        ASSERT_TRUE(saved);
        OFString charset;
        saved->getDataset()->findAndGetOFStringArray(DCM_SpecificCharacterSet, charset);
        EXPECT_EQ(charset, c.written);
        // Where the set is kept, the old bytes must appear unchanged in the rewritten file.
        if (std::string(c.written) != "ISO_IR 192") {
            EXPECT_NE(FileBytes(file).find(c.old), std::string::npos) << "the old bytes kept";
        }
        // Sorted to match Texts, which sorts its result.
        std::vector<std::string> expected = {c.oldBack, c.newBack};
        std::sort(expected.begin(), expected.end());
        EXPECT_EQ(Texts(Shapes(*Load(image, file))), expected);
        std::filesystem::remove(file);
    }
}

// --- Orientation through files and outside tools ---

// The image as shown, one value per displayed pixel, by the toolkit's own pixel operations in
// the order the view applies them.
std::vector<std::vector<int>> Shown(DicomImage& source, DIVDisplayOrientation o) {
    // Works on a copy, so the decoded source can be reused for every orientation.
    std::unique_ptr<DicomImage> image(source.createDicomImage());
    image->setMinMaxWindow();
    // The state's turns and then its flip; for example r = 1 rotates the image 90 degrees first.
    if (o.stateRotation) {
        image->rotateImage(90 * o.stateRotation);
    }
    if (o.stateFlip) {
        image->flipImage(1, 0);
    }
    // A flipped view turns the other way before its horizontal flip; an unflipped view only turns.
    if (o.viewFlip) {
        image->rotateImage(-90 * o.viewRotation);
        image->flipImage(1, 0);
    } else if (o.viewRotation) {
        image->rotateImage(90 * o.viewRotation);
    }
    // Eight bits per sample, one value per pixel, read row by row at the rotated width and height.
    const auto* data = static_cast<const Uint8*>(image->getOutputData(8));
    std::vector<std::vector<int>> rows(image->getHeight());
    for (unsigned long y = 0; y < image->getHeight(); ++y) {
        for (unsigned long x = 0; x < image->getWidth(); ++x) {
            rows[y].push_back(data[y * image->getWidth() + x]);
        }
    }
    return rows;
}

// The ranks of the values (the rendered values differ by window; their order does not).
std::vector<std::vector<int>> Ranks(std::vector<std::vector<int>> rows) {
    // All values, sorted and deduplicated, so that each value's index in the list is its rank.
    std::vector<int> all;
    for (const auto& row : rows) {
        all.insert(all.end(), row.begin(), row.end());
    }
    std::sort(all.begin(), all.end());
    all.erase(std::unique(all.begin(), all.end()), all.end());
    for (auto& row : rows) {
        for (int& value : row) {
            // For example {{10, 30}, {30, 20}} gives the list {10, 20, 30} and ranks {{0, 2}, {2,
            // 1}}.
            value = static_cast<int>(std::lower_bound(all.begin(), all.end(), value) - all.begin());
        }
    }
    return rows;
}

// A binary PGM's rows.
std::vector<std::vector<int>> ReadPgm(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    std::string magic;
    int width = 0, height = 0, maximum = 0;
    in >> magic >> width >> height >> maximum;
    // Skips the single whitespace byte that separates the header from the pixel bytes.
    in.get();
    std::vector<std::vector<int>> rows;
    // Any other format, or a size outside 1 to 64 on either side, gives no rows.
    if (magic != "P5" || width <= 0 || height <= 0 || width > 64 || height > 64) {
        return rows;
    }
    for (int y = 0; y < height; ++y) {
        rows.emplace_back();
        for (int x = 0; x < width; ++x) {
            // One byte per pixel, read in row order.
            rows.back().push_back(in.get());
        }
    }
    return rows;
}

TEST_F(StateRoundTrip, SaveThenReloadShowsTheSamePixelsForEveryOrientationAndDcmp2pgmAgrees) {
    const std::string folder = testenv::MakeTempDir("pixels");
    const std::string image = pstatefix::WriteAsymmetricImage(folder);
    // Decoded once; Shown copies this image for each orientation.
    DicomImage decoded(image.c_str());
    ASSERT_EQ(decoded.getStatus(), EIS_Normal);
    int checkedWithTool = 0;
    for (int f = 0; f < 2; ++f) {
        for (int r = 0; r < 4; ++r) {
            // A state file with that turn (a view mirrored first turns the other way).
            std::shared_ptr<DIVStackItem> item = Load(image, "");
            // When flipped, the view turns the other way, so the stored rotation comes out as r.
            // For example f = 1, r = 3 asks for one view turn, which the first test shows is
            // stored as three turns.
            ASSERT_EQ(
                DIVCreatePresentationState(*item, Settings(f, f ? (4 - r) % 4 : r), false, true),
                "");
            const std::string stateFile = item->m_strPresentationStatePath.str();
            for (int viewFlip = 0; viewFlip < 2; ++viewFlip) {
                for (int viewRotation = 0; viewRotation < 4; ++viewRotation) {
                    SCOPED_TRACE(testing::Message() << "state " << f << "/" << r << " view "
                                                    << viewFlip << "/" << viewRotation);
                    // A read-only load, so each view save below writes a new file and stateFile
                    // stays the same for the next combination.
                    item = Load(image, stateFile, /*readOnly=*/true);
                    ASSERT_EQ(item->GetShownStateFlip(), f);
                    ASSERT_EQ(item->GetShownStateRotation(), r);
                    // The pixels as the view would show them, with the state's orientation and the
                    // view's own on top.
                    const auto before = Shown(decoded, {r, f, viewFlip, viewRotation});
                    // An orientation-only save of the view's flip and rotation over the loaded
                    // state.
                    ASSERT_EQ(DIVCreatePresentationState(*item, Settings(viewFlip, viewRotation),
                                                         false, true),
                              "");
                    const std::string written = item->m_strPresentationStatePath.str();
                    const std::shared_ptr<DIVStackItem> back = Load(image, written);
                    // Shown by the reloaded state alone, with no view orientation; this must match
                    // what the view showed before the save.
                    const auto after = Shown(
                        decoded, {back->GetShownStateRotation(), back->GetShownStateFlip(), 0, 0});
                    EXPECT_EQ(after, before);
                    // Only the combinations whose four values sum to a multiple of 3 are also
                    // rendered by dcmp2pgm.
                    if ((viewFlip + viewRotation + f + r) % 3 == 0) {
                        const std::string pgm = folder + "/shown.pgm";
                        ASSERT_EQ(pstatefix::Run("dcmp2pgm --pstate '" + written + "' '" + image +
                                                 "' '" + pgm + "'"),
                                  0);
                        // Ranks are compared because the tool windows the image differently from
                        // setMinMaxWindow; the order of the values is what orientation must keep.
                        EXPECT_EQ(Ranks(ReadPgm(pgm)), Ranks(before));
                        ++checkedWithTool;
                    }
                }
            }
        }
    }
    // More than ten combinations were also checked with the outside tool.
    EXPECT_GT(checkedWithTool, 10);
}

TEST_F(StateRoundTrip, DcmpschkNamesNoAttributeOfARewrittenForeignState) {
    const std::string folder = testenv::MakeTempDir("outside");
    const std::string image = testenv::PydicomFile("CT_small.dcm");
    const std::string foreign = folder + "/foreign.pr";
    // dcmpsmk creates a presentation state for the image, so the state read here was not written
    // by this code.
    ASSERT_EQ(pstatefix::Run("dcmpsmk '" + image + "' '" + foreign + "'"), 0);

    // The outside state is taken as writable: it sets the state flag and the rewrite path, and
    // brings no shapes.
    std::shared_ptr<DIVStackItem> item = Load(image, foreign);
    EXPECT_EQ(item->m_bPresentationState, 1);
    EXPECT_EQ(item->m_strRewritePath.str(), foreign);
    EXPECT_TRUE(Shapes(*item).empty());
    for (auto& shape : pstatefix::ShapesOfEveryKind(item)) {
        AddShape(*item, shape);
    }
    // Annotations and orientation are written back into the outside file itself.
    ASSERT_EQ(DIVCreatePresentationState(*item, Settings(1, 3), true, true), "");
    EXPECT_EQ(item->m_strPresentationStatePath.str(), foreign);
    // The fourteen shapes of every kind, as counted in the first round-trip test.
    EXPECT_EQ(Shapes(*Load(image, foreign)).size(), 14u);

    // The checker names no attribute: the layer name and every other code string are valid.
    std::string report;
    // The count of attributes the checker names must be zero; its report is printed when it is
    // not.
    EXPECT_EQ(pstatefix::AttributesNamedByDcmpschk(foreign, &report), 0) << report;
}

// --- The view's save ---

class ViewSave : public ViewFixture {
protected:
    // Copies of pydicom's CT and MR images in a folder of the test's own.
    std::vector<std::string> CopiedImages(int count) {
        // Copies alternate between the CT and MR images in the test's own folder, so a test can
        // delete one without touching the shared files.
        const std::string folder = testenv::MakeTempDir("copies");
        std::vector<std::string> paths;
        for (int i = 0; i < count; ++i) {
            const std::string source =
                testenv::PydicomFile(i % 2 ? "MR_small.dcm" : "CT_small.dcm");
            paths.push_back(folder + "/image" + std::to_string(i) + ".dcm");
            // A byte-for-byte copy of the source file.
            std::ofstream(paths.back(), std::ios::binary) << FileBytes(source);
        }
        return paths;
    }
    void AddLineToEveryItem() {
        // One two-point line on each item of the window's stack.
        for (const auto& item : Window().Stack().GetItems()) {
            pstatefix::StateStackTest::AddShape(
                *item, CAnnShapePolyline::ConstructFromPoints(2, {1, 1, 9, 9}, item, "x"));
        }
    }
};

TEST_F(ViewSave, EveryImageIsSavedAndHandedToTheContainerInOrder) {
    const std::vector<std::string> images = CopiedImages(2);
    LoadStack(images);
    // A stack just loaded has nothing unsaved.
    EXPECT_FALSE(view->HasUnsavedAnnotations());
    AddLineToEveryItem();
    EXPECT_TRUE(view->HasUnsavedAnnotations());
    // A successful save hands each image to the container once, in stack order.
    EXPECT_TRUE(view->SaveAnnotations(TRUE, FALSE));
    const auto calls = container.CallsOf("SaveAnnotations");
    ASSERT_EQ(calls.size(), 2u);
    for (std::size_t i = 0; i < calls.size(); ++i) {
        // Each call names the image path and, as its text, the state path recorded on the item.
        EXPECT_EQ(calls[i].imagePath.str(), images[i]);
        EXPECT_EQ(calls[i].text,
                  Window().Stack().GetItem(static_cast<int>(i))->m_strPresentationStatePath);
        EXPECT_TRUE(Exists(calls[i].text.str()));
    }
    // After the save, no unsaved annotations remain.
    EXPECT_FALSE(view->HasUnsavedAnnotations());
}

TEST_F(ViewSave, TheFirstFailureStopsTheSaveAndBecomesTheMessage) {
    const std::vector<std::string> images = CopiedImages(3);
    LoadStack(images);
    AddLineToEveryItem();
    // The second image is deleted after loading, so its state cannot be built from the referenced
    // file.
    ASSERT_EQ(std::remove(images[1].c_str()), 0);
    EXPECT_FALSE(view->SaveAnnotations(TRUE, TRUE));
    const auto calls = container.CallsOf("SaveAnnotations");
    // Only the image before the failure was handed over; the third is never reached.
    ASSERT_EQ(calls.size(), 1u) << "the image before the failure was handed over";
    EXPECT_EQ(calls[0].imagePath.str(), images[0]);
    // The first failure's text becomes the window's message.
    EXPECT_EQ(Window().State().message.str(),
              "Problem to construct presentation state object from referenced image");
}

TEST_F(ViewSave, DeletingUnsavedAnnotationsKeepsTheSavedOnes) {
    LoadStack(CopiedImages(2));
    AddLineToEveryItem();
    // The first lines are saved, so they are no longer modified.
    ASSERT_TRUE(view->SaveAnnotations(TRUE, FALSE));
    AddLineToEveryItem();
    EXPECT_TRUE(view->HasUnsavedAnnotations());
    // Deleting removes only the second round of lines, which were never saved.
    EXPECT_EQ(view->DeleteUnsavedAnnotations(), 1);
    EXPECT_FALSE(view->HasUnsavedAnnotations());
    for (const auto& item : Window().Stack().GetItems()) {
        const DIVAnnShapeList shapes = pstatefix::StateStackTest::Shapes(*item);
        // Each item is left with its one saved line, still marked unmodified.
        ASSERT_EQ(shapes.size(), 1u);
        EXPECT_EQ(shapes[0]->IsModified(), 0);
    }
}

} // namespace
