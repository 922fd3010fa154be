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

// Mouse modes of the tool commands.
constexpr int kModeWindowLevel = 1;
constexpr int kModeZoomPan = 3;
constexpr int kModePan = 4;
constexpr int kModeMagnifier = 5;
constexpr int kModeDistance = 27;

struct ModeCommand {
    UINT id;
    int mode;
};
constexpr ModeCommand kModeCommands[] = {
    {cmd::kMagnifier, kModeMagnifier},     {cmd::kZoomPan, kModeZoomPan},   {cmd::kPan, kModePan},
    {cmd::kWindowLevel, kModeWindowLevel}, {cmd::kDistance, kModeDistance},
};

struct LayoutCommand {
    UINT id;
    int kind;
};
constexpr LayoutCommand kLayoutCommands[] = {
    {cmd::kSingleView, 0}, {cmd::kDoubleView, 1}, {cmd::kLayout2x2, 2},
    {cmd::kLayout3x2, 3},  {cmd::kLayout4x4, 4},
};

struct ZoomCommand {
    UINT id;
    int percent;
};
constexpr ZoomCommand kZoomCommands[] = {
    {cmd::kZoom100, 100}, {cmd::kZoom200, 200}, {cmd::kZoom400, 400},
    {cmd::kZoom50, 50},   {cmd::kZoom25, 25},
};

// Commands enabled while the container has documents or is in stack mode.
constexpr UINT kContentCommands[] = {
    cmd::kInvert,    cmd::kFitToViewport, cmd::kZoom100,        cmd::kZoom200,      cmd::kZoom400,
    cmd::kZoom50,    cmd::kZoom25,        cmd::kFlipHorizontal, cmd::kFlipVertical, cmd::kRotateCw,
    cmd::kRotateCcw, cmd::kRotate180,     cmd::kReset,          cmd::kMagnifier,    cmd::kZoomPan,
    cmd::kPan,       cmd::kWindowLevel,   cmd::kDistance,
};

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
    UpdateCommands();
    QCoreApplication::instance()->installEventFilter(this);
}

CChildView::~CChildView() {
    DestroyViews();
}

void CChildView::AddCommand(UINT id, const char* text, std::initializer_list<QKeySequence> keys,
                            bool checkable) {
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

void CChildView::RearrangeViews() {
    const RECT rect = ClientRect();
    ArrangeViews(ViewCountForLayout(m_nLayout), &rect);
}

bool CChildView::eventFilter(QObject* watched, QEvent* event) {
    if (event->type() == QEvent::ShortcutOverride && watched->isWidgetType() &&
        static_cast<QWidget*>(watched)->window() == window()) {
        UpdateCommands();
    }
    return false;
}

void CChildView::paintEvent(QPaintEvent*) {
    QPainter painter(this);
    painter.fillRect(rect(), QColor(120, 120, 120));
}

void CChildView::resizeEvent(QResizeEvent* event) {
    QWidget::resizeEvent(event);
    RearrangeViews();
}

QAction* CChildView::GetCommand(UINT id) const {
    const auto it = m_Commands.find(id);
    return it == m_Commands.end() ? nullptr : it->second;
}

bool CChildView::HasContent() {
    return m_bStackMode || !GetDocuments().empty();
}

bool CChildView::CanPrint() {
    return m_bStackMode ? GetActiveStudy() != nullptr : !GetDocuments().empty();
}

void CChildView::UpdateCommands() {
    for (const auto& [id, action] : m_Commands) {
        action->setChecked(false);
    }
    const bool content = HasContent();
    for (UINT id : kContentCommands) {
        m_Commands.at(id)->setEnabled(content);
    }
    const int mode = GetMouseMode();
    for (const ModeCommand& command : kModeCommands) {
        m_Commands.at(command.id)->setChecked(mode == command.mode);
    }
    m_Commands.at(cmd::kPreviousImageSet)->setEnabled(HasPreviousImageSet());
    m_Commands.at(cmd::kNextImageSet)->setEnabled(HasNextImageSet());
    m_Commands.at(cmd::kPreviousSeries)->setEnabled(HasPreviousSeries());
    m_Commands.at(cmd::kNextSeries)->setEnabled(HasNextSeries());
    for (const LayoutCommand& command : kLayoutCommands) {
        m_Commands.at(command.id)->setEnabled(true);
        m_Commands.at(command.id)->setChecked(m_nLayout == command.kind);
    }
    m_Commands.at(cmd::kSynchronized)->setEnabled(true);
    m_Commands.at(cmd::kSynchronized)->setChecked(m_bSynchronizeViews);
    m_Commands.at(cmd::kStackMode)->setEnabled(m_pFrame && m_pFrame->IsViewIdle());
    m_Commands.at(cmd::kStackMode)->setChecked(m_bStackMode);
    // In stack mode the document list is empty, so no push then.
    m_Commands.at(cmd::kPushStudy)->setEnabled(!GetDocuments().empty());
    const bool print = CanPrint();
    m_Commands.at(cmd::kPrintActiveView)->setEnabled(print);
    m_Commands.at(cmd::kPrint)->setEnabled(print);
    m_Commands.at(cmd::kPrintReport)->setEnabled(false);
}

bool CChildView::OnCommand(UINT id) {
    return TriggerIfEnabled(GetCommand(id), [this] { UpdateCommands(); });
}

void CChildView::Run(UINT id) {
    for (const ModeCommand& command : kModeCommands) {
        if (command.id == id) {
            SetMouseMode(command.mode, 1);
            return;
        }
    }
    for (const ZoomCommand& command : kZoomCommands) {
        if (command.id == id) {
            SetZoom(command.percent, 0);
            return;
        }
    }
    for (const LayoutCommand& command : kLayoutCommands) {
        if (command.id == id) {
            ChangeLayout(command.kind);
            return;
        }
    }
    switch (id) {
    case cmd::kInvert:
        Invert(0);
        break;
    case cmd::kFitToViewport:
        FitToViewport(0, 0);
        break;
    case cmd::kFlipHorizontal:
        FlipHorizontal(0);
        break;
    case cmd::kFlipVertical:
        FlipVertical(0);
        break;
    case cmd::kRotateCw:
        Rotate(0, 0);
        break;
    case cmd::kRotateCcw:
        Rotate(1, 0);
        break;
    case cmd::kRotate180:
        Rotate(2, 0);
        break;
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
        m_bSynchronizeViews = !m_bSynchronizeViews;
        break;
    case cmd::kStackMode:
        ToggleStackMode();
        break;
    case cmd::kPushStudy:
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
    m_bStackMode = !m_bStackMode;
    CQNStudy* study = GetActiveStudy();
    CQNSeries* series = GetActiveSeries();
    if (!study || !series || !m_pFrame) {
        return;
    }
    // The reopen replaces what the pointers point into.
    const CString key = study->m_strKey;
    const int position = FindSeriesPosition(study, series->m_strSeriesInstanceUID);
    m_pFrame->OpenStudyByUid(key, 1, position, true, true);
    m_pFrame->SetImageInfoText(GetSeriesTitle());
}
