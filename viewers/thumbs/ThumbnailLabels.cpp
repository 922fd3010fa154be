/*
 * Builds the text and tooltips of thumbnail buttons from study, series, image and report fields. A
 * legend is a list of label and item-key pairs; each pair becomes one line, matched by key without
 * regard to case and cut to a fixed count of UTF-8 code points. When no legend is used, the
 * fallback labels give a fixed layout instead.
 */
#include "viewers/thumbs/ThumbnailLabels.h"

#include <cstddef>
#include <string>

#include "model/CQNDocument.h"
#include "model/CQNReport.h"
#include "model/CQNSeries.h"
#include "model/CQNStudy.h"

namespace {

// A date equal to this string counts as unknown and shows nothing.
constexpr const char* kNoDate = "0000-00-00";
// A date starting with this counts as unset, so only its label shows.
constexpr const char* kUnsetDate = "Jan 1 1800";

bool EqualsNoCase(const CString& text, const char* other) {
    const std::string& a = text.str();
    const std::string b(other);
    if (a.size() != b.size()) {
        return false;
    }
    for (std::size_t i = 0; i < a.size(); ++i) {
        // Only ASCII letters are folded; all other bytes must match exactly.
        const auto lower = [](char c) { return c >= 'A' && c <= 'Z' ? char(c - 'A' + 'a') : c; };
        if (lower(a[i]) != lower(b[i])) {
            return false;
        }
    }
    return true;
}

bool StartsWith(const CString& text, const char* prefix) {
    // rfind from position 0 matches only at the start, so this is a prefix test.
    return text.str().rfind(prefix, 0) == 0;
}

// Longer than 10 characters: the first 10 and "...".
CString Ellipsis(const CString& text) {
    // For example, a 12-character text becomes its first 10 characters and "..."; a text of 10 or
    // fewer is returned unchanged.
    const CString cut = CutText(text, 10);
    return cut.GetLength() < text.GetLength() ? cut + "..." : text;
}

// A date line of a template: nothing for the unknown date, the label alone for the unset one.
CString DateItem(const CString& label, const CString& date) {
    if (EqualsNoCase(date, kNoDate)) {
        return CString();
    }
    return CutText(StartsWith(date, kUnsetDate) ? label : label + date, 13);
}

bool IsShownDate(const CString& date) {
    return !date.IsEmpty() && !EqualsNoCase(date, kNoDate);
}

CString ImageNumber(const CQNDocument& document) {
    // An image with instance number 0 but a key shows the key instead of "0".
    if (document.m_nInstanceNumber == 0 && !document.m_strKey.IsEmpty()) {
        return document.m_strKey;
    }
    return CString(std::to_string(document.m_nInstanceNumber));
}

} // namespace

CString CutText(const CString& text, int count) {
    const std::string& bytes = text.str();
    int seen = 0;
    for (std::size_t i = 0; i < bytes.size(); ++i) {
        // A code point starts at every byte that is not a continuation byte.
        if ((static_cast<unsigned char>(bytes[i]) & 0xC0) != 0x80) {
            // For example, "héllo" cut to 2 gives "hé", which is three bytes. A count of 0 gives
            // an empty text, and a text with no more code points than the count is returned whole.
            if (seen == count) {
                return CString(bytes.substr(0, i));
            }
            ++seen;
        }
    }
    return text;
}

CString ThumbnailItemText(const CString& label, const CString& itemKey, const CQNSeries* series,
                          const CQNDocument* document, const CQNReport* report,
                          const CQNStudy* study) {
    // The first key that matches with its object present wins. A key whose object is null, or an
    // unknown key, gives an empty line.
    if (EqualsNoCase(itemKey, "image_no") && document) {
        return CutText(label + CString(std::to_string(document->m_nInstanceNumber)), 13);
    }
    if (EqualsNoCase(itemKey, "image_title") && document) {
        return CutText(label + document->m_strComments, 13);
    }
    if (EqualsNoCase(itemKey, "series_no") && series) {
        return series->m_strModality == "M-FL" ? CString() : CutText(label + series->m_strKey, 13);
    }
    if (EqualsNoCase(itemKey, "series_date") && series) {
        return DateItem(label, series->m_strSeriesDate);
    }
    if (EqualsNoCase(itemKey, "series_description") && series) {
        return Ellipsis(label + series->m_strDescription);
    }
    if (EqualsNoCase(itemKey, "study_date") && study) {
        return DateItem(label, study->m_strAcquiredDate);
    }
    if (EqualsNoCase(itemKey, "study_title") && study) {
        return Ellipsis(label + study->m_strDescription);
    }
    if (EqualsNoCase(itemKey, "report_no") && report) {
        return CutText(label + report->m_strKey, 13);
    }
    if (EqualsNoCase(itemKey, "report_date") && report) {
        // Unlike the other items, the report date is cut to 10 code points rather than 13.
        return CutText(
            StartsWith(report->m_strAux6, kUnsetDate) ? label : label + report->m_strAux6, 10);
    }
    return CString();
}

CString ExpandThumbnailTemplate(const ThumbnailLegend* legend, const CQNStudy* study,
                                const CQNSeries* series, const CQNDocument* document,
                                const CQNReport* report) {
    if (!legend) {
        return CString();
    }
    std::string text;
    // Every entry adds a line, even an empty one, so the line positions follow the legend.
    for (const auto& [label, item] : *legend) {
        text += ThumbnailItemText(label, item, series, document, report, study).str();
        text += '\n';
    }
    // The final newline is dropped only when the text is longer than 3 bytes. For example, a
    // single "Ser 3" line loses it, but two empty entries stay "\n\n".
    if (text.size() > 3) {
        text.pop_back();
    }
    return CString(text);
}

CString FallbackItemLabel(bool imageMode, const CQNStudy*, const CQNSeries* series,
                          const CQNDocument* document) {
    std::string first;
    // Image mode labels by image number, and series mode by series key; without the matching
    // object the first line is empty.
    if (imageMode && document) {
        first = "Img No." + ImageNumber(*document).str();
    } else if (!imageMode && series) {
        first = "Ser No." + series->m_strKey.str();
    }
    CString text = CutText(CString(first), 13);
    // The series date line appears only for a non-empty, known date, cut to 11 code points.
    if (series && IsShownDate(series->m_strSeriesDate)) {
        text += "\n" + CutText(series->m_strSeriesDate, 11);
    }
    if (series && !series->m_strDescription.IsEmpty()) {
        text += "\n" + Ellipsis(series->m_strDescription);
    }
    return text;
}

CString FallbackReportLabel(const CQNStudy* study, const CQNReport& report) {
    // The first line always reads "Report No.", even for an empty key, whereas ReportToolTip omits
    // it in that case.
    CString text = CutText("Report No." + report.m_strKey, 13);
    if (!report.m_strAux6.IsEmpty()) {
        text += "\n" + CutText(report.m_strAux6, 11);
    }
    if (study && !study->m_strDescription.IsEmpty()) {
        text += "\n" + Ellipsis("Exam: " + study->m_strDescription);
    }
    return text;
}

CString ItemToolTip(bool imageMode, const CQNStudy* study, const CQNSeries* series,
                    const CQNDocument* document) {
    CString text;
    if (imageMode && document) {
        text = "Image No. " + ImageNumber(*document);
    } else if (!imageMode && series && !series->m_strKey.IsEmpty()) {
        text = "Series No. " + series->m_strKey;
    }
    if (series && IsShownDate(series->m_strSeriesDate)) {
        text += "\n" + CutText(series->m_strSeriesDate, 11);
    }
    if (series && !series->m_strDescription.IsEmpty()) {
        // Tooltips keep the descriptions whole; only the date is cut.
        text += "\n" + series->m_strDescription;
    }
    if (study && !study->m_strDescription.IsEmpty()) {
        text += "\nExam: " + study->m_strDescription;
    }
    return text;
}

CString ReportToolTip(const CQNStudy* study, const CQNReport& report) {
    CString text;
    if (!report.m_strKey.IsEmpty()) {
        text = "Report No." + report.m_strKey;
    }
    if (!report.m_strAux6.IsEmpty()) {
        text += "\n" + CutText(report.m_strAux6, 11);
    }
    if (study && !study->m_strDescription.IsEmpty()) {
        text += "\nExam: " + study->m_strDescription;
    }
    return text;
}
