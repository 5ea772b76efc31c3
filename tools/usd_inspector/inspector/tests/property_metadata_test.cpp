/*
 * Pins which editor control a property gets from its type, name and kind, and the contents of the
 * component catalog. Both are compared as exact JSON text, and the last check joins them by
 * writing a catalog entry together with its control.
 */
#include "tools/usd_inspector/inspector/component_catalog.hpp"
#include "tools/usd_inspector/inspector/property_metadata.hpp"

#include <gtest/gtest.h>

namespace tovel {
namespace {

// The result is a fragment that starts with a comma, meant to follow other members of an object.
// It is empty when no rule applies.
std::string written(std::string_view type, std::string_view name, std::string_view kind) {
    std::string out;
    append_property_metadata_json(out, property_editor_metadata(type, name, kind));
    return out;
}

TEST(PropertyMetadataTest, ControlsByKindNameAndTypeRules) {
    // The rows pin precedence and near misses. A property named speed gets a slider even when its
    // kind is bool, so the name rule wins over the toggle. For vector3 the word color is found in
    // a name whatever its case, but kinds are case-sensitive: Bool gets nothing. An asset kind has
    // to begin with asset and a colon.
    const struct {
        const char* type;
        const char* name;
        const char* kind;
        const char* expected;
    } cases[] = {
        {"Light", "castsShadows", "bool", R"(,"control":"toggle")"},
        {"Any", "speed", "bool", R"(,"control":"slider","min":-10,"max":10,"step":0.01)"},
        {"UiVisual", "backgroundColor", "vector3", R"(,"control":"color")"},
        {"X", "TintCOLOR", "vector3", R"(,"control":"color")"},
        {"UiImage", "tint", "vector3", ""},
        {"X", "color", "color", ""},
        {"X", "flag", "Bool", ""},
        {"X", "a", "asset:", R"(,"control":"asset")"},
        {"X", "a", "asset", ""},
        {"X", "a", "myasset:x", ""},
        {"UiText", "fontSize", "number", R"(,"control":"slider","min":8,"max":128,"step":1,"unit":"px")"},
        {"Light", "volume", "number", ""},
        {"AudioSource", "range", "number", ""},
        {"Camera", "fov", "number", R"(,"control":"slider","min":1,"max":179,"step":1)"},
        {"Transform", "translation", "vector3", ""},
        {"Script", "phase", "number", R"(,"control":"slider","min":0,"max":360,"step":0.1)"},
        {"RigidBody", "mass", "string", R"(,"control":"slider","min":0.01,"max":100,"step":0.01)"},
        {"RigidBody", "collider", "token",
         R"(,"control":"menu","options":[{"value":"auto","label":"Auto"},{"value":"box","label":"Box"},)"
         R"({"value":"sphere","label":"Sphere"},{"value":"cylinder","label":"Cylinder"},)"
         R"({"value":"capsule","label":"Capsule"}])"},
        {"Spin2D", "axis", "token",
         R"(,"control":"menu","options":[{"value":"x","label":"X"},{"value":"y","label":"Y"},{"value":"z","label":"Z"}])"},
    };
    for (const auto& c : cases) EXPECT_EQ(written(c.type, c.name, c.kind), c.expected) << c.type << "." << c.name;
}

// The counts and positions are exact, so adding, removing or moving a catalog entry means updating
// them here.
TEST(ComponentCatalogTest, NineteenTypesNinetyThreeProperties) {
    const std::vector<JsonComponent> catalog = component_catalog();
    ASSERT_EQ(catalog.size(), 19u);
    EXPECT_EQ(catalog.front().type, "UiCanvas");
    EXPECT_EQ(catalog.back().type, "Script");
    std::size_t total = 0;
    for (const JsonComponent& entry : catalog) {
        total += entry.properties.size();
        EXPECT_TRUE(entry.enabled);
        // Catalog labels are left empty. The writer falls back to the type name, as the
        // KeyboardMove2D text below shows.
        EXPECT_TRUE(entry.label.empty());
        EXPECT_NE(entry.type, "Transform");
        EXPECT_NE(entry.type, "MeshAsset");
        EXPECT_NE(entry.type, "Name");
    }
    EXPECT_EQ(total, 93u);
    EXPECT_EQ(catalog[1].properties.size(), 29u);
    EXPECT_EQ(catalog[1].properties[5].name, "widthUnit");
    // Index 28 is the last of the 29 properties, so this pins the end of the list as well as its
    // length.
    EXPECT_EQ(catalog[1].properties[28].name, "order");
    std::string keyboard;
    // Index 17 is the entry before Script. Its speed property gets the same slider range as the
    // speed row in the table above.
    append_component_json(keyboard, catalog[17]);
    EXPECT_EQ(keyboard,
              R"({"type":"KeyboardMove2D","label":"KeyboardMove2D","enabled":true,"properties":[{"name":"speed",)"
              R"("kind":"number","value":"0.75","overridden":false,"overriddenInActiveLayer":false,)"
              R"("overrideLayer":"","overrideLayerName":"","control":"slider","min":-10,"max":10,"step":0.01}]})");
}

}  // namespace
}  // namespace tovel
