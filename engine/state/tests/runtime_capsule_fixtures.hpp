/*
 * Builds the sample capsule that the codec and JSON tests share. The scalars, assets, entities and
 * bodies are the same on each call, while the flag reverses the order in which the Lua maps are
 * filled, so two results differ in insertion order and not in content. The JSON tests compare many
 * of these values literally, so changing one here means changing the expected text there.
 */
#pragma once

// A capsule with every list and map of the format filled, built in either of
// two insertion orders (the encoding must not depend on it).

#include "engine/core/scene/component_payloads.hpp"
#include "engine/core/tests/test_support.hpp"
#include "engine/state/runtime_capsule.hpp"

#include <cstddef>
#include <string>
#include <vector>

namespace tovel::test {

inline CookedAssetBlob sample_asset(std::uint64_t id, std::uint64_t content_hash, std::vector<std::byte> payload) {
    CookedAssetBlob asset;
    asset.asset_id = StableAssetId{id};
    asset.kind = AssetKind::mesh;
    asset.name = "asset " + std::to_string(id);
    asset.content_hash = content_hash;
    // The size must be taken before the next line moves the payload away.
    asset.compressed_size = payload.size();
    asset.compressed_payload = std::move(payload);
    return asset;
}

// Many values differ from their defaults, so a field lost in a round trip shows up as a
// difference.
inline RuntimeCapsule filled_capsule(bool reversed_insertion = false) {
    RuntimeCapsule capsule;
    capsule.id = "sha256:00";
    capsule.runtime_id = "runtime";
    capsule.runtime_instance_id = "instance";
    capsule.project_id = "project";
    capsule.workspace = "main";
    capsule.scene_uri = "scenes/level.usda";
    capsule.build_id = "vorn-engine-0.1.1";
    capsule.platform = "linux-x86_64";
    capsule.created_at = "2026-01-02T03:04:05Z";
    auto& state = capsule.state;
    state.revision = 12;
    state.tick = 340;
    state.elapsed_seconds = 5.75;
    state.physics_accumulator_seconds = 0.004;
    state.simulation_enabled = true;
    state.runtime_paused = true;
    state.world_settings.ambient_occlusion_enabled = true;
    // Lies within the decoder's range of 0 to 3. A larger value would be clamped and the round
    // trip would no longer compare equal.
    state.world_settings.ambient_occlusion_strength = 2.5f;
    state.input.keyboard_axis = {1, -1};
    state.input.look_delta = {0.5f, 0.25f};
    state.input.tilt = {0.1f, 0.2f, 0.3f};
    state.input.tap_count = 2;
    state.input.primary_down = true;
    state.input.secondary_released = true;
    state.input.touch_active = true;
    state.assets.push_back(sample_asset(7, 70, bytes_of({1, 2, 3})));
    // An asset with an empty payload, next to one with three bytes.
    state.assets.push_back(sample_asset(8, 80, {}));

    RuntimeEntityState root;
    root.id = StableEntityId{100};
    root.path = "/World";
    root.authored_components.push_back({component_type_id_of<Name>(), encode_name_payload({"World"})});
    RuntimeEntityState child;
    child.id = StableEntityId{101};
    // Refers to the root's id, so the pair covers an entity with a parent and one without.
    child.parent = StableEntityId{100};
    child.path = "/World/Child";
    child.authored_components.push_back({StableComponentTypeId{5}, bytes_of({9})});
    // The four bytes are the little-endian float 0x3f800000, which is 1.0.
    child.runtime_components.push_back({"RuntimeLifetime", 1, bytes_of({0, 0, 0x80, 0x3f})});
    child.runtime_components.push_back({"RuntimeTag", 1, {}});
    state.entities = {root, child};

    auto& lua = state.lua_state;
    lua.elapsed_seconds = 5.5;
    lua.spawn_counter = 3;
    // Numbers, booleans and a string are mixed, and the list is unsorted. The capital B sorts
    // before the lowercase a when bytes are compared, which the JSON test relies on.
    const std::vector<std::pair<std::string, LuaValue>> values = {
        {"score", 10.0}, {"alive", true}, {"name", std::string("hero")}, {"B", false}, {"a", 0.5}};
    const std::vector<std::string> modules = {"enemy", "door", "player"};
    // Visits a list forwards or backwards depending on the flag. Filling the maps through it is
    // what makes the two insertion orders differ.
    auto each = [&](const auto& list, auto visit) {
        if (reversed_insertion) {
            for (auto it = list.rbegin(); it != list.rend(); ++it) visit(*it);
        } else {
            for (const auto& item : list) visit(item);
        }
    };
    each(values, [&](const auto& v) { lua.world_values.emplace(v.first, v.second); });
    // Out of numeric order on purpose of the ordering checks, and the last id is the largest
    // 64-bit value, which a double cannot hold exactly.
    const std::vector<std::uint64_t> ids = {300, 200, 0xffffffffffffffffull};
    each(ids, [&](std::uint64_t id) {
        // The subscript creates the entity's map on the first value and finds it again for the
        // others.
        each(values, [&](const auto& v) { lua.entity_values[StableEntityId{id}].emplace(v.first, v.second); });
        // The remainders tell the entries apart: 300 gives 6, 200 gives 4 and the largest id gives
        // 1.
        lua.input_offsets[StableEntityId{id}] = {static_cast<float>(id % 7), 1.0f};
    });
    each(modules, [&](const std::string& m) {
        lua.timers[m + ".tick"] = {1.5, 0.5, true, false};
        // The name length serves as a distinct value for each module: enemy 5, door 4, player 6.
        // The next line scales it to 1.25, 1 and 1.5 seconds.
        lua.module_random_states[m] = static_cast<std::uint32_t>(m.size());
        lua.module_next_update_seconds[m] = 0.25 * static_cast<double>(m.size());
    });

    PhysicsBodyState body;
    body.entity_id = StableEntityId{101};
    body.transform.translation = {1, 2, 3};
    body.linear_velocity = {0, -9.8f, 0};
    body.active = true;
    // One body with values and one left at its defaults.
    state.physics_bodies = {body, PhysicsBodyState{}};
    return capsule;
}

}  // namespace tovel::test
