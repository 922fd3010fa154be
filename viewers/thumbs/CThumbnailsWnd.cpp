/*
 * Draws the thumbnail strip and scrolls it. A subclass calls ResetStrip, then adds buttons and
 * labels through AddChild in left-to-right order. LayoutButtons shows only the children that lie
 * inside the band. Pressing an arrow starts a repeating timer; each tick, like each wheel notch,
 * shifts every child by kStep pixels and lays the strip out again.
 */
#include "viewers/thumbs/CThumbnailsWnd.h"

#include <QMouseEvent>
#include <QPainter>
#include <QToolButton>
#include <QWheelEvent>

#include "platform/QtColor.h"
#include "support/controls/CNewLabel.h"
#include "viewers/thumbs/CButtonSText.h"

namespace {

// With an inset of 5 and a width of 20, each arrow ends 25 pixels from its edge, just outside the
// 30-pixel band margin.
constexpr int kArrowWidth = 20;
constexpr int kArrowTop = 5;
constexpr int kArrowHeight = 100;
constexpr int kArrowInset = 5;
// Every separator label gets this same id.
constexpr UINT kLabelId = 0xFFFF;

// The left and right arrows' pictures: a grey triangle on pure red, which is transparent.
QImage ArrowPicture(int direction) {
    // The pure red fill becomes transparent in MakeArrow; only the grey triangle stays visible.
    QImage image(12, 24, QImage::Format_RGB32);
    image.fill(QColor(255, 0, 0));
    QPainter painter(&image);
    painter.setRenderHint(QPainter::Antialiasing, false);
    painter.setPen(Qt::NoPen);
    painter.setBrush(QColor(64, 64, 64));
    const QPolygon back{QPoint(10, 2), QPoint(2, 12), QPoint(10, 22)};
    const QPolygon forward{QPoint(2, 2), QPoint(10, 12), QPoint(2, 22)};
    painter.drawPolygon(direction == CThumbnailsWnd::kBack ? back : forward);
    return image;
}

} // namespace

CThumbnailsWnd::CThumbnailsWnd(QWidget* parent)
    : QWidget(parent), m_fontArial8("Arial", 8), m_fontTimes10("Times New Roman", 10),
      m_fontSans12("MS Sans Serif", 12), m_fontSans14("MS Sans Serif", 14) {
    // paintEvent fills the whole rectangle itself, so Qt does not need to erase the widget first.
    setAttribute(Qt::WA_OpaquePaintEvent);
    m_backTimer.setInterval(kRepeatMs);
    m_forwardTimer.setInterval(kRepeatMs);
    // While a timer runs, each timeout is one scroll step, every 15 ms.
    connect(&m_backTimer, &QTimer::timeout, this, [this] { OnTimer(kScrollBackTimer); });
    connect(&m_forwardTimer, &QTimer::timeout, this, [this] { OnTimer(kScrollForwardTimer); });
}

CThumbnailsWnd::~CThumbnailsWnd() {
    // The base version: a subclass has ended its own part before this runs.
    CThumbnailsWnd::RemoveAllButtons();
}

void CThumbnailsWnd::RemoveAllButtons() {
    std::vector<QWidget*> children;
    // The list is emptied before the widgets are deleted, so it never holds a pointer to a deleted
    // widget.
    children.swap(m_Children);
    for (QWidget* child : children) {
        delete child;
    }
    // With a limit of 0, CreateLabel hides every label whose right edge is above 0 until
    // ResetStrip sets the limit again.
    m_nVisibleLimit = 0;
}

void CThumbnailsWnd::ResetStrip() {
    RemoveAllButtons();
    // For example, a width of 400 gives a limit of 370, which is the right edge of the band.
    m_nVisibleLimit = width() - kBandMargin;
    // The arrows survive RemoveAllButtons, so each one is made only once.
    if (!m_pLeftArrow) {
        m_pLeftArrow = MakeArrow(kBack);
    }
    if (!m_pRightArrow) {
        m_pRightArrow = MakeArrow(kForward);
    }
}

QToolButton* CThumbnailsWnd::MakeArrow(int direction) {
    auto* arrow = new QToolButton(this);
    arrow->setAutoRaise(true);
    arrow->setFocusPolicy(Qt::NoFocus);
    // The mask is transparent wherever a pixel equals the red fill, so only the triangle shows on
    // the button.
    QImage picture = ArrowPicture(direction).convertToFormat(QImage::Format_ARGB32);
    picture.setAlphaChannel(picture.createMaskFromColor(qRgb(255, 0, 0), Qt::MaskOutColor)
                                .convertToFormat(QImage::Format_Grayscale8));
    arrow->setIcon(QIcon(QPixmap::fromImage(picture)));
    arrow->setIconSize(picture.size());
    // The right arrow's place depends on the current width; LayoutButtons moves it again after a
    // resize.
    const int left = direction == kBack ? kArrowInset : width() - kArrowInset - kArrowWidth;
    arrow->setGeometry(left, kArrowTop, kArrowWidth, kArrowHeight);
    // The strip filters the arrow's events so that eventFilter can see its presses and releases.
    arrow->installEventFilter(this);
    arrow->show();
    return arrow;
}

void CThumbnailsWnd::UpdateButtons() {
    for (QWidget* child : m_Children) {
        // Labels are skipped; only thumbnail buttons get their default colours back.
        if (auto* button = qobject_cast<CButtonSText*>(child)) {
            button->SetDefaultColors();
        }
    }
}

void CThumbnailsWnd::OnButtonDropped(int, QWidget*, QWidget*) {}

CNewLabel* CThumbnailsWnd::CreateLabel(const RECT& rect) {
    auto* label = new CNewLabel();
    label->Create(" ", rect, this, kLabelId);
    label->SetEtchedEdge(true).SetRotationAngle(90).SetBkColor(kBackground);
    // For example, with a limit of 370 a label whose right edge is 380 starts hidden.
    label->setVisible(rect.right <= m_nVisibleLimit);
    return label;
}

bool CThumbnailsWnd::IsInBand(const QWidget* child) const {
    const QRect place = child->geometry();
    // For example, at width 400 a child at x 340 that is 40 wide ends at 380, past 370, so it
    // counts as outside the band.
    return place.left() >= kBandMargin && place.left() + place.width() <= width() - kBandMargin;
}

void CThumbnailsWnd::LayoutButtons() {
    // Until ResetStrip has made the arrows, no child is shown or hidden here.
    if (!m_pRightArrow) {
        return;
    }
    m_pRightArrow->move(width() - kArrowInset - kArrowWidth, kArrowTop);
    for (QWidget* child : m_Children) {
        child->setVisible(IsInBand(child));
    }
}

bool CThumbnailsWnd::CanScroll(int direction) {
    if (m_Children.empty()) {
        return false;
    }
    // Scrolling forward moves children left, so it is allowed only while the last child is still
    // not wholly in the band. Going back needs the first child outside the band. Scrolling stops
    // once that end child fits.
    const QWidget* end = direction == kForward ? m_Children.back() : m_Children.front();
    return !IsInBand(end);
}

void CThumbnailsWnd::ScrollButtons(int direction) {
    if (!CanScroll(direction)) {
        return;
    }
    for (QWidget* child : m_Children) {
        // All children shift by the same step, so their spacing never changes.
        MoveButton(child, direction);
    }
}

void CThumbnailsWnd::MoveButton(QWidget* child, int direction) {
    child->move(child->pos() + QPoint(direction == kForward ? -kStep : kStep, 0));
}

// The base strip only restores the buttons' colours.
void CThumbnailsWnd::OnButtonClicked(int) {
    UpdateButtons();
}

void CThumbnailsWnd::ScrollBack() {
    // Visibility is recomputed after the move, so children entering or leaving the band show or
    // hide.
    ScrollButtons(kBack);
    LayoutButtons();
}

void CThumbnailsWnd::ScrollForward() {
    ScrollButtons(kForward);
    LayoutButtons();
}

void CThumbnailsWnd::OnTimer(int timerId) {
    if (timerId == kScrollBackTimer) {
        ScrollBack();
    } else if (timerId == kScrollForwardTimer) {
        ScrollForward();
    }
}

QTimer* CThumbnailsWnd::TimerOf(int timerId) {
    return timerId == kScrollBackTimer      ? &m_backTimer
           : timerId == kScrollForwardTimer ? &m_forwardTimer
                                            : nullptr;
}

bool CThumbnailsWnd::IsTimerRunning(int timerId) const {
    // TimerOf is not const; the const_cast is used here only to read whether the timer is active.
    return const_cast<CThumbnailsWnd*>(this)->TimerOf(timerId)->isActive();
}

void CThumbnailsWnd::paintEvent(QPaintEvent*) {
    QPainter painter(this);
    painter.fillRect(rect(), ToQColor(kBackground));
}

void CThumbnailsWnd::resizeEvent(QResizeEvent* event) {
    QWidget::resizeEvent(event);
    LayoutButtons();
}

void CThumbnailsWnd::wheelEvent(QWheelEvent* event) {
    // Turning the wheel down (a negative y delta) scrolls forward.
    ScrollButtons(event->angleDelta().y() < 0 ? kForward : kBack);
    LayoutButtons();
    QWidget::wheelEvent(event);
}

bool CThumbnailsWnd::eventFilter(QObject* watched, QEvent* event) {
    const bool back = watched == m_pLeftArrow && m_pLeftArrow;
    const bool forward = watched == m_pRightArrow && m_pRightArrow;
    if ((back || forward) && (event->type() == QEvent::MouseButtonPress ||
                              event->type() == QEvent::MouseButtonRelease)) {
        auto* mouse = static_cast<QMouseEvent*>(event);
        if (mouse->button() == Qt::LeftButton) {
            QTimer& timer = back ? m_backTimer : m_forwardTimer;
            if (event->type() == QEvent::MouseButtonPress) {
                // The first repeated step comes only after the 15 ms interval.
                timer.start();
            } else {
                timer.stop();
                auto* arrow = static_cast<QWidget*>(watched);
                if (arrow->rect().contains(mouse->position().toPoint())) {
                    // A release over the arrow adds one more step, so a quick click still moves
                    // the strip 2 pixels.
                    OnTimer(back ? kScrollBackTimer : kScrollForwardTimer);
                }
            }
        }
    }
    // The arrow's events are always passed on, never consumed here.
    return QWidget::eventFilter(watched, event);
}
