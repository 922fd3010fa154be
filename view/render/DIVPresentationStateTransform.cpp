#include "view/render/DIVPresentationStateTransform.h"

#include "view/stack/DIVStackItem.h"

DIVStateTransform DIVGetPresentationStateTransform(const DIVStackItem& item) {
    // The transform read with the state, not the state object's current values: a save sets
    // the view's turns into the state, and showing them from there would apply them twice.
    return {item.GetShownStateRotation(), item.GetShownStateFlip()};
}
