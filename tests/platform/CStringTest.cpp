/*
 * Exercises the CString wrapper's substring, search, edit, trim, case, compare, tokenize and
 * printf-style formatting calls at their edges. Counts and positions past either end clamp to the
 * text, searches give -1 when nothing matches, edits return a count or the new length, and case
 * folding touches only ASCII letters.
 */
#include <gtest/gtest.h>

#include "platform/CString.h"

namespace {

TEST(CString, SubstringsClampToTheText) {
    const CString s("abcdef");
    EXPECT_EQ(s.Left(2), "ab");
    EXPECT_EQ(s.Left(99), "abcdef");
    EXPECT_EQ(s.Left(-1), "");
    EXPECT_EQ(s.Right(2), "ef");
    EXPECT_EQ(s.Right(99), "abcdef");
    EXPECT_EQ(s.Mid(4), "ef");
    EXPECT_EQ(s.Mid(1, 3), "bcd");
    // The count runs past the end, so only the one remaining character "f" comes back.
    EXPECT_EQ(s.Mid(5, 10), "f");
    EXPECT_EQ(s.Mid(9), "");
    // A negative start is taken as 0 while the count of 2 is kept, giving "ab".
    EXPECT_EQ(s.Mid(-3, 2), "ab");
}

TEST(CString, SearchesGivePositionOrMinusOne) {
    const CString s("a.b.c");
    EXPECT_EQ(s.Find('.'), 1);
    EXPECT_EQ(s.Find('.', 2), 3);
    EXPECT_EQ(s.Find('x'), -1);
    EXPECT_EQ(s.Find("b.c"), 2);
    EXPECT_EQ(s.Find("b", 9), -1);
    EXPECT_EQ(s.ReverseFind('.'), 3);
    EXPECT_EQ(s.FindOneOf("cb"), 2);
    EXPECT_EQ(CString().Find('a'), -1);
}

TEST(CString, EditsReportWhatTheyDid) {
    CString s("a||b||c");
    EXPECT_EQ(s.Replace("||", "|"), 2);
    EXPECT_EQ(s, "a|b|c");
    // An empty search text replaces nothing and reports zero rather than looping.
    EXPECT_EQ(s.Replace("", "x"), 0);
    EXPECT_EQ(s.Remove('|'), 2);
    EXPECT_EQ(s, "abc");
    // Insert returns the new length: 3 characters plus 2 inserted gives 5.
    EXPECT_EQ(s.Insert(1, "XY"), 5);
    EXPECT_EQ(s, "aXYbc");
    // A position past the end appends, so the length grows from 5 to 6.
    EXPECT_EQ(s.Insert(99, '!'), 6);
    EXPECT_EQ(s, "aXYbc!");
    EXPECT_EQ(s.Delete(1, 2), 4);
    EXPECT_EQ(s, "abc!");
    // A start past the end deletes nothing and still returns the unchanged length 4.
    EXPECT_EQ(s.Delete(10, 2), 4);
}

TEST(CString, TrimsAndFoldsCaseAsciiOnly) {
    CString s("  \tMixed Case\r\n");
    s.Trim();
    EXPECT_EQ(s, "Mixed Case");
    EXPECT_EQ(CString(s).MakeUpper(), "MIXED CASE");
    EXPECT_EQ(CString(s).MakeLower(), "mixed case");
    EXPECT_EQ(CString("xxaxx").Trim('x'), "a");
    EXPECT_EQ(CString("--a--").TrimLeft("-"), "a--");
    EXPECT_EQ(CString("   ").TrimRight(), "");
    // Only ASCII letters change case; the bytes of ü and ß pass through as they are.
    EXPECT_EQ(CString("Grüße").MakeUpper(), "GRüßE");
}

TEST(CString, ComparesWithAndWithoutCase) {
    EXPECT_EQ(CString("abc").CompareNoCase("ABC"), 0);
    EXPECT_LT(CString("abc").CompareNoCase("ABD"), 0);
    EXPECT_GT(CString("abcd").CompareNoCase("ABC"), 0);
    EXPECT_NE(CString("abc").Compare("ABC"), 0);
    EXPECT_TRUE(EqualsNoCaseAscii("1.2.Ab", "1.2.aB"));
    EXPECT_FALSE(EqualsNoCaseAscii("1.2", "1.2.3"));
}

TEST(CString, TokenizeSkipsRunsOfSeparators) {
    const CString s(",,a,,bc,");
    int pos = 0;
    EXPECT_EQ(s.Tokenize(",", pos), "a");
    EXPECT_EQ(s.Tokenize(",", pos), "bc");
    // With no token left, Tokenize returns empty and sets pos to -1, which is what ends a loop
    // over the tokens.
    EXPECT_EQ(s.Tokenize(",", pos), "");
    EXPECT_EQ(pos, -1);
}

TEST(CString, FormatsLikePrintf) {
    CString s;
    s.Format("Load time = %.3f sec [File %s]", 1.5, "/x/y.dcm");
    EXPECT_EQ(s, "Load time = 1.500 sec [File /x/y.dcm]");
    s.AppendFormat(" %05d", 42);
    EXPECT_EQ(s, "Load time = 1.500 sec [File /x/y.dcm] 00042");
    // A 5000-character argument shows that Format's result is not cut short at any smaller size.
    const std::string big(5000, 'z');
    s.Format("%s", big.c_str());
    EXPECT_EQ(s.GetLength(), 5000);
}

} // namespace
