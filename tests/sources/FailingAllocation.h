// Tests: makes one allocation fail with std::bad_alloc, on a thread the test chose, at a moment
// another thread chooses. The test program's global operator new and delete are replaced for
// this (FailingAllocation.cpp); nothing changes until a thread is marked.
#pragma once

namespace failalloc {

// Marks the calling thread: the next allocation it makes once armed throws.
void MarkThisThread();
// Any thread: the next allocation by a marked thread throws std::bad_alloc, once.
void ArmOnce();
// True while an armed failure has not happened yet.
bool IsArmed();

} // namespace failalloc
