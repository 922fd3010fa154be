// Small frameless popup windows that tell the user about long-running work: the information
// popup shown while images download, and the notification popups a host stacks so that a new
// one does not cover those already on screen. A popup is placed by the screen point of its
// bottom-right corner; its rectangle is (x - width, y - height, x, y).
// User-interface thread only.
#pragma once

#include <QColor>
#include <QString>
#include <QWidget>
#include <functional>
#include <memory>
#include <optional>
#include <vector>

#include "platform/CString.h"
#include "platform/WinTypes.h"

class IFrame;

class CInfoPopup : public QWidget {
    Q_OBJECT
public:
    // One painted piece, in the popup's client coordinates.
    struct Item {
        QRect rect;
        QString text;        // empty for a plain box
        int flags = 0;       // Qt alignment and wrap flags of the text
        bool bold = false;   // the text's weight
        bool filled = false; // a box filled with background and framed with border
        QColor background;   // of a filled box
        QColor border;       // of a filled box
    };

    // Starts at the default corner (DefaultPopupCorner) with no size and no items.
    explicit CInfoPopup(QWidget* parent = nullptr);

    void AddItem(Item item) { m_Items.push_back(std::move(item)); }
    const std::vector<Item>& GetItems() const { return m_Items; }
    void SetPopupSize(SIZE size);
    SIZE GetPopupSize() const { return m_Size; }
    // The bottom-right corner, in screen coordinates.
    void SetPopupPos(POINT pos);
    POINT GetPopupPos() const { return m_Pos; }
    RECT GetPopupRect() const;

    // Shows the popup at its position and size, on top, without taking the focus.
    void ShowPopup();

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    void ApplyGeometry();

    std::vector<Item> m_Items;
    SIZE m_Size{};
    POINT m_Pos{};
};

// The task bar and the work area of the monitor nearest to it.
struct TaskBarPlace {
    RECT bar;
    RECT workArea;
};

// The task bar of a monitor: the strip of its full rectangle outside its work area (bottom,
// top, left, right tried in that order); none when the work area is empty or the whole monitor.
std::optional<TaskBarPlace> TaskBarOfMonitor(const RECT& full, const RECT& work);
// The task bar of the primary monitor; none without monitors.
std::optional<TaskBarPlace> FindTaskBar();
// Where a popup's corner goes when nothing else is known: the bottom-right of the primary
// monitor's work area; (0, 0) without monitors.
POINT DefaultPopupCorner();

// Replaces where FindTaskBar's answer comes from for the life of the object (tests).
class ScopedTaskBarSource {
public:
    explicit ScopedTaskBarSource(std::function<std::optional<TaskBarPlace>()> source);
    ~ScopedTaskBarSource();
    ScopedTaskBarSource(const ScopedTaskBarSource&) = delete;
    ScopedTaskBarSource& operator=(const ScopedTaskBarSource&) = delete;

private:
    std::function<std::optional<TaskBarPlace>()> m_previous;
};

// The bottom-right corner of the information popup for a reference window rectangle: the
// window's horizontal centre, 100 pixels above its vertical centre.
POINT InfoPopupCorner(const RECT& reference);

// Builds the information popup (220 x 130: a pale box, the text centred and wrapped, the title
// "Zentrovia Information:") and shows it at once, placed on mainWindow, or on the primary
// monitor when mainWindow is null. The caller keeps it until its work ends.
std::unique_ptr<CInfoPopup> CreateInfoPopup(const CString& text, const QWidget* mainWindow);
// Adds the pieces of a note: a pale box of size framed in black, text centred and wrapped in
// (20, 30, 200, 100), and title in bold on one line in titleRect.
void AddNoteItems(CInfoPopup& popup, QSize size, const QString& text, const QString& title,
                  const QRect& titleRect);
// Closes a showing popup and destroys it; nothing for null.
void DestroyInfoPopup(std::unique_ptr<CInfoPopup>& popup);

// Sets where a new notification popup of width x height goes before it is shown: the host's
// saved position when set, else the popup's own; then, while it covers one of the host's
// popups (null entries and other widgets passed over), moved away from the task bar past that
// popup. Without a task bar it stays. A pass over the list that moves nothing ends the search
// too (a task bar that none of the rules applies to). Returns popup.
CInfoPopup* PlaceInfoPopup(CInfoPopup* popup, IFrame* host, int width, int height);
