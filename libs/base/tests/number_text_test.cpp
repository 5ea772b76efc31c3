/*
 * Pins the exact text produced for floating-point numbers: fixed and general forms with six
 * digits, a caller-chosen number of decimals, and the shortest form.
 */
#include <gtest/gtest.h>

#include <limits>

#include "libs/base/number_text.hpp"

namespace tovel {
namespace {

TEST(NumberText, FixedAndGeneralAsPrintfWritesThem) {
    struct Case {
        double value;
        const char* fixed6;
        const char* general6;
    };
    // A null fixed text skips that check for 1e300, whose fixed form would run to hundreds of
    // digits.
    const Case cases[] = {
        {2.0, "2.000000", "2"},
        {0.03, "0.030000", "0.03"},
        {1234567.0, "1234567.000000", "1.23457e+06"},
        {1e-05, "0.000010", "1e-05"},
        {-1.5, "-1.500000", "-1.5"},
        {1e300, nullptr, "1e+300"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.general6);
        if (c.fixed6) {
            EXPECT_EQ(fixed6_text(c.value), c.fixed6);
        }
        EXPECT_EQ(general6_text(c.value), c.general6);
    }
    // The largest double still fits in fixed notation.
    EXPECT_EQ(fixed6_text(std::numeric_limits<double>::max()).size(), 309u + 7u);
    // The third argument counts decimals, so 16.67 is padded to 16.670 after the existing text.
    std::string out = "x=";
    append_fixed_text(out, 16.67, 3);
    EXPECT_EQ(out, "x=16.670");
}

TEST(NumberText, TheShortestTextReadsBackAsTheSameNumber) {
    // The float type matters: 0.1f widened to double would need more digits than "0.1" to read
    // back.
    const std::pair<float, const char*> floats[] = {
        {90.0f, "90"}, {1e-7f, "1e-07"}, {0.1f, "0.1"}, {1234.567f, "1234.567"}, {-2.5f, "-2.5"}, {0.0f, "0"},
    };
    for (const auto& [value, text] : floats) EXPECT_EQ(shortest_text(value), text);
    EXPECT_EQ(shortest_text(0.1), "0.1");
    // Unlike the six-digit general form, which gives 1.23457e+06, no digit is dropped.
    EXPECT_EQ(shortest_text(1234567.0), "1234567");
    EXPECT_EQ(shortest_text(1e300), "1e+300");
}

}  // namespace
}  // namespace tovel
