/*
 * Pins the binary payload format of the scene components. One fully populated payload per kind
 * feeds the round trip, size and damage tests, so a new kind added to that table gets the round
 * trip and the damage sweep without further work. Golden byte tests fix the exact layout of some
 * kinds, which a round trip cannot do because encoder and decoder could drift together. The rest
 * covers what decoders tolerate: absent trailing fields, out-of-range enumerations, odd booleans
 * and extra bytes at the end.
 */
#include "engine/core/binary/binary_writer.hpp"
#include "engine/core/scene/component_payloads.hpp"
#include "engine/core/tests/test_support.hpp"

#include <bit>
#include <cstring>
#include <functional>
#include <limits>
#include <map>

namespace tovel {
namespace {

using test::bytes_of;

// The text BinaryReader throws when it runs out of input. Decoders let it through unchanged.
constexpr const char* kOverrun = "cooked binary read exceeded buffer";

// Floats whose bits a careless codec would change: NaN with a payload,
// negative zero, a denormal, infinity.
const float kNanPayload = std::bit_cast<float>(0x7fc01234u);
// Equal to 0.0f under ==, so a lost sign shows up only when bits or bytes are compared.
const float kNegZero = -0.0f;
// The smallest positive float; arithmetic that flushes denormals would turn it into zero.
const float kDenorm = std::numeric_limits<float>::denorm_min();
const float kInf = std::numeric_limits<float>::infinity();

// Lets a NaN be checked for equality, which == on floats never grants.
std::uint32_t bits(float v) { return std::bit_cast<std::uint32_t>(v); }

// One valid, fully populated payload per kind, and the decode-then-encode of
// it. Encoding is deterministic, so equal bytes mean every field, every float
// bit included, survived the trip.
struct KindCase {
    const char* name;
    std::vector<std::byte> payload;
    // Also run on damaged bytes by the sweep, where it throws whatever the decoder throws.
    std::function<std::vector<std::byte>(std::span<const std::byte>)> reencode;
};

// Hides a codec pair behind one signature, so kinds with unrelated structs fit into one table. The
// two functions are captured by value, which keeps the result usable after this call returns.
template <class Encode, class Decode>
std::function<std::vector<std::byte>(std::span<const std::byte>)> through(Encode encode, Decode decode) {
    return [=](std::span<const std::byte> bytes) { return encode(decode(bytes)); };
}

// Fields with a decoder default or fallback are mostly given some other value, so that a field the
// codec dropped would come back changed and alter the bytes.
std::vector<KindCase> every_kind() {
    Script script;
    script.module = "player_controller";
    // The explicit length 3 keeps the NUL inside the label; without it the value would be just
    // "a".
    script.properties = {{"speed", "number", "4.5"}, {"label", "string", std::string("a\0b", 3)}, {"on", "bool", "true"}};
    RenderShape shape;
    shape.kind = RenderShape::Kind::cone;
    shape.color = {kNanPayload, kNegZero, 0.25f, 1.0f};
    shape.dimensions = {kDenorm, 2.0f, kInf};
    AudioSource audio;
    audio.asset_id = make_stable_asset_id("sounds/wind.ogg");
    audio.volume = 0.8f;
    audio.loop = true;
    // A missing autoplay decodes as true, so false proves that the field was really read.
    audio.autoplay = false;
    audio.spatial = true;
    audio.min_distance = 2.5f;
    audio.max_distance = kNanPayload;
    Light light;
    // An unknown light kind decodes as 0, so 1 tells a real read from the fallback.
    light.kind = 1;
    light.color = {1.0f, 0.5f, kNegZero};
    light.intensity = 300.0f;
    light.range = kInf;
    light.casts_shadows = false;
    RigidBody body;
    // An unknown body type decodes as 1, hence 2 here.
    body.body_type = 2;
    body.collider = RigidBody::Collider::capsule;
    body.mass = 3.0f;
    body.friction = 0.4f;
    body.restitution = kNanPayload;
    body.gravity_factor = kNegZero;
    body.collider_dimensions = {1.0f, 2.0f, kDenorm};
    // The name's 15 bytes include the NUL before 'x' and the literal's own closing NUL. Spin2D
    // uses axis 1 because the codec rewrites axes other than 0 and 1. The {5, 6} in KeyboardMove2D
    // is not part of its payload, which is the four bytes of one float.
    return {
        {"Name", encode_name_payload({std::string("Crate \xe2\x80\x94 01\0x", 15)}), through(encode_name_payload, decode_name_payload)},
        {"Script", encode_script_payload(script), through(encode_script_payload, decode_script_payload)},
        {"Transform", encode_transform_payload({{1, kNegZero, kNanPayload}, {0.5f, kDenorm, -3}, {kInf, 2, 2}}),
         through(encode_transform_payload, decode_transform_payload)},
        {"RenderShape", encode_render_shape_payload(shape), through(encode_render_shape_payload, decode_render_shape_payload)},
        {"MeshAsset", encode_mesh_asset_payload({make_stable_asset_id("meshes/crate.fbx"), "meshes/crate.fbx", {1, kNanPayload, 3}}),
         through(encode_mesh_asset_payload, decode_mesh_asset_payload)},
        {"MeshCollider", encode_mesh_collider_payload({StableAssetId{~0ull}, "meshes/hull.obj"}),
         through(encode_mesh_collider_payload, decode_mesh_collider_payload)},
        {"MaterialBinding", encode_material_binding_payload({StableAssetId{42}, "/World/Looks/Steel"}),
         through(encode_material_binding_payload, decode_material_binding_payload)},
        {"AudioSource", encode_audio_source_payload(audio), through(encode_audio_source_payload, decode_audio_source_payload)},
        {"Light", encode_light_payload(light), through(encode_light_payload, decode_light_payload)},
        {"Camera", encode_camera_payload({60.0f, 0.05f, kInf, false}), through(encode_camera_payload, decode_camera_payload)},
        {"RigidBody", encode_rigid_body_payload(body), through(encode_rigid_body_payload, decode_rigid_body_payload)},
        {"PingPongMotion", encode_ping_pong_motion_payload({77, 1.5f, kNegZero, kNanPayload}),
         through(encode_ping_pong_motion_payload, decode_ping_pong_motion_payload)},
        {"Orbit2D", encode_orbit2d_payload({3.0f, kNanPayload, kNegZero}), through(encode_orbit2d_payload, decode_orbit2d_payload)},
        {"Spin2D", encode_spin2d_payload({kNanPayload, 1}), through(encode_spin2d_payload, decode_spin2d_payload)},
        {"PulseScale", encode_pulse_scale_payload({0.1f, kDenorm, kInf}), through(encode_pulse_scale_payload, decode_pulse_scale_payload)},
        {"KeyboardMove2D", encode_keyboard_move2d_payload({kNanPayload, {5, 6}}),
         through(encode_keyboard_move2d_payload, decode_keyboard_move2d_payload)},
    };
}

TEST(ComponentPayloads, EveryKindRoundTripsBitExact) {
    for (const auto& c : every_kind()) {
        SCOPED_TRACE(c.name);
        // Comparing encoded bytes rather than structs avoids the NaN fields, which would make
        // equal structs compare as different.
        EXPECT_EQ(c.reencode(c.payload), c.payload);
    }
}

TEST(ComponentPayloads, EncodedSizesWithEveryFieldPresent) {
    const std::size_t path = std::strlen("meshes/crate.fbx");
    // Sizes follow from the fields. Light is 4 for the kind, 12 for the color, 4 each for
    // intensity and range and 1 for the shadow flag, so 25. AudioSource is 8 for the id, 4 for the
    // volume, three flags of 4 bytes each and two distances, so 32. Booleans therefore differ in
    // width between kinds.
    const std::map<std::string, std::size_t> expected = {
        {"Transform", 36}, {"RenderShape", 32}, {"MeshAsset", 24 + path}, {"MeshCollider", 12 + 15},
        {"MaterialBinding", 12 + 18}, {"AudioSource", 32}, {"Light", 25}, {"Camera", 13}, {"RigidBody", 36},
        {"PingPongMotion", 16}, {"Orbit2D", 12}, {"Spin2D", 8}, {"PulseScale", 12}, {"KeyboardMove2D", 4},
    };
    for (const auto& c : every_kind()) {
        const auto it = expected.find(c.name);
        // Name and Script have no entry in the map and are skipped here.
        if (it == expected.end()) continue;
        EXPECT_EQ(c.payload.size(), it->second) << c.name;
    }
}

TEST(ComponentPayloads, GoldenTransformBytes) {
    // 1.0f is 0x3f800000 and is stored as 00 00 80 3f. The sign of -0.0f survives as 0x80 in the
    // fourth byte of its field.
    const auto bytes = encode_transform_payload({{1.0f, -0.0f, 2.0f}, {0.0f, 0.5f, 0.0f}, {1.0f, 1.0f, -1.0f}});
    EXPECT_EQ(bytes, bytes_of({0x00, 0x00, 0x80, 0x3f, 0x00, 0x00, 0x00, 0x80, 0x00, 0x00, 0x00, 0x40,
                               0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x3f, 0x00, 0x00, 0x00, 0x00,
                               0x00, 0x00, 0x80, 0x3f, 0x00, 0x00, 0x80, 0x3f, 0x00, 0x00, 0x80, 0xbf}));
}

TEST(ComponentPayloads, GoldenMeshAssetBytesPutThePathLast) {
    // With the path at the end, a payload that stops after the 8-byte id and the 12-byte scale
    // still decodes, with an empty path. Moving the path forward would break that.
    const auto bytes = encode_mesh_asset_payload({StableAssetId{0x0102030405060708ull}, "m.obj", {1.0f, 2.0f, 0.5f}});
    EXPECT_EQ(bytes, bytes_of({0x08, 0x07, 0x06, 0x05, 0x04, 0x03, 0x02, 0x01,  // asset id
                               0x00, 0x00, 0x80, 0x3f, 0x00, 0x00, 0x00, 0x40, 0x00, 0x00, 0x00, 0x3f,
                               0x05, 0x00, 0x00, 0x00, 'm', '.', 'o', 'b', 'j'}));
}

TEST(ComponentPayloads, GoldenAudioSourceBytes) {
    AudioSource audio;
    audio.asset_id = StableAssetId{9};
    audio.volume = 1.0f;
    // The three flags are written as 32-bit values, at offsets 12, 16 and 20.
    audio.loop = true;
    audio.autoplay = true;
    audio.spatial = false;
    audio.min_distance = 1.0f;
    audio.max_distance = 2.0f;
    EXPECT_EQ(encode_audio_source_payload(audio),
              bytes_of({9, 0, 0, 0, 0, 0, 0, 0, 0x00, 0x00, 0x80, 0x3f, 1, 0, 0, 0, 1, 0, 0, 0, 0, 0, 0, 0,
                        0x00, 0x00, 0x80, 0x3f, 0x00, 0x00, 0x00, 0x40}));
}

constexpr auto prefix = test::prefix_of;

// A payload may end at a field boundary once its required part is complete, and the fields after
// that point take their defaults. The values encoded here differ from those defaults, so a decoder
// that looked past the cut would be noticed.
TEST(ComponentPayloads, AbsentOptionalFieldsKeepTheirDefaults) {
    AudioSource audio;
    audio.asset_id = StableAssetId{5};
    audio.autoplay = false;
    audio.spatial = true;
    audio.min_distance = 7;
    audio.max_distance = 8;
    const auto audio_bytes = encode_audio_source_payload(audio);
    {
        // Sixteen bytes hold the id (8), the volume (4) and the loop flag (4). Everything from
        // autoplay on is absent.
        const auto d = decode_audio_source_payload(prefix(audio_bytes, 16));
        EXPECT_EQ(d.asset_id.value, 5u);
        EXPECT_TRUE(d.autoplay);
        EXPECT_TRUE(d.playing);
        EXPECT_FALSE(d.spatial);
        EXPECT_EQ(d.min_distance, 1.0f);
        EXPECT_EQ(d.max_distance, 50.0f);
    }
    {
        // Twenty-eight bytes hold everything but max_distance, so the stored 8 is replaced by the
        // default 50 while min_distance keeps its stored 7.
        const auto d = decode_audio_source_payload(prefix(audio_bytes, 28));
        EXPECT_FALSE(d.autoplay);
        EXPECT_FALSE(d.playing) << "playing follows autoplay";
        EXPECT_TRUE(d.spatial);
        EXPECT_EQ(d.min_distance, 7.0f);
        EXPECT_EQ(d.max_distance, 50.0f);
    }
    // Two of the four autoplay bytes are present. A field that is wholly absent gets its default,
    // but one that is cut in the middle is an error.
    EXPECT_THROW((void)decode_audio_source_payload(prefix(audio_bytes, 18)), std::runtime_error) << "optional field begun";

    Light light;
    light.kind = 1;
    light.casts_shadows = false;
    // The shadow flag is the single byte at offset 24; without it a light casts shadows, although
    // false was encoded.
    EXPECT_TRUE(decode_light_payload(prefix(encode_light_payload(light), 24)).casts_shadows);

    Camera camera{50, 1, 2, false};
    EXPECT_TRUE(decode_camera_payload(prefix(encode_camera_payload(camera), 12)).primary);

    RigidBody body;
    body.collider_dimensions = {4, 5, 6};
    // Two enumerations and four floats take 24 bytes, so 28 leaves room for the first dimension
    // alone. The other two read as 0, not as 5 and 6.
    const auto partial = decode_rigid_body_payload(prefix(encode_rigid_body_payload(body), 28));
    EXPECT_EQ(partial.collider_dimensions, (std::array<float, 3>{4, 0, 0}));

    // Four bytes cover the speed; the absent axis becomes 2, not the 0 that was encoded.
    EXPECT_EQ(decode_spin2d_payload(prefix(encode_spin2d_payload({1.0f, 0}), 4)).axis, 2u);

    const auto mesh_bytes = encode_mesh_asset_payload({StableAssetId{3}, "p", {1, 2, 3}});
    // The 20 bytes of id and scale stop just before the path's count, which reads as an empty
    // path.
    EXPECT_EQ(decode_mesh_asset_payload(prefix(mesh_bytes, 20)).asset_path, "");
    EXPECT_EQ(decode_mesh_collider_payload(prefix(encode_mesh_collider_payload({StableAssetId{3}, "p"}), 8)).asset_path, "");
    EXPECT_EQ(decode_material_binding_payload(prefix(encode_material_binding_payload({StableAssetId{3}, "p"}), 8)).material_path,
              "");

    const auto script_bytes = encode_script_payload({"mod", {{"a", "number", "1"}}});
    // Seven bytes are the count (4) and "mod" (3). With no property count behind them the script
    // has no properties.
    const auto script = decode_script_payload(prefix(script_bytes, 7));
    EXPECT_EQ(script.module, "mod");
    EXPECT_TRUE(script.properties.empty());
}

TEST(ComponentPayloads, OutOfRangeEnumerationsDecodeAsTheirDefault) {
    // Works on its own copy of the bytes, so calls can be nested and the caller's payload stays
    // intact.
    auto patch_u32 = [](std::vector<std::byte> bytes, std::size_t at, std::uint32_t value) {
        test::put_u32(bytes, at, value);
        return bytes;
    };
    RenderShape shape;
    // A sphere is encoded so that the cube seen below must come from the fallback and not from the
    // stored kind.
    shape.kind = RenderShape::Kind::sphere;
    shape.color = {kNanPayload, 0.1f, 0.2f, 0.3f};
    const auto shape_bytes = patch_u32(encode_render_shape_payload(shape), 0, 4);
    const auto decoded_shape = decode_render_shape_payload(shape_bytes);
    EXPECT_EQ(decoded_shape.kind, RenderShape::Kind::cube);
    // The fallback replaces the kind alone; the color after it is still read bit for bit.
    EXPECT_EQ(bits(decoded_shape.color[0]), bits(kNanPayload));

    EXPECT_EQ(decode_light_payload(patch_u32(encode_light_payload({}), 0, 7)).kind, 0u);

    RigidBody body;
    body.body_type = 0;
    // Offset 0 holds the body type and offset 4 the collider. Both are put out of range at once,
    // and each falls back on its own.
    auto body_bytes = patch_u32(patch_u32(encode_rigid_body_payload(body), 0, 9), 4, 5);
    const auto decoded_body = decode_rigid_body_payload(body_bytes);
    EXPECT_EQ(decoded_body.body_type, 1u) << "out of range body type is dynamic";
    EXPECT_EQ(decoded_body.collider, RigidBody::Collider::automatic);
    EXPECT_EQ(decode_rigid_body_payload(patch_u32(body_bytes, 0, 2)).body_type, 2u);
    // Collider value 4 is still accepted, while the 5 patched in above is not, so this fixes the
    // upper end of the range.
    EXPECT_EQ(decode_rigid_body_payload(patch_u32(body_bytes, 4, 4)).collider, RigidBody::Collider::capsule);

    // Spin axes other than 0 and 1 are Z both ways; ping-pong keeps any axis.
    EXPECT_EQ(encode_spin2d_payload({1.0f, 0xffffffffu}), encode_spin2d_payload({1.0f, 2}));
    EXPECT_EQ(decode_spin2d_payload(patch_u32(encode_spin2d_payload({1.0f, 0}), 4, 99)).axis, 2u);
    EXPECT_EQ(decode_spin2d_payload(encode_spin2d_payload({1.0f, 1})).axis, 1u);
    // No range applies to this axis, so the decoder must hand back the stored number as it is.
    EXPECT_EQ(decode_ping_pong_motion_payload(encode_ping_pong_motion_payload({12345, 0, 0, 0})).axis, 12345u);
}

TEST(ComponentPayloads, NonZeroBooleansReadAsTrue) {
    auto audio = encode_audio_source_payload({});
    audio[12] = std::byte{0};
    audio[13] = std::byte{2};  // loop as u32 0x200
    // The loop flag covers all four bytes from offset 12. A decoder testing just the low byte
    // would see 0 here and report false.
    EXPECT_TRUE(decode_audio_source_payload(audio).loop);
    auto camera = encode_camera_payload({1, 2, 3, false});
    // The camera's flag is one byte, after three floats. Any nonzero value counts, not just 1.
    camera[12] = std::byte{0x80};
    EXPECT_TRUE(decode_camera_payload(camera).primary);
}

TEST(ComponentPayloads, TrailingBytesAreIgnored) {
    auto bytes = encode_transform_payload({{1, 2, 3}, {4, 5, 6}, {7, 8, 9}});
    // Four extra bytes follow the 36 of the transform. Component decoders stop after their last
    // field, unlike the font decoder, which rejects leftovers.
    bytes.insert(bytes.end(), {std::byte{1}, std::byte{2}, std::byte{3}, std::byte{4}});
    EXPECT_EQ(decode_transform_payload(bytes).scale, (std::array<float, 3>{7, 8, 9}));
}

TEST(ComponentPayloads, ScriptCountsTheBytesCannotBackFail) {
    // Three properties declared, two present.
    BinaryWriter out;
    out.write_string("mod");
    out.write_u32(3);
    // Each property takes 5 + 10 + 5 = 20 bytes, 40 in all. Three empty properties would need 3 ×
    // 12 = 36, so a bound on the count by minimum size would let 3 pass, and the failure has to
    // come from reading the third one.
    for (int i = 0; i < 2; ++i) {
        out.write_string("n");
        out.write_string("number");
        out.write_string("1");
    }
    try {
        (void)decode_script_payload(out.bytes());
        ADD_FAILURE() << "no error";
    } catch (const std::runtime_error& error) {
        EXPECT_STREQ(error.what(), kOverrun);
    }
    // The largest count with nothing behind it fails at once, allocating nothing of note.
    BinaryWriter huge;
    huge.write_string("mod");
    huge.write_u32(0xffffffffu);
    EXPECT_THROW((void)decode_script_payload(huge.bytes()), std::runtime_error);
}

TEST(ComponentPayloads, CutAndFlippedPayloadsDecodeOrFailWithTheOverrunText) {
    for (const auto& c : every_kind()) {
        SCOPED_TRACE(c.name);
        // Damaged bytes may still decode, and the result must then encode as well. The overrun
        // text is the one failure accepted, so a decoder that gains another error message has to
        // be reflected here.
        test::sweep_truncations_and_flips(
            c.payload, [&](std::span<const std::byte> bytes) { (void)c.reencode(bytes); }, {kOverrun});
    }
}

TEST(ComponentPayloads, TypeIdsAreTheHashOfTheTypeName) {
    // The literal catches a change in the hash itself. The comparison below cannot do that, since
    // both of its sides would move together.
    EXPECT_EQ(component_type_id_of<Transform>().value, 0xc1fff4f356dfb2fbull);
    EXPECT_EQ(component_type_id_of<KeyboardMove2D>(), make_component_type_id("KeyboardMove2D"));
}

}  // namespace
}  // namespace tovel
