#include "engine/render/frame/frame_clock.hpp"
#include "engine/render/frame/frame_pacing.hpp"
#include "engine/render/passes/scene_pass.hpp"

#include <gtest/gtest.h>

#include <limits>
#include <sstream>

namespace tovel::runtime {
namespace {

TEST(FrameClock, ClampsTheClockAndZeroesNonFiniteTicks) {
    struct Case {
        float dt;
        float clock;
        float tick;
    };
    const float nan = std::numeric_limits<float>::quiet_NaN();
    const float inf = std::numeric_limits<float>::infinity();
    const Case cases[] = {
        {0.0f, 1.0f / 60.0f, 0.0f}, {-1.0f, 1.0f / 60.0f, -1.0f}, {0.05f, 0.05f, 0.05f}, {0.1f, 0.1f, 0.1f},
        {0.5f, 0.1f, 0.5f},         {nan, 1.0f / 60.0f, 0.0f},    {inf, 1.0f / 60.0f, 0.0f}, {-inf, 1.0f / 60.0f, 0.0f},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(renderer_clock_step(c.dt), c.clock) << c.dt;
        EXPECT_EQ(world_tick_delta(c.dt), c.tick) << c.dt;
    }
}

TEST(FramePacing, PrintsOneLineEveryTwoSecondsAndSkipsTheFirstInterval) {
    using namespace std::chrono;
    FramePacing pacing;
    std::ostringstream out;
    const FramePacing::Clock::time_point start{};
    pacing.record(start, 0.03125f, out);
    pacing.record(start + milliseconds(500), 0.015625f, out);
    pacing.record(start + milliseconds(1500), 0.0625f, out);
    EXPECT_EQ(out.str(), "");
    pacing.record(start + milliseconds(2000), 0.03125f, out);
    EXPECT_EQ(out.str(),
              "Tovel timing frame-pacing fps 2 frames 4 avg-dt-ms 35.15625 min-dt-ms 15.625 max-dt-ms 62.5 "
              "avg-callback-ms 666.6666666666666 min-callback-ms 500 max-callback-ms 1000\n");
    out.str("");
    // A new window: the interval from the last frame of the old one counts.
    pacing.record(start + milliseconds(2100), 0.125f, out);
    pacing.record(start + milliseconds(4000), 0.125f, out);
    EXPECT_EQ(out.str(),
              "Tovel timing frame-pacing fps 1 frames 2 avg-dt-ms 125 min-dt-ms 125 max-dt-ms 125 "
              "avg-callback-ms 1000 min-callback-ms 100 max-callback-ms 1900\n");
}

RenderItem decal(std::int32_t order, std::uint32_t mode, float x) {
    RenderItem item;
    item.material.transparency_mode = mode;
    item.material.decal_order = order;
    item.position = {x, 0, 0};
    return item;
}

TEST(SurfacePasses, DecalLayersAreDistinctAndAscendingAndEachPassKeepsItsOrder) {
    const std::vector<RenderItem> items = {decal(5, 2, 0), decal(1, 3, 1), decal(5, 3, 2), decal(0, 0, 3),
                                           decal(9, 4, 4)};
    EXPECT_EQ(decal_layers(items), (std::vector<std::int32_t>{1, 5}));
    CameraView camera;
    const auto cutout5 = primitive_items_for_pass(items, camera, RenderSurfacePass::DecalCutout, 5);
    ASSERT_EQ(cutout5.size(), 1u);
    EXPECT_EQ(cutout5[0], &items[0]);
    const auto blend5 = primitive_items_for_pass(items, camera, RenderSurfacePass::DecalBlend, 5);
    ASSERT_EQ(blend5.size(), 1u);
    EXPECT_EQ(blend5[0], &items[2]);
    EXPECT_TRUE(decal_layers(std::vector<RenderItem>{decal(0, 0, 0), decal(3, 4, 0)}).empty());
}

TEST(SurfacePasses, TransparentItemsSortBackToFrontStably) {
    CameraView camera;
    camera.position = {0, 0, 10};
    camera.target = {0, 0, 0};
    std::vector<RenderItem> items;
    for (float z : {2.0f, -3.0f, 2.0f, 5.0f}) {
        RenderItem item;
        item.material.transparency_mode = 4;
        item.position = {0, 0, z};
        items.push_back(item);
    }
    const auto order = primitive_items_for_pass(items, camera, RenderSurfacePass::Transparent, std::nullopt);
    ASSERT_EQ(order.size(), 4u);
    EXPECT_EQ(order[0], &items[1]);
    EXPECT_EQ(order[1], &items[0]);
    EXPECT_EQ(order[2], &items[2]);
    EXPECT_EQ(order[3], &items[3]);
}

} // namespace
} // namespace tovel::runtime
