/*
 * Builds a horizontal strip of thumbnail buttons for a study's series, images and reports, and
 * keeps m_Items in step so that a button's m_nItemIndex is the position of its item. A button
 * whose picture file is missing gets a pending placeholder and a queued request. A worker thread,
 * started in StartWorker, works through those requests and posts ThumbnailReady notices back,
 * which OnMessage applies. RemoveAllButtons stops the worker and increments m_nGeneration before
 * deleting buttons, so notices still in flight for the old buttons are ignored. Clicks and drops
 * turn a button index back into an item and pass it to the container.
 */
#include "viewers/thumbs/CDicomThumbnailsWnd.h"

#include <QPainter>
#include <any>
#include <string>
#include <utility>

#include "model/CQNDocument.h"
#include "model/CQNPatient.h"
#include "model/CQNReport.h"
#include "model/CQNSeries.h"
#include "model/CQNStudy.h"
#include "platform/Event.h"
#include "sources/cache/DocumentCache.h"
#include "support/CBXLog.h"
#include "support/CBXMutex.h"
#include "support/Checks.h"
#include "support/PathUtils.h"
#include "support/PictureFiles.h"
#include "support/controls/CNewLabel.h"
#include "view/IDicomImageView.h"
#include "viewers/CAppSettings.h"
#include "viewers/container/CDicomImageViewContainer.h"
#include "viewers/container/StudyRules.h"
#include "viewers/thumbs/CButtonSText.h"
#include "viewers/thumbs/ThumbnailLabels.h"
#include "viewers/thumbs/ThumbnailWorker.h"

namespace {

constexpr int kButtonTop = 5;
constexpr int kButtonWidth = 80;
constexpr int kButtonHeight = 100;
constexpr int kButtonGap = 5;
// With no child in the strip, the first button starts at 25 + kButtonGap = 30.
constexpr int kNoChildRight = 25;
constexpr int kMaxParentLevels = 102;
constexpr COLORREF kKeepTransparency = 0xFFFFFFFF;

// The placeholders: a document sheet (no document) or an hourglass (picture pending) drawn in
// grey on pure red, which is transparent.
QImage PlaceholderPicture(bool pending) {
    QImage image(40, 40, QImage::Format_ARGB32);
    image.fill(Qt::transparent);
    QPainter painter(&image);
    painter.setPen(QColor(96, 96, 96));
    painter.setBrush(QColor(224, 224, 224));
    if (pending) {
        // The polygon's edges cross between its top and bottom corners, drawing two triangles
        // point to point.
        painter.drawPolygon(QPolygon{QPoint(10, 4), QPoint(30, 4), QPoint(10, 36), QPoint(30, 36)});
    } else {
        painter.drawRect(8, 2, 24, 34);
        painter.drawLine(12, 10, 28, 10);
        painter.drawLine(12, 16, 28, 16);
        painter.drawLine(12, 22, 24, 22);
    }
    return image;
}

// The image view a widget belongs to: itself or one of its parents.
IDicomImageView* FindImageView(QWidget* widget) {
    // The walk stops at the first view found, at the top of the parent chain, or after
    // kMaxParentLevels + 1 widgets.
    for (int level = 0; widget && level <= kMaxParentLevels; ++level) {
        if (auto* view = dynamic_cast<IDicomImageView*>(widget)) {
            return view;
        }
        widget = widget->parentWidget();
    }
    return nullptr;
}

} // namespace

CDicomThumbnailsWnd::CDicomThumbnailsWnd(QWidget* parent)
    : CThumbnailsWnd(parent), m_noDocumentIcon(QPixmap::fromImage(PlaceholderPicture(false))),
      m_pendingIcon(QPixmap::fromImage(PlaceholderPicture(true))), m_placeholderSize(40, 40) {
    // The worker gets this window's target, so it can post notices back, and a pointer to the
    // shared request list.
    m_WorkerParams.m_hWnd = TargetRef();
    m_WorkerParams.m_pRequests = &m_Requests;
}

CDicomThumbnailsWnd::~CDicomThumbnailsWnd() {
    DetachTarget();
    // The qualified call runs this class's RemoveAllButtons, which stops the worker before the
    // buttons its requests point to are deleted.
    CDicomThumbnailsWnd::RemoveAllButtons();
}

void CDicomThumbnailsWnd::StopWorker(std::uint32_t waitMs) {
    if (m_WorkerParams.m_hThread.joinable()) {
        // A stop event is set only while a thread exists; StartWorker creates it together with the
        // thread.
        m_pStopEvent->Set();
    }
    JoinWorker(waitMs);
}

void CDicomThumbnailsWnd::JoinWorker(std::uint32_t waitMs) {
    if (!m_WorkerParams.m_hThread.joinable()) {
        return;
    }
    // A timeout only writes to the log; join still blocks until the worker ends.
    if (!m_pWorkerReturned->Wait(waitMs)) {
        g_Log().WriteFormat(1, "THUMBNAILS",
                            "The thumbnail worker did not end within %u ms; waiting for it",
                            static_cast<unsigned>(waitMs));
    }
    m_WorkerParams.m_hThread.join();
}

void CDicomThumbnailsWnd::StartWorker() {
    if (!m_Requests.ClaimWorker()) {
        return; // nothing waits, or the running worker takes the new requests
    }
    JoinWorker(kRestartWaitMs); // a worker that has given up the list and is returning
    // Fresh events for each start, so a stop already set for an earlier worker cannot end the new
    // one.
    m_pStopEvent = std::make_unique<platform::Event>(platform::Event::Mode::ManualReset);
    m_pWorkerReturned = std::make_shared<platform::Event>(platform::Event::Mode::ManualReset);
    m_WorkerParams.m_hStopEvent = m_pStopEvent.get();
    m_WorkerParams.m_hThread =
        std::thread([params = &m_WorkerParams, returned = m_pWorkerReturned] {
            ThumbnailWorkerThread(params);
            returned->Set();
        });
}

bool CDicomThumbnailsWnd::IsWorkerRunning() {
    return m_Requests.IsWorkerRunning();
}

void CDicomThumbnailsWnd::RemoveAllButtons() {
    // Order matters: the worker stops, the requests end, and the generation moves on before any
    // button is deleted, so no request or pending notice can reach a deleted button.
    StopWorker(kStopWaitMs);
    m_Requests.Finish();
    ++m_nGeneration;
    CThumbnailsWnd::RemoveAllButtons();
    m_Items.clear();
}

std::vector<CButtonSText*> CDicomThumbnailsWnd::GetButtons() const {
    std::vector<CButtonSText*> buttons;
    for (QWidget* child : m_Children) {
        if (auto* button = qobject_cast<CButtonSText*>(child)) {
            buttons.push_back(button);
        }
    }
    return buttons;
}

RECT CDicomThumbnailsWnd::NextPlace(int width) const {
    // Example: last child at x 30 with width 80 gives right 110, so the next rectangle is left
    // 115, top 5, right 115 + width, bottom 105.
    int right = m_Children.empty() ? 0 : m_Children.back()->x() + m_Children.back()->width();
    if (right == 0) {
        right = kNoChildRight;
    }
    const int left = right + kButtonGap;
    return RECT{left, kButtonTop, left + width, kButtonTop + kButtonHeight};
}

int CDicomThumbnailsWnd::NextItemIndex() const {
    // The walk goes backwards and skips separator labels, so indexes count buttons only and match
    // the order in which ShowStudy appends one item per button.
    for (auto child = m_Children.rbegin(); child != m_Children.rend(); ++child) {
        if (auto* button = qobject_cast<CButtonSText*>(*child)) {
            return button->m_nItemIndex + 1;
        }
    }
    return 0;
}

void CDicomThumbnailsWnd::ShowStudy(CQNPatient* patient, CQNStudy* study, int viewer, bool reset) {
    if (!study) {
        return;
    }
    // The patient list's mutex is held while the study's series and documents are read; with no
    // container list, the locker gets null.
    CBXMutexLocker listLock(m_pContainer && m_pContainer->m_pPatientList
                                ? &m_pContainer->m_pPatientList->m_Mutex
                                : nullptr);
    // A reset or an empty strip starts over; otherwise a separator label follows the studies
    // already shown.
    if (reset || m_Items.empty()) {
        ResetStrip();
    } else {
        AddChild(CreateLabel(NextPlace(kSeparatorWidth)));
    }
    const CString patientKey = patient ? patient->m_strKey : CString();
    const CString& studyUid = study->m_strStudyInstanceUID;
    for (CQNSeries& series : study->m_Series) {
        // A button for each document when all series are open or the modality is a non-stack one;
        // otherwise one button per series showing its first document, in image mode only when the
        // series has exactly one document.
        const bool eachImage = g_bAllSeriesOpen.load() ||
                               (!series.m_strModality.IsEmpty() && IsNonStackModality(series));
        if (eachImage) {
            for (CQNDocument& document : series.m_Documents) {
                AddChild(CreateItemButton(&series, study, &document, nullptr, true));
                m_Items.emplace_back(patientKey, studyUid, series.m_strSeriesInstanceUID,
                                     document.m_strSOPInstanceUID, viewer);
            }
        } else if (!series.m_Documents.empty()) {
            AddChild(CreateItemButton(&series, study, &series.m_Documents.front(), nullptr,
                                      series.m_Documents.size() == 1));
            // A series item leaves the instance UID empty, so HasItem matches it by series UID.
            m_Items.emplace_back(patientKey, studyUid, series.m_strSeriesInstanceUID, CString(),
                                 viewer);
        }
    }
    for (CQNReport& report : study->m_Reports) {
        AddChild(CreateItemButton(nullptr, study, nullptr, &report, false));
        // A report item stores the report key in the instance field and leaves the series UID
        // empty.
        m_Items.emplace_back(patientKey, studyUid, CString(), report.m_strKey, viewer);
    }
    // The worker starts only after every request of this study is queued.
    StartWorker();
}

CButtonSText* CDicomThumbnailsWnd::CreateItemButton(CQNSeries* series, CQNStudy* study,
                                                    CQNDocument* document, CQNReport* report,
                                                    bool imageMode) {
    const bool isReport = !series && !document;
    if (isReport && !report) {
        return nullptr;
    }
    const RECT place = NextPlace(kButtonWidth);
    auto* button = new CButtonSText(this, this);
    // The index is taken before the caller adds the button, so it is one past the last button's
    // index.
    button->m_nItemIndex = NextItemIndex();
    button->setGeometry(place.left, place.top, kButtonWidth, kButtonHeight);
    button->setAutoRaise(!isReport);
    button->setFont(m_fontArial8);
    // OnButtonClicked subtracts kFirstButtonId again to recover the item index.
    const int commandId = kFirstButtonId + button->m_nItemIndex;
    connect(button, &QToolButton::clicked, this, [this, commandId] { OnButtonClicked(commandId); });

    // A key built only to ask the container whether this item is shown; the patient key and the
    // viewer are left empty or 0.
    const IContainerData shown(CString(), study->m_strStudyInstanceUID,
                               isReport ? CString() : series->m_strSeriesInstanceUID,
                               isReport   ? report->m_strKey
                               : document ? document->m_strSOPInstanceUID
                                          : CString(),
                               0);
    if (m_pContainer && m_pContainer->IsItemShown(&shown)) {
        button->SetBkColors(kShownColor, kShownColor, kShownColor);
    }
    SetButtonThumbnail(button, document);

    CString label;
    CString tip;
    if (isReport) {
        label =
            ExpandThumbnailTemplate(m_pSettings ? &m_pSettings->m_ThumbnailLegendReport : nullptr,
                                    study, nullptr, nullptr, report);
        if (label.IsEmpty()) {
            label = FallbackReportLabel(study, *report);
        }
        tip = ReportToolTip(study, *report);
    } else {
        const ThumbnailLegend* legend = nullptr;
        if (m_pSettings) {
            legend = imageMode ? &m_pSettings->m_ThumbnailLegendImage
                               : &m_pSettings->m_ThumbnailLegendSeries;
        }
        label = ExpandThumbnailTemplate(legend, study, series, document, nullptr);
        if (label.IsEmpty()) {
            label = FallbackItemLabel(imageMode, study, series, document);
        }
        tip = ItemToolTip(imageMode, study, series, document);
    }
    button->setText(QString::fromStdString(label.str()));
    button->setToolTip(QString::fromStdString(tip.str()));
    // Buttons whose right edge passes m_nVisibleLimit are created hidden.
    button->setVisible(place.right <= m_nVisibleLimit);
    return button;
}

void CDicomThumbnailsWnd::SetButtonThumbnail(CButtonSText* button, const CQNDocument* document) {
    // A report has no document, so it gets the document-sheet placeholder.
    if (!document) {
        button->SetPlaceholder(m_noDocumentIcon, m_placeholderSize,
                               CButtonSText::kNoDocumentBitmap);
        return;
    }
    const CString localPath = GetDocumentLocalPath(*document);
    // No local path, or a local file that does not exist, leaves the button with no picture.
    if (localPath.IsEmpty()) {
        return;
    }
    const bool remote = IsHttpUrl(document->m_strFilePath);
    if (!remote && !IsExistingFile(localPath.GetString())) {
        return;
    }
    CString beside;
    CString inCache;
    if (!GetThumbnailPaths(localPath, beside, inCache, remote) ||
        (beside.IsEmpty() && inCache.IsEmpty())) {
        return;
    }
    // Nothing is written beside a file whose folder a server chose.
    if (IsReadOnlyDocumentPath(localPath)) {
        // Both paths now point into the cache, so a thumbnail is only read from or written there.
        beside = inCache;
    }
    const bool besideExists = IsExistingFile(beside.GetString());
    // With neither thumbnail present, the request carries the current generation, so OnMessage
    // ignores its result if the strip has since been cleared.
    if (!besideExists && !IsExistingFile(inCache.GetString())) {
        button->SetPlaceholder(m_pendingIcon, m_placeholderSize, CButtonSText::kPendingBitmap);
        ThumbnailRequest request;
        request.m_pButton = button;
        request.m_strDocumentPath = document->m_strFilePath;
        request.m_strLocalPath = localPath;
        request.m_strThumbnailPath = beside;
        request.m_strCacheThumbnailPath = inCache;
        request.m_bRemote = remote;
        request.m_nGeneration = m_nGeneration;
        m_Requests.Append(std::move(request));
        return;
    }
    const QImage picture =
        LoadPictureFileAsBitmap(besideExists ? beside : inCache, kKeepTransparency);
    if (picture.isNull()) {
        // An unreadable file keeps the pending placeholder and queues no request.
        button->SetPlaceholder(m_pendingIcon, m_placeholderSize, CButtonSText::kPendingBitmap);
    } else {
        button->SetBitmap(picture);
    }
}

bool CDicomThumbnailsWnd::HasItem(const IContainerData& item) {
    // A key with neither UID would match every item whose fields are also empty, so it matches
    // nothing.
    if (item.m_strSOPInstanceUID.IsEmpty() && item.m_strSeriesInstanceUID.IsEmpty()) {
        return false;
    }
    for (const IContainerData& own : m_Items) {
        // Matches on the instance UID or the series UID, each only when the key has it.
        if ((!item.m_strSOPInstanceUID.IsEmpty() &&
             own.m_strSOPInstanceUID == item.m_strSOPInstanceUID) ||
            (!item.m_strSeriesInstanceUID.IsEmpty() &&
             own.m_strSeriesInstanceUID == item.m_strSeriesInstanceUID)) {
            return true;
        }
    }
    return false;
}

bool CDicomThumbnailsWnd::HasStudy(const CString& studyInstanceUid) {
    // An empty UID would match items with an empty study UID.
    if (studyInstanceUid.IsEmpty()) {
        return false;
    }
    for (const IContainerData& own : m_Items) {
        if (own.m_strStudyInstanceUID == studyInstanceUid) {
            return true;
        }
    }
    return false;
}

void CDicomThumbnailsWnd::UpdateButtons() {
    for (CButtonSText* button : GetButtons()) {
        const auto index = static_cast<std::size_t>(button->m_nItemIndex);
        // The bounds check protects against a button index with no matching item.
        if (m_pContainer && index < m_Items.size() && m_pContainer->IsItemShown(&m_Items[index])) {
            button->SetBkColors(kShownColor, kShownColor, kShownColor);
        } else {
            button->SetDefaultColors();
        }
    }
}

void CDicomThumbnailsWnd::OnButtonClicked(int commandId) {
    const int index = commandId - kFirstButtonId;
    if (m_pContainer && index >= 0 && static_cast<std::size_t>(index) < m_Items.size()) {
        // A copy: opening the item may refill this strip.
        const IContainerData item = m_Items[static_cast<std::size_t>(index)];
        m_pContainer->OpenThumbnailItem(&item);
    }
    // The strip is recoloured after the open, so the shown items stand out.
    UpdateButtons();
}

void CDicomThumbnailsWnd::OnButtonDropped(int buttonIndex, QWidget* source, QWidget* target) {
    // A null target, or one outside any image view, ends the drop here.
    IDicomImageView* view = FindImageView(target);
    auto* sourceStrip = dynamic_cast<CDicomThumbnailsWnd*>(source);
    if (!view || !sourceStrip) {
        return;
    }
    auto* viewContainer = dynamic_cast<CDicomImageViewContainer*>(view->GetContainer());
    const int sourceViewer = sourceStrip->m_pContainer ? sourceStrip->m_pContainer->m_nViewerId : 0;
    const int viewViewer = viewContainer ? viewContainer->m_nViewerId : 0;
    // Viewers are compared by container id; a missing container counts as 0.
    const bool otherViewer = sourceViewer != viewViewer;
    const auto index = static_cast<std::size_t>(buttonIndex);
    if (m_pContainer && buttonIndex >= 0 && index < m_Items.size()) {
        // A copy, as in OnButtonClicked, because the drop may change m_Items.
        const IContainerData item = m_Items[index];
        m_pContainer->DropItemOnView(&item, view, otherViewer);
    }
    UpdateButtons();
}

LRESULT CDicomThumbnailsWnd::OnMessage(const platform::Message& message) {
    if (message.id == ThumbnailReadyMessage()) {
        if (const auto* notices = std::any_cast<ThumbnailNotices>(&message.payload)) {
            for (const ThumbnailNotice& notice : *notices) {
                // Notices from an older generation name buttons that may already be deleted, so
                // they are skipped, as are notices with no button.
                if (notice.generation == m_nGeneration && notice.button) {
                    notice.button->SetBitmap(notice.picture);
                    notice.button->update();
                }
            }
        }
    }
    return 0;
}
