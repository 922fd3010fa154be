// DIVEventProcessor: a mouse-interaction processor. The tools whose shapes are built over
// several mouse events hand the view's events to one; a shape may also make one for itself to
// handle a single event (CAnnShape::CreateEventProcessor). Every operation answers non-zero
// when it handled the event; the base handles nothing.
//
// The view owns the processor of its tool. The processor's current shape is held weakly: the
// stack item owns its shapes, and commands, evictions and deletions may drop it at any time.
// A handler may select another tool (SetMouseMode, RestoreDefaultTool) as its last action; the
// view then keeps the processor alive until the handler has returned.
//
// User-interface thread only.
#pragma once

#include <memory>

#include "platform/WinTypes.h"

class CAnnShape;
class CDicomImageView;

class DIVEventProcessor {
public:
    // Bound to view (not owned; it outlives the processor) with current (may be null).
    DIVEventProcessor(CDicomImageView* view, const std::shared_ptr<CAnnShape>& current)
        : m_pView(view), m_currentShape(current) {}
    virtual ~DIVEventProcessor() = default;
    DIVEventProcessor(const DIVEventProcessor&) = delete;
    DIVEventProcessor& operator=(const DIVEventProcessor&) = delete;

    // Left press on empty image space (flags always 0).
    virtual int OnLButtonDown(UINT /*flags*/, int /*x*/, int /*y*/) { return 0; }
    virtual int OnReserved2() { return 0; }
    // Right press that grabbed the selected shape (flags always 0).
    virtual int OnRButtonDown(UINT /*flags*/, int /*x*/, int /*y*/) { return 0; }
    // Left press that grabbed shape.
    virtual int OnShapeLButtonDown(CAnnShape* /*shape*/, int /*x*/, int /*y*/) { return 0; }
    virtual int OnLButtonDrag(UINT /*flags*/, int /*x*/, int /*y*/) { return 0; }
    virtual int OnMButtonDrag(UINT /*flags*/, int /*x*/, int /*y*/) { return 0; }
    virtual int OnRButtonDrag(UINT /*flags*/, int /*x*/, int /*y*/) { return 0; }
    // Pointer move without a button.
    virtual int OnMouseMove(UINT /*flags*/, int /*x*/, int /*y*/) { return 0; }
    // Left release after the pointer moved.
    virtual int OnLButtonDragEnd(UINT /*flags*/, int /*x*/, int /*y*/) { return 0; }
    virtual int OnMButtonUp(UINT /*flags*/, int /*x*/, int /*y*/) { return 0; }
    virtual int OnRButtonUp(UINT /*flags*/, int /*x*/, int /*y*/) { return 0; }
    // Left release where the press was, without movement; selected may be null.
    virtual int OnLButtonClick(CAnnShape* /*selected*/, int /*x*/, int /*y*/) { return 0; }
    virtual int OnLButtonDblClk(int /*x*/, int /*y*/) { return 0; }
    virtual int OnEscape() { return 0; }
    // Ends the shape being built.
    virtual int FinishShape() { return 0; }

    // The shape being built or bound to; null when none or when it was deleted.
    std::shared_ptr<CAnnShape> CurrentShape() const { return m_currentShape.lock(); }
    CDicomImageView* View() const { return m_pView; }

protected:
    void SetCurrentShape(const std::shared_ptr<CAnnShape>& shape) { m_currentShape = shape; }
    void ClearCurrentShape() { m_currentShape.reset(); }

    CDicomImageView* m_pView = nullptr;
    std::weak_ptr<CAnnShape> m_currentShape;
};
