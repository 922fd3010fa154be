// The overlay data of CDicomImageView: the legend values of the stack's items and the link of
// the current item's reference lines to another stack. The overlays themselves are placed by
// DIVViewLayout and drawn by DIVViewPainter.
#include "view/overlay/DIVLegendValues.h"
#include "view/reflines/DIVReferenceLinks.h"
#include "view/stack/DIVStackItem.h"
#include "view/window/CDicomImageView.h"

// --- Legends ---

void CDicomImageView::ComputeLegendValues(DIVStackItem& item) {
    for (const auto* legend :
         {&g_LegendTopLeft, &g_LegendTopRight, &g_LegendBottomLeft, &g_LegendBottomRight}) {
        DIVFormatDicomValue(item, *legend);
    }
}

void CDicomImageView::ComputeLegendValues(const std::vector<IDicomImageView::LegendElem>& legend) {
    for (const std::shared_ptr<DIVStackItem>& item : m_stack.GetItems()) {
        if (item) {
            DIVFormatDicomValue(*item, legend);
        }
    }
}

// --- Reference lines ---

void CDicomImageView::LinkReferenceStack(DIVStack* stack) {
    if (!stack) {
        return;
    }
    const std::shared_ptr<DIVStackItem> other = stack->GetCurrentItem();
    const std::shared_ptr<DIVStackItem> mine = m_stack.GetCurrentItem();
    if (!other || !mine || other->m_dhi.FrameOfReferenceUID.IsEmpty() ||
        mine->m_dhi.FrameOfReferenceUID.IsEmpty() ||
        other->m_dhi.FrameOfReferenceUID != mine->m_dhi.FrameOfReferenceUID ||
        !DIVIsCtOrMr(*mine) || !mine->m_dhi.HasOrientation()) {
        return;
    }
    DIVSetReferenceStack(mine, stack);
    Redraw();
}
