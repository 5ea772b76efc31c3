/*
 * Builds the list of component templates afresh on each call, with every default held as text.
 * Each type but UiLayout is one table of rows passed to entry; UiLayout starts that way and gets
 * its repetitive properties from loops. Names, kinds and order follow what components_from_entity
 * reports for the same types, apart from a few read-only properties, so a change on one side
 * usually needs the same change on the other.
 */
#include "tools/usd_inspector/inspector/component_catalog.hpp"

#include <initializer_list>

namespace tovel {
namespace {

// One property as three literals: name, kind and default value text. entry copies them into
// strings.
struct Row {
    const char* name;
    const char* kind;
    const char* value;
};

// Leaves the label unset, and append_component_json then writes the type name in its place.
// Properties keep the order of the rows.
JsonComponent entry(const char* type, std::initializer_list<Row> rows) {
    JsonComponent component;
    component.type = type;
    for (const Row& row : rows) {
        component.properties.push_back(json_property(row.name, row.kind, row.value));
    }
    return component;
}

}  // namespace

std::vector<JsonComponent> component_catalog() {
    std::vector<JsonComponent> catalog;
    // Vectors are written as numbers joined by commas without spaces, the shape number_list also
    // produces, so "1920,1080" is one vector2.
    catalog.push_back(entry("UiCanvas", {{"referenceResolution", "vector2", "1920,1080"},
                                         {"matchWidthOrHeight", "number", "0.5"},
                                         {"respectSafeArea", "bool", "true"},
                                         {"enabled", "bool", "true"},
                                         {"requireDirectTouch", "bool", "false"},
                                         {"hideWhenGamepadConnected", "bool", "false"},
                                         {"sortingOrder", "number", "0"}}));
    // These four tokens are followed by 12 length properties, 10 spacing properties and 3 last
    // ones, 29 in all. align starts as stretch, which the report reads from code 3, and not as the
    // report's fallback word start.
    JsonComponent layout = entry("UiLayout", {{"position", "token", "relative"},
                                              {"direction", "token", "column"},
                                              {"justify", "token", "start"},
                                              {"align", "token", "stretch"}});
    // Each length becomes two properties, its number and its unit: "width" gives width "0" and
    // widthUnit "auto".
    for (const char* length : {"width", "height", "left", "top", "right", "bottom"}) {
        layout.properties.push_back(json_property(length, "number", "0"));
        layout.properties.push_back(json_property(std::string(length) + "Unit", "token", "auto"));
    }
    for (const char* spacing : {"marginLeft", "marginTop", "marginRight", "marginBottom", "paddingLeft", "paddingTop",
                                "paddingRight", "paddingBottom", "gap", "flexGrow"}) {
        layout.properties.push_back(json_property(spacing, "number", "0"));
    }
    layout.properties.push_back(json_property("visible", "bool", "true"));
    layout.properties.push_back(json_property("clipChildren", "bool", "false"));
    layout.properties.push_back(json_property("order", "number", "0"));
    // layout is complete here. Moving it spares a copy of its 29 properties, and it must not be
    // read afterwards.
    catalog.push_back(std::move(layout));
    catalog.push_back(entry("UiVisual", {{"backgroundColor", "vector3", "0.12,0.14,0.18"},
                                         {"opacity", "number", "1"},
                                         {"borderColor", "vector3", "0,0,0"},
                                         {"borderOpacity", "number", "0"},
                                         {"borderWidth", "number", "0"},
                                         {"cornerRadius", "number", "0"}}));
    // The asset starts empty. opacity is a property of its own, although the decoded payload holds
    // it as the fourth number of the tint.
    catalog.push_back(entry("UiImage", {{"asset", "asset:texture", ""},
                                        {"tint", "vector3", "1,1,1"},
                                        {"opacity", "number", "1"},
                                        {"fit", "token", "contain"}}));
    catalog.push_back(entry("UiText", {{"text", "string", "Text"},
                                       {"fontAssetPath", "asset:font", ""},
                                       {"fontSize", "number", "18"},
                                       {"color", "vector3", "1,1,1"},
                                       {"opacity", "number", "1"},
                                       {"horizontalAlign", "token", "start"},
                                       {"verticalAlign", "token", "center"},
                                       {"wrap", "bool", "false"}}));
    catalog.push_back(entry("UiInteraction",
                            {{"action", "string", ""}, {"enabled", "bool", "true"}, {"focusable", "bool", "true"}}));
    catalog.push_back(entry("RenderShape", {{"shape", "token", "cube"},
                                            {"color", "vector3", "0.1,0.55,1"},
                                            {"dimensions", "vector3", "0.42,0.42,0.42"}}));
    catalog.push_back(entry("MeshCollider", {{"asset", "asset:mesh", ""}}));
    catalog.push_back(entry("MaterialBinding", {{"material", "asset:material", ""}}));
    catalog.push_back(
        entry("AudioSource", {{"volume", "number", "1"}, {"loop", "bool", "true"}, {"autoplay", "bool", "true"}}));
    // The report also shows a read-only kind for a light; the template leaves it out, as
    // AudioSource does with assetId.
    catalog.push_back(entry("Light", {{"color", "vector3", "1,0.94,0.82"},
                                      {"intensity", "number", "1.5"},
                                      {"range", "number", "4"},
                                      {"castsShadows", "bool", "true"}}));
    // clippingRange packs the near and far distances, in that order, into one vector2: 0.01 and
    // 1000.
    catalog.push_back(entry(
        "Camera", {{"fov", "number", "55"}, {"clippingRange", "vector2", "0.01,1000"}, {"primary", "bool", "true"}}));
    catalog.push_back(entry("RigidBody", {{"bodyType", "token", "dynamic"},
                                          {"collider", "token", "auto"},
                                          {"colliderDimensions", "vector3", "0,0,0"},
                                          {"mass", "number", "1"},
                                          {"friction", "number", "0.5"},
                                          {"restitution", "number", "0"},
                                          {"gravityFactor", "number", "1"}}));
    catalog.push_back(entry("PingPongMotion", {{"axis", "token", "x"},
                                               {"amplitude", "number", "0.25"},
                                               {"speed", "number", "1"},
                                               {"phase", "number", "0"}}));
    catalog.push_back(
        entry("Orbit2D", {{"radius", "number", "0.25"}, {"speed", "number", "1"}, {"phase", "number", "0"}}));
    catalog.push_back(entry("Spin2D", {{"axis", "token", "z"}, {"angularSpeed", "number", "1"}}));
    catalog.push_back(
        entry("PulseScale", {{"amplitude", "number", "0.2"}, {"speed", "number", "1"}, {"phase", "number", "0"}}));
    catalog.push_back(entry("KeyboardMove2D", {{"speed", "number", "0.75"}}));
    // Only module is listed. The properties a script declares depend on its module, and
    // script_properties adds them when an entity is reported.
    catalog.push_back(entry("Script", {{"module", "script", "scripts.PlayerMovement"}}));
    return catalog;
}

}  // namespace tovel
