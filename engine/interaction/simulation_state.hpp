#pragma once

// The game simulation's four states (playing, paused, stopped, restarted),
// the game reset with everything it clears, and the two renderer switches a
// host sets without the state mutex.

#include <cstdint>
#include <optional>

namespace tovel::runtime {

struct RuntimeAppState;

// playing/reset: restarted (true, true), playing (true, false), stopped
// (false, true), paused (false, false).
void varev_renderer_set_simulation_state(bool playing, bool reset);
// False means stopped (with a reset), not paused.
void varev_renderer_set_simulation_playing(bool playing);
void varev_renderer_reset_game();
void varev_renderer_set_global_illumination_mode(std::uint8_t mode);
void varev_renderer_set_surface_patch_debug(bool on);

// State mutex held. Without a value the world keeps its simulation setting.
void reset_game_locked(RuntimeAppState& state, std::optional<bool> simulation_enabled);

// Clears the held direction and jump flags and the jump latch of the game input.
void release_held_game_input_locked(RuntimeAppState& state);

}  // namespace tovel::runtime
