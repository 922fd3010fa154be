// The value records that cross the module's boundary: defaults, constructors and copies.
#include <gtest/gtest.h>

#include <tuple>

#include "view/IDicomImageView.h"

namespace {

// Gathers every member the tests compare into one tuple, so that a single EXPECT_EQ checks them
// all and names the differing position. The element order is fixed: kClearedImageData and the
// expected tuple in the constructor test rely on it, so a new member must go into all three at the
// same index.
auto Fields(const IImageData& d) {
    return std::make_tuple(d.m_strFilePath, d.m_strSOPInstanceUID, d.m_strPresentationStates,
                           d.m_strText4, d.m_strText5, d.m_nColumns, d.m_nRows, d.m_strDocumentType,
                           d.m_nBitsAllocated, d.m_nBitsStored, d.m_nPrivateValue1, d.m_strText13,
                           d.m_dWindowCenter, d.m_dWindowWidth, d.m_nDisplayValueA,
                           d.m_nDisplayValueB, d.m_nDisplayValueC, d.m_nPrivateValue2,
                           d.m_nPrivateValue3, d.m_nDisplayValueD);
}

// The type and all thirteen text members, fourteen elements in all, in the order the copy and
// constructor tests compare them.
auto Fields(const IContainerData& d) {
    return std::make_tuple(d.m_nType, d.m_strStudyInstanceUID, d.m_strSeriesInstanceUID,
                           d.m_strSOPInstanceUID, d.m_strText5, d.m_strText6, d.m_strText7,
                           d.m_strText8, d.m_strText9, d.m_strPatientName, d.m_strCaption,
                           d.m_strText12, d.m_strText13, d.m_strText14);
}

// A record whose every member differs from its cleared value and from the others.
IImageData FullImageData() {
    // From the mapping the constructor test traces, the arguments go to: path, SOP instance UID,
    // document type, columns, rows, bits allocated, bits stored, private value 1, window centre,
    // window width, private values 2 and 3, and the presentation state list. The four text and
    // display members no constructor takes are set by hand below.
    IImageData d("/a/b.dcm", "1.2.3", "DCM", 512, 256, 16, 12, 4095, 40.0, 400.0, 7, 8,
                 "/a/p1.pr||/a/p2.pr");
    d.m_strText4 = "t4";
    d.m_strText5 = "t5";
    d.m_strText13 = "t13";
    d.m_nDisplayValueA = 1;
    d.m_nDisplayValueB = 2;
    d.m_nDisplayValueC = 3;
    d.m_nDisplayValueD = 4;
    return d;
}

IContainerData FullContainerData() {
    // The arguments go to caption, study UID, series UID, SOP instance UID and type. The remaining
    // texts are set one by one, so that each member holds a distinct value.
    IContainerData d("key", "1.1", "1.2", "1.3", 2);
    d.m_strText5 = "5";
    d.m_strText6 = "6";
    d.m_strText7 = "7";
    d.m_strText8 = "8";
    d.m_strText9 = "9";
    d.m_strPatientName = "Doe^John";
    d.m_strText12 = "12";
    d.m_strText13 = "13";
    d.m_strText14 = "14";
    return d;
}

// The values a default-constructed or cleared record holds, in Fields order. Several are nonzero,
// so a constructor that skips initialising them fails here rather than reading zero by chance.
const auto kClearedImageData =
    std::make_tuple(CString(), CString(), CString(), CString(), CString(), 0, 0, CString(), 0, 0, 0,
                    CString(), -9999.0, -9999.0, 10, 78, 10, 0, 0, 1);

TEST(ImageDataRecord, EveryConstructorStartsFromTheClearedValues) {
    EXPECT_EQ(Fields(IImageData()), kClearedImageData);

    // The three-text constructor fills only path, SOP UID and presentation list. The expected
    // tuple is the cleared one with indices 0, 1 and 2 overwritten.
    const IImageData threeTexts("/x.dcm", "9.8", "/x.pr");
    auto expected = kClearedImageData;
    std::get<0>(expected) = "/x.dcm";
    std::get<1>(expected) = "9.8";
    std::get<2>(expected) = "/x.pr";
    EXPECT_EQ(Fields(threeTexts), expected);

    // The thirteen arguments land at tuple indices 0, 1, 7, 5, 6, 8, 9, 10, 12, 13, 17, 18 and 2.
    // The four display values keep their cleared 10, 78, 10 and 1.
    const IImageData full("/y.jpg", "7.6", "JPG", 3, 4, 8, 7, 4095, 1.5, 2.5, 11, 12, "/y.pr");
    EXPECT_EQ(Fields(full), std::make_tuple(CString("/y.jpg"), CString("7.6"), CString("/y.pr"),
                                            CString(), CString(), 3, 4, CString("JPG"), 8, 7, 4095,
                                            CString(), 1.5, 2.5, 10, 78, 10, 11, 12, 1));
}

TEST(ImageDataRecord, CopiesEveryMemberAndClearsOnRequest) {
    const IImageData source = FullImageData();

    const IImageData constructed(source);
    EXPECT_EQ(Fields(constructed), Fields(source));

    // The target starts with other values, including m_strText4, so the assignment must overwrite
    // every member rather than merge into it.
    IImageData assigned("/old.dcm", "0.0", "/old.pr");
    assigned.m_strText4 = "old";
    assigned = source;
    EXPECT_EQ(Fields(assigned), Fields(source));

    // Self-assignment through a reference must leave every member as it was.
    IImageData self = source;
    const IImageData& alias = self;
    self = alias;
    EXPECT_EQ(Fields(self), Fields(source));

    // Clear brings a full record back to the same values the default constructor gives.
    self.Clear();
    EXPECT_EQ(Fields(self), kClearedImageData);
}

// The list is split on "||". Empty pieces from leading, doubled or trailing separators are
// dropped, an empty list gives no files, and a lone "|" stays part of a file name.
TEST(ImageDataRecord, SplitsThePresentationStateList) {
    struct Case {
        const char* list;
        std::vector<CString> files;
    } cases[] = {
        {"", {}},
        {"/a.pr", {"/a.pr"}},
        {"/a.pr||/b.pr", {"/a.pr", "/b.pr"}},
        {"||/a.pr||||/b.pr||", {"/a.pr", "/b.pr"}},
        {"/a|b.pr", {"/a|b.pr"}},
    };
    for (const Case& c : cases) {
        // Only the list varies; path and UID are fixed because the split reads the list alone.
        IImageData d("/x.dcm", "", c.list);
        EXPECT_EQ(d.GetPresentationStateFiles(), c.files) << c.list;
    }
}

TEST(ContainerDataRecord, ConstructorsSetTheirMembersOnly) {
    // The default constructor equals the five-argument one with empty texts and type 0.
    EXPECT_EQ(Fields(IContainerData()), Fields(IContainerData("", "", "", "", 0)));

    // The four-argument form has no SOP instance UID, so that member stays empty, and its first
    // argument becomes the caption.
    const IContainerData series("key", "1.1", "1.2", 3);
    EXPECT_EQ(series.m_strCaption, "key");
    EXPECT_EQ(series.m_strStudyInstanceUID, "1.1");
    EXPECT_EQ(series.m_strSeriesInstanceUID, "1.2");
    EXPECT_EQ(series.m_strSOPInstanceUID, "");
    EXPECT_EQ(series.m_nType, 3);
    EXPECT_EQ(series.m_strPatientName, "");

    const IContainerData image("key", "1.1", "1.2", "1.3", 1);
    EXPECT_EQ(image.m_strSOPInstanceUID, "1.3");
    EXPECT_EQ(image.m_nType, 1);
}

TEST(ContainerDataRecord, CopiesTheTypeAndAllThirteenTexts) {
    const IContainerData source = FullContainerData();
    const IContainerData constructed(source);
    EXPECT_EQ(Fields(constructed), Fields(source));

    // The stale m_strText14 must be replaced by the source's value, not kept.
    IContainerData assigned("other", "9", "9", "9", 9);
    assigned.m_strText14 = "stale";
    assigned = source;
    EXPECT_EQ(Fields(assigned), Fields(source));

    IContainerData self = source;
    const IContainerData& alias = self;
    self = alias;
    EXPECT_EQ(Fields(self), Fields(source));

    self.Clear();
    EXPECT_EQ(Fields(self), Fields(IContainerData()));
}

// A default legend line has type 8, a zero tag and the label "Unknown".
TEST(LegendElemRecord, DefaultsToANeverFilledUnknownLine) {
    const IDicomImageView::LegendElem elem;
    EXPECT_EQ(elem.type, 8);
    EXPECT_EQ(elem.group, 0);
    EXPECT_EQ(elem.element, 0);
    EXPECT_EQ(elem.label, "Unknown");
    EXPECT_EQ(elem.format, 0);
}

// The copy is compared with operator== and also field by field, so that the visibility flags set
// to 0 are shown to travel with the zoom.
TEST(ViewSettingsRecord, DefaultsAndCopiesIncludeTheVisibilityFlags) {
    const DIVViewSettings defaults;
    EXPECT_EQ(defaults.centerX, -9999);
    EXPECT_EQ(defaults.centerY, -9999);
    EXPECT_EQ(defaults.zoom, 1.0);
    EXPECT_EQ(defaults.rotation, 0);
    EXPECT_EQ(defaults.flip, 0);
    EXPECT_EQ(defaults.showLegend, 1);
    EXPECT_EQ(defaults.showRulers, 1);
    EXPECT_EQ(defaults.showAnnotations, 1);

    DIVViewSettings changed;
    changed.showLegend = 0;
    changed.showRulers = 0;
    changed.showAnnotations = 0;
    changed.zoom = 2.5;
    DIVViewSettings copy;
    copy = changed;
    EXPECT_EQ(copy, changed);
    EXPECT_EQ(copy.showRulers, 0);
}

} // namespace
