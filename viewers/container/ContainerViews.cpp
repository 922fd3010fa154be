// The views of a container: creation, arrangement, the active view, synchronisation and the
// call-backs of the views.
#include <QWidget>

#include "support/CBXLog.h"
#include "view/DIVSyncEvent.h"
#include "viewers/IFrame.h"
#include "viewers/container/CDicomImageViewContainer.h"
#include "viewers/container/LoaderInbox.h"

// The default factory is CreateDicomImageView; the inbox is bound to this container, and each
// message it receives is passed to OnLoaderMessage.
CDicomImageViewContainer::CDicomImageViewContainer()
    : m_viewFactory(CreateDicomImageView), m_pInbox(std::make_unique<LoaderInbox>(*this)) {}

CDicomImageViewContainer::~CDicomImageViewContainer() {
    // DestroyViews stops the loaders, resets every view and saves the settings; its result is not
    // used here.
    DestroyViews();
    // Late posts of loaders that were joined above are dropped from here on.
    m_pInbox.reset();
}

void CDicomImageViewContainer::SetViewFactory(ViewFactory factory) {
    // A null factory restores CreateDicomImageView, so m_viewFactory is never empty when
    // CreateViews calls it.
    m_viewFactory = factory ? std::move(factory) : ViewFactory(CreateDicomImageView);
}

void CDicomImageViewContainer::TraceText(const CString&) {}

void CDicomImageViewContainer::LogText(const CString& text) {
    g_Log().WriteEntry(5, "DIView", text.GetString());
}

void CDicomImageViewContainer::SynchronizeViews(DIVSyncEvent* event, BOOL force) {
    // With force set, the event goes out even while synchronisation is off, and each view is
    // passed the same flag.
    if (!force && !m_bSynchronizeViews) {
        return;
    }
    // By index: a receiver may report an event of its own from inside this loop.
    for (std::size_t i = 0; i < m_Views.size(); ++i) {
        if (IDicomImageView* view = m_Views[i].get()) {
            view->OnViewEvent(event, force);
        }
    }
}

void CDicomImageViewContainer::SaveAnnotations(const IImageData*, const CString&) {}

void CDicomImageViewContainer::ReservedA(IDicomImageView*) {}

void CDicomImageViewContainer::OnActiveViewChanged(IDicomImageView* view) {
    // Nothing happens for a null view or when no frame is attached; otherwise the thumbnail
    // buttons are refreshed before the frame's layout is recalculated.
    if (!view || !m_pFrame) {
        return;
    }
    m_pFrame->UpdateThumbnailButtons();
    m_pFrame->RecalcLayout();
}

void CDicomImageViewContainer::UpdateFrameCaption(IDicomImageView* view) {
    if (view && m_pFrame) {
        m_pFrame->SetCaptionText(GetPatientTitle());
    }
}

bool CDicomImageViewContainer::DestroyViews() {
    // No loader may outlive the view it feeds.
    StopDocumentLoader();
    StopImageSetLoaders();
    // Each slot is reset but not erased, so m_Views keeps its size with null entries, and the
    // loops in this file skip them; the result is that of SaveSettings.
    for (auto& view : m_Views) {
        view.reset();
    }
    return SaveSettings();
}

void CDicomImageViewContainer::ReservedB(int) {}

void CDicomImageViewContainer::ReservedC(int, const void*) {}

void CDicomImageViewContainer::CreateViews(int count, const RECT* rect) {
    auto* window = dynamic_cast<QWidget*>(this);
    // Views are made only when the container is itself a QWidget, which becomes their parent; a
    // null rect or a count of 0 or less makes none.
    if (!window || !rect) {
        return;
    }
    for (int i = 0; i < count; ++i) {
        std::unique_ptr<IDicomImageView> view = m_viewFactory(*rect, window);
        // A failed creation ends the loop, and the views already made stay in m_Views, so there
        // may be fewer than requested.
        if (!view) {
            return;
        }
        view->SetContainer(this);
        m_Views.push_back(std::move(view));
    }
}

void CDicomImageViewContainer::SetLayout(int count, const RECT* rect) {
    if (!dynamic_cast<QWidget*>(this)) {
        return;
    }
    // m_Views only grows here: a smaller count leaves the extra views in place for ArrangeViews to
    // hide.
    if (static_cast<int>(m_Views.size()) < count) {
        // New views start as an empty rectangle at (1,1); ArrangeViews gives them their real place
        // right after.
        const RECT tiny{1, 1, 1, 1};
        CreateViews(count - static_cast<int>(m_Views.size()), &tiny);
    }
    ArrangeViews(count, rect);
}

namespace {

// The cell bounds of one axis: [first, d1 - 1], [d1 + 1, d2 - 1], ..., [dk + 1, last].
std::vector<std::pair<long, long>> Cells(long first, long last, const std::vector<long>& dividers) {
    // The divider pixel falls in no cell. Example: first 0, last 99 and dividers {50} give [0,49]
    // and [51,99]; no dividers give the single cell [0,99].
    std::vector<std::pair<long, long>> cells;
    long start = first;
    for (long divider : dividers) {
        cells.emplace_back(start, divider - 1);
        start = divider + 1;
    }
    cells.emplace_back(start, last);
    return cells;
}

} // namespace

// Only counts 1, 2, 4, 6, 16 and 20 are laid out; any other count places nothing, but the views
// from index n on are still hidden. A null rect, no views, or more views asked for than exist
// returns at once.
void CDicomImageViewContainer::ArrangeViews(int n, const RECT* rect) {
    if (!rect || m_Views.empty() || static_cast<int>(m_Views.size()) < n) {
        return;
    }
    const long L = rect->left, T = rect->top, R = rect->right, B = rect->bottom;
    std::vector<long> columns;
    std::vector<long> rows;
    bool place = true;
    switch (n) {
    case 1:
        break;
    case 2:
        columns = {(L + R) / 2};
        break;
    case 4:
        columns = {(L + R) / 2};
        rows = {(T + B) / 2};
        break;
    case 6: {
        // Example: L 0 and R 300 give w 100, columns {100, 200} and cells [0,99], [101,199] and
        // [201,300]; the last column takes any remainder of the division.
        const long w = (R - L) / 3;
        columns = {L + w, L + 2 * w};
        rows = {(T + B) / 2};
        break;
    }
    case 16: {
        // The outer lines are midpoints of the halves: L 0 and R 400 give x2 200 and columns {100,
        // 200, 300}.
        const long x2 = (L + R) / 2, y2 = (T + B) / 2;
        columns = {(L + x2) / 2, x2, (R + x2) / 2};
        rows = {(T + y2) / 2, y2, (B + y2) / 2};
        break;
    }
    case 20: {
        const long w = (R - L) / 5, h = (B - T) / 4;
        columns = {L + w, L + 2 * w, L + 3 * w, L + 4 * w};
        rows = {T + h, T + 2 * h, T + 3 * h};
        break;
    }
    default:
        place = false;
        break;
    }
    if (place) {
        int index = 0;
        // Rows are the outer loop, so views fill the grid row by row: with n 4, views 0 and 1 form
        // the top row. Each case has exactly n cells, so index stays below n.
        for (const auto& [top, bottom] : Cells(T, B, rows)) {
            for (const auto& [left, right] : Cells(L, R, columns)) {
                PlaceView(m_Views[index++].get(), RECT{left, top, right, bottom});
            }
        }
    }
    // A negative n starts at 0 and hides every view; Clear(1) is called on each view before it is
    // hidden.
    for (std::size_t i = n > 0 ? static_cast<std::size_t>(n) : 0; i < m_Views.size(); ++i) {
        if (IDicomImageView* view = m_Views[i].get()) {
            view->Clear(1);
            view->ShowWindow(kShowWindowHide);
        }
    }
}

void CDicomImageViewContainer::PlaceView(IDicomImageView* view, RECT rect) {
    if (!view) {
        return;
    }
    // MoveWindow is asked to repaint; ShowWindow runs only for a hidden view.
    view->MoveWindow(&rect, TRUE);
    if (!view->IsWindowVisible()) {
        view->ShowWindow(kShowWindowShow);
    }
}

void CDicomImageViewContainer::HideViews() {
    for (auto& view : m_Views) {
        if (view) {
            view->ShowWindow(kShowWindowHide);
        }
    }
}

int CDicomImageViewContainer::GetViewCount() {
    return static_cast<int>(m_Views.size());
}

// The first view in m_Views order whose window rectangle holds the point is returned; a view whose
// GetWindowRect fails is skipped.
IDicomImageView* CDicomImageViewContainer::ViewFromPoint(POINT point) {
    for (auto& view : m_Views) {
        RECT rect{};
        if (view && view->GetWindowRect(&rect) && rect.Contains(point)) {
            return view.get();
        }
    }
    return nullptr;
}

IDicomImageView* CDicomImageViewContainer::GetView(int index) {
    // An index in range can still give null for a slot emptied by DestroyViews.
    if (index < 0 || index >= static_cast<int>(m_Views.size())) {
        return nullptr;
    }
    return m_Views[index].get();
}

IDicomImageView* CDicomImageViewContainer::GetFirstView() {
    return GetView(0);
}

IDicomImageView* CDicomImageViewContainer::GetActiveView() {
    for (auto& view : m_Views) {
        if (view && view->IsActive()) {
            return view.get();
        }
    }
    return nullptr;
}

void CDicomImageViewContainer::SetActiveView(IDicomImageView* active) {
    // Every view is deactivated first, so only the given view is left active; a null argument
    // leaves none active.
    for (auto& view : m_Views) {
        if (view) {
            view->SetActive(FALSE);
        }
    }
    if (active) {
        active->SetActive(TRUE);
    }
}

void CDicomImageViewContainer::ResetViewItems() {
    // The empty item lives only for this call; each view is handed its address with TRUE and an
    // empty text.
    const IContainerData empty;
    for (auto& view : m_Views) {
        if (view) {
            view->SetItem(&empty, TRUE, CString());
        }
    }
}

void CDicomImageViewContainer::ShowViewMessage(const CString& text, int count) {
    // A negative count means one view per document. Example: count 2 reaches views 0 and 1. The
    // check follows the first view, so a count of 0 still reaches view 0, and null slots use up
    // the count too.
    if (count < 0) {
        count = static_cast<int>(m_Documents.size());
    }
    for (auto& view : m_Views) {
        if (view) {
            view->ShowMessage(text, FALSE);
        }
        if (--count <= 0) {
            break;
        }
    }
}

bool CDicomImageViewContainer::AreViewsIdle() {
    // True when there are no views at all; false as soon as any view is still loading.
    for (auto& view : m_Views) {
        if (view && view->IsLoading()) {
            return false;
        }
    }
    return true;
}

void CDicomImageViewContainer::SaveUnsavedAnnotations() {
    for (auto& view : m_Views) {
        if (view && view->HasUnsavedAnnotations()) {
            view->SaveAnnotations(TRUE, FALSE);
        }
    }
}

void CDicomImageViewContainer::DiscardUnsavedAnnotations() {
    for (auto& view : m_Views) {
        if (view && view->HasUnsavedAnnotations()) {
            view->DeleteUnsavedAnnotations();
        }
    }
}
