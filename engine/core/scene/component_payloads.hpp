#pragma once

// The authored component records an entity carries, and the codecs between
// each record and the opaque payload of its ComponentRecord.
//
// Payloads have no header: a record's fields in a fixed order. Newer fields
// are appended at the end and are optional, so a decoder takes them only
// while bytes remain and keeps the record's default otherwise; that is how
// payloads written before a field existed stay readable. Bytes after the last
// known field are ignored. Enumerations out of range decode as the kind's
// default; nothing else is clamped, floats keep their exact bits.
//
// A payload cut inside a field fails with "cooked binary read exceeded buffer";
// callers treat that as the failure of this one component only.
//
// Each record names its component type (`type_name`); its type id is
// make_component_type_id(type_name).

#include "engine/core/ids/stable_id.hpp"

#include <array>
#include <cstddef>
#include <cstdint>
#include <span>
#include <string>
#include <string_view>
#include <vector>

namespace tovel {

struct Name {
    static constexpr std::string_view type_name = "Name";
    std::string value;
};

struct ScriptProperty {
    std::string name;
    std::string kind;  // "number", "bool" or "string"
    std::string value;  // the value as text, whatever the kind
};

struct Script {
    static constexpr std::string_view type_name = "Script";
    std::string module;
    std::vector<ScriptProperty> properties;
};

// Local to the parent entity. Rotation is Euler radians about X, Y and Z.
struct Transform {
    static constexpr std::string_view type_name = "Transform";
    std::array<float, 3> translation{0.0f, 0.0f, 0.0f};
    std::array<float, 3> rotation{0.0f, 0.0f, 0.0f};
    std::array<float, 3> scale{1.0f, 1.0f, 1.0f};
};

struct RenderShape {
    static constexpr std::string_view type_name = "RenderShape";
    enum class Kind : std::uint32_t { cube = 0, sphere = 1, cylinder = 2, cone = 3 };
    Kind kind = Kind::cube;
    std::array<float, 4> color{1.0f, 1.0f, 1.0f, 1.0f};
    std::array<float, 3> dimensions{1.0f, 1.0f, 1.0f};
};

struct MeshAsset {
    static constexpr std::string_view type_name = "MeshAsset";
    StableAssetId asset_id;
    std::string asset_path;
    std::array<float, 3> proxy_dimensions{0.0f, 0.0f, 0.0f};
};

struct MeshCollider {
    static constexpr std::string_view type_name = "MeshCollider";
    StableAssetId asset_id;
    std::string asset_path;
};

struct MaterialBinding {
    static constexpr std::string_view type_name = "MaterialBinding";
    StableAssetId material_id;
    std::string material_path;
};

struct AudioSource {
    static constexpr std::string_view type_name = "AudioSource";
    StableAssetId asset_id;
    float volume = 1.0f;
    bool loop = false;
    bool autoplay = true;
    bool playing = true;  // runtime state, never in the payload; decodes as `autoplay`
    bool spatial = false;
    float min_distance = 1.0f;
    float max_distance = 50.0f;
};

struct Light {
    static constexpr std::string_view type_name = "Light";
    std::uint32_t kind = 0;  // 0 sphere, 1 distant
    std::array<float, 3> color{1.0f, 1.0f, 1.0f};
    float intensity = 1.0f;
    float range = 0.0f;
    bool casts_shadows = true;
};

struct Camera {
    static constexpr std::string_view type_name = "Camera";
    float fov_degrees = 0.0f;
    float near_clip = 0.0f;
    float far_clip = 0.0f;
    bool primary = true;
};

struct RigidBody {
    static constexpr std::string_view type_name = "RigidBody";
    // `automatic` fits the collider to the entity's shape or mesh.
    enum class Collider : std::uint32_t { automatic = 0, box = 1, sphere = 2, cylinder = 3, capsule = 4 };
    std::uint32_t body_type = 1;  // 0 static, 1 dynamic, 2 kinematic
    Collider collider = Collider::automatic;
    float mass = 0.0f;
    float friction = 0.0f;
    float restitution = 0.0f;
    float gravity_factor = 0.0f;
    std::array<float, 3> collider_dimensions{0.0f, 0.0f, 0.0f};
};

struct PingPongMotion {
    static constexpr std::string_view type_name = "PingPongMotion";
    std::uint32_t axis = 0;  // 0 X, 1 Y, 2 Z; other values are kept as they are
    float amplitude = 0.0f;
    float speed = 0.0f;
    float phase = 0.0f;
};

struct Orbit2D {
    static constexpr std::string_view type_name = "Orbit2D";
    float radius = 0.0f;
    float speed = 0.0f;
    float phase = 0.0f;
};

struct Spin2D {
    static constexpr std::string_view type_name = "Spin2D";
    float angular_speed = 0.0f;
    std::uint32_t axis = 2;  // 0 X, 1 Y, 2 Z
};

struct PulseScale {
    static constexpr std::string_view type_name = "PulseScale";
    float amplitude = 0.0f;
    float speed = 0.0f;
    float phase = 0.0f;
};

struct KeyboardMove2D {
    static constexpr std::string_view type_name = "KeyboardMove2D";
    float speed = 0.0f;
    std::array<float, 2> runtime_offset{0.0f, 0.0f};  // runtime state, never in the payload
};

// The component type id of a record type: make_component_type_id(T::type_name).
template <class T>
[[nodiscard]] constexpr StableComponentTypeId component_type_id_of() {
    return make_component_type_id(T::type_name);
}

[[nodiscard]] std::vector<std::byte> encode_name_payload(const Name& value);
[[nodiscard]] Name decode_name_payload(std::span<const std::byte> payload);
[[nodiscard]] std::vector<std::byte> encode_script_payload(const Script& value);
[[nodiscard]] Script decode_script_payload(std::span<const std::byte> payload);
[[nodiscard]] std::vector<std::byte> encode_transform_payload(const Transform& value);
[[nodiscard]] Transform decode_transform_payload(std::span<const std::byte> payload);
[[nodiscard]] std::vector<std::byte> encode_render_shape_payload(const RenderShape& value);
[[nodiscard]] RenderShape decode_render_shape_payload(std::span<const std::byte> payload);
[[nodiscard]] std::vector<std::byte> encode_mesh_asset_payload(const MeshAsset& value);
[[nodiscard]] MeshAsset decode_mesh_asset_payload(std::span<const std::byte> payload);
[[nodiscard]] std::vector<std::byte> encode_mesh_collider_payload(const MeshCollider& value);
[[nodiscard]] MeshCollider decode_mesh_collider_payload(std::span<const std::byte> payload);
[[nodiscard]] std::vector<std::byte> encode_material_binding_payload(const MaterialBinding& value);
[[nodiscard]] MaterialBinding decode_material_binding_payload(std::span<const std::byte> payload);
[[nodiscard]] std::vector<std::byte> encode_audio_source_payload(const AudioSource& value);
[[nodiscard]] AudioSource decode_audio_source_payload(std::span<const std::byte> payload);
[[nodiscard]] std::vector<std::byte> encode_light_payload(const Light& value);
[[nodiscard]] Light decode_light_payload(std::span<const std::byte> payload);
[[nodiscard]] std::vector<std::byte> encode_camera_payload(const Camera& value);
[[nodiscard]] Camera decode_camera_payload(std::span<const std::byte> payload);
[[nodiscard]] std::vector<std::byte> encode_rigid_body_payload(const RigidBody& value);
[[nodiscard]] RigidBody decode_rigid_body_payload(std::span<const std::byte> payload);
[[nodiscard]] std::vector<std::byte> encode_ping_pong_motion_payload(const PingPongMotion& value);
[[nodiscard]] PingPongMotion decode_ping_pong_motion_payload(std::span<const std::byte> payload);
[[nodiscard]] std::vector<std::byte> encode_orbit2d_payload(const Orbit2D& value);
[[nodiscard]] Orbit2D decode_orbit2d_payload(std::span<const std::byte> payload);
[[nodiscard]] std::vector<std::byte> encode_spin2d_payload(const Spin2D& value);
[[nodiscard]] Spin2D decode_spin2d_payload(std::span<const std::byte> payload);
[[nodiscard]] std::vector<std::byte> encode_pulse_scale_payload(const PulseScale& value);
[[nodiscard]] PulseScale decode_pulse_scale_payload(std::span<const std::byte> payload);
[[nodiscard]] std::vector<std::byte> encode_keyboard_move2d_payload(const KeyboardMove2D& value);
[[nodiscard]] KeyboardMove2D decode_keyboard_move2d_payload(std::span<const std::byte> payload);

}  // namespace tovel
