// Drawing one reference line in the window: where it runs across the image's area and where
// its labels go. Pure helpers over a painter. User-interface thread.
#pragma once

#include <QPointF>
#include <QRect>

#include "platform/CString.h"

class QPainter;

struct DIVReferenceSegment {
    bool valid = false;
    QPointF start;
    QPointF end;
    int startEdge = -1; // edge of the area each end lies on: 0 left, 1 right, 2 top, 3 bottom
    int endEdge = -1;
};

// The area a line may cross: the image rectangle enlarged by 2 pixels within the client shrunk
// by 60 pixels left and right and 12 top and bottom (that shrunk client when they do not meet).
QRect DIVReferenceLineArea(const QRect& image, const QRect& client);

// The line through window points p0 and p1 across area: a horizontal line over its full width,
// a vertical one over its full height, any other between its first two crossings with the
// left, right, top and bottom edges (ends included). Invalid when it does not cross.
DIVReferenceSegment DIVClipReferenceLine(const QPointF& p0, const QPointF& p1, const QRect& area);

// The label of the current line: "%.1fmm" of the slice location, or the number when the slice
// location is unset (below -9990).
CString DIVReferenceLineLabel(double sliceLocation, int number);

// Draws a segment: the current image's line solid, 1 pixel, red; the others dotted, 0.5 pixel,
// RGB(230,0,0); the current one labelled at both ends in boxes 60 x 12 outside the area.
void DIVDrawReferenceSegment(QPainter& painter, const DIVReferenceSegment& segment, bool current,
                             const CString& label);
