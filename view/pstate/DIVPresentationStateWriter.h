// Writing a stack item's annotations, and the view's orientation and window, into a
// presentation-state file: a new temporary file built from the image, or the item's state file
// rewritten (see DIVCreatePresentationState).
#pragma once

#include "platform/CString.h"
#include "view/render/DIVPresentationStateTransform.h"

class DIVStackItem;
struct DIVViewSettings;

// The state rotation and flip that show an image as it is shown now: first the shown state's
// transform, then the view's flip and rotation. DICOM turns before it flips, so the view's
// quarter turns add when both flips agree and subtract otherwise.
DIVStateTransform DIVCombineOrientation(DIVStateTransform shown, int viewFlip, int viewRotation);

// The local time as a layer name that is a valid code string: "YYYYMMDD HHMMSS".
CString DIVGraphicLayerName();

// Writes the item's presentation state; returns an error text, empty on success, when the
// item's m_strPresentationStatePath names the file written (it is emptied first).
//
// Without a rewrite path (or with a read-only image record) a new state is built from the
// image, with every shape, into a new temporary file "div..." of the private temporary
// folder. With one, that file is rewritten from the state as last read or written there, its
// own annotation items kept as they were and the shapes changed since the last save added;
// afterwards the item's state is the file as written. annotations: the shapes go into a new
// graphic layer, listed only when it receives objects, and are marked saved. orientation: the
// view's flip and rotation, combined with the shown state's (DIVCombineOrientation), are
// written. The view's window is written, except that a state read for the item keeps its own
// window while the view shows the one it first showed the item with. Saving never changes the
// transform the item is shown with.
//
// User-interface thread; takes g_PresentationStateLock, then g_StackLock (the item's loader
// may still be reading its annotations).
CString DIVCreatePresentationState(DIVStackItem& item, const DIVViewSettings& settings,
                                   bool annotations, bool orientation);
