/*
 * Pins two readings of one frame time: the clock step, which becomes 1/60 for zero, negative or
 * non-finite input and stops at 0.1, and the world tick, which keeps finite values, negative ones
 * included, and turns the others into 0.
 */
#include "engine/render/frame/frame_clock.hpp"

#include <gtest/gtest.h>

#include <limits>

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

} // namespace
} // namespace tovel::runtime
