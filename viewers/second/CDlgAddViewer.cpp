/*
 * A second image viewer window, numbered 2, built on the shared view-container logic: a caption, a
 * thumbnail strip, an image area holding the views and a three-pane status bar. Its menus and
 * toolbar are built from the tables below, with one action per command id. Every trigger goes
 * through Run and then UpdateCommands, which recomputes each action's enabled and checked state.
 * Key presses anywhere in the window reach RouteKey through an application-wide event filter.
 * Closing only hides the window unless the frame is ending, and its placement, layout and bar
 * state are saved when it is destroyed.
 */
#include "CDlgAddViewer.h"

#include <QAction>
#include <QCloseEvent>
#include <QCoreApplication>
#include <QKeyEvent>
#include <QLabel>
#include <QMenu>
#include <QMenuBar>
#include <QSettings>
#include <QStatusBar>
#include <QToolBar>
#include <QVBoxLayout>

#include "model/CQNSeries.h"
#include "model/CQNStudy.h"
#include "support/FramePlacement.h"
#include "support/RestoreRepaint.h"
#include "support/UserSettings.h"
#include "support/controls/ElidedLabel.h"
#include "viewers/CommandPictures.h"
#include "viewers/PaneMarkup.h"
#include "viewers/ProgramNames.h"
#include "viewers/ViewerCommands.h"
#include "viewers/container/StudyRules.h"
#include "viewers/main/CChildView.h"
#include "viewers/push/DialogUnits.h"
#include "viewers/second/ImageArea.h"
#include "viewers/thumbs/CDicomThumbnailsWnd.h"

namespace {

using namespace addvw_cmd;

// Commands handled by the shared viewer logic, each with a value: a mouse mode, a zoom percentage,
// or a layout kind from 0 to 4 that ChangeLayout stores in m_nLayout. Run looks here before its
// own switch.
constexpr ViewerCommand kViewerCommands[] = {
    {kMagnifier, ViewerAction::ToolMode, kViewerModeMagnifier},
    {kZoomPan, ViewerAction::ToolMode, kViewerModeZoomPan},
    {kPan, ViewerAction::ToolMode, kViewerModePan},
    {kWindowLevel, ViewerAction::ToolMode, kViewerModeWindowLevel},
    {kDistance, ViewerAction::ToolMode, kViewerModeDistance},
    {kZoom100, ViewerAction::Zoom, 100},
    {kZoom200, ViewerAction::Zoom, 200},
    {kZoom400, ViewerAction::Zoom, 400},
    {kZoom50, ViewerAction::Zoom, 50},
    {kZoom25, ViewerAction::Zoom, 25},
    {kSingleView, ViewerAction::Layout, 0},
    {kDoubleView, ViewerAction::Layout, 1},
    {kLayout2x2, ViewerAction::Layout, 2},
    {kLayout3x2, ViewerAction::Layout, 3},
    {kLayout4x4, ViewerAction::Layout, 4},
    {kInvert, ViewerAction::Invert},
    {kFitToViewport, ViewerAction::FitToViewport},
    {kFlipHorizontal, ViewerAction::FlipHorizontal},
    {kFlipVertical, ViewerAction::FlipVertical},
    {kRotateCw, ViewerAction::RotateCw},
    {kRotateCcw, ViewerAction::RotateCcw},
    {kRotate180, ViewerAction::Rotate180},
};

// Menu 205: 0 opens a popup (text), 1 closes it, 2 a separator, else an item.
struct MenuRow {
    // Either a command id or one of the row markers below; BuildCommands treats every id above
    // kSeparator as a command.
    UINT id;
    // The popup title or item text, which may carry a tab and a key hint; null on end and
    // separator rows.
    const char* text;
};
// These markers take ids 0 to 2, so every command id must be greater than 2 or it would be read as
// a marker.
constexpr UINT kPopup = 0, kEnd = 1, kSeparator = 2;
// Popups nest, and BuildCommands keeps them on a stack: each kPopup needs a matching kEnd, and
// every item and separator row must sit between them. "Additional" is a popup inside "&View".
constexpr MenuRow kMenu[] = {
    {kPopup, "&File"},
    {kClose, "&Close"},
    {kEnd, nullptr},
    {kPopup, "&Edit"},
    {kMagnifier, "&Magnifier"},
    {kZoomPan, "&Zoom/Pan"},
    {kPan, "&Pan"},
    {kWindowLevel, "&Window/Level"},
    {kInvert, "&Invert"},
    {kSeparator, nullptr},
    {kPopup, "Zoom"},
    {kFitToViewport, "Fit to Viewport"},
    {kZoom100, "100%"},
    {kZoom200, "200%"},
    {kZoom400, "400%"},
    {kZoom50, "50%"},
    {kZoom25, "25%"},
    {kEnd, nullptr},
    {kSeparator, nullptr},
    {kHounsfield, "Houns&field Unit"},
    {kSeparator, nullptr},
    {kFlipHorizontal, "Flip &H"},
    {kFlipVertical, "Flip &V"},
    {kRotateCw, "Rotate 90 CW"},
    {kRotateCcw, "Rotate 90 CCW"},
    {kRotate180, "Rotate 180"},
    {kSeparator, nullptr},
    {kReset, "&Reset"},
    {kEnd, nullptr},
    {kPopup, "&Navigation"},
    {kPreviousSeries, "Previous Series\tArrow Up"},
    {kPreviousImage, "Previous Image\tLeft Arrow"},
    {kNextImage, "Next Image\tRight Arrow"},
    {kNextSeries, "Next Series\tArrow Down"},
    {kEnd, nullptr},
    {kPopup, "Study"},
    {kPushStudy, "Push Study"},
    {kEnd, nullptr},
    {kPopup, "&View"},
    {kSingleView, "Single View"},
    {kDoubleView, "Double View"},
    {kLayout2x2, "2x2"},
    {kPopup, "Additional"},
    {kLayout3x2, "3x2"},
    {kLayout4x4, "4x4"},
    {kEnd, nullptr},
    {kSeparator, nullptr},
    {kSynchronized, "Synchronized"},
    {kStackMode, "Stack Mode"},
    {kEnd, nullptr},
    {kPopup, "&Help"},
    {kAbout, "&About..."},
    {kEnd, nullptr},
};
constexpr UINT kToolbar[] = {
    kClose,      0,          kMagnifier,    kZoomPan,   kPan, kWindowLevel,
    kDistance,   0,          kInvert,       kReset,     0,    kSingleView,
    kDoubleView, kLayout2x2, kSynchronized, kStackMode, 0,    kPreviousImage,
    kNextImage};

// The toolbar's buttons show the main window's pictures of the same commands; the flips,
// rotations, series paging and push show their command images.
constexpr CommandPictureRow kPictures[] = {
    {kClose, kClose},
    {kMagnifier, cmd::kMagnifier},
    {kZoomPan, cmd::kZoomPan},
    {kPan, cmd::kPan},
    {kWindowLevel, cmd::kWindowLevel},
    {kDistance, cmd::kDistance},
    {kInvert, cmd::kInvert},
    {kReset, cmd::kReset},
    {kSingleView, cmd::kSingleView},
    {kDoubleView, cmd::kDoubleView},
    {kLayout2x2, cmd::kLayout2x2},
    {kSynchronized, cmd::kSynchronized},
    {kStackMode, cmd::kStackMode},
    {kPreviousImage, cmd::kPreviousImageSet},
    {kNextImage, cmd::kNextImageSet},
    {kFlipHorizontal, picture::kFlipHorizontal},
    {kFlipVertical, picture::kFlipVertical},
    {kRotateCw, picture::kRotateCw},
    {kRotateCcw, picture::kRotateCcw},
    {kRotate180, picture::kRotate180},
    {kPreviousSeries, picture::kPreviousSeries},
    {kNextSeries, picture::kNextSeries},
    {kPushStudy, picture::kPushStudy},
};

// The logo pane of this window has five tabs between its runs.
constexpr int kLogoTabs = 5;

} // namespace

CDlgAddViewer::CDlgAddViewer(IFrame* mainFrame, CPatientList* patientList, CAppSettings* settings,
                             CFilesHandler* filesHandler, ViewFactory factory, QWidget* parent)
    // Kept above the main window that owns it; its close box hides it.
    : QMainWindow(parent, OwnedWindowFlags()), m_pMainFrame(mainFrame), m_pSettings(settings),
      m_pFilesHandler(filesHandler) {
    // The id appears in the window title and is passed to the main frame when a study is reopened
    // for this window.
    m_nViewerId = 2;
    m_pFrame = this;
    m_pPatientList = patientList;
    // For example, 415 x 274 dialog units gives 622 x 445 pixels (415 * 3 / 2, 274 * 13 / 8).
    resize(DialogUnitsX(415), DialogUnitsY(274));
    // Hidden and shown again many times in a run, by the user and the main window.
    KeepPlaceWhileHidden(*this);
    RepaintAfterRestore(*this);

    auto* central = new QWidget(this);
    auto* layout = new QVBoxLayout(central);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(2);
    m_pCaptionLabel = new ElidedLabel(central);
    m_pCaptionLabel->setTextFormat(Qt::PlainText);
    m_pCaptionLabel->setFixedHeight(DialogUnitsY(16));
    m_pCaptionLabel->setAlignment(Qt::AlignLeft | Qt::AlignVCenter);
    m_pCaptionLabel->setAutoFillBackground(true);
    m_pCaptionLabel->setStyleSheet(
        "QLabel { color: rgb(255,255,255); background: rgb(127,127,127); font-weight: bold; }");
    layout->addWidget(m_pCaptionLabel);
    // A height of 71 units is 115 pixels.
    m_pThumbnails = new CDicomThumbnailsWnd(central);
    m_pThumbnails->setFixedHeight(DialogUnitsY(71));
    m_pThumbnails->m_pContainer = this;
    m_pThumbnails->m_pSettings = settings;
    layout->addWidget(m_pThumbnails);
    // The callback the image area is given places the views over the image area's current size.
    m_pImageArea = new ImageArea([this] { RearrangeViews(); }, central);
    m_pImageArea->setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Expanding);
    // The views are children of the image area, placed in its coordinates.
    SetViewFactory([make = factory ? std::move(factory) : ViewFactory(CreateDicomImageView),
                    area = m_pImageArea](const RECT& rect, QWidget*) { return make(rect, area); });
    // A stretch of 1 gives the image area all the spare height; the other rows keep their own
    // heights.
    layout->addWidget(m_pImageArea, 1);
    m_pImageInfoLabel = new QLabel(" ", central);
    m_pImageInfoLabel->setTextFormat(Qt::PlainText);
    m_pImageInfoLabel->setAlignment(Qt::AlignRight | Qt::AlignVCenter);
    m_pImageInfoLabel->setStyleSheet(
        "QLabel { color: rgb(255,255,0); background: rgb(77,77,77); }");
    m_pImageInfoLabel->hide();
    layout->addWidget(m_pImageInfoLabel);
    setCentralWidget(central);

    // BuildCommands must run before the pictures are applied and the icon size is set: Action
    // looks up m_Commands, and m_pToolBar exists only once BuildCommands has made it.
    BuildStatusBar();
    BuildCommands();
    ApplyCommandPictures(kPictures, [this](UINT id) { return Action(id); });
    m_pToolBar->setIconSize(QSize(16, 16));
    setWindowIcon(ProgramIcon());
    UpdateLegends();
    // The views are created on a 1 x 1 rectangle because the image area has no size yet;
    // RearrangeViews and ApplyLayout place them later.
    const RECT area{0, 0, 1, 1};
    CreateViews(ViewCountForLayout(m_nLayout), &area);
    SetWindowTitle(CString(g_strMakerName) + " " + g_strProductName + " #" +
                   CString(std::to_string(m_nViewerId)));
    // restoreState matches saved toolbars by object name, so it must come after the "Standard 2"
    // toolbar exists.
    if (auto settingsStore = OpenUserSettings(); settingsStore) {
        restoreState(settingsStore->value("Window/CommandBars 2").toByteArray());
    }
    // The filter is installed on the whole application so that key presses in any child of this
    // window reach RouteKey; the destructor removes it.
    QCoreApplication::instance()->installEventFilter(this);
    UpdateCommands();
}

CDlgAddViewer::~CDlgAddViewer() {
    // The message target is detached and the filter removed first, so no posted message or key
    // reaches the window while it is torn down.
    DetachTarget();
    QCoreApplication::instance()->removeEventFilter(this);
    auto store = OpenUserSettings();
    const QRect normal = NormalFrameRect(*this);
    store->setValue("Window/ShowAddVw", m_bHidden ? 0 : 1);
    store->setValue("Window/LeftAddVw", normal.left());
    // Right and bottom are stored as left plus width and top plus height; for example, left 100
    // and width 622 give 722.
    store->setValue("Window/RightAddVw", normal.left() + normal.width());
    store->setValue("Window/TopAddVw", normal.top());
    store->setValue("Window/BottomAddVw", normal.top() + normal.height());
    store->setValue("Window/ViewModeAddVw", m_nLayout);
    store->setValue("Window/CommandBars 2", saveState());
    store->sync();
    // The loaders are stopped before the thumbnails and views they feed are deleted.
    StopLoading();
    delete m_pThumbnails;
    // Nulled so that the m_pThumbnails checks in the thumbnail methods skip it if they are reached
    // during DestroyViews.
    m_pThumbnails = nullptr;
    DestroyViews();
}

void CDlgAddViewer::BuildStatusBar() {
    SetStatusBarFace(statusBar());
    // Pane 0 holds the logo, pane 1 the prompts and extra info, and pane 2 the image info. Only
    // pane 1 stretches to take the free width.
    for (int i = 0; i < 3; ++i) {
        m_pPanes[i] = new QLabel(this);
        m_pPanes[i]->setTextFormat(Qt::RichText);
        statusBar()->addWidget(m_pPanes[i], i == 1 ? 1 : 0);
    }
    m_pPanes[0]->setToolTip("Application Logo");
    SetPane(0, LogoPaneMarkup(g_strMakerName, kLogoTabs));
    ShowPromptsInPane(this, m_pPanes[1]);
}

// For example, "Previous Image\tLeft Arrow" keeps its full text for the menu, while the toolbar
// shows "Previous Image". The action's data holds the id. Because std::map::emplace keeps the
// first entry, a repeated id keeps its first action.
void CDlgAddViewer::AddCommand(UINT id, const char* text, bool checkable) {
    // A menu shows the key hint after the tab in its column of keys; a button shows the name.
    const QString stored = QString::fromUtf8(text);
    auto* action = new QAction(stored, this);
    if (const qsizetype tab = stored.indexOf('\t'); tab >= 0) {
        action->setIconText(stored.left(tab));
    }
    action->setData(id);
    action->setCheckable(checkable);
    ApplyCommandPrompt(action, id);
    // Run is followed by UpdateCommands, so a toggled check or a newly enabled command shows at
    // once.
    connect(action, &QAction::triggered, this, [this, id] {
        Run(id);
        UpdateCommands();
    });
    m_Commands.emplace(id, action);
}

void CDlgAddViewer::BuildCommands() {
    for (const MenuRow& row : kMenu) {
        if (row.id > kSeparator) {
            // This relies on kSingleView through kLayout4x4, and kMagnifier through kWindowLevel,
            // being numbered consecutively.
            const bool checkable = row.id == kSynchronized || row.id == kStackMode ||
                                   (row.id >= kSingleView && row.id <= kLayout4x4) ||
                                   (row.id >= kMagnifier && row.id <= kWindowLevel);
            AddCommand(row.id, row.text, checkable);
        }
    }
    // The distance tool has no menu row, so its checkable action is made here for the toolbar.
    AddCommand(kDistance, "", true);
    // A popup row goes on the menu bar when no popup is open and otherwise into the innermost open
    // popup; kEnd closes the innermost one.
    std::vector<QMenu*> open;
    for (const MenuRow& row : kMenu) {
        if (row.id == kPopup) {
            QMenu* menu = open.empty() ? menuBar()->addMenu(QString::fromUtf8(row.text))
                                       : open.back()->addMenu(QString::fromUtf8(row.text));
            open.push_back(menu);
        } else if (row.id == kEnd) {
            open.pop_back();
        } else if (row.id == kSeparator) {
            open.back()->addSeparator();
        } else {
            open.back()->addAction(m_Commands.at(row.id));
        }
    }
    // A menu about to open shows the commands' current state, as the toolbar does.
    for (QMenu* menu : menuBar()->findChildren<QMenu*>()) {
        connect(menu, &QMenu::aboutToShow, this, &CDlgAddViewer::UpdateCommands);
    }
    m_pToolBar = addToolBar("Standard 2");
    // The object name is what saveState and restoreState key the toolbar by.
    m_pToolBar->setObjectName("Standard 2");
    for (UINT id : kToolbar) {
        if (id == 0) {
            m_pToolBar->addSeparator();
        } else {
            m_pToolBar->addAction(m_Commands.at(id));
        }
    }
}

// About stays disabled until a handler is set here; the update shows the change at once.
void CDlgAddViewer::SetApplicationCommands(std::function<void(UINT id)> run) {
    m_applicationCommands = std::move(run);
    UpdateCommands();
}

QAction* CDlgAddViewer::Action(UINT id) const {
    const auto it = m_Commands.find(id);
    return it == m_Commands.end() ? nullptr : it->second;
}

// Stack mode counts as content even when no document is open.
bool CDlgAddViewer::HasContent() {
    return m_bStackMode || !GetDocuments().empty();
}

void CDlgAddViewer::UpdateCommands() {
    // Each checkable command is set once, to its state: a check taken off and put back would
    // repaint its button at every idle update.
    const bool content = HasContent();
    UpdateViewerCommands(kViewerCommands, m_Commands, content, GetMouseMode(), m_nLayout);
    m_Commands.at(kReset)->setEnabled(content);
    // Hounsfield Unit is always disabled in this window.
    m_Commands.at(kHounsfield)->setEnabled(false);
    m_Commands.at(kPreviousSeries)->setEnabled(HasPreviousSeries());
    m_Commands.at(kNextSeries)->setEnabled(HasNextSeries());
    m_Commands.at(kPreviousImage)->setEnabled(HasPreviousImageSet());
    m_Commands.at(kNextImage)->setEnabled(HasNextImageSet());
    // Push Study needs an active study, matching the check in Run.
    m_Commands.at(kPushStudy)->setEnabled(GetActiveStudy() != nullptr);
    m_Commands.at(kSynchronized)->setChecked(m_bSynchronizeViews);
    m_Commands.at(kStackMode)->setChecked(m_bStackMode);
    m_Commands.at(kAbout)->setEnabled(static_cast<bool>(m_applicationCommands));
}

bool CDlgAddViewer::OnCommand(UINT id) {
    // The command runs only through its action, so an unknown id (null action) or a disabled
    // command is not run.
    return TriggerIfEnabled(Action(id), [this] { UpdateCommands(); });
}

void CDlgAddViewer::Run(UINT id) {
    // When RunViewerCommand does not handle a table command, its value is taken as a layout kind:
    // kLayout2x2 leads to ChangeLayout(2). A handled tool-mode change refreshes the commands and
    // thumbnails.
    if (const ViewerCommand* command = FindViewerCommand(kViewerCommands, id)) {
        if (!RunViewerCommand(*this, *command)) {
            ChangeLayout(command->value);
        } else if (command->action == ViewerAction::ToolMode) {
            RecalcLayout();
        }
        return;
    }
    switch (id) {
    case kClose:
        HideViewerWindow();
        break;
    case kReset:
        // Every view is reset, whatever the current layout shows, before commands and thumbnails
        // are refreshed.
        for (int i = 0; i < GetViewCount(); ++i) {
            GetView(i)->Reset(0);
        }
        RecalcLayout();
        break;
    case kPreviousSeries:
        ShowPreviousSeries();
        break;
    case kNextSeries:
        ShowNextSeries();
        break;
    case kPreviousImage:
        ShowPreviousImageSet();
        break;
    case kNextImage:
        ShowNextImageSet();
        break;
    case kPushStudy:
        if (CQNStudy* study = GetActiveStudy()) {
            // The files are collected from the active study under the registry root; the third
            // argument is left null.
            CollectStudyFiles(study, g_strRegistryRoot, nullptr);
        }
        break;
    case kSynchronized:
        // The image info text is recomputed after the flip.
        m_bSynchronizeViews = !m_bSynchronizeViews;
        SetImageInfoText(GetSeriesTitle());
        RecalcLayout();
        break;
    case kStackMode:
        ToggleStackMode();
        break;
    case kAbout:
        if (m_applicationCommands) {
            m_applicationCommands(id);
        }
        break;
    default:
        break;
    }
}

void CDlgAddViewer::ChangeLayout(int kind) {
    // Choosing the current layout again does nothing.
    if (m_nLayout == kind) {
        return;
    }
    // The old view count is read before m_nLayout changes, so growth can be detected.
    const int before = ViewCountForLayout(m_nLayout);
    m_nLayout = kind;
    ApplyLayout();
    // Images are loaded, and the first view copied into the others, only when the new layout has
    // more views than the old one, is not kind 0, and stack mode is off.
    if (kind != 0 && before < ViewCountForLayout(kind) && !m_bStackMode) {
        DownloadImages();
        CopyFirstViewToOthers();
        ShowImages();
    }
    SetImageInfoText(GetSeriesTitle());
    RecalcLayout();
}

void CDlgAddViewer::ToggleStackMode() {
    // The flag flips even when no study or series is active; then nothing is reopened.
    m_bStackMode = !m_bStackMode;
    CQNStudy* study = GetActiveStudy();
    CQNSeries* series = GetActiveSeries();
    if (!study || !series) {
        return;
    }
    // The reopen replaces what the pointers point into.
    const CString key = study->m_strKey;
    // The series position is found before the reopen, and the main frame reopens the study in this
    // window, numbered by m_nViewerId, at that position.
    const int position = FindSeriesPosition(study, series->m_strSeriesInstanceUID);
    if (m_pMainFrame) {
        m_pMainFrame->OpenStudyByUid(key, m_nViewerId, position, true, true);
    }
    SetImageInfoText(GetSeriesTitle());
    RecalcLayout();
}

RECT CDlgAddViewer::ImageAreaRect() {
    if (!isVisible()) {
        // A hidden window's layouts wait for the show; lay it out now, so that an image opened
        // meanwhile is fitted into the view it will be shown in.
        ensurePolished();
        for (QLayout* each : {layout(), centralWidget()->layout()}) {
            each->invalidate();
            each->activate();
        }
    }
    // The origin is 0, 0 because the views are children of the image area.
    return RECT{0, 0, m_pImageArea->width(), m_pImageArea->height()};
}

void CDlgAddViewer::ApplyLayout() {
    const RECT rect = ImageAreaRect();
    SetLayout(ViewCountForLayout(m_nLayout), &rect);
}

void CDlgAddViewer::RearrangeViews() {
    const RECT rect = ImageAreaRect();
    ArrangeViews(ViewCountForLayout(m_nLayout), &rect);
}

void CDlgAddViewer::PlaceView(IDicomImageView* view, RECT rect) {
    // The view is moved before it is shown, so it appears at its new place.
    view->MoveWindow(&rect, TRUE);
    view->ShowWindow(kShowWindowShow);
}

bool CDlgAddViewer::IsItemShown(const IContainerData* item) {
    // The container's own test; calling this override again would never end.
    return CDicomImageViewContainer::IsItemShown(item);
}

void CDlgAddViewer::ClearThumbnails() {
    if (m_pThumbnails) {
        m_pThumbnails->RemoveAllButtons();
    }
}

void CDlgAddViewer::ShowThumbnails(CQNPatient* patient, CQNStudy* study, int viewer, bool reset) {
    if (m_pThumbnails) {
        m_pThumbnails->ShowStudy(patient, study, viewer, reset);
    }
}

void CDlgAddViewer::ShowStudyThumbnails(CQNPatient* patient, CQNStudy* study) {
    // A null patient or study falls back to the active one. Nothing is done if the strip already
    // shows that study's instance UID; otherwise it is shown for viewer 2 without a reset.
    if (!patient) {
        patient = GetActivePatient();
    }
    if (!study) {
        study = GetActiveStudy();
    }
    if (!patient || !study || !m_pThumbnails ||
        m_pThumbnails->HasStudy(study->m_strStudyInstanceUID)) {
        return;
    }
    m_pThumbnails->ShowStudy(patient, study, 2, false);
}

void CDlgAddViewer::UpdateThumbnailButtons() {
    if (m_pThumbnails) {
        m_pThumbnails->UpdateButtons();
    }
}

void CDlgAddViewer::SetWindowTitle(const CString& text) {
    setWindowTitle(QString::fromStdString(text.str()));
}

void CDlgAddViewer::SetCaptionText(const CString& text) {
    m_pCaptionLabel->setText(QString::fromStdString(text.str()));
}

void CDlgAddViewer::SetPane(int index, const CString& markup) {
    // The markup is kept as given, next to the rich text the label shows.
    m_paneMarkup[index] = markup;
    m_pPanes[index]->setText(MarkupToRichText(markup));
}

// Texts from the cloud are shown as they are, never read as markup: the labels are plain
// text and the panes' markup escapes them.
void CDlgAddViewer::SetImageInfoText(const CString& text) {
    // The same text goes to the label under the image area and to pane 2.
    m_pImageInfoLabel->setText(QString::fromStdString(text.str()));
    SetPane(2, ImageInfoPaneMarkup(text));
}

void CDlgAddViewer::SetExtraInfoText(const CString& text) {
    SetPane(1, ExtraInfoPaneMarkup(text));
}

// Only refreshes the commands and thumbnail buttons; the views themselves are placed by
// RearrangeViews.
void CDlgAddViewer::RecalcLayout() {
    UpdateCommands();
    UpdateThumbnailButtons();
}

LRESULT CDlgAddViewer::SendFrameMessage(UINT message, WPARAM wParam, LPARAM lParam) {
    // Sent messages are handled before this returns; PostFrameMessage queues them through the
    // window's message target instead.
    return SendMessage(message, wParam, lParam);
}

BOOL CDlgAddViewer::PostFrameMessage(UINT message, WPARAM wParam, LPARAM lParam) {
    return TargetRef().Post(message, wParam, lParam);
}

bool CDlgAddViewer::IsViewIdle() {
    // The window is idle only when its views are idle, the document loader is not running and no
    // image-set loader is left.
    return AreViewsIdle() && !IsDocumentLoaderRunning() && CountImageSetLoaders() == 0;
}

void CDlgAddViewer::StopLoading() {
    StopDocumentLoader();
    StopImageSetLoaders();
}

void CDlgAddViewer::HideViewerWindow() {
    // m_bHidden makes a repeated hide a no-op, and its value is saved as ShowAddVw when the window
    // is destroyed.
    if (!m_bHidden) {
        hide();
        m_bHidden = true;
    }
}

void CDlgAddViewer::closeEvent(QCloseEvent* event) {
    // Only when the frame is ending does a close go through; otherwise the window is hidden and
    // kept.
    if (m_bEndingWithFrame) {
        event->accept();
        return;
    }
    event->ignore();
    HideViewerWindow();
}

// Returns true when the key was taken, which stops the filter from passing it on.
bool CDlgAddViewer::RouteKey(int key) {
    // Tab would move the focus out of the image area.
    if (key == Qt::Key_Tab) {
        return true;
    }
    // Enter and Escape close the window as Close does, except in a text being typed or a
    // view where a shape is still taking points, which has them.
    if (key == Qt::Key_Return || key == Qt::Key_Enter || key == Qt::Key_Escape) {
        if (IsTextEditing()) {
            return false;
        }
        // A drawing view gets the key first; otherwise the key acts as Close and hides the window.
        return DIVKeyToDrawingView(this, key) || OnCommand(kClose);
    }
    // Every other key goes to the shared image-key routing.
    return RouteImageKey(*this, key, false, true);
}

bool CDlgAddViewer::eventFilter(QObject* watched, QEvent* event) {
    // The menu bar in keyboard mode (after Alt) moves between its menus and opens them.
    if (event->type() == QEvent::KeyPress && watched->isWidgetType() &&
        static_cast<QWidget*>(watched)->window() == this && !qobject_cast<QMenuBar*>(watched)) {
        // The filter sees every object in the application, so only key presses on widgets inside
        // this window are routed, and RouteKey's result decides whether the key is swallowed.
        return RouteKey(static_cast<QKeyEvent*>(event)->key());
    }
    return false;
}

LRESULT CDlgAddViewer::OnMessage(const platform::Message& message) {
    // Only the image-set-loaded message is handled; every message returns 0.
    if (message.id == WM_VIEWCONTAINER_IMAGESET_LOADED) {
        ShowViewMessage("Loading..", -1);
        ShowImages();
        SetImageInfoText(GetSeriesTitle());
        RecalcLayout();
        UpdateThumbnailButtons();
    }
    return 0;
}
