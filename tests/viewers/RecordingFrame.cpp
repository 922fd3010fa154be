/*
 * Counts the recorded message ids, and on the image-set-loaded message asks an attached container
 * to show its images.
 */
#include "tests/viewers/RecordingFrame.h"

#include <algorithm>

int RecordingFrame::Count(UINT message) const {
    return static_cast<int>(std::count(messages.begin(), messages.end(), message));
}

LRESULT RecordingFrame::OnMessage(const platform::Message& message) {
    messages.push_back(message.id);
    if (message.id == WM_VIEWCONTAINER_IMAGESET_LOADED && container) {
        container->ShowImages();
    }
    return 0;
}
