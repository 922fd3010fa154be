// DIVViewInput: the mouse and keyboard handling of one image view. The view hands its pointer,
// button, wheel, key and focus events here; the handling changes the view's state (tool,
// pointer, live drag) and the view repaints from that state. The mouse tools and the shapes'
// interaction belong here, never in the painting code. User-interface thread.
#pragma once

#include <memory>
#include <vector>

#include "platform/WinTypes.h"
#include "view/window/DIVEventProcessor.h"
#include "view/window/DIVViewState.h"

// The key and button flags of a mouse message.
inline constexpr UINT kDIVMkLButton = 0x0001;
inline constexpr UINT kDIVMkRButton = 0x0002;
inline constexpr UINT kDIVMkShift = 0x0004;
inline constexpr UINT kDIVMkControl = 0x0008;
inline constexpr UINT kDIVMkMButton = 0x0010;

// How long the wheel indicator stays after the last step.
inline constexpr int kDIVWheelTimerMs = 500;

// What the buttons did since they went down.
struct DIVButtonState {
    BOOL left = FALSE; // held
    BOOL middle = FALSE;
    BOOL right = FALSE;
    BOOL moved = FALSE;      // the mouse moved while a button was held
    BOOL leftClick = FALSE;  // the left button went up where it went down, without moving
    BOOL rightClick = FALSE; // the same for the right button
    BOOL shapeGrabbed = FALSE;
    BOOL mouseInside = FALSE;
    BOOL contextMenuAllowed = FALSE;
    BOOL captured = FALSE; // the view holds the mouse (from a press to its release)
    POINT down{0, 0};      // where the last button went down
    POINT last{0, 0};      // where the last move was
    int grabX = 0;         // pointer minus the grabbed point, window pixels
    int grabY = 0;
    // The left drag changed the window; one that moved a shape did not.
    BOOL windowDragged = FALSE;
};

// The window/level after a drag of (dx, dy) window pixels at sensitivity: moving right widens
// the window (never below 1), moving down raises the centre.
struct DIVWindowChange {
    double center = 0.0;
    double width = 0.0;
};
DIVWindowChange DIVDragWindow(double center, double width, int dx, int dy, double sensitivity);

// The width change of one zoom-drag move of d pixels up: about W / 256 per pixel, in floating
// point and truncated towards zero (columns C, displayed width W).
int DIVZoomDragStep(int columns, int displayedWidth, int d);

// The displayed width one wheel step asks for: 1.1 times the width forward, 0.9 backward,
// rounded to the nearest pixel; and the zoom percent of that width for columns.
int DIVWheelZoomWidth(int displayedWidth, int delta);
int DIVWheelZoomPercent(int width, int columns);

// The image rectangle (x, y, width, height) of a rubber band drawn over an image displayed at
// (left, top) with displayedHeight for rows rows, clipped to columns x rows; empty when the
// band misses the image or has no area.
struct DIVImageRect {
    int x = 0;
    int y = 0;
    int width = 0;
    int height = 0;
    bool Empty() const { return width <= 0 || height <= 0; }
    friend bool operator==(const DIVImageRect&, const DIVImageRect&) = default;
};
DIVImageRect DIVRubberBandToImage(const RECT& band, int left, int top, int displayedHeight,
                                  int columns, int rows);

class DIVViewInput {
public:
    // Works on state, which must outlive the handling (the view owns both).
    explicit DIVViewInput(DIVViewState& state) : m_state(state) {}

    // The pointer state the magnifier, the rubber band and the wheel indicator are drawn from.
    DIVPointerState& Pointer() { return m_state.pointer; }
    // The buttons held and what they did.
    DIVButtonState& Buttons() { return m_buttons; }
    const DIVButtonState& Buttons() const { return m_buttons; }
    // A mouse button held (the rubber band and the left-button magnifier show meanwhile).
    void SetButtonDown(BOOL down) { m_state.buttonDown = down; }
    // The current tool, without the cursor and tool-flag changes of a tool selection.
    void SetMouseMode(DIVMouseMode mode) { m_state.mouseMode = mode; }
    // The tool a finished shape returns to (a tool command stores the tool it selects).
    void SetLastNavigationMode(DIVMouseMode mode) { m_state.lastNavigationMode = mode; }
    // Window units per mouse pixel of a window/level drag.
    void SetWindowSensitivity(double sensitivity) { m_state.windowSensitivity = sensitivity; }
    // The keyboard focus (the active frame shows its corner marks with it).
    void SetFocus(BOOL focus) { m_state.focus = focus; }
    // Leaves the current tool: no mouse mode and no last navigation mode, cursor state 0, the
    // tool flags cleared but the default-tool flag, no text being edited, no processor.
    void StopTools();
    // The live pan and size change of a zoom or pan drag.
    void SetDragChange(int offsetX, int offsetY, int widthChange, int heightChange);

    // The processor of the current tool; null for none.
    DIVEventProcessor* Processor() const { return m_processor.get(); }
    // Replaces the processor. One whose handler is running (see CallProcessor) is kept until
    // that handler has returned: a processor may select another tool as its last action.
    void SetProcessor(std::unique_ptr<DIVEventProcessor> processor);
    // Calls call(processor) on the current processor and answers what it answers; 0 without
    // a processor.
    template <class Call> int CallProcessor(Call&& call) {
        if (!m_processor) {
            return 0;
        }
        const RunningGuard guard(*this);
        return call(*m_processor);
    }
    // The cursor resource shown (0: the arrow; negative: a system cursor, see DIVToolTable).
    int CursorId() const { return m_cursorId; }
    void SetCursorId(int id) { m_cursorId = id; }

private:
    struct RunningGuard {
        explicit RunningGuard(DIVViewInput& input) : m_input(input) { ++m_input.m_nRunning; }
        ~RunningGuard();
        RunningGuard(const RunningGuard&) = delete;
        RunningGuard& operator=(const RunningGuard&) = delete;
        DIVViewInput& m_input;
    };

    DIVViewState& m_state;
    DIVButtonState m_buttons;
    std::unique_ptr<DIVEventProcessor> m_processor;
    int m_nRunning = 0; // processor handlers running (nested through the view)
    std::vector<std::unique_ptr<DIVEventProcessor>> m_parked;
    int m_cursorId = 0;
};
