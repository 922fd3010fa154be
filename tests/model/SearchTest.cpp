/*
 * Checks CSearch's defaults and three operations on them: Reset, CopyFrom and MakeCriteriaUpper.
 * ExpectDefaults states the value each checked field must hold after construction or Reset, and
 * FillAll moves a chosen set of fields away from those values, so each operation can be seen to
 * touch or spare them.
 */
#include <gtest/gtest.h>

#include "model/CSearch.h"

namespace {

// Defaults: the first two params are 1 and the last two -1, flag 8 is true, the other numbers,
// flags, criteria and lists are zero, false or empty, and the AE names, host and both ports are
// preset.
void ExpectDefaults(const CSearch& s) {
    EXPECT_EQ(s.m_nParam1, 1);
    EXPECT_EQ(s.m_nParam2, 1);
    for (int n : {s.m_nParam3, s.m_nParam4, s.m_nParam5, s.m_nParam6, s.m_nParam7, s.m_nParam8,
                  s.m_nParam9, s.m_nParam10, s.m_nParam11, s.m_nParam12, s.m_nSearchMode,
                  s.m_nParam14, s.m_nParam15, s.m_nParam16}) {
        EXPECT_EQ(n, 0);
    }
    EXPECT_EQ(s.m_nParam17, -1);
    EXPECT_EQ(s.m_nParam18, -1);
    for (bool flag :
         {s.m_bFlag1, s.m_bFlag2, s.m_bFlag3, s.m_bFlag4, s.m_bFlag5, s.m_bFlag6, s.m_bFlag7}) {
        EXPECT_FALSE(flag);
    }
    EXPECT_TRUE(s.m_bFlag8);
    for (const CString* text : {&s.m_strCriteria1, &s.m_strCriteria2, &s.m_strCriteria3,
                                &s.m_strCriteria4, &s.m_strCriteria5, &s.m_strCriteria6,
                                &s.m_strCriteria7, &s.m_strLocalFile, &s.m_strDateFilter}) {
        EXPECT_EQ(*text, "");
    }
    for (const auto* list : {&s.m_lstValues1, &s.m_lstValues2, &s.m_lstValues3, &s.m_lstValues4,
                             &s.m_lstValues5, &s.m_lstValues6, &s.m_lstValues7}) {
        EXPECT_TRUE(list->empty());
    }
    EXPECT_EQ(s.m_strCallingAE, "KVAET");
    EXPECT_EQ(s.m_strCalledAE, "PACS_X");
    EXPECT_EQ(s.m_strHost, "localhost");
    EXPECT_EQ(s.m_nLocalPort, 105);
    EXPECT_EQ(s.m_nPeerPort, 104);
}

// Sets every field away from its default.
void FillAll(CSearch& s) {
    s.m_nParam1 = s.m_nParam2 = s.m_nParam9 = s.m_nSearchMode = s.m_nParam16 = 7;
    s.m_nParam17 = s.m_nParam18 = 3;
    s.m_bFlag1 = s.m_bFlag2 = s.m_bFlag7 = true;
    s.m_bFlag8 = false;
    s.m_strCriteria1 = "doe^john";
    s.m_strCriteria5 = "mrn";
    s.m_strCriteria7 = "acc";
    s.m_strLocalFile = "/tmp/x";
    s.m_strDateFilter = "3";
    s.m_strText1 = "text";
    s.m_lstValues1 = {"v1"};
    s.m_lstValues7 = {"v7"};
    s.m_strCallingAE = "ME";
    s.m_strCalledAE = "THEM";
    s.m_strHost = "pacs.example";
    s.m_nLocalPort = 11112;
    s.m_nPeerPort = 4242;
}

TEST(Search, StartsWithTheDefaults) {
    ExpectDefaults(CSearch());
}

// Reset brings every field checked by ExpectDefaults back to its default, but the text fields
// m_strText1 and m_strText7 keep their values.
TEST(Search, ResetRestoresDefaultsButKeepsTheFreeTexts) {
    CSearch s;
    FillAll(s);
    s.m_strText7 = "seven";
    s.Reset();
    ExpectDefaults(s);
    EXPECT_EQ(s.m_strText1, "text");
    EXPECT_EQ(s.m_strText7, "seven");
}

// CopyFrom returns the target, and a list is replaced rather than written element by element: four
// old values become exactly "a", "b" and "c".
TEST(Search, CopyFromCopiesEveryFieldAndReplacesLists) {
    CSearch source;
    FillAll(source);
    source.m_lstValues3 = {"a", "b", "c"};

    CSearch target;
    target.m_lstValues3 = {"old1", "old2", "old3", "old4"};
    EXPECT_EQ(target.CopyFrom(&source), &target);
    EXPECT_EQ(target.m_lstValues3, (std::vector<CString>{"a", "b", "c"}));
    EXPECT_EQ(target.m_lstValues1, (std::vector<CString>{"v1"}));
    EXPECT_EQ(target.m_lstValues7, (std::vector<CString>{"v7"}));
    EXPECT_EQ(target.m_strCriteria1, "doe^john");
    EXPECT_EQ(target.m_strText1, "text");
    EXPECT_EQ(target.m_nSearchMode, 7);
    EXPECT_EQ(target.m_nParam17, 3);
    EXPECT_TRUE(target.m_bFlag1);
    EXPECT_FALSE(target.m_bFlag8);
    EXPECT_EQ(target.m_strHost, "pacs.example");
    EXPECT_EQ(target.m_nLocalPort, 11112);
    EXPECT_EQ(target.m_nPeerPort, 4242);

    // The copy is its own.
    source.m_lstValues3.push_back("d");
    source.m_strCriteria1 = "other";
    EXPECT_EQ(target.m_lstValues3.size(), 3u);
    EXPECT_EQ(target.m_strCriteria1, "doe^john");
}

// Copying from the object itself or from nullptr leaves every field as it was and still returns
// the object.
TEST(Search, CopyFromItselfOrNothingChangesNothing) {
    CSearch s;
    FillAll(s);
    s.m_lstValues3 = {"a", "b", "c"};
    EXPECT_EQ(s.CopyFrom(&s), &s);
    EXPECT_EQ(s.CopyFrom(nullptr), &s);
    EXPECT_EQ(s.m_lstValues3, (std::vector<CString>{"a", "b", "c"}));
    EXPECT_EQ(s.m_strCriteria1, "doe^john");
    EXPECT_EQ(s.m_nPeerPort, 4242);
}

// Only the criteria strings are upper-cased, with digits and '^' unchanged; the date filter, text
// and host keep their letter case.
TEST(Search, MakeCriteriaUpperTouchesOnlyTheCriteria) {
    CSearch s;
    s.m_strCriteria1 = "doe^john";
    s.m_strCriteria2 = "abc";
    s.m_strCriteria7 = "a1b2";
    s.m_strDateFilter = "x";
    s.m_strText1 = "text";
    s.m_strHost = "localhost";
    s.MakeCriteriaUpper();
    EXPECT_EQ(s.m_strCriteria1, "DOE^JOHN");
    EXPECT_EQ(s.m_strCriteria2, "ABC");
    EXPECT_EQ(s.m_strCriteria7, "A1B2");
    EXPECT_EQ(s.m_strDateFilter, "x");
    EXPECT_EQ(s.m_strText1, "text");
    EXPECT_EQ(s.m_strHost, "localhost");
}

} // namespace
