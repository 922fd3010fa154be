// The values of the corner legends' attribute lines: each stack item's texts for the DICOM
// attributes the legends name, formatted by value representation and computed once per item.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "platform/CString.h"
#include "view/IDicomImageView.h"

class DcmDataset;
class DIVStackItem;

// The key of an attribute in an item's legend value map.
constexpr std::uint32_t DIVLegendKey(int group, int element) {
    return static_cast<std::uint32_t>(element) * 65536u + static_cast<std::uint32_t>(group);
}

// The legend text of one attribute from its value representation (the toolkit's name, such as
// "PN") and its values as text (binary representations ignore them): dates of eight digits as
// YYYY-MM-DD, times of two, four or six digits (fraction dropped) with colons, person names
// with ", " before the first "^" and blanks for the carets, floats "%.2f", integers as
// integers (UL unsigned), binary and sequence representations "n/a", other texts as they are
// (several values joined by "\"). Other dates and times are shown as they are.
CString DIVFormatLegendValue(const std::string& vr, const std::vector<std::string>& values);

// The text of attribute (group, element) in dataset for the legends; empty when it is absent.
// Texts are converted to UTF-8 from the dataset's Specific Character Set when they can be.
CString DIVLegendValueOf(DcmDataset& dataset, int group, int element);

// Computes the item's values for the attribute lines of legend (type 0, group and element
// non-zero) that the item has no value for yet; an empty value of a line with a label becomes
// "n/a". Items without a dataset get no values. User-interface thread.
void DIVFormatDicomValue(DIVStackItem& item,
                         const std::vector<IDicomImageView::LegendElem>& legend);

// The dataset the item was decoded from (its own dataset for a converted picture); null when
// it holds none.
DcmDataset* DIVItemDataset(DIVStackItem& item);
