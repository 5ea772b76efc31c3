/*
 * Turns each runtime component value into bytes and back through paired `write` and `read`
 * overloads, one pair per alternative of RuntimeComponentValue. Writing starts from the variant,
 * where std::visit picks the overload by the held type. Reading starts from an index, which
 * runtime_component_index can supply from a name, and builds the matching alternative before
 * filling it. The bytes name neither a type nor a field, so the two halves of a pair must list the
 * same fields in the same order and width. Where a layout may be shorter, its reader looks at the
 * bytes remaining.
 */
#include "engine/state/runtime_component_layout.hpp"

#include "engine/core/binary/codec_support.hpp"

#include <algorithm>
#include <utility>

namespace tovel {

namespace {

using codec::write_f32s;

// The length comes from the template argument and is not stored in the bytes: read_float_array<2>
// consumes 8 bytes, read_float_array<4> consumes 16. Asking for a different N than the writer's
// array has would shift every field after it.
template <std::size_t N>
std::array<float, N> read_float_array(BinaryReader& in) {
    std::array<float, N> values{};
    codec::read_f32s(in, values);
    return values;
}

void write_bool(BinaryWriter& out, bool value) {
    codec::write_bool_u8(out, value);
}

bool read_bool(BinaryReader& in) {
    return codec::read_bool_u8(in);
}

// Takes three bytes, element 0 first. This matches the per-axis loops of the RuntimePhysicsControl
// writer and the three separate flag writes of RuntimeTransformOverride.
std::array<bool, 3> read_bool_array(BinaryReader& in) {
    std::array<bool, 3> values{};
    for (bool& v : values) v = read_bool(in);
    return values;
}

// Gives the transform the same overload name as the other types, so that std::visit and the index
// fold can reach it. The bytes stay identical to those of a transform nested in an override or a
// tween.
void write(BinaryWriter& out, const RuntimeTransform& v) {
    write_runtime_transform(out, v);
}
void read(BinaryReader& in, RuntimeTransform& v) {
    v = read_runtime_transform(in);
}

// These three types have no bytes; that the component is present is all there is to record. The
// empty overloads are still needed, because the visitor and the fold are compiled for every
// alternative.
void write(BinaryWriter&, const RuntimeTag&) {}
void read(BinaryReader&, RuntimeTag&) {}
void write(BinaryWriter&, const RuntimeDisabled&) {}
void read(BinaryReader&, RuntimeDisabled&) {}
void write(BinaryWriter&, const RuntimeDisabledInHierarchy&) {}
void read(BinaryReader&, RuntimeDisabledInHierarchy&) {}

// The id is written even when hadOriginalParent is false, which keeps the layout at a fixed 9
// bytes.
void write(BinaryWriter& out, const RuntimeParentOverride& v) {
    out.write_u64(v.originalParent.value);
    write_bool(out, v.hadOriginalParent);
}
void read(BinaryReader& in, RuntimeParentOverride& v) {
    v.originalParent = StableEntityId{in.read_u64()};
    v.hadOriginalParent = read_bool(in);
}

// The count goes first, then the names in their stored order. The groups "a" and "bc" take 4 + (4
// + 1) + (4 + 2) = 15 bytes.
void write(BinaryWriter& out, const RuntimeGroups& v) {
    out.write_u32(static_cast<std::uint32_t>(v.values.size()));
    for (const auto& name : v.values) out.write_string(name);
}
// Appends without clearing, so it relies on the newly built component that read_indexed passes in.
void read(BinaryReader& in, RuntimeGroups& v) {
    const std::uint32_t count = in.read_u32();
    // Each name needs at least its length prefix, so the remaining bytes bound the count.
    v.values.reserve(codec::bounded_reserve(in, count, 4));
    // Runs to the stored count, not to the reserved one, so a count larger than the data ends in
    // the reader's overrun error.
    for (std::uint32_t i = 0; i < count; ++i) v.values.push_back(in.read_string());
}

void write(BinaryWriter& out, const AudioSource& v) {
    out.write_u64(v.asset_id.value);
    out.write_f32(v.volume);
    write_bool(out, v.loop);
    write_bool(out, v.autoplay);
    write_bool(out, v.playing);
}
// Assigns just the 15 carried bytes' worth of fields. Anything else in AudioSource stays as its
// construction left it and does not come back from a capture.
void read(BinaryReader& in, AudioSource& v) {
    v.asset_id = StableAssetId{in.read_u64()};
    v.volume = in.read_f32();
    v.loop = read_bool(in);
    v.autoplay = read_bool(in);
    v.playing = read_bool(in);
}

// Three groups in a row: 18 bytes of base playback, the clip and transition fields (40 bytes when
// both names are empty), and 18 bytes of clip ranges. The reader may stop only between groups, so
// a new field belongs after the last group, behind its own remaining-bytes test.
void write(BinaryWriter& out, const AnimationPlayback& v) {
    out.write_u32(v.range[0]);
    out.write_u32(v.range[1]);
    out.write_f32(v.framesPerSecond);
    out.write_f32(v.elapsed);
    write_bool(out, v.loop);
    write_bool(out, v.playing);
    out.write_string(v.clip_name);
    out.write_string(v.fading_clip_name);
    out.write_u64(v.clip_id);
    out.write_u64(v.fading_clip_id);
    out.write_f32(v.fading_elapsed);
    out.write_f32(v.fade_elapsed);
    out.write_f32(v.fade_seconds);
    out.write_f32(v.speed);
    write_bool(out, v.clip_range_active);
    out.write_u32(v.clip_range[0]);
    out.write_u32(v.clip_range[1]);
    write_bool(out, v.fading_clip_range_active);
    out.write_u32(v.fading_clip_range[0]);
    out.write_u32(v.fading_clip_range[1]);
}
void read(BinaryReader& in, AnimationPlayback& v) {
    v.range[0] = in.read_u32();
    v.range[1] = in.read_u32();
    v.framesPerSecond = in.read_f32();
    v.elapsed = in.read_f32();
    v.loop = read_bool(in);
    v.playing = read_bool(in);
    // States written before clips and transitions existed end here.
    if (in.remaining() == 0) return;
    v.clip_name = in.read_string();
    v.fading_clip_name = in.read_string();
    v.clip_id = in.read_u64();
    v.fading_clip_id = in.read_u64();
    v.fading_elapsed = in.read_f32();
    v.fade_elapsed = in.read_f32();
    v.fade_seconds = in.read_f32();
    v.speed = in.read_f32();
    // A state may also end here, leaving the clip ranges at their defaults. A single further byte
    // commits the reader to the whole 18-byte group, and a shorter remainder runs into the overrun
    // error.
    if (in.remaining() == 0) return;
    v.clip_range_active = read_bool(in);
    v.clip_range[0] = in.read_u32();
    v.clip_range[1] = in.read_u32();
    v.fading_clip_range_active = read_bool(in);
    v.fading_clip_range[0] = in.read_u32();
    v.fading_clip_range[1] = in.read_u32();
}

// A fixed 101 bytes. Offset and scale store an elapsed time and a duration for each of their two
// elements, while rotation has one of each. The reader has no early exit, so all the fields must
// be there.
void write(BinaryWriter& out, const RuntimeUvAnimation& v) {
    write_f32s(out, v.offset);
    write_f32s(out, v.scale);
    out.write_f32(v.rotationRadians);
    write_f32s(out, v.from_offset);
    write_f32s(out, v.from_scale);
    out.write_f32(v.from_rotation);
    write_f32s(out, v.to_offset);
    write_f32s(out, v.to_scale);
    out.write_f32(v.to_rotation);
    write_f32s(out, v.offset_elapsed);
    write_f32s(out, v.offset_duration);
    write_f32s(out, v.scale_elapsed);
    write_f32s(out, v.scale_duration);
    out.write_f32(v.rotation_elapsed);
    out.write_f32(v.rotation_duration);
    write_bool(out, v.playing);
}
void read(BinaryReader& in, RuntimeUvAnimation& v) {
    v.offset = read_float_array<2>(in);
    v.scale = read_float_array<2>(in);
    v.rotationRadians = in.read_f32();
    v.from_offset = read_float_array<2>(in);
    v.from_scale = read_float_array<2>(in);
    v.from_rotation = in.read_f32();
    v.to_offset = read_float_array<2>(in);
    v.to_scale = read_float_array<2>(in);
    v.to_rotation = in.read_f32();
    v.offset_elapsed = read_float_array<2>(in);
    v.offset_duration = read_float_array<2>(in);
    v.scale_elapsed = read_float_array<2>(in);
    v.scale_duration = read_float_array<2>(in);
    v.rotation_elapsed = in.read_f32();
    v.rotation_duration = in.read_f32();
    v.playing = read_bool(in);
}

void write(BinaryWriter& out, const KeyboardMove2D& v) {
    out.write_f32(v.speed);
    write_f32s(out, v.runtime_offset);
}
void read(BinaryReader& in, KeyboardMove2D& v) {
    v.speed = in.read_f32();
    v.runtime_offset = read_float_array<2>(in);
}

// Values are written whether or not their flag is set, so the layout is always 86 bytes and no
// flag decides what follows it. Each flag or flag triple comes directly after the value it belongs
// to.
void write(BinaryWriter& out, const RuntimePhysicsControl& v) {
    write_f32s(out, v.linear_velocity);
    for (bool b : v.controlled_axes) write_bool(out, b);
    write_f32s(out, v.angular_velocity);
    for (bool b : v.controlled_angular_axes) write_bool(out, b);
    write_f32s(out, v.linear_impulse);
    write_bool(out, v.has_linear_impulse);
    write_f32s(out, v.angular_impulse);
    write_bool(out, v.has_angular_impulse);
    write_f32s(out, v.target_position);
    write_bool(out, v.has_target_position);
    write_f32s(out, v.target_rotation);
    write_bool(out, v.has_target_rotation);
}
void read(BinaryReader& in, RuntimePhysicsControl& v) {
    v.linear_velocity = read_float_array<3>(in);
    v.controlled_axes = read_bool_array(in);
    v.angular_velocity = read_float_array<3>(in);
    v.controlled_angular_axes = read_bool_array(in);
    v.linear_impulse = read_float_array<3>(in);
    v.has_linear_impulse = read_bool(in);
    v.angular_impulse = read_float_array<3>(in);
    v.has_angular_impulse = read_bool(in);
    v.target_position = read_float_array<3>(in);
    v.has_target_position = read_bool(in);
    v.target_rotation = read_float_array<4>(in);
    v.has_target_rotation = read_bool(in);
}

void write(BinaryWriter& out, const RuntimeTransformOverride& v) {
    write_runtime_transform(out, v.transform);
    write_bool(out, v.has_translation);
    write_bool(out, v.has_rotation);
    write_bool(out, v.has_scale);
}
void read(BinaryReader& in, RuntimeTransformOverride& v) {
    v.transform = read_runtime_transform(in);
    // The 40-byte form has no flags: it always overrode every channel. Fewer
    // than three further bytes are not flags either; the caller sees them as
    // trailing bytes.
    if (in.remaining() < 3) {
        v.has_translation = v.has_rotation = v.has_scale = true;
        return;
    }
    // At least three bytes remain here, so the flags are read as one group. A 43-byte state ends
    // exactly after them; a 41-byte one has taken the branch above with one byte left over.
    const auto flags = read_bool_array(in);
    v.has_translation = flags[0];
    v.has_rotation = flags[1];
    v.has_scale = flags[2];
}

// Always 95 bytes: two 40-byte transforms, two floats, the easing and three flags.
void write(BinaryWriter& out, const RuntimeTransformTween& v) {
    write_runtime_transform(out, v.from);
    write_runtime_transform(out, v.to);
    out.write_f32(v.elapsed);
    out.write_f32(v.duration);
    out.write_u32(static_cast<std::uint32_t>(v.easing));
    write_bool(out, v.animate_translation);
    write_bool(out, v.animate_rotation);
    write_bool(out, v.animate_scale);
}
void read(BinaryReader& in, RuntimeTransformTween& v) {
    v.from = read_runtime_transform(in);
    v.to = read_runtime_transform(in);
    v.elapsed = in.read_f32();
    v.duration = in.read_f32();
    // Undoes the writer's cast to unsigned, so negative values survive: -1 is stored as 4294967295
    // and comes back as -1. The number is not checked against any set of easings.
    v.easing = static_cast<std::int32_t>(in.read_u32());
    v.animate_translation = read_bool(in);
    v.animate_rotation = read_bool(in);
    v.animate_scale = read_bool(in);
}

// Writes the full 27 bytes, while the reader also takes 25 or 26. The last three flags must keep
// their order, or shorter states would be read into the wrong fields.
void write(BinaryWriter& out, const RuntimeFollowTarget& v) {
    out.write_u64(v.target.value);
    write_f32s(out, v.offset);
    out.write_f32(v.response);
    write_bool(out, v.copy_rotation);
    write_bool(out, v.local_offset);
    write_bool(out, v.look_at);
}
void read(BinaryReader& in, RuntimeFollowTarget& v) {
    v.target = StableEntityId{in.read_u64()};
    v.offset = read_float_array<3>(in);
    v.response = in.read_f32();
    v.copy_rotation = read_bool(in);
    // Older states end after copyRotation, or after localOffset.
    if (in.remaining() == 0) return;
    v.local_offset = read_bool(in);
    // Each late flag has its own test, unlike the all-or-nothing flags of
    // RuntimeTransformOverride. A 26-byte state therefore sets local_offset and leaves look_at at
    // its default.
    if (in.remaining() == 0) return;
    v.look_at = read_bool(in);
}

void write(BinaryWriter& out, const RuntimeSpinMotion& v) {
    write_f32s(out, v.axis);
    out.write_f32(v.radians_per_second);
}
void read(BinaryReader& in, RuntimeSpinMotion& v) {
    v.axis = read_float_array<3>(in);
    v.radians_per_second = in.read_f32();
}

// Nine floats, 36 bytes. Fields of equal width can be swapped on one side without any read error,
// so a change of order here shows up only as wrong values.
void write(BinaryWriter& out, const RuntimeOrbitMotion& v) {
    write_f32s(out, v.center);
    write_f32s(out, v.axis);
    out.write_f32(v.radius);
    out.write_f32(v.radians_per_second);
    out.write_f32(v.angle);
}
void read(BinaryReader& in, RuntimeOrbitMotion& v) {
    v.center = read_float_array<3>(in);
    v.axis = read_float_array<3>(in);
    v.radius = in.read_f32();
    v.radians_per_second = in.read_f32();
    v.angle = in.read_f32();
}

void write(BinaryWriter& out, const RuntimePingPongMotion& v) {
    write_f32s(out, v.axis);
    out.write_f32(v.amplitude);
    out.write_f32(v.angular_frequency);
    out.write_f32(v.angle);
}
void read(BinaryReader& in, RuntimePingPongMotion& v) {
    v.axis = read_float_array<3>(in);
    v.amplitude = in.read_f32();
    v.angular_frequency = in.read_f32();
    v.angle = in.read_f32();
}

// The same three trailing floats as RuntimePingPongMotion but with no axis before them: 12 bytes
// against 24.
void write(BinaryWriter& out, const RuntimePulseMotion& v) {
    out.write_f32(v.amplitude);
    out.write_f32(v.angular_frequency);
    out.write_f32(v.angle);
}
void read(BinaryReader& in, RuntimePulseMotion& v) {
    v.amplitude = in.read_f32();
    v.angular_frequency = in.read_f32();
    v.angle = in.read_f32();
}

void write(BinaryWriter& out, const RuntimeLifetime& v) {
    out.write_f32(v.remainingSeconds);
}
void read(BinaryReader& in, RuntimeLifetime& v) {
    v.remainingSeconds = in.read_f32();
}

// Expands to one test per alternative, evaluated left to right. For index 5 the arms 0 to 4 do
// nothing, then arm 5 emplaces a RuntimeGroups and reads into it in place. The void() gives both
// branches of the conditional the same type. Defaults for fields the bytes lack come from that
// emplace.
template <std::size_t... I>
RuntimeComponentValue read_indexed(std::size_t index, BinaryReader& in, std::index_sequence<I...>) {
    RuntimeComponentValue value;
    // Exactly one arm matches; `index` was checked by the caller.
    ((index == I ? read(in, value.emplace<I>()) : void()), ...);
    return value;
}

}  // namespace

// The result doubles as the variant index, so "RuntimeGroups" gives 5 and
// read_runtime_component(5, in) builds that type. An unknown name gives no value.
std::optional<std::size_t> runtime_component_index(std::string_view name) {
    for (std::size_t i = 0; i < kRuntimeComponentNames.size(); ++i) {
        if (kRuntimeComponentNames[i] == name) return i;
    }
    return std::nullopt;
}

// `index` must be below 19, the number of alternatives. The reader should cover this component's
// bytes alone: several layouts decide by remaining() whether optional fields follow, and would
// take any later data for those fields.
RuntimeComponentValue read_runtime_component(std::size_t index, BinaryReader& in) {
    return read_indexed(index, in, std::make_index_sequence<std::variant_size_v<RuntimeComponentValue>>{});
}

// Writes the fields only, with no index, name or version, so the caller has to keep the
// component's name beside the bytes to be able to read them again.
void write_runtime_component(BinaryWriter& out, const RuntimeComponentValue& value) {
    std::visit([&out](const auto& component) { write(out, component); }, value);
}

void write_runtime_transform(BinaryWriter& out, const RuntimeTransform& transform) {
    write_f32s(out, transform.translation);
    write_f32s(out, transform.rotation);
    write_f32s(out, transform.scale);
}

// Separate statements fix the order of the reads. They consume 40 bytes, the length at which a
// RuntimeTransformOverride without flags ends.
RuntimeTransform read_runtime_transform(BinaryReader& in) {
    RuntimeTransform transform;
    transform.translation = read_float_array<3>(in);
    transform.rotation = read_float_array<4>(in);
    transform.scale = read_float_array<3>(in);
    return transform;
}

}  // namespace tovel
