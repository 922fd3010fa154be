// Showing a study: which series go where, the document list and its pages, stacks, single
// documents, and the hand-over of a page's records to the views.
#include <optional>

#include "model/CQNPatient.h"
#include "model/CQNSeries.h"
#include "model/CQNStudy.h"
#include "sources/cache/DocumentCache.h"
#include "sources/cache/DocumentDownload.h"
#include "sources/loader/WaitCursor.h"
#include "support/CBXLog.h"
#include "support/CBXMutex.h"
#include "support/Checks.h"
#include "support/PathUtils.h"
#include "viewers/CAppSettings.h"
#include "viewers/IFrame.h"
#include "viewers/container/CDicomImageViewContainer.h"
#include "viewers/container/DocumentJobs.h"
#include "viewers/container/StudyRules.h"

namespace {

constexpr const char* kDownloadingImage = "Downloading image...";

// The series an item names, else the series of the document it names; null for neither.
CQNSeries* SeriesOfItem(CQNStudy& study, const IContainerData& item) {
    // The series UID is tried first, so an item that names both a series and a document resolves
    // by its series.
    CQNSeries* series = study.FindSeries(item.m_strSeriesInstanceUID);
    return series ? series : study.FindSeriesOfDocument(item.m_strSOPInstanceUID);
}

} // namespace

bool CDicomImageViewContainer::IsSeriesStacked(const CQNSeries* series) const {
    // False without stack mode or for a null series. Otherwise IsStackedInStackMode decides.
    return m_bStackMode && series && IsStackedInStackMode(*series);
}

bool CDicomImageViewContainer::IsStudyStacked(const CQNStudy* study) const {
    // Used by the paging commands: when this holds, they move inside a view's stack instead of
    // through the document list.
    return m_bStackMode && study && !HasOnlyNonStackSeries(*study);
}

// Returns how many views were given a series, or 0. seriesUid may name a series or a document. The
// document list and views are reset before the patient list is checked, so they are cleared even
// when the method then returns 0.
int CDicomImageViewContainer::OpenItemInView(const CString& studyKeyArgument,
                                             const CString& seriesUid, bool fillThumbnails) {
    if (!AreViewsIdle()) {
        return 0;
    }
    PromptSaveAnnotations();
    ResetDocumentList();
    if (!m_pPatientList) {
        return 0;
    }
    // The lock is held to the end, including the frame updates.
    CBXMutexLocker lock(&m_pPatientList->m_Mutex);
    CString studyKey = studyKeyArgument;
    // With no study key, the study that owns the series is used.
    if (studyKey.IsEmpty() && !seriesUid.IsEmpty()) {
        const CQNStudy* owner = m_pPatientList->FindStudyOfSeries(seriesUid);
        studyKey = owner ? owner->m_strKey : CString();
    }
    CQNPatient* patient = m_pPatientList->FindPatientOfStudy(studyKey);
    CQNStudy* study = m_pPatientList->FindStudy(studyKey);
    if (!patient || !study) {
        return 0;
    }
    CString first;
    CQNSeries* series =
        seriesUid.IsEmpty() ? study->GetFirstSeries() : study->FindSeries(seriesUid);
    if (!series) {
        // The argument names a document.
        first = seriesUid;
        // first keeps the document UID, so ShowSeries starts the list at that document.
        if (!m_pPatientList->FindDocument(first)) {
            return 0;
        }
        series = m_pPatientList->FindSeriesOfDocument(first);
        if (!series) {
            return 0;
        }
    }
    // A multimedia series in a study with at least two series is replaced by the first
    // non-multimedia series. When every series is multimedia, nothing opens.
    if (IsMultimediaModality(series->m_strModality) && study->m_Series.size() >= 2) {
        series = nullptr;
        for (CQNSeries& candidate : study->m_Series) {
            if (!IsMultimediaModality(candidate.m_strModality)) {
                series = &candidate;
                break;
            }
        }
        if (!series) {
            return 0;
        }
    }
    int count = 0;
    // Stacked: consecutive series of the study are spread one per view, starting at the named
    // series (or the first series when seriesUid is empty), and multimedia series are skipped.
    if (IsSeriesStacked(series)) {
        const int n = ViewCountForLayout(m_nLayout);
        auto next = study->m_Series.begin();
        if (!seriesUid.IsEmpty()) {
            next = std::find_if(study->m_Series.begin(), study->m_Series.end(),
                                [&](const CQNSeries& candidate) {
                                    return EqualsNoCaseAscii(candidate.m_strSeriesInstanceUID.str(),
                                                             seriesUid.str());
                                });
        }
        // A document UID matches no series here, so that case returns 0.
        if (next == study->m_Series.end()) {
            return 0;
        }
        // The loop's increment also runs after continue, so a null view uses up the series at
        // next.
        for (int i = 0; i < n && next != study->m_Series.end(); ++i, ++next) {
            IDicomImageView* view = GetView(i);
            if (!view) {
                continue;
            }
            while (next != study->m_Series.end() && IsMultimediaModality(next->m_strModality)) {
                ++next;
            }
            if (next == study->m_Series.end()) {
                break; // the views given a series so far still count
            }
            const IContainerData item(patient->m_strKey, study->m_strStudyInstanceUID,
                                      next->m_strSeriesInstanceUID, CString(), 0);
            LoadSeriesIntoView(view, &item, &*next, i == 0);
            ++count;
        }
    } else {
        // Not stacked: one item names the series and, when given, the document to start at. The
        // count is 1 however many views show it.
        const IContainerData item(patient->m_strKey, study->m_strStudyInstanceUID,
                                  series->m_strSeriesInstanceUID, first, 0);
        ShowSeries(&item, series, first);
        count = 1;
    }
    if (m_pFrame) {
        if (fillThumbnails) {
            m_pFrame->ShowStudyThumbnails(patient, study);
        }
        m_pFrame->UpdateThumbnailButtons();
        m_pFrame->SetCaptionText(GetPatientTitle());
    }
    return count;
}

void CDicomImageViewContainer::SetItemsOfSingleDocumentSeries(const IContainerData& model,
                                                              bool emptySop) {
    // Views take documents in order from the current position. Views left over when the list runs
    // out keep their items. Example: 5 documents, index 3 and 4 views: views 0 and 1 get documents
    // 3 and 4. A null view still uses up a document.
    std::size_t document = m_nPositionIndex;
    for (auto& view : m_Views) {
        if (document >= m_Documents.size()) {
            break;
        }
        IContainerData item = model;
        item.m_strSeriesInstanceUID = m_Documents[document]->m_strSeriesInstanceUID;
        // Paging passes true, so items name only the series. ShowSeries passes false, so each item
        // names its document.
        item.m_strSOPInstanceUID =
            emptySop ? CString() : m_Documents[document]->m_strSOPInstanceUID;
        if (view) {
            view->SetItem(&item, TRUE, CString());
        }
        ++document;
    }
}

void CDicomImageViewContainer::ShowSeries(const IContainerData* itemArgument, CQNSeries* series,
                                          const CString& firstSopUid) {
    // The item is copied first, so a null argument becomes an empty item.
    const IContainerData item = itemArgument ? *itemArgument : IContainerData();
    if (!AreViewsIdle()) {
        return;
    }
    StopDocumentLoader();
    // The list and position are cleared before the study lookup. A failed lookup therefore leaves
    // an empty list with the loader stopped.
    m_Documents.clear();
    m_nPositionIndex = 0;
    m_nPosition = 1;
    CQNStudy* study = FindItemStudy(&item);
    if (!study || !series) {
        return;
    }
    IDicomImageView* first = GetFirstView();
    if (study->IsOneDocumentPerSeries()) {
        // For one-document-per-series studies, the list holds every document of the study, and the
        // position is set to the first document of the chosen series.
        m_Documents = study->GetDocuments();
        // When no document belongs to the series, the index stays at the list size, so
        // SetItemsOfSingleDocumentSeries sets no item and m_nPosition stays 1.
        m_nPositionIndex = m_Documents.size();
        for (std::size_t i = 0; i < m_Documents.size(); ++i) {
            if (m_Documents[i]->m_strSeriesInstanceUID.str() ==
                series->m_strSeriesInstanceUID.str()) {
                m_nPositionIndex = i;
                m_nPosition = static_cast<int>(i) + 1;
                break;
            }
        }
        if (first) {
            first->SetActive(TRUE);
        }
        SetItemsOfSingleDocumentSeries(item, false);
    } else {
        m_Documents = series->GetDocuments();
        // A start document is matched case-insensitively by SOP UID. Without a match the list
        // starts at index 0.
        if (!firstSopUid.IsEmpty()) {
            for (std::size_t i = 0; i < m_Documents.size(); ++i) {
                if (EqualsNoCaseAscii(m_Documents[i]->m_strSOPInstanceUID.str(),
                                      firstSopUid.str())) {
                    m_nPositionIndex = i;
                    m_nPosition = static_cast<int>(i) + 1;
                    break;
                }
            }
        }
        if (first) {
            first->SetActive(TRUE);
        }
        // Every view gets the same series item, including views beyond the list's length.
        for (auto& view : m_Views) {
            if (view) {
                view->SetItem(&item, TRUE, CString());
            }
        }
    }
    ShowViewMessage(kDownloadingImage, -1);
    StartDocumentLoader();
}

bool CDicomImageViewContainer::ShowImages() {
    // With no views, false is returned and m_Images is left untouched.
    if (m_Views.empty()) {
        return false;
    }
    CFilesHandler* index = m_pFrame ? m_pFrame->GetFilesHandler() : nullptr;
    // A view emptied on a short page takes the page's item (the first view's: a page always
    // fills it) again with its new image, so that it names the study when it is the active one.
    IDicomImageView* first = GetFirstView();
    const std::optional<IContainerData> pageItem =
        first && !NamesNothing(first->GetItem()) ? std::optional(*first->GetItem()) : std::nullopt;
    std::size_t i = 0;
    // Records pair with views by position: record i goes to view i.
    for (; i < m_Views.size() && i < m_Images.size(); ++i) {
        IDicomImageView* view = m_Views[i].get();
        if (!view) {
            continue;
        }
        const IImageData& record = m_Images[i];
        // A view already showing the record's image only has its message cleared and is not loaded
        // again.
        if (!record.m_strSOPInstanceUID.IsEmpty() &&
            EqualsNoCaseAscii(record.m_strSOPInstanceUID.str(), GetViewImageUid(view).str())) {
            view->ShowMessage(CString(), FALSE);
            continue;
        }
        if (pageItem && NamesNothing(view->GetItem())) {
            view->PrepareStack(&*pageItem, 1, 1, CString());
        }
        IImageData copy = record;
        // Presentation states are looked up for each record. index is null when there is no frame.
        copy.m_strPresentationStates =
            PresentationStateList(index, copy.m_strSOPInstanceUID, copy.m_strFilePath);
        g_Log().WriteFormat(2, "DCMViewContainer", "ShowImages - Loading: %s",
                            copy.m_strFilePath.GetString());
        view->ShowImage(&copy, 0, "Loading...");
    }
    const IContainerData noItem;
    const IImageData noImage;
    // Views past the last record are emptied of both item and image.
    for (; i < m_Views.size(); ++i) {
        if (IDicomImageView* view = m_Views[i].get()) {
            view->SetItem(&noItem, TRUE, CString());
            view->ShowImage(&noImage, 1, CString());
        }
    }
    // The records are consumed once they have been handed to the views.
    m_Images.clear();
    return true;
}

void CDicomImageViewContainer::ShowDocument(CQNDocument* document, const IContainerData* item,
                                            IDicomImageView* view) {
    if (!document) {
        return;
    }
    // The target view falls back to the active view, then to the first view.
    if (!view) {
        view = GetActiveView();
    }
    if (!view) {
        view = GetFirstView();
    }
    if (!view) {
        return;
    }
    CString local = GetDocumentLocalPath(*document);
    // A document whose path is an http URL and has no local copy is fetched at once, under a wait
    // cursor. local then becomes the path that FetchDocument returns.
    if (IsHttpUrl(document->m_strFilePath) && !IsExistingFile(local.GetString())) {
        view->ShowMessage("Downloading...", FALSE);
        ScopedWaitCursor cursor;
        local = FetchDocument(*document, nullptr);
    }
    const IImageData record = MakeDocumentImageRecord(
        *document, local,
        PresentationStateList(m_pFrame ? m_pFrame->GetFilesHandler() : nullptr,
                              document->m_strSOPInstanceUID, local),
        g_nPatientListSource.load());
    view->SetItem(item, FALSE, "Loading...");
    view->ShowImage(&record, 0, "Loading...");
    // The view showing the document becomes the active one.
    SetActiveView(view);
    if (m_pFrame) {
        m_pFrame->SetImageInfoText(CString());
    }
}

void CDicomImageViewContainer::OpenThumbnailItem(const IContainerData* item) {
    CQNStudy* study = FindItemStudy(item);
    if (!study) {
        return;
    }
    CQNSeries* series = SeriesOfItem(*study, *item);
    // An item with no series opens its report through ReservedC, or else its document.
    if (!series) {
        if (const CQNReport* report = study->FindReport(item->m_strSOPInstanceUID)) {
            ReservedC(0, report);
        } else if (CQNDocument* document = study->FindDocument(item->m_strSOPInstanceUID)) {
            ShowDocument(document, item, nullptr);
        }
        return;
    }
    if (IsSeriesStacked(series)) {
        // A stacked series loads into the active view only. Any other series goes through
        // ShowItem, which prompts for saving first.
        LoadSeriesIntoView(GetActiveView(), item, series, false);
    } else {
        ShowItem(item);
    }
}

CQNStudy* CDicomImageViewContainer::BeginShowingItem(const IContainerData* item) {
    // A null item or busy views end the call before any save prompt.
    if (!item || !AreViewsIdle()) {
        return nullptr;
    }
    PromptSaveAnnotations();
    return FindItemStudy(item);
}

void CDicomImageViewContainer::ShowItem(const IContainerData* item) {
    CQNStudy* study = BeginShowingItem(item);
    if (!study) {
        return;
    }
    // A SOP UID is tried as a report, then as a document. One that names neither falls through to
    // the series lookup.
    if (!item->m_strSOPInstanceUID.IsEmpty()) {
        if (const CQNReport* report = study->FindReport(item->m_strSOPInstanceUID)) {
            ReservedC(0, report);
            return;
        }
        if (CQNDocument* document = study->FindDocument(item->m_strSOPInstanceUID)) {
            ShowDocument(document, item, nullptr);
            return;
        }
    }
    if (CQNSeries* series = study->FindSeries(item->m_strSeriesInstanceUID)) {
        ShowSeries(item, series, CString());
    }
}

void CDicomImageViewContainer::DropItemOnView(const IContainerData* item, IDicomImageView* view,
                                              bool otherViewer) {
    if (!item) {
        return;
    }
    // In stack mode the target view becomes active first, even when the drop goes to another
    // viewer.
    if (m_bStackMode && view) {
        view->SetActive(TRUE);
    }
    if (otherViewer) {
        // The drop goes to the container that owns the target view, by series UID, and with
        // thumbnails filled. That happens only when that container is a CDicomImageViewContainer
        // and its views are idle.
        auto* other =
            view ? dynamic_cast<CDicomImageViewContainer*>(view->GetContainer()) : nullptr;
        if (other && other->AreViewsIdle()) {
            other->OpenItemInView(CString(), item->m_strSeriesInstanceUID, true);
        }
        return;
    }
    CQNStudy* study = FindItemStudy(item);
    CQNSeries* series = study ? SeriesOfItem(*study, *item) : nullptr;
    if (!series) {
        return;
    }
    if (IsSeriesStacked(series)) {
        // A stacked series loads into the drop view only.
        LoadSeriesIntoView(view, item, series, true);
    } else {
        ShowDroppedItem(item, view);
    }
}

void CDicomImageViewContainer::ShowDroppedItem(const IContainerData* item, IDicomImageView* view) {
    CQNStudy* study = BeginShowingItem(item);
    if (!study) {
        return;
    }
    if (!item->m_strSOPInstanceUID.IsEmpty()) {
        // A null document found here makes ShowDocument return without change.
        ShowDocument(study->FindDocument(item->m_strSOPInstanceUID), item, view);
        return;
    }
    CQNSeries* series = study->FindSeries(item->m_strSeriesInstanceUID);
    if (!series) {
        return;
    }
    // With all series open, or for a non-stack modality, only the first document is shown, in the
    // drop view. Otherwise the whole series fills the list, unless it is already shown.
    if (g_bAllSeriesOpen.load() || IsNonStackModality(*series)) {
        if (!series->m_Documents.empty()) {
            ShowDocument(&series->m_Documents.front(), item, view);
        }
    } else if (!IsItemShown(item)) {
        ShowSeries(item, series, CString());
    }
}

void CDicomImageViewContainer::ResetDocumentList() {
    // Annotations are offered for saving before ClearViews empties the views. Both loaders are
    // stopped before the lists are cleared.
    PromptSaveAnnotations();
    StopDocumentLoader();
    StopImageSetLoaders();
    ClearViews(0);
    m_Documents.clear();
    m_Images.clear();
    // The position goes back to index 0 and one-based position 1, the values that go with an empty
    // list.
    m_nPositionIndex = 0;
    m_nPosition = 1;
}
