/*
 * Feeds made-up callback times and frame deltas to the pacing recorder and compares the printed
 * lines in full, so no real clock is involved.
 */
#include "engine/render/frame/frame_pacing.hpp"

#include <gtest/gtest.h>

#include <sstream>

namespace tovel::runtime {
namespace {

TEST(FramePacing, PrintsOneLineEveryTwoSecondsAndSkipsTheFirstInterval) {
    using namespace std::chrono;
    FramePacing pacing;
    std::ostringstream out;
    const FramePacing::Clock::time_point start{};
    pacing.record(start, 0.03125f, out);
    pacing.record(start + milliseconds(500), 0.015625f, out);
    pacing.record(start + milliseconds(1500), 0.0625f, out);
    EXPECT_EQ(out.str(), "");
    // Four frames in 2 s give fps 2, and the deltas sum to 0.140625, a mean of 35.15625 ms. Only
    // three intervals exist (500, 1000 and 500 ms), since the first frame has none before it.
    pacing.record(start + milliseconds(2000), 0.03125f, out);
    EXPECT_EQ(out.str(),
              "Tovel timing frame-pacing fps 2 frames 4 avg-dt-ms 35.15625 min-dt-ms 15.625 max-dt-ms 62.5 "
              "avg-callback-ms 666.6666666666666 min-callback-ms 500 max-callback-ms 1000\n");
    out.str("");
    // A new window: the interval from the last frame of the old one counts.
    pacing.record(start + milliseconds(2100), 0.125f, out);
    // The intervals are 100 and 1900 ms, mean 1000.
    pacing.record(start + milliseconds(4000), 0.125f, out);
    EXPECT_EQ(out.str(),
              "Tovel timing frame-pacing fps 1 frames 2 avg-dt-ms 125 min-dt-ms 125 max-dt-ms 125 "
              "avg-callback-ms 1000 min-callback-ms 100 max-callback-ms 1900\n");
}

} // namespace
} // namespace tovel::runtime
