#pragma once

// A running world's state at one tick (RuntimeStateFrame) and the capsule
// that tags it with who captured it, where and when. Both are plain values
// that own everything they hold; runtime_capsule_codec.hpp gives their bytes.

#include "engine/core/scene/cooked_scene.hpp"
#include "engine/scripting/lua_script_types.hpp"
#include "engine/state/runtime_component_state.hpp"
#include "engine/world/physics_system.hpp"
#include "engine/world/runtime_input_frame.hpp"

#include <cstdint>
#include <string>
#include <vector>

namespace tovel {

// The format version capsules are written in; decoding also reads 1 and 2.
inline constexpr std::uint32_t kRuntimeCapsuleFormatVersion = 3;

struct RuntimeStateFrame {
    // Not stored in the bytes: decoding sets it to the capsule's version.
    std::uint32_t format_version = kRuntimeCapsuleFormatVersion;
    std::uint64_t revision = 0;
    std::uint64_t tick = 0;
    double elapsed_seconds = 0.0;
    // Frame time not yet consumed by fixed physics steps; the world keeps it
    // as f32 and widens it here.
    double physics_accumulator_seconds = 0.0;
    bool simulation_enabled = true;
    bool runtime_paused = false;
    WorldSettings world_settings;
    RuntimeInputFrame input;
    // With or without payload bytes, depending on how they were captured.
    std::vector<CookedAssetBlob> assets;
    std::vector<RuntimeEntityState> entities;
    LuaNativeState lua_state;
    std::vector<PhysicsBodyState> physics_bodies;
};

struct RuntimeCapsule {
    std::uint32_t format_version = kRuntimeCapsuleFormatVersion;
    // sha256_content_key of the encoding made while `id` was still empty.
    std::string id;
    std::string runtime_id;
    std::string runtime_instance_id;
    std::string project_id;
    std::string workspace;
    std::string scene_uri;
    std::string build_id;
    std::string platform;
    std::string created_at;
    RuntimeStateFrame state;
};

}  // namespace tovel
