// The rotation and flip that an item's presentation state asks for: the first transform of the
// displayed image, before the view's own.
#pragma once

class DIVStackItem;

struct DIVStateTransform {
    int rotation = 0; // quarter turns clockwise, 0 to 3
    int flip = 0;     // mirror left to right after the rotation
};

// The transform of the presentation state read for item (the last state file read); none
// (0, 0) while no state file was read. A save never changes it. Any thread.
DIVStateTransform DIVGetPresentationStateTransform(const DIVStackItem& item);
