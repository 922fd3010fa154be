/*
 * Keeps the strings in a vector. Every method that takes an index checks it against GetSize before
 * touching the vector.
 */
#include "CSortStringArray.h"

#include <algorithm>
#include <utility>

int CSortStringArray::Add(const CString& text) {
    m_items.push_back(text);
    return GetSize() - 1;
}

CString CSortStringArray::GetAt(int index) const {
    return index >= 0 && index < GetSize() ? m_items[static_cast<size_t>(index)] : CString();
}

void CSortStringArray::SetAt(int index, const CString& text) {
    if (index >= 0 && index < GetSize()) {
        m_items[static_cast<size_t>(index)] = text;
    }
}

void CSortStringArray::Sort() {
    // A stable sort gives the same order as repeated neighbour swaps.
    std::stable_sort(m_items.begin(), m_items.end(), [](const CString& a, const CString& b) {
        // The comparison ignores ASCII case, so "b" sorts after "A" and "abc" sorts before "ABD".
        return CompareNoCaseAscii(a.str(), b.str()) < 0;
    });
}

bool CSortStringArray::CompareAndSwap(int index) {
    // The last index has no neighbour, so it gives false.
    if (index < 0 || index + 1 >= GetSize()) {
        return false;
    }
    CString& first = m_items[static_cast<size_t>(index)];
    CString& second = m_items[static_cast<size_t>(index) + 1];
    // Only a result above 0 swaps, so pairs that compare equal, such as "abc" and "ABC", stay as
    // they are.
    if (CompareNoCaseAscii(first.str(), second.str()) > 0) {
        std::swap(first, second);
        return true;
    }
    return false;
}
