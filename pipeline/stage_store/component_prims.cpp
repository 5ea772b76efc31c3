/*
 * Creates and fills the component prims under an entity, and translates property names into the
 * attributes that store them. A caller gets the prim from ensure_component_prim, passes it to
 * ensure_component_defaults, and only then writes its own value. For RenderShape and Light the
 * second step first copies what the entity already implies, then applies the generic rows of one
 * shared table. The token functions write nothing: component_property_token names the attribute on
 * the component prim, and mirrored_entity_property_tokens names the matching ones on the entity.
 */
#include "pipeline/stage_store/component_prims.hpp"

#include "libs/usd/gf/vec.hpp"
#include "pipeline/prim/prim_readers.hpp"
#include "pipeline/reader/source_entity.hpp"
#include "pipeline/scene/source_scene.hpp"
#include "pipeline/stage_cache/layer_writes.hpp"

#include <algorithm>
#include <array>
#include <map>

namespace tovel {

using usd::GfVec2f;
using usd::GfVec3d;
using usd::GfVec3f;
using usd::TfToken;
using usd::VtValue;

namespace {

using Defaults = std::vector<ComponentFieldDefault>;

// A VtValue keeps the type it was built from, so the literal is wrapped as a TfToken to match rows
// whose type is "token".
VtValue token(const char* text) { return VtValue(TfToken(text)); }
// Holds a std::string rather than the pointer, to match rows of type "string"; the two helpers are
// not interchangeable, even for the same characters.
VtValue text(const char* value) { return VtValue(std::string(value)); }

// Builds the UiLayout rows in code because most repeat a pattern: 4 tokens, 6 value and unit
// pairs, 10 spacing floats and 3 closing rows make 29. component_property_token accepts the same
// 29 names without "tovel:", so a row added here also needs its name added there before an edit
// can reach it by property name.
Defaults ui_layout_defaults() {
    Defaults rows{
        {"tovel:position", "token", token("relative")},
        {"tovel:direction", "token", token("column")},
        {"tovel:justify", "token", token("start")},
        {"tovel:align", "token", token("stretch")},
    };
    // The attribute names must outlive the table: they are kept as literals.
    static constexpr std::array<std::pair<std::string_view, std::string_view>, 6> kSized{{
        {"tovel:width", "tovel:widthUnit"},
        {"tovel:height", "tovel:heightUnit"},
        {"tovel:left", "tovel:leftUnit"},
        {"tovel:top", "tovel:topUnit"},
        {"tovel:right", "tovel:rightUnit"},
        {"tovel:bottom", "tovel:bottomUnit"},
    }};
    // Each pair gives two neighbouring rows: "tovel:width" as a float 0, then "tovel:widthUnit" as
    // the token "auto".
    for (const auto& [value, unit] : kSized) {
        rows.push_back({value, "float", VtValue(0.0f)});
        rows.push_back({unit, "token", token("auto")});
    }
    static constexpr std::array<std::string_view, 10> kSpacing{
        "tovel:marginLeft",   "tovel:marginTop",    "tovel:marginRight",   "tovel:marginBottom", "tovel:paddingLeft",
        "tovel:paddingTop",   "tovel:paddingRight", "tovel:paddingBottom", "tovel:gap",          "tovel:flexGrow",
    };
    // The literal must be 0.0f: a plain 0.0 would put a double in a row declared "float".
    for (const std::string_view name : kSpacing) rows.push_back({name, "float", VtValue(0.0f)});
    rows.push_back({"tovel:visible", "bool", VtValue(true)});
    rows.push_back({"tovel:clipChildren", "bool", VtValue(false)});
    rows.push_back({"tovel:order", "int", VtValue(0)});
    return rows;
}

// The table is built on the first call and lives until the program ends, so references to its rows
// stay valid. Keys, attribute names and type names are string_views that own nothing and must
// point at literals or other static text. In each row the C++ type inside the VtValue has to agree
// with the type name beside it, for example GfVec3d with "double3", and GfVec3f with "float3" or
// "color3f".
const std::map<std::string_view, Defaults>& defaults_table() {
    static const std::map<std::string_view, Defaults> table{
        {"Script", {{"tovel:module", "string", text("scripts.PlayerMovement")}}},
        {"Transform",
         {{"tovel:translation", "double3", VtValue(GfVec3d(-0.35, 0.0, 0.0))},
          {"tovel:rotation", "double3", VtValue(GfVec3d(0.0, 0.0, 0.0))},
          {"tovel:scale", "double3", VtValue(GfVec3d(1.0, 1.0, 1.0))}}},
        {"RenderShape",
         {{"tovel:shape", "token", token("cube")},
          {"tovel:color", "color3f", VtValue(GfVec3f(0.1f, 0.55f, 1.0f))},
          {"tovel:dimensions", "float3", VtValue(GfVec3f(0.42f, 0.42f, 0.42f))}}},
        {"MeshAsset",
         {{"tovel:assetPath", "string", text("/World/TovelAssets/Mesh")},
          {"tovel:proxyDimensions", "float3", VtValue(GfVec3f(1.0f, 1.0f, 1.0f))}}},
        {"MeshCollider", {{"tovel:assetPath", "string", text("/World/TovelAssets/Mesh")}}},
        {"MaterialBinding", {{"tovel:material", "string", text("")}}},
        {"AudioSource",
         {{"tovel:assetPath", "string", text("/World/TovelAssets/Sound")},
          {"tovel:volume", "float", VtValue(1.0f)},
          {"tovel:loop", "bool", VtValue(true)},
          {"tovel:autoplay", "bool", VtValue(true)}}},
        {"Light",
         {{"tovel:lightKind", "token", token("sphere")},
          {"tovel:color", "color3f", VtValue(GfVec3f(1.0f, 1.0f, 1.0f))},
          {"tovel:intensity", "float", VtValue(1.0f)},
          {"tovel:range", "float", VtValue(4.0f)},
          {"tovel:castsShadows", "bool", VtValue(true)}}},
        {"Camera",
         {{"tovel:fov", "float", VtValue(55.0f)},
          {"tovel:clippingRange", "float2", VtValue(GfVec2f(0.01f, 1000.0f))},
          {"tovel:primary", "bool", VtValue(true)}}},
        {"UiCanvas",
         {{"tovel:referenceResolution", "float2", VtValue(GfVec2f(1920.0f, 1080.0f))},
          {"tovel:matchWidthOrHeight", "float", VtValue(0.5f)},
          {"tovel:respectSafeArea", "bool", VtValue(true)},
          {"tovel:canvasEnabled", "bool", VtValue(true)},
          {"tovel:requireDirectTouch", "bool", VtValue(false)},
          {"tovel:hideWhenGamepadConnected", "bool", VtValue(false)},
          {"tovel:sortingOrder", "int", VtValue(0)}}},
        {"UiLayout", ui_layout_defaults()},
        {"UiVisual",
         {{"tovel:backgroundColor", "color3f", VtValue(GfVec3f(0.12f, 0.14f, 0.18f))},
          {"tovel:borderColor", "color3f", VtValue(GfVec3f(0.0f, 0.0f, 0.0f))},
          {"tovel:borderOpacity", "float", VtValue(0.0f)},
          {"tovel:borderWidth", "float", VtValue(0.0f)},
          {"tovel:cornerRadius", "float", VtValue(0.0f)},
          {"tovel:opacity", "float", VtValue(1.0f)}}},
        {"UiImage",
         {{"tovel:assetPath", "string", text("")},
          {"tovel:tint", "color3f", VtValue(GfVec3f(1.0f, 1.0f, 1.0f))},
          {"tovel:opacity", "float", VtValue(1.0f)},
          {"tovel:fit", "token", token("contain")}}},
        {"UiText",
         {{"tovel:text", "string", text("Text")},
          {"tovel:fontAssetPath", "string", text("")},
          {"tovel:fontSize", "float", VtValue(18.0f)},
          {"tovel:color", "color3f", VtValue(GfVec3f(1.0f, 1.0f, 1.0f))},
          {"tovel:opacity", "float", VtValue(1.0f)},
          {"tovel:horizontalAlign", "token", token("start")},
          {"tovel:verticalAlign", "token", token("center")},
          {"tovel:wrap", "bool", VtValue(false)}}},
        {"UiInteraction",
         {{"tovel:action", "string", text("")},
          {"tovel:interactionEnabled", "bool", VtValue(true)},
          {"tovel:focusable", "bool", VtValue(true)}}},
        {"RigidBody",
         {{"tovel:bodyType", "token", token("dynamic")},
          {"tovel:collider", "token", token("auto")},
          {"tovel:colliderDimensions", "float3", VtValue(GfVec3f(0.0f, 0.0f, 0.0f))},
          {"tovel:mass", "float", VtValue(1.0f)},
          {"tovel:friction", "float", VtValue(0.5f)},
          {"tovel:restitution", "float", VtValue(0.0f)},
          {"tovel:gravityFactor", "float", VtValue(1.0f)}}},
        {"PingPongMotion",
         {{"tovel:axis", "token", token("x")},
          {"tovel:amplitude", "float", VtValue(0.25f)},
          {"tovel:speed", "float", VtValue(1.0f)},
          {"tovel:phase", "float", VtValue(0.0f)}}},
        {"Orbit2D",
         {{"tovel:radius", "float", VtValue(0.25f)},
          {"tovel:speed", "float", VtValue(1.0f)},
          {"tovel:phase", "float", VtValue(0.0f)}}},
        {"Spin2D", {{"tovel:axis", "token", token("z")}, {"tovel:angularSpeed", "float", VtValue(1.0f)}}},
        {"PulseScale",
         {{"tovel:amplitude", "float", VtValue(0.2f)},
          {"tovel:speed", "float", VtValue(1.0f)},
          {"tovel:phase", "float", VtValue(0.0f)}}},
        {"KeyboardMove2D", {{"tovel:speed", "float", VtValue(0.75f)}}},
    };
    return table;
}

// The comparison is exact and case-sensitive, so "True" does not match "true".
bool one_of(std::string_view value, std::initializer_list<std::string_view> options) {
    return std::find(options.begin(), options.end(), value) != options.end();
}

// Turns "mass" into "tovel:mass" without checking the name. Callers in this namespace compare it
// with one_of first, which keeps a misspelt property from becoming a new attribute.
TfToken prefixed(std::string_view property) { return TfToken("tovel:" + std::string(property)); }

}  // namespace

// Text takes precedence over the operation's bool field, which counts only when the text is empty.
// With bool_value true, "off" still gives false, "maybe" gives the fallback and "" gives true.
bool bool_or(const ComponentOperation& operation, bool fallback) {
    const std::string& text = operation.string_value;
    if (one_of(text, {"true", "1", "yes", "on"})) return true;
    if (one_of(text, {"false", "0", "no", "off"})) return false;
    if (!text.empty()) return fallback;
    return operation.bool_value;
}

// Looks the type up by its exact name. The result is a reference, so an unknown type needs the
// static empty list; a local one would be gone when the caller reads it.
const std::vector<ComponentFieldDefault>& component_field_defaults(std::string_view component_type) {
    static const Defaults none;
    const auto& table = defaults_table();
    const auto found = table.find(component_type);
    return found == table.end() ? none : found->second;
}

// Checks everything about the entity before the first write, then defines the scope, the component
// prim and its two bookkeeping attributes. Calling it again for an existing component is fine: the
// same prim comes back, with its enabled flag as it was. Callers must test the returned prim, as
// every failure shows up only as an invalid one.
usd::UsdPrim ensure_component_prim(const usd::UsdStageRefPtr& stage, const std::string& entity_path,
                                   const std::string& component_type) {
    if (!stage) return {};
    const usd::SdfPath entity_sdf_path(entity_path);
    if (entity_sdf_path.IsEmpty()) return {};
    const usd::UsdPrim entity = stage->GetPrimAtPath(entity_sdf_path);
    // USD does not allow prims to be authored beneath an instance or through an instance proxy, so
    // both are turned away before DefinePrim.
    if (!entity || entity.IsInstanceProxy() || entity.IsInstance()) return {};
    const usd::SdfPath scope_path = entity_sdf_path.AppendChild(TfToken("TovelComponents"));
    const usd::SdfPath component_path = scope_path.AppendChild(TfToken(component_type));
    // The scope is defined on its own first, because DefinePrim on the child alone would create a
    // missing parent without a type.
    if (!stage->DefinePrim(scope_path, TfToken("Scope"))) return {};
    const usd::UsdPrim component = stage->DefinePrim(component_path, TfToken("Scope"));
    if (!component) return {};
    // A component that was deactivated earlier still has its prim; this brings it back instead of
    // leaving it off the composed stage.
    if (!component.SetActive(true)) return {};
    // The type is written every time, whereas the enabled flag below is only filled in when
    // missing, so editing a component that was switched off does not switch it on.
    if (!get_or_create_attr(component, TfToken("tovel:componentType"), usd::SdfValueTypeNames::Token)
             .Set(VtValue(TfToken(component_type)))) {
        return {};
    }
    if (!set_attr_if_missing(component, TfToken("tovel:enabled"), usd::SdfValueTypeNames::Bool, VtValue(true))) return {};
    return component;
}

namespace {

// Cube leaves the switch and shares the final return, which also covers a value outside the enum.
// With no default case, compilers can warn when a new kind is added but not handled here.
const char* shape_token(RenderShape::Kind kind) {
    switch (kind) {
        case RenderShape::Kind::sphere: return "sphere";
        case RenderShape::Kind::cylinder: return "cylinder";
        case RenderShape::Kind::cone: return "cone";
        case RenderShape::Kind::cube: break;
    }
    return "cube";
}

// A Cube, Sphere, Cylinder or Cone draws its shape without a RenderShape
// prim. The first edit of that shape makes the prim, and from then on the
// prim's fields are what is drawn: they start as the shape the prim's type,
// size and displayColor gave, or a colour edit would also shrink a unit
// cube to the generic default size, on screen and in the file.
bool seed_implied_render_shape(const usd::UsdPrim& component) {
    // The component sits at E/TovelComponents/T, so the entity is two parents up. Returning true
    // below means there is nothing to seed, not that something was written.
    const usd::UsdPrim entity = component.GetParent().GetParent();
    if (!entity || !implies_render_shape(entity)) return true;
    const TfToken shape("tovel:shape"), color("tovel:color"), dimensions("tovel:dimensions");
    // Seeding is all or nothing: one existing field shows that the component already describes its
    // own shape, and mixing in values from the entity would change it.
    if (component.GetAttribute(shape) || component.GetAttribute(color) || component.GetAttribute(dimensions)) {
        return true;
    }
    const RenderShape implied = implied_render_shape(entity);
    namespace Types = usd::SdfValueTypeNames;
    // These three attributes are exactly the RenderShape rows of the defaults table, so after
    // seeding the generic blue cube has no gap left to fill. The chain stops at the first refused
    // write.
    return set_attr_if_missing(component, shape, Types::Token, VtValue(TfToken(shape_token(implied.kind)))) &&
           set_attr_if_missing(component, color, Types::Color3f,
                               VtValue(GfVec3f(implied.color[0], implied.color[1], implied.color[2]))) &&
           set_attr_if_missing(component, dimensions, Types::Float3,
                               VtValue(GfVec3f(implied.dimensions[0], implied.dimensions[1], implied.dimensions[2])));
}

// The same for a UsdLux prim's light: a colour edit of a distant light of
// intensity 3 must not turn it into a sphere light of intensity 1.
bool seed_implied_light(const usd::UsdPrim& component) {
    // Takes the same two steps up as the shape version, then decides by the entity's type name; an
    // entity that is not a light leaves the generic defaults in charge.
    const usd::UsdPrim entity = component.GetParent().GetParent();
    if (!entity || !is_light_kind(entity.GetTypeName().GetString())) return true;
    const TfToken kind("tovel:lightKind"), color("tovel:color"), intensity("tovel:intensity"), range("tovel:range"),
        shadows("tovel:castsShadows");
    // Any one of the five fields is enough to count the light as already described.
    for (const TfToken& name : {kind, color, intensity, range, shadows}) {
        if (component.GetAttribute(name)) return true;
    }
    const Light implied = implied_light(entity);
    namespace Types = usd::SdfValueTypeNames;
    // Kind 1 is stored as "distant" and every other kind as "sphere". The five writes cover all
    // Light rows of the table, so a distant light of intensity 3 keeps both values when the
    // generic rows follow.
    return set_attr_if_missing(component, kind, Types::Token, VtValue(TfToken(implied.kind == 1 ? "distant" : "sphere"))) &&
           set_attr_if_missing(component, color, Types::Color3f,
                               VtValue(GfVec3f(implied.color[0], implied.color[1], implied.color[2]))) &&
           set_attr_if_missing(component, intensity, Types::Float, VtValue(implied.intensity)) &&
           set_attr_if_missing(component, range, Types::Float, VtValue(implied.range)) &&
           set_attr_if_missing(component, shadows, Types::Bool, VtValue(implied.casts_shadows));
}

}  // namespace

// Must run before the caller sets its own field: the seeding steps skip a component that already
// has one of their attributes. On a refused write it stops at once, and rows written before that
// stay, so undoing them is left to the caller.
bool ensure_component_defaults(const usd::UsdPrim& component, const std::string& component_type) {
    // Seeding comes before the loop because the loop only fills gaps. In the other order the
    // generic values would be there first and the entity's own look would never be copied.
    if (component_type == "RenderShape" && !seed_implied_render_shape(component)) return false;
    if (component_type == "Light" && !seed_implied_light(component)) return false;
    // A type without rows, such as "Name", runs this loop zero times and succeeds.
    for (const ComponentFieldDefault& row : component_field_defaults(component_type)) {
        if (!set_attr_if_missing(component, TfToken(std::string(row.attribute)), usd::SdfValueTypeNames::Get(row.type),
                                 row.value)) {
            return false;
        }
    }
    return true;
}

// Maps a property name to its attribute through fixed lists, and gives nullopt for a type or name
// it does not know. Script is the exception, since its property names are open-ended.
std::optional<TfToken> component_property_token(std::string_view type, std::string_view p) {
    if (type == "Name") return p == "value" ? std::optional<TfToken>(TfToken("tovel:value")) : std::nullopt;
    if (type == "Script") {
        // "module" is reserved for the script itself. Another name such as "speed" becomes
        // "tovel:prop:speed", which keeps script properties apart from the component's own fields;
        // an empty name is rejected.
        if (p == "module") return TfToken("tovel:module");
        if (!p.empty()) return script_property_token(p);
        return std::nullopt;
    }
    if (type == "Transform" && one_of(p, {"translation", "rotation", "scale"})) return prefixed(p);
    if (type == "RenderShape" && one_of(p, {"shape", "color", "dimensions"})) return prefixed(p);
    // Several property names share one attribute, so whichever is edited last decides the stored
    // path.
    if ((type == "MeshAsset" || type == "MeshCollider") && one_of(p, {"asset", "assetId", "assetPath"})) {
        return TfToken("tovel:assetPath");
    }
    if (type == "MeshAsset" && p == "proxyDimensions") return TfToken("tovel:proxyDimensions");
    if (type == "MaterialBinding" && one_of(p, {"material", "materialPath", "materialId"})) return TfToken("tovel:material");
    if (type == "AudioSource") {
        if (one_of(p, {"assetId", "assetPath"})) return TfToken("tovel:assetPath");
        if (one_of(p, {"volume", "loop", "autoplay"})) return prefixed(p);
        return std::nullopt;
    }
    if (type == "UiCanvas") {
        // "enabled" cannot simply be prefixed: tovel:enabled is the flag ensure_component_prim
        // writes for the whole component. The canvas's own switch therefore has a separate
        // attribute, as UiInteraction's does below.
        if (p == "enabled") return TfToken("tovel:canvasEnabled");
        if (one_of(p, {"referenceResolution", "matchWidthOrHeight", "respectSafeArea", "requireDirectTouch",
                       "hideWhenGamepadConnected", "sortingOrder"})) {
            return prefixed(p);
        }
        return std::nullopt;
    }
    if (type == "UiLayout" &&
        one_of(p, {"position", "direction", "justify", "align", "width", "widthUnit", "height", "heightUnit", "left",
                   "leftUnit", "top", "topUnit", "right", "rightUnit", "bottom", "bottomUnit", "marginLeft", "marginTop",
                   "marginRight", "marginBottom", "paddingLeft", "paddingTop", "paddingRight", "paddingBottom", "gap",
                   "flexGrow", "visible", "clipChildren", "order"})) {
        return prefixed(p);
    }
    if (type == "UiVisual" &&
        one_of(p, {"backgroundColor", "borderColor", "borderOpacity", "borderWidth", "cornerRadius", "opacity"})) {
        return prefixed(p);
    }
    if (type == "UiImage") {
        if (one_of(p, {"asset", "assetPath"})) return TfToken("tovel:assetPath");
        if (one_of(p, {"tint", "opacity", "fit"})) return prefixed(p);
        return std::nullopt;
    }
    if (type == "UiText" && one_of(p, {"text", "fontAssetPath", "fontSize", "color", "opacity", "horizontalAlign",
                                       "verticalAlign", "wrap"})) {
        return prefixed(p);
    }
    if (type == "UiInteraction") {
        if (one_of(p, {"action", "focusable"})) return prefixed(p);
        if (p == "enabled") return TfToken("tovel:interactionEnabled");
        return std::nullopt;
    }
    if (type == "Light" && one_of(p, {"color", "intensity", "range", "castsShadows"})) return prefixed(p);
    if (type == "Camera" && one_of(p, {"fov", "clippingRange", "primary"})) return prefixed(p);
    if (type == "RigidBody" && one_of(p, {"bodyType", "collider", "colliderDimensions", "mass", "friction",
                                          "restitution", "gravityFactor"})) {
        return prefixed(p);
    }
    if (type == "PingPongMotion" && one_of(p, {"axis", "amplitude", "speed", "phase"})) return prefixed(p);
    if (type == "Orbit2D" && one_of(p, {"radius", "speed", "phase"})) return prefixed(p);
    if (type == "Spin2D" && one_of(p, {"axis", "angularSpeed"})) return prefixed(p);
    if (type == "PulseScale" && one_of(p, {"amplitude", "speed", "phase"})) return prefixed(p);
    if (type == "KeyboardMove2D" && p == "speed") return TfToken("tovel:speed");
    return std::nullopt;
}

// Names the entity attributes that repeat a component property, so that both can be kept in step.
// The entity prim is consulted only for RenderShape dimensions; an empty list means the property
// has no mirror.
std::vector<TfToken> mirrored_entity_property_tokens(const usd::UsdPrim& entity, const ComponentOperation& operation) {
    const std::string& type = operation.component_type;
    const std::string& p = operation.property_name;
    if (type == "Name" && p == "value") return {TfToken("tovel:name")};
    if (type == "Transform") {
        if (p == "translation") return {TfToken("xformOp:translate")};
        if (p == "rotation") return {TfToken("xformOp:rotateXYZ")};
        if (p == "scale") return {TfToken("xformOp:scale")};
    }
    if (type == "RenderShape" && p == "color") return {TfToken("primvars:displayColor")};
    // The mirror depends on the prim's type, because each shape stores its extent differently: a
    // Cube has one size, a Sphere a radius, and a Cylinder needs both radius and height. Other
    // types get no mirror.
    if (type == "RenderShape" && p == "dimensions") {
        if (!entity) return {};
        const std::string& prim_type = entity.GetTypeName().GetString();
        if (prim_type == "Cube") return {TfToken("size")};
        if (prim_type == "Sphere") return {TfToken("radius")};
        if (prim_type == "Cylinder") return {TfToken("radius"), TfToken("height")};
        return {};
    }
    if (type == "MaterialBinding" && one_of(p, {"material", "materialPath", "materialId"})) {
        return {TfToken("material:binding")};
    }
    if (type == "Light") {
        if (p == "color") return {TfToken("inputs:color")};
        if (p == "intensity") return {TfToken("inputs:intensity")};
        if (p == "range") return {TfToken("tovel:range")};
    }
    return {};
}

TfToken script_property_token(std::string_view name) { return TfToken("tovel:prop:" + std::string(name)); }

const char* project_asset_kind_token(AssetKind kind) {
    // The kind names are static texts, so the view's data is a C string.
    return asset_kind_to_string(kind).data();
}

}  // namespace tovel
