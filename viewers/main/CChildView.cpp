/*
 * Serves as the viewer's central widget: it paints a gray background, lays out the container's
 * views over its client rectangle and turns the menu commands into QActions kept in m_Commands by
 * id. A triggered action calls Run and then UpdateCommands, which sets the enabled and checked
 * state of the actions from the container. The same refresh runs on each shortcut-override event
 * in this window, so shortcuts act on current states. The layout kind in m_nLayout is mapped to a
 * view count by ViewCountForLayout at creation, on each resize and on each layout change.
 */
#include "CChildView.h"

#include <QAction>
#include <QCoreApplication>
#include <QPainter>
#include <QResizeEvent>

#include "model/CQNSeries.h"
#include "model/CQNStudy.h"
#include "viewers/IFrame.h"
#include "viewers/ViewerCommands.h"
#include "viewers/container/StudyRules.h"

namespace {

// Run and UpdateCommands share this table: tool modes carry a mouse mode, zoom entries a
// percentage, and layout entries the kind that ViewCountForLayout maps to 1, 2, 4, 6 or 16 views.
constexpr ViewerCommand kViewerCommands[] = {
    {cmd::kMagnifier, ViewerAction::ToolMode, kViewerModeMagnifier},
    {cmd::kZoomPan, ViewerAction::ToolMode, kViewerModeZoomPan},
    {cmd::kPan, ViewerAction::ToolMode, kViewerModePan},
    {cmd::kWindowLevel, ViewerAction::ToolMode, kViewerModeWindowLevel},
    {cmd::kDistance, ViewerAction::ToolMode, kViewerModeDistance},
    {cmd::kZoom100, ViewerAction::Zoom, 100},
    {cmd::kZoom200, ViewerAction::Zoom, 200},
    {cmd::kZoom400, ViewerAction::Zoom, 400},
    {cmd::kZoom50, ViewerAction::Zoom, 50},
    {cmd::kZoom25, ViewerAction::Zoom, 25},
    {cmd::kSingleView, ViewerAction::Layout, 0},
    {cmd::kDoubleView, ViewerAction::Layout, 1},
    {cmd::kLayout2x2, ViewerAction::Layout, 2},
    {cmd::kLayout3x2, ViewerAction::Layout, 3},
    {cmd::kLayout4x4, ViewerAction::Layout, 4},
    {cmd::kInvert, ViewerAction::Invert},
    {cmd::kFitToViewport, ViewerAction::FitToViewport},
    {cmd::kFlipHorizontal, ViewerAction::FlipHorizontal},
    {cmd::kFlipVertical, ViewerAction::FlipVertical},
    {cmd::kRotateCw, ViewerAction::RotateCw},
    {cmd::kRotateCcw, ViewerAction::RotateCcw},
    {cmd::kRotate180, ViewerAction::Rotate180},
};

// Builds a Control chord from a key code for the shortcuts below.
QKeySequence Ctrl(int key) {
    return QKeySequence(QKeyCombination(Qt::ControlModifier, static_cast<Qt::Key>(key)));
}

} // namespace

CChildView::CChildView(QWidget* parent) : QWidget(parent) {
    setAttribute(Qt::WA_OpaquePaintEvent);
    // Texts of the main menu; the keys with =, \, ], [, ' and ; are those of a US keyboard.
    AddCommand(cmd::kMagnifier, "&Magnifier", {}, true);
    AddCommand(cmd::kZoomPan, "&Zoom/Pan", {}, true);
    AddCommand(cmd::kPan, "&Pan", {}, true);
    AddCommand(cmd::kWindowLevel, "&Window/Level", {}, true);
    AddCommand(cmd::kDistance, "", {}, true);
    AddCommand(cmd::kInvert, "&Invert", {Qt::Key_F12}, false);
    AddCommand(cmd::kFitToViewport, "Fit to Viewport", {Ctrl(Qt::Key_Equal)}, false);
    AddCommand(cmd::kZoom100, "100%", {Ctrl(Qt::Key_3), Ctrl(Qt::Key_0)}, false);
    AddCommand(cmd::kZoom200, "200%", {Ctrl(Qt::Key_4)}, false);
    AddCommand(cmd::kZoom400, "400%", {Ctrl(Qt::Key_5)}, false);
    AddCommand(cmd::kZoom50, "50%", {Ctrl(Qt::Key_2)}, false);
    AddCommand(cmd::kZoom25, "25%", {Ctrl(Qt::Key_1)}, false);
    AddCommand(cmd::kFlipHorizontal, "Flip &H", {Ctrl(Qt::Key_F11)}, false);
    AddCommand(cmd::kFlipVertical, "Flip &V", {Qt::Key_F11}, false);
    AddCommand(cmd::kRotateCw, "Rotate 90 CW", {Qt::Key_F7}, false);
    AddCommand(cmd::kRotateCcw, "Rotate 90 CCW", {Ctrl(Qt::Key_F7)}, false);
    AddCommand(cmd::kRotate180, "Rotate 180", {Qt::Key_F9}, false);
    AddCommand(cmd::kReset, "&Reset", {Qt::Key_F5}, false);
    AddCommand(cmd::kPreviousImageSet, "Previous Image Set", {Qt::Key_PageUp}, false);
    AddCommand(cmd::kNextImageSet, "Next Image Set", {Qt::Key_PageDown}, false);
    AddCommand(cmd::kPreviousSeries, "Previous Series", {}, false);
    AddCommand(cmd::kNextSeries, "Next Series", {}, false);
    AddCommand(cmd::kSingleView, "Single View", {Ctrl(Qt::Key_Backslash)}, true);
    AddCommand(cmd::kDoubleView, "Double View", {Ctrl(Qt::Key_BracketRight)}, true);
    AddCommand(cmd::kLayout2x2, "2x2", {Ctrl(Qt::Key_BracketLeft)}, true);
    AddCommand(cmd::kLayout3x2, "3x2", {Ctrl(Qt::Key_Apostrophe)}, true);
    AddCommand(cmd::kLayout4x4, "4x4", {Ctrl(Qt::Key_Semicolon)}, true);
    AddCommand(cmd::kSynchronized, "Synchronized", {}, true);
    AddCommand(cmd::kStackMode, "Stack Mode", {}, true);
    AddCommand(cmd::kPushStudy, "Push Study", {Ctrl(Qt::Key_U)}, false);
    AddCommand(cmd::kPrintActiveView, "Active View...", {}, false);
    AddCommand(cmd::kPrint, "", {Ctrl(Qt::Key_P)}, false);
    AddCommand(cmd::kPrintReport, "Report...", {}, false);
    // Each id that UpdateCommands reads with at() is added above; at() throws for an absent id, so
    // a new command must be added before it is read there.
    UpdateCommands();
    // The filter watches the whole application; eventFilter keeps only the events of widgets in
    // this window.
    QCoreApplication::instance()->installEventFilter(this);
}

CChildView::~CChildView() {
    // The views are destroyed while the QWidget part of this object is still intact.
    DestroyViews();
}

void CChildView::AddCommand(UINT id, const char* text, std::initializer_list<QKeySequence> keys,
                            bool checkable) {
    // The action is parented to this widget, which owns it, and its data holds the command id that
    // the lookups use.
    auto* action = new QAction(QString::fromUtf8(text), this);
    action->setData(id);
    action->setShortcuts(QList<QKeySequence>(keys));
    action->setCheckable(checkable);
    ApplyCommandPrompt(action, id);
    // The action's own toggle is undone by UpdateCommands, which sets every tick from the
    // container.
    connect(action, &QAction::triggered, this, [this, id] {
        Run(id);
        UpdateCommands();
    });
    addAction(action);
    m_Commands.emplace(id, action);
}

// The layout kind is set first, so the views made match it, sized to the present client rectangle.
void CChildView::Create(int viewMode) {
    m_nLayout = viewMode;
    const RECT rect = ClientRect();
    CreateViews(ViewCountForLayout(m_nLayout), &rect);
}

RECT CChildView::ClientRect() const {
    return RECT{0, 0, width(), height()};
}

void CChildView::ApplyViewCount(int count) {
    const RECT rect = ClientRect();
    SetLayout(count, &rect);
}

// Unlike ApplyViewCount, which can add views through SetLayout, this only places the existing
// ones.
void CChildView::RearrangeViews() {
    const RECT rect = ClientRect();
    ArrangeViews(ViewCountForLayout(m_nLayout), &rect);
}

bool CChildView::eventFilter(QObject* watched, QEvent* event) {
    // The filter only refreshes command states and returns false, so the event still reaches its
    // target.
    if (event->type() == QEvent::ShortcutOverride && watched->isWidgetType() &&
        static_cast<QWidget*>(watched)->window() == window()) {
        UpdateCommands();
    }
    return false;
}

void CChildView::paintEvent(QPaintEvent*) {
    QPainter painter(this);
    // With WA_OpaquePaintEvent the widget must paint all of itself, so the whole rectangle is
    // filled.
    painter.fillRect(rect(), QColor(120, 120, 120));
}

void CChildView::resizeEvent(QResizeEvent* event) {
    QWidget::resizeEvent(event);
    // After the base class has handled the resize, the views are placed again for the new size.
    RearrangeViews();
}

QAction* CChildView::GetCommand(UINT id) const {
    const auto it = m_Commands.find(id);
    return it == m_Commands.end() ? nullptr : it->second;
}

bool CChildView::HasContent() {
    // In stack mode there is content even when the document list is empty.
    return m_bStackMode || !GetDocuments().empty();
}

bool CChildView::CanPrint() {
    // In stack mode, printing needs an active study; otherwise it needs at least one document.
    return m_bStackMode ? GetActiveStudy() != nullptr : !GetDocuments().empty();
}

void CChildView::UpdateCommands() {
    // Each checkable command is set once, to its state: a check taken off and put back would
    // repaint its button at every idle update.
    const bool content = HasContent();
    UpdateViewerCommands(kViewerCommands, m_Commands, content, GetMouseMode(), m_nLayout);
    m_Commands.at(cmd::kReset)->setEnabled(content);
    m_Commands.at(cmd::kPreviousImageSet)->setEnabled(HasPreviousImageSet());
    m_Commands.at(cmd::kNextImageSet)->setEnabled(HasNextImageSet());
    m_Commands.at(cmd::kPreviousSeries)->setEnabled(HasPreviousSeries());
    m_Commands.at(cmd::kNextSeries)->setEnabled(HasNextSeries());
    m_Commands.at(cmd::kSynchronized)->setEnabled(true);
    m_Commands.at(cmd::kSynchronized)->setChecked(m_bSynchronizeViews);
    // Stack mode can be switched only when a frame exists and its view is idle, since
    // ToggleStackMode reopens the study through the frame.
    m_Commands.at(cmd::kStackMode)->setEnabled(m_pFrame && m_pFrame->IsViewIdle());
    m_Commands.at(cmd::kStackMode)->setChecked(m_bStackMode);
    // In stack mode the document list is empty, so no push then.
    m_Commands.at(cmd::kPushStudy)->setEnabled(!GetDocuments().empty());
    const bool print = CanPrint();
    m_Commands.at(cmd::kPrintActiveView)->setEnabled(print);
    m_Commands.at(cmd::kPrint)->setEnabled(print);
    // The report command is always disabled.
    m_Commands.at(cmd::kPrintReport)->setEnabled(false);
}

bool CChildView::OnCommand(UINT id) {
    return TriggerIfEnabled(GetCommand(id), [this] { UpdateCommands(); });
}

void CChildView::Run(UINT id) {
    if (const ViewerCommand* command = FindViewerCommand(kViewerCommands, id)) {
        // When RunViewerCommand returns false, the entry's value is taken as a layout kind and
        // passed to ChangeLayout.
        if (!RunViewerCommand(*this, *command)) {
            ChangeLayout(command->value);
        }
        return;
    }
    switch (id) {
    case cmd::kReset:
        ResetViews(0);
        break;
    case cmd::kPreviousImageSet:
        ShowPreviousImageSet();
        break;
    case cmd::kNextImageSet:
        ShowNextImageSet();
        break;
    case cmd::kPreviousSeries:
        ShowPreviousSeries();
        if (m_pFrame) {
            m_pFrame->UpdateThumbnailButtons();
        }
        break;
    case cmd::kNextSeries:
        ShowNextSeries();
        if (m_pFrame) {
            m_pFrame->UpdateThumbnailButtons();
        }
        break;
    case cmd::kSynchronized:
        // Only the flag flips here; UpdateCommands, called after Run, sets the check from it.
        m_bSynchronizeViews = !m_bSynchronizeViews;
        break;
    case cmd::kStackMode:
        ToggleStackMode();
        break;
    case cmd::kPushStudy:
        // Nothing is collected without an active study.
        if (CQNStudy* study = GetActiveStudy()) {
            CollectStudyFiles(study, g_strRegistryRoot, nullptr);
        }
        break;
    case cmd::kPrintActiveView:
    case cmd::kPrint:
        PrintActiveView();
        break;
    default:
        break;
    }
}

void CChildView::ChangeLayout(int kind) {
    // Choosing the current layout does nothing. Example: going from kind 1 to kind 2 means going
    // from 2 to 4 views. Growing outside stack mode fills the larger page, while a smaller layout
    // only hides the extra views through ArrangeViews.
    if (m_nLayout == kind) {
        return;
    }
    const int before = ViewCountForLayout(m_nLayout);
    m_nLayout = kind;
    const int count = ViewCountForLayout(kind);
    ApplyViewCount(count);
    // DownloadImages stops a document loader still filling the page before it builds the
    // larger page here.
    if (before < count && !m_bStackMode) {
        DownloadImages();
        CopyFirstViewToOthers();
        ShowImages();
    }
    if (m_pFrame) {
        m_pFrame->SetImageInfoText(GetSeriesTitle());
        m_pFrame->UpdateThumbnailButtons();
    }
}

void CChildView::ToggleStackMode() {
    // The mode flips before the checks, so it changes even when no study, series or frame is there
    // to reopen.
    m_bStackMode = !m_bStackMode;
    CQNStudy* study = GetActiveStudy();
    CQNSeries* series = GetActiveSeries();
    if (!study || !series || !m_pFrame) {
        return;
    }
    // The reopen replaces what the pointers point into.
    const CString key = study->m_strKey;
    // The series is found again by UID in the study's order; an unknown UID gives one past the
    // last series.
    const int position = FindSeriesPosition(study, series->m_strSeriesInstanceUID);
    m_pFrame->OpenStudyByUid(key, 1, position, true, true);
    m_pFrame->SetImageInfoText(GetSeriesTitle());
}
