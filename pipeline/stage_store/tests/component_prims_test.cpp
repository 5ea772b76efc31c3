/*
 * Checks how component types and property names turn into USD attribute names, and which
 * attributes and values a newly added component receives. The first three tests call free
 * functions on tables of inputs and expected results and need no stage. The other two work on
 * prims looked up by path: one asks which attributes of an entity mirror a component property, the
 * other adds components through UsdStageStore and reads them back. In that last test the store
 * edits scene and prim() finds the result, so the adds must run before the lookups.
 */
#include "pipeline/stage_store/component_prims.hpp"

#include "libs/usd/gf/vec.hpp"
#include "pipeline/stage_store/tests/authoring_fixture.hpp"
#include "pipeline/stage_store/usd_stage_store.hpp"

#include <gtest/gtest.h>

namespace tovel {
namespace {

using usd::GfVec2f;
using usd::GfVec3d;
using usd::GfVec3f;
using usd::TfToken;
using usd::VtValue;

// Pins which of three sources decides the result. A recognised word in string_value wins, other
// text yields the fallback argument, and the last two rows follow bool_value instead.
TEST(BoolOr, BooleanWordsThenFallbackThenBoolValue) {
    struct Case {
        std::string text;
        bool bool_value;
        bool fallback;
        bool expected;
    };
    // In the first eight rows bool_value and fallback are both the opposite of the expected
    // result, so a pass proves that the word itself was read. Matching is case-sensitive: "TRUE"
    // is not a recognised word, so its two rows return the fallback, true and then false, while
    // bool_value holds the other value each time.
    const Case cases[] = {
        {"true", false, false, true}, {"1", false, false, true},  {"yes", false, false, true}, {"on", false, false, true},
        {"false", true, true, false}, {"0", true, true, false},   {"no", true, true, false},   {"off", true, true, false},
        {"TRUE", false, true, true},  {"TRUE", true, false, false}, {"maybe", true, false, false},
        {"", true, false, true},      {"", false, true, false},
    };
    for (const Case& c : cases) {
        ComponentOperation operation;
        operation.string_value = c.text;
        operation.bool_value = c.bool_value;
        EXPECT_EQ(bool_or(operation, c.fallback), c.expected) << c.text;
    }
}

// Pins the mapping from a component type and property name to the attribute that stores it. The
// type matters as much as the name: "speed" gives tovel:speed on KeyboardMove2D, tovel:prop:speed
// on Script, and nothing on an unknown type.
TEST(ComponentPropertyToken, RowsByTypeAndName) {
    struct Case {
        std::string type;
        std::string property;
        std::string token;  // empty: none
    };
    // Rows come in contrasting groups. Script passes unlisted names through under tovel:prop:,
    // while the other types here reject names they do not know, including "Rotation" with a
    // capital. Asset aliases differ by type: MeshAsset accepts assetId, MeshCollider and UiImage
    // accept asset, and AudioSource takes assetPath but not asset. "enabled" on UiCanvas and
    // UiInteraction maps to a name of its own, distinct from the tovel:enabled attribute that the
    // defaults test leaves out of its count.
    const Case cases[] = {
        {"Name", "value", "tovel:value"},
        {"Script", "module", "tovel:module"},
        {"Script", "speed", "tovel:prop:speed"},
        {"Script", "", ""},
        {"Transform", "rotation", "tovel:rotation"},
        {"Transform", "Rotation", ""},
        {"RenderShape", "dimensions", "tovel:dimensions"},
        {"MeshAsset", "assetId", "tovel:assetPath"},
        {"MeshAsset", "proxyDimensions", "tovel:proxyDimensions"},
        {"MeshCollider", "asset", "tovel:assetPath"},
        {"MaterialBinding", "materialId", "tovel:material"},
        {"AudioSource", "asset", ""},
        {"AudioSource", "assetPath", "tovel:assetPath"},
        {"AudioSource", "loop", "tovel:loop"},
        {"UiCanvas", "enabled", "tovel:canvasEnabled"},
        {"UiCanvas", "sortingOrder", "tovel:sortingOrder"},
        {"UiLayout", "bottomUnit", "tovel:bottomUnit"},
        {"UiLayout", "enabled", ""},
        {"UiVisual", "cornerRadius", "tovel:cornerRadius"},
        {"UiImage", "assetId", ""},
        {"UiImage", "asset", "tovel:assetPath"},
        {"UiText", "wrap", "tovel:wrap"},
        {"UiInteraction", "enabled", "tovel:interactionEnabled"},
        {"UiInteraction", "focusable", "tovel:focusable"},
        {"Light", "lightKind", ""},
        {"Light", "castsShadows", "tovel:castsShadows"},
        {"Camera", "clippingRange", "tovel:clippingRange"},
        {"RigidBody", "gravityFactor", "tovel:gravityFactor"},
        {"PingPongMotion", "axis", "tovel:axis"},
        {"Orbit2D", "radius", "tovel:radius"},
        {"Spin2D", "angularSpeed", "tovel:angularSpeed"},
        {"PulseScale", "phase", "tovel:phase"},
        {"KeyboardMove2D", "speed", "tovel:speed"},
        {"KeyboardMove2D", "phase", ""},
        {"Unknown", "speed", ""},
    };
    for (const Case& c : cases) {
        const std::optional<TfToken> token = component_property_token(c.type, c.property);
        // A missing token is turned into an empty string so that one comparison covers both
        // outcomes, and the optional is never dereferenced when it holds nothing.
        EXPECT_EQ(token ? token->GetString() : std::string(), c.token) << c.type << " " << c.property;
    }
}

TEST(ProjectAssetKindToken, NamesAndUnknown) {
    // Kinds are written as plain numbers so that the table can also hold 8, one past the last kind
    // with a name of its own. It must give the same "unknown" as 0 rather than fail.
    const std::pair<std::uint32_t, std::string> cases[] = {{0, "unknown"}, {1, "texture"}, {2, "mesh"},  {3, "sound"},
                                                           {4, "animation"}, {5, "script"}, {6, "material"},
                                                           {7, "font"},    {8, "unknown"}};
    for (const auto& [kind, name] : cases) EXPECT_EQ(project_asset_kind_token(static_cast<AssetKind>(kind)), name);
    // The prefix comes back even with no property name after it, so this helper does not reject
    // such input itself. component_property_token does reject it for Script, as its table shows.
    EXPECT_EQ(script_property_token("").GetString(), "tovel:prop:");
}

// Adds nothing to AuthoringTest and exists to give these tests their own suite name. GoogleTest
// builds a new fixture object for each TEST_F, so members changed by one test are not carried into
// the next.
class ComponentPrimsTest : public test::AuthoringTest {};

// A component property can also be reflected on attributes of the entity prim itself, and this
// test pins which ones. Unlike component_property_token, the function needs the prim, because the
// answer for dimensions depends on the entity.
TEST_F(ComponentPrimsTest, MirroredEntityTokensFollowTheEntityType) {
    struct Case {
        std::string entity;
        std::string type;
        std::string property;
        std::vector<std::string> tokens;
    };
    // The same dimensions property maps to size on one entity, to radius on another, to radius and
    // then height on a third, and to nothing on the last two. The later rows stay on /World/Group
    // to show that name, scale, colour and material are mirrored even where dimensions are not.
    // Light range has a mirror but castsShadows has none, although component_property_token knows
    // both.
    const Case cases[] = {
        {"/World/HelloBox", "RenderShape", "dimensions", {"size"}},
        {"/World/Ball", "RenderShape", "dimensions", {"radius"}},
        {"/World/Can", "RenderShape", "dimensions", {"radius", "height"}},
        {"/World/Group", "RenderShape", "dimensions", {}},
        {"/World/Missing", "RenderShape", "dimensions", {}},
        {"/World/Group", "Name", "value", {"tovel:name"}},
        {"/World/Group", "Transform", "scale", {"xformOp:scale"}},
        {"/World/Group", "RenderShape", "color", {"primvars:displayColor"}},
        {"/World/Group", "MaterialBinding", "materialPath", {"material:binding"}},
        {"/World/Group", "Light", "range", {"tovel:range"}},
        {"/World/Group", "Light", "castsShadows", {}},
    };
    for (const Case& c : cases) {
        ComponentOperation operation;
        operation.component_type = c.type;
        operation.property_name = c.property;
        std::vector<std::string> tokens;
        // The lookup result is passed in unchecked, so the function itself has to cope with
        // whatever prim() returns for each path. Tokens are collected in the order returned, and
        // the vector comparison below makes that order part of the contract: radius must precede
        // height.
        for (const TfToken& token : mirrored_entity_property_tokens(prim(c.entity), operation)) tokens.push_back(token.GetString());
        EXPECT_EQ(tokens, c.tokens) << c.entity << " " << c.type << " " << c.property;
    }
}

// Every default, attribute by attribute, as a new component of each type gets it.
TEST_F(ComponentPrimsTest, NewComponentsGetEveryDefault) {
    // One expected attribute. The declared type is kept beside the value because the value alone
    // cannot tell some types apart: color3f and float3 rows both hold a GfVec3f.
    struct Row {
        std::string type;
        std::string attribute;
        std::string value_type;
        VtValue value;
    };
    std::vector<Row> rows{
        {"Script", "tovel:module", "string", VtValue(std::string("scripts.PlayerMovement"))},
        {"Transform", "tovel:translation", "double3", VtValue(GfVec3d(-0.35, 0, 0))},
        {"Transform", "tovel:rotation", "double3", VtValue(GfVec3d(0, 0, 0))},
        {"Transform", "tovel:scale", "double3", VtValue(GfVec3d(1, 1, 1))},
        {"RenderShape", "tovel:shape", "token", VtValue(TfToken("cube"))},
        {"RenderShape", "tovel:color", "color3f", VtValue(GfVec3f(0.1f, 0.55f, 1.0f))},
        {"RenderShape", "tovel:dimensions", "float3", VtValue(GfVec3f(0.42f, 0.42f, 0.42f))},
        {"MeshAsset", "tovel:assetPath", "string", VtValue(std::string("/World/TovelAssets/Mesh"))},
        {"MeshAsset", "tovel:proxyDimensions", "float3", VtValue(GfVec3f(1, 1, 1))},
        {"MeshCollider", "tovel:assetPath", "string", VtValue(std::string("/World/TovelAssets/Mesh"))},
        {"MaterialBinding", "tovel:material", "string", VtValue(std::string())},
        {"AudioSource", "tovel:assetPath", "string", VtValue(std::string("/World/TovelAssets/Sound"))},
        {"AudioSource", "tovel:volume", "float", VtValue(1.0f)},
        {"AudioSource", "tovel:loop", "bool", VtValue(true)},
        {"AudioSource", "tovel:autoplay", "bool", VtValue(true)},
        {"Light", "tovel:lightKind", "token", VtValue(TfToken("sphere"))},
        {"Light", "tovel:color", "color3f", VtValue(GfVec3f(1, 1, 1))},
        {"Light", "tovel:intensity", "float", VtValue(1.0f)},
        {"Light", "tovel:range", "float", VtValue(4.0f)},
        {"Light", "tovel:castsShadows", "bool", VtValue(true)},
        {"Camera", "tovel:fov", "float", VtValue(55.0f)},
        {"Camera", "tovel:clippingRange", "float2", VtValue(GfVec2f(0.01f, 1000.0f))},
        {"Camera", "tovel:primary", "bool", VtValue(true)},
        {"UiCanvas", "tovel:referenceResolution", "float2", VtValue(GfVec2f(1920, 1080))},
        {"UiCanvas", "tovel:matchWidthOrHeight", "float", VtValue(0.5f)},
        {"UiCanvas", "tovel:respectSafeArea", "bool", VtValue(true)},
        {"UiCanvas", "tovel:canvasEnabled", "bool", VtValue(true)},
        {"UiCanvas", "tovel:requireDirectTouch", "bool", VtValue(false)},
        {"UiCanvas", "tovel:hideWhenGamepadConnected", "bool", VtValue(false)},
        {"UiCanvas", "tovel:sortingOrder", "int", VtValue(0)},
        {"UiLayout", "tovel:position", "token", VtValue(TfToken("relative"))},
        {"UiLayout", "tovel:direction", "token", VtValue(TfToken("column"))},
        {"UiLayout", "tovel:justify", "token", VtValue(TfToken("start"))},
        {"UiLayout", "tovel:align", "token", VtValue(TfToken("stretch"))},
    };
    // Each of these six names yields two rows, a number and its unit. For example, width gives
    // tovel:width as float 0 and tovel:widthUnit as the token auto, so the loop adds 12 rows.
    for (const char* n : {"width", "height", "left", "top", "right", "bottom"}) {
        rows.push_back({"UiLayout", std::string("tovel:") + n, "float", VtValue(0.0f)});
        rows.push_back({"UiLayout", std::string("tovel:") + n + "Unit", "token", VtValue(TfToken("auto"))});
    }
    // These ten have no companion unit attribute, so they add one row each.
    for (const char* n : {"marginLeft", "marginTop", "marginRight", "marginBottom", "paddingLeft", "paddingTop",
                          "paddingRight", "paddingBottom", "gap", "flexGrow"}) {
        rows.push_back({"UiLayout", std::string("tovel:") + n, "float", VtValue(0.0f)});
    }
    const std::vector<Row> tail{
        {"UiLayout", "tovel:visible", "bool", VtValue(true)},
        {"UiLayout", "tovel:clipChildren", "bool", VtValue(false)},
        {"UiLayout", "tovel:order", "int", VtValue(0)},
        {"UiVisual", "tovel:backgroundColor", "color3f", VtValue(GfVec3f(0.12f, 0.14f, 0.18f))},
        {"UiVisual", "tovel:borderColor", "color3f", VtValue(GfVec3f(0, 0, 0))},
        {"UiVisual", "tovel:borderOpacity", "float", VtValue(0.0f)},
        {"UiVisual", "tovel:borderWidth", "float", VtValue(0.0f)},
        {"UiVisual", "tovel:cornerRadius", "float", VtValue(0.0f)},
        {"UiVisual", "tovel:opacity", "float", VtValue(1.0f)},
        {"UiImage", "tovel:assetPath", "string", VtValue(std::string())},
        {"UiImage", "tovel:tint", "color3f", VtValue(GfVec3f(1, 1, 1))},
        {"UiImage", "tovel:opacity", "float", VtValue(1.0f)},
        {"UiImage", "tovel:fit", "token", VtValue(TfToken("contain"))},
        {"UiText", "tovel:text", "string", VtValue(std::string("Text"))},
        {"UiText", "tovel:fontAssetPath", "string", VtValue(std::string())},
        {"UiText", "tovel:fontSize", "float", VtValue(18.0f)},
        {"UiText", "tovel:color", "color3f", VtValue(GfVec3f(1, 1, 1))},
        {"UiText", "tovel:opacity", "float", VtValue(1.0f)},
        {"UiText", "tovel:horizontalAlign", "token", VtValue(TfToken("start"))},
        {"UiText", "tovel:verticalAlign", "token", VtValue(TfToken("center"))},
        {"UiText", "tovel:wrap", "bool", VtValue(false)},
        {"UiInteraction", "tovel:action", "string", VtValue(std::string())},
        {"UiInteraction", "tovel:interactionEnabled", "bool", VtValue(true)},
        {"UiInteraction", "tovel:focusable", "bool", VtValue(true)},
        {"RigidBody", "tovel:bodyType", "token", VtValue(TfToken("dynamic"))},
        {"RigidBody", "tovel:collider", "token", VtValue(TfToken("auto"))},
        {"RigidBody", "tovel:colliderDimensions", "float3", VtValue(GfVec3f(0, 0, 0))},
        {"RigidBody", "tovel:mass", "float", VtValue(1.0f)},
        {"RigidBody", "tovel:friction", "float", VtValue(0.5f)},
        {"RigidBody", "tovel:restitution", "float", VtValue(0.0f)},
        {"RigidBody", "tovel:gravityFactor", "float", VtValue(1.0f)},
        {"PingPongMotion", "tovel:axis", "token", VtValue(TfToken("x"))},
        {"PingPongMotion", "tovel:amplitude", "float", VtValue(0.25f)},
        {"PingPongMotion", "tovel:speed", "float", VtValue(1.0f)},
        {"PingPongMotion", "tovel:phase", "float", VtValue(0.0f)},
        {"Orbit2D", "tovel:radius", "float", VtValue(0.25f)},
        {"Orbit2D", "tovel:speed", "float", VtValue(1.0f)},
        {"Orbit2D", "tovel:phase", "float", VtValue(0.0f)},
        {"Spin2D", "tovel:axis", "token", VtValue(TfToken("z"))},
        {"Spin2D", "tovel:angularSpeed", "float", VtValue(1.0f)},
        {"PulseScale", "tovel:amplitude", "float", VtValue(0.2f)},
        {"PulseScale", "tovel:speed", "float", VtValue(1.0f)},
        {"PulseScale", "tovel:phase", "float", VtValue(0.0f)},
        {"KeyboardMove2D", "tovel:speed", "float", VtValue(0.75f)},
    };
    // Must happen before the counting below. Without the tail, UiLayout would count 26 rows
    // instead of 29, and types listed only there, such as UiVisual, would never be added or
    // checked.
    rows.insert(rows.end(), tail.begin(), tail.end());

    const UsdStageStore store;
    // Expected number of attributes for each type, derived from the rows. Its keys also drive the
    // adds, so each type is added once however many rows it has.
    std::map<std::string, std::size_t> per_type;
    for (const Row& row : rows) ++per_type[row.type];
    // Guards the table rather than the store: 4 leading rows, 12 from the unit loop, 10 from the
    // plain loop and 3 in the tail make 29. A name dropped from either loop shows up here.
    EXPECT_EQ(per_type["UiLayout"], 29u);
    for (const auto& [type, count] : per_type) {
        // Just the kind, the entity and the type are set, with no property or value, so what the
        // component ends up holding comes from its defaults. All types go onto the same entity.
        ComponentOperation add;
        add.kind = ComponentOperation::Kind::Add;
        add.entity_path = "/World/Group";
        add.component_type = type;
        ASSERT_TRUE(store.apply_component_operation(scene, add, "")) << type;
        const usd::UsdPrim component = prim("/World/Group/TovelComponents/" + type);
        // Stops the test here, since the checks that follow read from this prim.
        ASSERT_TRUE(component) << type;
        EXPECT_EQ(component.GetTypeName().GetString(), "Scope");
        std::size_t fields = 0;
        for (const usd::UsdAttribute& attribute : component.GetAttributes()) {
            const std::string name = attribute.GetName().GetString();
            // Adds 1 for each tovel: attribute apart from the two bookkeeping names, which have no
            // row in the table. The exclusion compares whole names, so tovel:canvasEnabled still
            // counts and UiCanvas reaches its 7.
            fields += name.starts_with("tovel:") && name != "tovel:componentType" && name != "tovel:enabled";
        }
        // Catches attributes that have no row, which the loop over rows below could not notice.
        // That loop in turn catches a wrong name that leaves the total unchanged.
        EXPECT_EQ(fields, count) << type;
    }
    // Runs after all the types have been added, so it also shows that adding later components left
    // the earlier ones intact.
    for (const Row& row : rows) {
        const usd::UsdAttribute attribute =
            prim("/World/Group/TovelComponents/" + row.type).GetAttribute(TfToken(row.attribute));
        ASSERT_TRUE(attribute) << row.type << " " << row.attribute;
        EXPECT_EQ(attribute.GetTypeName().GetAsString(), row.value_type) << row.type << " " << row.attribute;
        VtValue stored;
        ASSERT_TRUE(attribute.Get(&stored));
        // Values are compared exactly, with no tolerance, so a changed default must be changed in
        // the table too.
        EXPECT_EQ(stored, row.value) << row.type << " " << row.attribute;
    }
}

}  // namespace
}  // namespace tovel
