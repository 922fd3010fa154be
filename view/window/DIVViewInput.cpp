/*
 * Holds the arithmetic of the view's mouse tools (window/level drag, zoom drag and wheel, rubber
 * band to image rectangle) and the state changes of DIVViewInput, including how a replaced
 * processor outlives its running handler.
 */
#include "view/window/DIVViewInput.h"

#include <algorithm>
#include <cmath>

DIVWindowChange DIVDragWindow(double center, double width, int dx, int dy, double sensitivity) {
    DIVWindowChange change;
    // For example, centre 40, width 400, dx 10, dy -5 and sensitivity 2 give width 420 and centre
    // 30.
    change.width = std::max(width + dx * sensitivity, 1.0);
    change.center = center + dy * sensitivity;
    return change;
}

int DIVZoomDragStep(int columns, int displayedWidth, int d) {
    if (columns <= 0) {
        return 0;
    }
    const double c = columns;
    // This reduces to W * d / 256 before truncation: columns 512, width 1024 and d 3 give 12.
    return static_cast<int>(c / 256.0 * (displayedWidth / c) * d);
}

int DIVWheelZoomWidth(int displayedWidth, int delta) {
    // A delta of 0 counts as backward. Width 500 stepped forward gives 550.
    const double k = delta > 0 ? 1.1 : 0.9;
    return static_cast<int>(std::floor(k * displayedWidth + 0.5));
}

int DIVWheelZoomPercent(int width, int columns) {
    if (columns <= 0) {
        return 0;
    }
    return static_cast<int>(width * 100.0 / columns + 0.5);
}

DIVImageRect DIVRubberBandToImage(const RECT& band, int left, int top, int displayedHeight,
                                  int columns, int rows) {
    DIVImageRect rect;
    if (displayedHeight <= 0 || rows <= 0 || columns <= 0) {
        return rect;
    }
    // Window pixels per image row: 1024 pixels for 512 rows gives 2, so a band starting 100 pixels
    // right of left maps to column 50.
    const double f = static_cast<double>(displayedHeight) / rows;
    const int x0 = static_cast<int>((band.left - left) / f);
    const int y0 = static_cast<int>((band.top - top) / f);
    const int x1 = x0 + static_cast<int>((band.right - band.left) / f);
    const int y1 = y0 + static_cast<int>((band.bottom - band.top) / f);
    rect.x = std::clamp(x0, 0, columns);
    rect.y = std::clamp(y0, 0, rows);
    rect.width = std::clamp(x1, 0, columns) - rect.x;
    rect.height = std::clamp(y1, 0, rows) - rect.y;
    if (rect.Empty()) {
        return DIVImageRect{};
    }
    return rect;
}

void DIVViewInput::SetDragChange(int offsetX, int offsetY, int widthChange, int heightChange) {
    m_state.dragOffsetX = offsetX;
    m_state.dragOffsetY = offsetY;
    m_state.dragSizeChangeW = widthChange;
    m_state.dragSizeChangeH = heightChange;
}

void DIVViewInput::StopTools() {
    m_state.textEditing = FALSE;
    m_state.mouseMode = kDIVMouseNone;
    m_state.lastNavigationMode = kDIVMouseNone;
    m_state.cursorState = 0;
    m_state.ResetToolFlags();
    SetProcessor(nullptr);
}

void DIVViewInput::SetProcessor(std::unique_ptr<DIVEventProcessor> processor) {
    // The processor whose handler is running is parked rather than destroyed, because its member
    // function is still on the stack.
    if (m_nRunning > 0 && m_processor) {
        m_parked.push_back(std::move(m_processor));
    }
    m_processor = std::move(processor);
}

DIVViewInput::RunningGuard::~RunningGuard() {
    // Only the return of the outermost handler frees the parked processors, because nested calls
    // may still be inside them.
    if (--m_input.m_nRunning == 0) {
        m_input.m_parked.clear();
    }
}
