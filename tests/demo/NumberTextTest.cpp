/*
 * Pins down a strict number reader: the whole text must be a decimal number within the caller's
 * range, and a refused integer leaves the output as it was. Ratios and sizes apply the same
 * strictness to two numbers around a single ':' or lowercase 'x'.
 */
#include <gtest/gtest.h>

#include <climits>

#include "demo/NumberText.h"

namespace OrvaDemo {
namespace {

struct IntCase {
    const char* text;
    bool accepted;
    int64_t value;
};

TEST(NumberText, ReadsOnlyWholeDecimalNumbersInRange) {
    const IntCase cases[] = {
        {"0", true, 0},
        {"42", true, 42},
        {"-7", true, -7},
        {"2147483647", true, INT_MAX},
        {"9223372036854775807", true, INT64_MAX},
        {"-9223372036854775808", true, INT64_MIN},
        {"9223372036854775808", false, 0},
        {"99999999999999999999", false, 0},
        {"", false, 0},
        {"-", false, 0},
        {"5x", false, 0},
        {" 5", false, 0},
        {"5 ", false, 0},
        {"+5", false, 0},
        {"0x10", false, 0},
        {"1e3", false, 0},
    };
    for (const IntCase& c : cases) {
        // A marker that no case expects, so a refusal that wrote even 0 would be noticed.
        int64_t value = -12345;
        EXPECT_EQ(NumberText::ToInt64(c.text, INT64_MIN, INT64_MAX, &value), c.accepted) << c.text;
        EXPECT_EQ(value, c.accepted ? c.value : -12345) << c.text;
    }
}

TEST(NumberText, RefusesValuesOutsideTheRangeWithoutWritingThem) {
    int value = 9;
    // This fits in 64 bits but not in an int, so the range must be checked before narrowing.
    EXPECT_FALSE(NumberText::ToInt("2147483647999", 1, INT_MAX, &value));
    EXPECT_FALSE(NumberText::ToInt("0", 1, 10, &value));
    EXPECT_FALSE(NumberText::ToInt("11", 1, 10, &value));
    EXPECT_EQ(value, 9);
    EXPECT_TRUE(NumberText::ToInt("10", 1, 10, &value));
    EXPECT_EQ(value, 10);
}

TEST(NumberText, ReadsRatiosAndSizes) {
    uint32_t n = 0, d = 0;
    EXPECT_TRUE(NumberText::ToRatio("30000:1001", UINT32_MAX, &n, &d));
    EXPECT_EQ(n, 30000u);
    EXPECT_EQ(d, 1001u);
    // A zero denominator is accepted here, so callers that divide must check for it themselves.
    EXPECT_TRUE(NumberText::ToRatio("0:0", UINT32_MAX, &n, &d));
    // 4294967296 is UINT32_MAX + 1, the first value over the limit.
    for (const char* bad : {"30", "30:", ":1", "1:2:3", "-1:1", "1:-1", "4294967296:1", "a:b"})
        EXPECT_FALSE(NumberText::ToRatio(bad, UINT32_MAX, &n, &d)) << bad;

    int w = 0, h = 0;
    EXPECT_TRUE(NumberText::ToSize("1920x1080", 1, 16384, &w, &h));
    EXPECT_EQ(w, 1920);
    EXPECT_EQ(h, 1080);
    // "0x10" is not read as hex: it means width 0 and height 10, and fails on the minimum of 1.
    // "10X10" fails because the separator is case-sensitive.
    for (const char* bad :
         {"320x200junk", "99999x99999", "0x10", "10x0", "x10", "10x", "10X10", "-5x5", "5x-5", "10x10x10", "10*10"})
        EXPECT_FALSE(NumberText::ToSize(bad, 1, 16384, &w, &h)) << bad;
}

}  // namespace
}  // namespace OrvaDemo
