/*
 * Builds the inputs and probes that the presentation-state tests share: a tiny DICOM image written
 * through the stack fixtures' recipe, whole-file reads with DCMTK, shell runs of outside tools
 * with their output captured, and a count of attribute lines in dcmpschk's report. StateStackTest
 * loads an image with a state list through a real stack. It waits on the recorder's completion
 * count, then reads or extends the item's shape list under g_FrameLock. ShapesOfEveryKind gives an
 * item a set of modified shapes of many classes for a save to write. ClassNames turns a read-back
 * list into sorted kind names, so two lists compare without regard to order.
 */
#include "PresentationStateFixtures.h"

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <iterator>
#include <mutex>

#include <dcmtk/config/osconfig.h>
#include <dcmtk/dcmdata/dcdatset.h>
#include <dcmtk/dcmdata/dcdeftag.h>
#include <dcmtk/dcmdata/dcfilefo.h>

#include "tests/common/TestEnvironment.h"
#include "view/DIVModule.h"
#include "view/IDicomImageView.h"
#include "view/shapes/CAnnMeasureAngle.h"
#include "view/shapes/CAnnMeasureValue.h"
#include "view/shapes/CAnnShapeLine.h"
#include "view/shapes/CAnnShapeMultiline.h"
#include "view/shapes/CAnnShapeMultipoint.h"
#include "view/shapes/CAnnShapeNumbering.h"
#include "view/shapes/CAnnShapePolygon.h"
#include "view/shapes/CAnnShapeText.h"
#include "view/stack/DIVStackItem.h"

namespace pstatefix {

// Row by row the pixels read 10 20 30 and 40 50 60, so every value is distinct and a flip or
// quarter turn moves values to places a test can tell apart. The spacing differs per axis (0.5 and
// 1.0), so swapped axes show as well.
std::string WriteAsymmetricImage(const std::string& folder) {
    const std::string path = folder + "/asymmetric.dcm";
    stackfix::ImageRecipe recipe;
    recipe.columns = 3;
    recipe.rows = 2;
    recipe.pixels = {10, 20, 30, 40, 50, 60};
    recipe.edit = [](DcmDataset& data) {
        data.putAndInsertString(DCM_PixelSpacing, "0.5\\1.0");
        // These study and series UIDs are the same for every image this function writes, whatever
        // the folder.
        data.putAndInsertString(DCM_StudyInstanceUID, "1.2.826.0.1.3680043.2.1125.7.1");
        data.putAndInsertString(DCM_SeriesInstanceUID, "1.2.826.0.1.3680043.2.1125.7.2");
        data.putAndInsertString(DCM_PatientName, "Asymmetric^Image");
    };
    stackfix::WriteImage(path, recipe);
    return path;
}

std::unique_ptr<DcmFileFormat> ReadFile(const std::string& path) {
    auto file = std::make_unique<DcmFileFormat>();
    // A failed load returns null, so callers test the pointer before touching the dataset.
    if (file->loadFile(path.c_str()).bad()) {
        return nullptr;
    }
    // DCMTK otherwise leaves values above its read limit in the file and fetches them on demand.
    // Loading them now keeps the returned object independent of later rewrites of the same path.
    file->loadAllDataIntoMemory();
    return file;
}

int Run(const std::string& command, std::string* output) {
    const std::string log = testenv::MakeTempDir("run") + "/output.txt";
    // The shell sends both standard output and standard error into the log file, which is read
    // back afterwards.
    const int status = std::system((command + " >" + log + " 2>&1").c_str());
    if (output) {
        std::ifstream in(log, std::ios::binary);
        // The buffer is first sized to 64 KiB and then shrunk to the bytes actually read (gcount).
        // A longer log is therefore cut at 65536 bytes, and a missing log gives an empty string.
        output->assign(64 * 1024, '\0');
        in.read(output->data(), static_cast<std::streamsize>(output->size()));
        output->resize(static_cast<std::size_t>(in.gcount()));
    }
    // std::system returns -1 when no shell could be started; otherwise WEXITSTATUS extracts the
    // exit code from the wait status, so a command ending in exit 3 gives 3.
    return status == -1 ? -1 : WEXITSTATUS(status);
}

int AttributesNamedByDcmpschk(const std::string& path, std::string* report) {
    std::string text;
    // The exit status of dcmpschk is ignored; only its text is examined.
    Run("dcmpschk '" + path + "'", &text);
    int named = 0;
    std::size_t from = 0;
    // Each pass jumps from a newline to the start of the following line, so text before the first
    // newline is never examined. The last line needs no trailing newline because to is clamped to
    // the text's size.
    while ((from = text.find('\n', from)) != std::string::npos) {
        ++from;
        const std::size_t to = std::min(text.find('\n', from), text.size());
        const std::string line = text.substr(from, to - from);
        const bool attribute = line.rfind("E:    Affected attribute: ", 0) == 0 ||
                               line.rfind("W: (", 0) == 0 || line.rfind("E: (", 0) == 0;
        // 20 is the length of "Affected attribute: ", so such a line counts only when something
        // follows that label. On a "W: (" or "E: (" line without the label, find gives npos and
        // npos + 20 wraps to 19, so that line counts unless it is exactly 19 characters long.
        if (attribute && line.find("Affected attribute: ") + 20 != line.size()) {
            ++named;
        }
    }
    if (report) {
        *report = std::move(text);
    }
    return named;
}

DcmItem* AddAnnotationObject(DcmDataset& dataset, const DcmTagKey& sequence) {
    DcmItem* annotation = nullptr;
    // Item 0 of the Graphic Annotation Sequence is reused, or created on an empty dataset, so
    // repeated calls add objects to one annotation rather than making new annotations.
    if (dataset.findOrCreateSequenceItem(DCM_GraphicAnnotationSequence, annotation).bad()) {
        return nullptr;
    }
    annotation->putAndInsertString(DCM_GraphicLayer, "L");
    DcmItem* object = nullptr;
    // Item number -2 makes DCMTK append a fresh item at the end of the sequence instead of
    // returning an existing one.
    return annotation->findOrCreateSequenceItem(sequence, object, -2).good() ? object : nullptr;
}

DIVViewSettings Settings(int flip, int rotation) {
    DIVViewSettings settings;
    settings.flip = flip;
    settings.rotation = rotation;
    // Center 35 with width 100 covers 35 ± 50, that is -15 to 85, so all six values of the
    // asymmetric image (10 to 60) fall inside the window.
    settings.windowCenter = 35.0;
    settings.windowWidth = 100.0;
    return settings;
}

std::shared_ptr<DIVStackItem> StateStackTest::Load(const std::string& path,
                                                   const std::string& states, bool readOnly) {
    // Emptying the cache forces a fresh item, even when the same path was loaded before with
    // another state list.
    stackfix::ClearItemCache();
    // The count is taken before the item is added, so the wait below is for exactly one more
    // stackItemCompleted message: the one this load causes.
    const int completed = recorder.Count(DIVMessages().stackItemCompleted);
    IImageData image(path.c_str(), "1.2.3", states.c_str());
    image.m_bReadOnly = readOnly;
    {
        DIVStackLockGuard lock;
        stack.AddImageData(image);
    }
    stack.StartLoaders();
    EXPECT_TRUE(WaitForCompleted(completed + 1));
    // The item just added is the last one in the stack.
    return stack.GetItem(stack.GetItemCount() - 1);
}

DIVAnnShapeList StateStackTest::Shapes(DIVStackItem& item) {
    // Copying under g_FrameLock makes the copy consistent with writers that take the same lock;
    // the caller then works on its own list.
    std::lock_guard lock(g_FrameLock);
    return item.m_annShapes;
}

void StateStackTest::AddShape(DIVStackItem& item, std::shared_ptr<CAnnShape> shape) {
    // The flag is set before the shape enters the list, so anyone reading the list under the lock
    // already sees it as modified.
    shape->SetModified(1);
    std::lock_guard lock(g_FrameLock);
    item.m_annShapes.push_back(std::move(shape));
}

namespace {

template <typename Shape>
std::shared_ptr<CAnnShape> Placed(std::shared_ptr<Shape> shape,
                                  const std::vector<std::pair<float, float>>& points) {
    // The index passed to SetPoint is the point's position in the list, so points keep the order
    // given.
    for (std::size_t i = 0; i < points.size(); ++i) {
        shape->SetPoint(points[i].first, points[i].second, static_cast<int>(i));
    }
    shape->SetState(kAnnStateNormal);
    // The measurement is recomputed only after all points are set, so it reflects the final
    // geometry.
    shape->UpdateMeasurement();
    shape->SetModified(1);
    return shape;
}

} // namespace

std::vector<std::shared_ptr<CAnnShape>>
ShapesOfEveryKind(const std::shared_ptr<DIVStackItem>& item) {
    std::vector<std::shared_ptr<CAnnShape>> shapes;
    const CString layer = "drawn";
    // Point shapes go through Placed. Text-based shapes get a bounding box and an anchor from
    // ConstructFromTextObject, and the cross hair is placed with SetCrossAtView. The spinal count
    // and the wand keep their constructor positions, and each of these is marked modified on its
    // own.
    shapes.push_back(Placed(std::make_shared<CAnnShapePolyline>(item, nullptr, layer, 10, 10),
                            {{10, 10}, {30, 12}, {40, 35}}));
    shapes.push_back(Placed(std::make_shared<CAnnShapeArrow>(item, nullptr, layer, 20, 20),
                            {{20, 20}, {60, 50}}));
    shapes.push_back(Placed(std::make_shared<CAnnMeasureAngle>(item, nullptr, layer, 50, 50),
                            {{80, 50}, {50, 50}, {50, 20}}));
    shapes.push_back(Placed(std::make_shared<CAnnMeasureCobbAngle>(item, nullptr, layer, 10, 60),
                            {{10, 60}, {40, 62}, {30, 80}, {12, 90}, {42, 84}}));
    shapes.push_back(Placed(std::make_shared<CAnnShapeMultipoint>(item, nullptr, layer, 5, 5),
                            {{5, 5}, {7, 9}}));
    auto callout = CAnnShapeTextCallout::ConstructFromTextObject(
        item, QRectF(QPointF(60, 10), QPointF(90, 25)), QPointF(55, 40), "note", layer);
    callout->SetModified(1);
    shapes.push_back(callout);
    auto numbering = CAnnShapeNumbering::ConstructFromTextObject(
        item, QRectF(QPointF(70, 70), QPointF(80, 84)), QPointF(75, 90), "3", layer);
    numbering->SetModified(1);
    shapes.push_back(numbering);
    auto spinal =
        std::make_shared<CAnnShapeSpinalCount>(nullptr, nullptr, item, "L4", layer, 90, 90);
    spinal->SetModified(1);
    shapes.push_back(spinal);
    auto marker = CAnnShapeMarker::ConstructFromTextObject(
        item, QRectF(QPointF(5, 100), QPointF(25, 120)), QPointF(15, 125), "R", layer);
    marker->SetModified(1);
    shapes.push_back(marker);
    auto cross = std::make_shared<CAnnShapeCrossHair>(item, nullptr, layer, 64, 64);
    cross->SetCrossAtView(64, 64);
    cross->SetModified(1);
    shapes.push_back(cross);
    shapes.push_back(Placed(std::make_shared<CAnnShapePolygon>(item, nullptr, layer, 100, 100),
                            {{100, 100}, {120, 100}, {120, 118}, {100, 118}}));
    auto wand = std::make_shared<CMagicWand>(item, nullptr, layer, 64, 64);
    wand->SetModified(1);
    shapes.push_back(wand);
    return shapes;
}

std::vector<std::string> ClassNames(const DIVAnnShapeList& shapes) {
    std::vector<std::string> names;
    for (const std::shared_ptr<CAnnShape>& shape : shapes) {
        const CAnnShape* s = shape.get();
        // The first matching cast wins, so the order of the checks decides the name. A shape that
        // is also of a class tested further down takes the earlier name, and one matching none
        // becomes "other".
        if (dynamic_cast<const CAnnShapeMarker*>(s)) {
            names.emplace_back("marker");
        } else if (dynamic_cast<const CAnnShapeNumbering*>(s)) {
            names.emplace_back("numbering");
        } else if (dynamic_cast<const CAnnShapeText*>(s)) {
            names.emplace_back("text");
        } else if (dynamic_cast<const CAnnMeasureCobbAngle*>(s)) {
            names.emplace_back("cobb");
        } else if (dynamic_cast<const CAnnMeasureAngle*>(s)) {
            names.emplace_back("angle");
        } else if (dynamic_cast<const CAnnShapeArrow*>(s)) {
            names.emplace_back("arrow");
        } else if (dynamic_cast<const CAnnShapeMultipoint*>(s)) {
            names.emplace_back("points");
        } else if (dynamic_cast<const CAnnShapePolyline*>(s)) {
            names.emplace_back("polyline");
        } else {
            names.emplace_back("other");
        }
    }
    // Sorting makes the result independent of the order in which the reader returned the shapes.
    std::sort(names.begin(), names.end());
    return names;
}

} // namespace pstatefix
