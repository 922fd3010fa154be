/*
 * Tests two small support pieces: string-table lookup with scoped overrides, and an array of
 * strings sorted without regard to case. The string test opens overrides in nested scopes and
 * checks that each is seen only while it lives, and that leaving a scope brings back what was
 * there before it, whether that was an outer override or the built-in entry. The array tests add
 * strings, sort them and compare the result; one also steps CompareAndSwap one pair at a time.
 */
#include <gtest/gtest.h>

#include "res/StringTable.h"
#include "support/CSortStringArray.h"

namespace {

TEST(StringTable, FindsEntriesAndOverridesNestAndRestore) {
    EXPECT_EQ(res::FindString(res::kIdsAppTitle), "Zentrovia Rezed");
    // Id 50999 has no entry of its own, so an override is the only way it resolves, and a lookup
    // outside every scope gives nullopt.
    EXPECT_EQ(res::FindString(50999), std::nullopt);
    {
        res::ScopedStringEntry tip(50999, "A tip");
        EXPECT_EQ(res::FindString(50999), "A tip");
        {
            res::ScopedStringEntry inner(50999, "Inner");
            res::ScopedStringEntry title(res::kIdsAppTitle, "Other title");
            EXPECT_EQ(res::FindString(50999), "Inner");
            EXPECT_EQ(res::FindString(res::kIdsAppTitle), "Other title");
        }
        EXPECT_EQ(res::FindString(50999), "A tip");
        EXPECT_EQ(res::FindString(res::kIdsAppTitle), "Zentrovia Rezed");
    }
    EXPECT_EQ(res::FindString(50999), std::nullopt);
}

// Copies each element's text into a std::vector so that whole arrays can be compared with one
// EXPECT_EQ.
std::vector<std::string> Items(const CSortStringArray& a) {
    std::vector<std::string> out;
    for (const CString& s : a) {
        out.push_back(s.str());
    }
    return out;
}

TEST(CSortStringArray, SortsWithoutRegardToCaseKeepingEqualsInOrder) {
    // In the second case "a" and "A" compare equal and keep their input order, as "B" and "b" do,
    // so a stable sort gives a, A, B, b.
    struct Case {
        std::vector<std::string> in, out;
    } cases[] = {
        {{"b", "A", "a"}, {"A", "a", "b"}},
        {{"a", "B", "A", "b"}, {"a", "A", "B", "b"}},
        {{"Zeta", "alpha", "Beta", "ALPHA"}, {"alpha", "ALPHA", "Beta", "Zeta"}},
        {{"x"}, {"x"}},
        {{}, {}},
    };
    for (const Case& c : cases) {
        CSortStringArray a;
        for (const std::string& s : c.in) {
            a.Add(CString(s));
        }
        a.Sort();
        EXPECT_EQ(Items(a), c.out);
    }
}

TEST(CSortStringArray, CompareAndSwapChecksOnePair) {
    CSortStringArray a;
    a.Add("b");
    a.Add("A");
    a.Add("a");
    // Trace from b, A, a: index 0 swaps to A, b, a; index 1 then swaps b and a to give A, a, b.
    // Each call looks only at the pair starting at its index and returns whether it swapped.
    EXPECT_TRUE(a.CompareAndSwap(0));
    EXPECT_EQ(Items(a), (std::vector<std::string>{"A", "b", "a"}));
    EXPECT_FALSE(a.CompareAndSwap(0)); // A before b already
    EXPECT_TRUE(a.CompareAndSwap(1));
    EXPECT_FALSE(a.CompareAndSwap(0)); // A and a compare equal: no swap
    EXPECT_FALSE(a.CompareAndSwap(2)); // no pair there
    EXPECT_FALSE(a.CompareAndSwap(-1));
    EXPECT_EQ(Items(a), (std::vector<std::string>{"A", "a", "b"}));
}

} // namespace
