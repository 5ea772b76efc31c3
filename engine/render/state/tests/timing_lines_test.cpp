// Runs with TOVEL_GIZMO_TIMING=1: slow holds print their line on standard output.

#include "engine/render/state/renderer_switches.hpp"
#include "engine/render/state/timed_state_lock.hpp"

#include <gtest/gtest.h>

#include <chrono>
#include <thread>

namespace tovel::runtime {
namespace {

TEST(TimingLines, ASlowHoldAndASlowScopePrintTheirLines) {
    ASSERT_TRUE(timing_logs_enabled());
    ::testing::internal::CaptureStdout();
    {
        TimedStateLock lock("render-stats");
        TimedScope scope("draw-scene-items");
        // Sleeping guarantees at least this long; the lines report 8 ms or more.
        std::this_thread::sleep_for(std::chrono::milliseconds(9));
    }
    const std::string out = ::testing::internal::GetCapturedStdout();
    EXPECT_NE(out.find("Tovel timing draw-scene-items duration "), std::string::npos) << out;
    EXPECT_NE(out.find("Tovel timing render-stats mutex-hold "), std::string::npos) << out;
    EXPECT_LT(out.find("Tovel timing draw-scene-items duration "), out.find("Tovel timing render-stats mutex-hold "))
        << "the scope closes before the lock";
    EXPECT_EQ(out.back(), '\n');
}

} // namespace
} // namespace tovel::runtime
