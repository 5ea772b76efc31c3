#pragma once

// How the player's window events reach the renderer: the key and mouse maps
// and the routing rules of the event callback.

#include "libs/varev/app.h"

#include <cstdint>
#include <functional>

namespace tovel::runtime {

// Runtime keys: 0 none, 1 reset, 2 left, 3 right, 4 up, 5 down, 6 jump.
[[nodiscard]] int player_runtime_key(sapp_keycode key);
// Left, right and middle become 0, 2 and 1; anything else -1.
[[nodiscard]] int player_runtime_mouse_button(sapp_mousebutton button);

// The renderer's input entries and the window's pointer lock, as the event
// routing uses them. Empty entries are skipped.
struct PlayerInputTargets {
    std::function<void(int key, bool down, std::uint32_t modifiers)> key;
    std::function<void(float x, float y, int button, std::uint32_t modifiers)> pointer_down;
    std::function<void(float x, float y, int button, std::uint32_t modifiers)> pointer_up;
    std::function<void(float dx, float dy)> pointer_delta;
    std::function<void(float x, float y, std::uint32_t modifiers)> pointer_move;
    std::function<bool()> take_pointer_capture_request;
    std::function<bool()> mouse_locked;
    std::function<void(bool locked)> lock_mouse;
    std::function<void()> resumed;
};

// Routes one event; `width` and `height` are the framebuffer's size. A null
// event is ignored.
void route_player_event(const sapp_event* event, int width, int height, const PlayerInputTargets& targets);

}  // namespace tovel::runtime
