/*
 * Pairs a typed component value with its type id and its encoded payload, so a test can write
 * plain structs where a cooked scene holds ComponentRecords. Overload resolution on record_of
 * picks the encoder from the argument's type. The records then go as a list into cooked, which
 * joins them to an entity id, an optional parent and a path. A new overload has to name the same
 * component for the id and for the encoder, because nothing here checks that the two agree.
 */
#pragma once

// Builders for the authored records the world tests feed in.

#include "engine/core/scene/component_payloads.hpp"
#include "engine/core/scene/cooked_scene.hpp"
#include "engine/core/scene/ui_payloads.hpp"

#include <optional>
#include <string>
#include <vector>

namespace tovel::test {

inline ComponentRecord record_of(const Name& v) { return {component_type_id_of<Name>(), encode_name_payload(v)}; }
inline ComponentRecord record_of(const Transform& v) {
    return {component_type_id_of<Transform>(), encode_transform_payload(v)};
}
inline ComponentRecord record_of(const RenderShape& v) {
    return {component_type_id_of<RenderShape>(), encode_render_shape_payload(v)};
}
inline ComponentRecord record_of(const RigidBody& v) {
    return {component_type_id_of<RigidBody>(), encode_rigid_body_payload(v)};
}
inline ComponentRecord record_of(const KeyboardMove2D& v) {
    return {component_type_id_of<KeyboardMove2D>(), encode_keyboard_move2d_payload(v)};
}
inline ComponentRecord record_of(const MeshAsset& v) {
    return {component_type_id_of<MeshAsset>(), encode_mesh_asset_payload(v)};
}
inline ComponentRecord record_of(const MaterialBinding& v) {
    return {component_type_id_of<MaterialBinding>(), encode_material_binding_payload(v)};
}
inline ComponentRecord record_of(const Light& v) { return {component_type_id_of<Light>(), encode_light_payload(v)}; }
inline ComponentRecord record_of(const Camera& v) { return {component_type_id_of<Camera>(), encode_camera_payload(v)}; }
inline ComponentRecord record_of(const AudioSource& v) {
    return {component_type_id_of<AudioSource>(), encode_audio_source_payload(v)};
}
inline ComponentRecord record_of(const UiCanvas& v) {
    return {component_type_id_of<UiCanvas>(), encode_ui_canvas_payload(v)};
}
inline ComponentRecord record_of(const UiLayout& v) {
    return {component_type_id_of<UiLayout>(), encode_ui_layout_payload(v)};
}
inline ComponentRecord record_of(const UiVisual& v) {
    return {component_type_id_of<UiVisual>(), encode_ui_visual_payload(v)};
}
inline ComponentRecord record_of(const UiImage& v) {
    return {component_type_id_of<UiImage>(), encode_ui_image_payload(v)};
}
inline ComponentRecord record_of(const UiText& v) {
    return {component_type_id_of<UiText>(), encode_ui_text_payload(v)};
}
inline ComponentRecord record_of(const UiInteraction& v) {
    return {component_type_id_of<UiInteraction>(), encode_ui_interaction_payload(v)};
}

// Sets the translation only; rotation and scale keep the defaults that Transform declares.
inline Transform transform_at(float x, float y, float z) {
    Transform t;
    t.translation = {x, y, z};
    return t;
}

inline StableEntityId id(std::uint64_t value) { return StableEntityId{value}; }

// Takes the records and the path by value and moves them into the entity, so temporaries built in
// the call are not copied again. Order and duplicates in the list are kept as given.
inline CookedEntity cooked(std::uint64_t entity, std::vector<ComponentRecord> components,
                           std::optional<std::uint64_t> parent = std::nullopt, std::string path = {}) {
    CookedEntity out;
    out.entity_id = StableEntityId{entity};
    // Tests whether a parent was passed, not its value: a parent of 0 is still written to
    // parent_id, while nullopt leaves the field at its default.
    if (parent) {
        out.parent_id = StableEntityId{*parent};
    }
    out.components = std::move(components);
    out.entity_path = std::move(path);
    return out;
}

}  // namespace tovel::test
