/*
 * Moves the game simulation between its states and carries out the full game reset. A transition
 * takes the state lock, records the new flags, then resets the game, starts from the authored
 * state or just enables the simulation. The reset clears previews, gizmo drag, input and sounds
 * before it resets the world, and refreshes the view last. The renderer switches at the end only
 * store a requested value under the same lock.
 */
#include "engine/interaction/simulation_state.hpp"

#include "engine/assets/audio_output.hpp"
#include "engine/interaction/view_state.hpp"
#include "engine/render/state/renderer_switches.hpp"
#include "engine/render/state/runtime_app_state.hpp"
#include "engine/render/state/timed_state_lock.hpp"

#include <chrono>
#include <iostream>

namespace tovel::runtime {

namespace {

const char* state_word(bool playing, bool reset) {
    if (playing) return reset ? "restarted" : "playing";
    return reset ? "stopped" : "paused";
}

void log_line(const RuntimeAppState& state, const std::string& event) {
    if (!runtime_logs_enabled()) return;
    std::cout << "Varev renderer [" + state.client_id + "] " + event + "\n" << std::flush;
}

// Pointer, buttons and touch of the game input; the gamepad and tilt stay.
void clear_game_input_locked(RuntimeAppState& state) {
    release_held_game_input_locked(state);
    RuntimeInputState& input = state.input;
    input.pointer_delta = {0.0f, 0.0f};
    input.primary_down = input.primary_pressed = input.primary_released = false;
    input.secondary_down = input.secondary_pressed = input.secondary_released = false;
    input.touch_active = false;
    input.touch_axis = {0.0f, 0.0f};
    input.touch_position = {0.0f, 0.0f};
    input.touch_delta = {0.0f, 0.0f};
    input.tap_count = 0;
}

}  // namespace

void release_held_game_input_locked(RuntimeAppState& state) {
    state.input.keys_down = {};
    state.input.jump_pressed = false;
}

void reset_game_locked(RuntimeAppState& state, std::optional<bool> simulation_enabled) {
    InteractionState& interaction = state.interaction;
    interaction.active_previews.clear();
    interaction.held_preview_sessions.clear();
    interaction.visual_transform_smoothing.clear();
    // The world's own reset re-applies its suspended set.
    interaction.preview_physics_suspensions.clear();
    interaction.ended_previews.clear();
    interaction.gizmo_drag_active = false;
    interaction.gizmo_drag_targets.clear();
    interaction.gizmo_drag_session_id.clear();
    clear_game_input_locked(state);

    state.one_shot_sounds.clear();
    state.script_sound_channels.clear();
    retire_audio_output(audio_output());

    if (simulation_enabled) {
        state.world.reset_game(*simulation_enabled);
    } else {
        state.world.reset_game();
    }
    // The flag is set on both sides of the refresh: it is true going in, and true afterwards
    // whatever the refresh does to it.
    state.view_state_dirty = true;
    state.simulation_input_pending = true;
    refresh_view_state_locked(state);
    state.view_state_dirty = true;
    log_line(state, "reset game at revision " + std::to_string(state.world.applier.revision));
}

void varev_renderer_set_simulation_state(bool playing, bool reset) {
    // Read before the lock is taken, so the logged duration includes the wait for it.
    const auto started = std::chrono::steady_clock::now();
    RuntimeAppState& state = renderer_state();
    TimedStateLock lock("simulation-transition");
    // Must be read before the next line overwrites it; the choice between a full reset and a fast
    // start depends on the old value.
    const bool was_playing = state.simulation_playing;
    state.simulation_playing = playing;
    state.simulation_stopped = !(playing || reset);
    bool fast_start = false;
    if (reset) {
        // Only a start with reset from a world that was neither playing nor enabled skips the full
        // reset. A pause does not turn simulation_enabled off here, so restarting after play and
        // pause resets fully unless something else has cleared it.
        if (!playing || was_playing || state.world.simulation_enabled) {
            reset_game_locked(state, playing);
        } else {
            // From a stopped or paused world whose simulation is off: start
            // from the authored state without resetting it again.
            state.world.begin_simulation_from_authored_state();
            fast_start = true;
        }
    } else if (playing) {
        // A pause reaches neither branch: the flags change, but the world keeps its simulation
        // setting.
        state.world.set_simulation_enabled(true);
    }
    // The full reset has already cleared this; the fast start and a plain resume have not.
    if (playing) state.interaction.visual_transform_smoothing.clear();
    log_line(state, std::string("simulation ") + state_word(playing, reset));
    // A pause runs no reset, so held input is released here. Otherwise a key flag set before the
    // pause could still be set when play goes on.
    if (!playing) release_held_game_input_locked(state);
    if (timing_logs_enabled()) {
        const auto micros =
            std::chrono::duration_cast<std::chrono::microseconds>(std::chrono::steady_clock::now() - started).count();
        std::cout << "Tovel timing simulation-transition playing " + std::to_string(playing ? 1 : 0) + " reset " +
                         std::to_string(reset ? 1 : 0) + " fast-start " + std::to_string(fast_start ? 1 : 0) +
                         " duration " + std::to_string(micros) + "us\n"
                  << std::flush;
    }
}

void varev_renderer_set_simulation_playing(bool playing) { varev_renderer_set_simulation_state(playing, !playing); }

// Leaves simulation_playing as it was, so a running game goes on running from the reset world.
void varev_renderer_reset_game() {
    RuntimeAppState& state = renderer_state();
    TimedStateLock lock("reset-game");
    reset_game_locked(state, std::nullopt);
}

// The frame reads both switches under the state mutex, so they are written
// under it too: an unsynchronised byte store beside that read is a data race.
void varev_renderer_set_global_illumination_mode(std::uint8_t mode) {
    RuntimeAppState& state = renderer_state();
    TimedStateLock lock("global-illumination-mode");
    state.requested_global_illumination_mode = mode;
}

void varev_renderer_set_surface_patch_debug(bool on) {
    RuntimeAppState& state = renderer_state();
    TimedStateLock lock("surface-patch-debug");
    state.requested_surface_patch_debug = on;
}

}  // namespace tovel::runtime
