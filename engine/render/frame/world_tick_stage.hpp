#pragma once

// The world's part of the frame: whether the world ticks, the input frame it
// is handed, the tick itself and the scripts' requests. Callers hold the
// state mutex.

#include "engine/world/runtime_input_frame.hpp"

#include <string>

namespace tovel::runtime {

struct RuntimeAppState;

// Scripts, authored motions or runtime motions (enabled entities only) can
// move something. False while the simulation is not playing.
[[nodiscard]] bool world_active_locked(const RuntimeAppState& state);

// The input frame of this frame from the raw input; all zero while the
// simulation is not playing.
[[nodiscard]] RuntimeInputFrame build_input_frame_locked(const RuntimeAppState& state);

// Jump, pointer delta, touch delta, tap count and the four button edges.
void clear_input_edges_locked(RuntimeAppState& state);

struct WorldTickResult {
    bool structure_changed = false;
    // The accepted scene request of this tick (empty when none).
    std::string scene_request;
};

// Ticks the world by `dt` and serves the scripts' asset, sound and scene
// requests in order.
WorldTickResult tick_world_locked(RuntimeAppState& state, float dt);

} // namespace tovel::runtime
