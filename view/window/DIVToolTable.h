// DIVToolTable: what selecting a mouse tool does to a view: the cursor it shows and the cursor
// state it stores, the tool flag it sets, whether it becomes the last navigation mode and
// which mouse-interaction processor it creates. Also the cursor of every cursor state.
// Pure data; any thread.
#pragma once

#include <memory>

#include "view/window/DIVViewState.h"

class CDicomImageView;
class DIVEventProcessor;

// The processor a tool creates.
enum class DIVProcessorKind : int {
    kNone = 0,
    kPivotLine,
    kCrossHair,
    kLine,        // arg: the axis, 1 horizontal, 2 vertical
    kMultiline,   // arg: the line kind, 1 parallel, 2 perpendicular
    kMultipoint,  // Mark Spot
    kCenterPoint, // arg: the point count, 3 or 5
    kFreeHand,
    kNumbering,
    kSpinalCount,
    kMarker, // marker: the letter
};

// No tool flag (the markers and the unavailable tool set none).
inline constexpr int kDIVNoToolFlag = -1;

struct DIVToolEntry {
    int command = 0;                    // the view command that selects the tool; 0 for none
    int cursorId = 0;                   // cursor resource shown at selection; 0: the arrow
    int cursorState = 0;                // stored as the view's cursor state
    int toolFlag = kDIVToolFlagDefault; // index into the view's tool flags, or kDIVNoToolFlag
    bool navigation = true;             // selecting it stores it as the last navigation mode
    DIVProcessorKind processor = DIVProcessorKind::kNone;
    int processorArg = 0;
    char marker = '\0';
    bool unavailable = false; // selecting it shows "to be implemented "

    friend bool operator==(const DIVToolEntry&, const DIVToolEntry&) = default;
};

// The entry of mode; mode 0 answers for the default mode, a mode outside the table gives the
// arrow, cursor state 0, the default-tool flag and navigation. multiImage: the stack holds
// more than one image (the fast-mouse cursor says so).
DIVToolEntry DIVLookupTool(int mode, bool multiImage);

// The mode (1 to 39) a view command selects by the table, the numbering and spinal-count
// commands included; 0 when the command selects no tool of the table. The fast mouse and the
// navigation tools answer too.
int DIVToolOfCommand(int command);

// The class name of a processor kind ("" for none), as the processor classes are named.
const char* DIVProcessorName(DIVProcessorKind kind);

// The cursor resource of a cursor state; 0 for the states answered by the default handling
// (the arrow); negative for the system cursors: -5 four-way, -6 north-south, -7 west-east,
// -8 north-west/south-east, -9 north-east/south-west.
int DIVCursorOfState(int state);

// The processor of a tool, bound to view with no current shape; null for the tools without one.
// Defined with the processors (DIVProcessors.cpp). User-interface thread.
std::unique_ptr<DIVEventProcessor> DIVCreateProcessor(const DIVToolEntry& entry,
                                                      CDicomImageView* view);
