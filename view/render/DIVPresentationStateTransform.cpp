#include "view/render/DIVPresentationStateTransform.h"

#include "view/stack/DIVStackItem.h"

DIVStateTransform DIVGetPresentationStateTransform(const DIVStackItem& item) {
    // The item's presentation state (DVPresentationState::getRotation, getFlip) is read here
    // once items keep one; the loader's presentation-state reading does nothing yet.
    (void)item;
    return {};
}
