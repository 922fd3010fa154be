/*
 * Turns DICOM attributes into the short texts shown on an image's corner legends.
 * DIVFormatDicomValue finds the item's dataset through DIVItemDataset. For each attribute line not
 * yet in the item's value map, it calls DIVLegendValueOf, which reads the element's values as
 * strings, formats them by value representation through DIVFormatLegendValue, and converts
 * affected texts using the dataset's character set. Every result, empty or "n/a" included, is
 * stored in the item's LegendValues under DIVLegendKey, so each attribute is read once per item.
 */
#include "view/overlay/DIVLegendValues.h"

#include <algorithm>
#include <cctype>
#include <cstdlib>

#include <dcmtk/config/osconfig.h>
#include <dcmtk/dcmdata/dcdatset.h>
#include <dcmtk/dcmdata/dcdeftag.h>
#include <dcmtk/dcmdata/dcelem.h>
#include <dcmtk/dcmdata/dcfilefo.h>
#include <dcmtk/dcmdata/dcspchrs.h>
#include <dcmtk/dcmdata/dcvr.h>

#include "view/stack/DIVStackItem.h"

namespace {

// True only for a non-empty run of ASCII digits. Passing an unsigned char keeps isdigit defined
// for bytes above 127.
bool AllDigits(const std::string& text) {
    return !text.empty() &&
           std::all_of(text.begin(), text.end(), [](unsigned char c) { return std::isdigit(c); });
}

// Joins the values with a backslash; no values give an empty text.
CString Joined(const std::vector<std::string>& values) {
    std::string joined;
    for (std::size_t i = 0; i < values.size(); ++i) {
        if (i > 0) {
            joined += '\\';
        }
        joined += values[i];
    }
    return CString(joined.c_str());
}

CString First(const std::vector<std::string>& values) {
    return values.empty() ? CString() : CString(values.front().c_str());
}

CString FormatDate(const std::string& value) {
    // Eight digits such as 12345678 become 1234-56-78. Any other length, or any non-digit, leaves
    // the value unchanged.
    if (value.size() != 8 || !AllDigits(value)) {
        return CString(value.c_str());
    }
    return CString(
        (value.substr(0, 4) + "-" + value.substr(4, 2) + "-" + value.substr(6, 2)).c_str());
}

CString FormatTime(const std::string& value) {
    // Keeps the part before the first dot, or the whole value when there is none. So 123456.78
    // becomes 12:34:56 and 1234 becomes 12:34, while three digits or a stray character leave the
    // value as it is.
    const std::string clock = value.substr(0, value.find('.'));
    if (!AllDigits(clock) || (clock.size() != 2 && clock.size() != 4 && clock.size() != 6)) {
        return CString(value.c_str());
    }
    std::string shown = clock.substr(0, 2);
    for (std::size_t i = 2; i < clock.size(); i += 2) {
        shown.append(1, ':').append(clock, i, 2);
    }
    return CString(shown.c_str());
}

CString FormatPersonName(const std::vector<std::string>& values) {
    std::string text = Joined(values).GetString();
    // Only the first caret gets a comma before it, and then every caret, that one included,
    // becomes a blank.
    const std::size_t caret = text.find('^');
    if (caret != std::string::npos) {
        text.insert(caret, ", ");
    }
    std::replace(text.begin(), text.end(), '^', ' ');
    return CString(text.c_str());
}

CString FormatNumber(const char* format, const std::vector<std::string>& values, bool real,
                     bool isUnsigned) {
    // No values give an empty text.
    if (values.empty()) {
        return CString();
    }
    CString text;
    // Only the first value is formatted and the rest are dropped. A value that does not parse
    // becomes 0 through strtod or strtol.
    const char* first = values.front().c_str();
    if (real) {
        text.Format(format, std::strtod(first, nullptr));
    } else if (isUnsigned) {
        // The cast to unsigned long matches the %lu format.
        text.Format(format, static_cast<unsigned long>(std::strtoul(first, nullptr, 10)));
    } else {
        text.Format(format, std::strtol(first, nullptr, 10));
    }
    return text;
}

} // namespace

CString DIVFormatLegendValue(const std::string& vr, const std::vector<std::string>& values) {
    // Age strings and date-times show their first value as it is, without reformatting.
    if (vr == "AS" || vr == "DT") {
        return First(values);
    }
    if (vr == "DA") {
        return values.empty() ? CString() : FormatDate(values.front());
    }
    if (vr == "TM") {
        return values.empty() ? CString() : FormatTime(values.front());
    }
    if (vr == "PN") {
        return FormatPersonName(values);
    }
    if (vr == "FL" || vr == "FD") {
        return FormatNumber("%.2f", values, true, false);
    }
    if (vr == "SL" || vr == "SS" || vr == "US") {
        // US values are 16-bit, so they fit in long and print the same through %ld.
        return FormatNumber("%ld", values, false, false);
    }
    if (vr == "UL") {
        return FormatNumber("%lu", values, false, true);
    }
    // Decimal and integer strings (DS, IS) count as text here, so they are shown as stored, not
    // reparsed.
    static const char* const kText[] = {"AE", "CS", "DS", "IS", "LO", "LT",
                                        "SH", "ST", "UI", "UT", "UC", "UR"};
    for (const char* text : kText) {
        if (vr == text) {
            return Joined(values);
        }
    }
    // Any representation not listed above gives "n/a", whether or not it had values.
    return "n/a"; // AT, OB, OD, OF, OL, OV, OW, SQ, SV, UN, UV and the toolkit's own kinds
}

CString DIVLegendValueOf(DcmDataset& dataset, int group, int element) {
    DcmElement* found = nullptr;
    const DcmTagKey key(static_cast<Uint16>(group), static_cast<Uint16>(element));
    // A missing tag gives an empty text; DIVFormatDicomValue turns it into "n/a" only for a
    // labelled line.
    if (dataset.findAndGetElement(key, found).bad() || !found) {
        return CString();
    }
    const DcmVR vr(found->getVR());
    const std::string vrName = vr.getVRName();
    std::vector<std::string> values;
    // Binary representations and sequences collect no strings, except the numeric ones listed
    // next, whose values getOFString renders as decimal text.
    const bool binary = found->getVR() == EVR_SQ || vr.isaString() == OFFalse;
    if (vrName == "FL" || vrName == "FD" || vrName == "SL" || vrName == "SS" || vrName == "US" ||
        vrName == "UL" || !binary) {
        // Every value of a multi-valued element is collected. A value that fails to read is left
        // out, so later values move up.
        const unsigned long count = found->getVM();
        for (unsigned long i = 0; i < count; ++i) {
            OFString value;
            if (found->getOFString(value, i).good()) {
                values.emplace_back(value.c_str());
            }
        }
    }
    CString text = DIVFormatLegendValue(vrName, values);
    // Texts that may carry other characters than ASCII come in the dataset's character set.
    if (vr.isAffectedBySpecificCharacterSet() && !text.IsEmpty()) {
        OFString charset;
        if (dataset.findAndGetOFStringArray(DCM_SpecificCharacterSet, charset).good() &&
            !charset.empty() && DcmSpecificCharacterSet::isConversionAvailable()) {
            DcmSpecificCharacterSet converter;
            OFString converted;
            if (converter.selectCharacterSet(charset).good() &&
                converter.convertString(OFString(text.GetString()), converted).good()) {
                text = CString(converted.c_str());
            }
        }
    }
    return text;
}

DcmDataset* DIVItemDataset(DIVStackItem& item) {
    // The item's own dataset takes precedence over its source file's dataset.
    if (item.m_pOwnDataset) {
        return item.m_pOwnDataset.get();
    }
    return item.m_pSourceFile ? item.m_pSourceFile->getDataset() : nullptr;
}

void DIVFormatDicomValue(DIVStackItem& item,
                         const std::vector<IDicomImageView::LegendElem>& legend) {
    DcmDataset* dataset = DIVItemDataset(item);
    if (!dataset) {
        return;
    }
    for (const IDicomImageView::LegendElem& line : legend) {
        // Only type 0 lines name an attribute; DIVBuildLegendLine computes the other types from
        // the view's state.
        if (line.type != 0 || line.group == 0 || line.element == 0) {
            continue;
        }
        const std::uint32_t key = DIVLegendKey(line.group, line.element);
        // An existing entry is kept even when it is empty, so a repeated call does no work for
        // that attribute.
        if (item.m_dhi.LegendValues.count(key) != 0) {
            continue;
        }
        CString text = DIVLegendValueOf(*dataset, line.group, line.element);
        if (text.IsEmpty() && !line.label.IsEmpty()) {
            text = "n/a";
        }
        // An empty value of an unlabelled line is stored too, so the attribute is not looked up
        // again.
        item.m_dhi.LegendValues[key] = text;
    }
}
