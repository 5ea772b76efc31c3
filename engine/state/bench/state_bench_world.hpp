#pragma once

// The large world the state benchmarks share: 10,000 entities, each with a
// name, a transform, a mesh, a material binding and a rigid body (the cooked
// snapshot benchmark's entities), plus captured RuntimeTransform,
// RuntimeTransformOverride and AudioSource states; 1,000 physics bodies and
// 100 Lua world values.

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
    CookedSceneSnapshot snapshot;
    snapshot.revision = 42;
    snapshot.entities.reserve(kEntities);
    for (int i = 0; i < kEntities; ++i) {
        const std::string path = "/World/Props/Crate_" + std::to_string(i);
        const std::string mesh_path = "meshes/crate_" + std::to_string(i % 50) + ".fbx";
        const std::string material_path = "/World/Looks/Material_" + std::to_string(i % 20);
        CookedEntity entity;
        entity.entity_id = make_stable_entity_id(path);
        if (i > 0) entity.parent_id = make_stable_entity_id("/World/Props");
        entity.entity_path = path;
        const float f = static_cast<float>(i);
        RigidBody body;
        body.mass = 1.0f + f * 0.01f;
        body.friction = 0.5f;
        body.collider_dimensions = {1, 1, 1};
        entity.components = {
            {component_type_id_of<Name>(), encode_name_payload({"Crate_" + std::to_string(i)})},
            {component_type_id_of<Transform>(), encode_transform_payload({{f, 0.5f, -f}, {0, f * 0.1f, 0}, {1, 1, 1}})},
            {component_type_id_of<MeshAsset>(),
             encode_mesh_asset_payload({make_stable_asset_id(mesh_path), mesh_path, {1, 1, 1}})},
            {component_type_id_of<MaterialBinding>(),
             encode_material_binding_payload({make_stable_asset_id(material_path), material_path})},
            {component_type_id_of<RigidBody>(), encode_rigid_body_payload(body)},
        };
        snapshot.entities.push_back(std::move(entity));
    }
    return snapshot;
}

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
        const RuntimeTransform transform{{f, 0.5f, -f}, {1, 0, 0, 0}, {1, 1, 1}};
        entity.runtime_components = {
            runtime_state("AudioSource", audio),
            runtime_state("RuntimeTransform", transform),
            runtime_state("RuntimeTransformOverride", RuntimeTransformOverride{transform, true, false, false}),
        };
        state.entities.push_back(std::move(entity));
    }
    for (int i = 0; i < kBodies; ++i) {
        PhysicsBodyState body;
        body.entity_id = state.entities[static_cast<std::size_t>(i)].id;
        body.transform.translation = {static_cast<float>(i), 1, 0};
        body.linear_velocity = {0, -1, 0};
        body.active = true;
        state.physics_bodies.push_back(body);
    }
    for (int i = 0; i < kWorldValues; ++i) {
        state.lua_state.world_values["value_" + std::to_string(i)] = static_cast<double>(i) * 0.5;
    }
    return capsule;
}

}  // namespace tovel::bench
