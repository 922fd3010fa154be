// The payload of the stack messages a view receives ("_WM_DIV_STACK_ITEM_STARTED_",
// "_WM_DIV_STACK_FIRST_FRAME_COMPLETED_", "_WM_DIV_STACK_ITEM_COMPLETED_",
// "_WM_DIV_STACK_UPDATED_"). Messages carry values only: the generation of the stack they
// belong to, the item as a weak reference, a frame by its index. A view drops every notice of
// an older generation.
#pragma once

#include <cstdint>
#include <memory>

class DIVStackItem;

struct DIVStackNotice {
    std::uint64_t generation = 0;
    std::weak_ptr<DIVStackItem> item; // the item concerned, when there is one
    int frame = -1;                   // "_WM_DIV_STACK_UPDATED_": the frame to show
};
