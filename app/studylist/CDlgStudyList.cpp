/*
 * Implements the exam list window: a grid of studies with menus, toolbars, three search boxes and
 * a status bar of rich-text panes. Commands are QActions keyed by id, and IsCommandEnabled is the
 * one enabling rule for both UpdateCommandUI and OnCommand. Searches and loads go to the owning
 * IFrame, which adds rows through AddStudyRow and brackets its work with BeginBusy and EndBusy.
 * While busy, painting and layout wait for each 100 ms progress step.
 */
#include "app/studylist/CDlgStudyList.h"

#include <QCloseEvent>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QMenuBar>
#include <QProgressBar>
#include <QSettings>
#include <QStatusBar>
#include <QToolBar>
#include <algorithm>
#include <unordered_map>

#include "app/shell/AppGlobals.h"
#include "app/studylist/CStudyListGrid.h"
#include "app/studylist/StudyListColumns.h"
#include "app/studylist/StudyListMarkup.h"
#include "model/CPatientList.h"
#include "model/CQNPatient.h"
#include "model/CQNStudy.h"
#include "model/CSearch.h"
#include "platform/MessageBox.h"
#include "platform/QtText.h"
#include "res/StringTable.h"
#include "support/CBXMutex.h"
#include "support/ControlId.h"
#include "support/FramePlacement.h"
#include "support/RestoreRepaint.h"
#include "support/UserSettings.h"
#include "viewers/CAppSettings.h"
#include "viewers/IFrame.h"
#include "viewers/PaneMarkup.h"

namespace {

// The profile key under which saveState's toolbar layout is kept between runs.
constexpr const char* kBarLayoutKey = "CommandBars SL/State";
constexpr UINT kLoadViewer1 = 1;
constexpr UINT kLoadViewer2 = 2;

CString StringById(unsigned id) {
    return CString(res::FindString(id).value_or(std::string()));
}

struct CommandText {
    UINT id;
    const char* text;
    const char* tip;
};

// Each entry becomes one QAction in BuildCommands. An id not listed here has no action, and
// IsCommandEnabled's default then reports it disabled.
constexpr CommandText kCommandTexts[] = {
    {CDlgStudyList::kCmdYesterday, "Yesterday", "Search for yesterday studies"},
    {CDlgStudyList::kCmdToday, "Today", "Search for today studies"},
    {CDlgStudyList::kCmdLastMonth, "Last Month", "Search for studies done last month"},
    {CDlgStudyList::kCmdAll, "All", "Search for all studies"},
    {CDlgStudyList::kCmdClose, "Close", "Close Exam List"},
    {CDlgStudyList::kCmdLoad, "Load", "Load selected study into First Monitor"},
    {CDlgStudyList::kCmdLoadSecond, "Load to 2nd", "Load selected study into Second Monitor"},
    {CDlgStudyList::kCmdStop, "Stop", "Stop Search"},
    {CDlgStudyList::kCmdSearch, "Search", "Search"},
    {CDlgStudyList::kCmdClear, "Clear", "Clear the search boxes"},
};

} // namespace

CDlgStudyList::CDlgStudyList(IFrame* frame, QWidget* parent)
    // Kept above the window that owns it; its close box hides it.
    : QMainWindow(parent, OwnedWindowFlags()), m_pFrame(frame),
      m_pSettings(frame ? frame->GetSettings() : nullptr) {
    // With no frame, or a frame without settings, the window owns a default record, so m_pSettings
    // is never null.
    if (!m_pSettings) {
        m_pOwnSettings = std::make_unique<CAppSettings>();
        m_pSettings = m_pOwnSettings.get();
    }
    setWindowTitle(QStringLiteral("Exam List"));
    // Hidden and shown again many times in a run, by the user and the main window.
    KeepPlaceWhileHidden(*this);
    RepaintAfterRestore(*this);
    m_pGrid = new CStudyListGrid(m_pSettings, this, this);
    SetDlgCtrlID(m_pGrid, 1001);
    setCentralWidget(m_pGrid);
    BuildStatusBar();
    BuildCommands();
    // Runs after the bars exist, since restoreState matches toolbars by their object names.
    restoreState(OpenUserSettings()->value(QLatin1String(kBarLayoutKey)).toByteArray());

    m_ProgressTimer.setInterval(100);
    connect(&m_ProgressTimer, &QTimer::timeout, this, &CDlgStudyList::StepProgress);
    // The Load commands depend on the current row and the selection, so a change to either
    // re-evaluates them.
    connect(m_pGrid, &QTableWidget::currentCellChanged, this, &CDlgStudyList::UpdateCommandUI);
    connect(m_pGrid, &QTableWidget::itemSelectionChanged, this, &CDlgStudyList::UpdateCommandUI);
    UpdateCommandUI();
}

CDlgStudyList::~CDlgStudyList() {
    DetachTarget();
    m_ProgressTimer.stop();
    const auto settings = OpenUserSettings();
    settings->setValue(QLatin1String(kBarLayoutKey), saveState());
    // Only a valid normal-state rectangle is saved. ShowDlg records whether the list was left
    // hidden through HideList.
    const QRect placement = NormalFrameRect(*this);
    if (placement.isValid()) {
        settings->beginGroup(QStringLiteral("Window"));
        settings->setValue(QStringLiteral("ShowDlg"), m_bHidden ? 0 : 1);
        settings->setValue(QStringLiteral("LeftDlg"), placement.left());
        // The right edge is stored as left plus width. Example: left 100 and width 800 give 900,
        // and the bottom is made the same way.
        settings->setValue(QStringLiteral("RightDlg"), placement.left() + placement.width());
        settings->setValue(QStringLiteral("TopDlg"), placement.top());
        settings->setValue(QStringLiteral("BottomDlg"), placement.top() + placement.height());
        settings->endGroup();
    }
    // The grid writes its widths and sort state into the settings record now, while the
    // record is surely alive.
    delete m_pGrid;
    m_pGrid = nullptr;
}

void CDlgStudyList::BuildCommands() {
    for (const CommandText& command : kCommandTexts) {
        auto* action = new QAction(QString::fromUtf8(command.text), this);
        action->setToolTip(QString::fromUtf8(command.tip));
        action->setStatusTip(QString::fromUtf8(command.tip));
        action->setData(command.id);
        const UINT id = command.id;
        connect(action, &QAction::triggered, this, [this, id] { OnCommand(id); });
        // The map does not own the actions; they are children of the window.
        m_Actions[id] = action;
    }
    QMenuBar* bar = menuBar();
    bar->setObjectName(QStringLiteral("Menu Bar SL"));
    QMenu* file = bar->addMenu(QStringLiteral("&File"));
    file->addAction(m_Actions[kCmdClose]);
    QMenu* filter = bar->addMenu(QStringLiteral("F&ilter"));
    for (UINT id : {kCmdYesterday, kCmdToday, kCmdLastMonth, kCmdAll}) {
        filter->addAction(m_Actions[id]);
    }
    QMenu* tool = bar->addMenu(QStringLiteral("&Tool"));
    tool->addAction(m_Actions[kCmdLoad]);
    tool->addAction(m_Actions[kCmdLoadSecond]);
    tool->addSeparator();
    tool->addAction(m_Actions[kCmdStop]);
    // Each menu refreshes the enabled states just before it opens.
    for (QMenu* menu : {file, filter, tool}) {
        connect(menu, &QMenu::aboutToShow, this, &CDlgStudyList::UpdateCommandUI);
    }

    QToolBar* standard = addToolBar(QStringLiteral("Standard SL"));
    standard->setObjectName(QStringLiteral("Standard SL"));
    standard->addAction(m_Actions[kCmdClose]);
    standard->addSeparator();
    for (UINT id : {kCmdYesterday, kCmdToday, kCmdLastMonth, kCmdAll}) {
        standard->addAction(m_Actions[id]);
    }
    standard->addSeparator();
    standard->addAction(m_Actions[kCmdLoad]);
    standard->addSeparator();
    standard->addAction(m_Actions[kCmdStop]);

    // The search boxes get a row of their own, so that a narrow window does not fold them
    // into the bar's overflow.
    addToolBarBreak();
    QToolBar* search = addToolBar(QStringLiteral("Search SL"));
    search->setObjectName(QStringLiteral("Search SL"));
    // The label and edit ids let controls be found through SetDlgCtrlID, and m_Edits keys each
    // edit by its edit id.
    const struct {
        UINT label;
        const char* text;
        UINT edit;
    } fields[] = {{kPatientNameLabel, " Patient Name ", kPatientNameEdit},
                  {kMrnLabel, " MRN ", kMrnEdit},
                  {kExamNumberLabel, " Exam No. ", kExamNumberEdit}};
    for (const auto& field : fields) {
        auto* label = new QLabel(QString::fromUtf8(field.text), search);
        SetDlgCtrlID(label, field.label);
        search->addWidget(label);
        auto* edit = new QLineEdit(search);
        SetDlgCtrlID(edit, field.edit);
        edit->setMinimumWidth(100);
        // Typing re-evaluates Search and Clear, which need text in at least one box.
        connect(edit, &QLineEdit::textChanged, this, &CDlgStudyList::UpdateCommandUI);
        search->addWidget(edit);
        m_Edits[field.edit] = edit;
    }
    search->addAction(m_Actions[kCmdSearch]);
    search->addAction(m_Actions[kCmdClear]);
}

void CDlgStudyList::BuildStatusBar() {
    QStatusBar* bar = statusBar();
    SetStatusBarFace(bar);
    for (UINT pane : {kPaneLogo, kPaneIndicator, kPaneFilter}) {
        auto* label = new QLabel(bar);
        label->setTextFormat(Qt::RichText);
        bar->addWidget(label);
        m_PaneLabels[pane] = label;
    }
    m_PaneLabels[kPaneLogo]->setToolTip(QStringLiteral("Application Logo"));
    // The bar is placed by hand in a 75-pixel container. The container, not the bar, is shown and
    // hidden around busy work.
    m_pProgressPane = new QWidget(bar);
    m_pProgressPane->setFixedWidth(75);
    m_pProgress = new QProgressBar(m_pProgressPane);
    m_pProgress->setRange(0, 100);
    m_pProgress->setValue(0);
    m_pProgress->setTextVisible(false);
    m_pProgress->setGeometry(0, 0, 75, 16);
    bar->addWidget(m_pProgressPane);
    m_pProgressPane->hide();
    for (UINT pane : {kPaneStatus, kPaneTotal}) {
        auto* label = new QLabel(bar);
        label->setTextFormat(Qt::RichText);
        // The status pane gets stretch 1 and takes the bar's spare width; the total pane keeps its
        // natural width.
        bar->addWidget(label, pane == kPaneStatus ? 1 : 0);
        m_PaneLabels[pane] = label;
    }
    SetPane(kPaneLogo, LogoPaneMarkup(g_strMakerName));
    // Indicator 0 is the text pane the commands' prompts show in.
    ShowPromptsInPane(this, m_PaneLabels[kPaneIndicator]);
}

void CDlgStudyList::SetPane(UINT pane, const CString& markup) {
    // The markup is stored even when its showing is put off, so ShowPendingTotal can show it
    // later.
    m_PaneMarkups[pane] = markup;
    if (pane == kPaneTotal && m_bBusy) {
        // Counted up with every row of a search: shown at the next progress step, since each
        // new rich text lays the status bar out again.
        m_bTotalPending = true;
        return;
    }
    if (QLabel* label = PaneLabel(pane)) {
        label->setText(MarkupToRichText(markup));
    }
}

CString CDlgStudyList::PaneMarkup(UINT pane) const {
    // A missing pane gives an empty markup without adding an entry to the map.
    const auto found = m_PaneMarkups.find(pane);
    return found == m_PaneMarkups.end() ? CString() : found->second;
}

QLabel* CDlgStudyList::PaneLabel(UINT pane) const {
    const auto found = m_PaneLabels.find(pane);
    return found == m_PaneLabels.end() ? nullptr : found->second;
}

bool CDlgStudyList::IsProgressPaneShown() const {
    return !m_pProgressPane->isHidden();
}

QAction* CDlgStudyList::Action(UINT id) const {
    const auto found = m_Actions.find(id);
    return found == m_Actions.end() ? nullptr : found->second;
}

QLineEdit* CDlgStudyList::SearchEdit(UINT id) const {
    const auto found = m_Edits.find(id);
    return found == m_Edits.end() ? nullptr : found->second;
}

void CDlgStudyList::SetFilterText(const CString& text, const CString& toolTip) {
    SetPane(kPaneFilter, FilterPaneMarkup(text));
    // The filter label always exists here, since BuildStatusBar made it in the constructor.
    PaneLabel(kPaneFilter)->setToolTip(ToQString(toolTip));
}

void CDlgStudyList::SetStatusText(const CString& text) {
    SetPane(kPaneStatus, StatusPaneMarkup(text));
}

void CDlgStudyList::SetTotalText(const CString& text) {
    SetPane(kPaneTotal, TotalPaneMarkup(text));
}

// ---- commands ----

CString CDlgStudyList::CurrentRowKey() const {
    const int row = m_pGrid->currentRow();
    // With no current row the key is empty, which disables both Load commands.
    return row >= 0 ? m_pGrid->GetRowKey(row) : CString();
}

bool CDlgStudyList::IsCommandEnabled(UINT id) const {
    switch (id) {
    case kCmdLoad:
    case kCmdLoadSecond:
        // A load needs no running search, a current row with a key, a frame and an idle view. A
        // null frame disables it.
        return !m_bBusy && !CurrentRowKey().IsEmpty() && m_pFrame && m_pFrame->IsViewIdle();
    case kCmdStop:
        return m_bBusy;
    case kCmdSearch:
    case kCmdClear:
        return std::any_of(m_Edits.begin(), m_Edits.end(),
                           [](const auto& edit) { return !edit.second->text().isEmpty(); });
    default:
        // Every other listed command is enabled whenever it has an action.
        return m_Actions.count(id) != 0;
    }
}

void CDlgStudyList::UpdateCommandUI() {
    for (const auto& [id, action] : m_Actions) {
        action->setEnabled(IsCommandEnabled(id));
    }
}

void CDlgStudyList::OnCommand(UINT id) {
    // The rule is applied again, so a command reached other than through its enabled action obeys
    // it too.
    if (!IsCommandEnabled(id)) {
        return;
    }
    switch (id) {
    case kCmdYesterday:
        FilterSearch("1", "Yesterday Studies");
        break;
    case kCmdToday:
        FilterSearch("0", "Today Studies");
        break;
    case kCmdLastMonth:
        FilterSearch("2", "Last Month Studies");
        break;
    case kCmdAll:
        FilterSearch("3", "All Studies");
        break;
    case kCmdClose:
        HideList();
        break;
    case kCmdLoad:
        Load();
        break;
    case kCmdLoadSecond:
        LoadToSecond();
        break;
    case kCmdStop:
        m_pFrame->CancelPatientLoader();
        break;
    case kCmdSearch:
        ManualSearch();
        break;
    case kCmdClear:
        for (const auto& edit : m_Edits) {
            edit.second->clear();
        }
        break;
    default:
        break;
    }
    UpdateCommandUI();
}

void CDlgStudyList::FilterSearch(const char* code, const char* filterText) {
    SetFilterText(filterText, CString());
    CSearch search;
    search.m_strDateFilter = code;
    m_pFrame->CloudSearch(&search);
}

void CDlgStudyList::ManualSearch() {
    CSearch search;
    search.m_strCriteria1 = FromQString(SearchEdit(kPatientNameEdit)->text());
    search.m_strCriteria5 = FromQString(SearchEdit(kMrnEdit)->text());
    search.m_strCriteria7 = FromQString(SearchEdit(kExamNumberEdit)->text());
    // With all three boxes empty nothing happens; even the filter text stays as it was.
    if (search.m_strCriteria1.IsEmpty() && search.m_strCriteria5.IsEmpty() &&
        search.m_strCriteria7.IsEmpty()) {
        return;
    }
    // A manual search sends the same date filter as the All command, with search mode 2.
    search.m_strDateFilter = "3";
    search.m_nSearchMode = 2;
    SetFilterText("Manual Search", CString());
    SetStatusText("Searching... Please wait...");
    m_pFrame->CloudSearch(&search);
}

void CDlgStudyList::closeEvent(QCloseEvent* event) {
    // Only when m_bEndingWithFrame is set does a close really end the window.
    if (m_bEndingWithFrame) {
        event->accept();
        return;
    }
    // The title bar's close box hides the list as "Show Exam List" does; it is never ended.
    event->ignore();
    HideList();
}

void CDlgStudyList::keyPressEvent(QKeyEvent* event) {
    // Enter anywhere in the window (an edit box passes it on) starts the manual search.
    if (event->key() == Qt::Key_Return || event->key() == Qt::Key_Enter) {
        event->accept();
        // The search runs even with empty boxes, and ManualSearch then returns at once.
        ManualSearch();
        UpdateCommandUI();
        return;
    }
    QMainWindow::keyPressEvent(event);
}

bool CDlgStudyList::RefusesLoadWhileBusy() {
    // While busy, a load of the last row is refused with a message. With no rows, currentRow -1
    // equals rowCount - 1, so this refuses as well.
    if (m_bBusy && m_pGrid->currentRow() == m_pGrid->rowCount() - 1) {
        platform::ShowMessageBox(StringById(res::kIdsExamBeingLoaded));
        return true;
    }
    return false;
}

void CDlgStudyList::HideUnlessSeveralRows() {
    if (!HasSeveralRows()) {
        HideList();
    }
}

void CDlgStudyList::Load() {
    if (RefusesLoadWhileBusy()) {
        return;
    }
    // The selected rows are sorted, so OpenStudies gets the keys in on-screen order; rows without
    // a key are left out.
    m_SelectedKeys.clear();
    std::vector<int> rows;
    for (const QModelIndex& index : m_pGrid->selectionModel()->selectedRows()) {
        rows.push_back(index.row());
    }
    std::sort(rows.begin(), rows.end());
    for (int row : rows) {
        if (CString key = m_pGrid->GetRowKey(row); !key.IsEmpty()) {
            m_SelectedKeys.push_back(std::move(key));
        }
    }
    // With fewer than two keyed rows, only the current row loads into viewer 1, whatever the
    // selection holds.
    if (m_SelectedKeys.size() < 2) {
        const CString key = CurrentRowKey();
        if (key.IsEmpty()) {
            return;
        }
        m_pFrame->OpenStudyByUid(key, kLoadViewer1, 1, false, false);
    } else {
        m_pFrame->OpenStudies(m_SelectedKeys);
    }
    // The list stays open only when it has more than one row.
    HideUnlessSeveralRows();
}

void CDlgStudyList::LoadToSecond() {
    if (RefusesLoadWhileBusy()) {
        return;
    }
    // A selection of two or more rows is refused before anything opens.
    if (m_pGrid->selectionModel()->selectedRows().size() >= 2) {
        platform::ShowMessageBox(StringById(res::kIdsExamSecondMonitorSingle));
        return;
    }
    const CString key = CurrentRowKey();
    if (key.IsEmpty()) {
        return;
    }
    m_pFrame->OpenStudyByUid(key, kLoadViewer2, 1, false, false);
    HideUnlessSeveralRows();
}

void CDlgStudyList::LoadSelected() {
    Load();
}

void CDlgStudyList::LoadRowAt(int row) {
    m_pGrid->clearSelection();
    // ClearAndSelect with Rows makes this whole row the only selection, so Load sees exactly one
    // key.
    m_pGrid->setCurrentCell(row, 0,
                            QItemSelectionModel::ClearAndSelect | QItemSelectionModel::Rows);
    m_pGrid->viewport()->update();
    Load();
}

bool CDlgStudyList::HasNext() {
    const int row = m_pGrid->currentRow();
    // With no current row (-1), both HasNext and HasPrevious are false.
    return row >= 0 && row < m_pGrid->rowCount() - 1;
}

bool CDlgStudyList::HasPrevious() {
    return m_pGrid->currentRow() > 0;
}

void CDlgStudyList::LoadNext() {
    if (HasNext()) {
        LoadRowAt(m_pGrid->currentRow() + 1);
    }
}

void CDlgStudyList::LoadPrevious() {
    if (HasPrevious()) {
        LoadRowAt(m_pGrid->currentRow() - 1);
    }
}

// ---- rows ----

int CDlgStudyList::AddStudyRow(const CQNPatient* patient, const CQNStudy* study, int,
                               const CString&) {
    // A null study adds the no-results row. Its text goes into row 0, the row just added, and -1
    // tells the caller that no study row exists.
    if (!study) {
        // The "no results" row: the list is empty whenever the host adds it.
        const int row = m_pGrid->AppendRow();
        const int name = m_pSettings->ColumnPosition(kColumnPatientName);
        if (name >= 0) {
            m_pGrid->SetCellText(name, 0, "Search did not find any results");
        }
        for (int column = 0; column < m_pGrid->columnCount(); ++column) {
            m_pGrid->SetCellBackground(column, row, kNoResultsBackground);
            m_pGrid->SetCellHighlight(column, row, kNoResultsHighlight, kNoResultsHighlightText);
        }
        m_pGrid->viewport()->update();
        return -1;
    }
    // A missing patient, or a key already in the grid, adds nothing and returns -1.
    if (!patient || m_pGrid->HasRowKey(study->m_strKey)) {
        return -1;
    }
    // Cell texts follow the settings' column order. AddSortedRow places the row by the current
    // sort and returns its index.
    const std::vector<int> ids = m_pSettings->GetColumns();
    std::vector<CString> texts;
    texts.reserve(ids.size());
    for (int id : ids) {
        texts.push_back(StudyCellText(id, *patient, *study));
    }
    const int row = m_pGrid->AddSortedRow(texts, study->m_strKey);
    CString total;
    total.Format("%d", m_pGrid->rowCount());
    SetTotalText(total);
    // Only the first study added after FillFromPatientList set the flag opens in viewer 1.
    if (m_bOpenFirstRow) {
        m_pFrame->OpenStudyByUid(study->m_strKey, kLoadViewer1, 1, false, false);
        m_bOpenFirstRow = false;
    }
    return row;
}

void CDlgStudyList::FillFromPatientList(CPatientList* list, int, int) {
    ClearRows();
    m_bOpenFirstRow = true;
    if (!list) {
        return;
    }
    // The mutex is held for the whole walk, so the patients, cases and studies read here stay as
    // they are while rows are added.
    CBXMutexLocker lock(&list->m_Mutex);
    for (const CQNPatient& patient : list->m_lstPatients) {
        for (const CQNCase& patientCase : patient.m_Cases) {
            for (const CQNStudy& study : patientCase.m_Studies) {
                AddStudyRow(&patient, &study, 0, CString());
            }
        }
    }
}

void CDlgStudyList::ClearRows() {
    m_pGrid->RemoveAllRows();
    UpdateCommandUI();
}

bool CDlgStudyList::HasSeveralRows() {
    return m_pGrid->rowCount() > 1;
}

void CDlgStudyList::WalkListedStudies(bool seriesImagesOnly) {
    if (!m_pPatientList) {
        return;
    }
    // Row of each key (the first one, ignoring case), found once for the walk.
    std::unordered_map<std::string, int> rows;
    // Walking from the last row to the first leaves the lowest row for a repeated key. Example:
    // keys at rows 2 and 5 map to 2.
    for (int row = m_pGrid->rowCount() - 1; row >= 0; --row) {
        CString key = m_pGrid->GetRowKey(row);
        key.MakeLower();
        rows[key.str()] = row;
    }
    const std::vector<int> ids = m_pSettings->GetColumns();
    CBXMutexLocker lock(&m_pPatientList->m_Mutex);
    for (const CQNPatient& patient : m_pPatientList->m_lstPatients) {
        for (const CQNCase& patientCase : patient.m_Cases) {
            for (const CQNStudy& study : patientCase.m_Studies) {
                CString key = study.m_strKey;
                key.MakeLower();
                const auto found = rows.find(key.str());
                if (found == rows.end()) {
                    continue;
                }
                // The position in ids is the grid column. seriesImagesOnly limits the update to
                // the series-images column.
                for (std::size_t position = 0; position < ids.size(); ++position) {
                    if (!seriesImagesOnly || ids[position] == kColumnSeriesImages) {
                        m_pGrid->UpdateCellText(static_cast<int>(position), found->second,
                                                StudyCellText(ids[position], patient, study));
                    }
                }
            }
        }
    }
    // Changed texts can move rows, so the sort is applied once after all updates.
    m_pGrid->ApplySort();
    m_pGrid->viewport()->update();
}

void CDlgStudyList::RefreshRows() {
    WalkListedStudies(false);
}

void CDlgStudyList::UpdateSeriesImagesColumn() {
    WalkListedStudies(true);
}

// ---- busy state, showing ----

void CDlgStudyList::StepProgress() {
    const int next = m_pProgress->value() + 1;
    // The bar cycles: after the maximum of 100 it returns to 0.
    m_pProgress->setValue(next > m_pProgress->maximum() ? m_pProgress->minimum() : next);
    if (m_bBusy) {
        // The rows and texts that arrived since the last step, painted at once.
        ShowPendingTotal();
        // Layout and painting are let through for one repaint, then held back again until the next
        // step.
        m_pGrid->DeferGeometries(false);
        setUpdatesEnabled(true);
        repaint();
        setUpdatesEnabled(false);
        m_pGrid->DeferGeometries(true);
    }
}

void CDlgStudyList::BeginBusy(const CString& status, const CString& total) {
    SetStatusText(status);
    if (!total.IsEmpty()) {
        SetTotalText(total);
    }
    if (!m_bBusy) {
        // A search hands its studies over one by one: the window is measured and painted at
        // each progress step rather than after every row. Already busy (the loader taking
        // over the search's busy state), the new texts wait for the next step.
        setUpdatesEnabled(false);
        m_pGrid->DeferGeometries(true);
        m_bBusy = true;
        m_pProgressPane->show();
        m_pProgress->setValue(0);
        // The first step runs at once rather than 100 ms later.
        StepProgress();
        m_ProgressTimer.start();
    }
    UpdateCommandUI();
}

void CDlgStudyList::ShowPendingTotal() {
    if (m_bTotalPending) {
        m_bTotalPending = false;
        if (QLabel* label = PaneLabel(kPaneTotal)) {
            label->setText(MarkupToRichText(PaneMarkup(kPaneTotal)));
        }
    }
}

void CDlgStudyList::EndBusy(const CString& status) {
    m_ProgressTimer.stop();
    // Cleared before StepProgress, so that step only advances the hidden bar and does not hold
    // painting back again.
    m_bBusy = false;
    // Hidden first: a progress bar repaints itself at once when its value changes.
    m_pProgressPane->hide();
    m_pProgress->setValue(0);
    StepProgress();
    // A total counted during the search but not yet shown appears now.
    ShowPendingTotal();
    m_pGrid->DeferGeometries(false);
    setUpdatesEnabled(true);
    SetStatusText(status);
    UpdateCommandUI();
}

void CDlgStudyList::ShowList() {
    // Only a list hidden through HideList, which sets m_bHidden, is shown again here.
    if (m_bHidden) {
        show();
        m_bHidden = false;
    }
}

void CDlgStudyList::HideList() {
    hide();
    m_bHidden = true;
}

bool CDlgStudyList::IsSearchEditActive() {
    return std::any_of(m_Edits.begin(), m_Edits.end(),
                       [](const auto& edit) { return edit.second->hasFocus(); });
}

LRESULT CDlgStudyList::SendListMessage(UINT message, WPARAM wParam, LPARAM lParam) {
    return SendMessage(message, wParam, lParam);
}

LRESULT CDlgStudyList::OnMessage(const platform::Message& message) {
    // The progress-timer message steps the bar just as the QTimer does, and the kick-idle message
    // refreshes enabled states. Every message returns 0.
    if (message.id == kTimerMessage && message.wParam == kProgressTimer) {
        StepProgress();
    } else if (message.id == kKickIdleMessage) {
        UpdateCommandUI();
    }
    return 0;
}
