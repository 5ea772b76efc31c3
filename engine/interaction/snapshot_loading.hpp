#pragma once

// Loading a cooked scene snapshot: the world is replaced in one locked step,
// every decoded or uploaded resource whose asset did not change is kept, the
// first visible meshes start loading before the world is rebuilt, and the
// interaction state of the previous scene is reset.

#include "engine/core/scene/cooked_scene.hpp"

#include <cstddef>
#include <cstdint>

namespace tovel::runtime {

struct RuntimeAppState;

// Host entry, any thread. False for null or empty bytes (nothing changes) and
// for bytes that do not decode: the status then reads "Snapshot decode
// failed: " and the decoder's text, and the scene on screen stays.
bool varev_renderer_load_snapshot_bytes(const std::uint8_t* data, std::size_t size);

// State mutex held. Called by the runtime stream and the host entry.
void load_cooked_snapshot_locked(RuntimeAppState& state, const CookedSceneSnapshot& snapshot);

// Keeps the asset caches' entries the snapshot still describes and prunes the
// rest (meshes, sounds and the asset-keyed request bookkeeping). Only called
// for a snapshot that carries asset blobs.
void retain_matching_asset_caches_for_snapshot_locked(RuntimeAppState& state, const CookedSceneSnapshot& snapshot);

// The part of the scene reset a connect performs (before any snapshot).
void reset_scene_state_for_connect_locked(RuntimeAppState& state);

}  // namespace tovel::runtime
