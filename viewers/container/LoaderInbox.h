// The container's receiver of its loaders' posts (private to the container's files).
#pragma once

#include <cstdint>
#include <vector>

#include "platform/CString.h"
#include "platform/Messages.h"
#include "view/IImageData.h"
#include "viewers/container/CDicomImageViewContainer.h"

// What the document loader posts when it ends: the page it built, tagged with its start.
struct PageLoadResult {
    std::uint64_t generation = 0;
    bool ready = false;             // the page's records are complete
    std::vector<IImageData> images; // the page's records, in view order
    CString multimediaPath;         // a multimedia file that stands for the page, or empty
};

// What a per-view loader posts when it ends.
struct ImageSetLoadEnd {
    int slot = 0;
    std::uint64_t id = 0;
};

// Message numbers of the two posts, registered by name. Any thread.
UINT PageLoadedMessage();
UINT ImageSetEndedMessage();

class CDicomImageViewContainer::LoaderInbox : public platform::MessageTarget {
public:
    explicit LoaderInbox(CDicomImageViewContainer& owner) : m_owner(owner) {}
    ~LoaderInbox() override { DetachTarget(); }

protected:
    LRESULT OnMessage(const platform::Message& message) override {
        m_owner.OnLoaderMessage(message);
        return 0;
    }

private:
    CDicomImageViewContainer& m_owner;
};
