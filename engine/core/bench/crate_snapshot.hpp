#pragma once

// The scene of the snapshot benchmarks: crates under /World/Props, each with
// a name, a transform, a mesh, a material binding and a rigid body. The state
// benchmarks build their runtime world from the same entities, so their
// figures compare with the snapshot codec's.

#include "engine/core/scene/component_payloads.hpp"
#include "engine/core/scene/cooked_scene.hpp"

#include <string>

namespace tovel::bench {

inline CookedSceneSnapshot make_crate_snapshot(int entities) {
    CookedSceneSnapshot snapshot;
    snapshot.revision = 42;
    snapshot.entities.reserve(static_cast<std::size_t>(entities));
    for (int i = 0; i < entities; ++i) {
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

}  // namespace tovel::bench
