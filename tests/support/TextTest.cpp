/*
 * Table-driven tests for the text helpers: splitting, trimming, the letter check, numbers to text
 * and back, random digits, printf-style formatting and error texts. Each split case runs through
 * both SplitString and SplitText with the same arguments, and the two must give the same tokens
 * and the same count. Edge inputs are covered too: empty text, null pointers, an empty separator,
 * INT_MIN, INT64_MIN and numbers too large to fit.
 */
#include <gtest/gtest.h>

#include <climits>

#include "support/TextUtils.h"

namespace {

using Tokens = std::vector<std::string>;

TEST(Text, SplitString) {
    // Tokens are trimmed of whitespace, so " a <=> b" gives "a" and "b". A trailing separator adds
    // no empty last token, but a leading one does. With quoting on, quotes group separators and
    // are removed, text between a closing quote and the next separator is dropped, and an unclosed
    // quote runs to the end. An empty separator gives no tokens.
    struct Case {
        const char* text;
        const char* sep;
        bool skipEmpty, quoted;
        Tokens tokens;
    } cases[] = {
        {"a, b,,c", ",", true, false, {"a", "b", "c"}},
        {"a, b,,c", ",", false, false, {"a", "b", "", "c"}},
        {"a,", ",", false, false, {"a"}},
        {",a", ",", false, false, {"", "a"}},
        {"", ",", false, false, {}},
        {"abc", ",", false, false, {"abc"}},
        {" a <=> b<=>\tc\r\n", "<=>", false, false, {"a", "b", "c"}},
        {"x||y||", "||", false, false, {"x", "y"}},
        {"1 2  3", " ", true, false, {"1", "2", "3"}},
        {"\"a,b\",c", ",", false, true, {"a,b", "c"}},
        {"\"a,b\",c", ",", false, false, {"\"a", "b\"", "c"}},
        {"x,\" y , z \",w", ",", false, true, {"x", "y , z", "w"}},
        {"x,\"open,to end", ",", false, true, {"x", "open,to end"}},
        {"\"a\"junk,b", ",", false, true, {"a", "b"}},
        {"\"\",b", ",", true, true, {"b"}},
        {"a,b", "", false, false, {}},
    };
    for (const Case& c : cases) {
        // The vector starts with "stale", which shows that the call replaces its contents rather
        // than appending to them.
        Tokens got{"stale"};
        const int n = SplitString(c.text, c.sep, &got, c.skipEmpty, c.quoted);
        EXPECT_EQ(got, c.tokens) << "'" << c.text << "' at '" << c.sep << "'";
        EXPECT_EQ(n, static_cast<int>(c.tokens.size()));
        Tokens viaText;
        EXPECT_EQ(SplitText(c.text, c.sep, &viaText, c.skipEmpty, c.quoted), n);
        EXPECT_EQ(viaText, c.tokens);
    }
    // With no output vector the count is 0, even though "a" would give one token.
    EXPECT_EQ(SplitString("a", ",", nullptr, false, false), 0);
    Tokens t;
    EXPECT_EQ(SplitText(nullptr, ",", &t, false, false), 0);
}

TEST(Text, Trim) {
    EXPECT_EQ(Trim("  x \r\n", " \r\n"), "x");
    EXPECT_EQ(TrimRight("   ", " "), "");
    EXPECT_EQ(TrimLeft("   ", " "), "");
    EXPECT_EQ(TrimLeft("--a--", "-"), "a--");
    EXPECT_EQ(TrimRight("--a--", "-"), "--a");
    EXPECT_EQ(Trim("", " "), "");
    EXPECT_EQ(Trim("abc", ""), "abc");
}

TEST(Text, IsAlphabetic) {
    EXPECT_TRUE(IsAlphabetic(""));
    EXPECT_TRUE(IsAlphabetic("AbcZ"));
    EXPECT_FALSE(IsAlphabetic("ab1"));
    EXPECT_FALSE(IsAlphabetic("a b"));
    // Bytes above 127 are not counted as letters.
    EXPECT_FALSE(IsAlphabetic("\xc3\xa4"));
}

TEST(Text, NumbersToText) {
    EXPECT_EQ(IntToString(0, 10), "0");
    EXPECT_EQ(IntToString(-42, 10), "-42");
    EXPECT_EQ(IntToString(INT_MIN, 10), "-2147483648");
    EXPECT_EQ(IntToString(255, 16), "ff");
    // A negative value in base 16 prints its 32-bit two's-complement pattern, so -1 becomes
    // ffffffff.
    EXPECT_EQ(IntToString(-1, 16), "ffffffff");
    EXPECT_EQ(IntToString(5, 2), "101");
    EXPECT_EQ(Int64ToString(INT64_MIN, 10), "-9223372036854775808");
    EXPECT_EQ(Int64ToString(1099511627776LL, 10), "1099511627776");
}

TEST(Text, StringToIntReadsTheLeadingNumberAndClamps) {
    // StringToInt skips leading spaces, takes one optional sign and stops at the first non-digit,
    // so "12 34" gives 12. Overflow clamps to INT_MAX or INT_MIN, and text with no digits gives 0.
    struct Case {
        const char* text;
        int value;
    } cases[] = {
        {"42", 42},
        {"  -7x", -7},
        {"+3", 3},
        {"abc", 0},
        {"", 0},
        {"2147483647", INT_MAX},
        {"2147483648", INT_MAX},
        {"-2147483648", INT_MIN},
        {"-99999999999999999999", INT_MIN},
        {"99999999999999999999999", INT_MAX},
        {"12 34", 12},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(StringToInt(c.text), c.value) << c.text;
    }
}

TEST(Text, RandomDigitsAreDigits) {
    EXPECT_EQ(RandomDigits(0), "");
    const std::string d = RandomDigits(200);
    ASSERT_EQ(d.size(), 200u);
    EXPECT_EQ(d.find_first_not_of("0123456789"), std::string::npos);
    // Guards against a generator that keeps returning the same digit.
    EXPECT_NE(d, std::string(200, d[0])); // not one digit over and over
}

TEST(Text, FormatToString) {
    EXPECT_EQ(FormatToString("%d h%d m%.4f sec", 1, 2, 5.5), "1 h2 m5.5000 sec");
    EXPECT_EQ(FormatToString("100%%"), "100%");
    // A result of 1000 characters shows the output is not cut off at some fixed buffer size.
    EXPECT_EQ(FormatToString("%s", std::string(1000, 'q').c_str()).size(), 1000u);
    EXPECT_EQ(FormatToString(nullptr), "");
}

TEST(Text, ErrorTexts) {
    EXPECT_EQ(GetErrorText("fallback", ENOENT), "No such file or directory");
    EXPECT_EQ(GetErrorText("fallback", 999999), "fallback");
    // An error code of -1 makes GetErrorText use the current errno, which is why errno is set
    // first.
    errno = EACCES;
    EXPECT_EQ(GetErrorText("fallback", -1), "Permission denied");
}

} // namespace
