// CMultiframeCtrlBar: the cine bar of an image view. It plays the frames of one multi-frame
// stack item (play/stop button, frame counter, slider), starts the item's frame decode when
// frames are missing and hands a frame to show to its view by "_WM_DIV_STACK_UPDATED_".
//
// Playback keeps to the item's frame timing tables on the program's clock (platform/Clock.h):
// each frame is held for its increment, frames whose time has passed are skipped, and one tick
// skips at most one lap. Increments below 1 ms count as 1 ms.
//
// User-interface thread only.
#pragma once

#include <cstdint>
#include <memory>
#include <vector>

#include <QWidget>

#include "platform/Messages.h"

class CDicomImageView;
class DIVStackItem;
class QLabel;
class QPushButton;
class QRadioButton;
class QScrollBar;
class QTimer;

class CMultiframeCtrlBar : public QWidget, public platform::MessageTarget {
public:
    static constexpr int kControlId = 60101;
    static constexpr unsigned kPlaybackTimerId = 60512;
    static constexpr int kWidth = 250;
    static constexpr int kHeight = 40;
    // Slider requests (the codes of a horizontal scroll message).
    enum class Scroll {
        kLineLeft,
        kLineRight,
        kPageLeft,
        kPageRight,
        kThumbPosition,
        kThumbTrack,
        kLeft,
        kRight,
        kEndScroll
    };

    // A hidden child of view; the view stays its parent for its whole life.
    explicit CMultiframeCtrlBar(CDicomImageView* view);
    // Stops the bound item's frame decode (waiting for it as the loaders are waited for).
    ~CMultiframeCtrlBar() override;

    // Binds item (null unbinds); playing stops and a different item bound before has its frame
    // decode stopped. Refreshes the counter.
    void SetItem(const std::shared_ptr<DIVStackItem>& item);
    const std::shared_ptr<DIVStackItem>& Item() const { return m_pItem; }
    // 0 loop, 1 sweep back and forth.
    void SetSweep(int sweep);
    int GetSweep() const { return m_nSweep; }
    void SetDirection(int direction) { m_nDirection = direction < 0 ? -1 : 1; }
    int GetDirection() const { return m_nDirection; }
    // Plays once in the current direction, then hands back to the frame's stack animation.
    void SetSinglePass(bool singlePass) { m_bSinglePass = singlePass; }
    bool IsSinglePass() const { return m_bSinglePass; }

    void UpdateCounter();
    // Starts playing, or waits ("|||") while the frames are decoded.
    void Play();
    // Kills the playback timer (caption ">").
    void StopPlayback();
    // Drops a waiting play or slider step and stops the item's frame decode (caption ">").
    void Stop();
    // True when every frame is there; otherwise starts the decode (unless it runs) and
    // returns false. Makes the view the active one.
    bool EnsureFramesLoading();
    bool IsBuffering() const;
    bool IsPlaying() const { return m_nTimer != 0; }

    // --- Handlers (public for the tests that drive them) ---
    void OnPlayStop(); // command 60102
    void OnTimer(unsigned id);
    void OnHScroll(Scroll code, int thumbPosition);

    QPushButton* PlayButton() const { return m_pPlay; }
    QLabel* Counter() const { return m_pCounter; }
    QScrollBar* Slider() const { return m_pSlider; }
    QRadioButton* LoopingButton() const { return m_pLooping; }
    QRadioButton* SweepingButton() const { return m_pSweeping; }
    // The period the playback timer was last started with, in milliseconds.
    int TimerPeriodMs() const { return m_nTimerPeriodMs; }
    // Frames skipped in the current lap.
    int SkippedInLap() const { return m_nSkipped; }
    // The generation the bar's notices carry; it changes with every binding.
    std::uint64_t Generation() const { return m_generation; }

protected:
    LRESULT OnMessage(const platform::Message& message) override;
    void paintEvent(QPaintEvent* event) override;
    void mousePressEvent(QMouseEvent* event) override;
    void mouseMoveEvent(QMouseEvent* event) override;
    void mouseReleaseEvent(QMouseEvent* event) override;

private:
    // The frames playback runs over: the decoded ones when the decode failed part-way.
    int PlayableFrames() const;
    // Effective increments and start times (n + 1 entries each) for n frames.
    void ComputeTimingTables(int frames);
    void StartTimer(int frame);
    void PostFrame(int frame);
    void StopStackAnimation();
    void ResumeStackAnimation();
    void OnPreloadFrames(const platform::Message& message);
    double NowMs() const;

    CDicomImageView* m_pView = nullptr;
    QPushButton* m_pPlay = nullptr;
    QLabel* m_pCounter = nullptr;
    QScrollBar* m_pSlider = nullptr;
    QRadioButton* m_pLooping = nullptr;
    QRadioButton* m_pSweeping = nullptr;
    QTimer* m_pTimer = nullptr;
    std::shared_ptr<DIVStackItem> m_pItem;
    std::uint64_t m_generation = 0;
    int m_nSweep = 0;
    int m_nDirection = 1;
    bool m_bSinglePass = false;
    bool m_bPlayPending = false;
    int m_nPendingFrame = -1;
    unsigned m_nTimer = 0;
    int m_nTimerPeriodMs = 0;
    double m_lapStartMs = 0.0;
    int m_nSkipped = 0;
    double m_lapLengthMs = 0.0;
    std::vector<double> m_increments;
    std::vector<double> m_startTimes;
    bool m_bDragging = false;
    QPoint m_dragStart;
    double m_frameRate = 16.0;
};
