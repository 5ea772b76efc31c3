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
    std::string out = "x=";
    append_fixed_text(out, 16.67, 3);
    EXPECT_EQ(out, "x=16.670");
}

}  // namespace
}  // namespace tovel
