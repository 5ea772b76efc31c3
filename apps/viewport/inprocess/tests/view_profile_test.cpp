// The view's profile window: the switch, which lines count as input, and the
// report's arithmetic, on given times (no clock).

#include "apps/viewport/inprocess/view_profile.hpp"

#include <gtest/gtest.h>

#include <optional>
#include <string>

namespace vorn::ipad {
namespace {

TEST(ViewProfile, SwitchAndInputLines) {
    const struct {
        const char* value;
        bool on;
    } switches[] = {{nullptr, false}, {"", false}, {"0", false}, {"1", true}, {"false", true}, {"00", true}};
    for (const auto& c : switches) {
        EXPECT_EQ(viewport_profile_enabled(c.value), c.on) << (c.value == nullptr ? "unset" : c.value);
    }
    const struct {
        const char* line;
        bool input;
    } lines[] = {{"move|1|2|0", true},   {"down|1|2|0|0", true}, {"up|1|2|0|0", true}, {"gesture|0|1|2", true},
                 {"key|13|1|0", false},  {"open|s|a", false},    {"mover|1", false},   {"move", false},
                 {" move|1|2", false},   {"", false}};
    for (const auto& c : lines) EXPECT_EQ(is_profiled_input_line(c.line), c.input) << c.line;
}

TEST(ViewProfile, ReportsRateAndInputDelayOncePerTwoSecondWindow) {
    ViewProfile profile;
    // Five frames over two seconds, no input: 2.5 frames per second.
    for (const double t : {10.0, 10.5, 11.0, 11.5}) EXPECT_EQ(profile.note_frame(t), std::nullopt) << t;
    EXPECT_EQ(profile.note_frame(12.0),
              std::optional<std::string>("Vorn viewport profile direct-present fps=2.50 input-to-next-frame-ms=0.000 samples=0"));
    EXPECT_EQ(profile.frames(), 0u);

    // An input 4 ms before a frame is one sample; a frame without input adds
    // none; of two inputs before one frame only the latest counts (10 ms).
    profile.note_input(12.5);
    EXPECT_EQ(profile.note_frame(12.504), std::nullopt);
    EXPECT_EQ(profile.samples(), 1u);
    EXPECT_FALSE(profile.input_pending());
    EXPECT_EQ(profile.note_frame(13.0), std::nullopt);
    profile.note_input(13.2);
    profile.note_input(13.5);
    EXPECT_TRUE(profile.input_pending());
    EXPECT_EQ(profile.note_frame(13.51), std::nullopt);
    EXPECT_EQ(profile.samples(), 2u);
    EXPECT_EQ(profile.note_frame(14.0),
              std::optional<std::string>("Vorn viewport profile direct-present fps=2.00 input-to-next-frame-ms=7.000 samples=2"));
    // The next window starts at the reporting frame, with everything cleared.
    EXPECT_EQ(profile.note_frame(15.0), std::nullopt);
    EXPECT_EQ(profile.note_frame(16.0),
              std::optional<std::string>("Vorn viewport profile direct-present fps=1.00 input-to-next-frame-ms=0.000 samples=0"));
}

} // namespace
} // namespace vorn::ipad
