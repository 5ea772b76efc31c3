#pragma once

// The records the script system exchanges with the world: diagnostics, the
// requests and commands scripts queue, the persistent native state, and the
// physics queries the world lends to scripts for one tick.

#include "engine/core/scene/cooked_scene.hpp"
#include "engine/core/ids/stable_id.hpp"
#include "engine/world/runtime_components.hpp"
#include "engine/world/runtime_registry.hpp"

#include <cstdint>
#include <optional>
#include <string>
#include <unordered_map>
#include <unordered_set>
#include <utility>
#include <variant>
#include <vector>

namespace tovel {

// The world's cooked assets by id.
using LuaAssetTable = std::unordered_map<StableAssetId, CookedAssetBlob>;

// The alternative order is the kind tag of captured state: 0 bool, 1 number,
// 2 string. ORDER MATTERS: captures written by older builds use it.
using LuaValue = std::variant<bool, double, std::string>;

inline constexpr std::uint32_t kLuaDiagnosticWarning = 1;
inline constexpr std::uint32_t kLuaDiagnosticError = 2;

struct LuaScriptDiagnostic {
    std::uint32_t severity = kLuaDiagnosticError;
    std::string module;  // may be empty
    std::string message;
    friend bool operator==(const LuaScriptDiagnostic&, const LuaScriptDiagnostic&) = default;
};

struct LuaEvent {
    std::string name;
    StableEntityId source;  // 0 when none
    StableEntityId target;  // 0 when none
    std::optional<LuaValue> value;
    friend bool operator==(const LuaEvent&, const LuaEvent&) = default;
};

struct LuaSoundRequest {
    StableAssetId asset_id;
    float volume = 1.0f;
    std::string key;  // empty for a one-shot sound
    bool loop = false;
    bool playing = true;
    friend bool operator==(const LuaSoundRequest&, const LuaSoundRequest&) = default;
};

struct LuaAssetRequest {
    StableAssetId asset_id;
    bool preload = true;  // false releases the pin
    friend bool operator==(const LuaAssetRequest&, const LuaAssetRequest&) = default;
};

struct LuaSceneRequest {
    std::string scene_id;
    friend bool operator==(const LuaSceneRequest&, const LuaSceneRequest&) = default;
};

// Entities whose physics or structure the last tick changed. The world
// rebuilds the bodies of spawned, destroyed, rescaled and physics_changed.
struct LuaEntityMutations {
    std::vector<StableEntityId> spawned;
    std::vector<StableEntityId> destroyed;
    std::vector<StableEntityId> rescaled;
    std::vector<StableEntityId> restructured;
    std::vector<StableEntityId> physics_changed;
    [[nodiscard]] bool empty() const {
        return spawned.empty() && destroyed.empty() && rescaled.empty() && restructured.empty() &&
               physics_changed.empty();
    }
};

struct LuaSpawnCommand {
    StableEntityId source{};
    StableEntityId entity{};  // reserved id of the clone of `source`
    std::string path{};
    std::string name{};
    std::optional<StableEntityId> parent{};
    Vec3 position{0.0f, 0.0f, 0.0f};
    Vec3 rotation_degrees{0.0f, 0.0f, 0.0f};
    Vec3 scale{1.0f, 1.0f, 1.0f};
    bool has_position = false;
    bool has_rotation = false;
    bool has_scale = false;
    bool include_children = false;
    bool include_scripts = false;
    float lifetime = 0.0f;
};

struct LuaDestroyCommand {
    StableEntityId entity;
    bool recursive = false;
};

enum class LuaStructuralCommandKind : std::uint32_t {
    set_enabled = 0,
    reparent = 1,
    add_to_group = 2,
    remove_from_group = 3,
};

struct LuaStructuralCommand {
    LuaStructuralCommandKind kind = LuaStructuralCommandKind::set_enabled;
    StableEntityId entity;
    StableEntityId parent;  // 0: none
    std::string group;
    bool flag = false;  // enabled, or preserve the world transform
};

// Kinds of LuaMotionCommand. ORDER MATTERS: the numbers are stable.
enum class LuaMotionKind : std::uint32_t {
    set_transform = 0,
    translate = 1,
    rotate = 2,
    scale_by = 3,
    look_at = 4,
    tween_transform = 5,
    follow = 6,
    spin = 7,
    orbit = 8,
    ping_pong = 9,
    pulse = 10,
    stop_motion = 11,
    destroy_after = 12,
};

struct LuaMotionCommand {
    std::uint32_t kind = 0;
    StableEntityId entity;
    StableEntityId target;
    Vec3 position{0.0f, 0.0f, 0.0f};
    Vec3 rotation_degrees{0.0f, 0.0f, 0.0f};
    Vec3 scale{1.0f, 1.0f, 1.0f};
    Vec3 vector{0.0f, 0.0f, 0.0f};
    Vec3 axis{0.0f, 0.0f, 0.0f};
    Quat rotation{1.0f, 0.0f, 0.0f, 0.0f};
    float first_scalar = 0.0f;
    float second_scalar = 0.0f;
    float third_scalar = 0.0f;
    std::int32_t easing = 0;
    bool has_position = false;
    bool has_rotation = false;
    bool has_scale = false;
    bool first_option = false;
    bool second_option = false;
    bool third_option = false;
    bool has_quaternion = false;
};

struct LuaNativeTimerState {
    double deadline_seconds = 0.0;
    double interval_seconds = 0.0;
    bool repeating = false;
    bool fired = false;
    friend bool operator==(const LuaNativeTimerState&, const LuaNativeTimerState&) = default;
};

using LuaValueMap = std::unordered_map<std::string, LuaValue>;

// Script state that survives capture and restore; Lua variables do not.
struct LuaNativeState {
    LuaValueMap world_values;
    std::unordered_map<StableEntityId, LuaValueMap> entity_values;
    std::unordered_map<std::string, LuaNativeTimerState> timers;
    std::unordered_map<std::string, std::uint32_t> module_random_states;
    std::unordered_map<std::string, double> module_next_update_seconds;
    std::unordered_map<StableEntityId, std::array<float, 2>> input_offsets;
    double elapsed_seconds = 0.0;
    std::uint64_t spawn_counter = 0;
    friend bool operator==(const LuaNativeState&, const LuaNativeState&) = default;
};

struct LuaRaycastHit {
    StableEntityId entity;
    Vec3 position{0.0f, 0.0f, 0.0f};
    Vec3 normal{0.0f, 0.0f, 0.0f};
    float distance = 0.0f;
};

// The world's physics queries, lent to the scripts for one tick. `user` is
// handed back unchanged; any of them may be null.
using LuaGroundQuery = bool (*)(void* user, RuntimeRegistry& registry, StableEntityId entity,
                                float probe_distance);
using LuaRaycastQuery = bool (*)(void* user, RuntimeRegistry& registry, const Vec3& origin,
                                 const Vec3& direction, float max_distance, StableEntityId ignore,
                                 LuaRaycastHit& out_hit);
using LuaBoxSweepQuery = bool (*)(void* user, RuntimeRegistry& registry, const Vec3& centre,
                                  const Vec3& half_extents, const Quat& rotation, const Vec3& displacement,
                                  StableEntityId ignore, LuaRaycastHit& out_hit);
using LuaVelocityQuery = bool (*)(void* user, RuntimeRegistry& registry, StableEntityId entity,
                                  bool angular, Vec3& out_velocity);

struct LuaQuery {
    std::vector<std::string> all;
    std::vector<std::string> any;
    std::vector<std::string> none;
    std::vector<std::string> groups;
    bool include_disabled = false;
};

struct LuaSystemSchedule {
    std::optional<LuaQuery> query;
    double interval_seconds = 0.0;  // 0: every tick
    double next_update_seconds = 0.0;  // 0 until the first run
};

}  // namespace tovel
