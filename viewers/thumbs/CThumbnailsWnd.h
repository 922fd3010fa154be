// The thumbnail strip: a band of thumbnail buttons and separator labels above an image area,
// scrolled sideways two pixels at a time by two arrow buttons (held down: every 15 ms) and the
// mouse wheel. Only the children lying wholly between the arrows (x 30 to width - 30) show.
// The strip owns its children, in creation order, which is also their left-to-right order.
// User-interface thread only.
#pragma once

#include <QFont>
#include <QTimer>
#include <QWidget>
#include <vector>

#include "platform/WinTypes.h"

class CNewLabel;
class QToolButton;

class CThumbnailsWnd : public QWidget {
    Q_OBJECT
public:
    static constexpr int kLeftArrowId = 2022;
    static constexpr int kRightArrowId = 2023;
    static constexpr int kFirstButtonId = 2024;
    static constexpr int kScrollBackTimer = 49002;
    static constexpr int kScrollForwardTimer = 49003;
    static constexpr int kRepeatMs = 15;
    static constexpr int kStep = 2;
    static constexpr int kBandMargin = 30;
    static constexpr COLORREF kBackground = RGB(128, 128, 128);
    // Scroll directions: 0 moves the children right (back), 1 left (forward).
    static constexpr int kBack = 0;
    static constexpr int kForward = 1;

    explicit CThumbnailsWnd(QWidget* parent = nullptr);
    ~CThumbnailsWnd() override;

    // Deletes every child of the list; the visible limit becomes 0. The arrows stay.
    virtual void RemoveAllButtons();
    // RemoveAllButtons, the visible limit width - 30, and the arrows made when missing.
    virtual void ResetStrip();
    // Every button gets the default colours.
    virtual void UpdateButtons();
    virtual void OnButtonDropped(int buttonIndex, QWidget* source, QWidget* target);
    // A visible separator label at rect (shown only when its right edge is within the visible
    // limit); the caller puts it in the list.
    virtual CNewLabel* CreateLabel(const RECT& rect);
    // Moves the right arrow to its place and shows the children inside the band only.
    virtual void LayoutButtons();
    virtual void ScrollButtons(int direction);
    virtual void MoveButton(QWidget* child, int direction);
    // False for an empty list; forward: the last child is hidden; back: the first is.
    virtual bool CanScroll(int direction);
    // A button's click, with the command id 2024 + its item index.
    virtual void OnButtonClicked(int commandId);
    virtual void ScrollBack();
    virtual void ScrollForward();

    // The timers' tick (kScrollBackTimer or kScrollForwardTimer): one step.
    void OnTimer(int timerId);
    bool IsTimerRunning(int timerId) const;
    int GetVisibleLimit() const { return m_nVisibleLimit; }
    const std::vector<QWidget*>& GetChildren() const { return m_Children; }
    QToolButton* GetArrow(int direction) const {
        return direction == kBack ? m_pLeftArrow : m_pRightArrow;
    }
    // True when the child lies wholly inside the band between the arrows.
    bool IsInBand(const QWidget* child) const;

protected:
    void paintEvent(QPaintEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;
    void wheelEvent(QWheelEvent* event) override;
    bool eventFilter(QObject* watched, QEvent* event) override;

    // Appends a child the strip now owns.
    void AddChild(QWidget* child) { m_Children.push_back(child); }

    std::vector<QWidget*> m_Children; // owned
    int m_nVisibleLimit = 0;
    QFont m_fontArial8;
    QFont m_fontTimes10;
    QFont m_fontSans12;
    QFont m_fontSans14;

private:
    QToolButton* MakeArrow(int direction);
    QTimer* TimerOf(int timerId);

    QToolButton* m_pLeftArrow = nullptr;  // owned through the widget tree
    QToolButton* m_pRightArrow = nullptr; // owned through the widget tree
    QTimer m_backTimer;
    QTimer m_forwardTimer;
};
