// A view container that records every call as RecordingContainer does and, like the viewer's
// container, hands each reported event to every view it holds, in order, the sender included,
// before SynchronizeViews returns; events of force 0 only while synchronisation is on. Views
// may report again while an event is being handed out (a kind-17 receiver activates the
// sender, which reports kind 1): the nested delivery completes first, as in the viewer.
#pragma once

#include <algorithm>
#include <vector>

#include "RecordingContainer.h"
#include "view/IDicomImageView.h"

class DispatchingContainer : public RecordingContainer {
public:
    // view receives the events from now on (after those added before it); it is not owned.
    void AddView(IDicomImageView* view) { m_views.push_back(view); }
    void SetSynchronize(bool on) { m_synchronize = on; }
    // How deep SynchronizeViews calls are nested now, and the deepest seen.
    int Depth() const { return m_depth; }
    int DeepestNesting() const { return m_deepest; }

    void SynchronizeViews(DIVSyncEvent* event, BOOL force) override {
        RecordingContainer::SynchronizeViews(event, force);
        if (!event || (!force && !m_synchronize)) {
            return;
        }
        ++m_depth;
        m_deepest = std::max(m_deepest, m_depth);
        // A copy: a receiver may add views (it never does in the viewer, but the list must not
        // move under the loop).
        const std::vector<IDicomImageView*> views = m_views;
        for (IDicomImageView* view : views) {
            view->OnViewEvent(event, force);
        }
        --m_depth;
    }

private:
    std::vector<IDicomImageView*> m_views;
    bool m_synchronize = true;
    int m_depth = 0;
    int m_deepest = 0;
};
