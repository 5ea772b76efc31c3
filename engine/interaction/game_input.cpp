/*
 * Collects keys, gamepad, touch, tilt and pointer movement from the host into state.input, with
 * floats made finite and most of them clamped on the way in. Held values are overwritten by each
 * call, while presses, releases, taps and deltas are latched or summed so that short events
 * between two reads survive. Changes go through note_input_changed, which marks input as pending
 * for a playing simulation. UI pointer events take another path: ui_pointer prepares the world's
 * UI, passes the event on and reports whether it was taken.
 */
#include "engine/interaction/game_input.hpp"

#include "engine/interaction/simulation_state.hpp"
#include "engine/render/state/runtime_app_state.hpp"
#include "engine/render/state/timed_state_lock.hpp"
#include "libs/base/finite_number.hpp"

#include <algorithm>
#include <cmath>

namespace tovel::runtime {

namespace {

// Smaller differences count as no movement, so analogue jitter doesn't keep marking input as
// changed.
constexpr float kMoved = 0.0001f;
constexpr std::uint32_t kButtonA = 1;
constexpr std::uint32_t kLeftShoulder = 16;
constexpr std::uint32_t kRightShoulder = 32;

float unit_clamped(float value) { return std::clamp(finite_or_zero(value), -1.0f, 1.0f); }

std::array<float, 2> dead_zoned(std::array<float, 2> stick) {
    stick = {unit_clamped(stick[0]), unit_clamped(stick[1])};
    const float length = std::sqrt(stick[0] * stick[0] + stick[1] * stick[1]);
    if (length <= 0.15f) return {0.0f, 0.0f};
    // Rescales the rest of the range so output starts at 0 on the edge of the dead zone instead of
    // jumping. A stick at (0.5, 0) gives about 0.41, and a full diagonal (1, 1) is shortened to
    // length 1. Scaling both axes alike keeps the direction.
    const float scale = std::min((length - 0.15f) / 0.85f, 1.0f) / length;
    return {stick[0] * scale, stick[1] * scale};
}

bool moved(float a, float b) { return std::fabs(a - b) > kMoved; }

void note_input_changed(RuntimeAppState& state) {
    // While nothing plays, values are still stored but nothing is marked as pending.
    if (state.simulation_playing) state.simulation_input_pending = true;
}

}  // namespace

VarevGamepadInput processed_gamepad_input(const VarevGamepadInput& input) {
    VarevGamepadInput processed;
    // Whatever sticks or buttons the host still reports for a disconnected pad are dropped.
    if (!input.connected) return processed;
    processed.connected = true;
    processed.left_stick = dead_zoned(input.left_stick);
    processed.right_stick = dead_zoned(input.right_stick);
    processed.left_trigger = std::clamp(finite_or_zero(input.left_trigger), 0.0f, 1.0f);
    processed.right_trigger = std::clamp(finite_or_zero(input.right_trigger), 0.0f, 1.0f);
    processed.buttons = input.buttons;
    return processed;
}

void varev_renderer_key(std::uint32_t key, bool down, std::uint32_t modifiers) {
    RuntimeAppState& state = renderer_state();
    TimedStateLock lock("game-key");
    const auto which = static_cast<VarevRendererKey>(key);
    if (which == VarevRendererKey::reset) {
        // Reset acts on the press with the command modifier and is never recorded as a held key.
        if (down && (modifiers & kModifierCommand) != 0) reset_game_locked(state, std::nullopt);
        return;
    }
    // This also bounds the index into keys_down below.
    if (key < static_cast<std::uint32_t>(VarevRendererKey::left) || key > static_cast<std::uint32_t>(VarevRendererKey::jump)) {
        return;
    }
    bool& held = state.input.keys_down[key];
    // Key repeat sends down again while the key is held; that is no change, and below it gives no
    // second jump.
    bool changed = held != down;
    // A press and release between two frames still delivers one jump.
    if (which == VarevRendererKey::jump && down && !held) {
        state.input.jump_pressed = true;
        changed = true;
    }
    held = down;
    if (changed) note_input_changed(state);
}

void varev_renderer_gamepad_input(const VarevGamepadInput& input) {
    const VarevGamepadInput now = processed_gamepad_input(input);
    RuntimeAppState& state = renderer_state();
    // Polled with every frame drawn: only a change asks for the next one,
    // or a connected pad would keep an idle view drawing.
    TimedStateLock lock("game-gamepad", StateAccess::reads);
    RuntimeInputState& in = state.input;
    const std::uint32_t before_buttons = in.gamepad_buttons;
    const bool primary_now = now.right_trigger > 0.2f || (now.buttons & kRightShoulder) != 0;
    // The earlier state is rebuilt from the stored triggers and buttons, so this has to happen
    // before they are overwritten further down.
    const bool primary_before = in.triggers[1] > 0.2f || (before_buttons & kRightShoulder) != 0;
    const bool secondary_now = now.left_trigger > 0.2f || (now.buttons & kLeftShoulder) != 0;
    const bool secondary_before = in.triggers[0] > 0.2f || (before_buttons & kLeftShoulder) != 0;
    if (primary_now && !primary_before) in.primary_pressed = true;
    // Trigger and shoulder act as one control: letting go of the trigger while the shoulder is
    // held is no release. A trigger going from 0.1 to 0.5 with the shoulder up is a press.
    if (!primary_now && primary_before) in.primary_released = true;
    if (secondary_now && !secondary_before) in.secondary_pressed = true;
    if (!secondary_now && secondary_before) in.secondary_released = true;
    if ((now.buttons & kButtonA) != 0 && (before_buttons & kButtonA) == 0) in.jump_pressed = true;

    const bool newly_pressed = (now.buttons & ~before_buttons) != 0;
    const bool changed = newly_pressed || now.connected != state.interaction.gamepad_connected ||
                         now.buttons != before_buttons || moved(now.left_stick[0], in.left_stick[0]) ||
                         moved(now.left_stick[1], in.left_stick[1]) || moved(now.right_stick[0], in.right_stick[0]) ||
                         moved(now.right_stick[1], in.right_stick[1]) || moved(now.left_trigger, in.triggers[0]) ||
                         moved(now.right_trigger, in.triggers[1]);
    state.interaction.gamepad_connected = now.connected;
    in.left_stick = now.left_stick;
    in.right_stick = now.right_stick;
    in.triggers = {now.left_trigger, now.right_trigger};
    in.gamepad_buttons = now.buttons;
    state.world.set_ui_input_capabilities(state.touch_input, now.connected);
    if (changed) {
        note_input_changed(state);
        lock.ask_for_frame();
    }
}

void varev_renderer_touch_input(bool active, float x, float y, float stick_x, float stick_y, float look_dx,
                                float look_dy, std::int32_t taps) {
    RuntimeAppState& state = renderer_state();
    TimedStateLock lock("game-touch");
    RuntimeInputState& in = state.input;
    const std::array<float, 2> stick =
        active ? std::array<float, 2>{unit_clamped(stick_x), unit_clamped(stick_y)} : std::array<float, 2>{0.0f, 0.0f};
    bool changed = active != in.touch_active || taps != 0;
    if (active) {
        changed = changed || moved(stick[0], in.touch_axis[0]) || moved(stick[1], in.touch_axis[1]);
    } else {
        // Lifting the finger from a pushed stick is a change, as the axis falls back to 0.
        changed = changed || std::fabs(in.touch_axis[0]) > kMoved || std::fabs(in.touch_axis[1]) > kMoved;
    }
    in.touch_active = active;
    // The position is a fraction of 0 to 1 on each axis.
    in.touch_position = {std::clamp(finite_or_zero(x), 0.0f, 1.0f), std::clamp(finite_or_zero(y), 0.0f, 1.0f)};
    in.touch_axis = stick;
    in.touch_delta[0] += finite_or_zero(look_dx);
    in.touch_delta[1] += finite_or_zero(look_dy);
    // Taps accumulate until the next tick; a negative count removes none.
    if (taps > 0) in.tap_count += static_cast<std::uint32_t>(taps);
    if (changed) note_input_changed(state);
}

void varev_renderer_set_tilt(float x, float y, float z) {
    RuntimeAppState& state = renderer_state();
    TimedStateLock lock("game-tilt");
    state.input.tilt = {unit_clamped(x), unit_clamped(y), unit_clamped(z)};
    // Every call counts as a change, without the threshold the sticks have.
    note_input_changed(state);
}

void varev_renderer_pointer_delta(float dx, float dy) {
    RuntimeAppState& state = renderer_state();
    TimedStateLock lock("game-pointer-delta");
    // Movement outside play is discarded, so it can't pile up and swing the view when play begins.
    if (state.tool_mode || !state.simulation_playing) return;
    dx = finite_or_zero(dx);
    dy = finite_or_zero(dy);
    // Movements below the threshold are still added, so slow motion isn't lost; they just don't
    // mark input as pending.
    state.input.pointer_delta[0] += dx;
    state.input.pointer_delta[1] += dy;
    if (std::fabs(dx) > kMoved || std::fabs(dy) > kMoved) note_input_changed(state);
}

bool varev_renderer_take_pointer_capture_request() {
    RuntimeAppState& state = renderer_state();
    TimedStateLock lock("take-pointer-capture", StateAccess::reads);
    // Reading clears the request under the same lock, so one request is handed out once.
    return std::exchange(state.interaction.pointer_capture_request, false);
}

namespace {

template <class Call>
bool ui_pointer(RuntimeAppState& state, Call call) {
    if (state.tool_mode) return false;
    // Comes before the call so that the event meets a UI prepared for the current viewport and
    // insets.
    state.world.prepare_ui(state.viewport_width, state.viewport_height, state.safe_area_insets);
    if (!call(state.world)) return false;
    // Only an event the UI took is marked as input; for the others the host gets false and can use
    // them elsewhere.
    note_input_changed(state);
    return true;
}

}  // namespace

bool varev_renderer_ui_pointer_move(float x, float y, std::uint64_t pointer) {
    RuntimeAppState& state = renderer_state();
    TimedStateLock lock("ui-pointer-move");
    return ui_pointer(state, [&](RuntimeWorld& world) {
        return world.ui_pointer_move(finite_or_zero(x), finite_or_zero(y), pointer);
    });
}

bool varev_renderer_ui_pointer_down(float x, float y, std::uint64_t pointer) {
    RuntimeAppState& state = renderer_state();
    TimedStateLock lock("ui-pointer-down");
    return ui_pointer(state, [&](RuntimeWorld& world) {
        return world.ui_pointer_down(finite_or_zero(x), finite_or_zero(y), pointer);
    });
}

bool varev_renderer_ui_pointer_up(float x, float y, std::uint64_t pointer) {
    RuntimeAppState& state = renderer_state();
    TimedStateLock lock("ui-pointer-up");
    return ui_pointer(state, [&](RuntimeWorld& world) {
        return world.ui_pointer_up(finite_or_zero(x), finite_or_zero(y), pointer);
    });
}

void varev_renderer_ui_pointer_cancel(std::uint64_t pointer) {
    RuntimeAppState& state = renderer_state();
    TimedStateLock lock("ui-pointer-cancel");
    // Doesn't go through ui_pointer, so a pointer can be cancelled in tool mode too, for example
    // after a press made before the switch.
    state.world.ui_pointer_cancel(pointer);
    note_input_changed(state);
}

void varev_renderer_set_runtime_comment_mode(bool on) {
    RuntimeAppState& state = renderer_state();
    bool effective = false;
    {
        TimedStateLock lock("set-runtime-comment-mode");
        // Tool mode overrides the request, so asking for comment mode there turns it off.
        effective = on && !state.tool_mode;
        state.comment_mode = effective;
        if (effective) {
            // A capture request still waiting is withdrawn, since commenting needs a pointer that
            // can click on things.
            state.interaction.pointer_capture_request = false;
            state.status_text = "Click an object or place in the game to comment";
        }
    }
    // Publishes the effective value, not the requested one, for the getter below, which reads it
    // without taking the state mutex.
    comment_mode_requested.store(effective);
}

bool varev_renderer_runtime_comment_mode() { return comment_mode_requested.load(std::memory_order_acquire); }

bool varev_renderer_runtime_paused() {
    RuntimeAppState& state = renderer_state();
    TimedStateLock lock("runtime-paused-state");
    // Also true when the simulation isn't playing at all, not just when it was stopped.
    return !state.simulation_playing || state.simulation_stopped;
}

}  // namespace tovel::runtime
