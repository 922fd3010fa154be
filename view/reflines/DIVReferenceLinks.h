// Which stack the reference lines drawn over a stack item come from. An item names the stack
// of another view (set when the views link their stacks); the stack's view removes every such
// reference when it is cleared or destroyed, so no paint ever reaches a stack that is gone.
//
// User-interface thread only.
#pragma once

#include <cstddef>
#include <memory>

class DIVStack;
class DIVStackItem;

// The reference stack of item becomes stack (null: none). The item is not kept alive by this.
void DIVSetReferenceStack(const std::shared_ptr<DIVStackItem>& item, DIVStack* stack);
// The reference stack of item; null when it has none.
DIVStack* DIVGetReferenceStack(const DIVStackItem* item);
// Removes every reference any item holds to stack.
void DIVForgetReferenceStack(const DIVStack* stack);
// Items that hold a reference now (tests).
std::size_t DIVReferenceLinkCount();
