// The image view's shape handling under the mouse: the press that grabs a shape or starts the
// shape of a drawing tool, the hover test, the drag of a grabbed shape and the ends of the
// shapes drawn point by point.
#include <QApplication>
#include <algorithm>
#include <cmath>
#include <mutex>
#include <utility>
#include <vector>

#include "platform/MessageBox.h"
#include "view/DIVModule.h"
#include "view/shapes/CAnnMeasureAngle.h"
#include "view/shapes/CAnnMeasureUSRegion.h"
#include "view/shapes/CAnnMeasureValue.h"
#include "view/shapes/CAnnShapeLine.h"
#include "view/shapes/CAnnShapePolygon.h"
#include "view/shapes/CAnnShapeText.h"
#include "view/shapes/DIVUsRegionNames.h"
#include "view/stack/DIVStackItem.h"
#include "view/window/CDicomImageView.h"
#include "view/window/DIVEventProcessor.h"

namespace {

// The drawing tools that make a shape on a press.
enum ShapeTool : int {
    // The values are those of the mouse mode itself: CreateToolShape, IsToolOutline,
    // ReleaseShapeClick and ReleaseShapeDrag compare m_state.mouseMode or its int value against
    // them, so each must stay equal to the mode its tool runs in.
    kToolLine = 6,
    kToolPolyline = 16,
    kToolCurvedPolyline = 17,
    kToolPolygon = 21,
    kToolFreeFormArea = 22,
    kToolEllipse = 23,
    kToolArrow = 24,
    kToolText = 25,
    kToolCallout = 26,
    kToolLinear = 27,
    kToolLinearRegion = 28,
    kToolAngle = 29,
    kToolCobbAngle = 30,
    kToolValue = 31,
    kToolMagicWand = 39,
};

// Units of a press: area and angle measurements refused, allowed, or with the region's
// calibration.
constexpr int kRegionRefused = -1;
// RegionUnitsAt returns this, kRegionRefused or 0; 0 means no selected region contains the point,
// and the tool then makes its shape with no region calibration and no refusal.
constexpr int kRegionCalibrated = 1;
// Compared with both physicalUnitsX and physicalUnitsY of the region; a region counts as
// calibrated only when both axes carry this unit code, and any other pairing refuses area and
// angle tools.
constexpr std::uint16_t kUnitCentimetre = 3;

// A shape whose drawing flag is still set but which is back in the normal state does not count, so
// hover and release treat it as finished.
bool BeingDrawn(const CAnnShape& shape) {
    return shape.GetState() != kAnnStateNormal && shape.IsDrawing();
}

// The shapes that take their points press by press, and the ellipse while its drag sizes it.
bool TakesPoints(const CAnnShape& shape) {
    // CreateToolShape remembers a new shape in m_pDrawnShape only when it is still drawing and of
    // one of these kinds, so only these can later be finished or dropped by EndShapeBeingDrawn.
    switch (shape.GetKind()) {
    case kAnnKindPolyline:
    case kAnnKindPolygon:
    case kAnnKindEllipse:
    case kAnnKindAngle:
    case kAnnKindCobbAngle:
        return true;
    default:
        return false;
    }
}

// How a shape looks: a view that shows it paints it again when this changes. The active point
// shows only on a selected shape.
struct ShapeLook {
    // Shared ownership keeps the shape alive between taking the look and comparing it, even if it
    // leaves the item's list in between.
    std::shared_ptr<CAnnShape> shape;
    AnnShapeState state;
    int activePoint;

    // Any change of state counts; a change of the active point counts only while the shape is not
    // normal. Example: normal to selected repaints; active point 2 to -1 with the state normal
    // both times does not.
    bool Changed() const {
        const AnnShapeState now = shape->GetState();
        return now != state || (now != kAnnStateNormal && shape->GetActivePoint() != activePoint);
    }
};

// One look per listed shape, in list order; UpdateShapeHover takes them before it clears any
// selection, so the comparison later sees what the other views last painted.
std::vector<ShapeLook> LooksOf(const DIVAnnShapeList& shapes) {
    std::vector<ShapeLook> looks;
    looks.reserve(shapes.size());
    for (const std::shared_ptr<CAnnShape>& shape : shapes) {
        looks.push_back({shape, shape->GetState(), shape->GetActivePoint()});
    }
    return looks;
}

// The other views of every shape whose look changed since looks were taken are painted again.
void RedrawChangedLooks(const std::vector<ShapeLook>& looks, QWidget* except) {
    // Only this view is spared: it is repainted by the caller, and RedrawOtherViews is handed this
    // view as the one to skip.
    for (const ShapeLook& look : looks) {
        if (look.Changed()) {
            look.shape->RedrawOtherViews(except);
        }
    }
}

// The outline kind a tool draws: polylines in 16 and 17, polygons in 21 and 22.
bool IsToolOutline(int mode, const CAnnShape& shape) {
    // Both polyline tools accept only a polyline and both polygon tools only a polygon; every
    // other mode yields false, whatever the shape.
    if (mode == kToolPolyline || mode == kToolCurvedPolyline) {
        return shape.GetKind() == kAnnKindPolyline;
    }
    if (mode == kToolPolygon || mode == kToolFreeFormArea) {
        return shape.GetKind() == kAnnKindPolygon;
    }
    return false;
}

// Points 3 and 4 of a Cobb angle lie at least 4 image pixels apart in x or in y; false when
// the shape has fewer points.
bool CobbLinesApart(const CAnnShape& shape) {
    // Point index 4 must exist, hence at least five points. The test is per axis: points at
    // (10,10) and (13,13) differ by 3 in each axis and are too close, while (10,10) and (14,10)
    // are apart.
    if (shape.GetPointCount() < 5) {
        return false;
    }
    const QPointF a = shape.GetPoint(3);
    const QPointF b = shape.GetPoint(4);
    return std::abs(a.x() - b.x()) >= 4.0 || std::abs(a.y() - b.y()) >= 4.0;
}

// A temporary processor of shape for one event; null when it makes none.
std::unique_ptr<DIVEventProcessor> TemporaryProcessor(const std::shared_ptr<CAnnShape>& shape,
                                                      CDicomImageView* view) {
    // The processor is owned by the caller and lives only for the one call it serves; a null shape
    // gives no processor.
    return shape ? shape->CreateEventProcessor(view) : nullptr;
}

// The polygon, free-form area and ellipse tools all fall to the default text; only the two angle
// tools have their own.
const char* RefusalText(int mode) {
    switch (mode) {
    case kToolAngle:
        return "Angle measurement disabled for different direction units region";
    case kToolCobbAngle:
        return "Cobb Angle measurement disabled for different direction units region";
    default:
        return "Area measurement disabled for different direction units region";
    }
}

} // namespace

// --- The shape list of the current item ---

std::shared_ptr<CAnnShape> CDicomImageView::SelectedShape() const {
    // No current item means nothing is selected; the search of the item's list runs under the
    // frame lock.
    const std::shared_ptr<DIVStackItem> item = m_stack.GetCurrentItem();
    if (!item) {
        return nullptr;
    }
    std::lock_guard frameLock(g_FrameLock);
    return FindSelectedAnnShape(item->m_annShapes);
}

// A selected shape hidden in this view is treated as not selected here, so the context menu,
// grabbing and hover tracking ignore it.
std::shared_ptr<CAnnShape> CDicomImageView::ShownSelectedShape() const {
    std::shared_ptr<CAnnShape> shape = SelectedShape();
    return shape && shape->IsVisibleInView(this) ? shape : nullptr;
}

// The weak pointer may have outlived the shape, or the current item may have changed; only a shape
// still drawing and still in the current item's list counts.
bool CDicomImageView::IsDrawingShape() const {
    const std::shared_ptr<CAnnShape> shape = m_pDrawnShape.lock();
    const std::shared_ptr<DIVStackItem> item = m_stack.GetCurrentItem();
    if (!shape || !item || !shape->IsDrawing()) {
        return false;
    }
    std::lock_guard frameLock(g_FrameLock);
    return std::find(item->m_annShapes.begin(), item->m_annShapes.end(), shape) !=
           item->m_annShapes.end();
}

// Ellipses are finished as their release would finish them; polylines and polygons with seven or
// more coordinates lose their trailing point and are finished; every other case, including angles
// and Cobb angles, is removed.
bool CDicomImageView::EndShapeBeingDrawn(const std::shared_ptr<DIVStackItem>& item) {
    const std::shared_ptr<CAnnShape> shape = m_pDrawnShape.lock();
    if (!item || !shape || !shape->IsDrawing()) {
        return false;
    }
    {
        std::lock_guard frameLock(g_FrameLock);
        if (std::find(item->m_annShapes.begin(), item->m_annShapes.end(), shape) ==
            item->m_annShapes.end()) {
            // A shape no longer in this item's list is left alone and the weak pointer is kept.
            return false;
        }
    }
    // Cleared before the shape is finished or removed, so IsDrawingShape is already false for any
    // call made along the way.
    m_pDrawnShape.reset();
    const AnnShapeKind kind = shape->GetKind();
    if (kind == kAnnKindEllipse) {
        FinishDrawnShape(*shape); // as its release does
    } else if ((kind == kAnnKindPolyline || kind == kAnnKindPolygon) &&
               shape->GetCoordCount() >= 7) {
        shape->RemoveLastPoint(); // the point that followed the pointer
        FinishDrawnShape(*shape);
    } else {
        RemoveShape(item, shape.get());
    }
    Redraw();
    return true;
}

// The first visible view that is drawing is taken, and a later one replaces it only if it has the
// focus; the key goes to that one view, and false tells the caller no view took it.
bool DIVKeyToDrawingView(QWidget* window, int key) {
    if (!window) {
        return false;
    }
    CDicomImageView* drawing = nullptr;
    for (QWidget* child : window->findChildren<QWidget*>()) {
        auto* view = dynamic_cast<CDicomImageView*>(child);
        if (view && view->isVisible() && view->IsDrawingShape() && (!drawing || view->hasFocus())) {
            drawing = view;
        }
    }
    if (!drawing) {
        return false;
    }
    drawing->OnKeyDown(key);
    return true;
}

void CDicomImageView::EndTextEditing() {
    EndTextEditing(m_stack.GetCurrentItem());
}

// The whole item's list is handled under the frame lock, so every open editor of the item ends,
// not only those of this view.
void CDicomImageView::EndTextEditing(const std::shared_ptr<DIVStackItem>& item) {
    if (!item) {
        return;
    }
    // Each editor hands the keyboard back to the view as it is hidden.
    std::lock_guard frameLock(g_FrameLock);
    EndAnnTextEditing(item->m_annShapes);
}

// Only direct children are searched; an editor counts while it is not hidden and has an owning
// text shape.
std::vector<CAnnShapeText*> CDicomImageView::OpenTextEditors() const {
    std::vector<CAnnShapeText*> open;
    for (CTextEdit* editor : findChildren<CTextEdit*>(Qt::FindDirectChildrenOnly)) {
        if (!editor->isHidden() && editor->GetOwner()) {
            open.push_back(editor->GetOwner());
        }
    }
    return open;
}

// An editor is placed again when the image is shown and its box still meets the view's rectangle;
// the rest are returned, and nothing is done to them here.
std::vector<CAnnShapeText*> CDicomImageView::PlaceTextEditors() {
    std::vector<CAnnShapeText*> gone;
    for (CAnnShapeText* text : OpenTextEditors()) {
        if (m_pShownImage) {
            ApplyShapeGeometry(*text);
            if (text->GetEditorRect().intersects(rect())) {
                text->PlaceEditor();
                continue;
            }
        }
        gone.push_back(text);
    }
    return gone;
}

void CDicomImageView::FollowTextEditors() {
    // The flag blocks re-entry from placing the editors, and nothing moves while any view is
    // painting.
    if (m_bFollowingEditors || s_nPainting > 0 || !isVisible()) {
        return; // a hidden view has ended its editing
    }
    m_bFollowingEditors = true;
    const bool gone = !PlaceTextEditors().empty();
    m_bFollowingEditors = false;
    // The posted flag makes the queued call run once however many moves happen before it; placing
    // and ending are split so that ending never runs inside the call that moved the editors.
    if (gone && !m_bEndOutOfSightPosted) {
        m_bEndOutOfSightPosted = true;
        QMetaObject::invokeMethod(this, &CDicomImageView::EndEditorsOutOfSight,
                                  Qt::QueuedConnection);
    }
}

void CDicomImageView::EndEditorsOutOfSight() {
    // Cleared first so that a later follow can post again, even when this call returns early.
    m_bEndOutOfSightPosted = false;
    if (m_bFollowingEditors || !isVisible()) {
        return;
    }
    m_bFollowingEditors = true;
    // Out of sight: the editing ends as when the image is left, the text kept. The items are
    // taken first, since ending an item's editing may drop its empty boxes.
    std::vector<std::shared_ptr<DIVStackItem>> items;
    for (CAnnShapeText* text : PlaceTextEditors()) {
        items.push_back(text->GetItem());
    }
    for (const std::shared_ptr<DIVStackItem>& item : items) {
        EndTextEditing(item);
    }
    m_bFollowingEditors = false;
}

void CDicomImageView::EndEditorsMissedBy(QPoint point, Qt::MouseButton button) {
    // Taken before any editor ends, since ending an editor may change which shape is selected.
    const std::shared_ptr<CAnnShape> grabbed = ShownSelectedShape(); // what the press acts on
    for (CAnnShapeText* text : OpenTextEditors()) {
        // The editor holding the keyboard focus is never ended by a press elsewhere.
        if (QApplication::focusWidget() == text->GetEditor()) {
            continue;
        }
        // A shape drawn after the box and hovered first is the one the press grabs.
        const bool hit =
            grabbed.get() == text && text->HitTestPart(static_cast<float>(point.x()),
                                                       static_cast<float>(point.y()), nullptr);
        // A left press on the grabbed box keeps its editor, since the press goes on to move or
        // size that box.
        if (hit && button == Qt::LeftButton) {
            continue;
        }
        if (hit && button == Qt::RightButton) {
            // A right press keeps the editor until the release, after the context menu; the
            // QPointer turns null if the menu deletes the editor.
            m_editorsEndedOnRelease.emplace_back(text->GetEditor());
            continue;
        }
        text->DropKeepEditor();
        text->EndEdit();
    }
}

// Every open editor except the one holding the focus ends.
void CDicomImageView::EndEditorsWithoutKeys() {
    for (CAnnShapeText* text : OpenTextEditors()) {
        if (QApplication::focusWidget() != text->GetEditor()) {
            text->DropKeepEditor();
            text->EndEdit();
        }
    }
}

void CDicomImageView::LayOutShapesAgain() {
    // While any view paints, shapes are laid out for painting, not for input, so the input layout
    // is skipped.
    if (s_nPainting == 0) {
        MapShapesForInput();
    }
}

// The list is copied under the lock and laid out outside it; each shape gets this view's geometry,
// then its layout and paths, in that order, so hit tests match the point clicked in this view.
void CDicomImageView::MapShapesForInput() {
    const std::shared_ptr<DIVStackItem> item = m_stack.GetCurrentItem();
    if (!item || !m_pShownImage) {
        return;
    }
    DIVAnnShapeList shapes;
    {
        std::lock_guard frameLock(g_FrameLock);
        shapes = item->m_annShapes;
    }
    for (const std::shared_ptr<CAnnShape>& shape : shapes) {
        if (shape) {
            ApplyShapeGeometry(*shape);
            shape->LayoutForView();
            shape->BuildPaths();
        }
    }
}

void CDicomImageView::EndEditorsOnRelease() {
    // The box's menu may have deleted the box, and its editor with it.
    for (const QPointer<CTextEdit>& editor : std::exchange(m_editorsEndedOnRelease, {})) {
        if (editor && editor->GetOwner() && QApplication::focusWidget() != editor) {
            editor->GetOwner()->DropKeepEditor();
            editor->GetOwner()->EndEdit();
        }
    }
}

// The shape takes the visibility of the views already showing the item before it is listed, so no
// view paints it before that is set.
void CDicomImageView::AppendShape(const std::shared_ptr<DIVStackItem>& item,
                                  const std::shared_ptr<CAnnShape>& shape) {
    if (!item || !shape) {
        return;
    }
    shape->CopyViewVisibility(item->GetShowingViews(), nullptr);
    std::lock_guard frameLock(g_FrameLock);
    item->m_annShapes.push_back(shape);
}

bool CDicomImageView::RemoveShape(const CAnnShape* shape) {
    return RemoveShape(m_stack.GetCurrentItem(), shape);
}

bool CDicomImageView::RemoveShape(const std::shared_ptr<DIVStackItem>& item,
                                  const CAnnShape* shape) {
    if (!item || !shape) {
        return false;
    }
    // The owning pointer is copied before the list drops its own, so the shape lives past the lock
    // and can still tell the other views to repaint.
    std::shared_ptr<CAnnShape> removed; // deleted outside the lock
    {
        std::lock_guard frameLock(g_FrameLock);
        for (const std::shared_ptr<CAnnShape>& listed : item->m_annShapes) {
            if (listed.get() == shape) {
                removed = listed;
                break;
            }
        }
        if (!RemoveAnnShape(item->m_annShapes, shape)) {
            return false;
        }
    }
    // The other views that showed it paint without it; this one's caller redraws it.
    removed->RedrawOtherViews(this);
    return true;
}

// --- Grabbing and the left press ---

std::shared_ptr<CAnnShape> CDicomImageView::GrabSelectedShape(QPoint point) {
    // The shape is set to editing before the part is read. A rim hit returns without grab offsets,
    // since the drag rotates. Example for a point: press at (105,52) on active point (100.4,50)
    // gives grabX 4, truncated from 4.6, and grabY 2, and the drag then tracks (x-4, y-2).
    std::shared_ptr<CAnnShape> shape = ShownSelectedShape();
    if (!shape) {
        return nullptr;
    }
    shape->SetState(kAnnStateEditing);
    if (shape->GetCategory() == kAnnCategoryText) {
        if (auto* text = dynamic_cast<CAnnShapeText*>(shape.get())) {
            text->SetParentWnd(this);
            m_state.textEditing = text->IsEditorVisible() ? TRUE : FALSE;
            text->NormalizeBox();
        }
    }
    DIVButtonState& b = m_input.Buttons();
    if (shape->GetHitPart() == kAnnHitRim) {
        return shape;
    }
    const int active = shape->GetActivePoint();
    if (active < 0) {
        SetToolCursor(60550);
        m_state.cursorState = 11;
    } else if (shape->GetCategory() == kAnnCategoryText) {
        // A text box's point follows the pointer exactly, with no offset.
        b.grabX = b.grabY = 0;
    } else {
        const QPointF at = shape->GetViewPoint(active);
        b.grabX = static_cast<int>(point.x() - at.x());
        b.grabY = static_cast<int>(point.y() - at.y());
    }
    return shape;
}

// The order decides who gets the press: the view's processor, then the shape's own processor, then
// the steps of a shape being drawn; without a grabbed shape, the processor or the mouse mode
// handles it.
void CDicomImageView::StartMouseAction(QPoint point) {
    const int x = point.x();
    const int y = point.y();
    DIVButtonState& b = m_input.Buttons();
    if (const std::shared_ptr<CAnnShape> shape = GrabSelectedShape(point)) {
        if (m_input.CallProcessor(
                [&](DIVEventProcessor& p) { return p.OnShapeLButtonDown(shape.get(), x, y); })) {
            shape->RedrawOtherViews(this);
            RedrawNow();
        } else if (std::unique_ptr<DIVEventProcessor> own = TemporaryProcessor(shape, this)) {
            if (own->OnShapeLButtonDown(shape.get(), x, y)) {
                shape->RedrawOtherViews(this);
                RedrawNow();
            }
            // A shape's own processor ends the press whether or not it reports a change.
            b.shapeGrabbed = TRUE;
            return;
        } else if (BeingDrawn(*shape)) {
            switch (shape->GetKind()) {
            case kAnnKindPolyline:
            case kAnnKindPolygon:
                if (auto* outline = dynamic_cast<CAnnShapePolyline*>(shape.get())) {
                    outline->AddPointAtView(x, y);
                }
                shape->SetState(kAnnStateCreating);
                break;
            case kAnnKindAngle:
                // The angle starts with active point 0; its second press moves to point 2, and the
                // third ends the drawing with no active point.
                if (shape->GetActivePoint() == 0) {
                    shape->SetActivePoint(2);
                    shape->SetState(kAnnStateCreating);
                } else if (shape->GetActivePoint() == 2) {
                    shape->SetActivePoint(-1);
                    shape->SetState(kAnnStateNormal);
                    shape->SetDrawing(0);
                }
                // Every angle press ends here, so the break and the shared redraw below are never
                // reached for an angle.
                shape->RedrawOtherViews(this);
                RedrawNow();
                b.shapeGrabbed = TRUE;
                return;
            case kAnnKindCobbAngle:
                if (auto* cobb = dynamic_cast<CAnnShapePolyline*>(shape.get())) {
                    // At active point 1 the first line is done: two points start the second line,
                    // one fixed and one that follows the pointer. At point 3, one more point is
                    // added while fewer than ten coordinates exist.
                    if (shape->GetActivePoint() == 1) {
                        cobb->AddPointAtView(x, y);
                        cobb->AddPointAtView(x, y);
                    } else if (shape->GetActivePoint() == 3 && shape->GetCoordCount() < 10) {
                        cobb->AddPointAtView(x, y);
                    }
                }
                break;
            // Other kinds being drawn, such as the ellipse, take no point on a press.
            default:
                b.shapeGrabbed = TRUE;
                return;
            }
            shape->RedrawOtherViews(this);
            RedrawNow();
        }
        b.shapeGrabbed = TRUE;
        return;
    }

    // The fast mode switches to its window/level tool for this press; ReleaseShapeClick tells the
    // other views when that tool ends.
    if (m_state.mouseMode == kDIVMouseFast) {
        SetMouseMode(kDIVMouseFastWindow, TRUE);
    }
    EndTextEditing();
    SetUsRegionAt(point, &DHI::SelectedRegion);
    if (m_input.Processor()) {
        m_input.CallProcessor([&](DIVEventProcessor& p) { return p.OnLButtonDown(0, x, y); });
        return;
    }
    // Read only after SetUsRegionAt has been handed DHI::SelectedRegion for this point, since
    // RegionUnitsAt reads that member.
    const int regionUnits = RegionUnitsAt(point);
    switch (m_state.mouseMode) {
    case kDIVMouseWindowLevel:
    case kDIVMouseFastWindow:
        MakeVisibleCrop();
        break;
    case kDIVMouseZoom:
        SetToolCursor(60556);
        m_state.cursorState = 22;
        break;
    case kDIVMousePan:
        SetToolCursor(60550);
        m_state.cursorState = 11;
        break;
    case kDIVMouseMagnifier:
        // The magnifier keeps the press point and paints at once.
        m_state.pointer.lastMouse = POINT{x, y};
        SetToolCursor(60553);
        m_state.cursorState = 3;
        RedrawNow();
        break;
    default:
        CreateToolShape(m_state.mouseMode, point, regionUnits);
        break;
    }
}

int CDicomImageView::RegionUnitsAt(QPoint point) const {
    const std::shared_ptr<DIVStackItem> item = m_stack.GetCurrentItem();
    if (!item) {
        return 0;
    }
    const DHI& facts = item->m_dhi;
    if (facts.SelectedRegion < 0 ||
        static_cast<std::size_t>(facts.SelectedRegion) >= facts.UsRegions.size()) {
        return 0;
    }
    const USREGION& region = facts.UsRegions[static_cast<std::size_t>(facts.SelectedRegion)];
    const DIVPointF p =
        ViewToImage(item.get(), static_cast<float>(point.x()), static_cast<float>(point.y()));
    if (p.x < region.minX0 || p.x >= region.maxX1 || p.y < region.minY0 || p.y >= region.maxY1) {
        return 0;
    }
    return region.physicalUnitsX == kUnitCentimetre && region.physicalUnitsY == kUnitCentimetre
               ? kRegionCalibrated
               : kRegionRefused;
}

void CDicomImageView::CreateToolShape(DIVMouseMode toolMode, QPoint point, int regionUnits) {
    const int mode = toolMode;
    const std::shared_ptr<DIVStackItem> item = m_stack.GetCurrentItem();
    if (!item) {
        return;
    }
    // Only area and angle tools can be refused; lines, arrows, text and values are made in any
    // region.
    const bool refusable = mode == kToolPolygon || mode == kToolFreeFormArea ||
                           mode == kToolEllipse || mode == kToolAngle || mode == kToolCobbAngle;
    if (refusable && regionUnits == kRegionRefused) {
        platform::ShowMessageBox(RefusalText(mode), CString(), MB_OK);
        // A refused press makes no shape and leaves the tool, so the next press does not show the
        // message again.
        RestoreDefaultTool();
        RedrawNow();
        return;
    }
    const int x = point.x();
    const int y = point.y();
    const DIVViewSettings* settings = &m_state.settings;
    // Calibration applies only when the point lay in a centimetre region and the selected index is
    // valid; the unit name comes from the X axis alone.
    const auto calibrate = [&](CAnnShapePolyline& shape) {
        const DHI& facts = item->m_dhi;
        if (regionUnits != kRegionCalibrated || facts.SelectedRegion < 0 ||
            static_cast<std::size_t>(facts.SelectedRegion) >= facts.UsRegions.size()) {
            return;
        }
        const USREGION& r = facts.UsRegions[static_cast<std::size_t>(facts.SelectedRegion)];
        shape.SetCalibration(r.physicalDeltaX, r.physicalDeltaY,
                             DIVUsPhysicalUnitName(r.physicalUnitsX));
    };
    std::shared_ptr<CAnnShape> shape;
    // Empty for the kinds that keep the active point their constructor gives.
    std::optional<int> activePoint;
    bool startsEditing = false;
    switch (mode) {
    case kToolLine:
        shape = std::make_shared<CAnnShapeLine>(item, settings, CString(), x, y);
        break;
    case kToolPolyline:
    case kToolCurvedPolyline: {
        auto polyline = std::make_shared<CAnnShapePolyline>(item, settings, CString(), x, y);
        polyline->SetCurved(mode == kToolCurvedPolyline ? 1 : 0);
        polyline->SetDrawing(1);
        activePoint = 1;
        shape = polyline;
        break;
    }
    case kToolPolygon:
    case kToolFreeFormArea: {
        auto polygon = std::make_shared<CAnnShapePolygon>(item, settings, CString(), x, y);
        calibrate(*polygon);
        if (mode == kToolFreeFormArea) {
            polygon->SetCurved(1);
        }
        polygon->SetDrawing(1);
        activePoint = 1;
        shape = polygon;
        break;
    }
    case kToolEllipse: {
        // The ellipse keeps its own active point (the corner opposite the press).
        auto ellipse = std::make_shared<CAnnShapeEllipse>(item, settings, CString(), x, y);
        calibrate(*ellipse);
        ellipse->SetDrawing(1);
        shape = ellipse;
        break;
    }
    case kToolArrow:
        shape = std::make_shared<CAnnShapeArrow>(item, settings, CString(), x, y);
        break;
    case kToolText:
        shape = std::make_shared<CAnnShapeText>(settings, this, CString(), item, CString(), x, y);
        startsEditing = true;
        break;
    case kToolCallout:
        shape = std::make_shared<CAnnShapeTextCallout>(settings, this, CString(), item, CString(),
                                                       x, y);
        startsEditing = true;
        break;
    case kToolLinear:
    case kToolLinearRegion:
        shape = std::make_shared<CAnnMeasureUSRegion>(item, settings, CString(), x, y);
        shape->SetOwnerView(this);
        break;
    case kToolAngle: {
        auto angle = std::make_shared<CAnnMeasureAngle>(item, settings, CString(), x, y);
        calibrate(*angle);
        angle->SetDrawing(1);
        activePoint = 0;
        shape = angle;
        break;
    }
    case kToolCobbAngle: {
        auto cobb = std::make_shared<CAnnMeasureCobbAngle>(item, settings, CString(), x, y);
        calibrate(*cobb);
        cobb->SetDrawing(1);
        activePoint = 1;
        shape = cobb;
        break;
    }
    case kToolValue:
    case kToolMagicWand: {
        std::shared_ptr<CAnnMeasureValue> value;
        if (mode == kToolValue) {
            value = std::make_shared<CAnnMeasureValue>(item, settings, CString(), x, y);
        } else {
            value = std::make_shared<CMagicWand>(item, settings, CString(), x, y);
        }
        value->SetRescale(item->m_dhi.RescaleSlope, item->m_dhi.RescaleIntercept);
        shape = value;
        break;
    }
    default:
        return;
    }
    // Every new shape is marked modified, since UpdateShapeHover never hovers unmodified shapes,
    // and is selected so that the drag and the release find it.
    shape->SetModified(1);
    shape->SetState(kAnnStateCreating);
    shape->SetSelected(1);
    if (activePoint) {
        shape->SetActivePoint(*activePoint);
    }
    AppendShape(item, shape);
    // Only point-by-point shapes and the ellipse are remembered as drawn, together with the tool
    // that made them.
    if (shape->IsDrawing() && TakesPoints(*shape)) {
        m_pDrawnShape = shape;
        m_drawnShapeTool = toolMode;
    }
    if (startsEditing) {
        m_state.textEditing = TRUE;
    }
    // The magic wand shows at once, without waiting for a drag.
    if (mode == kToolMagicWand) {
        RedrawNow();
    }
}

// --- Hover and drag ---

void CDicomImageView::UpdateShapeHover(float x, float y) {
    // The list is copied under the lock; hit tests and state changes run outside it.
    const std::shared_ptr<DIVStackItem> item = m_stack.GetCurrentItem();
    if (!item) {
        return;
    }
    DIVAnnShapeList shapes;
    {
        std::lock_guard frameLock(g_FrameLock);
        shapes = item->m_annShapes;
    }
    // The selection belongs to the image: every other view showing a shape whose look the
    // hover changes paints it as it now is.
    const std::vector<ShapeLook> looks = LooksOf(shapes);
    bool wasSelected = false;
    // Every shape is reset first, so at most one shape ends up selected.
    for (const std::shared_ptr<CAnnShape>& shape : shapes) {
        wasSelected = wasSelected || shape->IsSelected();
        shape->SetSelectedSegment(-1);
        shape->SetActivePoint(-1);
        shape->SetState(kAnnStateNormal);
        shape->SetSelected(0);
    }
    // Walked from the end of the list, so the shape listed last wins when shapes overlap.
    for (auto it = shapes.rbegin(); it != shapes.rend(); ++it) {
        CAnnShape& shape = **it;
        // Shapes read from a file or already saved are never hovered, nor those hidden here.
        if (!shape.IsModified() || !shape.IsVisibleInView(this)) {
            continue;
        }
        int index = -1;
        if (!shape.HitTestPart(x, y, &index)) {
            continue;
        }
        // A rim hit hands back the direction sector; every other hit the point or segment.
        const bool rim = shape.GetHitPart() == kAnnHitRim;
        const int sector = rim ? index : -1;
        const int part = rim ? -1 : index;
        shape.SetState(kAnnStateSelected);
        // A body hit with no part moves the whole shape; a part below -1 is a special handle, with
        // crosshairs having two of their own; a part of 0 or more is a point, which becomes the
        // active point.
        if (sector == -1) {
            if (part == -1) {
                if (m_state.mouseMode == kDIVMousePan) {
                    m_state.cursorState = 5;
                } else if (!shape.IsDrawing()) {
                    m_state.cursorState = 23;
                }
            } else if (part < -1) {
                m_state.cursorState =
                    shape.GetKind() == kAnnKindCrossHair ? (part == -2 ? 6 : 7) : 10;
            } else {
                shape.SetState(kAnnStateEditing);
                shape.SetActivePoint(part);
                m_state.cursorState = 2;
            }
        } else if (sector >= 0 && sector <= 7) {
            static constexpr int kSectorCursorState[8] = {19, 15, 20, 16, 17, 13, 18, 14};
            m_state.cursorState = kSectorCursorState[sector];
        }
        // Modes 11 and 12 are the ones AddGuideLine sets for a parallel and a perpendicular line;
        // only there does the shape keep the segment its hit test chose.
        if (m_state.mouseMode != 11 && m_state.mouseMode != 12) {
            shape.SetSelectedSegment(-1);
        }
        shape.SetSelected(1);
        RedrawNow();
        RedrawChangedLooks(looks, this);
        return;
    }
    // When the hover left every shape, this view repaints only if something had been selected, so
    // plain moves over an empty image do not repaint.
    if (wasSelected) {
        RedrawNow();
    }
    RedrawChangedLooks(looks, this);
}

// An empty stack does nothing, not even the region hover.
void CDicomImageView::TrackHover(UINT flags, QPoint point) {
    if (m_stack.GetItemCount() == 0) {
        return;
    }
    const int x = point.x();
    const int y = point.y();
    bool hovered = false;
    if (const std::shared_ptr<CAnnShape> selected = ShownSelectedShape()) {
        // The shape's own processor decides; returning zero leaves the move to the hover test
        // below.
        if (std::unique_ptr<DIVEventProcessor> own = TemporaryProcessor(selected, this)) {
            const int r = own->OnMouseMove(flags, x, y);
            if (r) {
                RedrawNow();
                hovered = true;
            }
        } else {
            const AnnShapeKind kind = selected->GetKind();
            if ((kind == kAnnKindPolyline || kind == kAnnKindPolygon || kind == kAnnKindAngle ||
                 kind == kAnnKindCobbAngle) &&
                BeingDrawn(*selected)) {
                // Outside its ultrasound region the trailing point stays where it was, but the
                // move still counts as handled, so the hover does not drop the shape's selection.
                if (selected->IsWithinUSRegion(x, y, x, y, 0, 0)) {
                    selected->TrackPoint(x, y);
                    selected->RedrawOtherViews(this);
                    RedrawNow();
                }
                hovered = true;
            }
        }
    }
    if (!hovered) {
        UpdateShapeHover(static_cast<float>(x), static_cast<float>(y));
        const std::shared_ptr<CAnnShape> now = SelectedShape();
        if (!now) {
            // Nothing is selected: the tool is selected again, alternating with the remembered
            // one, so that a view left without a tool by a reset gets its tool at the first
            // hover.
            if (m_state.lastNavigationMode == kDIVMouseNone) {
                // Each call with nothing selected swaps between the current mode and the
                // remembered one, clearing or setting the remembered mode in turn.
                SetMouseMode(m_state.mouseMode, FALSE);
                m_state.lastNavigationMode = m_state.mouseMode;
            } else {
                SetMouseMode(m_state.lastNavigationMode, FALSE);
                m_state.lastNavigationMode = kDIVMouseNone;
            }
        } else if (now->GetCategory() == kAnnCategoryText) {
            // The text box's active point picks the cursor; other values keep what
            // UpdateShapeHover set.
            switch (now->GetActivePoint()) {
            case 0:
            case 2:
                m_state.cursorState = 8;
                break;
            case 1:
            case 3:
                m_state.cursorState = 9;
                break;
            case 4:
                m_state.cursorState = 2;
                break;
            default:
                break;
            }
        }
    }
    // The hovered region is updated on every move, whatever the shape handling did.
    SetUsRegionAt(point, &DHI::HoveredRegion);
}

void CDicomImageView::DragSelectedShape(int x, int y, int lastX, int lastY) {
    const std::shared_ptr<CAnnShape> shape = SelectedShape();
    if (!shape) {
        return;
    }
    const DIVButtonState& b = m_input.Buttons();
    // A move that would take the shape out of its ultrasound region is dropped whole, so the shape
    // stays at its last valid place.
    if (!shape->IsWithinUSRegion(x, y, lastX, lastY, b.grabX, b.grabY)) {
        return;
    }
    if (shape->GetCategory() == kAnnCategoryText) {
        auto* text = dynamic_cast<CAnnShapeText*>(shape.get());
        if (text && text->IsEditorVisible()) {
            text->BeginEdit(1); // the editor follows the box
        }
    }
    // A new shape stays in the creating state, so ReleaseShapeClick still knows it and removes it
    // when no drag sized it.
    if (shape->GetState() != kAnnStateCreating) {
        shape->SetState(kAnnStateEditing);
    }
    // The rim rotates, a body hit moves by the pointer's delta, for example from (10,10) to (13,8)
    // an offset of (3,-2), and a point follows the pointer less the grab offset.
    if (shape->GetHitPart() == kAnnHitRim) {
        shape->Rotate(lastX, lastY, x, y);
    } else if (shape->GetActivePoint() < 0) {
        shape->Offset(x - lastX, y - lastY);
    } else {
        shape->TrackPoint(x - b.grabX, y - b.grabY);
    }
    shape->RedrawOtherViews(this);
    RedrawNow();
}

// --- Ends of the shapes ---

void CDicomImageView::FinishDrawnShape(CAnnShape& shape) {
    // The shape leaves the selection and drawing, so hover can pick it again, and its measurement
    // is taken from its final points.
    shape.SetState(kAnnStateNormal);
    shape.SetSelected(0);
    shape.SetDrawing(0);
    shape.UpdateMeasurement();
    shape.RedrawOtherViews(this);
}

void CDicomImageView::EndDrawnOutline(const std::shared_ptr<CAnnShape>& shape, int minCoords,
                                      bool dropLast) {
    // An outline with too few coordinates is removed rather than finished.
    if (shape->GetCoordCount() < minCoords) {
        RemoveShape(shape.get());
        return;
    }
    // The trailing point is the one that followed the pointer, not one the user placed.
    if (dropLast) {
        shape->RemoveLastPoint();
    }
    FinishDrawnShape(*shape);
}

bool CDicomImageView::FinishCobbAngle(CAnnShape& shape) {
    // Lines too close leave the angle drawing, and the release reports it unfinished.
    if (!CobbLinesApart(shape)) {
        return false;
    }
    // Cleared so that the finishing click is not taken as another click.
    m_input.Buttons().leftClick = FALSE;
    shape.SetState(kAnnStateNormal);
    shape.SetSelected(0);
    shape.SetDrawing(0);
    shape.UpdateMeasurement();
    SetMouseMode(m_state.lastNavigationMode, FALSE);
    shape.RedrawOtherViews(this);
    return true;
}

// Returns false only when a Cobb angle was finished here, true for every other case.
bool CDicomImageView::ReleaseShapeClick(const std::shared_ptr<CAnnShape>& selected, QPoint point) {
    (void)point;
    const int mode = m_state.mouseMode;
    if (selected) {
        // Magic wands and outlines or angles made by their own tool took their point on the press;
        // the release changes nothing.
        if (selected->GetCategory() == kAnnCategoryMagicWand || IsToolOutline(mode, *selected) ||
            (mode == kToolAngle && selected->GetKind() == kAnnKindAngle)) {
            return true; // the press already added the point
        }
        if (mode == kToolCobbAngle && selected->GetKind() == kAnnKindCobbAngle) {
            // At eight coordinates or fewer a drawing Cobb angle is still waiting for points.
            if (selected->IsDrawing() && selected->GetCoordCount() <= 8) {
                return true;
            }
            return !FinishCobbAngle(*selected);
        }
        // A shape still being created got no drag, so a plain click leaves no shape behind.
        if (selected->GetState() == kAnnStateCreating) {
            RemoveShape(selected.get());
        } else if (selected->GetCategory() == kAnnCategoryText &&
                   (selected->GetKind() == kAnnKindTextbox ||
                    selected->GetKind() == kAnnKindCallout)) {
            if (auto* text = dynamic_cast<CAnnShapeText*>(selected.get())) {
                text->BeginEdit(1);
            }
        }
    }
    // The other views heard of the fast mouse's window/level tool and hear of its end.
    SetMouseMode(m_state.lastNavigationMode, mode == kDIVMouseFastWindow ? TRUE : FALSE);
    m_state.lastNavigationMode = kDIVMouseNone;
    return true;
}

void CDicomImageView::ReleaseShapeDrag(const std::shared_ptr<CAnnShape>& selected, QPoint point) {
    const int mode = m_state.mouseMode;
    const float x = static_cast<float>(point.x());
    const float y = static_cast<float>(point.y());
    // The mode at release, not the shape's kind, picks the handling, so a shape grabbed under
    // another tool is finished by that tool's rules.
    switch (mode) {
    case kToolLine:
    case kToolArrow:
    case kToolLinear:
    case kToolLinearRegion:
    case kToolValue: {
        UpdateShapeHover(x, y);
        if (const std::shared_ptr<CAnnShape> shape = SelectedShape()) {
            shape->SetState(kAnnStateNormal);
            shape->RedrawOtherViews(this);
        }
        SetMouseMode(m_state.lastNavigationMode, FALSE);
        break;
    }
    case kToolPolyline:
    case kToolCurvedPolyline:
    case kToolPolygon:
    case kToolFreeFormArea:
        // Outlines go on taking points; only the other views are told when the outline is short or
        // no longer drawing.
        if (selected && (selected->GetCoordCount() < 4 || !BeingDrawn(*selected))) {
            selected->RedrawOtherViews(this);
        }
        break;
    case kToolEllipse: {
        // The release finishes the ellipse its drag made, wherever the pointer is: the corner
        // of a large one lies beyond the reach of its handles.
        const std::shared_ptr<CAnnShape> made =
            selected && selected->GetKind() == kAnnKindEllipse && selected->IsDrawing() ? selected
                                                                                        : nullptr;
        // Hover runs before the finish so that the cursor and selection match the release point.
        UpdateShapeHover(x, y);
        if (const std::shared_ptr<CAnnShape> shape = made ? made : SelectedShape()) {
            shape->SetState(kAnnStateNormal);
            shape->SetDrawing(0);
            shape->UpdateMeasurement();
            shape->RedrawOtherViews(this);
        }
        SetMouseMode(m_state.lastNavigationMode, FALSE);
        break;
    }
    case kToolText:
    case kToolCallout: {
        UpdateShapeHover(x, y);
        if (const std::shared_ptr<CAnnShape> shape = SelectedShape()) {
            if (auto* text = dynamic_cast<CAnnShapeText*>(shape.get())) {
                text->NormalizeBox();
                // A box too small after normalizing is replaced by a default box at its top-left
                // corner.
                if (!text->IsLargeEnough()) {
                    const QPointF corner = text->GetViewBox().topLeft();
                    text->SetDefaultBox(static_cast<int>(corner.x()), static_cast<int>(corner.y()));
                }
                // Editing starts only when the press that made the box asked for it.
                if (m_state.textEditing) {
                    text->BeginEdit(1);
                }
            }
            shape->SetState(kAnnStateNormal);
            shape->RedrawOtherViews(this);
        }
        m_state.pointer.rubberBand = RECT{0, 0, 0, 0};
        SetMouseMode(m_state.lastNavigationMode, FALSE);
        break;
    }
    case kToolCobbAngle:
        if (selected && selected->GetKind() == kAnnKindCobbAngle) {
            // A drag that drew the first line, at four coordinates or fewer, adds the two points
            // that start the second line; at ten or more the angle is finished without the spacing
            // test FinishCobbAngle makes.
            if (selected->GetCoordCount() <= 4 && BeingDrawn(*selected)) {
                if (auto* cobb = dynamic_cast<CAnnShapePolyline*>(selected.get())) {
                    cobb->AddPointAtView(point.x(), point.y());
                    cobb->AddPointAtView(point.x(), point.y());
                }
            } else if (selected->GetCoordCount() >= 10) {
                selected->SetState(kAnnStateNormal);
                selected->SetSelected(0);
                selected->SetDrawing(0);
                selected->UpdateMeasurement();
                SetMouseMode(m_state.lastNavigationMode, FALSE);
                selected->RedrawOtherViews(this);
            }
        }
        break;
    default:
        break;
    }
}
