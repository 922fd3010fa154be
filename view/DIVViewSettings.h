// DIVViewSettings: the display state of one view, read from one view and copied into others.
#pragma once

struct DIVViewSettings {
    int left = 0; // displayed image rectangle in window pixels
    int top = 0;
    int width = 0;
    int height = 0;
    int centerX = -9999; // image centre in window pixels; -9999 = not placed yet
    int centerY = -9999;
    double zoom = 1.0; // display scale, 1.0 = 100 %
    int flip = 0;      // 1 when mirrored left to right
    int rotation = 0;  // quarter turns clockwise, 0 to 3
    double windowCenter = 0.0;
    double windowWidth = 0.0;
    int inverted = 0;
    int showLegend = 1;
    int showRulers = 1;
    int showAnnotations = 1;

    friend bool operator==(const DIVViewSettings&, const DIVViewSettings&) = default;
};
