/*
 * Builds a small fixed scene in code and hands it out either as a snapshot or as encoded bytes.
 * Small helpers turn plain numbers into component values, encode each one and pair the bytes with
 * the type id; entity then gathers the records under a path and derives the id from it. Each call
 * builds the snapshot anew from constants, with no shared state.
 */
#include "apps/player/sample/hello_world_sample.hpp"

#include "engine/core/scene/component_payloads.hpp"
#include "engine/core/scene/cooked_scene_payloads.hpp"

#include <numbers>

namespace tovel::runtime {
namespace {

constexpr float kDegrees = std::numbers::pi_v<float> / 180.0f;

// T is deduced from both arguments, so an encoder for another component type does not compile, and
// the type id always belongs to the type that was encoded.
template <class T>
ComponentRecord record(const T& value, std::vector<std::byte> (*encode)(const T&)) {
    return {component_type_id_of<T>(), encode(value)};
}

// Angles are given in degrees for easy reading and stored in radians: the sun's -50 becomes about
// -0.873. Leaving them out means no rotation.
ComponentRecord transform(std::array<float, 3> translation, std::array<float, 3> rotation_degrees = {0, 0, 0}) {
    Transform value;
    value.translation = translation;
    for (int i = 0; i < 3; ++i) value.rotation[i] = rotation_degrees[i] * kDegrees;
    return record(value, encode_transform_payload);
}

ComponentRecord shape(RenderShape::Kind kind, std::array<float, 3> color, std::array<float, 3> dimensions) {
    RenderShape value;
    value.kind = kind;
    // Colours are given as three channels; the fourth is fixed at 1.
    value.color = {color[0], color[1], color[2], 1.0f};
    value.dimensions = dimensions;
    return record(value, encode_render_shape_payload);
}

// The path has to be set before the id, which is computed from it alone. Names must therefore
// differ: two equal ones would give the same path and the same id.
CookedEntity entity(const std::string& name, std::vector<ComponentRecord> components) {
    CookedEntity result;
    result.entity_path = "/World/" + name;
    result.entity_id = make_stable_entity_id(result.entity_path);
    // The name record goes in front, ahead of the components the caller listed, so callers do not
    // pass one themselves.
    components.insert(components.begin(), record(Name{name}, encode_name_payload));
    result.components = std::move(components);
    return result;
}

}  // namespace

CookedSceneSnapshot hello_world_sample_snapshot() {
    using Kind = RenderShape::Kind;
    CookedSceneSnapshot snapshot;
    snapshot.revision = 1;
    // The heights fit together if shapes are centred on their translation: the floor is 0.2 thick
    // at -0.1, so its top is at 0. The red cube, sphere and cylinder sit at half their height, for
    // example 0.6 for 1.2, and rest on it. The spinner at 0.8 with height 1.1 clears it by 0.25.
    snapshot.entities.push_back(entity("Floor", {transform({0, -0.1f, 0}),
                                                 shape(Kind::cube, {0.45f, 0.47f, 0.5f}, {12, 0.2f, 12})}));
    snapshot.entities.push_back(
        entity("RedCube", {transform({-2.2f, 0.5f, 0}), shape(Kind::cube, {0.85f, 0.2f, 0.15f}, {1, 1, 1})}));
    snapshot.entities.push_back(entity(
        "BlueSphere", {transform({0, 0.6f, -1.5f}), shape(Kind::sphere, {0.2f, 0.45f, 0.9f}, {1.2f, 1.2f, 1.2f})}));
    snapshot.entities.push_back(entity(
        "GreenCylinder", {transform({0.2f, 0.5f, 1.6f}), shape(Kind::cylinder, {0.25f, 0.75f, 0.3f}, {0.8f, 1, 0.8f})}));
    Spin2D spin;
    // At this rate a full turn takes four seconds.
    spin.angular_speed = 0.25f;  // turns per second
    spin.axis = 1;
    snapshot.entities.push_back(entity("Spinner", {transform({2.2f, 0.8f, 0}),
                                                   shape(Kind::cube, {0.95f, 0.65f, 0.15f}, {1.1f, 1.1f, 1.1f}),
                                                   record(spin, encode_spin2d_payload)}));
    Light sun;
    sun.kind = 1;
    sun.color = {1.0f, 0.96f, 0.9f};
    sun.intensity = 2.5f;
    snapshot.entities.push_back(entity("Sun", {transform({0, 6, 0}, {-50, 30, 0}), record(sun, encode_light_payload)}));
    Camera camera;
    // A 35 mm focal length on the 20.955 mm aperture USD assumes.
    camera.fov_degrees = 33.4f;
    camera.near_clip = 0.1f;
    camera.far_clip = 200.0f;
    camera.primary = true;
    snapshot.entities.push_back(
        entity("MainCamera", {transform({0, 3, 9}, {-15, 0, 0}), record(camera, encode_camera_payload)}));
    return snapshot;
}

std::vector<std::byte> hello_world_sample_snapshot_bytes() { return encode_snapshot(hello_world_sample_snapshot()); }

}  // namespace tovel::runtime
