/*
 * Builds small frameless, always-on-top popups that paint a list of items (filled boxes and text)
 * and are placed by the screen point of their bottom-right corner. CreateInfoPopup fills a popup
 * with AddNoteItems and shows it centred above a reference rectangle. PlaceInfoPopup moves a new
 * notification popup off the popups its host lists, stepping away from the task bar that
 * FindTaskBar reports. FindTaskBar asks a replaceable source kept in a function-local static,
 * which ScopedTaskBarSource swaps in and restores; without one it derives the bar from the primary
 * monitor's full and work rectangles. SetPopupSize and SetPopupPos each reapply the widget's
 * geometry at once.
 */
#include "CInfoPopup.h"

#include <QGuiApplication>
#include <QPainter>
#include <QScreen>

#include "support/CMonitors.h"
#include "viewers/IFrame.h"

namespace {

constexpr int kInfoWidth = 220;
constexpr int kInfoHeight = 130;
constexpr int kInfoRaise = 100; // the corner's height above the window's centre

// A function-local static, made on first use; while it is empty, FindTaskBar falls back to the
// primary monitor.
std::function<std::optional<TaskBarPlace>()>& TaskBarSource() {
    static std::function<std::optional<TaskBarPlace>()> source;
    return source;
}

// The corner is the exclusive right and bottom edge: corner (500, 400) at 220 x 130 gives (280,
// 270, 500, 400).
RECT PopupRect(POINT pos, long width, long height) {
    return RECT{pos.x - width, pos.y - height, pos.x, pos.y};
}

bool Overlap(const RECT& a, const RECT& b) {
    return a.left < b.right && b.left < a.right && a.top < b.bottom && b.top < a.bottom;
}

std::optional<TaskBarPlace> FindTaskBarOfMonitor() {
    const CMonitor monitor = CMonitors::GetPrimaryMonitor();
    if (monitor.IsEmpty()) {
        return std::nullopt;
    }
    RECT full;
    RECT work;
    monitor.GetMonitorRect(full);
    monitor.GetWorkAreaRect(work);
    return TaskBarOfMonitor(full, work);
}

} // namespace

// WindowDoesNotAcceptFocus together with WA_ShowWithoutActivating leaves the active window its
// focus when the popup appears. The size starts at zero, so the geometry is empty until
// SetPopupSize is called.
CInfoPopup::CInfoPopup(QWidget* parent)
    : QWidget(parent, Qt::Tool | Qt::FramelessWindowHint | Qt::WindowStaysOnTopHint |
                          Qt::WindowDoesNotAcceptFocus),
      m_Pos(DefaultPopupCorner()) {
    setAttribute(Qt::WA_ShowWithoutActivating);
}

void CInfoPopup::SetPopupSize(SIZE size) {
    m_Size = size;
    ApplyGeometry();
}

void CInfoPopup::SetPopupPos(POINT pos) {
    m_Pos = pos;
    ApplyGeometry();
}

RECT CInfoPopup::GetPopupRect() const {
    return PopupRect(m_Pos, m_Size.cx, m_Size.cy);
}

void CInfoPopup::ApplyGeometry() {
    const RECT rect = GetPopupRect();
    setGeometry(QRect(static_cast<int>(rect.left), static_cast<int>(rect.top),
                      static_cast<int>(rect.Width()), static_cast<int>(rect.Height())));
}

void CInfoPopup::ShowPopup() {
    ApplyGeometry();
    show();
    raise();
}

// Items are painted in the order they were added, so later items draw over earlier ones. The frame
// is drawn one pixel short on the right and bottom so that a one-pixel pen stays inside the item's
// rect. The bold flag is set for each text because the painter's font carries over from the
// previous item.
void CInfoPopup::paintEvent(QPaintEvent*) {
    QPainter painter(this);
    for (const Item& item : m_Items) {
        if (item.filled) {
            painter.fillRect(item.rect, item.background);
            painter.setPen(item.border);
            painter.drawRect(item.rect.adjusted(0, 0, -1, -1));
        }
        if (!item.text.isEmpty()) {
            QFont font = painter.font();
            font.setBold(item.bold);
            painter.setFont(font);
            painter.setPen(Qt::black);
            painter.drawText(item.rect, item.flags, item.text);
        }
    }
}

// The strips are tried in order and the first non-empty one wins. With full (0, 0, 1920, 1080) and
// work (0, 0, 1920, 1040), the bottom strip is (0, 1040, 1920, 1080). When the work area equals
// the full rectangle, every strip is empty and the result is none.
std::optional<TaskBarPlace> TaskBarOfMonitor(const RECT& full, const RECT& work) {
    if (work.IsEmpty()) {
        return std::nullopt;
    }
    const RECT strips[] = {
        {full.left, work.bottom, full.right, full.bottom},
        {full.left, full.top, full.right, work.top},
        {full.left, full.top, work.left, full.bottom},
        {work.right, full.top, full.right, full.bottom},
    };
    for (const RECT& strip : strips) {
        if (!strip.IsEmpty()) {
            return TaskBarPlace{strip, work};
        }
    }
    return std::nullopt;
}

// An installed source takes precedence over the monitor, so its answer is used even when a monitor
// exists.
std::optional<TaskBarPlace> FindTaskBar() {
    if (TaskBarSource()) {
        return TaskBarSource()();
    }
    return FindTaskBarOfMonitor();
}

POINT DefaultPopupCorner() {
    const CMonitor monitor = CMonitors::GetPrimaryMonitor();
    if (monitor.IsEmpty()) {
        return POINT{0, 0};
    }
    RECT work;
    monitor.GetWorkAreaRect(work);
    return POINT{work.right, work.bottom};
}

// std::exchange installs the new source and keeps the old one, so nested scopes restore in reverse
// order.
ScopedTaskBarSource::ScopedTaskBarSource(std::function<std::optional<TaskBarPlace>()> source)
    : m_previous(std::exchange(TaskBarSource(), std::move(source))) {}

ScopedTaskBarSource::~ScopedTaskBarSource() {
    TaskBarSource() = std::move(m_previous);
}

// Integer division truncates: reference (0, 0, 1000, 801) gives (500, 300).
POINT InfoPopupCorner(const RECT& reference) {
    return POINT{reference.left + reference.Width() / 2,
                 reference.top + reference.Height() / 2 - kInfoRaise};
}

// The frame geometry includes the window's frame. The items are added first; the size is set
// before the position so that the geometry applied last uses the final size, and ShowPopup applies
// it once more.
std::unique_ptr<CInfoPopup> CreateInfoPopup(const CString& text, const QWidget* mainWindow) {
    auto popup = std::make_unique<CInfoPopup>();
    RECT reference{};
    if (mainWindow) {
        const QRect frame = mainWindow->frameGeometry();
        reference = RECT{frame.left(), frame.top(), frame.left() + frame.width(),
                         frame.top() + frame.height()};
    } else if (const CMonitor monitor = CMonitors::GetPrimaryMonitor(); !monitor.IsEmpty()) {
        monitor.GetMonitorRect(reference);
    }
    AddNoteItems(*popup, QSize(kInfoWidth, kInfoHeight), text.GetString(),
                 QStringLiteral("Zentrovia Information:"), QRect(QPoint(5, 0), QPoint(169, 24)));
    popup->SetPopupSize(SIZE{kInfoWidth, kInfoHeight});
    popup->SetPopupPos(InfoPopupCorner(reference));
    popup->ShowPopup();
    return popup;
}

// The background is added first so that it paints under the two texts. The message rect's corners
// are inclusive, from (20, 30) to (199, 99).
void AddNoteItems(CInfoPopup& popup, QSize size, const QString& text, const QString& title,
                  const QRect& titleRect) {
    CInfoPopup::Item background;
    background.rect = QRect(QPoint(0, 0), size);
    background.filled = true;
    background.background = QColor(255, 255, 225);
    background.border = QColor(0, 0, 0);
    popup.AddItem(background);
    CInfoPopup::Item message;
    message.rect = QRect(QPoint(20, 30), QPoint(199, 99));
    message.text = text;
    message.flags = Qt::AlignHCenter | Qt::AlignTop | Qt::TextWordWrap;
    popup.AddItem(message);
    CInfoPopup::Item heading;
    heading.rect = titleRect;
    heading.text = title;
    heading.flags = Qt::AlignLeft | Qt::AlignVCenter | Qt::TextSingleLine;
    heading.bold = true;
    popup.AddItem(heading);
}

// The popup is closed only when it is visible; reset then destroys it, and it does nothing for
// null.
void DestroyInfoPopup(std::unique_ptr<CInfoPopup>& popup) {
    if (popup && popup->isVisible()) {
        popup->close();
    }
    popup.reset();
}

// A saved host position of (-1, -1) means unset. Without a host, only the size changes and the
// popup keeps its own corner. The task bar is asked for once, only when a first overlap is found.
CInfoPopup* PlaceInfoPopup(CInfoPopup* popup, IFrame* host, int width, int height) {
    if (!popup) {
        return popup;
    }
    popup->SetPopupSize(SIZE{width, height});
    if (host && !(host->m_ptPopupPos == POINT{-1, -1})) {
        popup->SetPopupPos(host->m_ptPopupPos);
    }
    POINT pos = popup->GetPopupPos();
    if (!host) {
        return popup;
    }
    RECT rect = PopupRect(pos, width, height);
    std::optional<TaskBarPlace> taskBar;
    bool askedTaskBar = false;
    // Every move goes one way past another popup's edge, so a search that moves at all ends
    // within two moves per listed popup; the bound only guards against odd task-bar shapes.
    const std::size_t maxPasses = 2 * host->m_Popups.size() + 2;
    for (std::size_t pass = 0; pass < maxPasses; ++pass) {
        bool covered = false;
        bool moved = false;
        for (QWidget* entry : host->m_Popups) {
            // The cast passes over null entries and widgets of other types; the popup itself is
            // skipped as well.
            const auto* other = dynamic_cast<const CInfoPopup*>(entry);
            if (!other || other == popup) {
                continue;
            }
            const RECT otherRect = other->GetPopupRect();
            if (!Overlap(otherRect, rect)) {
                continue;
            }
            covered = true;
            if (!askedTaskBar) {
                taskBar = FindTaskBar();
                askedTaskBar = true;
            }
            // This is reached only at the first overlap, before any move, so the popup keeps its
            // starting corner.
            if (!taskBar) {
                popup->SetPopupPos(pos);
                return popup;
            }
            const RECT& bar = taskBar->bar;
            const RECT& work = taskBar->workArea;
            const POINT centre{(work.left + work.right) / 2, (work.top + work.bottom) / 2};
            const POINT before = pos;
            // The popup steps past the other popup away from the bar. A bottom bar puts its bottom
            // at the other's top, and a left bar puts its left at the other's right. A top bar
            // puts its top at the other's bottom, and a right bar puts its right at the other's
            // left. Example: work (0, 0, 1920, 1040), other (1700, 910, 1920, 1040), height 130:
            // pos.y becomes 910, giving (1700, 780, 1920, 910).
            if (bar.top > centre.y) {
                pos.y = otherRect.top;
            }
            if (bar.right < centre.x) {
                pos.x = otherRect.right + width;
            }
            if (bar.bottom < centre.y) {
                pos.y = otherRect.bottom + height;
            }
            if (bar.left > centre.x) {
                pos.x = otherRect.left;
            }
            moved = moved || !(pos == before);
            // The rect is updated at once, so later entries in the same pass are checked against
            // the moved rectangle. A move may land on an entry checked earlier, which the next
            // pass catches.
            rect = PopupRect(pos, width, height);
        }
        if (!covered || !moved) {
            break;
        }
    }
    // SetPopupPos applies the geometry, so the popup is shown at its final place.
    popup->SetPopupPos(pos);
    return popup;
}
