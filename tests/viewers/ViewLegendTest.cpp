/*
 * Checks the viewer's corner legend: its four corner lists, the built-in defaults that Load falls
 * back to, the XML text it writes and reads back through the settings store, and the helpers that
 * split a tag text or name formats and computed items. Each fixture test clears the settings
 * section before and after, so Load sees only what that test stored with PutSettingsText. Round
 * trips compare whole corner lists, so order, duplicates and blank or markup-bearing labels all
 * count. FromXml's own answer is checked apart from Load's, which gives the defaults when the
 * stored text holds no entries at all.
 */
#include <gtest/gtest.h>
#include <vector>

#include "SettingsStore.h"
#include "model/xml/CXmlDocumentWrapper.h"
#include "viewers/CViewLegend.h"

namespace {

using viewerstest::ClearSettingsSection;
using viewerstest::PutSettingsText;

// Copies a corner list into a vector so one EXPECT_EQ can compare it with a brace-initialized
// expected vector.
std::vector<LegendEntree> ToVector(const std::list<LegendEntree>& list) {
    return {list.begin(), list.end()};
}

// Clearing the section on both sides keeps a legend stored by one test out of the next, since Load
// reads that section.
class ViewLegend : public ::testing::Test {
protected:
    void SetUp() override { ClearSettingsSection(); }
    void TearDown() override { ClearSettingsSection(); }
};

// A new legend starts empty. With nothing stored, Load succeeds and fills all four corners with
// these defaults in this exact order. Each entry is label, tag, format and type, and trailing
// blanks in labels, such as the two after "Institution Name", must match exactly. The bottom-right
// entries have no tag and a nonzero type, which names a computed item rather than a tag.
TEST_F(ViewLegend, FreshProfileLoadsTheDefaultsInOrder) {
    CViewLegend legend;
    EXPECT_TRUE(legend.IsEmpty());
    EXPECT_TRUE(legend.Load());

    const std::vector<LegendEntree> topLeft = {{"Patient Name ", "0010,0010", 2, 0},
                                               {"MRN ", "0010,0020", 0, 0},
                                               {"DOB ", "0010,0030", 3, 0},
                                               {"Sex ", "0010,0040", 0, 0}};
    const std::vector<LegendEntree> topRight = {{"Institution Name  ", "0008,0080", 0, 0},
                                                {"Operator ", "0008,1070", 2, 0},
                                                {"Acquired Date ", "0008,0022", 3, 0},
                                                {"Study Description ", "0008,1030", 0, 0},
                                                {"Exposure ", "0018,1152", 0, 0}};
    const std::vector<LegendEntree> bottomLeft = {{"Image Position ", "0020,0032", 0, 0},
                                                  {"View Position ", "0018,5101", 0, 0},
                                                  {"Slice Thickness ", "0018,0050", 0, 0},
                                                  {"KVP ", "0018,0060", 0, 0},
                                                  {"mA ", "0018,1151", 0, 0},
                                                  {"Reconstruction ", "0018,1100", 0, 0}};
    const std::vector<LegendEntree> bottomRight = {{"Current WL ", "", 0, 1},
                                                   {"Current Zoom Factor ", "", 0, 2},
                                                   {"Depth ", "", 0, 6},
                                                   {"Frame No ", "", 0, 5},
                                                   {"Original Dimension ", "", 0, 4},
                                                   {"Slice Location ", "", 0, 7}};
    EXPECT_EQ(ToVector(legend.m_TopLeft), topLeft);
    EXPECT_EQ(ToVector(legend.m_TopRight), topRight);
    EXPECT_EQ(ToVector(legend.m_BottomLeft), bottomLeft);
    EXPECT_EQ(ToVector(legend.m_BottomRight), bottomRight);
}

// Writes the defaults to text and reads them back. The text must have no declaration and no
// newline after a tag, and must begin with the ROOT and ViewLegend wrappers around the first
// entry, so a layout change fails here even if the data survive.
TEST_F(ViewLegend, DefaultsSurviveWritingAndReadingBackWithTheirCounts) {
    CViewLegend defaults;
    defaults.SetDefaults();
    const CString text = defaults.ToXml();

    // No declaration, no white space between elements.
    EXPECT_EQ(text.Find("<?xml"), -1);
    EXPECT_EQ(text.Find(">\n"), -1);
    EXPECT_EQ(text.Find("<ROOT><ViewLegend><TopLeft NumEntrees=\"4\"><ENTREE><Label>Patient "
                        "Name </Label><Tag>0010,0010</Tag><Format>2</Format><Type>0</Type>"
                        "</ENTREE>"),
              0);

    CXmlDocumentWrapper document;
    ASSERT_TRUE(document.LoadXml(text.str()));
    const CXmlNodeWrapper view = document.GetDocumentElement().GetChildElement("ViewLegend");
    // Each corner element carries a NumEntrees attribute equal to its entry count, which is 4, 5,
    // 6 and 6 for the defaults.
    const std::vector<std::pair<const char*, const char*>> counts = {
        {"TopLeft", "4"}, {"TopRight", "5"}, {"BottomLeft", "6"}, {"BottomRight", "6"}};
    for (const auto& [corner, count] : counts) {
        EXPECT_STREQ(view.GetChildElement(corner).GetAttributeText("NumEntrees"), count) << corner;
    }

    CViewLegend back;
    // A stale entry added before FromXml must be gone afterwards: reading replaces each corner and
    // does not append to it.
    back.m_TopLeft.emplace_back("stale", "", 0, 0);
    ASSERT_TRUE(back.FromXml(text));
    EXPECT_EQ(back.m_TopLeft, defaults.m_TopLeft);
    EXPECT_EQ(back.m_TopRight, defaults.m_TopRight);
    EXPECT_EQ(back.m_BottomLeft, defaults.m_BottomLeft);
    EXPECT_EQ(back.m_BottomRight, defaults.m_BottomRight);
}

// Labels with markup characters and blanks, a tag holding a comma and free text, a duplicated
// entry, and negative or large format and type values all come back unchanged through the settings
// store. BottomLeft, written empty, comes back empty and takes no defaults, because the stored
// text holds entries in other corners.
TEST_F(ViewLegend, EditedCornersSurviveTheStoreWithBlanksAndMarkup) {
    CViewLegend edited;
    edited.m_TopLeft.emplace_back("Name <&> \"x\"  ", "0010,0010", 2, 0);
    edited.m_TopLeft.emplace_back("Name <&> \"x\"  ", "0010,0010", 2, 0); // duplicates kept
    edited.m_TopRight.emplace_back("   ", "free text, with comma", 0, 3);
    edited.m_BottomRight.emplace_back("", "", -4, 99);
    PutSettingsText("ViewLegend", edited.ToXml().str());

    CViewLegend loaded;
    ASSERT_TRUE(loaded.Load());
    EXPECT_EQ(loaded.m_TopLeft, edited.m_TopLeft);
    EXPECT_EQ(loaded.m_TopRight, edited.m_TopRight);
    EXPECT_TRUE(loaded.m_BottomLeft.empty());
    EXPECT_EQ(loaded.m_BottomRight, edited.m_BottomRight);
}

// FromXml ignores NumEntrees and reads every child of a corner as an entry, whatever its element
// name, so OTHER gives entry B. A Format of 12abc and a Type of x both read as 0, and a missing
// Tag reads as empty. A corner holding only white space yields no entries, while one holding bare
// text yields one empty entry.
TEST_F(ViewLegend, StoredCountIsIgnoredAndEveryChildIsAnEntry) {
    CViewLegend legend;
    ASSERT_TRUE(legend.FromXml(
        "<ROOT><ViewLegend><TopLeft NumEntrees=\"5\">"
        "<ENTREE><Label>A </Label><Tag>0010,0010</Tag><Format>2</Format><Type>0</Type></ENTREE>"
        "<OTHER><Label>B</Label><Format>12abc</Format><Type>x</Type></OTHER>"
        "</TopLeft><TopRight NumEntrees=\"0\">\n  </TopRight>"
        "<BottomRight NumEntrees=\"0\">bare</BottomRight></ViewLegend></ROOT>"));
    const std::vector<LegendEntree> topLeft = {{"A ", "0010,0010", 2, 0}, {"B", "", 0, 0}};
    EXPECT_EQ(ToVector(legend.m_TopLeft), topLeft);
    EXPECT_TRUE(legend.m_TopRight.empty());
    EXPECT_TRUE(legend.m_BottomLeft.empty());
    const std::vector<LegendEntree> bare = {{"", "", 0, 0}};
    EXPECT_EQ(ToVector(legend.m_BottomRight), bare);
}

// One stored entry in BottomLeft is enough for Load to keep the stored corners as they are: the
// other three stay empty instead of taking defaults.
TEST_F(ViewLegend, OneStoredBottomLeftEntryIsKeptWithoutDefaults) {
    PutSettingsText("ViewLegend", "<ROOT><ViewLegend><TopLeft NumEntrees=\"0\"></TopLeft>"
                                  "<BottomLeft NumEntrees=\"1\"><ENTREE><Label>KVP </Label>"
                                  "<Tag>0018,0060</Tag><Format>0</Format><Type>0</Type>"
                                  "</ENTREE></BottomLeft></ViewLegend></ROOT>");
    CViewLegend legend;
    ASSERT_TRUE(legend.Load());
    const std::vector<LegendEntree> bottomLeft = {{"KVP ", "0018,0060", 0, 0}};
    EXPECT_EQ(ToVector(legend.m_BottomLeft), bottomLeft);
    EXPECT_TRUE(legend.m_TopLeft.empty());
    EXPECT_TRUE(legend.m_TopRight.empty());
    EXPECT_TRUE(legend.m_BottomRight.empty());
}

// Every stored text here holds no entry, so Load gives the defaults whatever FromXml answers for
// it. FromXml fails for a missing, empty or malformed text and for one without a ViewLegend
// element, but succeeds for an empty ViewLegend under any root name or for corners with no
// children.
TEST_F(ViewLegend, StoredTextsWithoutEntriesGiveTheDefaults) {
    struct Case {
        const char* name;
        const char* stored;
        bool fromXml; // what FromXml answers for the text
    };
    const Case cases[] = {
        {"no value", nullptr, false},
        {"empty", "", false},
        {"not XML", "<ROOT><ViewLegend>", false},
        {"no ViewLegend", "<ROOT><Legend/></ROOT>", false},
        {"empty ViewLegend", "<ANY><ViewLegend/></ANY>", true},
        {"empty corners", "<ROOT><ViewLegend><TopLeft NumEntrees=\"3\"/></ViewLegend></ROOT>",
         true},
    };
    CViewLegend defaults;
    defaults.SetDefaults();
    for (const Case& c : cases) {
        // Each case starts from a cleared section; the null case stores nothing, so Load finds no
        // value at all.
        ClearSettingsSection();
        if (c.stored) {
            PutSettingsText("ViewLegend", c.stored);
        }
        CViewLegend probe;
        probe.m_TopRight.emplace_back("kept", "", 0, 0);
        EXPECT_EQ(probe.FromXml(c.stored ? c.stored : ""), c.fromXml) << c.name;
        // False leaves the corners alone; true replaces them.
        EXPECT_EQ(probe.m_TopRight.size(), c.fromXml ? 0u : 1u) << c.name;

        CViewLegend legend;
        ASSERT_TRUE(legend.Load()) << c.name;
        EXPECT_EQ(legend.m_TopLeft, defaults.m_TopLeft) << c.name;
        EXPECT_EQ(legend.m_BottomRight, defaults.m_BottomRight) << c.name;
    }
}

// The tag is split at commas, empty parts are dropped, white space including tabs and line breaks
// is trimmed, and each part is read as hexadecimal. With fewer than two parts both halves are
// 0xFFFF; a part that does not parse gives 0xFFFF for just that half. For example, "12345,1g"
// gives 0x12345 as the group, above 16 bits, and 1 as the element.
TEST(LegendEntree, TagGroupAndElement) {
    struct Case {
        const char* tag;
        int group;
        int element;
    };
    const Case cases[] = {
        {"0010,0010", 0x0010, 0x0010},
        {" 7fe0 , 0010 ", 0x7FE0, 0x0010},
        {"\t7FE0\r\n,\n0010", 0x7FE0, 0x0010},
        {"00100010", 0xFFFF, 0xFFFF}, // no comma
        {",0010", 0xFFFF, 0xFFFF},    // begins with the comma: one part
        {"", 0xFFFF, 0xFFFF},
        {"zz,0010", 0xFFFF, 0x0010},
        {"0010,zz", 0x0010, 0xFFFF},
        {"0x28,0x10", 0x0028, 0x0010},      // "%x" takes the prefix
        {"12345,1g", 0x12345, 0x1},         // no range check; reading stops at "g"
        {"0008,0080,ffff", 0x0008, 0x0080}, // further parts ignored
        {"0008,,0080", 0x0008, 0x0080},     // empty parts dropped
    };
    for (const Case& c : cases) {
        const LegendEntree entry("label", c.tag, 0, 0);
        EXPECT_EQ(entry.GetTagGroup(), c.group) << '"' << c.tag << '"';
        EXPECT_EQ(entry.GetTagElement(), c.element) << '"' << c.tag << '"';
    }
}

// ToXml writes one ENTREE element with Label, Tag, Format and Type children in that order, and
// FromXml of that text gives an equal entry.
TEST(LegendEntree, OneEntryAsMarkupAndBack) {
    const LegendEntree entry("Patient Name ", "0010,0010", 2, 0);
    const CString markup = entry.ToXml();
    EXPECT_EQ(markup, "<ENTREE><Label>Patient Name </Label><Tag>0010,0010</Tag>"
                      "<Format>2</Format><Type>0</Type></ENTREE>");
    LegendEntree back;
    back.FromXml(markup);
    EXPECT_EQ(back, entry);

    // Missing children give empty texts and 0, a text that is no XML an empty entry.
    LegendEntree partial("x", "y", 3, 4);
    // The earlier x, y and 3 are cleared although only Type is present, so FromXml resets every
    // field before reading; the leading blank in " 7" still reads as 7.
    partial.FromXml("<E><Type> 7</Type></E>");
    EXPECT_EQ(partial, LegendEntree("", "", 0, 7));
    partial.FromXml("<E><Label>");
    EXPECT_EQ(partial, LegendEntree("", "", 0, 0));
}

// LegendComputedItemName returns the tag text for type 0 and for types outside 1 to 7, and a fixed
// bracketed name for each type from 1 to 7, whatever the tag. LegendTypeName names codes 0 to 4
// and answers "none" for any other code.
TEST(LegendNames, ItemAndFormatNames) {
    struct ItemCase {
        const char* tag;
        int type;
        const char* name;
    };
    const ItemCase items[] = {
        {"0018,0050", 0, "0018,0050"},
        {"anything", 1, "<current WL>"},
        {"anything", 2, "<current zoom factor>"},
        {"anything", 3, "<scaled dimenstions>"},
        {"", 4, "<original dimensions>"},
        {"", 5, "<frame no>"},
        {"", 6, "<depth>"},
        {"", 7, "<slice location>"},
        {"x", 9, "x"},
        {"x", -1, "x"},
    };
    for (const ItemCase& c : items) {
        EXPECT_EQ(LegendComputedItemName(c.tag, c.type), c.name) << c.type;
    }

    struct FormatCase {
        int code;
        const char* name;
    };
    const FormatCase formats[] = {{0, "none"}, {1, "default"}, {2, "name"}, {3, "date"},
                                  {4, "time"}, {7, "none"},    {-1, "none"}};
    for (const FormatCase& c : formats) {
        EXPECT_EQ(LegendTypeName(c.code), c.name) << c.code;
        // Only the five names produced for codes 0 to 4 are read back. Codes 7 and -1 also print
        // as "none", which reads back as 0.
        if (c.code >= 0 && c.code <= 4) {
            EXPECT_EQ(LegendTypeFromName(c.name), c.code) << c.name;
        }
    }
    // Names are matched exactly, so a change of case, a trailing blank or the empty name all give
    // 0, the same code as "none".
    EXPECT_EQ(LegendTypeFromName("Date"), 0);
    EXPECT_EQ(LegendTypeFromName("date "), 0);
    EXPECT_EQ(LegendTypeFromName(""), 0);
}

} // namespace
