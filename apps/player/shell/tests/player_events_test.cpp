/*
 * Checks the key and button maps directly, and the routing by feeding a fixed series of events to
 * a recorder whose entries write each call down as text. One Recorder serves the whole series, so
 * the lock state left by one event decides how later ones are handled. The calls are compared as a
 * single ordered list at the end, which also catches a call that should not have happened.
 */
#include "apps/player/shell/player_events.hpp"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace tovel::runtime {
namespace {

TEST(PlayerEvents, KeyAndButtonMaps) {
    // Q and Escape stand for keys without a runtime meaning and give 0.
    const std::pair<sapp_keycode, int> keys[] = {
        {SAPP_KEYCODE_R, 1},    {SAPP_KEYCODE_A, 2},     {SAPP_KEYCODE_LEFT, 2},  {SAPP_KEYCODE_D, 3},
        {SAPP_KEYCODE_RIGHT, 3}, {SAPP_KEYCODE_W, 4},    {SAPP_KEYCODE_UP, 4},    {SAPP_KEYCODE_S, 5},
        {SAPP_KEYCODE_DOWN, 5}, {SAPP_KEYCODE_SPACE, 6}, {SAPP_KEYCODE_Q, 0},     {SAPP_KEYCODE_ESCAPE, 0},
    };
    for (const auto& [key, runtime_key] : keys) EXPECT_EQ(player_runtime_key(key), runtime_key) << key;
    EXPECT_EQ(player_runtime_mouse_button(SAPP_MOUSEBUTTON_LEFT), 0);
    EXPECT_EQ(player_runtime_mouse_button(SAPP_MOUSEBUTTON_RIGHT), 2);
    EXPECT_EQ(player_runtime_mouse_button(SAPP_MOUSEBUTTON_MIDDLE), 1);
    EXPECT_EQ(player_runtime_mouse_button(SAPP_MOUSEBUTTON_INVALID), -1);
}

// Records every call the routing makes, as text.
struct Recorder {
    std::vector<std::string> calls;
    // Answers mouse_locked; written by lock_mouse and, for one step, by the test itself.
    bool locked = false;
    bool capture_request = false;

    // The lambdas hold this, so the recorder must stay in place for as long as the returned
    // targets are used.
    PlayerInputTargets targets() {
        PlayerInputTargets t;
        t.key = [this](int key, bool down, std::uint32_t modifiers) {
            calls.push_back("key " + std::to_string(key) + (down ? " down " : " up ") + std::to_string(modifiers));
        };
        t.pointer_down = [this](float x, float y, int button, std::uint32_t) {
            calls.push_back("down " + std::to_string(int(x)) + "," + std::to_string(int(y)) + " " + std::to_string(button));
        };
        t.pointer_up = [this](float x, float y, int button, std::uint32_t) {
            calls.push_back("up " + std::to_string(int(x)) + "," + std::to_string(int(y)) + " " + std::to_string(button));
        };
        t.pointer_delta = [this](float dx, float dy) {
            calls.push_back("delta " + std::to_string(int(dx)) + "," + std::to_string(int(dy)));
        };
        t.pointer_move = [this](float x, float y, std::uint32_t) {
            calls.push_back("move " + std::to_string(int(x)) + "," + std::to_string(int(y)));
        };
        // Gives the request once and clears it, so a later press does not lock again.
        t.take_pointer_capture_request = [this] { return std::exchange(capture_request, false); };
        t.mouse_locked = [this] { return locked; };
        t.lock_mouse = [this](bool lock) {
            // Keeps the state in step with the call, so Escape after a capture finds the mouse
            // locked.
            locked = lock;
            calls.push_back(lock ? "lock" : "unlock");
        };
        t.resumed = [this] { calls.push_back("resumed"); };
        return t;
    }
};

sapp_event event_of(sapp_event_type type) {
    sapp_event event{};
    event.type = type;
    return event;
}

TEST(PlayerEvents, Routing) {
    Recorder recorder;
    const auto targets = recorder.targets();
    auto key = [&](sapp_event_type type, sapp_keycode code, std::uint32_t modifiers = 0) {
        auto event = event_of(type);
        event.key_code = code;
        event.modifiers = modifiers;
        route_player_event(&event, 100, 50, targets);
    };
    auto mouse = [&](sapp_event_type type, float x, float y, sapp_mousebutton button = SAPP_MOUSEBUTTON_LEFT) {
        auto event = event_of(type);
        event.mouse_x = x;
        event.mouse_y = y;
        // The same movement goes into each mouse event, yet only the move may report it.
        event.mouse_dx = 3;
        event.mouse_dy = -2;
        event.mouse_button = button;
        route_player_event(&event, 100, 50, targets);
    };

    key(SAPP_EVENTTYPE_KEY_DOWN, SAPP_KEYCODE_ESCAPE);                         // not locked: key 0
    key(SAPP_EVENTTYPE_KEY_DOWN, SAPP_KEYCODE_R, SAPP_MODIFIER_SUPER);
    key(SAPP_EVENTTYPE_KEY_UP, SAPP_KEYCODE_SPACE);
    mouse(SAPP_EVENTTYPE_MOUSE_DOWN, 100, 10);                                 // x == width: dropped
    mouse(SAPP_EVENTTYPE_MOUSE_UP, 100, 10, SAPP_MOUSEBUTTON_RIGHT);          // delivered anywhere
    recorder.capture_request = true;
    mouse(SAPP_EVENTTYPE_MOUSE_DOWN, 99, 49, SAPP_MOUSEBUTTON_MIDDLE);        // inside; capture locks
    key(SAPP_EVENTTYPE_KEY_DOWN, SAPP_KEYCODE_ESCAPE);                         // locked: unlock only
    mouse(SAPP_EVENTTYPE_MOUSE_MOVE, 5, 6);
    // Escape has just unlocked the mouse; setting the flag directly locks it again without
    // recording a "lock" call.
    recorder.locked = true;
    // The cast gives the temporary event an address; it lives until the end of the full
    // expression, past the call.
    route_player_event(&(const sapp_event&)event_of(SAPP_EVENTTYPE_UNFOCUSED), 100, 50, targets);
    route_player_event(&(const sapp_event&)event_of(SAPP_EVENTTYPE_RESUMED), 100, 50, targets);
    // This type and the null event below must add nothing to the list.
    route_player_event(&(const sapp_event&)event_of(SAPP_EVENTTYPE_QUIT_REQUESTED), 100, 50, targets);
    route_player_event(nullptr, 100, 50, targets);

    // In "key 1 down 8", R maps to 1 and 8 is the modifier passed on unchanged; "up 100,10 2" is
    // the right button, released outside the width of 100.
    const std::vector<std::string> expected = {
        "key 0 down 0", "key 1 down 8", "key 6 up 0", "up 100,10 2", "down 99,49 1", "lock",
        "unlock",       "delta 3,-2",   "move 5,6",   "unlock",      "resumed",
    };
    EXPECT_EQ(recorder.calls, expected);
}

}  // namespace
}  // namespace tovel::runtime
