// Paging through the document list (or inside a stack) and through the series of a study, and
// the titles that name what is shown.
#include <algorithm>

#include "model/CQNPatient.h"
#include "model/CQNSeries.h"
#include "model/CQNStudy.h"
#include "viewers/container/CDicomImageViewContainer.h"
#include "viewers/container/StudyRules.h"
#include "viewers/thumbs/ThumbnailLabels.h"

// In stack mode there is always a next set, because the move goes inside the stack of a view
// instead of through the document list. Otherwise a next page exists while the first shown index
// is below count minus the views of the layout.
bool CDicomImageViewContainer::HasNextImageSet() {
    if (IsStudyStacked(GetActiveStudy())) {
        return true;
    }
    const std::size_t count = m_Documents.size();
    // The number of views the current layout shows, and so the size of one page.
    const std::size_t n = static_cast<std::size_t>(ViewCountForLayout(m_nLayout));
    // Checking n <= count first keeps the unsigned count - n from wrapping. Example: 10 documents
    // and 4 views give 6, so index 0 or 4 has a next page and index 6 does not.
    return count > 1 && n <= count && m_nPositionIndex < count - n;
}

// In stack mode there is always a previous set, as with HasNextImageSet. Otherwise there is one
// whenever the list is not on its first index.
bool CDicomImageViewContainer::HasPreviousImageSet() {
    if (IsStudyStacked(GetActiveStudy())) {
        return true;
    }
    return m_Documents.size() > 1 && m_nPositionIndex != 0;
}

// Returns true only when the caller should move through the document list. In stack mode it runs
// inStack on one view and returns false, and enabled is then ignored. Otherwise enabled carries
// the caller's HasNext or HasPrevious result.
bool CDicomImageViewContainer::BeginPaging(const std::function<void(IDicomImageView*)>& inStack,
                                           bool enabled) {
    if (IsStudyStacked(GetActiveStudy())) {
        // Paging moves inside the stack of the active view, or of the only view of a single
        // layout.
        IDicomImageView* view = GetActiveView();
        // With no active view, the first view is used only when m_nLayout is 0.
        if (!view && m_nLayout == 0) {
            view = GetFirstView();
        }
        if (view) {
            inStack(view);
        }
        // The list position stays as it is, so the caller stops here.
        return false;
    }
    // When the views are busy or there is no page in that direction, nothing moves and no save
    // prompt appears.
    if (!AreViewsIdle() || !enabled) {
        return false;
    }
    // Annotations are offered for saving before the views are given a new page.
    PromptSaveAnnotations();
    return true;
}

void CDicomImageViewContainer::ShowNextImageSet() {
    if (!BeginPaging([](IDicomImageView* view) { view->NextImage(); }, HasNextImageSet())) {
        return;
    }
    const std::size_t n = static_cast<std::size_t>(ViewCountForLayout(m_nLayout));
    if (m_nPositionIndex < m_Documents.size()) {
        // m_nPosition is the one-based counterpart of m_nPositionIndex and moves by the same n.
        // Example: index 4 with 4 views becomes 8, and m_nPosition goes from 5 to 9.
        m_nPositionIndex = std::min(m_nPositionIndex + n, m_Documents.size());
        m_nPosition += static_cast<int>(n);
    }
    ShowMovedPage();
}

void CDicomImageViewContainer::ShowPreviousImageSet() {
    if (!BeginPaging([](IDicomImageView* view) { view->PreviousImage(); }, HasPreviousImageSet())) {
        return;
    }
    const int n = ViewCountForLayout(m_nLayout);
    // Steps back one at a time and stops at index 0. Example: index 2 with 4 views lands on 0, and
    // m_nPosition becomes 1.
    for (int i = 0; i < n && m_nPositionIndex > 0; ++i) {
        --m_nPositionIndex;
        --m_nPosition;
    }
    ShowMovedPage();
}

void CDicomImageViewContainer::ShowFirstImageSet() {
    // The HasPreviousImageSet result as enabled means nothing happens on the first page. In stack
    // mode the view goes to image 0.
    if (!BeginPaging([](IDicomImageView* view) { view->GoToImage(0); }, HasPreviousImageSet())) {
        return;
    }
    m_nPositionIndex = 0;
    m_nPosition = 1;
    ShowMovedPage();
}

void CDicomImageViewContainer::ShowLastImageSet() {
    if (!BeginPaging([](IDicomImageView* view) { view->GoToImage(view->GetImageCount() - 1); },
                     HasNextImageSet())) {
        return;
    }
    const std::size_t n = static_cast<std::size_t>(ViewCountForLayout(m_nLayout));
    const std::size_t count = m_Documents.size();
    // The last page is kept full. Example: 10 documents and 4 views give index 6 and position 7.
    // When n is not below count, the position is left as it is.
    if (n < count) {
        m_nPositionIndex = count - n;
        m_nPosition = static_cast<int>(count - n) + 1;
    }
    ShowMovedPage();
}

// The common end of the four paging moves: items of single-document series, the message and
// the document loader of the new page.
void CDicomImageViewContainer::ShowMovedPage() {
    CQNStudy* study = GetActiveStudy();
    IDicomImageView* first = GetFirstView();
    // In one-document-per-series studies, each view is given an item naming the series of its
    // document on the new page. The first view's item is copied as the model, so the model stays
    // fixed while the loop also sets the first view's own item. Passing true leaves the SOP UID
    // empty in these items.
    if (study && study->IsOneDocumentPerSeries() && first && first->GetItem()) {
        const IContainerData model = *first->GetItem();
        SetItemsOfSingleDocumentSeries(model, true);
    }
    ShowViewMessage("Downloading image...", -1);
    StartDocumentLoader();
}

namespace {

// The first non-empty series UID of the views' items, walking in the given order.
template <typename Views> CString FirstSeriesUid(const Views& views) {
    // Null views, views without an item and items with an empty series UID are skipped. An empty
    // CString is returned when none has a UID.
    for (const auto& view : views) {
        const IContainerData* item = view ? view->GetItem() : nullptr;
        if (item && !item->m_strSeriesInstanceUID.IsEmpty()) {
            return item->m_strSeriesInstanceUID;
        }
    }
    return CString();
}

// Returns the position of the series in m_Series, or -1 when none matches. The comparison is an
// exact, case-sensitive string match.
std::ptrdiff_t SeriesIndex(const CQNStudy& study, const CString& uid) {
    for (std::size_t i = 0; i < study.m_Series.size(); ++i) {
        if (study.m_Series[i].m_strSeriesInstanceUID.str() == uid.str()) {
            return static_cast<std::ptrdiff_t>(i);
        }
    }
    return -1;
}

} // namespace

CString CDicomImageViewContainer::GetLastShownSeriesUid() {
    std::vector<IDicomImageView*> reversed;
    // The views are walked from the last, so the last view that has a series decides.
    for (auto it = m_Views.rbegin(); it != m_Views.rend(); ++it) {
        reversed.push_back(it->get());
    }
    return FirstSeriesUid(reversed);
}

CString CDicomImageViewContainer::GetFirstShownSeriesUid() {
    std::vector<IDicomImageView*> views;
    for (auto& view : m_Views) {
        views.push_back(view.get());
    }
    return FirstSeriesUid(views);
}

void CDicomImageViewContainer::ShowNextSeries() {
    CQNStudy* study = GetActiveStudy();
    if (!study) {
        return;
    }
    // Does nothing when the last shown series is not found in the study or is already its last
    // series.
    const std::ptrdiff_t index = SeriesIndex(*study, GetLastShownSeriesUid());
    if (index < 0 || index + 1 >= static_cast<std::ptrdiff_t>(study->m_Series.size())) {
        return;
    }
    // Gives an item with an empty patient key and an empty SOP UID. ShowItem therefore goes past
    // its report and document lookups to the series.
    const IContainerData item(CString(), study->m_strStudyInstanceUID,
                              study->m_Series[index + 1].m_strSeriesInstanceUID, CString(), 0);
    ShowItem(&item);
}

void CDicomImageViewContainer::ShowPreviousSeries() {
    CQNStudy* study = GetActiveStudy();
    if (!study || study->m_Series.empty()) {
        return;
    }
    // When the first shown series is the study's first, nothing happens.
    const std::ptrdiff_t index = SeriesIndex(*study, GetFirstShownSeriesUid());
    if (index == 0) {
        return;
    }
    // When the first shown series is not found (-1), the move goes to the study's last series.
    // Example: with 5 series that is index 4.
    const std::size_t previous = index < 0 ? study->m_Series.size() - 1 : index - 1;
    const IContainerData item(CString(), study->m_strStudyInstanceUID,
                              study->m_Series[previous].m_strSeriesInstanceUID, CString(), 0);
    ShowItem(&item);
}

bool CDicomImageViewContainer::HasNextSeries() {
    CQNStudy* study = GetActiveStudy();
    if (!study) {
        return false;
    }
    const std::ptrdiff_t index = SeriesIndex(*study, GetLastShownSeriesUid());
    // Uses the same test that stops ShowNextSeries.
    return index >= 0 && index + 1 < static_cast<std::ptrdiff_t>(study->m_Series.size());
}

bool CDicomImageViewContainer::HasPreviousSeries() {
    CQNStudy* study = GetActiveStudy();
    // True whenever the first shown UID differs from the study's first series. That includes the
    // case where no view has a series, which ShowPreviousSeries answers with the last series.
    return study && !study->m_Series.empty() &&
           GetFirstShownSeriesUid().str() != study->m_Series.front().m_strSeriesInstanceUID.str();
}

CString CDicomImageViewContainer::GetSeriesTitle() {
    const int n = ViewCountForLayout(m_nLayout);
    const int count = static_cast<int>(m_Documents.size());
    // The last shown one-based position, clamped to the list. Example: position 5, 4 views and 6
    // documents give 6.
    const int last = std::min(m_nPosition + n - 1, count);
    CString text = "Series: ";
    CString previous;
    for (int i = 0; i < n; ++i) {
        IDicomImageView* view = GetView(i);
        if (!view) {
            // The walk stops at the first missing view.
            break;
        }
        const IContainerData* item = view->GetItem();
        if (!item) {
            // A view without an item is named by the first view's item.
            IDicomImageView* first = GetFirstView();
            if (!first) {
                continue;
            }
            item = first->GetItem();
        }
        const CQNSeries* series = FindItemSeries(item);
        if (!series) {
            continue;
        }
        // Descriptions are UTF-8: the cuts count characters, never splitting one.
        CString name;
        if (series->m_strDescription.IsEmpty()) {
            // A series without a description is named "No." followed by its key.
            name = "No." + series->m_strKey;
        } else {
            name = CutText(series->m_strDescription, 10);
            // The "..." marks only names that the cut actually shortened.
            if (name.GetLength() < series->m_strDescription.GetLength()) {
                name += "...";
            }
        }
        // Without stack mode, only the first view that has a series is named, because of the break
        // below.
        if (name.str() != previous.str()) {
            // In stack mode repeats are left out with their separator.
            text += name;
            if (m_bStackMode) {
                text += ", ";
            }
        }
        previous = name;
        if (!m_bStackMode) {
            break;
        }
    }
    // The last separator goes; with no series shown that is the title's own ": ".
    if (m_bStackMode && text.GetLength() > 2) {
        text = text.Left(text.GetLength() - 2);
    }
    // The series part is cut to 50 characters before the image numbers are added, so the numbers
    // always stay in the title.
    text = CutText(text, 50);
    if (!m_bStackMode) {
        CString numbers;
        // Example: position 5, last 6 and count 6 give "; Image 5-6 of 6". With one view in the
        // layout, or when last equals the position, only one number is shown.
        if (n < 2 || m_nPosition == last) {
            numbers.Format("; Image %d of %d", m_nPosition, count);
        } else {
            numbers.Format("; Image %d-%d of %d", m_nPosition, last, count);
        }
        text += numbers;
    }
    return text;
}

CString CDicomImageViewContainer::GetPatientTitle() {
    const int n = ViewCountForLayout(m_nLayout);
    const CQNPatient* firstPatient = nullptr;
    const CQNStudy* firstStudy = nullptr;
    bool differentPatients = false;
    bool differentStudies = false;
    // This first pass records the first view that has both a patient and a study, and whether any
    // later view differs from it. Patients and studies are compared by object identity.
    for (int i = 0; i < n; ++i) {
        IDicomImageView* view = GetView(i);
        if (!view) {
            break;
        }
        const CQNPatient* patient = FindItemPatient(view->GetItem());
        // The study is looked up only when a patient is found.
        const CQNStudy* study = patient ? FindItemStudy(view->GetItem()) : nullptr;
        if (!patient || !study) {
            continue;
        }
        if (!firstPatient) {
            firstPatient = patient;
            firstStudy = study;
        }
        differentPatients = differentPatients || patient != firstPatient;
        differentStudies = differentStudies || study != firstStudy;
    }
    // Names of the views' items, each new one after its prefix; in stack mode every view
    // with a name adds "; ", so repeats keep their separators.
    const auto appendNames = [&](CString& text, const char* prefix, const auto& nameOf) {
        CString previous;
        for (int i = 0; i < n; ++i) {
            IDicomImageView* view = GetView(i);
            if (!view) {
                break;
            }
            CString name;
            if (!nameOf(view->GetItem(), name)) {
                continue;
            }
            if (name.str() != previous.str()) {
                // Example in stack mode with patients P and Q: "Patient: P; Patient: Q; ". The
                // caller then trims the trailing "; ".
                text += prefix + name;
            }
            previous = name;
            if (!m_bStackMode) {
                // Without stack mode only the first named view counts, and no "; " is added.
                break;
            }
            text += "; ";
        }
    };
    CString text;
    // Whether the studies differ is not checked when the patients differ: the title lists patients
    // only.
    if (differentPatients) {
        appendNames(text, "Patient: ", [this](const IContainerData* item, CString& name) {
            const CQNPatient* patient = FindItemPatient(item);
            name = patient ? patient->GetSummaryText() : CString();
            return patient != nullptr;
        });
        if (m_bStackMode && text.GetLength() > 2) {
            text = text.Left(text.GetLength() - 2);
        }
        return text;
    }
    // No view had both a patient and a study, so the title stays empty.
    if (!firstPatient) {
        return text;
    }
    if (!differentStudies) {
        // All views show one study, so the title is a single patient and study line.
        return "Patient: " + firstPatient->GetSummaryText() +
               " - Study: " + firstStudy->GetSummaryText();
    }
    // The end is not trimmed here.
    text = "Patient: " + firstPatient->GetSummaryText();
    appendNames(text, " - Study: ", [this](const IContainerData* item, CString& name) {
        const CQNStudy* study = FindItemStudy(item);
        name = study ? study->GetSummaryText() : CString();
        return study != nullptr;
    });
    return text;
}
