/*
 * Handles the mouse and key events of the view's drawing tools, with one processor class per kind
 * of shape, and picks a processor for a tool entry or for an existing shape. A press with a tool
 * usually builds a shape through PlaceNew for the view's current stack item, sets its flags,
 * appends it to the view and redraws; some processors then keep it as their current shape. Later
 * presses, moves and drag ends act only on the shape that is both current and selected.
 * FinishShape puts that shape back to the normal state, deselects it and forgets it as current.
 */
#include "view/window/DIVProcessors.h"

#include <cmath>

#include <QCursor>

#include "view/shapes/CAnnShapeLine.h"
#include "view/shapes/CAnnShapeMultiline.h"
#include "view/shapes/CAnnShapeMultipoint.h"
#include "view/shapes/CAnnShapeNumbering.h"
#include "view/stack/DIVStackItem.h"
#include "view/window/CDicomImageView.h"

namespace {

// kRedrawNone leaves the first drawing to later events, kRedrawView redraws this view only, and
// kRedrawOthersAndView also redraws the shape in the item's other views.
enum Redraws { kRedrawNone = 0, kRedrawView = 1, kRedrawOthersAndView = 2 };

// The common steps of placing a new shape, after its own settings: drawing flag, unsaved,
// state, selected, shown in the item's views, active point (when given), appended, redrawn.
void Place(CDicomImageView* view, const std::shared_ptr<DIVStackItem>& item,
           const std::shared_ptr<CAnnShape>& shape, int drawing, AnnShapeState state,
           std::optional<int> activePoint, Redraws redraws) {
    shape->SetDrawing(drawing);
    shape->SetModified(1);
    shape->SetState(state);
    shape->SetSelected(1);
    // Callers pass 1 (multi-line, free hand), -1 (multi-point, labels, marker), 4 (cross hair), or
    // nothing.
    if (activePoint) {
        shape->SetActivePoint(*activePoint);
    }
    view->AppendShape(item, shape);
    // The other views are redrawn before this one, and only for kRedrawOthersAndView.
    if (redraws == kRedrawOthersAndView) {
        shape->RedrawOtherViews(view);
    }
    if (redraws != kRedrawNone) {
        view->RedrawNow();
    }
}

// Places the shape make(item) builds for the view's current item; null without an item or a
// shape.
template <class Make>
std::shared_ptr<CAnnShape> PlaceNew(CDicomImageView* view, Make&& make, int drawing,
                                    AnnShapeState state, std::optional<int> activePoint,
                                    Redraws redraws) {
    // With no current item make is never called and nothing is placed.
    const std::shared_ptr<DIVStackItem> item = view->Stack().GetCurrentItem();
    if (!item) {
        return nullptr;
    }
    std::shared_ptr<CAnnShape> shape = make(item);
    // When make returns null, that null is handed back without placing or redrawing anything.
    if (shape) {
        Place(view, item, shape, drawing, state, activePoint, redraws);
    }
    return shape;
}

// Whether shape is being drawn and not finished.
bool BeingDrawn(const CAnnShape& shape) {
    // A shape still flagged as drawing but back in the normal state counts as finished.
    return shape.GetState() != kAnnStateNormal && shape.IsDrawing();
}

// The selected shape when it is current (not null), else null.
std::shared_ptr<CAnnShape> SelectedCurrent(const CDicomImageView& view,
                                           const std::shared_ptr<CAnnShape>& current) {
    // Without a current shape the result is null, even when the view has a selection.
    if (!current) {
        return nullptr;
    }
    std::shared_ptr<CAnnShape> selected = view.SelectedShape();
    // Pointers are compared, so a different selected shape gives null even if it is of the same
    // kind.
    return selected == current ? selected : nullptr;
}

// Right-press finish: the selected shape is the current one, being drawn.
int RightPressFinish(DIVEventProcessor& processor, const CDicomImageView& view) {
    const std::shared_ptr<CAnnShape> shape = SelectedCurrent(view, processor.CurrentShape());
    // Returns 0 without finishing when no current, selected shape is being drawn.
    return shape && BeingDrawn(*shape) ? processor.FinishShape() : 0;
}

// Drag the selected shape with the view's last point.
int DragSelected(CDicomImageView& view, int x, int y) {
    // The shape moves by the step from the view's last point to (x, y); with no selection the drag
    // is not taken.
    if (!view.SelectedShape()) {
        return 0;
    }
    const POINT last = view.LastPoint();
    view.DragSelectedShape(x, y, last.x, last.y);
    return 1;
}

int EscapeToDefaultTool(CDicomImageView& view) {
    // The key is always taken once the default tool is back.
    view.RestoreDefaultTool();
    return 1;
}

// Appends the guide's two ends as a new line and sets the hit part to the line. The active point
// becomes 2 minus the new count: four points after the append give -2, six give -4.
void AppendGuide(CAnnShapeMultiline& shape) {
    QPointF first;
    QPointF second;
    shape.GetGuide(&first, &second);
    shape.AppendPoint(static_cast<float>(first.x()), static_cast<float>(first.y()));
    shape.AppendPoint(static_cast<float>(second.x()), static_cast<float>(second.y()));
    shape.SetHitPart(kAnnHitLine);
    shape.SetActivePoint(2 - shape.GetPointCount());
}

// The first line becomes the guide and is appended again as the line that follows.
void CopyFirstLine(CAnnShapeMultiline& shape) {
    // Points 0 and 1 are the first line; the result has four points, the last two a copy of it,
    // and no active point (-1).
    const QPointF a = shape.GetPoint(0);
    const QPointF b = shape.GetPoint(1);
    shape.SetGuide(static_cast<float>(a.x()), static_cast<float>(a.y()), static_cast<float>(b.x()),
                   static_cast<float>(b.y()));
    shape.AppendPoint(static_cast<float>(a.x()), static_cast<float>(a.y()));
    shape.AppendPoint(static_cast<float>(b.x()), static_cast<float>(b.y()));
    shape.SetActivePoint(-1);
}

} // namespace

// --- Multi-line ---

int DIVEvtMultilineProcessor::OnLButtonDown(UINT, int x, int y) {
    // Starts a multi-line of the tool's kind at (x, y), drawing and creating, with point 1 active;
    // nothing is redrawn until the pointer moves.
    const std::shared_ptr<CAnnShape> shape = PlaceNew(
        m_pView,
        [&](const std::shared_ptr<DIVStackItem>& item) {
            auto lines =
                std::make_shared<CAnnShapeMultiline>(item, &m_pView->Settings(), CString(), x, y);
            lines->SetMode(m_nLineKind);
            return lines;
        },
        1, kAnnStateCreating, 1, kRedrawNone);
    SetCurrentShape(shape);
    // 0 when no shape was placed, as with no current item.
    return shape ? 1 : 0;
}

int DIVEvtMultilineProcessor::OnRButtonDown(UINT, int, int) {
    return RightPressFinish(*this, *m_pView);
}

int DIVEvtMultilineProcessor::OnShapeLButtonDown(CAnnShape* shape, int, int) {
    const std::shared_ptr<CAnnShape> current = CurrentShape();
    auto* lines = dynamic_cast<CAnnShapeMultiline*>(shape);
    // Only a press on the multi-line this processor is still drawing counts; any other shape
    // returns 0.
    if (!current || current.get() != shape || !lines || !BeingDrawn(*lines)) {
        return 0;
    }
    const int n = lines->GetPointCount();
    const int part = lines->GetHitPart();
    // With two points the first line is fixed and the next begins, either from the guide or as a
    // copy of the first line.
    if (n == 2) {
        if (lines->IsGuided()) {
            AppendGuide(*lines);
        } else {
            CopyFirstLine(*lines);
        }
    } else if (n == 4) {
        // Only a press away from the shape's own body, lines and handles adds the next line.
        if (part != kAnnHitBody && part != kAnnHitLine && part != kAnnHitHandle) {
            AppendGuide(*lines);
            lines->SetGuided(1);
        }
    } else if (n >= 6 && part == kAnnHitNone) {
        AppendGuide(*lines);
    }
    // Each press puts the shape back in the creating state, which OnMouseMove changes to editing
    // while the pointer is over its body, lines or handles.
    lines->SetState(kAnnStateCreating);
    return 1;
}

int DIVEvtMultilineProcessor::OnLButtonDrag(UINT, int x, int y) {
    // A drag acts on the view's selected multi-line, whether or not it is the current shape.
    const std::shared_ptr<CAnnShape> selected = m_pView->SelectedShape();
    auto* lines = dynamic_cast<CAnnShapeMultiline*>(selected.get());
    if (!lines) {
        return 0;
    }
    const POINT last = m_pView->LastPoint();
    const int dx = x - last.x;
    const int dy = y - last.y;
    const int part = lines->GetHitPart();
    const int active = lines->GetActivePoint();
    // A guided shape moves whole only when dragged by its body or a line with no active point.
    // Dragged by a handle, the active point slides; other parts are left alone, though the drag is
    // still taken.
    if (lines->IsGuided()) {
        if ((part == kAnnHitBody || part == kAnnHitLine) && active < 0) {
            lines->Offset(dx, dy);
        } else if (part == kAnnHitHandle) {
            lines->SlideActivePoint(x, y);
        }
    } else if (active < 0) {
        lines->Offset(dx, dy);
    } else {
        lines->TrackPoint(x, y);
    }
    return 1;
}

int DIVEvtMultilineProcessor::OnMouseMove(UINT, int x, int y) {
    const std::shared_ptr<CAnnShape> shape = SelectedCurrent(*m_pView, CurrentShape());
    if (!shape || !BeingDrawn(*shape)) {
        return 0;
    }
    QPointF first;
    QPointF second;
    auto* lines = dynamic_cast<CAnnShapeMultiline*>(shape.get());
    if (lines && lines->GetCoordCount() == 4 && lines->GetGuide(&first, &second) &&
        lines->GetReferenceShape()) {
        // A line started on another shape's segment follows the pointer as a whole.
        lines->SetState(kAnnStateEditing);
        lines->SetActivePoint(-1);
        lines->TrackPoint(x, y);
        lines->RedrawOtherViews(m_pView);
        return 1;
    }
    int index = -1;
    // HitTestPart sets the hit part read below and gives the index of any handle hit.
    shape->HitTestPart(static_cast<float>(x), static_cast<float>(y), &index);
    shape->SetSelectedSegment(-1);
    switch (shape->GetHitPart()) {
    case kAnnHitBody:
    case kAnnHitLine:
        shape->SetState(kAnnStateEditing);
        m_pView->SetCursorState(23);
        return 1;
    case kAnnHitHandle:
        shape->SetState(kAnnStateEditing);
        // The handle under the pointer becomes the active point, so a following drag moves it.
        shape->SetActivePoint(index);
        m_pView->SetCursorState(2);
        return 1;
    default:
        // Past the first line the active point is cleared before tracking; on the first line point
        // 1 stays active.
        if (shape->GetPointCount() > 2) {
            shape->SetActivePoint(-1);
        }
        shape->TrackPoint(x, y);
        shape->RedrawOtherViews(m_pView);
        m_pView->SetCursorState(m_nLineKind == kAnnMultilinePerpendicular ? 32 : 31);
        return 1;
    }
}

int DIVEvtMultilineProcessor::OnLButtonDragEnd(UINT, int, int) {
    const std::shared_ptr<CAnnShape> shape = SelectedCurrent(*m_pView, CurrentShape());
    auto* lines = dynamic_cast<CAnnShapeMultiline*>(shape.get());
    if (!lines || !BeingDrawn(*lines)) {
        // Returns 1, taking the release, when this processor is drawing nothing.
        return 1;
    }
    if (!lines->IsLargeEnough()) {
        return 0; // the end keeps following the pointer until the next press
    }
    // A first line that is long enough is fixed at release and copied to start the next line, as a
    // press with two unguided points does.
    if (lines->GetPointCount() == 2) {
        CopyFirstLine(*lines);
    }
    return 1;
}

int DIVEvtMultilineProcessor::OnLButtonClick(CAnnShape* selected, int x, int y) {
    // A click on a segment of a polyline-based shape, while nothing is being drawn, starts a
    // guided multi-line whose first line lies on that segment.
    if (!selected || CurrentShape() || !dynamic_cast<CAnnShapePolyline*>(selected)) {
        return 0;
    }
    QPointF start;
    QPointF end;
    // A negative result means no segment of the shape is selected.
    if (selected->GetSelectedSegment(&start, &end) < 0) {
        return 0;
    }
    const std::shared_ptr<DIVStackItem> item = m_pView->Stack().GetCurrentItem();
    if (!item) {
        return 0;
    }
    auto shape = std::make_shared<CAnnShapeMultiline>(item, &m_pView->Settings(), CString(), x, y);
    shape->SetMode(m_nLineKind);
    // Place's steps are done by hand here, because the segment, the guide and the reference shape
    // are set in between; unlike Place, nothing is redrawn.
    SetCurrentShape(shape);
    shape->SetDrawing(1);
    shape->SetModified(1);
    shape->SetState(kAnnStateCreating);
    shape->SetSelected(1);
    shape->SetPoint(static_cast<float>(start.x()), static_cast<float>(start.y()), 0);
    shape->SetPoint(static_cast<float>(end.x()), static_cast<float>(end.y()), 1);
    shape->SetGuide(static_cast<float>(start.x()), static_cast<float>(start.y()),
                    static_cast<float>(end.x()), static_cast<float>(end.y()));
    shape->SetReferenceShape(selected);
    shape->SetGuided(1);
    shape->SetActivePoint(-1);
    m_pView->AppendShape(item, shape);
    return 1;
}

int DIVEvtMultilineProcessor::FinishShape() {
    if (const std::shared_ptr<CAnnShape> shape = SelectedCurrent(*m_pView, CurrentShape())) {
        // Two removals drop the line that followed the pointer, e.g. six points leave four, two
        // complete lines.
        shape->RemoveLastPoint();
        shape->RemoveLastPoint();
        shape->SetState(kAnnStateNormal);
        shape->SetDrawing(0);
        shape->SetSelected(0);
        if (shape->GetPointCount() < 2) {
            m_pView->RemoveShape(shape.get()); // its one line was the one that followed
        }
    }
    // The current shape is forgotten even when it was not the selected one.
    ClearCurrentShape();
    return 1;
}

// --- Multi-point and centre point ---

int DIVEvtMultipointProcessor::OnLButtonDown(UINT, int x, int y) {
    // Each press places a finished one-spot shape, in the normal state with no active point, and
    // redraws only this view. It is not made current, so the next press places another spot.
    return PlaceNew(
               m_pView,
               [&](const std::shared_ptr<DIVStackItem>& item) {
                   auto spot = std::make_shared<CAnnShapeMultipoint>(item, &m_pView->Settings(),
                                                                     CString(), x, y);
                   spot->RemoveLastPoint(); // one spot
                   return spot;
               },
               0, kAnnStateNormal, -1, kRedrawView)
               ? 1
               : 0;
}

int DIVEvtMultipointProcessor::OnRButtonDown(UINT, int, int) {
    return RightPressFinish(*this, *m_pView);
}

int DIVEvtMultipointProcessor::OnShapeLButtonDown(CAnnShape* shape, int x, int y) {
    const std::shared_ptr<CAnnShape> current = CurrentShape();
    // A press on the current shape is taken; it adds a point at (x, y) only while the shape is
    // being drawn.
    if (!current || current.get() != shape) {
        return 0;
    }
    if (BeingDrawn(*shape)) {
        if (auto* points = dynamic_cast<CAnnShapePolyline*>(shape)) {
            points->AddPointAtView(x, y);
        }
    }
    return 1;
}

int DIVEvtMultipointProcessor::OnMouseMove(UINT, int x, int y) {
    const std::shared_ptr<CAnnShape> shape = SelectedCurrent(*m_pView, CurrentShape());
    if (!shape || !BeingDrawn(*shape)) {
        return 0;
    }
    shape->TrackPoint(x, y);
    return 1;
}

int DIVEvtMultipointProcessor::OnLButtonDrag(UINT, int x, int y) {
    const std::shared_ptr<CAnnShape> selected = m_pView->SelectedShape();
    if (!dynamic_cast<CAnnShapeMultipoint*>(selected.get())) {
        return 0;
    }
    // With an active point that point follows the pointer; otherwise the whole shape moves by the
    // step from the last point.
    if (selected->GetActivePoint() >= 0) {
        selected->TrackPoint(x, y);
    } else {
        const POINT last = m_pView->LastPoint();
        selected->Offset(x - last.x, y - last.y);
    }
    return 1;
}

int DIVEvtMultipointProcessor::OnLButtonDblClk(int, int) {
    return OnEscape();
}

int DIVEvtMultipointProcessor::OnEscape() {
    // m_bEditing chooses between finishing the shape and just forgetting it; forgetting returns 0,
    // so the key is not taken.
    if (m_bEditing) {
        return FinishShape();
    }
    ClearCurrentShape();
    return 0;
}

int DIVEvtMultipointProcessor::FinishShape() {
    if (const std::shared_ptr<CAnnShape> shape = SelectedCurrent(*m_pView, CurrentShape())) {
        shape->RemoveLastPoint(); // the point that followed the pointer
        // Unlike the multi-line, one point is dropped, and the shape is not removed however few
        // points remain.
        shape->SetState(kAnnStateNormal);
        shape->SetDrawing(0);
        shape->SetSelected(0);
    }
    ClearCurrentShape();
    return 1;
}

int DIVEvtCenterPointProcessor::OnLButtonDown(UINT, int x, int y) {
    // Starts a centre-point shape that collects m_nPointCount points; it is drawing and creating,
    // with no active point set, and redrawn in this view.
    const std::shared_ptr<CAnnShape> shape = PlaceNew(
        m_pView,
        [&](const std::shared_ptr<DIVStackItem>& item) {
            return std::make_shared<CAnnShapeCenterPoint>(item, &m_pView->Settings(), CString(), x,
                                                          y, m_nPointCount);
        },
        1, kAnnStateCreating, std::nullopt, kRedrawView);
    SetCurrentShape(shape);
    return shape ? 1 : 0;
}

int DIVEvtCenterPointProcessor::OnShapeLButtonDown(CAnnShape* shape, int x, int y) {
    const std::shared_ptr<CAnnShape> current = CurrentShape();
    if (!current || current.get() != shape) {
        return 0;
    }
    if (BeingDrawn(*shape)) {
        auto* points = dynamic_cast<CAnnShapePolyline*>(shape);
        // While fewer than m_nPointCount points exist, a press adds a point at (x, y). A press
        // once the count is reached, or on a shape that is not polyline-based, finishes the shape.
        if (points && shape->GetPointCount() < m_nPointCount) {
            points->AppendViewPoint(x, y);
            points->AddPointAtView(x, y);
        } else {
            FinishShape();
        }
    }
    return 1;
}

int DIVEvtCenterPointProcessor::FinishShape() {
    if (const std::shared_ptr<CAnnShape> shape = SelectedCurrent(*m_pView, CurrentShape())) {
        // Every point is kept; only the state, drawing flag and selection are reset.
        shape->SetState(kAnnStateNormal);
        shape->SetDrawing(0);
        shape->SetSelected(0);
    }
    ClearCurrentShape();
    return 1;
}

// --- Pivot line, cross hair, axis lines ---

int DIVEvtPivotLineProcessor::OnLButtonDown(UINT, int x, int y) {
    // A pivot line is placed finished in one press and redrawn in all views; no current shape is
    // kept, and drags move the selected shape.
    return PlaceNew(
               m_pView,
               [&](const std::shared_ptr<DIVStackItem>& item) {
                   return std::make_shared<CAnnShapePivotLine>(item, &m_pView->Settings(),
                                                               CString(), x, y);
               },
               0, kAnnStateNormal, std::nullopt, kRedrawOthersAndView)
               ? 1
               : 0;
}

int DIVEvtPivotLineProcessor::OnLButtonDrag(UINT, int x, int y) {
    return DragSelected(*m_pView, x, y);
}

int DIVEvtPivotLineProcessor::OnEscape() {
    return EscapeToDefaultTool(*m_pView);
}

int DIVEvtCrossHairProcessor::OnLButtonDown(UINT, int x, int y) {
    // The cross hair is placed finished but kept as the current shape with point 4 active, so a
    // later press on it can set the resize cursor.
    const std::shared_ptr<CAnnShape> shape = PlaceNew(
        m_pView,
        [&](const std::shared_ptr<DIVStackItem>& item) {
            return std::make_shared<CAnnShapeCrossHair>(item, &m_pView->Settings(), CString(), x,
                                                        y);
        },
        0, kAnnStateNormal, 4, kRedrawView);
    SetCurrentShape(shape);
    return shape ? 1 : 0;
}

int DIVEvtCrossHairProcessor::OnShapeLButtonDown(CAnnShape* shape, int, int) {
    const std::shared_ptr<CAnnShape> current = CurrentShape();
    if (!current || current.get() != shape) {
        return 0;
    }
    // A press on a line shows a vertical resize cursor for active point -2 and a horizontal one
    // for -4; any other value leaves the cursor as it is.
    if (shape->GetHitPart() == kAnnHitLine) {
        if (shape->GetActivePoint() == -2) {
            m_pView->setCursor(QCursor(Qt::SizeVerCursor));
            m_pView->SetCursorState(6);
        } else if (shape->GetActivePoint() == -4) {
            m_pView->setCursor(QCursor(Qt::SizeHorCursor));
            m_pView->SetCursorState(7);
        }
    }
    return 1;
}

int DIVEvtCrossHairProcessor::OnEscape() {
    return EscapeToDefaultTool(*m_pView);
}

int DIVEvtLineProcessor::OnLButtonDown(UINT, int x, int y) {
    // The line is built with m_bConstrained and m_nAxis. A null from ConstructConstrained places
    // nothing and returns 0; otherwise the line is redrawn in all views.
    return PlaceNew(
               m_pView,
               [&](const std::shared_ptr<DIVStackItem>& item) {
                   return CAnnShapeLine::ConstructConstrained(m_bConstrained, m_nAxis, CString(), x,
                                                              y, m_pView->Settings(), item,
                                                              m_pView);
               },
               0, kAnnStateNormal, std::nullopt, kRedrawOthersAndView)
               ? 1
               : 0;
}

int DIVEvtLineProcessor::OnLButtonDrag(UINT, int x, int y) {
    return DragSelected(*m_pView, x, y);
}

int DIVEvtLineProcessor::OnEscape() {
    return EscapeToDefaultTool(*m_pView);
}

// --- Free hand ---

int DIVEvtFreeHandProcessor::OnLButtonDown(UINT, int x, int y) {
    // Starts a curved outline without handles, drawing and creating, with point 1 active and no
    // redraw yet.
    const std::shared_ptr<CAnnShape> shape = PlaceNew(
        m_pView,
        [&](const std::shared_ptr<DIVStackItem>& item) {
            auto outline =
                std::make_shared<CAnnShapeFreeHand>(item, &m_pView->Settings(), CString(), x, y);
            outline->SetCurved(1);
            outline->SetShowHandles(0);
            return outline;
        },
        1, kAnnStateCreating, 1, kRedrawNone);
    SetCurrentShape(shape);
    return shape ? 1 : 0;
}

int DIVEvtFreeHandProcessor::OnMouseMove(UINT, int x, int y) {
    const std::shared_ptr<CAnnShape> shape = SelectedCurrent(*m_pView, CurrentShape());
    auto* outline = dynamic_cast<CAnnShapeFreeHand*>(shape.get());
    if (!outline || !BeingDrawn(*outline)) {
        return 0;
    }
    // A point is added only where IsWithinUSRegion accepts it and at least 2 view pixels from the
    // last point. From (10,10), a move to (11,11) adds nothing (about 1.41 away) and a move to
    // (12,10) adds one (2.0 away).
    if (outline->IsWithinUSRegion(x, y, x, y, 0, 0)) {
        const QPoint last = outline->GetLastViewPoint();
        const double dx = static_cast<double>(x) - last.x();
        const double dy = static_cast<double>(y) - last.y();
        if (std::sqrt(dx * dx + dy * dy) >= 2.0) {
            outline->AddPointAtView(x, y);
            outline->SetState(kAnnStateCreating);
            outline->RedrawOtherViews(m_pView);
        }
    }
    return 1;
}

int DIVEvtFreeHandProcessor::OnLButtonDrag(UINT flags, int x, int y) {
    const std::shared_ptr<CAnnShape> selected = m_pView->SelectedShape();
    if (!selected) {
        return 0;
    }
    // A selected shape that is not drawing is dragged; while drawing, a drag adds points as a move
    // does.
    if (!selected->IsDrawing()) {
        const POINT last = m_pView->LastPoint();
        m_pView->DragSelectedShape(x, y, last.x, last.y);
    } else {
        OnMouseMove(flags, x, y);
    }
    return 1;
}

int DIVEvtFreeHandProcessor::Release() {
    const std::shared_ptr<CAnnShape> selected = m_pView->SelectedShape();
    // Returns 0 when no selected shape is being drawn.
    if (!selected || !BeingDrawn(*selected)) {
        return 0;
    }
    // Handled even when the shape is not an outline FinishShape can end: the release that
    // met a shape being drawn opens no menu.
    FinishShape();
    return 1;
}

int DIVEvtFreeHandProcessor::OnLButtonClick(CAnnShape*, int, int) {
    const std::shared_ptr<CAnnShape> selected = m_pView->SelectedShape();
    if (!selected || !BeingDrawn(*selected)) {
        return 0;
    }
    // A plain click while drawing finishes the outline and then removes the selected shape, so a
    // click alone leaves no outline behind.
    FinishShape();
    m_pView->RemoveShape(selected.get());
    return 1;
}

int DIVEvtFreeHandProcessor::FinishShape() {
    const std::shared_ptr<CAnnShape> selected = m_pView->SelectedShape();
    // Only a selected free shape still flagged as drawing is finished; anything else returns 0 and
    // keeps the current shape.
    if (!selected || selected->GetKind() != kAnnKindFreeShape || !selected->IsDrawing()) {
        return 0;
    }
    // With more than six coordinates the shape is kept and redrawn in every view (a null view);
    // with six or fewer it is removed.
    if (selected->GetCoordCount() > 6) {
        selected->SetState(kAnnStateNormal);
        selected->SetSelected(0);
        selected->SetDrawing(0);
        selected->RedrawOtherViews(nullptr);
    } else {
        m_pView->RemoveShape(selected.get());
    }
    ClearCurrentShape();
    return 1;
}

// --- Labels ---

int DIVEvtNumberingProcessor::OnLButtonDown(UINT, int x, int y) {
    // Each press takes the item's next number from DIVAdvanceNumbering, places a label with it as
    // text and redraws all views.
    return PlaceNew(
               m_pView,
               [&](const std::shared_ptr<DIVStackItem>& item) {
                   CString label;
                   label.Format("%d", DIVAdvanceNumbering(*item));
                   return std::make_shared<CAnnShapeNumbering>(m_pView, &m_pView->Settings(), item,
                                                               label, CString(), x, y);
               },
               0, kAnnStateNormal, -1, kRedrawOthersAndView)
               ? 1
               : 0;
}

int DIVEvtNumberingProcessor::OnLButtonDrag(UINT, int x, int y) {
    return DragSelected(*m_pView, x, y);
}

int DIVEvtSpinalCountProcessor::OnLButtonDown(UINT, int x, int y) {
    bool more = false;
    const std::shared_ptr<CAnnShape> shape = PlaceNew(
        m_pView,
        [&](const std::shared_ptr<DIVStackItem>& item) {
            // more reports whether another label follows this one.
            const CString label = DIVTakeSpinalLabel(*item, &more);
            return std::make_shared<CAnnShapeSpinalCount>(m_pView, &m_pView->Settings(), item,
                                                          label, CString(), x, y);
        },
        0, kAnnStateNormal, -1, kRedrawOthersAndView);
    // No current item or no shape: nothing is placed and 0 is returned.
    if (!shape) {
        return 0;
    }
    if (!more) {
        m_pView->RestoreDefaultTool(); // the last label in the counting direction
        // 0 is returned although the label was placed.
        return 0;
    }
    return 1;
}

int DIVEvtMarkerProcessor::OnLButtonDown(UINT, int x, int y) {
    const std::shared_ptr<CAnnShape> shape = PlaceNew(
        m_pView,
        [&](const std::shared_ptr<DIVStackItem>& item) {
            return std::make_shared<CAnnShapeMarker>(m_pView, &m_pView->Settings(), item, m_strText,
                                                     CString(), x, y);
        },
        0, kAnnStateNormal, -1, kRedrawOthersAndView);
    if (shape) {
        m_pView->RestoreDefaultTool(); // one marker per selection of the tool
    }
    // Always 0, whether or not a marker was placed.
    return 0;
}

// --- Factories ---

std::unique_ptr<DIVEventProcessor> DIVCreateProcessor(const DIVToolEntry& entry,
                                                      CDicomImageView* view) {
    // Each tool kind gets a processor without a shape. The line tool passes 1 and the entry's
    // argument; multi-line and centre point pass the argument; multi-point passes 0. kNone and any
    // unlisted value give null.
    switch (entry.processor) {
    case DIVProcessorKind::kPivotLine:
        return std::make_unique<DIVEvtPivotLineProcessor>(view, nullptr);
    case DIVProcessorKind::kCrossHair:
        return std::make_unique<DIVEvtCrossHairProcessor>(view, nullptr);
    case DIVProcessorKind::kLine:
        return std::make_unique<DIVEvtLineProcessor>(view, nullptr, 1, entry.processorArg);
    case DIVProcessorKind::kMultiline:
        return std::make_unique<DIVEvtMultilineProcessor>(view, nullptr, entry.processorArg);
    case DIVProcessorKind::kMultipoint:
        return std::make_unique<DIVEvtMultipointProcessor>(view, nullptr, 0);
    case DIVProcessorKind::kCenterPoint:
        return std::make_unique<DIVEvtCenterPointProcessor>(view, nullptr, entry.processorArg);
    case DIVProcessorKind::kFreeHand:
        return std::make_unique<DIVEvtFreeHandProcessor>(view, nullptr);
    case DIVProcessorKind::kNumbering:
        return std::make_unique<DIVEvtNumberingProcessor>(view, nullptr);
    case DIVProcessorKind::kSpinalCount:
        return std::make_unique<DIVEvtSpinalCountProcessor>(view, nullptr);
    case DIVProcessorKind::kMarker:
        return std::make_unique<DIVEvtMarkerProcessor>(view, CString(entry.marker));
    case DIVProcessorKind::kNone:
        break;
    }
    return nullptr;
}

std::unique_ptr<DIVEventProcessor> CAnnShape::CreateEventProcessor(CDicomImageView*) {
    // Shapes without a processor of their own give null.
    return nullptr;
}

std::unique_ptr<DIVEventProcessor> CAnnShapeMultiline::CreateEventProcessor(CDicomImageView* view) {
    // weak_from_this().lock() hands the processor this shape, or null when the shape is not owned
    // by a shared_ptr.
    return std::make_unique<DIVEvtMultilineProcessor>(view, weak_from_this().lock(), GetMode());
}

std::unique_ptr<DIVEventProcessor>
CAnnShapeMultipoint::CreateEventProcessor(CDicomImageView* view) {
    // Passes 1 where the multi-point tool passes 0, which turns on m_bEditing's finishing path in
    // OnEscape.
    return std::make_unique<DIVEvtMultipointProcessor>(view, weak_from_this().lock(), 1);
}

std::unique_ptr<DIVEventProcessor>
CAnnShapeCenterPoint::CreateEventProcessor(CDicomImageView* view) {
    return std::make_unique<DIVEvtCenterPointProcessor>(view, weak_from_this().lock(),
                                                        GetTargetPointCount());
}

std::unique_ptr<DIVEventProcessor> CAnnShapePivotLine::CreateEventProcessor(CDicomImageView* view) {
    // Pivot line, free hand, numbering and spinal count shapes give a processor without the shape,
    // the same as their tools do.
    return std::make_unique<DIVEvtPivotLineProcessor>(view, nullptr);
}

std::unique_ptr<DIVEventProcessor> CAnnShapeCrossHair::CreateEventProcessor(CDicomImageView* view) {
    return std::make_unique<DIVEvtCrossHairProcessor>(view, weak_from_this().lock());
}

std::unique_ptr<DIVEventProcessor> CAnnShapeFreeHand::CreateEventProcessor(CDicomImageView* view) {
    return std::make_unique<DIVEvtFreeHandProcessor>(view, nullptr);
}

std::unique_ptr<DIVEventProcessor> CAnnShapeNumbering::CreateEventProcessor(CDicomImageView* view) {
    return std::make_unique<DIVEvtNumberingProcessor>(view, nullptr);
}

std::unique_ptr<DIVEventProcessor>
CAnnShapeSpinalCount::CreateEventProcessor(CDicomImageView* view) {
    return std::make_unique<DIVEvtSpinalCountProcessor>(view, nullptr);
}

std::unique_ptr<DIVEventProcessor> CAnnShapeMarker::CreateEventProcessor(CDicomImageView* view) {
    // The marker processor reuses the shape's text for any new markers.
    return std::make_unique<DIVEvtMarkerProcessor>(view, GetText());
}
