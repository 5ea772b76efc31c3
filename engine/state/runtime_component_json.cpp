/*
 * Turns single component values into JSON, both the authored ones stored as cooked payloads and
 * the runtime ones stored as state blobs. An authored record's type id is mapped to a name, and
 * the name picks a row of kAuthoredWriters that decodes the payload and writes its members. A
 * runtime state's name gives a variant index; the blob is read into the variant and a visitor
 * picks the matching write_runtime overload. ObjectWriter places braces, commas and keys for both
 * paths. A value that cannot be identified or decoded becomes an object holding its byte count, so
 * one bad component does not spoil the document around it.
 */
#include "engine/state/runtime_component_json.hpp"

#include "engine/core/scene/component_payloads.hpp"
#include "engine/state/json_numbers.hpp"
#include "engine/state/runtime_component_layout.hpp"
#include "engine/state/runtime_json.hpp"

#include <array>
#include <exception>

namespace tovel {

namespace {

// Writes `{"key":` the first time and `,"key":` after, so the writers below
// read as their key lists.
class ObjectWriter {
public:
    // The opening brace is written on construction, but the closing one only by close() and not by
    // a destructor, so each writer must be closed once, after its last member.
    explicit ObjectWriter(std::string& out) : out_(out) { out_ += '{'; }
    // Returns the target string so that the caller can append the value right behind the colon.
    // Exactly one value must follow before the next key. Names are not escaped, which suits the
    // literals used here.
    std::string& key(std::string_view name) {
        if (!first_) out_ += ',';
        first_ = false;
        out_ += '"';
        out_ += name;
        out_ += "\":";
        return out_;
    }
    // key() runs as an argument, so the comma, name and colon are complete before the value is
    // appended. The helpers that follow rely on the same order.
    void f(std::string_view name, double value) { append_json_float(key(name), value); }
    void u(std::string_view name, std::uint64_t value) { append_json_unsigned(key(name), value); }
    void b(std::string_view name, bool value) { append_json_bool(key(name), value); }
    void id(std::string_view name, std::uint64_t value) { append_json_id(key(name), value); }
    void str(std::string_view name, std::string_view value) { append_json_string(key(name), value); }
    template <std::size_t N>
    void floats(std::string_view name, const std::array<float, N>& values) {
        append_numeric_array_json(key(name), values);
    }
    void bools(std::string_view name, const std::array<bool, 3>& values) {
        append_numeric_array_json(key(name), values);
    }
    void transform(std::string_view name, const RuntimeTransform& value) { append_transform_json(key(name), value); }
    void close() { out_ += '}'; }

private:
    // Held by reference, so a nested writer can work on the same string while each keeps its own
    // comma state.
    std::string& out_;
    bool first_ = true;
};

// Stands in for a value that cannot be shown, keeping the output valid JSON: a 12-byte payload
// gives {"binaryBytes":12}.
void append_binary_bytes(std::string& out, std::size_t size) {
    out += "{\"binaryBytes\":";
    append_json_unsigned(out, size);
    out += '}';
}

// Authored values ----------------------------------------------------------

void write_authored(ObjectWriter& o, const Name& v) {
    // These overloads write members only. The braces belong to the caller, which lets a runtime
    // component reuse an authored form.
    o.str("value", v.value);
}
void write_authored(ObjectWriter& o, const Transform& v) {
    o.floats("translation", v.translation);
    o.floats("rotationRadians", v.rotation);
    o.floats("scale", v.scale);
}
void write_authored(ObjectWriter& o, const RenderShape& v) {
    // Enumerations go out as their numeric value, so renumbering one changes the output for its
    // readers.
    o.u("kind", static_cast<std::uint32_t>(v.kind));
    o.floats("color", v.color);
    o.floats("dimensions", v.dimensions);
}
void write_authored(ObjectWriter& o, const MeshAsset& v) {
    o.id("assetId", v.asset_id.value);
    o.str("assetPath", v.asset_path);
    o.floats("proxyDimensions", v.proxy_dimensions);
}
void write_authored(ObjectWriter& o, const MeshCollider& v) {
    o.id("assetId", v.asset_id.value);
    o.str("assetPath", v.asset_path);
}
void write_authored(ObjectWriter& o, const MaterialBinding& v) {
    o.id("materialId", v.material_id.value);
    o.str("materialPath", v.material_path);
}
// The playing flag is not written here; the runtime overload for the same type adds it, so the two
// forms of AudioSource differ by that key.
void write_authored(ObjectWriter& o, const AudioSource& v) {
    o.id("assetId", v.asset_id.value);
    o.f("volume", v.volume);
    o.b("loop", v.loop);
    o.b("autoplay", v.autoplay);
}
void write_authored(ObjectWriter& o, const Light& v) {
    o.u("kind", v.kind);
    o.floats("color", v.color);
    o.f("intensity", v.intensity);
    o.f("range", v.range);
    o.b("castsShadows", v.casts_shadows);
}
void write_authored(ObjectWriter& o, const Camera& v) {
    o.f("fovDegrees", v.fov_degrees);
    o.f("nearClip", v.near_clip);
    o.f("farClip", v.far_clip);
    o.b("primary", v.primary);
}
void write_authored(ObjectWriter& o, const Script& v) {
    o.str("module", v.module);
    // key() hands back the shared string, so the brackets and the commas between elements are
    // written by hand, while a nested ObjectWriter handles each element's members. Without
    // properties the result is an empty array.
    auto& out = o.key("properties");
    out += '[';
    for (std::size_t i = 0; i < v.properties.size(); ++i) {
        if (i != 0) out += ',';
        ObjectWriter property(out);
        property.str("name", v.properties[i].name);
        property.str("kind", v.properties[i].kind);
        property.str("value", v.properties[i].value);
        property.close();
    }
    out += ']';
}
void write_authored(ObjectWriter& o, const RigidBody& v) {
    o.u("bodyType", v.body_type);
    o.u("collider", static_cast<std::uint32_t>(v.collider));
    o.f("mass", v.mass);
    o.f("friction", v.friction);
    o.f("restitution", v.restitution);
    o.f("gravityFactor", v.gravity_factor);
    o.floats("colliderDimensions", v.collider_dimensions);
}
void write_authored(ObjectWriter& o, const PingPongMotion& v) {
    o.u("axis", v.axis);
    o.f("amplitude", v.amplitude);
    o.f("speed", v.speed);
    o.f("phase", v.phase);
}
void write_authored(ObjectWriter& o, const Orbit2D& v) {
    o.f("radius", v.radius);
    o.f("speed", v.speed);
    o.f("phase", v.phase);
}
void write_authored(ObjectWriter& o, const Spin2D& v) {
    o.u("axis", v.axis);
    o.f("angularSpeed", v.angular_speed);
}
void write_authored(ObjectWriter& o, const PulseScale& v) {
    o.f("amplitude", v.amplitude);
    o.f("speed", v.speed);
    o.f("phase", v.phase);
}
void write_authored(ObjectWriter& o, const KeyboardMove2D& v) {
    o.f("speed", v.speed);
    o.floats("runtimeOffset", v.runtime_offset);
}

// Pairs a component name with a plain function pointer, so decoders with different result types
// fit into one table.
struct AuthoredWriter {
    std::string_view name;
    void (*write)(std::string& out, std::span<const std::byte> payload);
};

// The decoder is a template argument, not a parameter, which gives every instance the signature
// AuthoredWriter::write expects. A new authored component needs a write_authored overload and a
// table row. Decoding finishes before the opening brace is written.
template <class T, T (*Decode)(std::span<const std::byte>)>
void decode_and_write(std::string& out, std::span<const std::byte> payload) {
    const T value = Decode(payload);
    ObjectWriter o(out);
    write_authored(o, value);
    o.close();
}

// ORDER MATTERS: the first name whose type id matches names the record.
constexpr std::array<AuthoredWriter, 16> kAuthoredWriters = {{
    {"Name", decode_and_write<Name, decode_name_payload>},
    {"Transform", decode_and_write<Transform, decode_transform_payload>},
    {"RenderShape", decode_and_write<RenderShape, decode_render_shape_payload>},
    {"MeshAsset", decode_and_write<MeshAsset, decode_mesh_asset_payload>},
    {"MeshCollider", decode_and_write<MeshCollider, decode_mesh_collider_payload>},
    {"MaterialBinding", decode_and_write<MaterialBinding, decode_material_binding_payload>},
    {"AudioSource", decode_and_write<AudioSource, decode_audio_source_payload>},
    {"Light", decode_and_write<Light, decode_light_payload>},
    {"Camera", decode_and_write<Camera, decode_camera_payload>},
    {"Script", decode_and_write<Script, decode_script_payload>},
    {"RigidBody", decode_and_write<RigidBody, decode_rigid_body_payload>},
    {"PingPongMotion", decode_and_write<PingPongMotion, decode_ping_pong_motion_payload>},
    {"Orbit2D", decode_and_write<Orbit2D, decode_orbit2d_payload>},
    {"Spin2D", decode_and_write<Spin2D, decode_spin2d_payload>},
    {"PulseScale", decode_and_write<PulseScale, decode_pulse_scale_payload>},
    {"KeyboardMove2D", decode_and_write<KeyboardMove2D, decode_keyboard_move2d_payload>},
}};

// Runtime values -----------------------------------------------------------

void write_runtime(ObjectWriter&, const RuntimeTag&) {}
// A marker has no data, so its value shows as an empty object. The overload must still exist,
// because the visitor is compiled for every alternative.
void write_runtime(ObjectWriter&, const RuntimeDisabled&) {}
void write_runtime(ObjectWriter&, const RuntimeDisabledInHierarchy&) {}
void write_runtime(ObjectWriter& o, const RuntimeParentOverride& v) {
    o.id("originalParentId", v.originalParent.value);
    o.b("hadOriginalParent", v.hadOriginalParent);
}
void write_runtime(ObjectWriter& o, const RuntimeGroups& v) {
    append_string_values_json(o.key("values"), v.values);
}
void write_runtime(ObjectWriter& o, const AudioSource& v) {
    o.id("assetId", v.asset_id.value);
    o.f("volume", v.volume);
    o.b("loop", v.loop);
    o.b("autoplay", v.autoplay);
    o.b("playing", v.playing);
}
void write_runtime(ObjectWriter& o, const AnimationPlayback& v) {
    o.u("startFrame", v.range[0]);
    o.u("endFrame", v.range[1]);
    o.f("framesPerSecond", v.framesPerSecond);
    o.f("elapsedSeconds", v.elapsed);
    o.b("loop", v.loop);
    o.b("playing", v.playing);
    // The only member here that can be absent: the key is left out when the clip has no name, so
    // readers have to treat it as optional.
    if (!v.clip_name.empty()) o.str("clip", v.clip_name);
}
// The from_ members appear under start keys and the to_ members under target keys. Offset and
// scale have arrays of elapsed and duration times, while rotation has a single pair.
void write_runtime(ObjectWriter& o, const RuntimeUvAnimation& v) {
    o.floats("offset", v.offset);
    o.floats("scale", v.scale);
    o.f("rotationRadians", v.rotationRadians);
    o.floats("startOffset", v.from_offset);
    o.floats("startScale", v.from_scale);
    o.f("startRotationRadians", v.from_rotation);
    o.floats("targetOffset", v.to_offset);
    o.floats("targetScale", v.to_scale);
    o.f("targetRotationRadians", v.to_rotation);
    o.floats("offsetElapsedSeconds", v.offset_elapsed);
    o.floats("offsetDurationSeconds", v.offset_duration);
    o.floats("scaleElapsedSeconds", v.scale_elapsed);
    o.floats("scaleDurationSeconds", v.scale_duration);
    o.f("rotationElapsedSeconds", v.rotation_elapsed);
    o.f("rotationDurationSeconds", v.rotation_duration);
    o.b("playing", v.playing);
}
// Forwards to the authored overload, so a key added there appears in both forms.
void write_runtime(ObjectWriter& o, const KeyboardMove2D& v) {
    write_authored(o, v);
}
// Each impulse and target is written whatever its has_ flag says, so a reader must look at the
// flag next to the value.
void write_runtime(ObjectWriter& o, const RuntimePhysicsControl& v) {
    o.floats("linearVelocity", v.linear_velocity);
    o.bools("controlledAxes", v.controlled_axes);
    o.floats("angularVelocity", v.angular_velocity);
    o.bools("controlledAngularAxes", v.controlled_angular_axes);
    o.floats("linearImpulse", v.linear_impulse);
    o.b("hasLinearImpulse", v.has_linear_impulse);
    o.floats("angularImpulse", v.angular_impulse);
    o.b("hasAngularImpulse", v.has_angular_impulse);
    o.floats("targetPosition", v.target_position);
    o.b("hasTargetPosition", v.has_target_position);
    o.floats("targetRotationQuaternion", v.target_rotation);
    o.b("hasTargetRotation", v.has_target_rotation);
}
// Here translation, rotation and scale are booleans taken from the animate_ members. In an
// authored Transform, translation and scale are number arrays, so the same key has another type
// there.
void write_runtime(ObjectWriter& o, const RuntimeTransformTween& v) {
    o.transform("start", v.from);
    o.transform("target", v.to);
    o.f("elapsedSeconds", v.elapsed);
    o.f("durationSeconds", v.duration);
    o.u("easing", static_cast<std::uint32_t>(v.easing));
    o.b("translation", v.animate_translation);
    o.b("rotation", v.animate_rotation);
    o.b("scale", v.animate_scale);
}
void write_runtime(ObjectWriter& o, const RuntimeFollowTarget& v) {
    o.id("targetId", v.target.value);
    o.floats("offset", v.offset);
    o.f("response", v.response);
    o.b("copyRotation", v.copy_rotation);
}
void write_runtime(ObjectWriter& o, const RuntimeSpinMotion& v) {
    o.floats("axis", v.axis);
    o.f("radiansPerSecond", v.radians_per_second);
}
void write_runtime(ObjectWriter& o, const RuntimeOrbitMotion& v) {
    o.floats("center", v.center);
    o.floats("axis", v.axis);
    o.f("radius", v.radius);
    o.f("radiansPerSecond", v.radians_per_second);
    o.f("angle", v.angle);
}
// The keys differ from the members: angular_frequency is shown as radiansPerSecond and angle as
// phase. The pulse writer does the same, whereas the orbit writer keeps the key angle.
void write_runtime(ObjectWriter& o, const RuntimePingPongMotion& v) {
    o.floats("axis", v.axis);
    o.f("amplitude", v.amplitude);
    o.f("radiansPerSecond", v.angular_frequency);
    o.f("phase", v.angle);
}
void write_runtime(ObjectWriter& o, const RuntimePulseMotion& v) {
    o.f("amplitude", v.amplitude);
    o.f("radiansPerSecond", v.angular_frequency);
    o.f("phase", v.angle);
}
void write_runtime(ObjectWriter& o, const RuntimeLifetime& v) {
    o.f("remainingSeconds", v.remainingSeconds);
}

// A transform (or an override, of which only the transform shows) is the
// transform object itself, not an object around it.
void append_runtime_value(std::string& out, const RuntimeComponentValue& value) {
    // Both transform cases must return before the ObjectWriter below exists, since its constructor
    // writes a brace at once and would wrap the transform in a second object.
    if (const auto* transform = std::get_if<RuntimeTransform>(&value)) {
        append_transform_json(out, *transform);
        return;
    }
    if (const auto* override_ = std::get_if<RuntimeTransformOverride>(&value)) {
        append_transform_json(out, override_->transform);
        return;
    }
    ObjectWriter o(out);
    std::visit(
        [&o](const auto& component) {
            using T = std::decay_t<decltype(component)>;
            // std::visit compiles this lambda for every alternative, including the two handled
            // above, which have no write_runtime overload; the test removes the call for them. Any
            // other alternative added without an overload fails to compile instead of being
            // skipped at run time.
            if constexpr (!std::is_same_v<T, RuntimeTransform> && !std::is_same_v<T, RuntimeTransformOverride>) {
                write_runtime(o, component);
            }
        },
        value);
    o.close();
}

}  // namespace

std::string_view authored_component_name(StableComponentTypeId type_id) {
    // Computed at compile time from the writer table's own names, so slot i is always the id of
    // kAuthoredWriters[i].name and a new row needs no second list.
    static constexpr auto kTypeIds = [] {
        std::array<StableComponentTypeId, kAuthoredWriters.size()> ids{};
        for (std::size_t i = 0; i < ids.size(); ++i) ids[i] = make_component_type_id(kAuthoredWriters[i].name);
        return ids;
    }();
    for (std::size_t i = 0; i < kTypeIds.size(); ++i) {
        if (kTypeIds[i] == type_id) return kAuthoredWriters[i].name;
    }
    // No table row has this name, so passing it on to append_authored_component_value_json leads
    // to the byte count.
    return "Unknown";
}

// The decoder is chosen by `name` alone, and the record's type id is not compared with it. Callers
// should pass what authored_component_name returned for the record; another known name would run
// the wrong decoder on the payload.
void append_authored_component_value_json(std::string& out, const ComponentRecord& record, std::string_view name) {
    for (const auto& writer : kAuthoredWriters) {
        if (writer.name != name) continue;
        // The value is built aside so a decoder failure leaves `out` untouched.
        std::string value;
        try {
            writer.write(value, record.payload);
        } catch (const std::exception&) {
            // Leaves the loop for the byte count below. The table's names are distinct, so no
            // later row could match.
            break;
        }
        out += value;
        return;
    }
    // Reached both when no row has the name and when the decoder threw.
    append_binary_bytes(out, record.payload.size());
}

std::string authored_component_value_json(const ComponentRecord& record, std::string_view name) {
    std::string out;
    append_authored_component_value_json(out, record, name);
    return out;
}

// The same lookup and read that restore_runtime_components uses, but where restoring throws on an
// unknown name or a failed read, this falls back to the byte count, so a damaged state can still
// be listed.
void append_runtime_component_value_json(std::string& out, const RuntimeComponentState& state) {
    const auto index = runtime_component_index(state.name);
    if (index) {
        try {
            BinaryReader reader(state.bytes);
            // The whole blob is read before append_runtime_value writes anything, so a failed read
            // leaves `out` as it was and the byte count can follow directly, without a temporary
            // string as in the authored case.
            const auto value = read_runtime_component(*index, reader);
            append_runtime_value(out, value);
            return;
        } catch (const std::exception&) {
        }
    }
    append_binary_bytes(out, state.bytes.size());
}

std::string runtime_component_value_json(const RuntimeComponentState& state) {
    std::string out;
    append_runtime_component_value_json(out, state);
    return out;
}

}  // namespace tovel
