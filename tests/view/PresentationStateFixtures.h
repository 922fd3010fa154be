// Fixtures of the presentation-state tests: images written with the DICOM toolkit, items loaded
// through a real stack with their state files, states written by the writer, and the outside
// DICOM tools run as programs.
#pragma once

#include <memory>
#include <string>
#include <vector>

#include "StackFixtures.h"
#include "view/DIVViewSettings.h"
#include "view/shapes/CAnnShape.h"

class DcmDataset;
class DcmFileFormat;
class DcmItem;
class DcmTagKey;

namespace pstatefix {

// A 3 x 2 image of six distinct values (10, 20, ... 60 row by row), pixel spacing 0.5\1.0, with
// the study and series identity a state needs.
std::string WriteAsymmetricImage(const std::string& folder);

// Reads a file whole; null when it cannot be read.
std::unique_ptr<DcmFileFormat> ReadFile(const std::string& path);

// Runs a shell command line with its output (both streams) in a file; returns the exit status
// and puts at most 64 KiB of the output into output.
int Run(const std::string& command, std::string* output = nullptr);

// The lines of DCMTK's dcmpschk report on the state file that name an attribute (an error or
// a warning about a value); the whole report goes into report.
int AttributesNamedByDcmpschk(const std::string& path, std::string* report);

// A new object in the sequence (graphic or text objects) of the one annotation item, of layer
// "L", of dataset's Graphic Annotation Sequence; null when the toolkit refuses.
DcmItem* AddAnnotationObject(DcmDataset& dataset, const DcmTagKey& sequence);

// A view state without a turn and with a window.
DIVViewSettings Settings(int flip = 0, int rotation = 0);

// A stack whose items are loaded with presentation-state lists, each from a fresh item (the
// cache is emptied first).
class StateStackTest : public stackfix::StackTest {
public:
    std::shared_ptr<DIVStackItem> Load(const std::string& path, const std::string& states,
                                       bool readOnly = false);
    // The item's shapes (a copy of the list).
    static DIVAnnShapeList Shapes(DIVStackItem& item);
    static void AddShape(DIVStackItem& item, std::shared_ptr<CAnnShape> shape);
};

// Shapes of every kind on an image of at least 100 x 100 pixels, each modified.
std::vector<std::shared_ptr<CAnnShape>>
ShapesOfEveryKind(const std::shared_ptr<DIVStackItem>& item);

// Counts of the reader's classes: "polyline", "arrow", "angle", "cobb", "points", "text",
// "callout", "numbering", "marker", one entry per shape, sorted.
std::vector<std::string> ClassNames(const DIVAnnShapeList& shapes);

} // namespace pstatefix
