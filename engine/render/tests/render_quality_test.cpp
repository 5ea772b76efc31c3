/*
 * Checks the two halves of adaptive quality: the plan that turns settings and flags into pass
 * sizes, and the controller that picks the settings from measured frame times. The controller is
 * fed made-up times through record_frame, so no GPU or clock is involved and the frame counts are
 * exact. Samples move a smoothed frame time, that time is held against a target taken from the
 * display interval, and long enough runs on one side move the level between 0 (best) and 3. A
 * level pinned by the environment variable is read when a controller is constructed, so the order
 * of setting the variable and constructing matters.
 */
#include "engine/render/frame/render_quality.hpp"

#include <gtest/gtest.h>

#include <cstdlib>
#include <limits>
#include <optional>
#include <utility>
#include <stdexcept>

namespace tovel::runtime {
namespace {

TEST(RenderFramePlan, SizesFollowTheSettingsAndFlags) {
    struct Case {
        const char* name;
        RenderFramePlanInput input;
        RenderQualitySettings settings;
        // Indexed by pass. Entry 0 follows the second setting, entry 1 is the square shadow map,
        // entry 2 the scene with the first setting, and entries 3 to 5 have the drawable's size.
        std::array<RenderPassPlan, 6> expected;
    };
    // Sizes round to nearest and are at least 1: 1920 x 0.33 = 633.6 gives 634, 1080 x 0.33 =
    // 356.4 gives 356, and 101 x 0.5 = 50.5 gives 51. The third flag switches both the scene
    // scaling and pass 3, so the last case draws the scene at 101 x 33 despite its 0.75 scale.
    // Passes that are off still carry a size.
    const Case cases[] = {
        {"zero viewport gives 1 x 1 except the shadow map",
         {0, 0, true, true, true, true, true},
         {1.0f, 0.5f, 2048, 0},
         {{{true, 1, 1, 1}, {true, 2048, 2048, 1}, {true, 1, 1, 1}, {true, 1, 1, 1}, {true, 1, 1, 1}, {true, 1, 1, 1}}}},
        {"level 3 at 1920 x 1080",
         {1920, 1080, true, false, true, false, false},
         {0.625f, 0.33f, 768, 0},
         {{{true, 634, 356, 1}, {false, 768, 768, 1}, {true, 1200, 675, 1}, {true, 1920, 1080, 1},
           {false, 1920, 1080, 1}, {false, 1920, 1080, 1}}}},
        {"scales clamp to 0.1 .. 1",
         {100, 50, true, false, true, false, false},
         {0.05f, 1.5f, 1024, 0},
         {{{true, 100, 50, 1}, {false, 1024, 1024, 1}, {true, 10, 5, 1}, {true, 100, 50, 1}, {false, 100, 50, 1},
           {false, 100, 50, 1}}}},
        {"unscaled scene keeps the drawable",
         {101, 33, false, false, false, true, false},
         {0.75f, 0.5f, 1024, 0},
         {{{false, 51, 17, 1}, {false, 1024, 1024, 1}, {true, 101, 33, 1}, {false, 101, 33, 1}, {true, 101, 33, 1},
           {false, 101, 33, 1}}}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const RenderFramePlan plan = build_render_frame_plan(c.input, c.settings);
        for (std::size_t i = 0; i < 6; ++i) {
            EXPECT_EQ(plan.passes[i].enabled, c.expected[i].enabled) << i;
            EXPECT_EQ(plan.passes[i].width, c.expected[i].width) << i;
            EXPECT_EQ(plan.passes[i].height, c.expected[i].height) << i;
            EXPECT_EQ(plan.passes[i].layers, 1u) << i;
        }
    }
    // The passes are numbered 0 to 5, so 6 is the first value past the end and must throw rather
    // than read beyond the array.
    EXPECT_THROW((void)build_render_frame_plan({}, {}).pass(static_cast<RenderPassKind>(6)), std::out_of_range);
}

TEST(RenderQualityController, ShadowSizeIsCappedByTheDeviceLimit) {
    RendererCapabilities caps;
    caps.maximum_texture_dimension = 1024;
    RenderQualityController controller(caps);
    // The limit acts as a minimum: level 0 asks for 2048 and gets 1024, while the 768 of level 3
    // already fits and stays.
    const std::uint32_t expected[4] = {1024, 1024, 1024, 768};
    for (std::uint32_t level = 0; level < 4; ++level) {
        controller.apply_level(level);
        EXPECT_EQ(controller.settings().shadow_map_size, expected[level]) << level;
    }
    // A level past the last is brought down to 3.
    controller.apply_level(9);
    EXPECT_EQ(controller.level(), 3u);
}

TEST(RenderQualityController, TargetMovesToAFasterDisplayOnTheTwentyFourthSample) {
    RenderQualityController controller;
    // The first 23 intervals must leave the target alone, so a short burst of quick frames cannot
    // change the budget.
    for (int i = 1; i <= 23; ++i) controller.record_frame(5.0, std::nullopt, 8.33);
    EXPECT_DOUBLE_EQ(controller.target_frame_ms(), kDefaultTargetFrameMs);
    controller.record_frame(5.0, std::nullopt, 8.33);
    // The target is 1000 / 120, not the 8.33 that was fed in: the interval selects a refresh rate,
    // and the budget is derived from that.
    EXPECT_DOUBLE_EQ(controller.target_frame_ms(), 8.333333333333334);
}

// Whether a sample counted is read off the smoothed time, which starts at the default target. A
// counted row therefore needs a time away from 16.67 ms, or acceptance would not show.
TEST(RenderQualityController, SamplesAndIntervalsOutsideTheirRangesAreHandledAsRuled) {
    struct Case {
        double cpu;
        std::optional<double> gpu;
        std::optional<double> interval;
        bool counts;
    };
    // The upper limit of 1000 ms is included and 0 is not. An interval of 3.9 or 251 ms does not
    // cost the 20 ms CPU sample, and an infinite GPU time falls back to the CPU time.
    const Case cases[] = {
        {1000.0, std::nullopt, std::nullopt, true},
        {1000.1, std::nullopt, std::nullopt, false},
        {0.0, std::nullopt, std::nullopt, false},
        {std::numeric_limits<double>::quiet_NaN(), std::nullopt, std::nullopt, false},
        {20.0, std::nullopt, 3.9, true},
        {20.0, std::nullopt, 251.0, true},
        {20.0, std::numeric_limits<double>::infinity(), std::nullopt, true},
        {1.0, 2000.0, std::nullopt, false}, // the GPU time is the sample and it is out of range
    };
    for (const Case& c : cases) {
        // A new controller for each row, so that no smoothing carries over from the one before.
        RenderQualityController controller;
        controller.record_frame(c.cpu, c.gpu, c.interval);
        EXPECT_EQ(controller.smoothed_frame_ms() != kDefaultTargetFrameMs, c.counts) << c.cpu;
        EXPECT_DOUBLE_EQ(controller.target_frame_ms(), kDefaultTargetFrameMs);
    }
}

TEST(RenderQualityController, LevelStepsDownAfterEighteenSlowFramesAndRestartsOnAnInBandFrame) {
    RenderQualityController fresh;
    int frames = 0;
    // The bound of 1000 makes a controller that stays at level 0 fail the checks below instead of
    // hanging the test.
    while (fresh.level() == 0 && frames < 1000) {
        fresh.record_frame(100.0, std::nullopt, std::nullopt);
        ++frames;
    }
    // The average needs a few frames to cross 1.12 x 16.67 ms, then 18 frames over budget.
    int crossing = 0;
    {
        // Measures the crossing on a second controller given the same samples, so the test does
        // not depend on the smoothing factor.
        RenderQualityController probe;
        while (probe.smoothed_frame_ms() <= 1.12 * kDefaultTargetFrameMs) {
            probe.record_frame(100.0, std::nullopt, std::nullopt);
            ++crossing;
        }
    }
    // The sample that crosses the limit is itself the first of the 18 slow ones, which leaves 17
    // more.
    EXPECT_EQ(frames, crossing + 17);
    EXPECT_EQ(fresh.level(), 1u);
    EXPECT_FLOAT_EQ(fresh.settings().scene_resolution_scale, 0.875f);

    // At level 3 slow frames change nothing.
    fresh.apply_level(3);
    for (int i = 0; i < 100; ++i) fresh.record_frame(100.0, std::nullopt, std::nullopt);
    EXPECT_EQ(fresh.level(), 3u);
}

TEST(RenderQualityController, LevelStepsUpAfterTwoHundredFortyFastFrames) {
    RenderQualityController controller;
    // Starts at 2 so there is room to move both up and down. 239 fast frames must not be enough
    // and the next one must be, against 18 for a step down.
    controller.apply_level(2);
    for (int i = 0; i < 239; ++i) controller.record_frame(1.0, std::nullopt, std::nullopt);
    EXPECT_EQ(controller.level(), 2u);
    controller.record_frame(1.0, std::nullopt, std::nullopt);
    EXPECT_EQ(controller.level(), 1u);
    RenderQualityController best;
    // More than two full runs of 240 at the best level: it must stay 0, not step below it, where
    // an unsigned level would wrap.
    for (int i = 0; i < 500; ++i) best.record_frame(1.0, std::nullopt, std::nullopt);
    EXPECT_EQ(best.level(), 0u);
}

TEST(RenderQualityController, APinnedLevelHoldsWhateverTheFrameTimes) {
    // Only a single digit from 0 to 3 pins a level. Anything else, missing text included, leaves
    // the controller adaptive.
    const std::pair<const char*, std::optional<std::uint32_t>> texts[] = {
        {nullptr, std::nullopt}, {"", std::nullopt}, {"0", 0u}, {"3", 3u},
        {"4", std::nullopt},     {"-1", std::nullopt}, {"1.0", std::nullopt}, {"12", std::nullopt},
    };
    for (const auto& [text, level] : texts) EXPECT_EQ(pinned_render_quality_level(text), level) << (text ? text : "null");

    ::setenv("TOVEL_RENDER_QUALITY_LEVEL", "2", 1);
    // The variable is unset right after this line and before any check, so a failing check cannot
    // leave later controllers pinned; the level must hold from here without it.
    RenderQualityController pinned;
    ::unsetenv("TOVEL_RENDER_QUALITY_LEVEL");
    EXPECT_EQ(pinned.level(), 2u);
    // 300 slow and then 600 fast frames are well past the 18 and 240 that would move an unpinned
    // controller.
    for (int frame = 0; frame < 300; ++frame) pinned.record_frame(80.0, std::nullopt, std::nullopt);
    EXPECT_EQ(pinned.level(), 2u);
    for (int frame = 0; frame < 600; ++frame) pinned.record_frame(1.0, std::nullopt, std::nullopt);
    EXPECT_EQ(pinned.level(), 2u);
}

TEST(RenderQualityController, DiagnosticsJsonListsTheControllerInItsKeyOrder) {
    RendererCapabilities caps;
    caps.backend = RendererBackend::opengl;
    caps.maximum_texture_dimension = 4096;
    const RenderQualityController controller(caps);
    // Compared as text, because parsing would lose the key order and the number format: six
    // significant digits, and no decimals for whole values. The 4096 limit leaves the level 0
    // shadow size of 2048 uncut.
    EXPECT_EQ(controller.diagnostics_json(),
              "{\"schemaVersion\":1,\"backend\":\"opengl\",\"unifiedMemory\":false,"
              "\"hardwareRayQueriesAvailable\":false,\"nativeRayTracingApi\":\"none\","
              "\"hardwareRayQueriesActive\":false,\"concurrentCompute\":false,\"timestampQueries\":false,"
              "\"qualityLevel\":0,\"targetFrameMs\":16.6667,\"targetRefreshHz\":60,\"smoothedFrameMs\":16.6667,"
              "\"sceneResolutionScale\":1,\"ambientOcclusionResolutionScale\":0.5,\"shadowMapSize\":2048,"
              "\"policy\":\"one-scene-one-material-model-adaptive-pass-budgets\"}");
    // A value outside the enumeration must still give a printable name.
    EXPECT_STREQ(renderer_backend_name(static_cast<RendererBackend>(9)), "unknown");
    EXPECT_STREQ(native_ray_tracing_api_name(NativeRayTracingApi::metalrt), "metalrt");
}

} // namespace
} // namespace tovel::runtime
