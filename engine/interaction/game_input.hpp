#pragma once

// Player input while the simulation plays: keys, a polled game controller,
// touch, tilt, relative mouse motion and pointer events aimed at the in-game
// UI. The entries only record raw input; the frame folds it into the world's
// input frame once per frame and clears the one-shot parts. Every entry that
// changes something while the simulation plays asks the frame for a tick.

#include <array>
#include <cstdint>

namespace tovel::runtime {

enum class VarevRendererKey : std::uint32_t { none = 0, reset = 1, left = 2, right = 3, up = 4, down = 5, jump = 6 };

// Modifier bits: 1 shift, 2 control, 4 option (Alt), 8 command (Super).
inline constexpr std::uint32_t kModifierCommand = 8;

struct VarevGamepadInput {
    bool connected = false;
    std::array<float, 2> left_stick{0.0f, 0.0f};
    std::array<float, 2> right_stick{0.0f, 0.0f};
    float left_trigger = 0.0f;
    float right_trigger = 0.0f;
    std::uint32_t buttons = 0;  // 1 A, 2 B, 4 X, 8 Y, 16 left shoulder, 32 right shoulder, ...
};

void varev_renderer_key(std::uint32_t key, bool down, std::uint32_t modifiers);
void varev_renderer_gamepad_input(const VarevGamepadInput& input);
void varev_renderer_touch_input(bool active, float x, float y, float stick_x, float stick_y, float look_dx,
                                float look_dy, std::int32_t taps);
void varev_renderer_set_tilt(float x, float y, float z);
void varev_renderer_pointer_delta(float dx, float dy);
[[nodiscard]] bool varev_renderer_take_pointer_capture_request();
bool varev_renderer_ui_pointer_move(float x, float y, std::uint64_t pointer);
bool varev_renderer_ui_pointer_down(float x, float y, std::uint64_t pointer);
bool varev_renderer_ui_pointer_up(float x, float y, std::uint64_t pointer);
void varev_renderer_ui_pointer_cancel(std::uint64_t pointer);
void varev_renderer_set_runtime_comment_mode(bool on);
[[nodiscard]] bool varev_renderer_runtime_comment_mode();
[[nodiscard]] bool varev_renderer_runtime_paused();

// A controller as the game reads it: every axis clamped, a radial dead zone
// of 0.15 rescaled to reach 1 at the rim, triggers in 0..1, nothing when it
// is not connected. A non-finite axis counts as 0.
[[nodiscard]] VarevGamepadInput processed_gamepad_input(const VarevGamepadInput& input);

}  // namespace tovel::runtime
