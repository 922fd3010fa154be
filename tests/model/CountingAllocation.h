// Tests: the bytes the program holds through operator new, and the most it held at once since
// a moment the test chose. The test program's global operator new and delete are replaced for
// this (CountingAllocation.cpp).
#pragma once

#include <cstddef>

namespace alloccount {

// Bytes allocated through operator new and not freed yet, by every thread.
std::size_t LiveBytes();
// From now on, PeakBytes counts from the bytes live now.
void ResetPeak();
// The most bytes live at once since the last ResetPeak.
std::size_t PeakBytes();

} // namespace alloccount
