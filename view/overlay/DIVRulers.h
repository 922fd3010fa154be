// The distance rulers drawn beside the image: the choice of a round length and the drawing of
// one ruler. Pure helpers over a painter. User-interface thread.
#pragma once

#include <QRect>

class QPainter;

struct DIVRulerLength {
    double millimetres = 0.0; // the round length shown
    double pixels = 0.0;      // its length in window pixels
    bool valid = false;       // false: no ruler (too short, or no spacing)
};

// The ruler for a band of `extent` window pixels: the band's length in millimetres cut down to
// a multiple of 100, else of 50, else of 10, else to its whole part; no ruler below 10 pixels.
DIVRulerLength DIVChooseRulerLength(double extent, double zoom, double spacing);
// The pixel length of a given length for a ruler with its own spacing.
double DIVRulerPixels(double millimetres, double zoom, double spacing);

// The font height of the rulers: 15 when the client is at least 400 pixels wide and high,
// else 12.
int DIVRulerFontHeight(const QRect& client);

// Draws a horizontal ruler from x0 to x1 along line y labelled "%.2f mm" of millimetres, with
// ticks every 10 and 100 millimetres (pixelsPerMm apart times 10 or 100) when they are more
// than 4 pixels apart; shadow in black one pixel right and down, then RGB(200,200,220).
void DIVDrawHorizontalRuler(QPainter& painter, int x0, int x1, int y, double millimetres,
                            double pixelsPerMm, int fontHeight);
// The same turned by 90 degrees: from y0 to y1 along column x, ticks pointing left, the text
// turned.
void DIVDrawVerticalRuler(QPainter& painter, int y0, int y1, int x, double millimetres,
                          double pixelsPerMm, int fontHeight);
