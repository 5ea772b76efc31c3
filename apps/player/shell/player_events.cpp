/*
 * Translates window events into calls on the renderer's input entries. Keys and mouse buttons pass
 * through two fixed maps, then the router applies the rules that depend on the pointer lock and
 * the framebuffer size. The lock is not stored here: it is asked for at the start of each event
 * and changed through lock_mouse.
 */
#include "apps/player/shell/player_events.hpp"

namespace tovel::runtime {

int player_runtime_key(sapp_keycode key) {
    switch (key) {
    case SAPP_KEYCODE_R: return 1;
    case SAPP_KEYCODE_A:
    case SAPP_KEYCODE_LEFT: return 2;
    case SAPP_KEYCODE_D:
    case SAPP_KEYCODE_RIGHT: return 3;
    case SAPP_KEYCODE_W:
    case SAPP_KEYCODE_UP: return 4;
    case SAPP_KEYCODE_S:
    case SAPP_KEYCODE_DOWN: return 5;
    case SAPP_KEYCODE_SPACE: return 6;
    default: return 0;
    }
}

int player_runtime_mouse_button(sapp_mousebutton button) {
    switch (button) {
    case SAPP_MOUSEBUTTON_LEFT: return 0;
    case SAPP_MOUSEBUTTON_RIGHT: return 2;
    case SAPP_MOUSEBUTTON_MIDDLE: return 1;
    default: return -1;
    }
}

void route_player_event(const sapp_event* event, int width, int height, const PlayerInputTargets& targets) {
    if (event == nullptr) return;
    const bool locked = targets.mouse_locked && targets.mouse_locked();
    switch (event->type) {
    case SAPP_EVENTTYPE_KEY_DOWN:
    case SAPP_EVENTTYPE_KEY_UP: {
        const bool down = event->type == SAPP_EVENTTYPE_KEY_DOWN;
        // Escape pressed while locked is spent on releasing the pointer. Its key-up is still
        // forwarded, as key 0, because only the press is tested here.
        if (down && event->key_code == SAPP_KEYCODE_ESCAPE && locked) {
            if (targets.lock_mouse) targets.lock_mouse(false);
            return;
        }
        if (targets.key) targets.key(player_runtime_key(event->key_code), down, event->modifiers);
        return;
    }
    case SAPP_EVENTTYPE_MOUSE_DOWN: {
        // Half-open bounds: at width 100, x = 99 is inside and x = 100 is dropped.
        const bool inside = event->mouse_x >= 0 && event->mouse_y >= 0 && event->mouse_x < static_cast<float>(width) &&
                            event->mouse_y < static_cast<float>(height);
        if (!inside) return;
        if (targets.pointer_down) {
            targets.pointer_down(event->mouse_x, event->mouse_y, player_runtime_mouse_button(event->mouse_button),
                                 event->modifiers);
        }
        // Asked after pointer_down, so a capture requested while handling this press locks the
        // mouse in the same event.
        if (targets.take_pointer_capture_request && targets.take_pointer_capture_request() && targets.lock_mouse) {
            targets.lock_mouse(true);
        }
        return;
    }
    // Releases have no bounds check, so a button pressed inside and let go outside still gets its
    // up call.
    case SAPP_EVENTTYPE_MOUSE_UP:
        if (targets.pointer_up) {
            targets.pointer_up(event->mouse_x, event->mouse_y, player_runtime_mouse_button(event->mouse_button),
                               event->modifiers);
        }
        return;
    case SAPP_EVENTTYPE_MOUSE_MOVE:
        if (targets.pointer_delta) targets.pointer_delta(event->mouse_dx, event->mouse_dy);
        if (targets.pointer_move) targets.pointer_move(event->mouse_x, event->mouse_y, event->modifiers);
        return;
    case SAPP_EVENTTYPE_UNFOCUSED:
        if (locked && targets.lock_mouse) targets.lock_mouse(false);
        return;
    case SAPP_EVENTTYPE_RESUMED:
        if (targets.resumed) targets.resumed();
        return;
    default:
        return;
    }
}

}  // namespace tovel::runtime
