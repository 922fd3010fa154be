// CDicomImageView: the window in which one image stack is shown. It lives in its DIVFrame,
// owns the stack, takes the stack's messages from the loaders, turns the stack's current item
// into the image it displays and reports to its container. Its display state is a
// DIVViewState; painting computes a DIVViewLayout from it and draws that with DIVViewPainter;
// the mouse and keyboard handling is its DIVViewInput.
//
// User-interface thread only, except AddImage, which the host's loader threads call.
#pragma once

#include <array>
#include <atomic>
#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <vector>

#include <QImage>
#include <QPointer>
#include <QRect>
#include <QWidget>

#include "platform/CString.h"
#include "platform/Messages.h"
#include "platform/WinTypes.h"
#include "view/DIVViewSettings.h"
#include "view/IDicomImageView.h"
#include "view/render/DIVDisplayGeometry.h"
#include "view/shapes/IDIVShapeHost.h"
#include "view/stack/DHI.h"
#include "view/stack/DIVStack.h"
#include "view/stack/DIVStackNotice.h"
#include "view/window/DIVViewInput.h"
#include "view/window/DIVViewLayout.h"
#include "view/window/DIVViewPainter.h"
#include "view/window/DIVViewState.h"

class CAnnShape;
class CAnnShapeText;
class CTextEdit;
class CMultiframeCtrlBar;
class DIVCheckButton;
class DicomImage;
class DIVFrame;
class DIVStackItem;
class IContainerData;
class IDicomImageViewerContainer;
class IImageData;
class QPainter;
class QTimer;
struct DIVSyncEvent;

// The shortest time between two repaints that a loading stack's messages cause.
inline constexpr int kDIVLoadRepaintMs = 20;

// What ShowItem did.
enum class DIVShowItemResult : int {
    kShown = 0,  // the item's current frame is shown (or the view emptied when it has none)
    kNoItem = 5, // no item was given
};

class CDicomImageView : public QWidget, public platform::MessageTarget, public IDIVShapeHost {
public:
    // A child of frame, filling it until the frame lays it out.
    explicit CDicomImageView(DIVFrame* frame);
    // Stops and clears the stack (waiting for its loaders).
    ~CDicomImageView() override;

    // --- Loading (IDicomImageView) ---
    // The message drawn in the middle; with clear and an image shown, the view is emptied
    // first (loaders stopped and waited for outside g_StackLock).
    void ShowMessage(const CString& text, BOOL clear);
    // Stops loading, prepares the stack for one image of item, shows the message.
    void SetItem(const IContainerData* item, BOOL clear, const CString& message);
    // Replaces the stack by that one image; an image without file empties the view and shows
    // the message.
    void ShowImage(const IImageData* image, const CString& message);
    // Prepares the stack for item with one image (expected count 0) and starts its loader.
    int LoadImage(const IContainerData* item, const IImageData* image, BOOL clear,
                  const CString& message);
    // Stops loading, empties the stack, keeps a copy of item and the expected count.
    void PrepareStack(const IContainerData* item, int expectedCount);
    // Appends one image (copied) under g_StackLock. Any thread.
    void AddImage(const IImageData* image);

    // --- Showing ---
    // Makes the item's current frame the shown image.
    DIVShowItemResult ShowItem(const std::shared_ptr<DIVStackItem>& item);
    // Turns the new shown image as the presentation state and the view ask, places it (fitted
    // when it was never placed), windows it and renders it for painting.
    void PrepareDisplayImage(DIVStackItem* item);
    // The display bitmap of image with the view's window (monochrome: the window set on the
    // image); null for no image or when no pixels can be made.
    QImage CreateDisplayBitmap(DicomImage* image);
    // Renders image into bitmap (a "memory DC"), reusing its memory when the size is the same;
    // bitmap becomes null when nothing can be rendered.
    void RenderToMemoryDC(QImage& bitmap, DicomImage* image);
    // Sets the window on the shown and scaled images (monochrome) and renders them again; the
    // view's window settings are the caller's (colour images are converted with them). A new
    // window ends the current item's VOI LUT choice.
    void ApplyWindow(double center, double width);
    // Shows the current image through the file's VOI LUT of that index (monochrome images,
    // index below the image's count), which becomes the current item's choice: its frames, the
    // magnifier and the menu show that LUT until a new window ends the choice.
    void ApplyVoiLut(int index);
    // Links item's reference lines to stack: when both current items exist and share a frame
    // of reference, and this view's current item is a CT or MR image with an orientation.
    void LinkReferenceStack(DIVStack* stack);
    void ResetState();
    void StopAndReset();
    void StopCine();

    // --- Navigation and view commands ---
    // Stops loading and the animation and empties the stack and the view. Returns 0.
    int Clear();
    void SetActive(BOOL active);
    // Shows stack image index (wrapping or clamped); returns the index shown.
    int GoToImage(int index);
    // Shows frame index of the current item; returns the index, 0 without a decoded image.
    int ShowFrame(int index);
    // Stack images when more than one image was expected, else the current item's frames.
    int GetPositionCount() const;
    // Shows stack image index and reports it; -1 shows the current item again at the position
    // it has (its place in the stack, or for one image the item's frame).
    void ShowStackImage(int index);
    BOOL IsMultiFrameItem(int index) const;
    // Hands the current multi-frame item to the cine bar to play once in direction.
    void StartItemCine(int direction);
    // The cine bar, made (hidden) on first use; a child of the view.
    CMultiframeCtrlBar* CineBar();
    // Binds the cine bar to an item of more than one frame and shows it centred at the
    // bottom; hides it for any other item.
    void ShowCineBarFor(const std::shared_ptr<DIVStackItem>& item);
    // Puts the cine bar at the bottom centre of the view (when it is bound and on resizes;
    // a bar the user dragged elsewhere stays there otherwise).
    void PlaceCineBar();
    // Hands an event to the container (when there is one).
    void ReportViewEvent(DIVSyncEvent* event, BOOL force);

    // --- View commands and synchronisation (each reports to the other views with notify) ---
    // Fits the shown image into the client less the fit margin (fitMode non-zero: never
    // enlarged); nothing when that area is empty.
    int ZoomToFit(int fitMode, BOOL notify);
    // Placement, zoom, window and orientation back to the first image's.
    int Reset(BOOL notify);
    // Zoom to percent of the image's size; a percent of 0 or less is ignored.
    int SetZoom(int percent, BOOL notify);
    int Invert(BOOL notify);
    // direction 0: a quarter turn clockwise, 1: counter-clockwise, 2: a half turn.
    int Rotate(int direction, BOOL notify);
    void FlipVertical(BOOL notify);
    void FlipHorizontal(BOOL notify);
    int AutoWindowLevel(BOOL notify);
    // Applies another view's event (ignores the view's own and, without an image, force 0).
    int OnViewEvent(DIVSyncEvent* event, BOOL force);
    // The context menu's commands.
    void OnContextCommand(UINT id);
    // The link button: links the stack by slice location with the other views, or unlinks it.
    void OnLinkButton();
    // Shows the item of the stack nearest to reference's slice location (linked views only).
    void GoToLinkedSlice(const DIVStackItem* reference);
    BOOL IsLinked() const { return m_stack.IsLinked() ? TRUE : FALSE; }
    // The stack-link button (a child window, hidden until a stack of two or more items loads).
    DIVCheckButton* LinkButton() const { return m_pLinkButton; }
    // The live zoom of a drag by factor about the window point (anchorX, anchorY).
    void PreviewZoom(double factor, int anchorX, int anchorY);
    // Commits a zoom by factor (keepVisible: a part of the image stays in the client).
    void ApplyZoom(double factor, BOOL keepVisible);

    // --- Geometry (item null: the current item) ---
    // Image pixel position of item's decoded image (the shown image when it has none) to
    // window position, and back.
    DIVPointF ImageToView(const DIVStackItem* item, float x, float y) const;
    DIVPointF ViewToImage(const DIVStackItem* item, float x, float y) const;
    // The window rectangle of ultrasound region index of the current item; (-1, -1, -1, -1)
    // without a current item or for an index outside its regions.
    RECT GetUsRegionRect(int index) const;
    // The orientation the shown image is drawn with (presentation state, then view).
    DIVDisplayOrientation DisplayOrientation(const DIVStackItem* item) const;

    // --- Painting (all into the back buffer) ---
    // Computes the layout of the view as it is now (keeping the error text it finds) and
    // paints it into the back buffer; returns the buffer.
    const QImage& PaintBackBuffer();
    // The layout of the last paint: what hit-testing reads (legend rectangles, rulers).
    const DIVViewLayout& Layout() const { return m_layout; }
    // The layout of the view as it is now, and the pictures it places.
    DIVViewLayout ComputeLayout() const;
    DIVViewPicture MakePicture();
    // The rendered copies: the shown image at its own size (zoom above 1) and the scaled image
    // at the displayed size (zoom 1 or below); null when not in use.
    const QImage& FullSizeBitmap() const { return m_fullBitmap; }
    const QImage& ScaledBitmap() const;
    DicomImage* ScaledImage() const { return m_pScaledImage.get(); }

    // --- Printing and the clipboard ---
    // Prints the view on one page through the print dialog; 1 when a page was printed, else 0.
    int PrintImage();
    // Copies the back buffer, stretched, to rect on painter.
    void PrintBackBuffer(QPainter& painter, const QRect& rect);
    // Puts the view's picture on the clipboard; 1 when done, else 0.
    int CopyToClipboard();

    // The mouse and keyboard handling, and the display state it changes.
    DIVViewInput& Input() { return m_input; }
    const DIVViewState& State() const { return m_state; }
    // Computes the values of one legend array for every item of the stack.
    void ComputeLegendValues(const std::vector<IDicomImageView::LegendElem>& legend);

    // --- Tools and mouse input (CDicomImageViewInput.cpp) ---
    // Selects a tool by the tool table (mode 0: the default mode); with notify a shape still
    // taking points ends first (EndDrawingForTool) and every other view of the container
    // follows through a kind-2 event.
    void SetMouseMode(DIVMouseMode mode, BOOL notify);
    // Before the view turns to tool mode: a shape still taking points ends as Escape ends it,
    // unless mode is the current tool, mode is one a button holds for its press, or the view
    // comes back from such a tool to the tool that drew the shape.
    void EndDrawingForTool(DIVMouseMode mode);
    // The last navigation mode becomes the default mode, which is selected with notify.
    void RestoreDefaultTool();
    // Shows a cursor (a resource id, 0 for the arrow, negative for a system cursor) without
    // changing the cursor state.
    void SetToolCursor(int id);
    // Shows the cursor of the cursor state; FALSE for the states the arrow answers.
    BOOL OnSetCursor();
    // Makes the view the active one (nothing when it is already).
    void Activate();
    // Stops the cine bar and the frame's stack animation, takes the focus and activates.
    void StopPlaybackAndActivate();
    // The drags of the tools, in window pixels.
    void DragWindowLevel(int x, int y, int lastX, int lastY);
    void DragRubberBand(int x, int y);
    void DragZoom(int x, int y, int lastX, int lastY, int downX, int downY);
    void DragPan(int x, int y);
    void MoveMagnifier(int x, int y);
    // A move without a button: the hover over shapes, and the tool kept selected.
    void TrackHover(UINT flags, QPoint point);
    void StartWheelIndicator();
    void EndWheelIndicator();
    // The current item's header says the image is not monochrome.
    BOOL IsCurrentImageColor() const;
    // The handlers of the window's input; flags are MK_* key and button flags.
    void OnLButtonDown(UINT flags, QPoint point);
    void OnLButtonUp(UINT flags, QPoint point);
    void OnLButtonDblClk(UINT flags, QPoint point);
    void OnRButtonDown(UINT flags, QPoint point);
    void OnRButtonUp(UINT flags, QPoint point);
    void OnMButtonDown(UINT flags, QPoint point);
    void OnMButtonUp(UINT flags, QPoint point);
    void OnMouseMove(UINT flags, QPoint point);
    void OnMouseWheel(UINT flags, int delta, QPoint screenPoint);
    void OnMouseLeave();
    void OnKeyDown(int key);
    void OnKeyUp(int key);
    void OnSetFocus();
    void OnKillFocus();
    // The right-button release that the menu opens from; the menu itself is the hook's.
    void OnContextMenu(QPoint point);
    using ContextMenuHook = std::function<void(QPoint point)>;
    void SetContextMenuHook(ContextMenuHook hook) { m_contextMenuHook = std::move(hook); }

    // --- The shape menu's commands (CDicomImageViewShapeCommands.cpp) ---
    // Each acts on the selected shape of the current item (nothing without one) at the point
    // the context menu was opened at, in client coordinates.
    QPoint ContextMenuPoint() const { return m_contextMenuPoint; }
    // Runs a shape or save command of the context menu (others do nothing); true when the
    // command chose the tool itself, false when the views go back to the default tool.
    bool RunShapeCommand(UINT id);
    void RemoveGuideLine();
    // lineKind 1: a parallel line, 2: a perpendicular one, drawn from the nearest line.
    void AddGuideLine(int lineKind);
    void InsertPoint();
    void RemovePoint();
    void SetSelectedShapeCurved(BOOL curved);
    void DeleteSelectedShape();
    void DeleteUnsavedShapes();
    // id 60411: to the front, 60412: to the back.
    void ChangeShapeOrder(UINT id);
    void ChangeShapeColor();
    void ShowShapeInOtherViews();
    void HideShapeInThisView();
    // The calibration dialog on the selected distance (CT and MR: the whole stack).
    void CalibrateSelectedShape();

    // --- Drawing and editing shapes with the mouse (CDicomImageViewShapes.cpp) ---
    // The left-button action at a point: the grabbed shape's, the processor's or the tool's.
    void StartMouseAction(QPoint point);
    // The selected shape of the current item, now being edited (state 2), with the grab offset
    // stored; null when none is selected.
    std::shared_ptr<CAnnShape> GrabSelectedShape(QPoint point);
    // Hover test over the current item's unsaved shapes, last drawn first: the shape hit
    // becomes the only selected one. The other views of every shape whose look changed are
    // redrawn.
    void UpdateShapeHover(float x, float y);
    // Moves the selected shape, or its grabbed point, by a pointer move from last to (x, y).
    void DragSelectedShape(int x, int y, int lastX, int lastY);
    // The first selected shape of the current item; null for none.
    std::shared_ptr<CAnnShape> SelectedShape() const;
    // The selected shape when this view shows it: the one the view's pointer acts on. A shape
    // hidden in this view is neither hovered, grabbed nor given a menu here.
    std::shared_ptr<CAnnShape> ShownSelectedShape() const;
    // Ends the text editing of the current item's shapes.
    void EndTextEditing();
    // Ends the text editing of item's shapes: typed texts are kept, empty boxes dropped, and
    // every shape of item but one being drawn is deselected. Nothing for a null item.
    void EndTextEditing(const std::shared_ptr<DIVStackItem>& item);
    // The shape of item that this view started and that is still taking points (polyline,
    // polygon, angle, Cobb angle) ends as Escape ends it: an angle is removed, an outline keeps
    // the points clicked or is removed with too few; an ellipse still being dragged is finished.
    // The views that showed it are redrawn. False when none was being drawn.
    bool EndShapeBeingDrawn(const std::shared_ptr<DIVStackItem>& item);
    // A shape this view started on its current image is still taking points.
    bool IsDrawingShape() const;
    // Shows shape in item's views and appends it to item's shapes.
    void AppendShape(const std::shared_ptr<DIVStackItem>& item,
                     const std::shared_ptr<CAnnShape>& shape);
    // Removes shape from the current item's shapes (deleting it unless held elsewhere) and
    // redraws at once the other views that showed it; this view is the caller's to redraw.
    // False when it is not listed there.
    bool RemoveShape(const CAnnShape* shape);
    // The same for item's shapes.
    bool RemoveShape(const std::shared_ptr<DIVStackItem>& item, const CAnnShape* shape);
    void SetCursorState(int state) { m_state.cursorState = state; }
    // Where the last mouse move was, in window pixels.
    POINT LastPoint() const { return m_input.Buttons().last; }

    // --- Accessors ---
    DIVStack& Stack() { return m_stack; }
    const DIVStack& Stack() const { return m_stack; }
    DIVViewSettings& Settings() { return m_state.settings; }
    BOOL IsLoading() const { return m_bLoading.load(); }
    BOOL IsEmpty() const { return m_pShownImage ? FALSE : TRUE; }
    BOOL IsActive() const { return m_state.active; }
    int GetPosition() const { return m_state.position; }
    void SetWrapAround(BOOL wrap) { m_state.wrapAround = wrap; }
    BOOL GetWrapAround() const { return m_state.wrapAround; }
    void SetBackgroundColor(COLORREF color) { m_state.background = color; }
    DIVMouseMode GetMouseMode() const { return m_state.mouseMode; }
    void SetContainer(IDicomImageViewerContainer* container) { m_pContainer = container; }
    IDicomImageViewerContainer* GetContainer() const { return m_pContainer; }
    DicomImage* ShownImage() const { return m_pShownImage.get(); }
    // The view's own interface (its frame).
    IDicomImageView* SelfInterface() const;
    DIVFrame* Frame() const { return m_pFrame; }

    // Tests: called after each stack message this view has handled (not after dropped ones).
    using StackMessageObserver = std::function<void(UINT message, const DIVStackNotice& notice)>;
    void SetStackMessageObserver(StackMessageObserver observer) {
        m_observer = std::move(observer);
    }

    // --- The window the annotation shapes are drawn in ---
    // Paints the view at once, so that the shapes' hit-test paths are this view's; while a view
    // is painting, that paint cannot be interrupted and the view is painted next instead.
    void RedrawNow() override;
    QRect GetShapeClientRect() const override { return rect(); }
    const IDIVTextMeasurer& GetTextMeasurer() const override;
    // The shapes of the current image laid out again as this view shows them; nothing while a
    // view paints (the views asked to redraw then paint afterwards).
    void LayOutShapesAgain() override;

protected:
    LRESULT OnMessage(const platform::Message& message) override;
    void paintEvent(QPaintEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;
    void hideEvent(QHideEvent* event) override;
    void mousePressEvent(QMouseEvent* event) override;
    void mouseReleaseEvent(QMouseEvent* event) override;
    void mouseDoubleClickEvent(QMouseEvent* event) override;
    void mouseMoveEvent(QMouseEvent* event) override;
    void wheelEvent(QWheelEvent* event) override;
    void keyPressEvent(QKeyEvent* event) override;
    void keyReleaseEvent(QKeyEvent* event) override;
    void focusInEvent(QFocusEvent* event) override;
    void focusOutEvent(QFocusEvent* event) override;
    void leaveEvent(QEvent* event) override;

private:
    // Makes the back buffer the size of the client area.
    void EnsureBackBuffer();
    // Sets the stopping flag and waits for the loaders, never holding g_StackLock.
    void StopLoading();
    // PrepareStack's second half, under g_StackLock.
    void PrepareStackLocked(const IContainerData* item, int expectedCount);
    // Lets the container know an image was handed to the stack, on the user-interface thread
    // (from another thread through the view's own message).
    void NotifyImageHanded();
    static UINT ImageHandedMessage();
    // The part of the scaled image inside the window, kept for a window/level drag.
    void MakeVisibleCrop();
    // The current item's selected or hovered ultrasound region (index names which) becomes the
    // first whose window rectangle contains point (-1 for none); redrawn when it changed.
    void SetUsRegionAt(QPoint point, int DHI::*index);
    // The current item's selected ultrasound region in image pixels; nothing without one or
    // for an empty or unusable one.
    std::optional<DIVImageRegion> SelectedImageRegion() const;
    // The shape of a drawing tool (modes 6 to 39) at the down point, appended to the current
    // item; nothing for a refused measurement (regionUnits: -1 refused area and angles, 0 no
    // region calibration, 1 the selected region's).
    void CreateToolShape(DIVMouseMode mode, QPoint point, int regionUnits);
    // Whether a press at point may measure areas and angles (-1 no), and with the selected
    // region's calibration (1) or without (0).
    int RegionUnitsAt(QPoint point) const;
    // State normal, not selected, not drawn, measured, other views redrawn.
    void FinishDrawnShape(CAnnShape& shape);
    // A polyline or polygon being drawn ends with a right press, double click or Escape: one
    // of fewer than minCoords coordinates is removed, else it loses its last point when
    // dropLast and is finished.
    void EndDrawnOutline(const std::shared_ptr<CAnnShape>& shape, int minCoords, bool dropLast);
    // Shape branches of the left release, in a tool without processor; false when the release
    // is done (no more handling).
    bool ReleaseShapeClick(const std::shared_ptr<CAnnShape>& selected, QPoint point);
    // A Cobb angle whose points 3 and 4 lie at least 4 image pixels apart in x or y is
    // finished and the remembered tool selected; false (nothing done) otherwise.
    bool FinishCobbAngle(CAnnShape& shape);
    // The left release without processor: the tool's drag end or click; false when done.
    bool ReleaseLeft(const std::shared_ptr<CAnnShape>& selected, QPoint point);
    void ReleaseShapeDrag(const std::shared_ptr<CAnnShape>& selected, QPoint point);
    // Drops the texts and redraws: what a handler does with a message it cannot use.
    LRESULT GiveUp();
    bool IsCurrentGeneration(const platform::Message& message, DIVStackNotice& notice) const;

    LRESULT OnStackItemStarted(const DIVStackNotice& notice);
    LRESULT OnStackFirstFrameCompleted(const DIVStackNotice& notice);
    LRESULT OnStackMultiframeStarted(const DIVStackNotice& notice);
    LRESULT OnStackMultiframeProgress(WPARAM done, LPARAM total);
    LRESULT OnStackMultiframeCompleted(const DIVStackNotice& notice);
    LRESULT OnStackItemCompleted(const DIVStackNotice& notice);
    // Shows the link button checked as the view is linked for a stack of two or more items.
    void UpdateLinkButton();
    LRESULT OnStackUpdated(const DIVStackNotice& notice);
    LRESULT OnStackError(const CString& text);

    // The window the first image of a stack is shown with (header, image, histogram, depth).
    void ChooseFirstWindow(DIVStackItem& item);
    void LogLoadTime(DIVStackItem& item);
    void ReportStackLink(const DIVStackItem& item);
    // Corner legend values of an item for the four legend arrays.
    void ComputeLegendValues(DIVStackItem& item);
    void DeleteShownImages();
    // Placement, window and rendering of the shown image as it is turned now.
    void PlaceAndRender(bool allowFit);
    // Renders the shown image (zoom above 1) or a new scaled image (zoom 1 or below).
    void RenderImages();
    // The current item's chosen VOI LUT on image, else the view's window.
    void SetDisplayVoi(DicomImage& image);
    // The current item's VOI LUT choice on every copy, when it changed since the copies were
    // windowed (another view of the item chose a LUT or set a new window).
    void FollowVoiChoice();
    // Ends item's VOI LUT and window preset choice (nothing for null): a new window is the
    // user's own.
    static void EndWindowChoice(DIVStackItem* item);
    DIVImageMapping MakeMapping(const DIVStackItem* item) const;
    // Renders the shown image's copies again after their window, VOI LUT or polarity changed,
    // with what is set on them (colour images are converted with center and width).
    void RenderCopiesAgain(double center, double width);
    // After an in-place turn or flip of the shown image: its copies made and rendered anew.
    void RenderTurnedImage();
    // That, with the current item's views and this view redrawn.
    void RedrawTurnedImage();
    // Mirrors the shown image left to right or top to bottom (both flips).
    void Mirror(bool topToBottom, BOOL notify);
    void ComputeZoomAnchor(int anchorX, int anchorY);

    // The open editors of this view follow their boxes as the view is laid out now (its size,
    // the image's place, zoom, turn and flip); a box wholly out of the view, or no image, ends
    // the editing of its item. Every redraw asks for it, so no change of geometry is missed.
    // The editing ends from the event loop, not inside the redraw that found the box gone: a
    // redraw comes from anywhere (a focus change, another view's list of shapes being walked),
    // and ending an editing redraws and may delete an editor.
    void FollowTextEditors();
    // Qt hands the focus to the view before a press arrives there, and an editor whose box the
    // pointer last rested on stays open when it loses the focus. It stays only for a left press
    // that grabs its box, which opens it again or drags the box; any other press ends its
    // editing, a right press that grabs the box once the release has shown the box's menu.
    void EndEditorsMissedBy(QPoint point, Qt::MouseButton button);
    void EndEditorsOnRelease();
    // Ends the editing of every editor open in this view that has not the keys, the text kept.
    void EndEditorsWithoutKeys();
    std::vector<QPointer<CTextEdit>> m_editorsEndedOnRelease;
    // The last shape this view's drawing tools started that takes its points press by press
    // (or, for an ellipse, by its drag).
    std::weak_ptr<CAnnShape> m_pDrawnShape;
    DIVMouseMode m_drawnShapeTool = kDIVMouseNone; // the tool that started m_pDrawnShape
    // Ends the editing of every item whose open editor is out of sight now.
    void EndEditorsOutOfSight();
    // Text editors whose box is out of sight in this view now.
    std::vector<CAnnShapeText*> PlaceTextEditors();
    bool m_bFollowingEditors = false; // inside FollowTextEditors or EndEditorsOutOfSight
    bool m_bEndOutOfSightPosted = false;
    // The text shapes whose editor is open in this view.
    std::vector<CAnnShapeText*> OpenTextEditors() const;
    // Sets this view's display geometry on shape (zoom, origin, turn, flip and font size), as
    // painting draws it; nothing without a shown image.
    void ApplyShapeGeometry(CAnnShape& shape) const;
    // The shapes of the current image as this view shows them, before its mouse input tests
    // them: this view's geometry set and their hit paths built (another view showing the image
    // may have drawn them last).
    void MapShapesForInput();
    // What the layout step reads besides the state.
    DIVViewScene MakeScene() const;
    // Placement, zoom, window, orientation and inversion back to a new view's; the legend,
    // ruler and annotation switches stay.
    void ResetDisplayState();
    void Redraw();
    // What the stack messages repaint while a stack loads: at most one repaint of the view and
    // of the frame's loading gauge every kDIVLoadRepaintMs (the first one at once), not one per
    // message; a gathered repaint is never lost.
    void RedrawWhileLoading();
    // Paints now whatever RedrawWhileLoading gathered: when loading ends.
    void FlushGatheredRedraw();
    void OnRedrawTimer();

    std::atomic<int> m_bLoading{0};
    DIVStack m_stack;
    DIVViewState m_state;
    DIVViewInput m_input{m_state};
    DIVViewLayout m_layout; // of the last paint
    // The displayed copy of the current frame, and the item it was copied from (the copy
    // reads that item's dataset, so the item is kept while the copy lives).
    std::unique_ptr<DicomImage> m_pShownImage;
    std::shared_ptr<DIVStackItem> m_pShownItem;
    int m_nBackBufferWidth = 0;
    int m_nBackBufferHeight = 0;
    DIVFrame* m_pFrame = nullptr;
    IDicomImageViewerContainer* m_pContainer = nullptr;
    // The scaled copy of the shown image (zoom 1 or below), and the visible part of it kept
    // during a window/level drag with its window position.
    std::unique_ptr<DicomImage> m_pScaledImage;
    std::unique_ptr<DicomImage> m_pCropImage;
    QPoint m_cropPosition;
    // The item's VOI LUT choice the copies were last windowed by (-1: the view's window).
    int m_copiesVoiChoice = -1;
    // The rendered copies ("memory DCs") and the back buffer everything is drawn into.
    QImage m_fullBitmap;
    // Rendered when it is next read after a window change (ScaledBitmap, painting): changes
    // between two paints cost one rendering, and the pixels are still in the cache when
    // painting reads them.
    mutable QImage m_scaledBitmap;
    mutable bool m_scaledWindowChanged = false;
    QImage m_backBuffer;
    StackMessageObserver m_observer;
    CMultiframeCtrlBar* m_pCineBar = nullptr; // child window
    DIVCheckButton* m_pLinkButton = nullptr;  // child window
    QTimer* m_pRedrawTimer = nullptr;
    // Paints the view once more when its redraws made at once have settled (RedrawNow).
    QTimer* m_pSettleTimer = nullptr;
    static constexpr int kSettleRedrawMs = 60;
    bool m_bRedrawGathered = false;
    std::int64_t m_lastLoadRepaintMs = INT64_MIN / 2; // platform::TickMs of the last one
    // Views inside their paint event now: a paint asked for at once meanwhile would start
    // inside that one, which Qt refuses, losing the paint. User-interface thread.
    static int s_nPainting;
    ContextMenuHook m_contextMenuHook;
    QTimer* m_pWheelTimer = nullptr; // hides the wheel indicator

    // The context menu and its shape commands.
    // Paints this view and the other views of its image at once, as after a menu command: a
    // redraw asked for then may not reach the screen, and one made at once is made again once
    // the redraws pause.
    void RedrawWithItemViews();
    QPoint m_contextMenuPoint;
};
