// The image view's cine bar: made on first use, shown for the items it can play.
#include <memory>

#include "view/cine/CMultiframeCtrlBar.h"
#include "view/stack/DIVStackItem.h"
#include "view/window/CDicomImageView.h"

CMultiframeCtrlBar* CDicomImageView::CineBar() {
    if (!m_pCineBar) {
        m_pCineBar = new CMultiframeCtrlBar(this);
    }
    return m_pCineBar;
}

void CDicomImageView::ShowCineBarFor(const std::shared_ptr<DIVStackItem>& item) {
    if (!item || item->m_nFrameCount <= 1) {
        if (m_pCineBar) {
            // Frames of an item no longer shown are not played on.
            if (m_pCineBar->IsPlaying() || m_pCineBar->IsBuffering()) {
                StopCine();
            }
            m_pCineBar->hide();
        }
        return;
    }
    CMultiframeCtrlBar* bar = CineBar();
    if (bar->Item() != item) {
        bar->SetSweep(item->m_dhi.PreferredPlaybackSequencing != 0 ? 1 : 0);
        bar->SetItem(item);
        PlaceCineBar();
    }
    bar->show();
}

void CDicomImageView::PlaceCineBar() {
    if (m_pCineBar) {
        m_pCineBar->move((width() - m_pCineBar->width()) / 2,
                         height() - 2 * (m_pCineBar->height() / 2) - 6);
    }
}
