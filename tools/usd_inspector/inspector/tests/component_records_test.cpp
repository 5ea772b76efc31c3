/*
 * Encodes components into payloads, turns them back into report records and checks the names,
 * kinds, values and order of the properties. Script records also draw on a table of declared
 * properties, which the tests fill by hand. Payloads that cannot be decoded go to an error
 * callback. The last two tests skip decoding: they build records directly and compare the JSON
 * text character by character, so key order and escaping count too.
 */
#include "tools/usd_inspector/inspector/component_records.hpp"
#include "tools/usd_inspector/inspector/prim_report.hpp"

#include "engine/core/scene/component_payloads.hpp"

#include <gtest/gtest.h>

namespace tovel {
namespace {

// The record argument serves just to deduce the type, whose type_name becomes the component's
// name. Its values reach the component only through the payload, which the caller encodes
// separately.
template <class Record>
SourceComponent component(const Record&, std::vector<std::byte> payload, bool enabled = true) {
    return SourceComponent{std::string(Record::type_name), std::move(payload), enabled};
}

// Joins kind and value, so translation becomes the pair translation and vector3=1,2.5,-3, and a
// whole record can be compared at once. Labels and override details are not part of it and need
// their own checks.
std::vector<std::pair<std::string, std::string>> values_of(const JsonComponent& record) {
    std::vector<std::pair<std::string, std::string>> out;
    for (const JsonProperty& p : record.properties) out.emplace_back(p.name, p.kind + "=" + p.value);
    return out;
}

// A reported decode error fails the calling test, so use this where every payload is meant to be
// readable.
std::vector<JsonComponent> records_of(const SourceEntity& entity, const ScriptPropertyTable& scripts = {}) {
    return components_from_entity(entity, scripts, [](const std::string& type, const std::string& error) {
        ADD_FAILURE() << type << ": " << error;
    });
}

TEST(ComponentRecordsTest, EachTypeReportsItsPropertiesInOrder) {
    SourceEntity entity;
    Name name{"n"};
    entity.components.push_back(component(name, encode_name_payload(name)));
    Transform transform;
    transform.translation = {1.0f, 2.5f, -3.0f};
    // One large and one small number, to show both forms: 1000000 is written 1e+06 and 0.1 stays
    // 0.1.
    transform.scale = {1000000.0f, 0.1f, 1.0f};
    entity.components.push_back(component(transform, encode_transform_payload(transform)));
    Light light;
    light.intensity = 2.0f;
    // A number is written as the vectors are, in the shortest general form:
    // no fixed six decimals to trim, and a small range is not rounded to 0.
    light.range = 1e-7f;
    // Disabled on purpose: the component must still be reported, with its enabled flag false.
    entity.components.push_back(component(light, encode_light_payload(light), false));
    RigidBody body;
    body.collider = RigidBody::Collider::capsule;
    entity.components.push_back(component(body, encode_rigid_body_payload(body)));
    AudioSource audio;
    // The largest 64-bit id shows that the digits are written in full and not rounded through a
    // floating-point number.
    audio.asset_id = StableAssetId(18446744073709551615ull);
    entity.components.push_back(component(audio, encode_audio_source_payload(audio)));
    // A type without a record, and with an empty payload. It must be skipped silently, since a
    // call to the error callback would fail the test.
    entity.components.push_back(SourceComponent{"Unlisted", {}, true});

    const std::vector<JsonComponent> records = records_of(entity);
    // Six components went in. Name and Unlisted give no record, which leaves Transform, Light,
    // RigidBody and AudioSource at indices 0 to 3. The assertion stops the test before a shorter
    // list could be indexed out of range.
    ASSERT_EQ(records.size(), 4u);
    using V = std::vector<std::pair<std::string, std::string>>;
    EXPECT_EQ(values_of(records[0]), (V{{"translation", "vector3=1,2.5,-3"},
                                        {"rotation", "vector3=0,0,0"},
                                        {"scale", "vector3=1e+06,0.1,1"}}));
    // Kind, color and castsShadows were not set above, so this also fixes the defaults of Light.
    EXPECT_EQ(values_of(records[1]), (V{{"kind", "readonly=sphere"},
                                        {"color", "vector3=1,1,1"},
                                        {"intensity", "number=2"},
                                        {"range", "number=1e-07"},
                                        {"castsShadows", "bool=true"}}));
    EXPECT_FALSE(records[1].enabled);
    // Just the two leading properties are compared, so later ones may change without touching this
    // test.
    EXPECT_EQ(values_of(records[2])[0], (std::pair<std::string, std::string>{"bodyType", "token=dynamic"}));
    EXPECT_EQ(values_of(records[2])[1], (std::pair<std::string, std::string>{"collider", "token=capsule"}));
    EXPECT_EQ(values_of(records[3])[0], (std::pair<std::string, std::string>{"assetId", "readonly=18446744073709551615"}));
}

TEST(ComponentRecordsTest, ScriptsReportDeclaredPropertiesWithAuthoredValues) {
    Script script;
    script.module = "M";
    // The table below declares speed and jump. The authored 7 replaces the declared 5 for speed,
    // jump has no authored value and keeps true, and extra is authored but not declared, so it is
    // dropped.
    script.properties = {{"speed", "number", "7"}, {"extra", "number", "1"}};
    SourceEntity entity;
    entity.components.push_back(component(script, encode_script_payload(script)));
    Script other;
    other.module = "Unknown";
    // The table has no entry for this module, so its record holds the module row alone and no
    // error is raised.
    entity.components.push_back(component(other, encode_script_payload(other)));
    ScriptPropertyTable table;
    table["M"] = {json_property("speed", "number", "5"), json_property("jump", "bool", "true")};
    const std::vector<JsonComponent> records = records_of(entity, table);
    ASSERT_EQ(records.size(), 2u);
    using V = std::vector<std::pair<std::string, std::string>>;
    EXPECT_EQ(values_of(records[0]), (V{{"module", "script=M"}, {"speed", "number=7"}, {"jump", "bool=true"}}));
    // The label of a script record includes the module, which tells several scripts on one entity
    // apart.
    EXPECT_EQ(records[0].label, "Script: M");
    EXPECT_EQ(values_of(records[1]), (V{{"module", "script=Unknown"}}));
}

TEST(ComponentRecordsTest, APayloadThatDoesNotDecodeIsLeftOutAndNamed) {
    SourceEntity entity;
    // A single byte is too short to be a Light. It stands first to show that a failure does not
    // stop the components after it.
    entity.components.push_back(SourceComponent{"Light", {std::byte{1}}, true});
    Camera camera;
    entity.components.push_back(component(camera, encode_camera_payload(camera)));
    std::vector<std::string> refused;
    // Collects the type names instead of failing, because here a refusal is the expected result.
    const auto records = components_from_entity(entity, {}, [&](const std::string& type, const std::string&) {
        refused.push_back(type);
    });
    ASSERT_EQ(records.size(), 1u);
    EXPECT_EQ(records[0].type, "Camera");
    EXPECT_EQ(refused, std::vector<std::string>{"Light"});
}

TEST(ComponentRecordsTest, WrittenWithTheTypeAsLabelWhenNoneIsSet) {
    JsonComponent record;
    record.type = "Camera";
    record.properties.push_back(json_property("note", "string", "a\"b\tc"));
    std::string out;
    append_component_json(out, record);
    // Without the third argument the override keys are written even at their defaults, false and
    // empty text.
    EXPECT_EQ(out, R"({"type":"Camera","label":"Camera","enabled":true,"properties":[{"name":"note","kind":"string",)"
                   R"("value":"a\"b\u0009c","overridden":false,"overriddenInActiveLayer":false,"overrideLayer":"",)"
                   R"("overrideLayerName":""}]})");
}

// The project server's short form: each override field is left out while
// it holds what a reader takes for a missing key, and written as soon as it
// holds anything else.
TEST(ComponentRecordsTest, OverrideFieldsAtTheirDefaultsCanBeLeftOut) {
    // Three properties cover the cases: translation has no override data, rotation has layer names
    // but both flags false, and scale has everything set.
    JsonComponent record;
    record.type = "Transform";
    record.properties.push_back(json_property("translation", "vector3", "0,0,0"));
    JsonProperty layered = json_property("rotation", "vector3", "0,0,0");
    layered.override_info.override_layer = "/p/Main.usda";
    layered.override_info.override_layer_name = "Main.usda";
    record.properties.push_back(layered);
    JsonProperty edited = json_property("scale", "vector3", "1,1,1");
    edited.override_info = OverrideInfo{true, true, "/p/edit.usda", "edit.usda"};
    record.properties.push_back(edited);
    std::string out;
    append_component_json(out, record, OverrideDefaults::left_out);
    // The keys are judged one by one: rotation keeps its two layer keys and loses both false
    // flags. A rule that dropped all four whenever overridden is false would lose the layer names.
    EXPECT_EQ(out, R"({"type":"Transform","label":"Transform","enabled":true,"properties":[)"
                   R"({"name":"translation","kind":"vector3","value":"0,0,0"},)"
                   R"({"name":"rotation","kind":"vector3","value":"0,0,0","overrideLayer":"/p/Main.usda",)"
                   R"("overrideLayerName":"Main.usda"},)"
                   R"({"name":"scale","kind":"vector3","value":"1,1,1","overridden":true,"overriddenInActiveLayer":true,)"
                   R"("overrideLayer":"/p/edit.usda","overrideLayerName":"edit.usda"}]})");
    // Attributes are written by a different function, with type in place of kind, and must follow
    // the same rule.
    JsonAttribute attribute;
    attribute.name = "purpose";
    attribute.type = "token";
    attribute.value = "default";
    std::string brief;
    append_attribute_json(brief, attribute, OverrideDefaults::left_out);
    EXPECT_EQ(brief, R"({"name":"purpose","type":"token","value":"default"})");
    // One flag changes, so exactly one key is added and the other three stay out.
    attribute.override_info.overridden = true;
    // Cleared so that the comparison below sees the second record alone.
    brief.clear();
    append_attribute_json(brief, attribute, OverrideDefaults::left_out);
    EXPECT_EQ(brief, R"({"name":"purpose","type":"token","value":"default","overridden":true})");
}

}  // namespace
}  // namespace tovel
