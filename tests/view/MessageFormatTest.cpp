// The module's message formatting: numbered inserts, line breaks and percent signs.
#include <gtest/gtest.h>

#include "res/StringTable.h"
#include "view/DIVMessageFormat.h"

namespace {

TEST(MessageFormat, FillsNumberedInsertsAndLineBreaks) {
    const struct {
        const char* pattern;
        const char* expected;
    } cases[] = {
        {"%1!s! %nFile %2!s!", "Missing bits attribute \nFile a.dcm"},
        {"Failed (response code = %3!d!)%nFile %2!s!", "Failed (response code = -7)\nFile a.dcm"},
        {"%2 before %1", "a.dcm before Missing bits attribute"},
        {"100%% of %4!s!", "100% of "}, // an insert without an argument stays empty
        {"trailing %", "trailing %"},
        {"%x stays", "%x stays"},
        {"%1!s", "Missing bits attribute!s"}, // an unclosed type is kept as text
    };
    for (const auto& c : cases) {
        EXPECT_EQ(DIVFormatMessage(c.pattern, {"Missing bits attribute", "a.dcm", -7}), c.expected)
            << c.pattern;
    }
}

TEST(MessageFormat, TakesThePatternFromTheStringTable) {
    EXPECT_EQ(DIVFormatString(res::kIdsDivFileNotFound, {"x.dcm"}), "File x.dcm not found");
    EXPECT_EQ(DIVFormatString(res::kIdsDivWaveletResponse, {3, "y.dcm"}),
              "Wavelet decompression failed (response code = 3)\nFile y.dcm");
}

} // namespace
