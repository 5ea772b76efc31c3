/*
 * Pins the JSON text written for a runtime capsule, with and without details, and for a query
 * result. Where key order, number format or escaping matters, the raw text is compared; where the
 * value is enough, the text is parsed and looked up. Capsules are built in memory and passed
 * straight to the writer, so values that the binary decoder would replace, such as a NaN strength,
 * do reach it.
 */
#include "engine/state/runtime_capsule_json.hpp"

#include "engine/core/scene/ui_payloads.hpp"
#include "engine/state/runtime_identity.hpp"
#include "engine/state/tests/runtime_capsule_fixtures.hpp"

#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include <cmath>
#include <limits>

namespace tovel {
namespace {

using nlohmann::json;

constexpr float kNan = std::numeric_limits<float>::quiet_NaN();

// Stops short of the closing brace, so a test can add either the brace or the detail sections.
// Colours appear as short decimals such as 0.03, not as the widened double, while the strength has
// six fixed decimals. The physics accumulator is not part of the summary.
const std::string kDefaultSummary =
    R"({"formatVersion":3,"id":"","runtimeId":"","runtimeInstanceId":"","projectId":"","workspace":"",)"
    R"("sceneUri":"","buildId":"","platform":"","createdAt":"","revision":0,"tick":0,"elapsedSeconds":0,)"
    R"("simulationEnabled":true,"runtimePaused":false,"worldSettings":{"backgroundColor":[0.03,0.035,0.045],)"
    R"("ambientColor":[0.16,0.16,0.16],"ambientOcclusionEnabled":false,"ambientOcclusionStrength":1.650000,)"
    R"("shadowsEnabled":true},"input":{"keyboardAxis":[0,0],"lookDelta":[0,0],"touchAxis":[0,0],)"
    R"("touchPosition":[0,0],"touchDelta":[0,0],"tilt":[0,0,0],"tapPosition":[0,0],"tapCount":0,)"
    R"("jumpPressed":false,"primaryDown":false,"primaryPressed":false,"primaryReleased":false,)"
    R"("secondaryDown":false,"secondaryPressed":false,"secondaryReleased":false,"touchActive":false},)"
    R"("luaWorldValueCount":0,"luaEntityStateCount":0,"luaTimerCount":0,"entityCount":0,"physicsBodyCount":0)";

// The detail flag appends sections after the summary and leaves the summary itself unchanged.
TEST(RuntimeCapsuleJson, DefaultCapsuleWithAndWithoutDetails) {
    // Checks syntax alone; the comparisons below fix the content.
    EXPECT_TRUE(json::accept(runtime_capsule_json(RuntimeCapsule{}, false)));
    EXPECT_TRUE(json::accept(runtime_capsule_json(RuntimeCapsule{}, true)));
    EXPECT_EQ(runtime_capsule_json(RuntimeCapsule{}, false), kDefaultSummary + "}");
    EXPECT_EQ(runtime_capsule_json(RuntimeCapsule{}, true),
              kDefaultSummary +
                  R"(,"luaState":{"elapsedSeconds":0,"spawnCounter":0,"worldValues":{},"entityValues":[],"timers":[],)"
                  R"("moduleRandomStates":{},"moduleNextUpdateSeconds":{},"inputOffsets":[]},)"
                  R"("entities":[],"physicsBodies":[]})");
}

// Compares the text of the entity list from its key to the end of the document, so field order and
// escaping are covered too.
TEST(RuntimeCapsuleJson, EntitiesAsWritten) {
    RuntimeCapsule capsule;
    RuntimeEntityState entity;
    // The largest 64-bit id. Ids are written as strings because many JSON readers store numbers as
    // doubles, which would round this one.
    entity.id = StableEntityId{18446744073709551615ull};
    entity.parent = StableEntityId{5};
    entity.path = "/World/\"Door\"";
    entity.authored_components.push_back({component_type_id_of<Name>(), encode_name_payload({"Door"})});
    // This three-byte payload is expected under the name Unknown, with its byte count in place of
    // a decoded value; the type id is still printed.
    entity.authored_components.push_back({component_type_id_of<UiText>(), test::bytes_of({1, 2, 3})});
    entity.runtime_components.push_back({"RuntimeDisabled", 1, {}});
    // 0x40200000 in little-endian order is the float 2.5, expected as remainingSeconds.
    entity.runtime_components.push_back({"RuntimeLifetime", 1, test::bytes_of({0, 0, 0x20, 0x40})});
    RuntimeEntityState hidden;
    hidden.id = StableEntityId{6};
    // This component makes the entity report enabled as false, whereas the first entity carries
    // RuntimeDisabled and still reports true.
    hidden.runtime_components.push_back({"RuntimeDisabledInHierarchy", 1, {}});
    capsule.state.entities = {entity, hidden};
    const auto text = runtime_capsule_json(capsule, true);
    const std::string expected_entities =
        R"("entities":[{"id":"18446744073709551615","path":"/World/\"Door\"","parentId":"5",)"
        R"("authoredComponentCount":2,"enabled":true,"authoredComponents":[)"
        R"({"name":"Name","typeId":")" + std::to_string(component_type_id_of<Name>().value) +
        R"(","value":{"value":"Door"}},)"
        R"({"name":"Unknown","typeId":")" + std::to_string(component_type_id_of<UiText>().value) +
        R"(","value":{"binaryBytes":3}}],"components":[{"name":"RuntimeDisabled","version":1,"value":{}},)"
        R"({"name":"RuntimeLifetime","version":1,"value":{"remainingSeconds":2.5}}]},)"
        R"({"id":"6","path":"","parentId":null,"authoredComponentCount":0,"enabled":false,"authoredComponents":[],)"
        R"("components":[{"name":"RuntimeDisabledInHierarchy","version":1,"value":{}}]}],"physicsBodies":[]})";
    // Without this check the subtraction below could wrap around and substr would throw.
    ASSERT_GE(text.size(), expected_entities.size());
    EXPECT_EQ(text.substr(text.size() - expected_entities.size()), expected_entities);
    EXPECT_TRUE(json::accept(text));
}

TEST(RuntimeCapsuleJson, FilledCapsuleDetails) {
    auto capsule = test::filled_capsule();
    // Adds a sixth world value to the fixture's five. Its key needs escaping and its number has no
    // JSON form.
    capsule.state.lua_state.world_values["say \"hi\""] = std::numeric_limits<double>::quiet_NaN();
    const auto text = runtime_capsule_json(capsule, true);
    const auto doc = json::parse(text);
    EXPECT_EQ(doc["luaWorldValueCount"], 6);
    EXPECT_EQ(doc["luaEntityStateCount"], 3);
    EXPECT_EQ(doc["luaTimerCount"], 3);
    EXPECT_EQ(doc["entityCount"], 2);
    EXPECT_EQ(doc["physicsBodyCount"], 2);
    // Looks in the raw text because the parsed document sorts its object keys and would hide the
    // written order. Keys are in byte order, with B before a, and the NaN appears as null.
    EXPECT_NE(text.find(R"("worldValues":{"B":false,"a":0.5,"alive":true,"name":"hero","say \"hi\"":null,"score":10})"),
              std::string::npos);
    // Entity 200 comes first although the fixture inserts 300 before it: entries are ordered by
    // id.
    EXPECT_NE(text.find(R"("entityValues":[{"entityId":"200","values":{)"), std::string::npos);
    // The largest id closes the list, and its offset is 1 because 2^64 - 1 leaves the remainder 1
    // when divided by 7.
    EXPECT_NE(text.find(R"({"entityId":"18446744073709551615","value":[1,1]}])"), std::string::npos);
    EXPECT_NE(text.find(R"("timers":[{"key":"door.tick","deadlineSeconds":1.5,"intervalSeconds":0.5,"repeating":true,"fired":false},)"),
              std::string::npos);
    EXPECT_NE(text.find(R"("moduleRandomStates":{"door":4,"enemy":5,"player":6})"), std::string::npos);
    EXPECT_NE(text.find(R"("moduleNextUpdateSeconds":{"door":1,"enemy":1.25,"player":1.5})"), std::string::npos);
    // The identity rotation has its 1 in front, so the scalar part of the quaternion is written
    // first. The velocity is a float and still prints as -9.8, without the digits that widening to
    // double would add.
    EXPECT_NE(text.find(R"("physicsBodies":[{"entityId":"101","transform":{"translation":[1,2,3],)"
                        R"("rotationQuaternion":[1,0,0,0],"scale":[1,1,1]},"linearVelocity":[0,-9.8,0],)"
                        R"("angularVelocity":[0,0,0],"active":true},)"),
              std::string::npos);
    // Differs from the Lua clock, which the fixture sets to 5.5, so mixing up the two would be
    // noticed.
    EXPECT_EQ(doc["elapsedSeconds"], 5.75);
    EXPECT_EQ(doc["input"]["lookDelta"], json::parse("[0.5,0.25]"));
}

// JSON has no literal for NaN or infinity, so writing one would make the whole document
// unreadable. The cases cover floats in arrays, single numbers and Lua values.
TEST(RuntimeCapsuleJson, NonFiniteNumbersAreNull) {
    RuntimeCapsule capsule;
    capsule.state.world_settings.background_color[1] = kNan;
    // Worth its own case, since the strength is printed with fixed decimals, unlike the other
    // numbers.
    capsule.state.world_settings.ambient_occlusion_strength = kNan;
    capsule.state.input.tilt[2] = std::numeric_limits<float>::infinity();
    capsule.state.elapsed_seconds = std::numeric_limits<double>::quiet_NaN();
    capsule.state.lua_state.world_values["x"] = -std::numeric_limits<double>::infinity();
    const auto text = runtime_capsule_json(capsule, true);
    // Ends the test here and prints the text, because parsing an invalid document below would
    // throw.
    ASSERT_TRUE(json::accept(text)) << text;
    const auto doc = json::parse(text);
    EXPECT_TRUE(doc["worldSettings"]["backgroundColor"][1].is_null());
    EXPECT_TRUE(doc["worldSettings"]["ambientOcclusionStrength"].is_null());
    EXPECT_TRUE(doc["input"]["tilt"][2].is_null());
    EXPECT_TRUE(doc["elapsedSeconds"].is_null());
    EXPECT_TRUE(doc["luaState"]["worldValues"]["x"].is_null());
}

// A query result has the shape of a detailed capsule with one more key, truncated, at the very
// end.
TEST(RuntimeCapsuleJson, QueryResultEndsWithTruncated) {
    RuntimeQueryResult result;
    result.tick = 9;
    result.truncated = true;
    result.entities.emplace_back();
    const auto text = runtime_query_result_json(result);
    const std::string tail = R"(,"physicsBodies":[],"truncated":true})";
    ASSERT_GE(text.size(), tail.size());
    EXPECT_EQ(text.substr(text.size() - tail.size()), tail);
    const auto doc = json::parse(text);
    EXPECT_EQ(doc["formatVersion"], 3);
    EXPECT_EQ(doc["id"], "");
    // The result holds no identity of its own here, so build and platform must match what the
    // runtime reports about itself.
    EXPECT_EQ(doc["buildId"], runtime_build_id());
    EXPECT_EQ(doc["platform"], runtime_platform_id());
    // Checks the length alone: a UTC time in the form of the fixture's 2026-01-02T03:04:05Z has 20
    // characters.
    EXPECT_EQ(doc["createdAt"].get<std::string>().size(), 20u);
    EXPECT_EQ(doc["tick"], 9);
    EXPECT_EQ(doc["entityCount"], 1);
    // The key is written for a complete result as well, with the value false, so readers need not
    // handle its absence.
    result.truncated = false;
    EXPECT_TRUE(json::parse(runtime_query_result_json(result))["truncated"] == false);
}

}  // namespace
}  // namespace tovel
