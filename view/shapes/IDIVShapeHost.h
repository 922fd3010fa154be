// IDIVShapeHost: what an annotation shape asks of the view window it is drawn in. A host is
// always a QWidget as well, and that widget is its identity: shapes and stack items keep
// QPointer<QWidget> and reach the host through DIVShapeHostOf.
//
// User-interface thread only.
#pragma once

#include <QRect>

class IDIVTextMeasurer;
class QWidget;

class IDIVShapeHost {
public:
    virtual ~IDIVShapeHost() = default;
    // Repaints the window at once (not queued); asked for during a paint, right after it.
    virtual void RedrawNow() = 0;
    // The window's client rectangle in its own pixels.
    virtual QRect GetShapeClientRect() const = 0;
    // The measurer of label texts drawn in the window.
    virtual const IDIVTextMeasurer& GetTextMeasurer() const = 0;
};

// The host behind view, null for none or a widget that is no host.
IDIVShapeHost* DIVShapeHostOf(QWidget* view);
// Redraws view at once: through its host when it is one, else by a plain repaint. Null does
// nothing.
void DIVRedrawShapeView(QWidget* view);
