// DIVFrame: the window a host receives from CreateDicomImageView. It implements
// IDicomImageView, holds the image window CDicomImageView, and on its right edge a vertical
// scroll bar that selects the stack image with two buttons above it: start/stop of the stack
// animation and its settings. It runs the stack animation: a timer that steps through the
// stack images and hands a multi-frame image over to the cine bar.
//
// User-interface thread only, except AddImage (any thread).
#pragma once

#include <QWidget>

#include "view/IDicomImageView.h"

class CDicomImageView;
class QPushButton;
class QScrollBar;
class QTimer;

class DIVFrame : public QWidget, public IDicomImageView {
public:
    // Control ids and the animation timer's id.
    static constexpr int kFrameControlId = 1000;
    static constexpr int kScrollBarId = 60106;
    static constexpr int kStartStopButtonId = 60111;
    static constexpr int kSettingsButtonId = 60112;
    static constexpr unsigned kAnimationTimerId = 60513;
    static constexpr int kScrollBarWidth = 18;
    static constexpr int kButtonHeight = 18;

    // Scroll requests (the codes of a vertical scroll message).
    static constexpr int kLineUp = 0;
    static constexpr int kLineDown = 1;
    static constexpr int kPageUp = 2;
    static constexpr int kPageDown = 3;
    static constexpr int kThumbPosition = 4;
    static constexpr int kThumbTrack = 5;
    static constexpr int kEndScroll = 8;

    // The scroll bar's state as the stack sees it: a range, a page (the thumb's size, 0 for
    // the smallest) and a position from min to max - page + 1.
    struct ScrollInfo {
        int min = 0;
        int max = 1;
        int page = 0;
        int pos = 0;
    };

    explicit DIVFrame(QWidget* parent);
    ~DIVFrame() override;

    // --- IDicomImageView ---
    void SetContainer(IDicomImageViewerContainer* container) override;
    IDicomImageViewerContainer* GetContainer() override;
    IImageData* GetImageData(int index) override;
    IContainerData* GetItem() override;
    DIVViewSettings* GetViewSettings() override;
    DIVViewSettings* SetViewSettings(const DIVViewSettings* settings) override;
    BOOL IsActive() override;
    void SetActive(BOOL active) override;
    int GetExpectedImageCount() override;
    int GetStackImageCount() override;
    int GetCurrentImage() override;
    int GetFrameCount() override;
    int GetCurrentFrame() override;
    int SetMouseMode(DIVMouseMode mode, int unused) override;
    DIVMouseMode GetMouseMode() override;
    void SetBackgroundColor(COLORREF color) override;
    void ShowMessage(const CString& text, BOOL clear) override;
    BOOL IsLoading() override;
    int LoadImage(const IContainerData* item, const IImageData* image, BOOL unused,
                  const CString& message) override;
    void PrepareStack(const IContainerData* item, int expectedCount, int unused,
                      const CString& unusedText) override;
    void AddImage(const IImageData* image) override;
    void SetItem(const IContainerData* item, BOOL clear, const CString& message) override;
    void ShowImage(const IImageData* image, int unused, const CString& message) override;
    void MoveWindow(const RECT* rect, BOOL repaint) override;
    void MoveWindow(int x, int y, int width, int height, BOOL repaint) override;
    BOOL ShowWindow(int showCommand) override;
    BOOL IsWindowVisible() override;
    BOOL GetWindowRect(RECT* rect) override;
    int Print() override;
    BOOL IsEmpty() override;
    int ZoomToFit(int mode, BOOL notify) override;
    int Clear(int unused) override;
    int Reset(BOOL notify) override;
    int SetZoom(int percent, BOOL notify) override;
    int Invert(BOOL notify) override;
    int Rotate(int direction, BOOL notify) override;
    void FlipVertical(BOOL notify) override;
    void FlipHorizontal(BOOL notify) override;
    int AutoWindowLevel(BOOL notify) override;
    int OnViewEvent(DIVSyncEvent* event, BOOL force) override;
    int GetImageCount() override;
    int GetPosition() override;
    int GoToImage(int index) override;
    int NextImage() override;
    int PreviousImage() override;
    void SetWrapAround(BOOL wrap) override;
    BOOL GetWrapAround() override;
    BOOL IsColorImage() override;
    void UpdateLegends() override;
    void ShowLegend(BOOL show) override;
    BOOL HasUnsavedAnnotations() override;
    void EndShapeBeingDrawn() override;
    int DeleteUnsavedAnnotations() override;
    int SaveAnnotations(BOOL annotations, BOOL orientation) override;
    BOOL IsOrientationChanged() override;

    // --- For the image window ---
    // Shows or hides the scroll bar (and the buttons with it), then lays the children out.
    void ShowScrollBar(BOOL show);
    QScrollBar* GetScrollBarCtrl(int bar = 0) const { return m_pScrollBar; }
    void SetScrollRange(int min, int max);
    void SetScrollPage(int page);
    void SetScrollPos(int pos);
    // The page of the loading gauge, kept until UpdateScrollControl (or any other change
    // above) shows it, so that a load repaints the control only as often as the view.
    void SetScrollPageLater(int page);
    void UpdateScrollControl();
    ScrollInfo GetScrollInfo() const { return m_scroll; }
    // Sets the animation timer again after the cine bar played a handed-over image.
    void ResumeStackAnimation();
    // Stops the cine bar, then the animation.
    void StopCineAndAnimation();
    // Kills the animation timer; the start/stop caption shows ">".
    void StopStackAnimation();

    // --- Handlers (the window's messages; public for the tests that drive them) ---
    void OnVScroll(int code, int thumbPosition);
    void OnStartStop();         // command 60111
    void OnAnimationSettings(); // command 60112
    void OnTimer(unsigned id);

    CDicomImageView& ImageView() const { return *m_pImageView; }
    QPushButton* StartStopButton() const { return m_pStartStop; }
    QPushButton* SettingsButton() const { return m_pSettings; }
    const QTimer* AnimationTimer() const { return m_pAnimationTimer; }
    // The id of the running animation timer; 0 when none runs.
    unsigned AnimationTimerId() const { return m_nAnimationTimer; }
    // The period of the animation timer for the current frame rate, in milliseconds.
    static int AnimationPeriodMs();

protected:
    void resizeEvent(QResizeEvent* event) override;

private:
    void Layout(int cx, int cy);
    void StartAnimationTimer();
    void OnScrollAction(int action);
    void ApplyScrollToControl();
    void ClampScroll(int page, int pos); // m_scroll's page and position within its range

    CDicomImageView* m_pImageView = nullptr; // child window, deleted first
    QScrollBar* m_pScrollBar = nullptr;
    QPushButton* m_pStartStop = nullptr;
    QPushButton* m_pSettings = nullptr;
    QTimer* m_pAnimationTimer = nullptr;
    unsigned m_nAnimationTimer = 0;
    int m_nAnimationDirection = 1;
    int m_bRestart = 0;
    ScrollInfo m_scroll;
    bool m_bScrollChanged = false; // m_scroll holds more than the control shows
};
