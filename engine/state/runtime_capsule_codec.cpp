/*
 * Writes a runtime capsule as one binary block and reads such a block back. The encoder lays down
 * magic, version, nine strings, fixed-size state, a length-prefixed asset snapshot, then entities,
 * Lua state and physics bodies. The decoder walks the same order with no field names to guide it,
 * so each writer and its reader must change together. Maps are written in key order to keep their
 * iteration order out of the bytes. The output size is worked out beforehand from the same layout,
 * and older versions are read by skipping the fields they lack.
 */
#include "engine/state/runtime_capsule_codec.hpp"

#include "engine/core/binary/binary_reader.hpp"
#include "engine/core/binary/binary_writer.hpp"
#include "engine/core/binary/codec_support.hpp"
#include "engine/core/scene/cooked_scene_payloads.hpp"
#include "engine/state/runtime_component_layout.hpp"

#include <algorithm>
#include <bit>
#include <cmath>
#include <stdexcept>

namespace tovel {

using codec::bounded_reserve;
using codec::read_bool_u8;
using codec::read_f32s;
using codec::write_bool_u8;
using codec::write_count;
using codec::write_f32s;

namespace {

// "VRNTCAP1" read as a little-endian u64.
constexpr std::uint64_t kCapsuleMagic = 0x31504143544E5256ull;
// Version 1 lacks the look delta and the six primary and secondary flags; version 2 lacks the
// ambient occlusion strength. The decoder branches on exactly these two differences.
constexpr std::uint32_t kOldestVersion = 1;

// Smallest encoded size of each listed item, used only to cap reservations.
constexpr std::uint64_t kMinEntityBytes = 8 + 1 + 4 + 4 + 4;
// A type id and the length prefix of an empty payload: 12 bytes.
constexpr std::uint64_t kMinAuthoredComponentBytes = 8 + 4;
// An empty name's length, the version and an empty byte block's length, 12 bytes again.
constexpr std::uint64_t kMinRuntimeComponentBytes = 4 + 4 + 4;
// Entity id, transform, linear and angular velocity, active flag: 73 bytes. Unlike the minimums
// above this is the exact size, and tail_size relies on it too.
constexpr std::uint64_t kBodyBytes = 8 + 40 + 12 + 12 + 1;

constexpr float kMaximumAmbientOcclusionStrength = 3.0f;

// Magic, version, the fixed-size values from the revision to the last input
// flag: every header byte but the nine strings'.
constexpr std::size_t kHeaderBytes = 8 + 4 + 8 + 8 + 8 + 8 + 1 + 1 + 12 + 12 + 1 + 1 + 4 + 52 + 4 + 1 + 1 + 8 + 6;

// The bit pattern is stored, so negative zero, infinities and NaN come back as they were, with no
// rounding.
void write_f64(BinaryWriter& out, double value) {
    out.write_u64(std::bit_cast<std::uint64_t>(value));
}

double read_f64(BinaryReader& in) {
    return std::bit_cast<double>(static_cast<std::uint64_t>(in.read_u64()));
}

// Copies the keys out and sorts them, leaving the map untouched. The key type needs an ordering.
template <class Map>
std::vector<typename Map::key_type> sorted_keys(const Map& map) {
    std::vector<typename Map::key_type> keys;
    keys.reserve(map.size());
    for (const auto& entry : map) keys.push_back(entry.first);
    std::sort(keys.begin(), keys.end());
    return keys;
}

// Each value is looked up by its key while writing, in ascending key order.
template <class Map, class WriteKey, class WriteValue>
void write_sorted_map(BinaryWriter& out, const Map& map, WriteKey write_key, WriteValue write_value) {
    // The count comes first because nothing marks the end of a map. Looking a key up with at()
    // cannot fail, since the keys were taken from this same map.
    write_count(out, map.size());
    for (const auto& key : sorted_keys(map)) {
        write_key(out, key);
        write_value(out, map.at(key));
    }
}

// Inserts into whatever the map already holds, and reserves nothing from the stored count.
template <class Map, class ReadKey, class ReadValue>
void read_map(BinaryReader& in, Map& map, ReadKey read_key, ReadValue read_value) {
    const std::uint32_t count = in.read_u32();
    for (std::uint32_t i = 0; i < count; ++i) {
        // Key and value are read in separate statements because C++ leaves the evaluation order of
        // function arguments open, and the bytes have the key first.
        auto key = read_key(in);
        auto value = read_value(in);
        // A repeated key keeps its first value.
        map.try_emplace(std::move(key), std::move(value));
    }
}

void write_string_key(BinaryWriter& out, const std::string& key) {
    out.write_string(key);
}

void write_entity_key(BinaryWriter& out, StableEntityId key) {
    out.write_u64(key.value);
}

std::string read_string_key(BinaryReader& in) {
    return in.read_string();
}

StableEntityId read_entity_key(BinaryReader& in) {
    return StableEntityId{in.read_u64()};
}

// The tag is the variant's own index: 0 for bool, 1 for double, 2 for string. Reordering the
// alternatives of LuaValue would change the format.
void write_lua_value(BinaryWriter& out, const LuaValue& value) {
    out.write_u8(static_cast<unsigned char>(value.index()));
    if (const bool* b = std::get_if<bool>(&value)) {
        write_bool_u8(out, *b);
    } else if (const double* number = std::get_if<double>(&value)) {
        write_f64(out, *number);
    } else {
        out.write_string(std::get<std::string>(value));
    }
}

// Each case builds its alternative by index, so the tag alone decides the type and no implicit
// conversion can choose another. An unknown tag has to throw: without knowing the value's size
// there is no way to find the next one.
LuaValue read_lua_value(BinaryReader& in) {
    switch (in.read_u8()) {
    case 0: return LuaValue(std::in_place_index<0>, read_bool_u8(in));
    case 1: return LuaValue(std::in_place_index<1>, read_f64(in));
    case 2: return LuaValue(std::in_place_index<2>, in.read_string());
    default: throw std::runtime_error("runtime capsule contains an unknown Lua value kind");
    }
}

void write_value_map(BinaryWriter& out, const LuaValueMap& values) {
    write_sorted_map(out, values, write_string_key, write_lua_value);
}

// Writes two scalars and then six maps, each with its own count. read_lua_state and tail_size
// repeat this sequence and have to follow any change to it.
void write_lua_state(BinaryWriter& out, const LuaNativeState& lua) {
    write_f64(out, lua.elapsed_seconds);
    out.write_u64(lua.spawn_counter);
    write_value_map(out, lua.world_values);
    write_sorted_map(out, lua.entity_values, write_entity_key, write_value_map);
    write_sorted_map(out, lua.timers, write_string_key, [](BinaryWriter& o, const LuaNativeTimerState& timer) {
        write_f64(o, timer.deadline_seconds);
        write_f64(o, timer.interval_seconds);
        write_bool_u8(o, timer.repeating);
        write_bool_u8(o, timer.fired);
    });
    write_sorted_map(out, lua.module_random_states, write_string_key,
                     [](BinaryWriter& o, std::uint32_t state) { o.write_u32(state); });
    write_sorted_map(out, lua.module_next_update_seconds, write_string_key, write_f64);
    write_sorted_map(out, lua.input_offsets, write_entity_key, write_f32s<2>);
}

void read_lua_state(BinaryReader& in, LuaNativeState& lua) {
    lua.elapsed_seconds = read_f64(in);
    lua.spawn_counter = in.read_u64();
    read_map(in, lua.world_values, read_string_key, read_lua_value);
    // A repeated entity id merges into the first one's values, first key winning.
    const std::uint32_t entity_count = in.read_u32();
    for (std::uint32_t i = 0; i < entity_count; ++i) {
        const StableEntityId id = read_entity_key(in);
        // Creates the entry before its values are read, so an entity stored with no values still
        // comes back with an empty map.
        auto& values = lua.entity_values[id];
        read_map(in, values, read_string_key, read_lua_value);
    }
    read_map(in, lua.timers, read_string_key, [](BinaryReader& i) {
        LuaNativeTimerState timer;
        timer.deadline_seconds = read_f64(i);
        timer.interval_seconds = read_f64(i);
        timer.repeating = read_bool_u8(i);
        timer.fired = read_bool_u8(i);
        return timer;
    });
    read_map(in, lua.module_random_states, read_string_key,
             [](BinaryReader& i) { return static_cast<std::uint32_t>(i.read_u32()); });
    read_map(in, lua.module_next_update_seconds, read_string_key, read_f64);
    read_map(in, lua.input_offsets, read_entity_key, [](BinaryReader& i) {
        // Two floats with no count in front; the array's length fixes how many are read.
        std::array<float, 2> offset{};
        read_f32s(i, offset);
        return offset;
    });
}

// Components keep their vector order and are not sorted, so the same components in another order
// give different bytes.
void write_entity(BinaryWriter& out, const RuntimeEntityState& entity) {
    out.write_u64(entity.id.value);
    // The flag byte says whether a parent id follows: 1 byte without a parent, 9 with one.
    write_bool_u8(out, entity.parent.has_value());
    if (entity.parent) out.write_u64(entity.parent->value);
    out.write_string(entity.path);
    write_count(out, entity.authored_components.size());
    for (const auto& component : entity.authored_components) {
        out.write_u64(component.type_id.value);
        out.write_bytes(component.payload);
    }
    write_count(out, entity.runtime_components.size());
    for (const auto& component : entity.runtime_components) {
        out.write_string(component.name);
        out.write_u32(component.version);
        out.write_bytes(component.bytes);
    }
}

RuntimeEntityState read_entity(BinaryReader& in) {
    RuntimeEntityState entity;
    entity.id = StableEntityId{in.read_u64()};
    if (read_bool_u8(in)) entity.parent = StableEntityId{in.read_u64()};
    entity.path = in.read_string();
    const std::uint32_t authored_count = in.read_u32();
    // The minimum size limits how much is reserved for a count taken from the input; the loop
    // below still runs to the full count. With 120 bytes left, no more than 10 authored components
    // could follow.
    entity.authored_components.reserve(bounded_reserve(in, authored_count, kMinAuthoredComponentBytes));
    for (std::uint32_t i = 0; i < authored_count; ++i) {
        ComponentRecord record;
        record.type_id = StableComponentTypeId{in.read_u64()};
        record.payload = in.read_bytes();
        entity.authored_components.push_back(std::move(record));
    }
    const std::uint32_t runtime_count = in.read_u32();
    entity.runtime_components.reserve(bounded_reserve(in, runtime_count, kMinRuntimeComponentBytes));
    for (std::uint32_t i = 0; i < runtime_count; ++i) {
        RuntimeComponentState state;
        state.name = in.read_string();
        state.version = in.read_u32();
        state.bytes = in.read_bytes();
        entity.runtime_components.push_back(std::move(state));
    }
    return entity;
}

// Fixed length, with no counts or strings inside. A new field here must also go into read_body and
// kBodyBytes.
void write_body(BinaryWriter& out, const PhysicsBodyState& body) {
    out.write_u64(body.entity_id.value);
    write_runtime_transform(out, body.transform);
    write_f32s(out, body.linear_velocity);
    write_f32s(out, body.angular_velocity);
    write_bool_u8(out, body.active);
}

PhysicsBodyState read_body(BinaryReader& in) {
    PhysicsBodyState body;
    body.entity_id = StableEntityId{in.read_u64()};
    body.transform = read_runtime_transform(in);
    read_f32s(in, body.linear_velocity);
    read_f32s(in, body.angular_velocity);
    body.active = read_bool_u8(in);
    return body;
}

// Takes 72 bytes: 13 floats (52), the tap count (4), two flags, the look delta (8) and six more
// flags. kHeaderBytes includes this sum, so a new field has to be added there as well.
void write_input(BinaryWriter& out, const RuntimeInputFrame& input) {
    write_f32s(out, input.keyboard_axis);
    write_f32s(out, input.touch_axis);
    write_f32s(out, input.touch_position);
    write_f32s(out, input.touch_delta);
    write_f32s(out, input.tilt);
    write_f32s(out, input.tap_position);
    out.write_u32(input.tap_count);
    write_bool_u8(out, input.jump_pressed);
    write_bool_u8(out, input.touch_active);
    write_f32s(out, input.look_delta);
    // The order of this list is part of the format; read_input lists the same six flags in the
    // same order.
    for (bool flag : {input.primary_down, input.primary_pressed, input.primary_released, input.secondary_down,
                      input.secondary_pressed, input.secondary_released}) {
        write_bool_u8(out, flag);
    }
}

void read_input(BinaryReader& in, std::uint32_t version, RuntimeInputFrame& input) {
    read_f32s(in, input.keyboard_axis);
    read_f32s(in, input.touch_axis);
    read_f32s(in, input.touch_position);
    read_f32s(in, input.touch_delta);
    read_f32s(in, input.tilt);
    read_f32s(in, input.tap_position);
    input.tap_count = in.read_u32();
    input.jump_pressed = read_bool_u8(in);
    input.touch_active = read_bool_u8(in);
    // Version 1 input ends here. The look delta and the six flags keep the values the caller's
    // frame already had, and the reader stands at the next block.
    if (version < 2) return;
    read_f32s(in, input.look_delta);
    for (bool* flag : {&input.primary_down, &input.primary_pressed, &input.primary_released, &input.secondary_down,
                       &input.secondary_pressed, &input.secondary_released}) {
        *flag = read_bool_u8(in);
    }
}

// The exact encoded size of everything after the asset snapshot block, so the
// output is allocated once: capsules are large and recorded every tick.
constexpr std::size_t kStringBytes = 4;
// Indexed by the variant's index, tag byte included: 2 for a bool, 9 for a double, 5 for an empty
// string.
constexpr std::size_t kLuaValueBytes[] = {1 + 1, 1 + 8, 1 + kStringBytes};

// The table covers the fixed part and only a string adds to it: "abc" takes 5 + 3 = 8 bytes.
std::size_t lua_value_size(const LuaValue& value) {
    const std::size_t size = kLuaValueBytes[value.index()];
    const auto* text = std::get_if<std::string>(&value);
    return text == nullptr ? size : size + text->size();
}

// Starts with the 4-byte count. One entry "hp" holding a number gives 4 + (4 + 2) + 9 = 19 bytes.
std::size_t value_map_size(const LuaValueMap& values) {
    std::size_t size = 4;
    for (const auto& [key, value] : values) size += kStringBytes + key.size() + lua_value_size(value);
    return size;
}

// Follows the writers term by term. Its result is used only to reserve output space, so it must be
// updated whenever they change, although the bytes written do not depend on it.
std::size_t tail_size(const RuntimeStateFrame& state) {
    std::size_t size = 4;
    for (const auto& entity : state.entities) {
        // The last two fours are the component counts. An entity with no parent, path "a" and no
        // components takes 8 + 1 + 0 + 4 + 1 + 4 + 4 = 22 bytes.
        size += 8 + 1 + (entity.parent ? 8 : 0) + kStringBytes + entity.path.size() + 4 + 4;
        for (const auto& component : entity.authored_components) size += 8 + 4 + component.payload.size();
        for (const auto& component : entity.runtime_components) {
            size += kStringBytes + component.name.size() + 4 + 4 + component.bytes.size();
        }
    }
    const auto& lua = state.lua_state;
    // Elapsed time and spawn counter, the world values with their own count, then the count of the
    // entity map sized on the next line.
    size += 8 + 8 + value_map_size(lua.world_values) + 4;
    for (const auto& [id, values] : lua.entity_values) size += 8 + value_map_size(values);
    size += 4;
    for (const auto& [key, timer] : lua.timers) size += kStringBytes + key.size() + 8 + 8 + 1 + 1;
    size += 4;
    for (const auto& [key, seed] : lua.module_random_states) size += kStringBytes + key.size() + 4;
    size += 4;
    for (const auto& [key, seconds] : lua.module_next_update_seconds) size += kStringBytes + key.size() + 8;
    // Count plus 16 bytes per entry, an entity id and two floats, so no loop is needed.
    size += 4 + lua.input_offsets.size() * (8 + 4 + 4);
    size += 4 + state.physics_bodies.size() * kBodyBytes;
    return size;
}

// Finite values clamp to 0..3; a non-finite one has no meaningful strength
// and takes the default.
float decoded_ambient_occlusion_strength(float stored) {
    // Tested before the clamp because NaN compares false with both bounds and would pass through
    // it. Infinity also takes the default rather than 3, while 4.5 becomes 3 and -1 becomes 0.
    if (!std::isfinite(stored)) return kDefaultAmbientOcclusionStrength;
    return std::clamp(stored, 0.0f, kMaximumAmbientOcclusionStrength);
}

}  // namespace

// The other overload takes its list by value, so this call copies the capsule's assets and leaves
// the capsule unchanged.
std::vector<std::byte> encode_runtime_capsule(const RuntimeCapsule& capsule) {
    return encode_runtime_capsule(capsule, capsule.state.assets);
}

// Encodes asset_list in place of capsule.state.assets, which is not read here, so a caller can
// store a different list without altering the capsule. The id is written as it stands; nothing
// here computes it.
std::vector<std::byte> encode_runtime_capsule(const RuntimeCapsule& capsule, std::vector<CookedAssetBlob> asset_list) {
    const auto& state = capsule.state;
    CookedSceneSnapshot assets;
    assets.revision = state.revision;
    assets.assets = std::move(asset_list);
    assets.world_settings = state.world_settings;
    // Encoded into its own buffer first, because its size is needed for the reservation and comes
    // before its bytes in the output.
    const auto asset_snapshot = encode_snapshot(assets);

    BinaryWriter out;
    // Starts from 148 fixed bytes. The nine strings each add a 4-byte length and their text, so a
    // capsule with all of them empty has a 184-byte header.
    std::size_t header_size = kHeaderBytes;
    for (const std::string* text : {&capsule.id, &capsule.runtime_id, &capsule.runtime_instance_id,
                                    &capsule.project_id, &capsule.workspace, &capsule.scene_uri, &capsule.build_id,
                                    &capsule.platform, &capsule.created_at}) {
        header_size += kStringBytes + text->size();
    }
    // The extra 4 is the length prefix of the asset block.
    out.reserve(header_size + 4 + asset_snapshot.size() + tail_size(state));
    out.write_u64(kCapsuleMagic);
    // The current version is written whatever capsule.format_version says, so encoding a capsule
    // decoded from version 1 upgrades it.
    out.write_u32(kRuntimeCapsuleFormatVersion);
    // This order is the format. The decoder's list must match it; a swap in only one of them would
    // still decode, but with the strings in the wrong fields.
    for (const std::string* text : {&capsule.id, &capsule.runtime_id, &capsule.runtime_instance_id,
                                    &capsule.project_id, &capsule.workspace, &capsule.scene_uri, &capsule.build_id,
                                    &capsule.platform, &capsule.created_at}) {
        out.write_string(*text);
    }
    out.write_u64(state.revision);
    out.write_u64(state.tick);
    write_f64(out, state.elapsed_seconds);
    write_f64(out, state.physics_accumulator_seconds);
    write_bool_u8(out, state.simulation_enabled);
    write_bool_u8(out, state.runtime_paused);
    const auto& settings = state.world_settings;
    write_f32s(out, settings.background_color);
    write_f32s(out, settings.ambient_color);
    write_bool_u8(out, settings.ambient_occlusion_enabled);
    write_bool_u8(out, settings.shadows_enabled);
    out.write_f32(settings.ambient_occlusion_strength);
    write_input(out, state.input);

    // The length in front lets the decoder pass exactly this block to decode_snapshot and carry on
    // right after it.
    out.write_bytes(asset_snapshot);

    write_count(out, state.entities.size());
    for (const auto& entity : state.entities) write_entity(out, entity);
    write_lua_state(out, state.lua_state);
    write_count(out, state.physics_bodies.size());
    for (const auto& body : state.physics_bodies) write_body(out, body);
    return std::move(out).take();
}

// Reads in the exact order of the encoder and throws on a wrong magic, an unsupported version or
// leftover bytes, so a caller never gets a half-filled capsule.
RuntimeCapsule decode_runtime_capsule(std::span<const std::byte> bytes) {
    BinaryReader in(bytes);
    if (in.read_u64() != kCapsuleMagic) throw std::runtime_error("not a Vorn runtime capsule");
    const std::uint32_t version = in.read_u32();
    // Checked before any further field, since the version decides which bytes are present.
    if (version < kOldestVersion || version > kRuntimeCapsuleFormatVersion) {
        throw std::runtime_error("unsupported Vorn runtime capsule version");
    }

    RuntimeCapsule capsule;
    auto& state = capsule.state;
    // Both the capsule and its state report the version that was read, not the current one.
    capsule.format_version = version;
    state.format_version = version;
    for (std::string* text : {&capsule.id, &capsule.runtime_id, &capsule.runtime_instance_id, &capsule.project_id,
                              &capsule.workspace, &capsule.scene_uri, &capsule.build_id, &capsule.platform,
                              &capsule.created_at}) {
        *text = in.read_string();
    }
    state.revision = in.read_u64();
    state.tick = in.read_u64();
    state.elapsed_seconds = read_f64(in);
    state.physics_accumulator_seconds = read_f64(in);
    state.simulation_enabled = read_bool_u8(in);
    state.runtime_paused = read_bool_u8(in);
    auto& settings = state.world_settings;
    read_f32s(in, settings.background_color);
    read_f32s(in, settings.ambient_color);
    settings.ambient_occlusion_enabled = read_bool_u8(in);
    settings.shadows_enabled = read_bool_u8(in);
    // In versions 1 and 2 these four bytes are absent: nothing is read and the setting keeps its
    // initial value. Reading them anyway would shift all later fields.
    if (version >= 3) settings.ambient_occlusion_strength = decoded_ambient_occlusion_strength(in.read_f32());
    read_input(in, version, state.input);

    // Only the assets count: the capsule's own header holds the revision and settings.
    state.assets = decode_snapshot(in.read_bytes_view()).assets;

    const std::uint32_t entity_count = in.read_u32();
    // As with the components, the count only suggests the reservation, which the smallest entity
    // size of 21 bytes keeps in proportion to the input.
    state.entities.reserve(bounded_reserve(in, entity_count, kMinEntityBytes));
    for (std::uint32_t i = 0; i < entity_count; ++i) state.entities.push_back(read_entity(in));
    read_lua_state(in, state.lua_state);
    const std::uint32_t body_count = in.read_u32();
    // Bodies have a fixed size, so here the limit is exact: 730 remaining bytes can hold at most
    // 10.
    state.physics_bodies.reserve(bounded_reserve(in, body_count, kBodyBytes));
    for (std::uint32_t i = 0; i < body_count; ++i) state.physics_bodies.push_back(read_body(in));

    // Bodies are the last block, so the input must be used up here. This also catches a reader
    // that consumed fewer bytes than the writer produced.
    if (in.remaining() != 0) throw std::runtime_error("runtime capsule has trailing data");
    return capsule;
}

}  // namespace tovel
