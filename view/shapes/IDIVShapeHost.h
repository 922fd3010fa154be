// IDIVShapeHost: what an annotation shape asks of the view window it is drawn in. A host is
// always a QWidget as well, and that widget is its identity: shapes and stack items keep
// QPointer<QWidget> and reach the host through DIVShapeHostOf.
//
// User-interface thread only.
#pragma once

#include <vector>

#include <QPointer>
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
    // Lays the shapes of the window's image out again as the window shows them, after other
    // windows painted them as they show them.
    virtual void LayOutShapesAgain() = 0;
};

// The host behind view, null for none or a widget that is no host.
IDIVShapeHost* DIVShapeHostOf(QWidget* view);
// Redraws view at once: through its host when it is one, else by a plain repaint. Null does
// nothing.
void DIVRedrawShapeView(QWidget* view);
// Redraws each of views at once but asking, which then lays its shapes out again: the views
// painted leave the shapes they share laid out as they show them, and asking may be in the
// middle of its input. asking may be null.
void DIVRedrawOtherShapeViews(const std::vector<QPointer<QWidget>>& views, QWidget* asking);
