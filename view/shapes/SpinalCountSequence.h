// SpinalCountSequence: the running vertebra label of a stack item's spinal count, C1 to C7,
// T1 to T12, L1 to L5 and S1 to S5, walked up or down the spine one label at a time.
//
// User-interface thread only.
#pragma once

#include <vector>

#include "platform/CString.h"

class SpinalCountSequence {
public:
    SpinalCountSequence();

    // The four groups, C1 current, direction +1, not used.
    void ResetToDefault();
    // Lists every label of every group in order.
    void BuildLabels();
    // The current group, number (0-based within the group) and label.
    CString GetCurrentLabel(int* group = nullptr, int* number = nullptr) const;
    // The label after the current one in the direction; empty past either end. Changes
    // nothing.
    CString GetNextLabel() const;
    // The label at a position of the whole list; empty outside it.
    CString GetLabelAt(int position) const;
    // Makes the label current: the group of its first letter (any case), the number of the
    // rest. Sets the used flag when the group or number changes. An empty label, one whose
    // letter names no group or whose number lies outside the group changes nothing.
    void SetCurrentLabel(const CString& label);
    // Moves to the next label and answers it; empty (and no change) past the end.
    CString Advance();

    const std::vector<CString>& GetLabels() const { return m_labels; }
    int GetLabelCount() const { return static_cast<int>(m_labels.size()); }

    int m_bUsed = 0;
    int m_nDirection = 1;
    int m_nCurrentGroup = 0;
    int m_nCurrentNumber = 0;

private:
    std::vector<CString> m_prefixes;
    std::vector<int> m_groupSizes;
    std::vector<CString> m_labels;
};
