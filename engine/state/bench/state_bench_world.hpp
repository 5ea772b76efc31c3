/*
 * Builds deterministic input, so that runs of different benchmarks work on equal data.
 * make_snapshot yields the cooked scene, and make_capsule turns each cooked entity into a runtime
 * one, copying its identity and authored components and adding states encoded by runtime_state.
 * Bodies are added after the entities because they take their ids from them.
 */
#pragma once

// The large world the state benchmarks share: the snapshot benchmark's 10,000
// crates, plus captured RuntimeTransform,
// RuntimeTransformOverride and AudioSource states; 1,000 physics bodies and
// 100 Lua world values.

#include "engine/core/bench/crate_snapshot.hpp"
#include "engine/core/binary/binary_writer.hpp"
#include "engine/core/scene/component_payloads.hpp"
#include "engine/state/runtime_capsule.hpp"
#include "engine/state/runtime_component_layout.hpp"

#include <string>

namespace tovel::bench {

inline constexpr int kEntities = 10000;
inline constexpr int kBodies = 1000;
inline constexpr int kWorldValues = 100;

inline CookedSceneSnapshot make_snapshot() {
    return make_crate_snapshot(kEntities);
}

// The name must match the type held by value, because a reader chooses the layout from the name
// alone. The version is fixed at 1.
inline RuntimeComponentState runtime_state(const char* name, const RuntimeComponentValue& value) {
    BinaryWriter out;
    write_runtime_component(out, value);
    return {name, 1, std::move(out).take()};
}

inline RuntimeCapsule make_capsule(const CookedSceneSnapshot& snapshot) {
    RuntimeCapsule capsule;
    capsule.runtime_id = "bench";
    capsule.scene_uri = "scenes/crates.usda";
    auto& state = capsule.state;
    state.revision = snapshot.revision;
    state.tick = 1000;
    state.entities.reserve(snapshot.entities.size());
    for (std::size_t i = 0; i < snapshot.entities.size(); ++i) {
        const auto& cooked = snapshot.entities[i];
        const float f = static_cast<float>(i);
        RuntimeEntityState entity;
        entity.id = cooked.entity_id;
        entity.parent = cooked.parent_id;
        entity.path = cooked.entity_path;
        entity.authored_components = cooked.components;
        AudioSource audio;
        audio.asset_id = make_stable_asset_id("sounds/creak.ogg");
        audio.volume = 0.5f;
        // The position depends on the index, so entity 3 sits at {3, 0.5, -3} and no two
        // transforms encode alike.
        const RuntimeTransform transform{{f, 0.5f, -f}, {1, 0, 0, 0}, {1, 1, 1}};
        entity.runtime_components = {
            runtime_state("AudioSource", audio),
            runtime_state("RuntimeTransform", transform),
            runtime_state("RuntimeTransformOverride", RuntimeTransformOverride{transform, true, false, false}),
        };
        state.entities.push_back(std::move(entity));
    }
    // Body i belongs to entity i. The index is unchecked, so the snapshot must hold at least
    // kBodies entities.
    for (int i = 0; i < kBodies; ++i) {
        PhysicsBodyState body;
        body.entity_id = state.entities[static_cast<std::size_t>(i)].id;
        body.transform.translation = {static_cast<float>(i), 1, 0};
        body.linear_velocity = {0, -1, 0};
        body.active = true;
        state.physics_bodies.push_back(body);
    }
    for (int i = 0; i < kWorldValues; ++i) {
        // Gives value_3 the number 1.5, so odd entries have a fraction and even ones are whole.
        state.lua_state.world_values["value_" + std::to_string(i)] = static_cast<double>(i) * 0.5;
    }
    return capsule;
}

}  // namespace tovel::bench
