/*
 * Maps mouse tool modes to what selecting them does, maps view commands back to modes, and maps
 * cursor states to cursor resources. Modes 1 to 39 come from the constant table kRows, indexed by
 * mode minus one. DIVLookupTool turns a row into a DIVToolEntry, and DIVToolOfCommand searches the
 * table row by row; FastMouse builds the fast-mouse modes. The cursorState of each table row maps
 * through DIVCursorOfState to that row's own cursorId, so a change on one side needs the other
 * changed to match.
 */
#include "view/window/DIVToolTable.h"

#include <array>

namespace {

using K = DIVProcessorKind;

// One mode's selection data. Rows for tools without a processor list only the first five fields,
// and the member defaults fill in kNone, argument 0 and no marker letter.
struct Row {
    int command;
    int cursorId;
    int cursorState;
    int toolFlag;
    bool navigation;
    K processor = K::kNone;
    int arg = 0;
    char marker = '\0';
};

// Modes 1 to 39 in order (40 to 43 depend on the stack and follow in DIVLookupTool).
constexpr std::array<Row, 39> kRows = {{
    {60203, 60557, 24, 2, true},                                   // 1 window/level
    {60207, 60558, 25, 3, false},                                  // 2 region window/level
    {60204, 60555, 21, 4, true},                                   // 3 zoom
    {60205, 60551, 23, 5, true},                                   // 4 pan
    {60206, 60576, 56, 6, true},                                   // 5 magnifying glass
    {60211, 60559, 26, 10, false},                                 // 6 line
    {60251, 60578, 27, 11, false, K::kPivotLine},                  // 7
    {60252, 60579, 28, 12, false, K::kCrossHair},                  // 8
    {60244, 60726, 29, 13, false, K::kLine, 1},                    // 9 horizontal line
    {60245, 60727, 30, 14, false, K::kLine, 2},                    // 10 vertical line
    {60246, 60728, 31, 15, false, K::kMultiline, 1},               // 11 parallel lines
    {60247, 60729, 32, 16, false, K::kMultiline, 2},               // 12 perpendicular lines
    {60248, 60730, 33, 17, false, K::kMultipoint},                 // 13 mark spot
    {60249, 60730, 33, 18, false, K::kCenterPoint, 3},             // 14
    {60250, 60730, 33, 19, false, K::kCenterPoint, 5},             // 15
    {60212, 60560, 34, 20, false},                                 // 16 polyline
    {60213, 60560, 34, 21, false},                                 // 17 curved polyline
    {60214, 60561, 35, 22, false, K::kFreeHand},                   // 18
    {60227, 60562, 36, 23, false, K::kNumbering},                  // 19
    {60231, 60563, 37, 24, false, K::kSpinalCount},                // 20
    {60215, 60564, 38, 25, false},                                 // 21 polygon
    {60216, 60564, 38, 26, false},                                 // 22 free form area
    {60217, 60577, 39, 27, false},                                 // 23 ellipse
    {60218, 60566, 40, 28, false},                                 // 24 arrow
    {60219, 60567, 41, 29, false},                                 // 25 text
    {60220, 60568, 42, 30, false},                                 // 26 callout
    {60221, 60569, 50, 7, true},                                   // 27 linear measurement
    {60222, 60570, 51, 7, true},                                   // 28 the same in a region
    {60223, 60572, 52, 8, true},                                   // 29 angle
    {60224, 60573, 53, 9, true},                                   // 30 Cobb angle
    {60225, 60571, 54, 0, true},                                   // 31 pixel value
    {60238, 60721, 43, kDIVNoToolFlag, false, K::kMarker, 0, 'A'}, // 32
    {60239, 60722, 44, kDIVNoToolFlag, false, K::kMarker, 0, 'P'}, // 33
    {60236, 60719, 45, kDIVNoToolFlag, false, K::kMarker, 0, 'R'}, // 34
    {60237, 60720, 46, kDIVNoToolFlag, false, K::kMarker, 0, 'L'}, // 35
    {60240, 60723, 47, kDIVNoToolFlag, false, K::kMarker, 0, 'H'}, // 36
    {60241, 60724, 48, kDIVNoToolFlag, false, K::kMarker, 0, 'F'}, // 37
    {60242, 60725, 49, kDIVNoToolFlag, false},                     // 38 not available
    {60243, 0, 0, 0, true},                                        // 39 magic wand
}};

// Copies a row field for field; unavailable stays false here and is set by DIVLookupTool.
DIVToolEntry FromRow(const Row& row) {
    DIVToolEntry entry;
    entry.command = row.command;
    entry.cursorId = row.cursorId;
    entry.cursorState = row.cursorState;
    entry.toolFlag = row.toolFlag;
    entry.navigation = row.navigation;
    entry.processor = row.processor;
    entry.processorArg = row.arg;
    entry.marker = row.marker;
    return entry;
}

// The fast-mouse modes carry the fast-mouse tool flag and are never stored as the last navigation
// mode; command 0 means no command selects them.
DIVToolEntry FastMouse(int cursorId, int cursorState, int command = 0) {
    DIVToolEntry entry;
    entry.command = command;
    entry.cursorId = cursorId;
    entry.cursorState = cursorState;
    entry.toolFlag = kDIVToolFlagFastMouse;
    entry.navigation = false;
    return entry;
}

} // namespace

DIVToolEntry DIVLookupTool(int mode, bool multiImage) {
    if (mode == kDIVMouseNone) {
        mode = kDIVDefaultMouseMode;
    }
    // Table modes: mode 10, for example, reads kRows[9], the vertical line row with argument 2 for
    // the line processor.
    if (mode >= 1 && mode <= static_cast<int>(kRows.size())) {
        DIVToolEntry entry = FromRow(kRows[static_cast<std::size_t>(mode - 1)]);
        // Mode 38 keeps its command and cursor from the table but is marked unavailable.
        entry.unavailable = mode == 38;
        return entry;
    }
    switch (mode) {
    case kDIVMouseFast:
        // The plain fast mouse shows a different cursor and state for a multi-image stack (60612,
        // state 58) than for a single image (60613, state 59); both use command 60202.
        return multiImage ? FastMouse(60612, 58, 60202) : FastMouse(60613, 59, 60202);
    case kDIVMouseFastPan:
        return FastMouse(60615, 60);
    case kDIVMouseFastWindow:
        return FastMouse(60614, 61);
    case kDIVMouseFastMagnifier:
        return FastMouse(60553, 3);
    default:
        return DIVToolEntry{}; // the arrow, state 0, the default-tool flag
    }
}

// These commands are matched first because the numbering and spinal-count set-up commands have no
// row of their own, and 60202 (the fast mouse) is not in the table either.
int DIVToolOfCommand(int command) {
    switch (command) {
    case 60228: // numbering, continued or set up
    case 60229:
        return 19;
    case 60232: // spinal count, continued or set up
    case 60233:
        return 20;
    case 60202:
        return kDIVMouseFast;
    default:
        break;
    }
    // Searches the rows in order; the first row with the command wins, and its index plus one is
    // the mode, so 60245 at index 9 gives mode 10. A command with no match answers 0.
    for (std::size_t i = 0; i < kRows.size(); ++i) {
        if (kRows[i].command == command) {
            return static_cast<int>(i) + 1;
        }
    }
    return 0;
}

// The returned strings are literals with static storage, so a caller may keep the pointer. The
// return after the switch covers a value outside the listed kinds.
const char* DIVProcessorName(DIVProcessorKind kind) {
    switch (kind) {
    case K::kNone:
        return "";
    case K::kPivotLine:
        return "DIVEvtPivotLineProcessor";
    case K::kCrossHair:
        return "DIVEvtCrossHairProcessor";
    case K::kLine:
        return "DIVEvtLineProcessor";
    case K::kMultiline:
        return "DIVEvtMultilineProcessor";
    case K::kMultipoint:
        return "DIVEvtMultipointProcessor";
    case K::kCenterPoint:
        return "DIVEvtCenterPointProcessor";
    case K::kFreeHand:
        return "DIVEvtFreeHandProcessor";
    case K::kNumbering:
        return "DIVEvtNumberingProcessor";
    case K::kSpinalCount:
        return "DIVEvtSpinalCountProcessor";
    case K::kMarker:
        return "DIVEvtMarkerProcessor";
    }
    return "";
}

// The two ranges are tested before the switch, so states 13 to 20 and 26 to 56 never reach it. Any
// state not listed answers 0, the arrow.
int DIVCursorOfState(int state) {
    // 26 to 56: the tools' own cursors in the order of their states.
    static constexpr std::array<int, 31> kToolStates = {
        60559, 60578, 60579, 60726, 60727, 60728, 60729, 60730, 60560, 60561, 60562,
        60563, 60564, 60577, 60566, 60567, 60568, 60721, 60722, 60719, 60720, 60723,
        60724, 60725, 60569, 60570, 60572, 60573, 60571, 60574, 60576};
    // 13 to 20: the resize handles by sector 5, 7, 1, 3, 4, 6, 0, 2.
    if (state >= 13 && state <= 20) {
        // The resources are consecutive: state 15 gives 60711 + 2 = 60713.
        return 60711 + (state - 13);
    }
    // State 30, for example, reads kToolStates[4], 60727, the same cursor as the vertical line
    // row.
    if (state >= 26 && state <= 56) {
        return kToolStates[static_cast<std::size_t>(state - 26)];
    }
    switch (state) {
    case 2:
        return 60554;
    case 3:
        return 60553;
    case 5:
    case 6:
    case 7:
    case 8:
    case 9:
        // The negated state stands for a system cursor rather than a resource, so state 6 answers
        // -6.
        return -state;
    case 10:
    case 23:
    case 60:
        return 60551;
    case 11:
        return 60550;
    case 21:
        return 60555;
    case 22:
        return 60556;
    case 24:
        return 60557;
    case 25:
        return 60558;
    case 57:
        return 60611;
    case 58:
        return 60612;
    case 59:
        return 60613;
    case 61:
        return 60614;
    case 62:
        return 60617;
    default:
        return 0;
    }
}
