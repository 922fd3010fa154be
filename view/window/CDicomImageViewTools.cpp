// The image view's tools and cursors, its activation and focus, and the Qt events that become
// the calls of its input handlers.
#include <QFocusEvent>
#include <QKeyEvent>
#include <QMouseEvent>
#include <QWheelEvent>

#include "platform/MessageBox.h"
#include "view/DIVModule.h"
#include "view/DIVStrings.h"
#include "view/DIVSyncEvent.h"
#include "view/IDicomImageViewerContainer.h"
#include "view/stack/DIVStackItem.h"
#include "view/window/CDicomImageView.h"
#include "view/window/DIVEventProcessor.h"
#include "view/window/DIVFrame.h"
#include "view/window/DIVToolTable.h"

namespace {

// The index of a cursor resource in the module's cursor list; 0 (the arrow) when not listed.
int CursorIndexOf(int resourceId) {
    for (int i = 0; i < kDIVCursorCount; ++i) {
        if (DIVCursorResourceId(i) == resourceId) {
            return i;
        }
    }
    return 0;
}

QCursor CursorOf(int id) {
    switch (id) {
    case -5:
        return QCursor(Qt::SizeAllCursor);
    case -6:
        return QCursor(Qt::SizeVerCursor);
    case -7:
        return QCursor(Qt::SizeHorCursor);
    case -8:
        return QCursor(Qt::SizeFDiagCursor);
    case -9:
        return QCursor(Qt::SizeBDiagCursor);
    default:
        return id > 0 ? DIVGetCursor(CursorIndexOf(id)) : QCursor(Qt::ArrowCursor);
    }
}

UINT FlagsOf(Qt::MouseButtons buttons, Qt::KeyboardModifiers modifiers) {
    UINT flags = 0;
    if (buttons & Qt::LeftButton) {
        flags |= kDIVMkLButton;
    }
    if (buttons & Qt::RightButton) {
        flags |= kDIVMkRButton;
    }
    if (buttons & Qt::MiddleButton) {
        flags |= kDIVMkMButton;
    }
    if (modifiers & Qt::ShiftModifier) {
        flags |= kDIVMkShift;
    }
    if (modifiers & Qt::ControlModifier) {
        flags |= kDIVMkControl;
    }
    return flags;
}

// The fast mouse's tools that a held button selects for the length of its press.
bool IsTemporaryTool(DIVMouseMode mode) {
    return mode == kDIVMouseFastPan || mode == kDIVMouseFastWindow ||
           mode == kDIVMouseFastMagnifier;
}

} // namespace

// --- Tools ---

void CDicomImageView::EndDrawingForTool(DIVMouseMode mode) {
    if (mode == kDIVMouseNone) {
        mode = m_state.defaultMode != kDIVMouseNone ? m_state.defaultMode : kDIVDefaultMouseMode;
    }
    // A tool a button holds for the length of its press leaves a drawing going, and so does the
    // return from it to the tool that drew the shape; a return to any other tool ends it.
    if (mode == m_state.mouseMode || IsTemporaryTool(mode) ||
        (IsTemporaryTool(m_state.mouseMode) && mode == m_drawnShapeTool)) {
        return;
    }
    EndShapeBeingDrawn(m_stack.GetCurrentItem());
}

void CDicomImageView::SetMouseMode(DIVMouseMode mode, BOOL notify) {
    if (mode == kDIVMouseNone) {
        mode = m_state.defaultMode != kDIVMouseNone ? m_state.defaultMode : kDIVDefaultMouseMode;
    }
    // A tool the user turns to ends the shape still taking points; a mode set without telling
    // the other views is the view's own bookkeeping, or a choice they were told of.
    if (notify) {
        EndDrawingForTool(mode);
    }
    m_state.mouseMode = mode;
    m_state.ResetToolFlags();
    m_state.toolFlags[kDIVToolFlagDefault] = 0;
    m_input.SetProcessor(nullptr);

    const DIVToolEntry entry = DIVLookupTool(mode, m_stack.GetItemCount() > 1);
    SetToolCursor(entry.cursorId);
    m_state.cursorState = entry.cursorState;
    if (entry.toolFlag != kDIVNoToolFlag) {
        m_state.toolFlags[static_cast<std::size_t>(entry.toolFlag)] = 1;
    }
    if (entry.navigation) {
        m_state.lastNavigationMode = mode;
    }
    m_input.SetProcessor(DIVCreateProcessor(entry, this));
    if (entry.unavailable) {
        platform::ShowMessageBox(DIVLoadString(res::kIdsDivToolNotAvailable), CString(), MB_OK);
    }
    if (notify) {
        DIVSyncEvent event;
        event.sender = SelfInterface();
        event.kind = DIVSyncEvent::kMouseMode;
        event.mode = mode;
        ReportViewEvent(&event, TRUE);
    }
}

void CDicomImageView::RestoreDefaultTool() {
    // The release of the press that got here selects the last navigation mode: make it the
    // default tool too, so that the press's own tool does not come back.
    m_state.lastNavigationMode = m_state.defaultMode;
    SetMouseMode(m_state.defaultMode, TRUE);
}

void CDicomImageView::SetToolCursor(int id) {
    m_input.SetCursorId(id);
    setCursor(CursorOf(id));
}

BOOL CDicomImageView::OnSetCursor() {
    const int id = DIVCursorOfState(m_state.cursorState);
    if (id == 0) {
        unsetCursor();
        return FALSE;
    }
    setCursor(CursorOf(id));
    return TRUE;
}

// --- Activation and playback ---

void CDicomImageView::Activate() {
    if (m_state.active) {
        return;
    }
    m_state.active = TRUE;
    ShowStackImage(-1);
    RedrawNow();
    if (m_pContainer) {
        m_pContainer->UpdateFrameCaption(SelfInterface());
    }
}

void CDicomImageView::StopPlaybackAndActivate() {
    if (m_pFrame) {
        m_pFrame->StopCineAndAnimation();
    } else {
        StopCine();
    }
    setFocus(Qt::MouseFocusReason);
    Activate();
}

BOOL CDicomImageView::IsCurrentImageColor() const {
    const std::shared_ptr<DIVStackItem> item = m_stack.GetCurrentItem();
    if (!item) {
        return FALSE;
    }
    const CString& photometric = item->m_dhi.PhotometricInterpretation;
    return !photometric.IsEmpty() && photometric.Left(10) != "MONOCHROME" ? TRUE : FALSE;
}

// --- Key release, focus, leaving ---

void CDicomImageView::OnKeyUp(int key) {
    if (m_pShownImage && key == Qt::Key_Control && m_state.mouseMode == kDIVMouseFast) {
        SetToolCursor(m_stack.GetItemCount() > 1 ? 60612 : 60613);
    }
}

void CDicomImageView::OnSetFocus() {
    m_input.SetFocus(TRUE);
    DIVSyncEvent event;
    event.sender = SelfInterface();
    event.kind = DIVSyncEvent::kFocus;
    ReportViewEvent(&event, TRUE);
    Redraw();
}

void CDicomImageView::OnKillFocus() {
    m_input.SetFocus(FALSE);
    Redraw();
}

void CDicomImageView::OnMouseLeave() {
    m_input.Buttons().mouseInside = FALSE;
    Redraw();
}

// --- Qt events ---

void CDicomImageView::mousePressEvent(QMouseEvent* event) {
    const UINT flags = FlagsOf(event->buttons(), event->modifiers());
    const QPoint point = event->position().toPoint();
    MapShapesForInput();
    EndEditorsMissedBy(point, event->button());
    switch (event->button()) {
    case Qt::LeftButton:
        OnLButtonDown(flags, point);
        break;
    case Qt::RightButton:
        OnRButtonDown(flags, point);
        break;
    case Qt::MiddleButton:
        OnMButtonDown(flags, point);
        break;
    default:
        break;
    }
    event->accept();
}

void CDicomImageView::mouseReleaseEvent(QMouseEvent* event) {
    const UINT flags = FlagsOf(event->buttons(), event->modifiers());
    const QPoint point = event->position().toPoint();
    MapShapesForInput();
    switch (event->button()) {
    case Qt::LeftButton:
        OnLButtonUp(flags, point);
        break;
    case Qt::RightButton:
        OnRButtonUp(flags, point);
        EndEditorsOnRelease();
        break;
    case Qt::MiddleButton:
        OnMButtonUp(flags, point);
        break;
    default:
        break;
    }
    event->accept();
}

void CDicomImageView::mouseDoubleClickEvent(QMouseEvent* event) {
    // The second press of a double click arrives here only, after Qt handed the view the
    // focus: an editor the first click kept open ends its editing.
    EndEditorsWithoutKeys();
    MapShapesForInput();
    if (event->button() == Qt::LeftButton) {
        OnLButtonDblClk(FlagsOf(event->buttons(), event->modifiers()), event->position().toPoint());
    }
    event->accept();
}

void CDicomImageView::mouseMoveEvent(QMouseEvent* event) {
    MapShapesForInput();
    OnMouseMove(FlagsOf(event->buttons(), event->modifiers()), event->position().toPoint());
    // While no button holds the mouse, the pointer shows the cursor of the state the move left
    // (a hover over a shape's part, the tool selected again); a drag keeps the cursor it has.
    if (event->buttons() == Qt::NoButton) {
        OnSetCursor();
    }
    event->accept();
}

void CDicomImageView::wheelEvent(QWheelEvent* event) {
    OnMouseWheel(FlagsOf(event->buttons(), event->modifiers()), event->angleDelta().y(),
                 event->globalPosition().toPoint());
    event->accept();
}

void CDicomImageView::keyPressEvent(QKeyEvent* event) {
    OnKeyDown(event->key());
    QWidget::keyPressEvent(event);
}

void CDicomImageView::keyReleaseEvent(QKeyEvent* event) {
    OnKeyUp(event->key());
    QWidget::keyReleaseEvent(event);
}

void CDicomImageView::focusInEvent(QFocusEvent* event) {
    QWidget::focusInEvent(event);
    if (event->reason() == Qt::ActiveWindowFocusReason) {
        // The program's window became active again and hands the focus back to the view that
        // had it: the other views dropped theirs when it was taken, so nothing is reported.
        m_input.SetFocus(TRUE);
        Redraw();
        return;
    }
    OnSetFocus();
}

void CDicomImageView::focusOutEvent(QFocusEvent* event) {
    QWidget::focusOutEvent(event);
    OnKillFocus();
}

void CDicomImageView::leaveEvent(QEvent* event) {
    OnMouseLeave();
    QWidget::leaveEvent(event);
}
