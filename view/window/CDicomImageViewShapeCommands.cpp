// The context menu of CDicomImageView (opened on the right button's release) and the commands
// on the selected annotation shape that its shape menu offers. The commands act on the selected
// shape of the current item at the point where the menu was opened.
#include <algorithm>
#include <mutex>
#include <utility>

#include <QColorDialog>
#include <QMenu>

#include "platform/ModalDialog.h"
#include "view/DIVModule.h"
#include "view/shapes/CAnnShape.h"
#include "view/shapes/CAnnShapeMultiline.h"
#include "view/shapes/CAnnShapePolyline.h"
#include "view/shapes/CAnnShapeText.h"
#include "view/shapes/CCalibrationDlg.h"
#include "view/stack/DIVStackItem.h"
#include "view/window/CDicomImageView.h"
#include "view/window/DIVFrame.h"
#include "view/window/DIVMenuBuilder.h"
#include "view/window/DIVPopupMenu.h"
#include "view/window/DIVProcessors.h"

namespace {

// Runs the menu through the seam; the command id of the item chosen, 0 for none.
UINT TrackMenu(QMenu& menu, QPoint globalPoint) {
    const QAction* chosen = DIVTrackPopupMenu(menu, globalPoint);
    return chosen && chosen->isEnabled() ? chosen->data().toUInt() : 0;
}

} // namespace

void CDicomImageView::OnContextMenu(QPoint point) {
    DIVButtonState& b = m_input.Buttons();
    // A right button that just finished a shape, or that was dragged, opens nothing; the next
    // right click does.
    if (!b.contextMenuAllowed) {
        b.rightClick = TRUE;
        b.contextMenuAllowed = TRUE;
        return;
    }
    if (!b.rightClick) {
        b.rightClick = TRUE;
        return;
    }
    if (!m_pShownImage) {
        return;
    }
    m_contextMenuPoint = point;
    const std::shared_ptr<CAnnShape> selected = ShownSelectedShape();
    const DIVMenuBuilder builder;
    QMenu menu(this);
    if (selected) {
        int index = -1;
        if (selected->IsDrawing() ||
            !selected->HitTestPart(static_cast<float>(point.x()), static_cast<float>(point.y()),
                                   &index)) {
            return; // beside the selected shape there is no menu at all
        }
        selected->SetSelectedSegment(-1);
        builder.BuildShapeMenu(menu, *this, *selected);
    } else {
        builder.BuildContextMenu(menu, *this);
    }
    if (m_contextMenuHook) {
        m_contextMenuHook(point);
    }
    // The arrow shows over the menu; a menu closed without a command leaves the tool's
    // cursor as it was.
    const int cursorState = std::exchange(m_state.cursorState, 0);
    const UINT command = TrackMenu(menu, mapToGlobal(point));
    // Other views of the image may have painted while the menu was open, leaving the shapes
    // laid out as they show them; the command works at the point clicked here.
    LayOutShapesAgain();
    if (command != 0) {
        OnContextCommand(command);
        LayOutShapesAgain(); // likewise after a dialog the command ran
    } else {
        m_state.cursorState = cursorState;
    }
}

// --- Shape commands ---

void CDicomImageView::RedrawWithItemViews() {
    RedrawNow();
    if (const std::shared_ptr<DIVStackItem> item = m_stack.GetCurrentItem()) {
        item->RedrawViews(this);
    }
}

bool CDicomImageView::RunShapeCommand(UINT id) {
    switch (id) {
    case kDIVCmdSaveAnnotations:
    case kDIVCmdSaveOrientation:
    case kDIVCmdSaveBoth:
        if (m_pFrame) {
            m_pFrame->SaveAnnotations(id != kDIVCmdSaveOrientation ? TRUE : FALSE,
                                      id != kDIVCmdSaveAnnotations ? TRUE : FALSE);
        }
        return false;
    case kDIVCmdRemoveGuideLine:
        RemoveGuideLine();
        return false;
    case kDIVCmdInsertPoint:
        InsertPoint();
        return false;
    case kDIVCmdRemovePoint:
        RemovePoint();
        return false;
    case kDIVCmdDeleteShape:
        DeleteSelectedShape();
        return false;
    case kDIVCmdDeleteUnsaved:
        DeleteUnsavedShapes();
        return false;
    case kDIVCmdCurved:
    case kDIVCmdLines:
        SetSelectedShapeCurved(id == kDIVCmdCurved ? TRUE : FALSE);
        return false;
    case kDIVCmdChangeColor:
        ChangeShapeColor();
        return false;
    case kDIVCmdBringToFront:
    case kDIVCmdSendToBack:
        ChangeShapeOrder(id);
        return false;
    case kDIVCmdShowInOtherViews:
        ShowShapeInOtherViews();
        return false;
    case kDIVCmdHideInThisView:
        HideShapeInThisView();
        return false;
    case kDIVCmdCalibrate:
        CalibrateSelectedShape();
        return true;
    case kDIVCmdAddParallelLine:
        AddGuideLine(kAnnMultilineParallel);
        return true;
    case kDIVCmdAddPerpendicularLine:
        AddGuideLine(kAnnMultilinePerpendicular);
        return true;
    default:
        return false;
    }
}

void CDicomImageView::RemoveGuideLine() {
    const std::shared_ptr<CAnnShape> shape = SelectedShape();
    if (auto* lines = dynamic_cast<CAnnShapeMultiline*>(shape.get())) {
        lines->RemoveLineAtView(m_contextMenuPoint.x(), m_contextMenuPoint.y());
        RedrawWithItemViews();
    }
}

void CDicomImageView::AddGuideLine(int lineKind) {
    const std::shared_ptr<CAnnShape> shape = SelectedShape();
    auto* lines = dynamic_cast<CAnnShapeMultiline*>(shape.get());
    if (!lines) {
        return;
    }
    lines->AddLineAtView(m_contextMenuPoint.x(), m_contextMenuPoint.y());
    const auto mode = static_cast<DIVMouseMode>(lineKind == kAnnMultilineParallel ? 11 : 12);
    m_state.lastNavigationMode = mode;
    SetMouseMode(mode, TRUE);
    lines->SetMode(lineKind);
    // The new line follows the pointer: the tool's own processor gives way to one bound to
    // this shape.
    m_input.SetProcessor(std::make_unique<DIVEvtMultilineProcessor>(this, shape, lineKind));
    RedrawWithItemViews();
}

void CDicomImageView::InsertPoint() {
    if (const std::shared_ptr<CAnnShape> shape = SelectedShape()) {
        shape->InsertPointAtView(m_contextMenuPoint.x(), m_contextMenuPoint.y());
        RedrawWithItemViews();
    }
}

void CDicomImageView::RemovePoint() {
    if (const std::shared_ptr<CAnnShape> shape = SelectedShape()) {
        shape->RemoveActivePoint();
        RedrawWithItemViews();
    }
}

void CDicomImageView::SetSelectedShapeCurved(BOOL curved) {
    if (const std::shared_ptr<CAnnShape> shape = SelectedShape()) {
        shape->SetCurved(curved ? 1 : 0);
        shape->UpdateMeasurement();
        RedrawWithItemViews();
    }
}

void CDicomImageView::DeleteSelectedShape() {
    const std::shared_ptr<DIVStackItem> item = m_stack.GetCurrentItem();
    const std::shared_ptr<CAnnShape> shape = SelectedShape();
    if (!item || !shape) {
        return;
    }
    RemoveShape(item, shape.get());
    RedrawNow();
}

void CDicomImageView::DeleteUnsavedShapes() {
    const std::shared_ptr<DIVStackItem> item = m_stack.GetCurrentItem();
    if (!item || !SelectedShape()) {
        return;
    }
    {
        std::lock_guard frameLock(g_FrameLock);
        DeleteModifiedAnnShapes(item->m_annShapes);
    }
    RedrawWithItemViews();
}

void CDicomImageView::ChangeShapeOrder(UINT id) {
    const std::shared_ptr<DIVStackItem> item = m_stack.GetCurrentItem();
    const std::shared_ptr<CAnnShape> shape = SelectedShape();
    if (!item || !shape) {
        return;
    }
    {
        std::lock_guard frameLock(g_FrameLock);
        DIVAnnShapeList& shapes = item->m_annShapes;
        const auto found = std::find(shapes.begin(), shapes.end(), shape);
        const int index = static_cast<int>(found - shapes.begin());
        if (id == kDIVCmdBringToFront) {
            BringAnnShapeToFront(shapes, index);
        } else {
            SendAnnShapeToBack(shapes, index);
        }
    }
    RedrawWithItemViews();
}

void CDicomImageView::ChangeShapeColor() {
    const std::shared_ptr<CAnnShape> shape = SelectedShape();
    if (!shape) {
        return;
    }
    QColorDialog dialog(shape->GetColor(), this);
    if (RunModalDialog(dialog) != QDialog::Accepted) {
        RedrawNow(); // the dialog's closing asked for a paint that may not reach the screen
        return;
    }
    QColor colour = dialog.selectedColor();
    colour.setAlpha(255);
    shape->SetColor(colour);
    shape->SetState(kAnnStateNormal);
    RedrawNow();
    shape->RedrawOtherViews(this);
}

void CDicomImageView::ShowShapeInOtherViews() {
    const std::shared_ptr<CAnnShape> shape = SelectedShape();
    if (!shape) {
        return;
    }
    std::vector<QWidget*> others;
    for (const auto& [other, shown] : shape->GetViewMap()) {
        if (other && other.data() != this) {
            others.push_back(other.data());
        }
    }
    shape->SetState(kAnnStateNormal);
    for (QWidget* other : others) {
        shape->SetViewVisibility(other, 1);
    }
    RedrawNow();
    shape->RedrawOtherViews(this);
}

void CDicomImageView::HideShapeInThisView() {
    const std::shared_ptr<CAnnShape> shape = SelectedShape();
    if (!shape) {
        return;
    }
    shape->SetViewVisibility(this, 0);
    if (auto* text = dynamic_cast<CAnnShapeText*>(shape.get()); text && text->IsEditorVisible()) {
        text->BeginEdit(1);
    }
    shape->SetState(kAnnStateNormal);
    RedrawNow();
    shape->RedrawOtherViews(this); // they showed it hovered
}

void CDicomImageView::CalibrateSelectedShape() {
    DIVCalibrateStack(m_stack, this); // redraws the item's views and this one
}
