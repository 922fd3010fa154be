// The corner legends of the image views: four ordered lists of entries, one per corner, kept
// per user as one XML text (profile section "Settings", value "ViewLegend"). The settings
// record owns the one instance; the legend pages edit the lists and the view container turns
// every entry into one IDicomImageView::LegendElem. User-interface thread only; no lock.
#pragma once

#include <list>

#include "platform/CString.h"

class CXmlNodeWrapper;

// Item kinds of LegendEntree::Type.
enum LegendItemType : int {
    kLegendAttribute = 0,     // the DICOM attribute named by Tag
    kLegendWindowLevel = 1,   // current window centre and width
    kLegendZoom = 2,          // current zoom factor
    kLegendScaledSize = 3,    // displayed image dimensions
    kLegendOriginalSize = 4,  // image dimensions before scaling
    kLegendFrameNumber = 5,   // frame (image) number
    kLegendDepth = 6,         // depth
    kLegendSliceLocation = 7, // slice location
};

// Value types of LegendEntree::Format.
enum LegendFormat : int {
    kLegendFormatNone = 0,
    kLegendFormatDefault = 1,
    kLegendFormatName = 2,
    kLegendFormatDate = 3,
    kLegendFormatTime = 4,
};

// One line of a corner legend.
struct LegendEntree {
    LegendEntree() = default;
    LegendEntree(const CString& label, const CString& tag, int format, int type)
        : Label(label), Tag(tag), Format(format), Type(type) {}

    // Group and element of Tag ("gggg,eeee", hexadecimal, read as "%x" reads them, without a
    // range check); 0xFFFF when Tag is empty, has fewer than two comma-separated parts or the
    // part holds no hexadecimal digit.
    int GetTagGroup() const;
    int GetTagElement() const;

    // The entry as the markup of one "ENTREE" element with the children "Label", "Tag",
    // "Format" and "Type", no white space between elements.
    CString ToXml() const;
    // Replaces the entry from such markup: missing texts give "", missing or non-numeric codes
    // 0; markup that does not parse gives an empty entry.
    void FromXml(const CString& markup);
    // The same from an element of a parsed document.
    void FromNode(const CXmlNodeWrapper& node);

    bool operator==(const LegendEntree&) const = default;

    CString Label; // drawn before the value, kept exactly as typed (trailing spaces included)
    CString Tag;   // for kLegendAttribute "gggg,eeee"; free text for computed items
    int Format = kLegendFormatNone;
    int Type = kLegendAttribute;
};

class CViewLegend {
public:
    CViewLegend() = default; // four empty corners

    // The four corners as one XML text: ROOT / ViewLegend / TopLeft, TopRight, BottomLeft,
    // BottomRight (each with a "NumEntrees" attribute) / ENTREE.
    CString ToXml() const;
    // Replaces the four corners from such a text; false, leaving them untouched, when the text
    // has no "ViewLegend" element under its root (empty or unparsable text included). A
    // missing corner element leaves that corner empty; "NumEntrees" is not read.
    bool FromXml(const CString& text);
    // Reads "Settings"/"ViewLegend" of the per-user store, applies FromXml and, when all four
    // corners are empty afterwards, SetDefaults. Always true.
    bool Load();
    // Appends the default entries (4, 5, 6 and 6 per corner); does not empty the corners.
    void SetDefaults();

    bool IsEmpty() const {
        return m_TopLeft.empty() && m_TopRight.empty() && m_BottomLeft.empty() &&
               m_BottomRight.empty();
    }

    std::list<LegendEntree> m_TopLeft;
    std::list<LegendEntree> m_TopRight;
    std::list<LegendEntree> m_BottomLeft;
    std::list<LegendEntree> m_BottomRight;
};

// The text of the legend pages' item column: the Tag for kLegendAttribute and unknown kinds,
// else the item's name ("<current WL>", "<current zoom factor>", "<scaled dimenstions>",
// "<original dimensions>", "<frame no>", "<depth>", "<slice location>").
CString LegendComputedItemName(const CString& tag, int type);
// The name of a Format code: "default", "name", "date", "time"; "none" for every other code.
CString LegendTypeName(int code);
// The inverse, compared exactly (case-sensitive); 0 for any other text.
int LegendTypeFromName(const CString& name);
