// Search helpers shared by the study tree's levels and the patient list.
#pragma once

#include <vector>

#include "platform/CString.h"

namespace qn {

// Keys and UIDs compared "ignoring case": ASCII case folding of the whole texts.
inline bool SameKeyNoCase(const CString& a, const CString& b) {
    return EqualsNoCaseAscii(a.str(), b.str());
}

// The first element whose keyOf(element) equals key ignoring case, or null.
template <class T, class KeyOf>
const T* FindNoCase(const std::vector<T>& items, const CString& key, KeyOf keyOf) {
    for (const T& item : items) {
        if (SameKeyNoCase(keyOf(item), key)) {
            return &item;
        }
    }
    return nullptr;
}

// Appends item unless an element with the same key (ignoring case) is there already.
template <class T, class Item, class KeyOf>
void AppendUnlessKeyed(std::vector<T>& items, Item&& item, KeyOf keyOf) {
    if (!FindNoCase(items, keyOf(item), keyOf)) {
        items.push_back(std::forward<Item>(item));
    }
}

// Replaces items by copies of source's elements, keeping the first of any that share a key.
template <class T, class KeyOf>
void CopyUnlessKeyed(std::vector<T>& items, const std::vector<T>& source, KeyOf keyOf) {
    items.clear();
    items.reserve(source.size());
    for (const T& item : source) {
        AppendUnlessKeyed(items, item, keyOf);
    }
}

} // namespace qn
