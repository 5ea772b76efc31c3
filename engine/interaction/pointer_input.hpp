#pragma once

// The host's pointer events: in tool mode presses become click or box
// selections (through GPU picks) or free-camera drags; outside it they are
// the game's pointer and the in-game UI's; in comment mode a press asks where
// a review comment goes. Positions are framebuffer pixels, origin top left.
// Modifier bits: 1 shift, 2 control, 4 option (Alt), 8 command (Super).

#include <cstdint>

namespace tovel::runtime {

inline constexpr std::uint32_t kModifierShift = 1;
inline constexpr std::uint32_t kModifierOption = 4;

// True in tool mode when the point lies on the corner view gizmo; changes nothing.
[[nodiscard]] bool varev_renderer_view_gizmo_hit_test(float x, float y);

void varev_renderer_pointer_down(float x, float y, std::int32_t button, std::uint32_t modifiers);
void varev_renderer_pointer_move(float x, float y, std::uint32_t modifiers);
void varev_renderer_pointer_up(float x, float y, std::int32_t button, std::uint32_t modifiers);

}  // namespace tovel::runtime
