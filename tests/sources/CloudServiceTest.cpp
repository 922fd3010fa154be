#include <gtest/gtest.h>

#include "sources/CloudService.h"

TEST(CloudServiceTest, DefaultAddressIsLoopbackOnTheDemoPort) {
    EXPECT_EQ(GetDefaultCloudAddress(), "http://127.0.0.1:" + std::to_string(kDefaultCloudPort));
}

TEST(CloudServiceTest, AccessCodeCheckFollowsTheDigits) {
    struct Case {
        const char* stamp;
        const char* check;
    };
    const Case cases[] = {
        // 97 * (1*1 + 2*2 + 3*3) + (1 + 2 + 3)
        {"123", "1364"},
        {"0", "0"},
        // 97 * (1*9 + 2*9) + 18
        {"99", "2637"},
        // A stamp as the sign-in makes it (17 digits once the milliseconds reach 100).
        {"20261214033105123", "32143"},
        {"", ""},
        {"12a4", ""},
        {"-123", ""},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(MakeAccessCodeCheck(c.stamp), c.check) << c.stamp;
    }
    // Moving a digit changes the check: the weights tell positions apart.
    EXPECT_NE(MakeAccessCodeCheck("12"), MakeAccessCodeCheck("21"));
}
