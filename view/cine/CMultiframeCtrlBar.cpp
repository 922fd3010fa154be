/*
 * Plays the frames of one bound stack item inside an image view. The play button starts a
 * single-shot timer, and each tick moves the item's current frame, refreshes the counter and
 * slider, and posts the frame to the view. Before playing or stepping, EnsureFramesLoading starts
 * the item's frame decode if frames are missing. The play or step is then held as pending until
 * the decode's ended notice comes back through OnMessage, matched by the binding generation.
 * Timing tables built from the item's increments set each timer period, and ticks skip frames
 * whose deadlines in the lap have passed. The bar can be dragged within its parent view.
 */
#include "view/cine/CMultiframeCtrlBar.h"

#include <algorithm>
#include <cmath>

#include <QFont>
#include <QLabel>
#include <QMouseEvent>
#include <QPainter>
#include <QPushButton>
#include <QRadioButton>
#include <QScrollBar>
#include <QTimer>

#include "platform/Clock.h"
#include "platform/QtText.h"
#include "view/DIVStrings.h"
#include "view/IDicomImageView.h"
#include "view/stack/DIVStackItem.h"
#include "view/stack/DIVStackNotice.h"
#include "view/window/CDicomImageView.h"
#include "view/window/DIVFrame.h"

namespace {

// Play button captions: stopped, playing, and waiting for the frame decode (Play and OnHScroll set
// the last one).
constexpr char kStopped[] = ">";
constexpr char kPlaying[] = "||";
constexpr char kWaiting[] = "|||";
// The shortest frame increment playback keeps: a zero increment would spin the timer.
constexpr double kMinIncrementMs = 1.0;

QString Caption(const char* text) {
    return QString::fromLatin1(text);
}

} // namespace

// Children sit at fixed rectangles inside the bar's own size. The timer is single-shot, so every
// frame needs a new StartTimer call. The bar starts hidden.
CMultiframeCtrlBar::CMultiframeCtrlBar(CDicomImageView* view) : QWidget(view), m_pView(view) {
    setProperty("controlId", kControlId);
    resize(kWidth, kHeight);
    setCursor(Qt::ArrowCursor);
    QFont font(QStringLiteral("MS Shell Dlg"));
    font.setPixelSize(12);
    setFont(font);
    m_pPlay = new QPushButton(Caption(kStopped), this);
    m_pPlay->setProperty("controlId", 60102);
    m_pPlay->setGeometry(QRect(QPoint(16, 4), QPoint(47, 35)));
    m_pPlay->setToolTip(ToQString(DIVLoadString(res::kIdsDivCinePlayStop)));
    m_pCounter = new QLabel(QStringLiteral("---"), this);
    m_pCounter->setProperty("controlId", 60104);
    m_pCounter->setAlignment(Qt::AlignCenter);
    m_pCounter->setGeometry(QRect(QPoint(52, 4), QPoint(233, 19)));
    m_pCounter->setStyleSheet(QStringLiteral("color: rgb(190, 190, 190)"));
    m_pSlider = new QScrollBar(Qt::Horizontal, this);
    m_pSlider->setProperty("controlId", 60103);
    m_pSlider->setGeometry(QRect(QPoint(52, 20), QPoint(233, 35)));
    // With no item bound the slider has a single position; UpdateCounter sets the real range once
    // an item is bound.
    m_pSlider->setRange(0, 0);
    // Below the visible height: only SetSweep changes the playing mode.
    m_pLooping = new QRadioButton(ToQString(DIVLoadString(res::kIdsDivCineLooping)), this);
    m_pLooping->setProperty("controlId", 60107);
    m_pLooping->setGeometry(16, 40, 84, 16);
    m_pSweeping = new QRadioButton(ToQString(DIVLoadString(res::kIdsDivCineSweeping)), this);
    m_pSweeping->setProperty("controlId", 60109);
    m_pSweeping->setGeometry(16, 60, 84, 16);
    m_pLooping->setChecked(true);
    m_pTimer = new QTimer(this);
    m_pTimer->setSingleShot(true);
    // Every expiry is reported with the playback timer id, so OnTimer accepts it.
    connect(m_pTimer, &QTimer::timeout, this, [this] { OnTimer(kPlaybackTimerId); });
    connect(m_pPlay, &QPushButton::clicked, this, &CMultiframeCtrlBar::OnPlayStop);
    connect(m_pLooping, &QRadioButton::clicked, this, [this] { m_nSweep = 0; });
    connect(m_pSweeping, &QRadioButton::clicked, this, [this] { m_nSweep = 1; });
    // Each slider action becomes a scroll code. A drag passes the thumb's position; the other
    // actions pass 0 because OnHScroll works from the current frame. Unlisted actions return early
    // and leave the position alone.
    connect(m_pSlider, &QScrollBar::actionTriggered, this, [this](int action) {
        switch (action) {
        case QAbstractSlider::SliderSingleStepAdd:
            OnHScroll(Scroll::kLineRight, 0);
            break;
        case QAbstractSlider::SliderSingleStepSub:
            OnHScroll(Scroll::kLineLeft, 0);
            break;
        case QAbstractSlider::SliderPageStepAdd:
            OnHScroll(Scroll::kPageRight, 0);
            break;
        case QAbstractSlider::SliderPageStepSub:
            OnHScroll(Scroll::kPageLeft, 0);
            break;
        case QAbstractSlider::SliderToMinimum:
            OnHScroll(Scroll::kLeft, 0);
            break;
        case QAbstractSlider::SliderToMaximum:
            OnHScroll(Scroll::kRight, 0);
            break;
        case QAbstractSlider::SliderMove:
            OnHScroll(Scroll::kThumbTrack, m_pSlider->sliderPosition());
            break;
        default:
            return;
        }
        // The control shows what the bar made of the request.
        m_pSlider->setSliderPosition(m_pSlider->value());
    });
    hide();
}

CMultiframeCtrlBar::~CMultiframeCtrlBar() {
    DetachTarget();
    m_pTimer->stop();
    if (m_pItem) {
        m_pItem->StopFrameThread();
    }
}

// Rebinding the same item keeps playback, pending requests and the generation, and only refreshes
// the counter. Binding another item or null also stops the timer and drops a pending play or step.
// The new generation makes OnPreloadFrames ignore notices the previous decode still sends.
void CMultiframeCtrlBar::SetItem(const std::shared_ptr<DIVStackItem>& item) {
    if (m_pItem && m_pItem != item) {
        m_pItem->StopFrameThread();
    }
    if (m_pItem != item) {
        StopPlayback(); // its timing tables belong to the item bound before
        ++m_generation; // notices of the item bound before are dropped
        m_bPlayPending = false;
        m_nPendingFrame = -1;
    }
    m_pItem = item;
    UpdateCounter();
}

// Any nonzero value means sweep. The matching radio button is checked so the controls agree;
// setChecked emits no clicked signal, so the button lambdas do not run again.
void CMultiframeCtrlBar::SetSweep(int sweep) {
    m_nSweep = sweep ? 1 : 0;
    (m_nSweep ? m_pSweeping : m_pLooping)->setChecked(true);
}

// Buffering means the bound item's decode thread is running, whether or not a play is waiting for
// it.
bool CMultiframeCtrlBar::IsBuffering() const {
    return m_pItem && m_pItem->IsFrameThreadRunning();
}

// Example: 30 frames whose decode failed after 12 give 12. A decode still running or finished
// without failure gives the full 30.
int CMultiframeCtrlBar::PlayableFrames() const {
    if (!m_pItem) {
        return 0;
    }
    return m_pItem->FrameDecodeFailed()
               ? std::min(m_pItem->GetDecodedFrameCount(), m_pItem->m_nFrameCount)
               : m_pItem->m_nFrameCount;
}

// False means a decode is running or was just started, so callers record a pending request and
// wait for the ended notice. True means play with the frames there now. Example: 30 frames, 10
// decoded, no failure: the thread starts and false is returned.
bool CMultiframeCtrlBar::EnsureFramesLoading() {
    if (IsBuffering()) {
        return false;
    }
    if (m_pView) {
        m_pView->SetActive(TRUE);
    }
    // A decode that failed part-way is not started again: the frames it left are all there is.
    if (!m_pItem || m_pItem->GetDecodedFrameCount() >= m_pItem->m_nFrameCount ||
        m_pItem->FrameDecodeFailed()) {
        return true;
    }
    // The decode gets this bar as its notice target and the current generation, which
    // OnPreloadFrames compares later.
    if (!DIVStackItem::StartFrameThread(m_pItem, TargetRef(), m_generation)) {
        return true; // nothing decodes: play what is there
    }
    return false;
}

// Frames are shown one-based: '5 of 30 (buffering 12)' while decoding. When all frames are
// decoded, or at most one is, and start times exist, the current frame's start is shown in
// seconds, its index clamped to the table: 400 ms gives '5 of 30 (0.4 sec)'. Otherwise the decoded
// count follows. No item, zero frames or frame -1 shows '---'.
void CMultiframeCtrlBar::UpdateCounter() {
    QString text = QStringLiteral("---");
    if (m_pItem && m_pItem->m_nFrameCount > 0 && m_pItem->m_nCurrentFrame != -1) {
        const int current = m_pItem->m_nCurrentFrame;
        const int n = m_pItem->m_nFrameCount;
        const int d = m_pItem->GetDecodedFrameCount();
        const std::vector<float>& starts = m_pItem->m_dhi.FrameStartTimes;
        if (IsBuffering()) {
            text = QString::asprintf("%d of %d (buffering %d)", current + 1, n, d);
        } else if ((d >= n || d <= 1) && !starts.empty()) {
            const std::size_t index =
                std::min(static_cast<std::size_t>(std::max(current, 0)), starts.size() - 1);
            text = QString::asprintf("%d of %d (%.1f sec)", current + 1, n,
                                     static_cast<double>(starts[index]) / 1000.0);
        } else {
            text = QString::asprintf("%d of %d (%d)", current + 1, n, d);
        }
    }
    m_pCounter->setText(text);
    m_pCounter->update();
    if (m_pItem) {
        const int n = std::max(m_pItem->m_nFrameCount, 1);
        // The blocker keeps these programmatic range and value changes from emitting slider
        // signals.
        const QSignalBlocker block(m_pSlider);
        m_pSlider->setRange(0, n - 1);
        // The page step is the count of frames not decoded yet, 0 once all are: 30 frames with 12
        // decoded give 18.
        m_pSlider->setPageStep(std::max(n - m_pItem->GetDecodedFrameCount(), 0));
        m_pSlider->setValue(std::max(m_pItem->m_nCurrentFrame, 0));
    }
}

// Entry 0 of both tables is 0; entry k holds frame k's increment and the running sum. The item's
// increments are used only if there are at least frames + 1 of them, each raised to 1 ms, with
// non-finite ones made 1 ms. Otherwise every increment is 1000 / m_frameRate: at 16 fps that is
// 62.5 ms, so 3 frames give starts 62.5, 125, 187.5 and a 187.5 ms lap.
void CMultiframeCtrlBar::ComputeTimingTables(int frames) {
    m_increments.assign(static_cast<std::size_t>(frames) + 1, 0.0);
    m_startTimes.assign(static_cast<std::size_t>(frames) + 1, 0.0);
    const std::vector<float>& given = m_pItem->m_dhi.FrameIncrements;
    const bool usable = given.size() >= static_cast<std::size_t>(frames) + 1;
    for (int k = 1; k <= frames; ++k) {
        double increment = 1000.0 / m_frameRate;
        if (usable) {
            const double value = given[static_cast<std::size_t>(k)];
            increment = std::isfinite(value) ? std::max(value, kMinIncrementMs) : kMinIncrementMs;
        }
        m_increments[static_cast<std::size_t>(k)] = increment;
        m_startTimes[static_cast<std::size_t>(k)] =
            m_startTimes[static_cast<std::size_t>(k) - 1] + increment;
    }
    // The lap: the last frame's start plus its own increment.
    m_lapLengthMs = m_startTimes[static_cast<std::size_t>(frames)];
}

// The nanosecond tick is kept as a fractional millisecond for the deadline checks.
double CMultiframeCtrlBar::NowMs() const {
    return static_cast<double>(platform::TickNs()) / 1e6;
}

void CMultiframeCtrlBar::StartTimer(int frame) {
    // A frame is shown until the next one starts: entry k + 1 of the increments, in either
    // direction (entry 0, always 0, belongs to no frame).
    const std::size_t index =
        std::min(static_cast<std::size_t>(std::max(frame, 0)) + 1, m_increments.size() - 1);
    // Floored to whole milliseconds, at least 1: a 62.5 ms increment runs as 62 ms. The clamp
    // makes the last frame use the last entry.
    m_nTimerPeriodMs = std::max(static_cast<int>(std::floor(m_increments[index])), 1);
    m_pTimer->start(m_nTimerPeriodMs);
    // A nonzero m_nTimer is what marks playback as running for IsPlaying, Play and OnPlayStop.
    m_nTimer = kPlaybackTimerId;
}

// With frames missing, the play is recorded as pending (dropping a pending step) and the button
// shows the waiting caption. OnPreloadFrames calls Play again once the decode ends with every
// frame. An already running timer returns at once. Otherwise timing tables are rebuilt and the lap
// clock and skip count reset.
void CMultiframeCtrlBar::Play() {
    if (!EnsureFramesLoading()) {
        m_bPlayPending = true;
        m_nPendingFrame = -1;
        m_pPlay->setText(Caption(kWaiting));
        UpdateCounter();
        return;
    }
    if (m_nTimer != 0) {
        return;
    }
    const int n = PlayableFrames();
    if (n < 2) {
        // One frame has nothing to play (a sweep would step to frame -1).
        m_pPlay->setText(Caption(kStopped));
        UpdateCounter();
        return;
    }
    m_pPlay->setText(Caption(kPlaying));
    // Example: frame -1 becomes 0; frame 29 with 12 playable frames becomes 11.
    m_pItem->m_nCurrentFrame = std::clamp(m_pItem->m_nCurrentFrame, 0, n - 1);
    UpdateCounter();
    ComputeTimingTables(n);
    // At an end a sweep turns before its first step; a loop wraps at the tick.
    const int next = m_pItem->m_nCurrentFrame + m_nDirection;
    // Example: 10 frames, frame 9, direction +1 in sweep: the direction turns to -1, so the first
    // tick shows frame 8.
    if ((next >= n || next < 0) && m_nSweep) {
        m_nDirection = -m_nDirection;
    }
    StartTimer(m_pItem->m_nCurrentFrame);
    m_lapStartMs = NowMs();
    m_nSkipped = 0;
}

// Each tick moves one frame, then keeps moving while the reached frame's deadline in the lap has
// passed, counting skips. It restarts the timer for the frame reached and posts that frame to the
// view.
void CMultiframeCtrlBar::OnTimer(unsigned id) {
    if (id != kPlaybackTimerId || !m_pItem) {
        return;
    }
    m_pTimer->stop();
    m_nTimer = 0;
    // The frame count comes from the tables Play built, not from the item.
    const int n = static_cast<int>(m_increments.size()) - 1;
    if (n < 2) {
        m_pPlay->setText(Caption(kStopped));
        return;
    }
    // At most one lap of frames is skipped per tick: a late clock never keeps the tick busy.
    for (int step = 0; step <= n; ++step) {
        int next = m_pItem->m_nCurrentFrame + m_nDirection;
        // A single pass stops when the next step would leave the frames in either direction.
        // Control goes back to the stack animation and the timer is not restarted.
        if (m_bSinglePass && (next < 0 || next > n - 1)) {
            m_pPlay->setText(Caption(kStopped));
            m_bSinglePass = false;
            ResumeStackAnimation();
            return;
        }
        // A loop always runs forward and wraps to frame 0, starting a new lap.
        if (!m_nSweep) {
            m_nDirection = 1;
            if (next >= n || next < 0) {
                next = 0;
                m_lapStartMs = NowMs();
                m_nSkipped = 0;
            }
        } else if (next >= n) {
            m_nDirection = -1;
            next = n - 2;
            m_lapStartMs = NowMs();
            m_nSkipped = 0;
        } else if (next < 0) {
            m_nDirection = 1;
            next = 1;
            m_lapStartMs = NowMs();
            m_nSkipped = 0;
        }
        m_pItem->m_nCurrentFrame = next;
        UpdateCounter();
        const double elapsed = NowMs() - m_lapStartMs;
        // Forward, frame k is due by the start of frame k + 1. Backward, time counts from the
        // lap's end, so it is the lap minus frame k's start. Example: 10 frames of 62.5 ms make a
        // 625 ms lap; frame 3 is due by 250 ms forward or 437.5 ms backward.
        const double deadline = m_nDirection > 0
                                    ? m_startTimes[static_cast<std::size_t>(next) + 1]
                                    : m_lapLengthMs - m_startTimes[static_cast<std::size_t>(next)];
        if (deadline > elapsed || step == n) {
            break;
        }
        ++m_nSkipped; // its time has passed: not shown
    }
    StartTimer(m_pItem->m_nCurrentFrame);
    PostFrame(m_pItem->m_nCurrentFrame);
}

// The notice carries the view stack's generation at posting time, the item by weak reference (so
// it does not keep the item alive) and the frame index.
void CMultiframeCtrlBar::PostFrame(int frame) {
    if (!m_pView) {
        return;
    }
    m_pView->PostMessage(
        DIVMessages().stackUpdated, 0, 0,
        DIVStackNotice{m_pView->Stack().Generation(), std::weak_ptr<DIVStackItem>(m_pItem), frame});
}

// Only the timer stops; a running decode and pending requests are left as they are, unlike Stop.
void CMultiframeCtrlBar::StopPlayback() {
    if (m_nTimer != 0) {
        m_pTimer->stop();
        m_nTimer = 0;
        m_pPlay->setText(Caption(kStopped));
    }
}

// The timer is not touched here; OnPlayStop calls this only when no timer runs.
void CMultiframeCtrlBar::Stop() {
    if (m_pItem) {
        m_bPlayPending = false;
        m_nPendingFrame = -1;
        m_pItem->StopFrameThread();
        UpdateCounter();
    }
    m_pPlay->setText(Caption(kStopped));
}

// Only a bar on a pass handed over by the stack animation stops that animation.
void CMultiframeCtrlBar::StopStackAnimation() {
    if (m_bSinglePass && m_pView && m_pView->Frame()) {
        m_pView->Frame()->StopStackAnimation();
    }
}

void CMultiframeCtrlBar::ResumeStackAnimation() {
    if (m_pView && m_pView->Frame()) {
        m_pView->Frame()->ResumeStackAnimation();
    }
}

void CMultiframeCtrlBar::OnPlayStop() {
    // A press by the user ends a pass the stack animation handed over: the user's own play
    // never resumes that animation.
    if (m_nTimer == 0) {
        // With no timer running, a press during a decode cancels the wait and the decode;
        // otherwise it starts playing.
        if (IsBuffering()) {
            StopStackAnimation();
            m_bSinglePass = false;
            Stop();
        } else {
            StopStackAnimation();
            m_bSinglePass = false;
            Play();
        }
        return;
    }
    StopStackAnimation();
    m_bSinglePass = false;
    StopPlayback();
}

// Thumb drags are ignored while frames are missing and the decode has not failed. For other steps,
// if a decode runs or has just started, only a right step is remembered: one past the slider
// value, applied when the decode ends.
void CMultiframeCtrlBar::OnHScroll(Scroll code, int thumbPosition) {
    if (code == Scroll::kEndScroll || !m_pItem) {
        return;
    }
    const bool missing =
        m_pItem->GetDecodedFrameCount() < m_pItem->m_nFrameCount && !m_pItem->FrameDecodeFailed();
    if (code == Scroll::kThumbTrack && missing) {
        return;
    }
    if (m_bSinglePass) {
        StopStackAnimation();
        m_bSinglePass = false;
    }
    const int position = m_pSlider->value();
    if (!EnsureFramesLoading()) {
        if (code == Scroll::kLineRight || code == Scroll::kPageRight) {
            // Example: slider at 4 keeps frame 5 pending; it is later clamped to the item's last
            // frame.
            m_nPendingFrame = position + 1;
            m_pPlay->setText(Caption(kWaiting));
        }
        UpdateCounter();
        return;
    }
    // last is never below 0, so an item with no playable frames stays at frame 0.
    const int last = std::max(PlayableFrames() - 1, 0);
    int frame = std::clamp(m_pItem->m_nCurrentFrame, 0, last);
    switch (code) {
    case Scroll::kLineRight:
    case Scroll::kPageRight:
        frame = std::min(frame + 1, last);
        break;
    case Scroll::kLineLeft:
    case Scroll::kPageLeft:
        frame = std::max(frame - 1, 0);
        break;
    case Scroll::kThumbPosition:
    case Scroll::kThumbTrack:
        frame = std::clamp(thumbPosition, 0, last);
        break;
    case Scroll::kLeft:
        frame = 0;
        break;
    case Scroll::kRight:
        frame = last;
        break;
    case Scroll::kEndScroll:
        return;
    }
    m_pItem->m_nCurrentFrame = frame;
    PostFrame(frame);
    UpdateCounter();
}

// Only the preload notice is handled; every message returns 0.
LRESULT CMultiframeCtrlBar::OnMessage(const platform::Message& message) {
    if (message.id == DIVMessages().onPreloadFrames) {
        OnPreloadFrames(message);
    }
    return 0;
}

// Notices from another generation, or for a different or released item, are dropped. Frame -1
// marks the decode's end. With every frame decoded, a pending play starts at the first frame (the
// last when running backward), or a pending step shows its frame. Without every frame, pending
// requests are dropped. Every accepted notice refreshes the counter.
void CMultiframeCtrlBar::OnPreloadFrames(const platform::Message& message) {
    const auto* notice = std::any_cast<DIVStackNotice>(&message.payload);
    if (!notice || notice->generation != m_generation || !m_pItem ||
        notice->item.lock() != m_pItem) {
        return;
    }
    const bool ended = notice->frame == -1;
    if (m_pItem->GetDecodedFrameCount() >= m_pItem->m_nFrameCount && ended) {
        if (m_bPlayPending) {
            const int n = m_pItem->m_nFrameCount;
            m_pItem->m_nCurrentFrame = m_nDirection < 0 ? n - 1 : 0;
            UpdateCounter();
            m_bPlayPending = false;
            Play();
        } else if (m_nPendingFrame != -1) {
            const int frame = std::min(m_nPendingFrame, m_pItem->m_nFrameCount - 1);
            m_pItem->m_nCurrentFrame = frame;
            m_nPendingFrame = -1;
            m_pPlay->setText(Caption(kStopped));
            PostFrame(frame);
        }
    } else if (ended && (m_bPlayPending || m_nPendingFrame != -1)) {
        // The decode ended without every frame (stopped or damaged data): a waiting play ends
        // here, and the frames decoded so far stay to be shown.
        m_bPlayPending = false;
        m_nPendingFrame = -1;
        m_pPlay->setText(Caption(kStopped));
        if (m_bSinglePass) {
            m_bSinglePass = false;
            ResumeStackAnimation();
        }
    }
    UpdateCounter();
}

// Dark fill with a light outline inset by 2 pixels; the child controls paint over it.
void CMultiframeCtrlBar::paintEvent(QPaintEvent*) {
    QPainter painter(this);
    painter.fillRect(rect(), QColor(80, 80, 80));
    painter.setPen(QColor(200, 200, 200));
    painter.drawRect(rect().adjusted(2, 2, -3, -3));
}

// Grabbing the mouse keeps move and release events coming to the bar while the cursor is outside
// it.
void CMultiframeCtrlBar::mousePressEvent(QMouseEvent* event) {
    if (event->button() == Qt::LeftButton) {
        m_bDragging = true;
        m_dragStart = event->position().toPoint();
        grabMouse();
    }
}

// The bar follows the cursor's offset from the press point. Moves are ignored while the cursor, in
// parent coordinates, lies outside the parent.
void CMultiframeCtrlBar::mouseMoveEvent(QMouseEvent* event) {
    if (!m_bDragging || !parentWidget()) {
        return;
    }
    const QPoint inParent = mapToParent(event->position().toPoint());
    if (!parentWidget()->rect().contains(inParent)) {
        return;
    }
    move(pos() + event->position().toPoint() - m_dragStart);
}

void CMultiframeCtrlBar::mouseReleaseEvent(QMouseEvent*) {
    if (m_bDragging) {
        m_bDragging = false;
        releaseMouse();
    }
}
