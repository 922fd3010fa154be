// Reading presentation-state files into a stack item: its presentation state (the rotation and
// flip it is shown with, the file a save rewrites) and the annotation shapes of the objects of
// the Graphic Annotation Sequence, with the private elements of group 0071 choosing the kinds.
//
// Loader thread under g_StackLock: the readers build shapes only (no window, no redraw); the
// caller hands them to the item.
#pragma once

#include "platform/CString.h"
#include "view/stack/DIVStackItem.h"

class DcmItem;

// Reads the state of the file at path into the item: the item's presentation state, its shown
// transform and, unless its record is read-only, its rewrite path. A later readable file
// replaces an earlier one. A missing file sets the item's error text to string 60016, an
// unreadable one to 60014; a DICOM file that is no state, or a state whose Referenced Image
// Sequence does not name the SOP Instance UID of the item's image, changes nothing.
void DIVReadPresentationStateFile(const CString& path, DIVStackItem& item);

// Reads the file's annotations into shapes, and its state into the item as above when no state
// was read yet. A missing file sets string 60017, an unreadable one 60015; a file that does not
// name the item's image gives nothing.
void DIVReadAnnotationFile(const CString& path, DIVStackItem& item, DIVAnnShapeList& shapes);

// Appends the shapes of every graphic and text object of dataset's Graphic Annotation Sequence
// to shapes, in order; objects it cannot use are skipped, among them any with a coordinate that
// is not finite or lies beyond 2^20 pixels. Texts are read into UTF-8 from the
// dataset's character set (the dataset's texts are converted in place).
void DIVReadPresentationState(DcmItem& dataset, DIVStackItem& item, DIVAnnShapeList& shapes);
