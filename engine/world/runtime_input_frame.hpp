#pragma once

#include <array>
#include <cstdint>

namespace tovel {

// The player input of one frame. Held fields describe the current state;
// one-shot fields (look_delta, touch_delta, tap_count and the *_pressed and
// *_released flags) are cleared by the world after every tick so that a press
// reaches the scripts exactly once.
struct RuntimeInputFrame {
    std::array<float, 2> keyboard_axis{0.0f, 0.0f};
    std::array<float, 2> look_delta{0.0f, 0.0f};
    std::array<float, 2> touch_axis{0.0f, 0.0f};
    std::array<float, 2> touch_position{0.0f, 0.0f};
    std::array<float, 2> touch_delta{0.0f, 0.0f};
    std::array<float, 3> tilt{0.0f, 0.0f, 0.0f};
    std::array<float, 2> tap_position{0.0f, 0.0f};
    std::uint32_t tap_count = 0;
    bool jump_pressed = false;
    bool primary_down = false;
    bool primary_pressed = false;
    bool primary_released = false;
    bool secondary_down = false;
    bool secondary_pressed = false;
    bool secondary_released = false;
    bool touch_active = false;
    friend bool operator==(const RuntimeInputFrame&, const RuntimeInputFrame&) = default;
};

}  // namespace tovel
