/*
 * Checks the JSON text produced for authored component payloads and for captured runtime states,
 * down to key order and number format. The writers for numbers, arrays and Lua values come first,
 * then tables that render a payload and compare the exact string. A payload that cannot be decoded
 * becomes an object with its byte count instead of an error. nlohmann::json serves only to confirm
 * that the text parses.
 */
#include "engine/state/runtime_component_json.hpp"

#include "engine/core/binary/binary_writer.hpp"
#include "engine/core/scene/ui_payloads.hpp"
#include "engine/core/tests/test_support.hpp"
#include "engine/state/runtime_component_capture.hpp"
#include "engine/state/runtime_json.hpp"
#include "engine/state/tests/runtime_state_fixtures.hpp"

#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include <cmath>
#include <limits>

namespace tovel {
namespace {

constexpr float kNan = std::numeric_limits<float>::quiet_NaN();
constexpr float kInf = std::numeric_limits<float>::infinity();

TEST(RuntimeJsonValues, NumbersArraysAndLuaValues) {
    // Six significant digits are printed: 1234567 becomes 1.23457e+06, and 0.03f, which is
    // slightly off 0.03 once widened to double, still gives 0.03. 100000 is written out while 1e6
    // takes the exponent form. JSON has no literal for NaN or infinity, so both become null.
    const struct {
        double value;
        const char* text;
    } floats[] = {
        {0.03f, "0.03"}, {1.65f, "1.65"}, {1e-7, "1e-07"}, {1234567.0, "1.23457e+06"}, {100000.0, "100000"},
        {1e6, "1e+06"},  {0.0, "0"},      {-2.5, "-2.5"},  {kNan, "null"},              {-kInf, "null"},
    };
    for (const auto& c : floats) {
        std::string out;
        append_json_float(out, c.value);
        EXPECT_EQ(out, c.text);
    }
    std::string out;
    append_numeric_array_json(out, std::array<float, 3>{1, kNan, -kInf});
    EXPECT_EQ(out, "[1,null,null]");
    // The writers append to the string they are given, so it has to be emptied between checks.
    out.clear();
    append_numeric_array_json(out, std::array<float, 2>{0.5f, 2});
    EXPECT_EQ(out, "[0.5,2]");
    out.clear();
    append_numeric_array_json(out, std::array<bool, 3>{true, false, true});
    EXPECT_EQ(out, "[true,false,true]");

    // A whole number loses its decimal point, so 3.0 prints as 3, and quotes inside strings are
    // escaped.
    const struct {
        LuaValue value;
        const char* text;
    } lua[] = {
        {3.0, "3"}, {0.1, "0.1"}, {std::nan(""), "null"}, {true, "true"}, {std::string("say \"x\""), R"("say \"x\"")"},
    };
    for (const auto& c : lua) {
        std::string text;
        append_lua_value_json(text, c.value);
        EXPECT_EQ(text, c.text);
    }
}

TEST(RuntimeJsonValues, AuthoredComponentTable) {
    Script script{"scripts/door.lua", {{"speed", "number", "2"}, {"label", "string", "A \"door\""}}};
    RigidBody body;
    body.collider = RigidBody::Collider::capsule;
    body.mass = 2;
    AudioSource audio;
    // The largest 64-bit id. Ids are written as JSON strings, which keeps it exact; a reader that
    // stores numbers as doubles would round it.
    audio.asset_id = StableAssetId{18446744073709551615ull};
    // Name and payload are separate, so a row can pair a name with bytes that do not fit it. Three
    // bytes are too short for a Transform and give a binaryBytes of 3. "Unknown" and "name" are
    // not recognised, the latter because case counts, and give 5: a 4-byte length plus the one
    // character of "x". Enums print as numbers, such as 3 for cone and 4 for capsule.
    const struct {
        std::string_view name;
        std::vector<std::byte> payload;
        const char* json;
    } cases[] = {
        {"Name", encode_name_payload({"Crate\n1"}), R"({"value":"Crate\n1"})"},
        {"Transform", encode_transform_payload({{1, 2, 3}, {0, 0.5f, 0}, {1, 1, 1}}),
         R"({"translation":[1,2,3],"rotationRadians":[0,0.5,0],"scale":[1,1,1]})"},
        {"RenderShape", encode_render_shape_payload({RenderShape::Kind::cone, {1, 0, 0, 1}, {2, 2, 2}}),
         R"({"kind":3,"color":[1,0,0,1],"dimensions":[2,2,2]})"},
        {"MeshAsset", encode_mesh_asset_payload({StableAssetId{9}, "m.fbx", {1, 2, 3}}),
         R"({"assetId":"9","assetPath":"m.fbx","proxyDimensions":[1,2,3]})"},
        {"MeshCollider", encode_mesh_collider_payload({StableAssetId{9}, "m.fbx"}), R"({"assetId":"9","assetPath":"m.fbx"})"},
        {"MaterialBinding", encode_material_binding_payload({StableAssetId{4}, "/Looks/A"}),
         R"({"materialId":"4","materialPath":"/Looks/A"})"},
        {"AudioSource", encode_audio_source_payload(audio),
         R"({"assetId":"18446744073709551615","volume":1,"loop":false,"autoplay":true})"},
        {"Light", encode_light_payload({1, {1, 1, 0.5f}, 3, 10, false}),
         R"({"kind":1,"color":[1,1,0.5],"intensity":3,"range":10,"castsShadows":false})"},
        {"Camera", encode_camera_payload({60, 0.1f, 1000, true}),
         R"({"fovDegrees":60,"nearClip":0.1,"farClip":1000,"primary":true})"},
        {"Script", encode_script_payload(script),
         R"({"module":"scripts/door.lua","properties":[{"name":"speed","kind":"number","value":"2"},{"name":"label","kind":"string","value":"A \"door\""}]})"},
        {"RigidBody", encode_rigid_body_payload(body),
         R"({"bodyType":1,"collider":4,"mass":2,"friction":0,"restitution":0,"gravityFactor":0,"colliderDimensions":[0,0,0]})"},
        {"PingPongMotion", encode_ping_pong_motion_payload({1, 2, 3, 4}),
         R"({"axis":1,"amplitude":2,"speed":3,"phase":4})"},
        {"Orbit2D", encode_orbit2d_payload({1, 2, 3}), R"({"radius":1,"speed":2,"phase":3})"},
        {"Spin2D", encode_spin2d_payload({1.5f, 0}), R"({"axis":0,"angularSpeed":1.5})"},
        {"PulseScale", encode_pulse_scale_payload({1, 2, 3}), R"({"amplitude":1,"speed":2,"phase":3})"},
        {"KeyboardMove2D", encode_keyboard_move2d_payload({5, {0, 0}}), R"({"speed":5,"runtimeOffset":[0,0]})"},
        {"Transform", test::bytes_of({1, 2, 3}), R"({"binaryBytes":3})"},
        {"Unknown", encode_name_payload({"x"}), R"({"binaryBytes":5})"},
        {"name", encode_name_payload({"x"}), R"({"binaryBytes":5})"},
    };
    for (const auto& c : cases) {
        const ComponentRecord record{make_component_type_id(c.name), c.payload};
        EXPECT_EQ(authored_component_value_json(record, c.name), c.json) << c.name;
        EXPECT_TRUE(nlohmann::json::accept(c.json)) << c.name;
    }
    EXPECT_EQ(authored_component_name(component_type_id_of<KeyboardMove2D>()), "KeyboardMove2D");
    // A type without an authored name here yields this fixed word rather than an empty string.
    EXPECT_EQ(authored_component_name(component_type_id_of<UiText>()), "Unknown");
}

TEST(RuntimeJsonValues, RuntimeComponentValues) {
    RuntimeRegistry registry;
    test::add_every_runtime_component(registry, StableEntityId{1});
    std::map<std::string, std::string> json;
    for (const auto& state : capture_runtime_components(registry, StableEntityId{1})) {
        json[state.name] = runtime_component_value_json(state);
        EXPECT_TRUE(nlohmann::json::accept(json[state.name])) << state.name << ": " << json[state.name];
    }
    EXPECT_EQ(json["RuntimeTag"], "{}");
    // The fixture's spatial settings are absent because the state bytes do not hold them, while
    // playing appears here though the authored form leaves it out.
    EXPECT_EQ(json["AudioSource"], R"({"assetId":"555","volume":0.25,"loop":true,"autoplay":false,"playing":true})");
    // The fixture also sets a fading clip, a speed and clip ranges, but the JSON shows just the
    // name of the current clip.
    EXPECT_EQ(json["AnimationPlayback"],
              R"({"startFrame":3,"endFrame":90,"framesPerSecond":30,"elapsedSeconds":1.5,"loop":true,"playing":true,"clip":"run"})");
    // The channel flags are not printed: all three channels appear although the fixture enables
    // rotation alone.
    EXPECT_EQ(json["RuntimeTransformOverride"],
              R"({"translation":[0,5,0],"rotationQuaternion":[1,0,0,0],"scale":[1,1,1]})");
    EXPECT_EQ(json["RuntimeFollowTarget"], R"({"targetId":"88","offset":[0,1,0],"response":4,"copyRotation":true})");
    EXPECT_EQ(json["RuntimeGroups"], R"({"values":["enemies","flying"]})");
    EXPECT_EQ(json["RuntimeParentOverride"], R"({"originalParentId":"77","hadOriginalParent":true})");
    EXPECT_EQ(json["RuntimePingPongMotion"], R"({"axis":[1,0,0],"amplitude":2,"radiansPerSecond":3,"phase":4})");
    // The fixture sets just the target translation, so the rest of both transforms shows default
    // values.
    EXPECT_EQ(json["RuntimeTransformTween"],
              R"({"start":{"translation":[0,0,0],"rotationQuaternion":[1,0,0,0],"scale":[1,1,1]},)"
              R"("target":{"translation":[9,9,9],"rotationQuaternion":[1,0,0,0],"scale":[1,1,1]},)"
              R"("elapsedSeconds":0,"durationSeconds":2,"easing":3,"translation":true,"rotation":false,"scale":false})");
    // Values whose flag is false are still printed, so a zero impulse or position has to be read
    // together with its flag.
    EXPECT_EQ(json["RuntimePhysicsControl"],
              R"({"linearVelocity":[1,0,-1],"controlledAxes":[true,false,true],"angularVelocity":[0,0,0],)"
              R"("controlledAngularAxes":[false,false,false],"linearImpulse":[0,0,0],"hasLinearImpulse":false,)"
              R"("angularImpulse":[0,0,0],"hasAngularImpulse":false,"targetPosition":[0,0,0],"hasTargetPosition":false,)"
              R"("targetRotationQuaternion":[0,1,0,0],"hasTargetRotation":true})");
    // operator[] adds an empty entry for a name that was not captured, so this count also catches
    // a misspelt name above.
    EXPECT_EQ(json.size(), 19u);
}

TEST(RuntimeJsonValues, RuntimeEdgeCases) {
    BinaryWriter base;  // an AnimationPlayback without its later groups
    base.write_u32(1);
    base.write_u32(2);
    base.write_f32(24);
    base.write_f32(0);
    base.write_u8(0);
    base.write_u8(1);
    const auto without_clip = base.bytes();
    AnimationPlayback empty_clip;
    RuntimeRegistry registry;
    registry.registry.emplace<AnimationPlayback>(registry.ensure_entity(StableEntityId{1}), empty_clip);
    // The entity has no other component, so at(0) is the playback. Its state holds the later
    // groups but an empty clip name, and is expected to print without a clip key, just like the
    // state that ends before those groups.
    const auto with_empty_clip = capture_runtime_components(registry, StableEntityId{1}).at(0).bytes;
    BinaryWriter nan_lifetime;
    nan_lifetime.write_f32(kNan);
    // Rendering is more lenient than restoring. Extra bytes are ignored: RuntimeTag with 2 bytes
    // prints as {}, and a 42-byte RuntimeTransformOverride still prints its transform. The version
    // is not checked, as the 7 shows. The lifetime bytes 00 00 80 3f are 1.0 in little-endian
    // order, and the 9 after them is dropped. Too few bytes still fall back to the byte count.
    const struct {
        RuntimeComponentState state;
        const char* json;
    } cases[] = {
        {{"RuntimeTag", 1, test::bytes_of({1, 2})}, "{}"},
        {{"RuntimeTransformOverride", 1, std::vector<std::byte>(42, std::byte{0})},
         R"({"translation":[0,0,0],"rotationQuaternion":[0,0,0,0],"scale":[0,0,0]})"},
        {{"AnimationPlayback", 7, without_clip},
         R"({"startFrame":1,"endFrame":2,"framesPerSecond":24,"elapsedSeconds":0,"loop":false,"playing":true})"},
        {{"AnimationPlayback", 1, with_empty_clip},
         R"({"startFrame":0,"endFrame":0,"framesPerSecond":0,"elapsedSeconds":0,"loop":false,"playing":false})"},
        {{"RuntimeLifetime", 1, nan_lifetime.bytes()}, R"({"remainingSeconds":null})"},
        {{"RuntimeLifetime", 1, test::bytes_of({0, 0, 0x80, 0x3f, 9})}, R"({"remainingSeconds":1})"},
        {{"RuntimeLifetime", 1, test::bytes_of({0, 0})}, R"({"binaryBytes":2})"},
        {{"RuntimeGroups", 1, test::bytes_of({0xff, 0xff, 0xff, 0xff})}, R"({"binaryBytes":4})"},
        {{"Bogus", 1, test::bytes_of({1})}, R"({"binaryBytes":1})"},
    };
    for (const auto& c : cases) EXPECT_EQ(runtime_component_value_json(c.state), c.json) << c.state.name;
}

}  // namespace
}  // namespace tovel
