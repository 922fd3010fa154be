// DIVViewState: everything one image view shows the image with and the mouse tools keep, as a
// plain value: copied, compared and tested without a window. The view owns one; the layout
// step reads it, the input handling changes it.
#pragma once

#include <array>

#include "platform/CString.h"
#include "platform/WinTypes.h"
#include "view/DIVViewSettings.h"

// The mouse tool of a view. Numbers 6 to 39 are the shape and measurement tools.
enum DIVMouseMode : int {
    kDIVMouseNone = 0, // replaced by the default mode when selected
    kDIVMouseWindowLevel = 1,
    kDIVMouseRoiWindowLevel = 2,
    kDIVMouseZoom = 3,
    kDIVMousePan = 4,
    kDIVMouseMagnifier = 5,     // the glass while the left button is held
    kDIVMouseFast = 40,         // the default tool
    kDIVMouseFastPan = 41,      // fast mouse, right button held
    kDIVMouseFastWindow = 42,   // fast mouse, left button held
    kDIVMouseFastMagnifier = 43 // fast mouse, middle button held: the glass
};

// The tool selected in a new view (and when kDIVMouseNone is asked for).
inline constexpr DIVMouseMode kDIVDefaultMouseMode = kDIVMouseFast;

// The index of a tool's flag among the view's tool flags (one set for the current tool).
enum DIVToolFlag : int {
    kDIVToolFlagDefault = 0, // the default-tool flag, set whenever the flags are cleared
    kDIVToolFlagFastMouse = 1,
    kDIVToolFlagWindowLevel = 2,
    kDIVToolFlagRoiWindowLevel = 3,
    kDIVToolFlagZoom = 4,
    kDIVToolFlagPan = 5,
    kDIVToolFlagMagnifier = 6,
    kDIVToolFlagLinearMeasure = 7,
    kDIVToolFlagAngle = 8,
    kDIVToolFlagCobbAngle = 9,
    kDIVToolFlagLine = 10,
    kDIVToolFlagPivotLine = 11,
    kDIVToolFlagCrossHair = 12,
    kDIVToolFlagHorizontalLine = 13,
    kDIVToolFlagVerticalLine = 14,
    kDIVToolFlagParallelLines = 15,
    kDIVToolFlagPerpendicularLines = 16,
    kDIVToolFlagMarkSpot = 17,
    kDIVToolFlagCenterPoint = 18,
    kDIVToolFlagFivePointCenter = 19,
    kDIVToolFlagPolyline = 20,
    kDIVToolFlagCurvedPolyline = 21,
    kDIVToolFlagFreeShape = 22,
    kDIVToolFlagNumbering = 23,
    kDIVToolFlagSpinalCount = 24,
    kDIVToolFlagPolygon = 25,
    kDIVToolFlagFreeFormArea = 26,
    kDIVToolFlagEllipse = 27,
    kDIVToolFlagArrow = 28,
    kDIVToolFlagText = 29,
    kDIVToolFlagCallout = 30,
    kDIVToolFlagCount = 31
};

// The mouse tools' pointer state that painting reads.
struct DIVPointerState {
    POINT lastMouse{0, 0}; // centres the magnifier
    RECT rubberBand{0, 0, 0, 0};
    int wheelDelta = 0; // the wheel-zoom indicator
    int wheelX = 0;
    int wheelY = 0;
    int wheelHalfWidth = 30;
    int wheelHalfHeight = 20;

    friend bool operator==(const DIVPointerState&, const DIVPointerState&) = default;
};

struct DIVViewState {
    // Placement, zoom, window, polarity, turn, flip and the overlay switches.
    DIVViewSettings settings;
    // The live pan and size change of a zoom or pan drag, not yet in the settings.
    int dragOffsetX = 0;
    int dragOffsetY = 0;
    int dragSizeChangeW = 0;
    int dragSizeChangeH = 0;

    DIVMouseMode mouseMode = kDIVDefaultMouseMode;
    DIVMouseMode lastNavigationMode = kDIVDefaultMouseMode;
    DIVMouseMode defaultMode = kDIVDefaultMouseMode;
    int cursorState = 0;
    std::array<int, kDIVToolFlagCount> toolFlags{1}; // the default-tool flag set
    BOOL buttonDown = FALSE;
    BOOL textEditing = FALSE;
    DIVPointerState pointer;

    BOOL active = FALSE;
    BOOL focus = FALSE;
    int position = 0; // the frame or stack image shown
    int frameBeingShown = -1;
    BOOL wrapAround = FALSE;
    COLORREF background = 0;
    int fitMargin = 6;
    int keepVisibleLimit = 180;
    int keepVisibleSize = 180;
    double windowSensitivity = 3.0;
    int magnifierWidth = 220;
    int magnifierHeight = 220;
    double magnifierFactor = 2.0;
    double multiframeProgress = 0.0;

    CString message; // drawn in the middle
    CString error;   // the current item's error text, drawn instead of the message

    // The tool flags cleared, with the default-tool flag set.
    void ResetToolFlags() {
        toolFlags.fill(0);
        toolFlags[kDIVToolFlagDefault] = 1;
    }
    // No live drag.
    void ResetDrag() { dragOffsetX = dragOffsetY = dragSizeChangeW = dragSizeChangeH = 0; }
    // Whether the magnifying glass is drawn.
    bool MagnifierShown() const {
        return (buttonDown && mouseMode == kDIVMouseMagnifier) ||
               mouseMode == kDIVMouseFastMagnifier;
    }

    friend bool operator==(const DIVViewState&, const DIVViewState&) = default;
};
