/*
 * Writes the four corner legend lists as XML and reads them back, and maps legend codes to names.
 * LegendEntree writes and reads its own Label, Tag, Format and Type children. CViewLegend nests
 * one ENTREE per entry in each corner element under ROOT/ViewLegend, and Corners fixes the shared
 * corner order. Load reads the "ViewLegend" profile text and falls back to the default entries
 * when it yields none. The tag accessors split a "group,element" text into two hex numbers.
 */
#include "viewers/CViewLegend.h"

#include <array>
#include <cstdio>
#include <string>
#include <vector>

#include "model/xml/CXmlDocumentWrapper.h"
#include "model/xml/CXmlNodeWrapper.h"
#include "support/TextUtils.h"
#include "viewers/SettingsProfile.h"

namespace {

constexpr int kNoTag = 0xFFFF;
constexpr const char* kEntreeEnd = "</ENTREE>";

// Part index of "group,element" read as "%x" reads it (sign and "0x" accepted, no range
// check); kNoTag when the tag has fewer than two parts or the part holds no hex digit.
int ReadTagPart(const CString& tag, size_t index) {
    if (tag.IsEmpty()) {
        return kNoTag;
    }
    std::vector<std::string> parts;
    // Worked example: "0010,0020" gives 0x10 = 16 at index 0 and 0x20 = 32 at index 1. A tag with
    // a single part gives kNoTag for both.
    SplitText(tag, ",", &parts, true, false);
    if (parts.size() < 2) {
        return kNoTag;
    }
    unsigned int value = 0;
    if (std::sscanf(parts[index].c_str(), "%x", &value) != 1) {
        return kNoTag;
    }
    return static_cast<int>(value);
}

void WriteEntree(const CXmlNodeWrapper& entree, const LegendEntree& entry) {
    entree.AppendChildElement("Label").SetText(entry.Label);
    entree.AppendChildElement("Tag").SetText(entry.Tag);
    entree.AppendChildElement("Format").SetText(std::to_string(entry.Format).c_str());
    entree.AppendChildElement("Type").SetText(std::to_string(entry.Type).c_str());
}

// The corners in stored order, with their element names.
template <typename Legend> auto Corners(Legend& legend) {
    using List = decltype(&legend.m_TopLeft);
    // Writing and reading share this order. With a const legend the pointers point to const lists,
    // so ToXml can use the same helper.
    return std::array<std::pair<const char*, List>, 4>{{
        {"TopLeft", &legend.m_TopLeft},
        {"TopRight", &legend.m_TopRight},
        {"BottomLeft", &legend.m_BottomLeft},
        {"BottomRight", &legend.m_BottomRight},
    }};
}

} // namespace

int LegendEntree::GetTagGroup() const {
    return ReadTagPart(Tag, 0);
}

int LegendEntree::GetTagElement() const {
    return ReadTagPart(Tag, 1);
}

CString LegendEntree::ToXml() const {
    CXmlDocumentWrapper document;
    document.LoadXml("<ENTREE></ENTREE>");
    WriteEntree(document.GetDocumentElement(), *this);
    std::string text = document.GetXml();
    // The writer may end the document with a line break; the markup ends with the element.
    const size_t end = text.find(kEntreeEnd);
    // The text is cut right after the closing tag. If the tag is not found, the text is returned
    // unchanged.
    if (end != std::string::npos && end != 0) {
        text.resize(end + std::char_traits<char>::length(kEntreeEnd));
    }
    return CString(std::move(text));
}

void LegendEntree::FromXml(const CString& markup) {
    CXmlDocumentWrapper document;
    document.LoadXml(markup.str(), true);
    FromNode(document.GetDocumentElement());
}

void LegendEntree::FromNode(const CXmlNodeWrapper& node) {
    // Missing children read as empty texts, missing or non-numeric codes as 0; a node that is
    // no element (bare text) has no children and yields an empty entry.
    Label = node.GetChildElement("Label").GetText();
    Tag = node.GetChildElement("Tag").GetText();
    // The codes are set before parsing, so a missing or non-numeric code keeps these values.
    Format = kLegendFormatNone;
    Type = kLegendAttribute;
    ParseSettingsNumber(node.GetChildElement("Format").GetText().str(), &Format);
    ParseSettingsNumber(node.GetChildElement("Type").GetText().str(), &Type);
}

CString CViewLegend::ToXml() const {
    CXmlDocumentWrapper document;
    document.LoadXml("<ROOT></ROOT>");
    const CXmlNodeWrapper legend = document.GetDocumentElement().AppendChildElement("ViewLegend");
    for (const auto& [name, list] : Corners(*this)) {
        const CXmlNodeWrapper corner = legend.AppendChildElement(name);
        // The count is written for readers of the markup. FromXml ignores it and counts the
        // children.
        corner.SetAttribute("NumEntrees", std::to_string(list->size()).c_str());
        for (const LegendEntree& entry : *list) {
            WriteEntree(corner.AppendChildElement("ENTREE"), entry);
        }
    }
    return CString(document.GetXml());
}

bool CViewLegend::FromXml(const CString& text) {
    CXmlDocumentWrapper document;
    // Blank-only texts are kept so that a label of blanks survives a round trip.
    document.LoadXml(text.str(), true);
    const CXmlNodeWrapper legend = document.GetDocumentElement().GetChildElement("ViewLegend");
    // Returns false with all four lists untouched when there is no ViewLegend element.
    if (!legend.IsValid()) {
        return false;
    }
    for (const auto& [name, list] : Corners(*this)) {
        // Each list is cleared before reading, so repeated reads never pile up entries.
        list->clear();
        // Every child counts, whatever its name; the stored count is not trusted.
        for (CXmlNodeWrapper child = legend.GetChildElement(name).GetFirstChild(); child.IsValid();
             child = child.GetNextSibling()) {
            // Blanks that lay out a written text by hand are no entry; other bare text is.
            if (!child.IsElement() && Trim(child.GetText().str(), " \t\r\n").empty()) {
                continue;
            }
            LegendEntree entry;
            // A non-blank bare text child also arrives here and becomes an entry with empty
            // fields.
            entry.FromNode(child);
            list->push_back(std::move(entry));
        }
    }
    return true;
}

bool CViewLegend::Load() {
    // The result of FromXml is not checked. A text that did not parse and one with no entries both
    // end in the defaults.
    FromXml(CString(ReadSettingsText("ViewLegend")));
    if (IsEmpty()) {
        SetDefaults();
    }
    return true;
}

void CViewLegend::SetDefaults() {
    // Appends to the existing lists. Load calls this only after IsEmpty reports no entries.
    m_TopLeft.emplace_back("Patient Name ", "0010,0010", kLegendFormatName, kLegendAttribute);
    m_TopLeft.emplace_back("MRN ", "0010,0020", kLegendFormatNone, kLegendAttribute);
    m_TopLeft.emplace_back("DOB ", "0010,0030", kLegendFormatDate, kLegendAttribute);
    m_TopLeft.emplace_back("Sex ", "0010,0040", kLegendFormatNone, kLegendAttribute);

    m_TopRight.emplace_back("Institution Name  ", "0008,0080", kLegendFormatNone, kLegendAttribute);
    m_TopRight.emplace_back("Operator ", "0008,1070", kLegendFormatName, kLegendAttribute);
    m_TopRight.emplace_back("Acquired Date ", "0008,0022", kLegendFormatDate, kLegendAttribute);
    m_TopRight.emplace_back("Study Description ", "0008,1030", kLegendFormatNone, kLegendAttribute);
    m_TopRight.emplace_back("Exposure ", "0018,1152", kLegendFormatNone, kLegendAttribute);

    m_BottomLeft.emplace_back("Image Position ", "0020,0032", kLegendFormatNone, kLegendAttribute);
    m_BottomLeft.emplace_back("View Position ", "0018,5101", kLegendFormatNone, kLegendAttribute);
    m_BottomLeft.emplace_back("Slice Thickness ", "0018,0050", kLegendFormatNone, kLegendAttribute);
    m_BottomLeft.emplace_back("KVP ", "0018,0060", kLegendFormatNone, kLegendAttribute);
    m_BottomLeft.emplace_back("mA ", "0018,1151", kLegendFormatNone, kLegendAttribute);
    m_BottomLeft.emplace_back("Reconstruction ", "0018,1100", kLegendFormatNone, kLegendAttribute);

    // Not in the kinds' numeric order; the scaled size is not among the defaults.
    m_BottomRight.emplace_back("Current WL ", "", kLegendFormatNone, kLegendWindowLevel);
    m_BottomRight.emplace_back("Current Zoom Factor ", "", kLegendFormatNone, kLegendZoom);
    m_BottomRight.emplace_back("Depth ", "", kLegendFormatNone, kLegendDepth);
    m_BottomRight.emplace_back("Frame No ", "", kLegendFormatNone, kLegendFrameNumber);
    m_BottomRight.emplace_back("Original Dimension ", "", kLegendFormatNone, kLegendOriginalSize);
    m_BottomRight.emplace_back("Slice Location ", "", kLegendFormatNone, kLegendSliceLocation);
}

CString LegendComputedItemName(const CString& tag, int type) {
    // Computed kinds get a fixed display name. Any other type, attributes included, shows its tag
    // text.
    switch (type) {
    case kLegendWindowLevel:
        return "<current WL>";
    case kLegendZoom:
        return "<current zoom factor>";
    case kLegendScaledSize:
        return "<scaled dimenstions>";
    case kLegendOriginalSize:
        return "<original dimensions>";
    case kLegendFrameNumber:
        return "<frame no>";
    case kLegendDepth:
        return "<depth>";
    case kLegendSliceLocation:
        return "<slice location>";
    default:
        return tag;
    }
}

namespace {
constexpr std::array<const char*, 5> kFormatNames = {"none", "default", "name", "date", "time"};
} // namespace

CString LegendTypeName(int code) {
    // A code outside the table gets the name stored at kLegendFormatNone.
    if (code < 0 || code >= static_cast<int>(kFormatNames.size())) {
        return kFormatNames[kLegendFormatNone];
    }
    return kFormatNames[static_cast<size_t>(code)];
}

int LegendTypeFromName(const CString& name) {
    for (size_t code = 0; code < kFormatNames.size(); ++code) {
        // Only an exact, case-sensitive match counts, so "date" gives 3. Any other text gives
        // kLegendFormatNone.
        if (name == kFormatNames[code]) {
            return static_cast<int>(code);
        }
    }
    return kLegendFormatNone;
}
