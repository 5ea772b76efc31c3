/*
 * Applies one component edit to an entity prim and to the component prims under its
 * "TovelComponents" scope. The method at the end checks names and numbers, opens an OperationFrame
 * on the edit layer, records the prims it is about to touch in the frame's journal and branches on
 * the operation kind. A property edit goes to the component prim first, is then mirrored onto the
 * entity's own attributes, and last has competing opinions of the root layer removed. The helpers
 * report failure as false, which the method turns into frame.fail().
 */
#include "pipeline/stage_store/usd_stage_store.hpp"

#include "libs/usd/gf/vec.hpp"
#include "libs/usd/usdShade/material_binding_api.hpp"
#include "pipeline/stage_cache/layer_writes.hpp"
#include "pipeline/stage_store/catalog_assets.hpp"
#include "pipeline/stage_store/component_prims.hpp"
#include "pipeline/stage_store/operation_frame.hpp"
#include "pipeline/stage_store/prim_writes.hpp"

#include <algorithm>
#include <cmath>
#include <iostream>

namespace tovel {

using usd::GfVec2d;
using usd::GfVec3d;
using usd::SdfPath;
using usd::SdfValueTypeName;
using usd::TfToken;
using usd::UsdPrim;
using usd::VtValue;
namespace Types = usd::SdfValueTypeNames;
using Kind = ComponentOperation::Kind;

namespace {

// Compares exactly, case included: "True" does not match "true".
bool one_of(std::string_view value, std::initializer_list<std::string_view> options) {
    return std::find(options.begin(), options.end(), value) != options.end();
}

// The numbers of one operation at the precision they were sent. The values
// built from them are handed to UsdAttribute::Set, which converts them to the
// attribute's own type: a float attribute rounds each number once, a double
// one (a transform, a script property authored as double) keeps it whole.
struct Numbers {
    // A reference, not a copy, so the operation's vector has to outlive this object.
    const std::vector<double>& values;
    // Surplus numbers pass this test and are ignored. The accessors below do no check of their
    // own, so a caller asks here first.
    bool has(std::size_t count) const { return values.size() >= count; }
    double operator[](std::size_t i) const { return values[i]; }
    GfVec3d vec3() const { return GfVec3d(values[0], values[1], values[2]); }
    GfVec2d vec2() const { return GfVec2d(values[0], values[1]); }
};

// Returns what Set returns, so a value the attribute refuses travels up to the caller as false.
bool write(const UsdPrim& prim, const std::string& name, const SdfValueTypeName& type, const VtValue& value) {
    return get_or_create_attr(prim, TfToken(name), type).Set(value);
}

// Text wins over a number and is passed through as it is. A number is truncated and raised to at
// least 0: 1.9 gives "y", 2 gives "z", and -3, 0 or 7 give "x". With neither, the caller's
// fallback is used.
std::string axis_token(const ComponentOperation& operation, const char* fallback) {
    if (!operation.string_value.empty()) return operation.string_value;
    if (operation.number_values.empty()) return fallback;
    const std::int32_t axis = std::max(0, to_int32_truncated(operation.number_values.front()));
    return axis == 1 ? "y" : axis == 2 ? "z" : "x";
}

// An attribute already on the prim decides how the value is read. Without one, the type follows
// from what was sent: a number creates a float, a boolean word a bool, other text a string.
bool set_script_property(const UsdPrim& component, const ComponentOperation& operation) {
    const TfToken name = script_property_token(operation.property_name);
    const Numbers numbers{operation.number_values};
    // An edit without numbers therefore writes 0 into an existing float or double attribute.
    const double first = numbers.has(1) ? numbers[0] : 0.0;
    if (const usd::UsdAttribute existing = component.GetAttribute(name)) {
        const SdfValueTypeName type = existing.GetTypeName();
        if (type == Types::Bool) return existing.Set(VtValue(bool_or(operation, false)));
        if (type == Types::Float || type == Types::Double) return existing.Set(VtValue(first));
        if (type == Types::Token) return existing.Set(VtValue(TfToken(operation.string_value)));
        // Taken by string attributes and by types not listed above; the result of Set tells
        // whether the text was accepted.
        return existing.Set(VtValue(operation.string_value));
    }
    if (!numbers.has(1)) {
        // Only these lower-case words create a bool, and "1" does so only when sent as text: the
        // number 1 creates a float.
        if (one_of(operation.string_value, {"0", "1", "no", "on", "yes", "off", "true", "false"})) {
            return write(component, name.GetString(), Types::Bool, VtValue(bool_or(operation, false)));
        }
        return write(component, name.GetString(), Types::String, VtValue(operation.string_value));
    }
    return write(component, name.GetString(), Types::Float, VtValue(first));
}

// The component property rows; false when no row matches, numbers are
// missing, or the stage refuses the write.
bool set_component_property(const UsdPrim& component, const ComponentOperation& operation) {
    const std::string& type = operation.component_type;
    const std::string& p = operation.property_name;
    const std::string& text = operation.string_value;
    const Numbers n{operation.number_values};
    const std::string attribute = "tovel:" + p;
    // The helpers that take numbers test the count before they write, so an edit with too few
    // numbers creates no attribute.
    const auto vec3 = [&](const SdfValueTypeName& value_type, const std::string& name) {
        return n.has(3) && write(component, name, value_type, VtValue(n.vec3()));
    };
    const auto scalar = [&](const std::string& name) { return n.has(1) && write(component, name, Types::Float, VtValue(n[0])); };
    const auto flag = [&](const std::string& name, bool fallback) {
        return write(component, name, Types::Bool, VtValue(bool_or(operation, fallback)));
    };
    const auto string = [&](const std::string& name) { return write(component, name, Types::String, VtValue(text)); };
    const auto token = [&](const std::string& name, const std::string& value) {
        return write(component, name, Types::Token, VtValue(TfToken(value)));
    };
    // A fraction is dropped, not rounded: 2.9 is stored as 2.
    const auto integer = [&](const std::string& name) {
        return n.has(1) && write(component, name, Types::Int, VtValue(to_int32_truncated(operation.number_values[0])));
    };

    // The first matching row returns, so the order matters. "module" must come before the general
    // Script row, and both before the shared names at the end: a script property called "speed"
    // belongs to set_script_property.
    if (type == "Script" && p == "module") return string("tovel:module");
    if (type == "Script" && !p.empty()) return set_script_property(component, operation);
    if (type == "RenderShape" && p == "shape") return token("tovel:shape", text.empty() ? "cube" : text);
    if (type == "RenderShape" && p == "color") return vec3(Types::Color3f, "tovel:color");
    if (type == "RenderShape" && p == "dimensions") return vec3(Types::Float3, "tovel:dimensions");
    if (type == "Transform" && one_of(p, {"translation", "rotation", "scale"})) {
        return n.has(3) && write(component, attribute, Types::Double3, VtValue(n.vec3()));
    }
    // The alternative names lead to one attribute, so an edit of "assetId" replaces the value that
    // an edit of "asset" wrote.
    if ((type == "MeshAsset" || type == "MeshCollider") && one_of(p, {"asset", "assetId", "assetPath"})) {
        return string("tovel:assetPath");
    }
    if (type == "MeshAsset" && p == "proxyDimensions") return vec3(Types::Float3, "tovel:proxyDimensions");
    if (type == "MaterialBinding" && one_of(p, {"material", "materialPath", "materialId"})) return string("tovel:material");
    if (type == "AudioSource" && one_of(p, {"assetId", "assetPath"})) return string("tovel:assetPath");
    if (type == "AudioSource" && p == "volume") return scalar("tovel:volume");
    if (type == "AudioSource" && one_of(p, {"loop", "autoplay"})) {
        // Any text decides on its own, and words outside this list, such as "off", mean false. The
        // operation's bool_value counts only when the text is empty.
        const bool value = text.empty() ? operation.bool_value : one_of(text, {"true", "1", "yes", "on"});
        return write(component, attribute, Types::Bool, VtValue(value));
    }
    // The block for a type does not end the search: a name it does not list falls through to the
    // shared names at the bottom and, failing those, to false.
    if (type == "UiCanvas") {
        if (p == "referenceResolution") return n.has(2) && write(component, attribute, Types::Float2, VtValue(n.vec2()));
        if (p == "matchWidthOrHeight") {
            // Limited to the range 0 to 1 before the write, so 1.4 is stored as 1.
            return n.has(1) && write(component, attribute, Types::Float, VtValue(std::clamp(n[0], 0.0, 1.0)));
        }
        // The canvas has its own attribute for this because "tovel:enabled" already holds the
        // on/off state of the component, which Add and SetEnabled write. UiInteraction keeps the
        // two apart in the same way.
        if (p == "enabled") return flag("tovel:canvasEnabled", true);
        if (one_of(p, {"respectSafeArea", "requireDirectTouch", "hideWhenGamepadConnected"})) return flag(attribute, true);
        if (p == "sortingOrder") return integer(attribute);
    }
    if (type == "UiLayout") {
        if (one_of(p, {"position", "direction", "justify", "align", "widthUnit", "heightUnit", "leftUnit", "topUnit",
                       "rightUnit", "bottomUnit"})) {
            return token(attribute, text);
        }
        if (p == "visible") return flag(attribute, true);
        if (p == "clipChildren") return flag(attribute, false);
        if (p == "order") return integer(attribute);
        if (one_of(p, {"width", "height", "left", "top", "right", "bottom", "marginLeft", "marginTop", "marginRight",
                       "marginBottom", "paddingLeft", "paddingTop", "paddingRight", "paddingBottom", "gap", "flexGrow"})) {
            return scalar(attribute);
        }
    }
    if (type == "UiVisual") {
        if (one_of(p, {"backgroundColor", "borderColor"})) return vec3(Types::Color3f, attribute);
        if (one_of(p, {"borderOpacity", "borderWidth", "cornerRadius", "opacity"})) return scalar(attribute);
    }
    if (type == "UiImage") {
        if (one_of(p, {"asset", "assetPath"})) return string("tovel:assetPath");
        if (p == "fit") return token(attribute, text);
        if (p == "tint") return vec3(Types::Color3f, attribute);
        if (p == "opacity") return scalar(attribute);
    }
    if (type == "UiText") {
        if (one_of(p, {"text", "fontAssetPath"})) return string(attribute);
        if (one_of(p, {"horizontalAlign", "verticalAlign"})) return token(attribute, text);
        if (p == "wrap") return flag(attribute, false);
        if (p == "color") return vec3(Types::Color3f, attribute);
        if (one_of(p, {"fontSize", "opacity"})) return scalar(attribute);
    }
    if (type == "UiInteraction") {
        if (p == "action") return string(attribute);
        if (p == "enabled") return flag("tovel:interactionEnabled", true);
        if (p == "focusable") return flag(attribute, true);
    }
    if (type == "Light") {
        if (p == "color") return vec3(Types::Color3f, attribute);
        if (one_of(p, {"intensity", "range"})) return scalar(attribute);
        if (p == "castsShadows") return flag(attribute, true);
    }
    if (type == "Camera") {
        if (p == "fov") return scalar(attribute);
        if (p == "clippingRange") return n.has(2) && write(component, attribute, Types::Float2, VtValue(n.vec2()));
        if (p == "primary") return flag(attribute, true);
    }
    if (type == "RigidBody") {
        if (p == "bodyType") return token(attribute, text.empty() ? "dynamic" : text);
        if (p == "collider") return token(attribute, text.empty() ? "auto" : text);
        if (p == "colliderDimensions") return vec3(Types::Float3, attribute);
    }
    // The two motion types differ in the axis used when the edit carries neither text nor number:
    // "x" here, "z" for Spin2D.
    if (type == "PingPongMotion" && p == "axis") return token(attribute, axis_token(operation, "x"));
    if (type == "Spin2D" && p == "axis") return token(attribute, axis_token(operation, "z"));
    // These names are matched without looking at the component type, so a component that uses one
    // of them needs no row of its own.
    if (one_of(p, {"amplitude", "speed", "phase", "radius", "angularSpeed", "mass", "friction", "restitution",
                   "gravityFactor"})) {
        return scalar(attribute);
    }
    return false;
}

// Keeps the entity prim's own attributes in step with the component. Rows
// whose numbers are missing write nothing; a refused write is false.
bool mirror_component_property_to_entity(const usd::UsdStageRefPtr& stage, const SdfPath& entity_path,
                                         const ComponentOperation& operation) {
    const UsdPrim entity = stage->GetPrimAtPath(entity_path);
    // Without an entity prim there is nothing to keep in step, which counts as success.
    if (!entity) return true;
    const std::string& type = operation.component_type;
    const std::string& p = operation.property_name;
    const Numbers n{operation.number_values};
    if (type == "Transform") {
        // An xformOp attribute takes part in the prim's transform only when xformOpOrder lists it,
        // so the order is settled before the value is written.
        if (!ensure_xform_order(entity)) return false;
        const char* op = p == "translation" ? "xformOp:translate"
                         : p == "rotation"  ? "xformOp:rotateXYZ"
                         : p == "scale"     ? "xformOp:scale"
                                            : nullptr;
        // A property with no matching op, or one with too few numbers, leaves the ops unchanged
        // and is no failure.
        if (op == nullptr || !n.has(3)) return true;
        return write(entity, op, Types::Double3, VtValue(n.vec3()));
    }
    if (type == "RenderShape" && p == "color") {
        return !n.has(3) || set_display_color(entity, {static_cast<float>(n[0]), static_cast<float>(n[1]),
                                                       static_cast<float>(n[2])});
    }
    if (type == "RenderShape" && p == "dimensions") {
        if (!n.has(3)) return true;
        const std::string& prim_type = entity.GetTypeName().GetString();
        // Cubes and spheres have a single measure, so the largest dimension stands for all three:
        // 2, 4, 3 gives a cube of size 4 or a sphere of radius 2. A cylinder takes its radius,
        // here 1.5, from the larger of the first and third numbers and its height, here 4, from
        // the second.
        const double largest = std::max({n[0], n[1], n[2]});
        if (prim_type == "Cube") return write(entity, "size", Types::Double, VtValue(largest));
        if (prim_type == "Sphere") return write(entity, "radius", Types::Double, VtValue(largest * 0.5));
        if (prim_type == "Cylinder") {
            return write(entity, "radius", Types::Double, VtValue(std::max(n[0], n[2]) * 0.5)) &&
                   write(entity, "height", Types::Double, VtValue(n[1]));
        }
        // Other prim types keep their geometry as it is; the dimensions are then held by the
        // component prim alone.
        return true;
    }
    if (type == "MaterialBinding" && one_of(p, {"material", "materialPath", "materialId"})) {
        if (!entity.ApplyAPI(TfToken("MaterialBindingAPI"))) return false;
        const usd::UsdShadeMaterialBindingAPI binding(entity);
        // An empty text takes the material off the entity instead of binding one.
        if (operation.string_value.empty()) return binding.UnbindAllBindings();
        const std::optional<SdfPath> material_path = parse_prim_path(operation.string_value);
        // Text that is not a prim path, or that leads to no material, is not an error: the entity
        // keeps the binding it had, while the component prim has already stored the text.
        if (!material_path) return true;
        const usd::UsdShadeMaterial material(stage->GetPrimAtPath(*material_path));
        if (!material) return true;
        // With this strength, a material bound on a prim below the entity wins over the one bound
        // here.
        return binding.Bind(material, TfToken("weakerThanDescendants"), usd::UsdShadeMaterialBindingAPI::AllPurpose());
    }
    if (type == "Light") {
        // Color and intensity go to the light's own "inputs:" attributes; range and shadow casting
        // are kept under "tovel:" names on the entity.
        if (p == "color") return !n.has(3) || write(entity, "inputs:color", Types::Color3f, VtValue(n.vec3()));
        if (p == "intensity") return !n.has(1) || write(entity, "inputs:intensity", Types::Float, VtValue(n[0]));
        if (p == "range") return !n.has(1) || write(entity, "tovel:range", Types::Float, VtValue(n[0]));
        if (p == "castsShadows") return write(entity, "tovel:castsShadows", Types::Bool, VtValue(bool_or(operation, true)));
    }
    return true;
}

// Removes `layer`'s opinions of the property on the component prim and of
// its mirrors on the entity prim; true when any was removed.
bool remove_property_opinions(const usd::UsdStageRefPtr& stage, const usd::SdfLayerHandle& layer,
                              const SdfPath& entity_path, const SdfPath& component_path,
                              const ComponentOperation& operation) {
    // A type and property pair without a token has nothing to remove, so the caller sees false.
    const std::optional<TfToken> token = component_property_token(operation.component_type, operation.property_name);
    if (!token) return false;
    bool removed = remove_layer_property_spec(layer, component_path, *token);
    for (const TfToken& mirrored : mirrored_entity_property_tokens(stage->GetPrimAtPath(entity_path), operation)) {
        // The call stands to the left of the "or" so that it runs for every mirror; the other way
        // round, the first success would skip the rest.
        removed = remove_layer_property_spec(layer, entity_path, mirrored) || removed;
    }
    return removed;
}

// The authored type wins over the prim's name, which serves children that have no such attribute
// or no readable value in it.
std::string component_type_of(const UsdPrim& child) {
    if (const usd::UsdAttribute attribute = child.GetAttribute(TfToken("tovel:componentType"))) {
        TfToken value;
        if (attribute.Get(&value)) return value.GetString();
    }
    return child.GetName().GetString();
}

// Rearranges a list of the scope's children and stores it as the scope's primOrder metadata, so no
// component prim is itself changed. Add puts the component last; otherwise the first number gives
// its place.
bool reorder_component_child(const usd::UsdStageRefPtr& stage, const SdfPath& entity_path,
                             const ComponentOperation& operation) {
    if (operation.component_type.empty() || operation.component_type == "Name") return false;
    if (operation.kind != Kind::Add && operation.number_values.empty()) return false;
    const UsdPrim scope = stage->GetPrimAtPath(entity_path.AppendChild(TfToken("TovelComponents")));
    if (!scope) return false;
    std::vector<std::pair<TfToken, std::string>> children;
    std::optional<std::size_t> match;
    // GetAllChildren includes inactive prims, so a component that was removed by deactivating it
    // still has a place in the order.
    for (const UsdPrim& child : scope.GetAllChildren()) {
        children.emplace_back(child.GetName(), component_type_of(child));
        // If several children share the type, the last of them is the one that moves.
        if (children.back().second == operation.component_type) match = children.size() - 1;
    }
    if (!match) return false;
    const auto moved = children[*match];
    children.erase(children.begin() + static_cast<std::ptrdiff_t>(*match));
    std::size_t place = children.size();
    if (operation.kind != Kind::Add) {
        // Rounded to the nearest place with halves going up, and negative targets become 0: 1.5
        // means place 2, -4 means place 0.
        const double rounded = std::round(static_cast<double>(static_cast<float>(operation.number_values.front())));
        const double target = std::max(0.0, rounded);
        // Places are counted among the other components, with "Name" children left out. For Name,
        // Light, Camera, Script and Script moved to 1, the remaining list is Name, Light, Camera:
        // Light counts as 0, Camera as 1, so Script goes in at index 2, before Camera. A target
        // beyond the last component leaves the place at the end.
        std::size_t counted = 0;
        for (std::size_t i = 0; i < children.size(); ++i) {
            if (children[i].second == "Name") continue;
            if (static_cast<double>(counted) == target) {
                place = i;
                break;
            }
            ++counted;
        }
    }
    children.insert(children.begin() + static_cast<std::ptrdiff_t>(place), moved);
    // The metadata lists prim names, which can differ from the component types used for matching.
    usd::TfTokenVector order;
    for (const auto& child : children) order.push_back(child.first);
    return scope.SetMetadata(TfToken("primOrder"), VtValue(order));
}

// Such edits get two exceptions: numbers beyond the float range, and writes on an instance root.
bool is_transform_property(const ComponentOperation& operation) {
    return operation.component_type == "Transform" &&
           one_of(operation.property_name, {"translation", "rotation", "scale"});
}

// True when every attribute the edit writes numbers into holds doubles: a
// transform's component field and the entity's xformOp it mirrors, or a
// script property already authored as double. Attributes not there yet count
// as the type they will be created with.
bool writes_numbers_only_as_doubles(const usd::UsdStageRefPtr& stage, const SdfPath& entity_path,
                                    const SdfPath& component_path, const ComponentOperation& operation) {
    // Other kinds do not store the numbers, and Reorder passes its target through a float, so they
    // get no exception.
    if (operation.kind != Kind::SetProperty) return false;
    const auto double_or_absent = [](const UsdPrim& prim, const TfToken& name) {
        const usd::UsdAttribute attribute = prim ? prim.GetAttribute(name) : usd::UsdAttribute();
        return !attribute || is_double_precision_type(attribute.GetTypeName());
    };
    const UsdPrim component = stage->GetPrimAtPath(component_path);
    const std::string& p = operation.property_name;
    if (is_transform_property(operation)) {
        if (!double_or_absent(component, TfToken("tovel:" + p))) return false;
        const UsdPrim entity = stage->GetPrimAtPath(entity_path);
        // The same numbers go to the component and to its mirrors, so a single attribute of lower
        // precision is enough to refuse them.
        for (const TfToken& mirrored : mirrored_entity_property_tokens(entity, operation)) {
            if (!double_or_absent(entity, mirrored)) return false;
        }
        return true;
    }
    if (operation.component_type == "Script" && !p.empty() && p != "module" && component) {
        // A script property that does not exist yet gives false, because set_script_property would
        // create it as a float.
        const usd::UsdAttribute existing = component.GetAttribute(script_property_token(p));
        return existing && existing.GetTypeName() == Types::Double;
    }
    return false;
}

}  // namespace

// World settings are handed on whole. For other components, refusals before the edit starts return
// a plain false, while any failure after the entity has been recorded in the journal goes through
// frame.fail().
bool UsdStageStore::apply_component_operation(const std::string& scene, const ComponentOperation& operation,
                                              const std::string& layer_id) const {
    // Has to come before the entity path gets its default, since an empty path means the world
    // here and kDefaultEntityPath further down. With any other path the edit carries on as one of
    // an ordinary component.
    if (operation.component_type == "WorldSettings" &&
        (operation.entity_path.empty() || operation.entity_path == "/World")) {
        return apply_world_settings_operation(scene, operation, layer_id);
    }
    if (operation.component_type == "Name") return false;
    // Names become prim and attribute names: anything that is not a plain
    // name ("/", "..", spaces) is refused before a write, as are NaN and
    // infinities; numbers a 32-bit float cannot hold are refused below unless
    // only double attributes receive them.
    if (!is_valid_prim_name(operation.component_type) || !numbers_finite_as_doubles(operation.number_values)) {
        return false;
    }
    // An empty property name passes, as adding, removing, reordering and enabling do not need one.
    if (!operation.property_name.empty() && !is_valid_property_name(operation.property_name)) return false;
    const std::optional<SdfPath> entity_path =
        parse_prim_path(operation.entity_path.empty() ? kDefaultEntityPath : operation.entity_path);
    if (!entity_path) return false;

    OperationFrame frame(scene, layer_id);
    if (!frame.ready()) return false;
    const usd::UsdStageRefPtr& stage = frame.stage;
    const usd::SdfLayerHandle layer = frame.edit_layer();
    const SdfPath scope_path = entity_path->AppendChild(TfToken("TovelComponents"));
    const SdfPath component_path = scope_path.AppendChild(TfToken(operation.component_type));
    // This check waits until the frame is open because it reads attribute types from the stage. A
    // translation of 1e300 passes if its attributes are doubles; the same number as a light
    // intensity is refused.
    if (!numbers_finite(operation.number_values) &&
        !writes_numbers_only_as_doubles(stage, *entity_path, component_path, operation)) {
        return false;
    }

    // A material of the project catalog is brought onto the stage before it
    // is bound; it is taken back with everything else if the edit fails.
    if (operation.kind == Kind::SetProperty && operation.component_type == "MaterialBinding" &&
        one_of(operation.property_name, {"material", "materialPath", "materialId"}) &&
        operation.string_value.starts_with("/World/TovelAssets/")) {
        const std::optional<SdfPath> material = parse_prim_path(operation.string_value);
        if (material && !stage->GetPrimAtPath(*material)) {
            // Recorded before the material is written, so that the journal can take it back. The
            // result of the call is ignored: if the catalog has no such material, the component
            // still stores the text and the entity's binding stays as it was.
            frame.journal.record_prim(layer, *material);
            (void)materialize_project_catalog_asset_prim(stage, scene, *material, layer, AssetKind::material);
        }
    }

    if (const UsdPrim entity = stage->GetPrimAtPath(*entity_path)) {
        // A nested instance can be a proxy and an instance at once. It counts as inside, because a
        // proxy cannot be edited, and so does not get the exception for roots.
        const bool inside_instance = entity.IsInstanceProxy();
        const bool instance_root = !inside_instance && entity.IsInstance();
        // The root of an instance can carry its own transform, while the prims below it come from
        // a shared prototype. The edit is therefore written to the root's xformOps only, with no
        // component prim, and needs all three numbers.
        if (instance_root && operation.kind == Kind::SetProperty && is_transform_property(operation) &&
            operation.number_values.size() >= 3) {
            frame.journal.record_prim(layer, *entity_path);
            if (!mirror_component_property_to_entity(stage, *entity_path, operation)) return frame.fail();
            return frame.finish();
        }
        if (inside_instance || instance_root) {
            std::cerr << "[tovel] Rejected the " << operation.component_type << " component edit on "
                      << entity_path->GetString()
                      << ": the object is part of an instanced prim and its components are read-only. Disable "
                         "Instance on the instance root to edit it.\n";
            return false;
        }
    }

    // Has to stay ahead of the switch, whose branches write to the stage.
    frame.journal.record_prim(layer, *entity_path);
    switch (operation.kind) {
        case Kind::Remove: {
            UsdPrim component = stage->GetPrimAtPath(component_path);
            // A component the stage does not have is first defined as a plain scope, so that there
            // is a prim to carry the removal. Deactivating is used because a layer can override
            // what a weaker layer defines but cannot delete it.
            if (!component) {
                if (!stage->DefinePrim(scope_path, TfToken("Scope"))) return frame.fail();
                component = stage->DefinePrim(component_path, TfToken("Scope"));
            }
            if (!component || !component.SetActive(false)) return frame.fail();
            return frame.finish();
        }
        case Kind::Reorder:
            if (!reorder_component_child(stage, *entity_path, operation)) return frame.fail();
            return frame.finish();
        case Kind::ResetProperty: {
            if (!stage->GetPrimAtPath(component_path)) return frame.fail();
            // Only opinions of the edit layer go, so a value from another layer or a default can
            // show again. If the layer held none, the reset fails.
            if (!remove_property_opinions(stage, layer, *entity_path, component_path, operation)) return frame.fail();
            return frame.finish();
        }
        case Kind::Add:
        case Kind::SetEnabled:
        case Kind::SetProperty:
            break;
        default:
            return frame.fail();
    }

    const UsdPrim component = ensure_component_prim(stage, entity_path->GetString(), operation.component_type);
    if (!component || !ensure_component_defaults(component, operation.component_type)) return frame.fail();
    const TfToken enabled("tovel:enabled");
    if (operation.kind == Kind::Add) {
        if (!write(component, enabled.GetString(), Types::Bool, VtValue(true))) return frame.fail();
        // Adding a component that is already there thus switches it on and moves it to the end.
        if (!reorder_component_child(stage, *entity_path, operation)) return frame.fail();
        return frame.finish();
    }
    if (operation.kind == Kind::SetEnabled) {
        if (!write(component, enabled.GetString(), Types::Bool, VtValue(operation.bool_value))) return frame.fail();
        return frame.finish();
    }
    // The component comes first: a property that no row knows fails here, before the entity's
    // attributes are touched.
    if (!set_component_property(component, operation)) return frame.fail();
    if (!mirror_component_property_to_entity(stage, *entity_path, operation)) return frame.fail();
    // An opinion of the root layer on the same property is stronger than the
    // edit layer and would hide the edit: it goes, and the root is saved
    // after the edit layer, so a failed edit-layer save loses nothing.
    const usd::SdfLayerHandle root = stage->GetRootLayer();
    // When the root is itself the edit layer, this step would remove the value just written, so it
    // is skipped.
    if (root && layer && root != layer) {
        // The earlier record names the edit layer, so the root layer needs one of its own before
        // its opinions are removed.
        frame.journal.record_prim(root, *entity_path);
        if (remove_property_opinions(stage, root, *entity_path, component_path, operation)) {
            return frame.finish_saving({layer, root});
        }
    }
    // Reached when the root layer held no opinion to remove, so it has no change that needs
    // saving.
    return frame.finish();
}

}  // namespace tovel
