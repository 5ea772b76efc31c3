/*
 * Turns scene component records into bare byte payloads and back. An encoder appends the fields to
 * a local BinaryWriter and hands over its buffer; the matching decoder starts from a default
 * record and walks a BinaryReader over the caller's span in the same order. Nothing in the bytes
 * names a field, so both functions of a pair must change together, and a new field can go only at
 * the end, behind a more() test. No state is shared between calls, and a failed read leaves by
 * exception, so no half-filled record is returned.
 */
#include "engine/core/scene/component_payloads.hpp"

#include "engine/core/binary/codec_support.hpp"

namespace tovel {

using codec::read_f32s;
using codec::write_f32s;

namespace {

// Every optional trailing field is taken only while bytes remain; one that has
// begun must be complete.
bool more(const BinaryReader& in) { return in.remaining() > 0; }

// The smallest encoded script property: three empty strings.
constexpr std::uint64_t kMinScriptPropertyBytes = 12;

}  // namespace

std::vector<std::byte> encode_name_payload(const Name& value) {
    BinaryWriter out;
    out.write_string(value.value);
    // take() is called on an rvalue: the writer gives up its buffer and is finished, so this stays
    // the last step of an encoder.
    return std::move(out).take();
}

Name decode_name_payload(std::span<const std::byte> payload) {
    BinaryReader in(payload);
    Name result;
    // The name is required, so an empty payload fails here; an empty name still encodes as the
    // four length bytes of its string.
    result.value = in.read_string();
    return result;
}

std::vector<std::byte> encode_script_payload(const Script& value) {
    BinaryWriter out;
    out.write_string(value.module);
    codec::write_count(out, value.properties.size());
    for (const auto& property : value.properties) {
        out.write_string(property.name);
        out.write_string(property.kind);
        out.write_string(property.value);
    }
    return std::move(out).take();
}

// A payload may end after the module name, which gives an empty property list. Once a count has
// begun, that many complete properties must follow.
Script decode_script_payload(std::span<const std::byte> payload) {
    BinaryReader in(payload);
    Script result;
    result.module = in.read_string();
    if (more(in)) {
        const std::uint32_t count = in.read_u32();
        // The count comes from the payload and may be far larger than its data, so the reservation
        // is bounded by what the remaining bytes could hold: with 120 bytes left, at most 10
        // properties fit. The loop still runs to the full count, so an excessive one ends in a
        // failed read.
        result.properties.reserve(codec::bounded_reserve(in, count, kMinScriptPropertyBytes));
        for (std::uint32_t i = 0; i < count; ++i) {
            ScriptProperty property;
            property.name = in.read_string();
            property.kind = in.read_string();
            property.value = in.read_string();
            result.properties.push_back(std::move(property));
        }
    }
    return result;
}

std::vector<std::byte> encode_transform_payload(const Transform& value) {
    BinaryWriter out;
    write_f32s(out, value.translation);
    write_f32s(out, value.rotation);
    write_f32s(out, value.scale);
    return std::move(out).take();
}

Transform decode_transform_payload(std::span<const std::byte> payload) {
    BinaryReader in(payload);
    Transform result;
    read_f32s(in, result.translation);
    read_f32s(in, result.rotation);
    read_f32s(in, result.scale);
    return result;
}

std::vector<std::byte> encode_render_shape_payload(const RenderShape& value) {
    BinaryWriter out;
    out.write_u32(static_cast<std::uint32_t>(value.kind));
    write_f32s(out, value.color);
    write_f32s(out, value.dimensions);
    return std::move(out).take();
}

RenderShape decode_render_shape_payload(std::span<const std::byte> payload) {
    BinaryReader in(payload);
    RenderShape result;
    const std::uint32_t kind = in.read_u32();
    // The raw integer is tested before the cast, so a decoded record holds one of the four
    // declared kinds: 3 gives a cone, 4 gives a cube. A new kind must raise this limit, or it
    // would decode as a cube.
    result.kind = kind > 3 ? RenderShape::Kind::cube : static_cast<RenderShape::Kind>(kind);
    read_f32s(in, result.color);
    read_f32s(in, result.dimensions);
    return result;
}

// The path was added after the proxy dimensions, so it comes last in the
// payload although it comes second in the record.
std::vector<std::byte> encode_mesh_asset_payload(const MeshAsset& value) {
    BinaryWriter out;
    out.write_u64(value.asset_id.value);
    write_f32s(out, value.proxy_dimensions);
    out.write_string(value.asset_path);
    return std::move(out).take();
}

MeshAsset decode_mesh_asset_payload(std::span<const std::byte> payload) {
    BinaryReader in(payload);
    MeshAsset result;
    result.asset_id = StableAssetId{in.read_u64()};
    read_f32s(in, result.proxy_dimensions);
    // A payload of 20 bytes, the id and three floats, ends before this field and leaves the path
    // empty.
    if (more(in)) result.asset_path = in.read_string();
    return result;
}

std::vector<std::byte> encode_mesh_collider_payload(const MeshCollider& value) {
    BinaryWriter out;
    out.write_u64(value.asset_id.value);
    out.write_string(value.asset_path);
    return std::move(out).take();
}

MeshCollider decode_mesh_collider_payload(std::span<const std::byte> payload) {
    BinaryReader in(payload);
    MeshCollider result;
    result.asset_id = StableAssetId{in.read_u64()};
    if (more(in)) result.asset_path = in.read_string();
    return result;
}

// Has the same byte layout as a mesh collider payload, an id and then a path; only the type id
// kept beside the payload tells them apart.
std::vector<std::byte> encode_material_binding_payload(const MaterialBinding& value) {
    BinaryWriter out;
    out.write_u64(value.material_id.value);
    out.write_string(value.material_path);
    return std::move(out).take();
}

MaterialBinding decode_material_binding_payload(std::span<const std::byte> payload) {
    BinaryReader in(payload);
    MaterialBinding result;
    result.material_id = StableAssetId{in.read_u64()};
    if (more(in)) result.material_path = in.read_string();
    return result;
}

std::vector<std::byte> encode_audio_source_payload(const AudioSource& value) {
    BinaryWriter out;
    out.write_u64(value.asset_id.value);
    out.write_f32(value.volume);
    codec::write_bool_u32(out, value.loop);
    codec::write_bool_u32(out, value.autoplay);
    codec::write_bool_u32(out, value.spatial);
    out.write_f32(value.min_distance);
    out.write_f32(value.max_distance);
    return std::move(out).take();
}

// The first 16 bytes, id, volume and loop, are required; the four fields after them are optional
// one by one. A payload of 20 bytes sets autoplay but keeps spatial false and the distances at 1
// and 50. Fields are found by position, so a maximum distance needs the three before it.
AudioSource decode_audio_source_payload(std::span<const std::byte> payload) {
    BinaryReader in(payload);
    AudioSource result;
    result.asset_id = StableAssetId{in.read_u64()};
    result.volume = in.read_f32();
    result.loop = codec::read_bool_u32(in);
    if (more(in)) result.autoplay = codec::read_bool_u32(in);
    if (more(in)) result.spatial = codec::read_bool_u32(in);
    if (more(in)) result.min_distance = in.read_f32();
    if (more(in)) result.max_distance = in.read_f32();
    // Must come after the optional read of autoplay. The record's own default is true, so without
    // this line a source with autoplay off would decode as already playing.
    result.playing = result.autoplay;
    return result;
}

std::vector<std::byte> encode_light_payload(const Light& value) {
    BinaryWriter out;
    out.write_u32(value.kind);
    write_f32s(out, value.color);
    out.write_f32(value.intensity);
    out.write_f32(value.range);
    codec::write_bool_u8(out, value.casts_shadows);
    return std::move(out).take();
}

Light decode_light_payload(std::span<const std::byte> payload) {
    BinaryReader in(payload);
    Light result;
    const std::uint32_t kind = in.read_u32();
    result.kind = kind > 1 ? 0 : kind;
    read_f32s(in, result.color);
    result.intensity = in.read_f32();
    result.range = in.read_f32();
    // This flag takes one byte, not four as in the audio payload; a payload of 24 bytes lacks it
    // and leaves shadows on.
    if (more(in)) result.casts_shadows = codec::read_bool_u8(in);
    return result;
}

std::vector<std::byte> encode_camera_payload(const Camera& value) {
    BinaryWriter out;
    out.write_f32(value.fov_degrees);
    out.write_f32(value.near_clip);
    out.write_f32(value.far_clip);
    codec::write_bool_u8(out, value.primary);
    return std::move(out).take();
}

Camera decode_camera_payload(std::span<const std::byte> payload) {
    BinaryReader in(payload);
    Camera result;
    result.fov_degrees = in.read_f32();
    result.near_clip = in.read_f32();
    result.far_clip = in.read_f32();
    // A payload of 12 bytes has no flag and decodes as a primary camera, the record's default.
    if (more(in)) result.primary = codec::read_bool_u8(in);
    return result;
}

std::vector<std::byte> encode_rigid_body_payload(const RigidBody& value) {
    BinaryWriter out;
    out.write_u32(value.body_type);
    out.write_u32(static_cast<std::uint32_t>(value.collider));
    out.write_f32(value.mass);
    out.write_f32(value.friction);
    out.write_f32(value.restitution);
    out.write_f32(value.gravity_factor);
    write_f32s(out, value.collider_dimensions);
    return std::move(out).take();
}

RigidBody decode_rigid_body_payload(std::span<const std::byte> payload) {
    BinaryReader in(payload);
    RigidBody result;
    const std::uint32_t body_type = in.read_u32();
    // An unknown body type becomes dynamic, not static: 2 stays kinematic, 3 becomes 1.
    result.body_type = body_type > 2 ? 1 : body_type;
    const std::uint32_t collider = in.read_u32();
    result.collider = collider > 4 ? RigidBody::Collider::automatic : static_cast<RigidBody::Collider>(collider);
    result.mass = in.read_f32();
    result.friction = in.read_f32();
    result.restitution = in.read_f32();
    result.gravity_factor = in.read_f32();
    // Each dimension was its own optional field; a payload may hold any prefix.
    for (float& dimension : result.collider_dimensions) {
        // Dimensions not reached stay zero: 24 bytes set none, 28 bytes set the first. A payload
        // of 26 bytes fails, since more() sees two bytes and the float read then needs four.
        if (!more(in)) break;
        dimension = in.read_f32();
    }
    return result;
}

std::vector<std::byte> encode_ping_pong_motion_payload(const PingPongMotion& value) {
    BinaryWriter out;
    out.write_u32(value.axis);
    out.write_f32(value.amplitude);
    out.write_f32(value.speed);
    out.write_f32(value.phase);
    return std::move(out).take();
}

PingPongMotion decode_ping_pong_motion_payload(std::span<const std::byte> payload) {
    BinaryReader in(payload);
    PingPongMotion result;
    result.axis = in.read_u32();
    result.amplitude = in.read_f32();
    result.speed = in.read_f32();
    result.phase = in.read_f32();
    return result;
}

std::vector<std::byte> encode_orbit2d_payload(const Orbit2D& value) {
    BinaryWriter out;
    out.write_f32(value.radius);
    out.write_f32(value.speed);
    out.write_f32(value.phase);
    return std::move(out).take();
}

Orbit2D decode_orbit2d_payload(std::span<const std::byte> payload) {
    BinaryReader in(payload);
    Orbit2D result;
    result.radius = in.read_f32();
    result.speed = in.read_f32();
    result.phase = in.read_f32();
    return result;
}

namespace {

// Spin axes other than X and Y mean Z, on both sides of the codec.
std::uint32_t spin_axis(std::uint32_t axis) { return axis <= 1 ? axis : 2; }

}  // namespace

std::vector<std::byte> encode_spin2d_payload(const Spin2D& value) {
    BinaryWriter out;
    out.write_f32(value.angular_speed);
    // The axis is normalised before writing, so a record with axis 9 writes 2 and comes back with
    // 2, unlike the ping-pong axis, which is written unchanged.
    out.write_u32(spin_axis(value.axis));
    return std::move(out).take();
}

Spin2D decode_spin2d_payload(std::span<const std::byte> payload) {
    BinaryReader in(payload);
    Spin2D result;
    result.angular_speed = in.read_f32();
    // A payload of four bytes has no axis and keeps the default 2, Z.
    if (more(in)) result.axis = spin_axis(in.read_u32());
    return result;
}

std::vector<std::byte> encode_pulse_scale_payload(const PulseScale& value) {
    BinaryWriter out;
    out.write_f32(value.amplitude);
    out.write_f32(value.speed);
    out.write_f32(value.phase);
    return std::move(out).take();
}

PulseScale decode_pulse_scale_payload(std::span<const std::byte> payload) {
    BinaryReader in(payload);
    PulseScale result;
    result.amplitude = in.read_f32();
    result.speed = in.read_f32();
    result.phase = in.read_f32();
    return result;
}

// Only the speed is written. Encoding a record in use drops its runtime_offset, and the decoded
// record starts again from a zero offset.
std::vector<std::byte> encode_keyboard_move2d_payload(const KeyboardMove2D& value) {
    BinaryWriter out;
    out.write_f32(value.speed);
    return std::move(out).take();
}

KeyboardMove2D decode_keyboard_move2d_payload(std::span<const std::byte> payload) {
    BinaryReader in(payload);
    KeyboardMove2D result;
    result.speed = in.read_f32();
    return result;
}

}  // namespace tovel
