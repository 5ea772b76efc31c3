/*
 * Covers switch parsing, the slow-step timing line and the lock on the shared renderer state. The
 * lock test works on the object renderer_state() returns, so it has to leave that mutex unlocked
 * for whatever runs next in the process.
 */
#include "engine/render/state/renderer_switches.hpp"
#include "engine/render/state/runtime_app_state.hpp"
#include "engine/render/state/timed_state_lock.hpp"

#include <gtest/gtest.h>

#include <sstream>
#include <thread>

namespace tovel::runtime {
namespace {

TEST(RendererSwitches, OnlyEmptyZeroAndTwoSpellingsOfFalseAreOff) {
    struct Case {
        const char* value;
        bool on;
    };
    // The text is compared as it is, without trimming or case folding, so "False" and " 0" count
    // as on.
    const Case cases[] = {
        {nullptr, false}, {"", false}, {"0", false}, {"false", false}, {"FALSE", false},
        {"False", true},  {"1", true}, {"yes", true}, {"true", true},  {"no", true}, {" 0", true},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(parse_switch_value(c.value), c.on) << (c.value ? c.value : "(unset)");
    }
}

TEST(RendererSwitches, TimingLineAppearsFromEightMillisecondsWithTruncatedMicroseconds) {
    struct Case {
        std::int64_t nanoseconds;
        const char* line;
    };
    // The limit is 8,000,000 ns inclusive; division by 1000 drops the rest, so 8,000,999 still
    // prints 8000us.
    const Case cases[] = {
        {7'999'999, ""},
        {8'000'000, "Tovel timing draw-frame-state mutex-wait 8000us\n"},
        {8'000'999, "Tovel timing draw-frame-state mutex-wait 8000us\n"},
        {123'456'789, "Tovel timing draw-frame-state mutex-wait 123456us\n"},
    };
    for (const auto& c : cases) {
        std::ostringstream out;
        write_timing_line_if_slow(out, "draw-frame-state", "mutex-wait", c.nanoseconds);
        EXPECT_EQ(out.str(), c.line) << c.nanoseconds;
    }
}

TEST(TimedStateLock, HoldsTheStateMutexUntilReleased) {
    auto& state = renderer_state();
    {
        TimedStateLock lock("render-stats");
        EXPECT_TRUE(lock.owns_lock());
        bool locked_elsewhere = true;
        // Tried from a second thread because a std::mutex must not be tried again by the thread
        // holding it; should the attempt succeed, the probe has to unlock it itself.
        std::thread probe([&] { locked_elsewhere = !state.mutex.try_lock(); if (!locked_elsewhere) state.mutex.unlock(); });
        probe.join();
        EXPECT_TRUE(locked_elsewhere);
        lock.unlock();
        EXPECT_FALSE(lock.owns_lock());
    }
    ASSERT_TRUE(state.mutex.try_lock());
    state.mutex.unlock();
}

} // namespace
} // namespace tovel::runtime
