// The patient orientation letters at the four edges of the displayed image: which letters, and
// where they go. Pure helpers over a painter. User-interface thread.
#pragma once

#include <array>

#include <QFont>
#include <QRect>

#include "platform/CString.h"
#include "view/render/DIVDisplayGeometry.h"

class QPainter;

// The patient directions opposite to the vector (x, y, z): "R"/"L" for x > 0 / x < 0, "A"/"P"
// for y, "F"/"H" for z, in order of decreasing magnitude; components of magnitude 0.0001 or
// below give none, and the text ends where no remaining component is strictly the largest.
CString DIVDirectionLetters(float x, float y, float z);
// A and P, F and H, L and R exchanged; other characters kept.
CString DIVOppositeDirectionLetters(const CString& text);

// The labels (left, top, right, bottom) of the displayed image for Image Orientation
// (Patient) `cosines` (row direction, then column direction) shown with orientation.
std::array<CString, 4> DIVEdgeLabels(const float cosines[6],
                                     const DIVDisplayOrientation& orientation);

// Top-left positions of the four labels (left, top, right, bottom) of sizes `sizes` (width,
// height each) beside the displayed image rectangle `image` in client; a label that would
// leave the client is pulled back inside, or moved far outside (not shown) when the image
// itself lies more than a third off the client on that side.
std::array<QPoint, 4> DIVEdgeLabelPositions(const QRect& image, const QRect& client,
                                            const std::array<QSize, 4>& sizes);

// The bold face the letters are drawn in (em size 24 pixels) and measured with (24 points).
QFont DIVEdgeLabelDrawFont();
QFont DIVEdgeLabelMeasureFont();

// Draws the labels as outlines: black one pixel right and down, then RGB(220,220,220). The
// right label is skipped when skipRight is set (a vertical ruler stands there), the bottom one
// when skipBottom is set. Returns the positions used.
std::array<QPoint, 4> DIVDrawEdgeLabels(QPainter& painter, const std::array<CString, 4>& labels,
                                        const QRect& image, const QRect& client, bool skipRight,
                                        bool skipBottom);
