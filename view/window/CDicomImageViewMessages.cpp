// The stack messages of CDicomImageView: what the view does as its stack's loaders report.
#include <algorithm>
#include <cmath>
#include <mutex>

#include <QTimer>

#include <dcmtk/config/osconfig.h>
#include <dcmtk/dcmimgle/dcmimage.h>

#include "platform/Clock.h"
#include "view/DIVModule.h"
#include "view/DIVStrings.h"
#include "view/IDicomImageViewerContainer.h"
#include "view/stack/DIVStackItem.h"
#include "view/window/CDicomImageView.h"
#include "view/window/DIVCheckButton.h"
#include "view/window/DIVFrame.h"

// The handed-image, multiframe-progress and error messages are handled without checking the
// generation. The other messages act only on a notice from the current stack generation, and the
// observer hears of them after their handler runs.
LRESULT CDicomImageView::OnMessage(const platform::Message& message) {
    const DIVMessageIds& ids = DIVMessages();
    if (message.id == ImageHandedMessage()) {
        NotifyImageHanded(); // posted by a loader thread; here on the user-interface thread
        return 0;
    }
    if (message.id == ids.stackMultiframeProgress) {
        return OnStackMultiframeProgress(message.wParam, message.lParam);
    }
    if (message.id == ids.stackError) {
        // An error message without a CString payload shows an empty text.
        const CString* text = std::any_cast<CString>(&message.payload);
        return OnStackError(text ? *text : CString());
    }
    DIVStackNotice notice;
    if (!IsCurrentGeneration(message, notice)) {
        return 0; // a message of a stack this view no longer shows
    }
    LRESULT result = 0;
    if (message.id == ids.stackItemStarted) {
        result = OnStackItemStarted(notice);
    } else if (message.id == ids.stackFirstFrameCompleted) {
        result = OnStackFirstFrameCompleted(notice);
    } else if (message.id == ids.stackItemCompleted) {
        result = OnStackItemCompleted(notice);
    } else if (message.id == ids.stackUpdated) {
        result = OnStackUpdated(notice);
    } else if (message.id == ids.stackMultiframeStarted) {
        result = OnStackMultiframeStarted(notice);
    } else if (message.id == ids.stackMultiframeCompleted) {
        result = OnStackMultiframeCompleted(notice);
    } else {
        return 0;
    }
    if (m_observer) {
        m_observer(message.id, notice);
    }
    return result;
}

// The payload must be a DIVStackNotice whose generation matches the stack's; only then is it
// copied into notice.
bool CDicomImageView::IsCurrentGeneration(const platform::Message& message,
                                          DIVStackNotice& notice) const {
    const DIVStackNotice* carried = std::any_cast<DIVStackNotice>(&message.payload);
    if (!carried || carried->generation != m_stack.Generation()) {
        return false;
    }
    notice = *carried;
    return true;
}

// GiveUp drops the loading message and error and returns 1. Each stack handler uses it when the
// stack is stopping or its count shows the load is abandoned.
LRESULT CDicomImageView::GiveUp() {
    m_state.message.Empty();
    m_state.error.Empty();
    Redraw();
    return 1;
}

// Repaints while loading are gathered into at most one per kDIVLoadRepaintMs. For example, with an
// interval of 100 ms and 30 ms since the last repaint, the timer is set for 70 ms. A running timer
// is left to fire as it is.
void CDicomImageView::RedrawWhileLoading() {
    m_bRedrawGathered = true;
    const std::int64_t sinceLast = platform::TickMs() - m_lastLoadRepaintMs;
    if (sinceLast >= kDIVLoadRepaintMs) {
        FlushGatheredRedraw();
    } else if (!m_pRedrawTimer->isActive()) {
        m_pRedrawTimer->start(static_cast<int>(kDIVLoadRepaintMs - sinceLast));
    }
}

void CDicomImageView::OnRedrawTimer() {
    const std::int64_t sinceLast = platform::TickMs() - m_lastLoadRepaintMs;
    if (sinceLast >= kDIVLoadRepaintMs) {
        FlushGatheredRedraw();
    } else {
        // The clock the repaints go by has not moved on as far as the timer's.
        m_pRedrawTimer->start(
            static_cast<int>(kDIVLoadRepaintMs - std::max<std::int64_t>(sinceLast, 0)));
    }
}

// FlushGatheredRedraw always stops the timer but repaints only when a repaint was gathered. It
// updates the scroll control with the same repaint.
void CDicomImageView::FlushGatheredRedraw() {
    m_pRedrawTimer->stop();
    if (!m_bRedrawGathered) {
        return;
    }
    m_bRedrawGathered = false;
    m_lastLoadRepaintMs = platform::TickMs();
    if (m_pFrame) {
        m_pFrame->UpdateScrollControl();
    }
    Redraw();
}

LRESULT CDicomImageView::OnStackItemStarted(const DIVStackNotice&) {
    if (m_stack.IsStopping() || m_stack.GetExpectedCount() == -1) {
        return GiveUp();
    }
    m_state.message = "Loading...";
    RedrawWhileLoading();
    return 0;
}

// The image's own window takes precedence. Next comes a stored window when both values pass
// kDIVSetThreshold. Otherwise a histogram window is tried, and if that fails the full range of the
// stored bits is used. When the histogram window succeeds, only the image takes it; the item's
// facts and the view settings keep their values.
void CDicomImageView::ChooseFirstWindow(DIVStackItem& item) {
    DicomImage* image = item.GetFirstImage();
    if (!image) {
        return;
    }
    DHI& facts = item.m_dhi;
    double center = kDIVUnset;
    double width = kDIVUnset;
    if (image->getWindow(center, width)) {
        facts.WindowCenter = center;
        facts.WindowWidth = width;
        m_state.settings.windowCenter = center;
        m_state.settings.windowWidth = width;
    } else if (facts.WindowCenter < kDIVSetThreshold || facts.WindowWidth < kDIVSetThreshold) {
        if (!image->setHistogramWindow(0.05)) {
            const int bits = facts.BitsStored != 0 ? facts.BitsStored : image->getDepth();
            // For example, 12 stored bits give width 4096 and center 2048.
            width = std::pow(2.0, bits);
            center = width / 2.0;
            image->setWindow(center, width);
            facts.WindowCenter = center;
            facts.WindowWidth = width;
            m_state.settings.windowCenter = center;
            m_state.settings.windowWidth = width;
        }
    } else {
        image->setWindow(facts.WindowCenter, facts.WindowWidth);
        m_state.settings.windowCenter = facts.WindowCenter;
        m_state.settings.windowWidth = facts.WindowWidth;
    }
    const int columns = static_cast<int>(image->getWidth());
    // An image narrower than keepVisibleLimit lowers the limit to its column count.
    if (columns < m_state.keepVisibleLimit) {
        m_state.keepVisibleLimit = columns;
    }
}

void CDicomImageView::LogLoadTime(DIVStackItem& item) {
    // The completion time is recorded even when there is no container to log to.
    item.m_loadCompletionMs = platform::TickMs();
    if (!m_pContainer) {
        return;
    }
    const std::int64_t start = item.m_loadStartMs;
    const std::int64_t completion = item.m_loadCompletionMs;
    // 0 when either time is unset, as for an item taken from the cache.
    const double seconds =
        start != 0 && completion != 0 && completion > start ? (completion - start) / 1000.0 : 0.0;
    CString text;
    text.Format("Load time = %.3f sec [File %s]", seconds, item.GetFilePath().GetString());
    m_pContainer->LogText(text);
}

LRESULT CDicomImageView::OnStackFirstFrameCompleted(const DIVStackNotice&) {
    if (m_stack.IsStopping() || m_stack.GetItemCount() == 0) {
        return GiveUp();
    }
    // The first image gets its window before it is shown. If showing fails, 1 is returned without
    // marking the first image shown, so a later first-frame notice tries again.
    const bool firstTime = !m_stack.IsFirstImageShown();
    if (firstTime) {
        const std::shared_ptr<DIVStackItem> item = m_stack.GetCurrentItem();
        if (item) {
            ChooseFirstWindow(*item);
            if (ShowItem(item) != DIVShowItemResult::kShown) {
                return 1;
            }
            LogLoadTime(*item);
        }
    }
    m_state.message.Empty();
    m_state.error.Empty();
    if (firstTime) {
        Redraw(); // the first image is shown at once
    } else {
        RedrawWhileLoading();
    }
    if (m_pFrame) {
        // With fewer than two expected images there is nothing to scroll.
        if (m_stack.GetExpectedCount() < 2) {
            m_pFrame->ShowScrollBar(FALSE);
        } else if (firstTime) {
            // The scroll bar is the loading gauge: its thumb shrinks as images arrive.
            m_pFrame->SetScrollRange(0, m_stack.GetExpectedCount() - 1);
            m_pFrame->SetScrollPage(m_stack.GetExpectedCount());
            m_pFrame->ShowScrollBar(TRUE);
        } else {
            // Shown with the gathered repaint.
            m_pFrame->SetScrollPageLater(std::max(m_pFrame->GetScrollInfo().page - 1, 1));
        }
    }
    m_stack.SetFirstImageShown();
    return 0;
}

LRESULT CDicomImageView::OnStackMultiframeStarted(const DIVStackNotice&) {
    if (m_stack.IsStopping() || m_stack.GetExpectedCount() == -1) {
        return GiveUp();
    }
    m_state.message = "Loading multiframe...";
    m_state.error.Empty();
    Redraw();
    return 0;
}

LRESULT CDicomImageView::OnStackMultiframeProgress(WPARAM done, LPARAM total) {
    if (m_stack.IsStopping() || m_stack.GetExpectedCount() == -1) {
        return GiveUp();
    }
    // Progress is done divided by total, from 0 to 1, and 0 when total is 0.
    m_state.multiframeProgress =
        total != 0 ? static_cast<double>(done) / static_cast<double>(static_cast<WPARAM>(total))
                   : 0.0;
    Redraw();
    return 0;
}

LRESULT CDicomImageView::OnStackMultiframeCompleted(const DIVStackNotice& notice) {
    if (m_stack.IsStopping() || m_stack.GetExpectedCount() == -1) {
        return GiveUp();
    }
    // The notice holds the item weakly, so it may be gone by now.
    const std::shared_ptr<DIVStackItem> item = notice.item.lock();
    if (ShowItem(item) == DIVShowItemResult::kShown) {
        m_state.message.Empty();
        m_state.error.Empty();
        Redraw();
        return 0;
    }
    // An item that cannot be shown leaves an invalid-document message in place of the loading one.
    m_state.message = DIVLoadString(res::kIdsDivInvalidDocument);
    Redraw();
    return 1;
}

LRESULT CDicomImageView::OnStackItemCompleted(const DIVStackNotice& notice) {
    if (m_stack.IsStopping() || m_stack.GetItemCount() == 0) {
        return GiveUp();
    }
    const std::shared_ptr<DIVStackItem> item = notice.item.lock();
    if (!item) {
        return 0;
    }
    m_state.multiframeProgress = 0.0;
    // Only an item with an image is linked to this view.
    if (item->GetFirstImage()) {
        item->LinkView(this);
    }
    ComputeLegendValues(*item);
    // Items are listed when their first image is ready, so the listed count runs ahead of
    // the completions this view has handled: the completions decide.
    if (m_stack.CountCompletion()) {
        m_bLoading = 0;
        if (m_pContainer) {
            m_pContainer->OnActiveViewChanged(SelfInterface());
        }
        const std::shared_ptr<DIVStackItem> current = m_stack.GetCurrentItem();
        // Only CT and MR stacks report a stack link when loading completes.
        if (current && (current->m_dhi.Modality.CompareNoCase("CT") == 0 ||
                        current->m_dhi.Modality.CompareNoCase("MR") == 0)) {
            ReportStackLink(*current);
        }
        UpdateLinkButton();
        // The loaded stack is painted now, with whatever was gathered while it loaded.
        m_bRedrawGathered = true;
        FlushGatheredRedraw();
        return 0;
    }
    RedrawWhileLoading();
    return 0;
}

// The button shows the link state and is visible only with two or more items.
void CDicomImageView::UpdateLinkButton() {
    // The first item placed in space decides; a stack without one leaves the button as it is.
    for (const std::shared_ptr<DIVStackItem>& item : m_stack.GetItems()) {
        if (item && !item->m_dhi.FrameOfReferenceUID.IsEmpty() &&
            item->m_dhi.SliceLocation > kDIVSetThreshold) {
            m_pLinkButton->setChecked(IsLinked() == TRUE);
            m_pLinkButton->setVisible(m_stack.GetItemCount() >= 2);
            return;
        }
    }
}

LRESULT CDicomImageView::OnStackUpdated(const DIVStackNotice& notice) {
    if (m_stack.IsStopping() || m_stack.GetExpectedCount() == -1) {
        return GiveUp();
    }
    // frameBeingShown stays -1 unless a frame is being shown. An update arriving meanwhile is
    // dropped rather than showing a frame inside another.
    if (m_state.frameBeingShown == -1) {
        m_state.frameBeingShown = notice.frame;
        ShowFrame(notice.frame);
        m_state.frameBeingShown = -1;
    }
    return 0;
}

LRESULT CDicomImageView::OnStackError(const CString& text) {
    if (m_stack.IsStopping() || m_stack.GetExpectedCount() == -1) {
        return GiveUp();
    }
    // A stack error clears the view and leaves only the error text shown.
    Clear();
    ShowMessage(text, FALSE);
    return 0;
}
