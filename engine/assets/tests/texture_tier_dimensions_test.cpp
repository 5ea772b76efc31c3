/*
 * Checks the arithmetic that turns on-screen demand into a texture size limit, decides whether an
 * artifact is large enough for it, and learns a texture's native size. Calls pass plain numbers
 * and compare the returned number or flag, so no device, world or earlier call is needed.
 */
#include <gtest/gtest.h>

#include "engine/assets/texture_tier_dimensions.hpp"

namespace tovel::runtime {
namespace {

TEST(TextureTierDimensions, DemandPicksATier) {
    struct Case {
        TextureQualityDemand demand;
        std::uint32_t native;
        std::uint32_t expected;
    };
    // With both flags off, the figures in the rows are extent times scale times 1.35, raised to
    // the next tier of 64, 256, 1024 or 4096: an extent of 200 gives 270, just past 256, so 1024.
    const Case cases[] = {
        {{100.0f, 1.0f, false, false}, 8192, 256},    // 135 is above 64
        {{100.0f, 1.0f, true, false}, 8192, 256},     // 200
        {{800.0f, 1.0f, false, false}, 8192, 4096},   // 1080 above 1024
        {{800.0f, 1.0f, false, true}, 8192, 256},
        {{800.0f, 1.0f, false, false}, 32, 64},    // a tiny native size still allows 64
        {{800.0f, 1.0f, false, false}, 2000, 2000},
        {{40.0f, 1.0f, false, false}, 8192, 64},      // 54
        {{200.0f, 1.0f, false, false}, 8192, 1024},   // 270
        {{100.0f, 9.0f, false, false}, 8192, 1024},   // scale clamps to 2: 270
        {{100.0f, 0.0f, false, false}, 8192, 64},     // scale clamps to 0.25: 33.75
        {{-5.0f, 1.0f, false, false}, 8192, 64},
        {{800.0f, 1.0f, false, false}, 0, 64},     // no recorded native size counts as 0: the 64 floor
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.demand.extent);
        EXPECT_EQ(select_texture_maximum_dimension(c.demand, c.native), c.expected);
    }
}

TEST(TextureTierDimensions, EffectiveDimensionAndSatisfaction) {
    EXPECT_EQ(effective_texture_maximum_dimension(0, 0), 1u);
    EXPECT_EQ(effective_texture_maximum_dimension(2048, 512), 512u);
    EXPECT_EQ(effective_texture_maximum_dimension(256, 512), 256u);
    EXPECT_TRUE(texture_artifact_satisfies_demand(2048, 512, 512));
    EXPECT_FALSE(texture_artifact_satisfies_demand(2048, 256, 512));
    // With a last argument of 0 the demand is not capped, so 255 still misses 256.
    EXPECT_TRUE(texture_artifact_satisfies_demand(256, 256, 0));
    EXPECT_FALSE(texture_artifact_satisfies_demand(256, 255, 0));
}

TEST(TextureTierDimensions, NativeMaximumRisesOnlyOnARealReduction) {
    EXPECT_EQ(update_texture_native_maximum_dimension(256, 1024, 512, true), 512u);
    EXPECT_EQ(update_texture_native_maximum_dimension(256, 1024, 1024, true), 256u);
    EXPECT_EQ(update_texture_native_maximum_dimension(256, 1024, 512, false), 256u);
    EXPECT_EQ(update_texture_native_maximum_dimension(256, 0, 512, true), 256u);
    EXPECT_EQ(update_texture_native_maximum_dimension(256, 1024, 0, true), 256u);
    // A smaller result does not lower a native size already known.
    EXPECT_EQ(update_texture_native_maximum_dimension(512, 1024, 128, true), 512u);
}

}  // namespace
}  // namespace tovel::runtime
