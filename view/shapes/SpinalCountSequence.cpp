/*
 * Keeps a position, a group index and a 0-based number, within a list of prefixed, numbered
 * labels, and moves it one step at a time. Labels are built from two parallel vectors, prefixes
 * and group sizes, and only as many groups as both hold are used. Stepping works through text: the
 * next label is found by position in the built list, then parsed back into group and number by
 * SetCurrentLabel.
 */
#include "view/shapes/SpinalCountSequence.h"

#include <cctype>
#include <charconv>

SpinalCountSequence::SpinalCountSequence() {
    ResetToDefault();
}

void SpinalCountSequence::ResetToDefault() {
    m_prefixes = {"C", "T", "L", "S"};
    m_groupSizes = {7, 12, 5, 5};
    // BuildLabels must follow the assignment of prefixes and sizes, since GetNextLabel searches
    // m_labels; with these sizes the list holds 29 labels.
    BuildLabels();
    m_nCurrentGroup = 0;
    m_nCurrentNumber = 0;
    m_nDirection = 1;
    m_bUsed = 0;
}

void SpinalCountSequence::BuildLabels() {
    m_labels.clear();
    for (std::size_t g = 0; g < m_prefixes.size() && g < m_groupSizes.size(); ++g) {
        for (int n = 1; n <= m_groupSizes[g]; ++n) {
            CString label;
            label.Format("%s%d", m_prefixes[g].GetString(), n);
            m_labels.push_back(label);
        }
    }
}

CString SpinalCountSequence::GetCurrentLabel(int* group, int* number) const {
    if (group) {
        *group = m_nCurrentGroup;
    }
    if (number) {
        *number = m_nCurrentNumber;
    }
    if (m_nCurrentGroup < 0 || m_nCurrentGroup >= static_cast<int>(m_prefixes.size())) {
        return CString();
    }
    CString label;
    label.Format("%s%d", m_prefixes[static_cast<std::size_t>(m_nCurrentGroup)].GetString(),
                 m_nCurrentNumber + 1);
    return label;
}

CString SpinalCountSequence::GetNextLabel() const {
    const CString current = GetCurrentLabel();
    int position = 0;
    // A current label missing from the list leaves position 0, so the answer is then the label at
    // 0 + direction.
    for (std::size_t k = 0; k < m_labels.size(); ++k) {
        if (m_labels[k].CompareNoCase(current.GetString()) == 0) {
            position = static_cast<int>(k);
            break;
        }
    }
    return GetLabelAt(position + m_nDirection);
}

CString SpinalCountSequence::GetLabelAt(int position) const {
    if (position < 0) {
        return CString();
    }
    int rest = position;
    // Walks the groups, subtracting each size. For example, position 8 passes C's 7, lands in T
    // with rest 1 and gives T2.
    for (std::size_t g = 0; g < m_prefixes.size() && g < m_groupSizes.size(); ++g) {
        if (rest < m_groupSizes[g]) {
            CString label;
            label.Format("%s%d", m_prefixes[g].GetString(), rest + 1);
            return label;
        }
        rest -= m_groupSizes[g];
    }
    return CString();
}

void SpinalCountSequence::SetCurrentLabel(const CString& label) {
    if (label.IsEmpty()) {
        return;
    }
    const char letter =
        static_cast<char>(std::toupper(static_cast<unsigned char>(label.GetString()[0])));
    // Only the first letter of each prefix is compared, so the first group whose prefix starts
    // with that letter wins.
    for (std::size_t g = 0; g < m_prefixes.size() && g < m_groupSizes.size(); ++g) {
        const CString& prefix = m_prefixes[g];
        if (prefix.IsEmpty() ||
            std::toupper(static_cast<unsigned char>(prefix.GetString()[0])) != letter) {
            continue;
        }
        const char* first = label.GetString() + 1;
        const char* last = label.GetString() + label.GetLength();
        int value = 0;
        // A rest with no leading digits leaves value 0, so number is -1 and the label is refused.
        // "T13" gives number 12, past T's 12, and is refused too.
        std::from_chars(first, last, value);
        const int number = value - 1;
        if (number < 0 || number >= m_groupSizes[g]) {
            return;
        }
        const int group = static_cast<int>(g);
        if (group != m_nCurrentGroup || number != m_nCurrentNumber) {
            m_bUsed = 1;
        }
        m_nCurrentGroup = group;
        m_nCurrentNumber = number;
        return;
    }
}

CString SpinalCountSequence::Advance() {
    const CString next = GetNextLabel();
    if (next.IsEmpty()) {
        return CString();
    }
    SetCurrentLabel(next);
    m_bUsed = 1;
    return GetCurrentLabel();
}
