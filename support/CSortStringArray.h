// An array of framework strings that sorts itself without regard to ASCII case. One thread
// uses an object.
#pragma once

#include <vector>

#include "platform/CString.h"

class CSortStringArray {
public:
    int Add(const CString& text); // index of the new element
    int GetSize() const { return static_cast<int>(m_items.size()); }
    // Out-of-range reads give an empty string; out-of-range writes do nothing.
    CString GetAt(int index) const;
    void SetAt(int index, const CString& text);
    void RemoveAll() { m_items.clear(); }

    // Ascending without regard to case; elements that compare equal keep their order.
    void Sort();
    // Swaps elements index and index + 1 when the first is greater (without regard to case);
    // true when it swapped. False, changing nothing, for a pair outside the array.
    bool CompareAndSwap(int index);

    auto begin() const { return m_items.begin(); }
    auto end() const { return m_items.end(); }

private:
    std::vector<CString> m_items;
};
