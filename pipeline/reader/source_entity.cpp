/*
 * Turns one scene prim into a SourceEntity whose components are type names paired with encoded
 * payloads. Component prims under the "TovelComponents" child are read first, each missing
 * attribute taking a fallback. Gaps are then filled from what the prim itself is: a light, camera,
 * mesh or simple shape. Later steps in source_entity_from_prim bind the composed material, strip
 * drawable components from hidden prims and add collision, and they depend on that order because
 * each one looks at the component list the earlier ones left. The default_* functions build the
 * implied components, and share make_component with the authored path so both yield the same form.
 */
#include "pipeline/reader/source_entity.hpp"

#include "engine/core/ids/stable_id.hpp"
#include "engine/core/scene/ui_payloads.hpp"
#include "libs/usd/gf/transform.hpp"
#include "libs/usd/usdGeom/imageable.hpp"
#include "libs/usd/usdGeom/xformable.hpp"
#include "libs/usd/usdShade/material_binding_api.hpp"
#include "libs/base/number_text.hpp"
#include "pipeline/prim/prim_readers.hpp"

#include <algorithm>
#include <exception>
#include <iostream>

namespace tovel {

using usd::UsdPrim;

namespace {

// The record argument serves to deduce the type, whose static type_name labels the component. Its
// contents are not looked at, so the caller must pass the payload encoded from that same record.
template <class Record>
SourceComponent make_component(const Record&, std::vector<std::byte> payload, bool enabled = true) {
    return SourceComponent{std::string(Record::type_name), std::move(payload), enabled};
}

// The fallback applies to the whole triple: when the read gives no value, all three numbers come
// from it, and a present value is never mixed with it.
std::array<float, 3> float3_or(const UsdPrim& prim, std::string_view name, std::array<float, 3> fallback) {
    if (const auto value = read_usd_float3_attr(prim, name)) return {(*value)[0], (*value)[1], (*value)[2]};
    return fallback;
}

// For attributes stored in double precision, such as translations and scales; the values are
// narrowed to float because the records hold floats.
std::array<float, 3> double3_or(const UsdPrim& prim, std::string_view name, std::array<float, 3> fallback) {
    if (const auto value = read_usd_double3_attr(prim, name)) {
        return {static_cast<float>((*value)[0]), static_cast<float>((*value)[1]), static_cast<float>((*value)[2])};
    }
    return fallback;
}

std::string token_text_or(const UsdPrim& prim, std::string_view name, std::string fallback) {
    if (const auto value = read_usd_token_attr(prim, name)) return value->GetString();
    return fallback;
}

bool has(const std::vector<SourceComponent>& list, std::string_view type) {
    return std::any_of(list.begin(), list.end(), [&](const SourceComponent& c) { return c.type_name == type; });
}

// The pointer refers into the vector, so it must be used before the next insert, push or erase.
// With several components of one type, the earliest is returned.
SourceComponent* first_of(std::vector<SourceComponent>& list, std::string_view type) {
    for (SourceComponent& c : list) {
        if (c.type_name == type) return &c;
    }
    return nullptr;
}

// Tests the child by name alone, not whether it is active or could be read. A deactivated
// RenderShape component therefore still counts, which lets a scene switch off the shape a Cube or
// Sphere prim would otherwise imply.
bool has_shape_prim_named_render_shape(const UsdPrim& components) {
    return components && static_cast<bool>(components.GetChild(usd::TfToken("RenderShape")));
}

// An imageable prim gets its computed purpose and visibility, which take ancestors into account,
// so a child of an invisible group is hidden too. Any other prim is judged by its own two
// attributes, and an absent one reads as empty text, which hides nothing.
bool hidden_from_rendering(const UsdPrim& prim) {
    std::string purpose;
    std::string visibility;
    const usd::UsdGeomImageable imageable(prim);
    if (imageable) {
        purpose = imageable.ComputePurpose().GetString();
        visibility = imageable.ComputeVisibility().GetString();
    } else {
        purpose = token_text_or(prim, "purpose", "");
        visibility = token_text_or(prim, "visibility", "");
    }
    return purpose == "guide" || visibility == "invisible";
}

// The walk starts at the prim itself, so a package root counts as inside its own package. It stops
// before the pseudo-root.
bool in_package_context(const UsdPrim& prim) {
    for (UsdPrim walk = prim; walk && !walk.GetPath().IsAbsoluteRootPath(); walk = walk.GetParent()) {
        if (is_usd_package_root(walk)) return true;
    }
    return false;
}

// Splits a matrix into the translation, rotation and scale a Transform holds. The pivot
// orientation that GfTransform can also factor out is not carried over, so a scale along skewed
// axes does not survive exactly.
Transform decompose(const usd::GfMatrix4d& matrix) {
    const usd::GfTransform factored(matrix);
    // The axes are passed in the order Z, Y, X, so angles[0] is the turn about Z in degrees and
    // angles[2] the turn about X.
    const usd::GfVec3d angles = factored.GetRotation().Decompose(usd::GfVec3d(0, 0, 1), usd::GfVec3d(0, 1, 0),
                                                                usd::GfVec3d(1, 0, 0));
    Transform transform;
    const usd::GfVec3d& t = factored.GetTranslation();
    const usd::GfVec3d& s = factored.GetScale();
    transform.translation = {static_cast<float>(t[0]), static_cast<float>(t[1]), static_cast<float>(t[2])};
    // The order is reversed to store X, Y, Z: angles of (90, 0, 0), a quarter turn about Z, become
    // a rotation of {0, 0, 90}.
    transform.rotation = {static_cast<float>(angles[2]), static_cast<float>(angles[1]), static_cast<float>(angles[0])};
    transform.scale = {static_cast<float>(s[0]), static_cast<float>(s[1]), static_cast<float>(s[2])};
    return transform;
}

// These four mappings yield the numbers the UI records store. An unknown token does not fail but
// takes the last value in its chain, so here everything except "row" becomes 1.
std::uint32_t ui_direction_from_token(std::string_view t) { return t == "row" ? 0 : 1; }
std::uint32_t ui_justify_from_token(std::string_view t) {
    return t == "center" ? 1 : t == "end" ? 2 : t == "spaceBetween" ? 3 : 0;
}
// An unknown token gives 0, while an absent attribute gives 3, since the caller passes "stretch"
// as its fallback text.
std::uint32_t ui_align_from_token(std::string_view t) { return t == "center" ? 1 : t == "end" ? 2 : t == "stretch" ? 3 : 0; }
std::uint32_t ui_text_align_from_token(std::string_view t) { return t == "center" ? 1 : t == "end" ? 2 : 0; }

// Reads a pair of attributes, such as tovel:width and tovel:widthUnit. The unit decides the
// meaning: a width of 50 with unit "percent" gives value 50 and unit 2, but with no unit authored
// it gives value 50 and unit 0, the automatic one.
UiLength read_ui_length(const UsdPrim& prim, const std::string& name) {
    UiLength length;
    length.value = read_usd_float_attr(prim, "tovel:" + name).value_or(0.0f);
    const std::string unit = token_text_or(prim, "tovel:" + name + "Unit", "auto");
    length.unit = unit == "pixels" ? 1 : unit == "percent" ? 2 : 0;
    return length;
}

// Handles the UI types apart from the rest. An empty result means that the type is not a UI one,
// and read_component then goes on to its remaining test.
std::optional<SourceComponent> read_ui_component(const std::string& type, const UsdPrim& prim, bool enabled) {
    if (type == "UiCanvas") {
        UiCanvas r;
        const auto resolution = read_usd_float2_attr(prim, "tovel:referenceResolution");
        r.reference_resolution = resolution ? std::array<float, 2>{(*resolution)[0], (*resolution)[1]}
                                            : std::array<float, 2>{1920.0f, 1080.0f};
        r.match_width_or_height = read_usd_float_attr(prim, "tovel:matchWidthOrHeight").value_or(0.5f);
        r.respect_safe_area = read_usd_bool_attr(prim, "tovel:respectSafeArea").value_or(true);
        r.canvas_enabled = read_usd_bool_attr(prim, "tovel:canvasEnabled").value_or(true);
        r.require_direct_touch = read_usd_bool_attr(prim, "tovel:requireDirectTouch").value_or(false);
        r.hide_when_gamepad_connected = read_usd_bool_attr(prim, "tovel:hideWhenGamepadConnected").value_or(false);
        r.sorting_order = read_usd_int_attr(prim, "tovel:sortingOrder").value_or(0);
        return make_component(r, encode_ui_canvas_payload(r), enabled);
    }
    if (type == "UiLayout") {
        UiLayout r;
        // Anything but "absolute" counts as relative, 0.
        r.position = token_text_or(prim, "tovel:position", "relative") == "absolute" ? 1 : 0;
        r.direction = ui_direction_from_token(token_text_or(prim, "tovel:direction", "column"));
        r.justify = ui_justify_from_token(token_text_or(prim, "tovel:justify", "start"));
        r.align = ui_align_from_token(token_text_or(prim, "tovel:align", "stretch"));
        r.width = read_ui_length(prim, "width");
        r.height = read_ui_length(prim, "height");
        r.left = read_ui_length(prim, "left");
        r.top = read_ui_length(prim, "top");
        r.right = read_ui_length(prim, "right");
        r.bottom = read_ui_length(prim, "bottom");
        // Margins, paddings, gap and grow factor share this reader because all of them are plain
        // numbers that default to zero. They have no unit attribute, unlike the lengths above.
        const auto f = [&](const char* name) { return read_usd_float_attr(prim, name).value_or(0.0f); };
        r.margin_left = f("tovel:marginLeft");
        r.margin_top = f("tovel:marginTop");
        r.margin_right = f("tovel:marginRight");
        r.margin_bottom = f("tovel:marginBottom");
        r.padding_left = f("tovel:paddingLeft");
        r.padding_top = f("tovel:paddingTop");
        r.padding_right = f("tovel:paddingRight");
        r.padding_bottom = f("tovel:paddingBottom");
        r.gap = f("tovel:gap");
        r.flex_grow = f("tovel:flexGrow");
        r.visible = read_usd_bool_attr(prim, "tovel:visible").value_or(true);
        r.clip_children = read_usd_bool_attr(prim, "tovel:clipChildren").value_or(false);
        r.order = read_usd_int_attr(prim, "tovel:order").value_or(0);
        return make_component(r, encode_ui_layout_payload(r), enabled);
    }
    if (type == "UiVisual") {
        UiVisual r;
        const auto background = float3_or(prim, "tovel:backgroundColor", {0.12f, 0.14f, 0.18f});
        // The alpha is fixed at 1 because transparency of a visual travels in its separate opacity
        // field, set below.
        r.background_color = {background[0], background[1], background[2], 1.0f};
        r.border_color = float3_or(prim, "tovel:borderColor", {0.0f, 0.0f, 0.0f});
        r.border_opacity = read_usd_float_attr(prim, "tovel:borderOpacity").value_or(0.0f);
        r.border_width = read_usd_float_attr(prim, "tovel:borderWidth").value_or(0.0f);
        r.corner_radius = read_usd_float_attr(prim, "tovel:cornerRadius").value_or(0.0f);
        r.opacity = read_usd_float_attr(prim, "tovel:opacity").value_or(1.0f);
        return make_component(r, encode_ui_visual_payload(r), enabled);
    }
    if (type == "UiImage") {
        UiImage r;
        r.asset_path = read_usd_string_attr(prim, "tovel:assetPath").value_or("");
        // An image without a path keeps the record's initial id instead of receiving one hashed
        // from empty text.
        if (!r.asset_path.empty()) r.asset_id = make_stable_asset_id(r.asset_path);
        const auto tint = float3_or(prim, "tovel:tint", {1.0f, 1.0f, 1.0f});
        // Here tovel:opacity becomes the fourth tint channel, since this record gets no opacity of
        // its own, unlike UiVisual.
        r.tint = {tint[0], tint[1], tint[2], read_usd_float_attr(prim, "tovel:opacity").value_or(1.0f)};
        const std::string fit = token_text_or(prim, "tovel:fit", "contain");
        // An unknown fit falls to 1, the same number that "contain" gives, so a misspelt token
        // behaves like an absent one.
        r.fit = fit == "stretch" ? 0 : fit == "cover" ? 2 : 1;
        return make_component(r, encode_ui_image_payload(r), enabled);
    }
    if (type == "UiText") {
        UiText r;
        r.text = read_usd_string_attr(prim, "tovel:text").value_or("Text");
        r.font_asset_path = read_usd_string_attr(prim, "tovel:fontAssetPath").value_or("");
        // As with images, the font id is derived when a path is given and otherwise left as the
        // record has it.
        if (!r.font_asset_path.empty()) r.font_asset_id = make_stable_asset_id(r.font_asset_path);
        r.font_size = read_usd_float_attr(prim, "tovel:fontSize").value_or(18.0f);
        const auto color = float3_or(prim, "tovel:color", {1.0f, 1.0f, 1.0f});
        r.color = {color[0], color[1], color[2], read_usd_float_attr(prim, "tovel:opacity").value_or(1.0f)};
        r.horizontal_align = ui_text_align_from_token(token_text_or(prim, "tovel:horizontalAlign", "start"));
        // With nothing authored, text sits at the start horizontally (0) and in the centre
        // vertically (1). An unknown vertical token gives 0, not the centre.
        r.vertical_align = ui_text_align_from_token(token_text_or(prim, "tovel:verticalAlign", "center"));
        r.wrap = read_usd_bool_attr(prim, "tovel:wrap").value_or(false);
        return make_component(r, encode_ui_text_payload(r), enabled);
    }
    if (type == "UiInteraction") {
        UiInteraction r;
        r.action = read_usd_string_attr(prim, "tovel:action").value_or("");
        r.interaction_enabled = read_usd_bool_attr(prim, "tovel:interactionEnabled").value_or(true);
        r.focusable = read_usd_bool_attr(prim, "tovel:focusable").value_or(true);
        return make_component(r, encode_ui_interaction_payload(r), enabled);
    }
    return std::nullopt;
}

// Matches the type name against the known components and builds the record from the component
// prim's "tovel:" attributes. A missing attribute is not an error; it takes the fallback written
// beside it. An unknown type returns nothing, which the caller treats as a prim to pass over.
// Encoders may throw, and that passes through to the caller's handler.
std::optional<SourceComponent> read_component(const std::string& type, const UsdPrim& prim, bool enabled) {
    if (type == "Script") {
        Script record;
        record.module = read_usd_string_attr(prim, "tovel:module").value_or("scripts.PlayerMovement");
        record.properties = read_script_properties(prim);
        return make_component(record, encode_script_payload(record), enabled);
    }
    // For an entity's first Transform, source_entity_from_prim later overwrites this payload with
    // one read from the entity prim itself. What remains from here is the component's presence,
    // its place in the list and its enabled flag.
    if (type == "Transform") {
        Transform record;
        record.translation = double3_or(prim, "tovel:translation", {-0.35f, 0.0f, 0.0f});
        record.rotation = double3_or(prim, "tovel:rotation", {0.0f, 0.0f, 0.0f});
        record.scale = double3_or(prim, "tovel:scale", {1.0f, 1.0f, 1.0f});
        return make_component(record, encode_transform_payload(record), enabled);
    }
    if (type == "RenderShape") {
        RenderShape record;
        record.kind = static_cast<RenderShape::Kind>(shape_kind_from_string(token_text_or(prim, "tovel:shape", "cube")));
        const auto color = float3_or(prim, "tovel:color", {0.1f, 0.55f, 1.0f});
        // The scene's colour has three channels and the record four, so the shape is made opaque.
        record.color = {color[0], color[1], color[2], 1.0f};
        record.dimensions = float3_or(prim, "tovel:dimensions", {0.42f, 0.42f, 0.42f});
        return make_component(record, encode_render_shape_payload(record), enabled);
    }
    if (type == "MeshAsset") {
        MeshAsset record;
        record.asset_path = read_usd_string_attr(prim, "tovel:assetPath").value_or("/World/TovelAssets/Mesh");
        // The id is derived from the path, so a mesh, a collider and an embedded asset that name
        // the same path text get the same id. Changing how the path is written on one side would
        // break that match.
        record.asset_id = make_stable_asset_id(record.asset_path);
        record.proxy_dimensions = float3_or(prim, "tovel:proxyDimensions", {1.0f, 1.0f, 1.0f});
        return make_component(record, encode_mesh_asset_payload(record), enabled);
    }
    if (type == "MeshCollider") {
        MeshCollider record;
        record.asset_path = read_usd_string_attr(prim, "tovel:assetPath").value_or("/World/TovelAssets/Mesh");
        record.asset_id = make_stable_asset_id(record.asset_path);
        return make_component(record, encode_mesh_collider_payload(record), enabled);
    }
    if (type == "MaterialBinding") {
        MaterialBinding record;
        record.material_path = read_usd_string_attr(prim, "tovel:material").value_or("");
        record.material_id = make_stable_asset_id(record.material_path);
        return make_component(record, encode_material_binding_payload(record), enabled);
    }
    if (type == "AudioSource") {
        AudioSource record;
        record.asset_id =
            make_stable_asset_id(read_usd_string_attr(prim, "tovel:assetPath").value_or("/World/TovelAssets/Sound"));
        record.volume = read_usd_float_attr(prim, "tovel:volume").value_or(1.0f);
        record.loop = read_usd_bool_attr(prim, "tovel:loop").value_or(true);
        record.autoplay = read_usd_bool_attr(prim, "tovel:autoplay").value_or(true);
        // These four values are fixed rather than read from the prim, so authoring attributes for
        // them has no effect on the payload.
        record.playing = true;
        record.spatial = false;
        record.min_distance = 1.0f;
        record.max_distance = 50.0f;
        return make_component(record, encode_audio_source_payload(record), enabled);
    }
    if (type == "Light") {
        Light record;
        record.kind = light_kind_from_string(token_text_or(prim, "tovel:lightKind", "sphere"));
        record.color = float3_or(prim, "tovel:color", {1.0f, 1.0f, 1.0f});
        record.intensity = read_usd_float_attr(prim, "tovel:intensity").value_or(1.0f);
        record.range = read_usd_float_attr(prim, "tovel:range").value_or(4.0f);
        record.casts_shadows = read_usd_bool_attr(prim, "tovel:castsShadows").value_or(true);
        return make_component(record, encode_light_payload(record), enabled);
    }
    if (type == "Camera") {
        Camera record;
        record.fov_degrees = read_usd_float_attr(prim, "tovel:fov").value_or(55.0f);
        // Near and far come from one two-number attribute, so they are authored or defaulted
        // together: the result is never an authored near with a default far.
        const auto range = read_usd_float2_attr(prim, "tovel:clippingRange").value_or(usd::GfVec2f(0.01f, 1000.0f));
        record.near_clip = range[0];
        record.far_clip = range[1];
        record.primary = read_usd_bool_attr(prim, "tovel:primary").value_or(true);
        return make_component(record, encode_camera_payload(record), enabled);
    }
    if (type == "RigidBody") {
        RigidBody record;
        record.body_type = body_type_from_string(token_text_or(prim, "tovel:bodyType", "dynamic"));
        record.collider = static_cast<RigidBody::Collider>(collider_from_string(token_text_or(prim, "tovel:collider", "auto")));
        record.mass = read_usd_float_attr(prim, "tovel:mass").value_or(1.0f);
        record.friction = read_usd_float_attr(prim, "tovel:friction").value_or(0.5f);
        record.restitution = read_usd_float_attr(prim, "tovel:restitution").value_or(0.0f);
        record.gravity_factor = read_usd_float_attr(prim, "tovel:gravityFactor").value_or(1.0f);
        record.collider_dimensions = float3_or(prim, "tovel:colliderDimensions", {0.0f, 0.0f, 0.0f});
        return make_component(record, encode_rigid_body_payload(record), enabled);
    }
    if (type == "PingPongMotion") {
        PingPongMotion record;
        record.axis = axis_from_token(token_text_or(prim, "tovel:axis", "x"));
        record.amplitude = read_usd_float_attr(prim, "tovel:amplitude").value_or(0.25f);
        record.speed = read_usd_float_attr(prim, "tovel:speed").value_or(1.0f);
        record.phase = read_usd_float_attr(prim, "tovel:phase").value_or(0.0f);
        return make_component(record, encode_ping_pong_motion_payload(record), enabled);
    }
    if (type == "Orbit2D") {
        Orbit2D record;
        record.radius = read_usd_float_attr(prim, "tovel:radius").value_or(0.25f);
        record.speed = read_usd_float_attr(prim, "tovel:speed").value_or(1.0f);
        record.phase = read_usd_float_attr(prim, "tovel:phase").value_or(0.0f);
        return make_component(record, encode_orbit2d_payload(record), enabled);
    }
    if (type == "Spin2D") {
        Spin2D record;
        record.angular_speed = read_usd_float_attr(prim, "tovel:angularSpeed").value_or(1.0f);
        record.axis = axis_from_token(token_text_or(prim, "tovel:axis", "z"));
        return make_component(record, encode_spin2d_payload(record), enabled);
    }
    if (type == "PulseScale") {
        PulseScale record;
        record.amplitude = read_usd_float_attr(prim, "tovel:amplitude").value_or(0.2f);
        record.speed = read_usd_float_attr(prim, "tovel:speed").value_or(1.0f);
        record.phase = read_usd_float_attr(prim, "tovel:phase").value_or(0.0f);
        return make_component(record, encode_pulse_scale_payload(record), enabled);
    }
    // The UI types are tried as a group. The names tested here and there are distinct, so the
    // order among them does not change the result.
    if (auto ui = read_ui_component(type, prim, enabled)) return ui;
    if (type == "KeyboardMove2D") {
        KeyboardMove2D record;
        record.speed = read_usd_float_attr(prim, "tovel:speed").value_or(0.75f);
        return make_component(record, encode_keyboard_move2d_payload(record), enabled);
    }
    return std::nullopt;
}

}  // namespace

// Gathers script properties from the attributes under the "tovel:prop:" namespace and stores each
// value as text, with a kind that tells how to read it back.
std::vector<ScriptProperty> read_script_properties(const UsdPrim& prim) {
    constexpr std::string_view prefix = "tovel:prop:";
    std::vector<ScriptProperty> properties;
    for (const usd::UsdAttribute& attribute : prim.GetAttributes()) {
        const std::string& name = attribute.GetName().GetString();
        // The name must be longer than the 11-character prefix, so a bare "tovel:prop:" is skipped
        // and no property gets an empty name. "tovel:prop:speed" passes and becomes "speed".
        if (name.size() <= prefix.size() || name.compare(0, prefix.size(), prefix) != 0) continue;
        ScriptProperty property;
        property.name = name.substr(prefix.size());
        float f = 0;
        double d = 0;
        bool b = false;
        std::string s;
        usd::TfToken t;
        // The attribute's type is found by trying one typed read after another; the first that
        // succeeds decides the kind. Float and double are kept apart so each is formatted at its
        // own precision: 0.1f widened to double would be 0.10000000149.
        if (attribute.Get(&f)) {
            property.kind = "number";
            property.value = shortest_text(f);
        } else if (attribute.Get(&d)) {
            property.kind = "number";
            property.value = shortest_text(d);
        } else if (attribute.Get(&b)) {
            property.kind = "bool";
            property.value = b ? "true" : "false";
        } else if (attribute.Get(&s)) {
            property.kind = "string";
            property.value = s;
        } else if (attribute.Get(&t)) {
            property.kind = "string";
            property.value = t.GetString();
        } else {
            // An attribute with no value, or with a type not tried above, yields no property at
            // all rather than an empty one.
            continue;
        }
        properties.push_back(std::move(property));
    }
    // Sorting by name makes the encoded payload independent of the order in which the stage lists
    // attributes.
    std::sort(properties.begin(), properties.end(),
              [](const ScriptProperty& a, const ScriptProperty& b) { return a.name < b.name; });
    return properties;
}

// The authored tovel:componentType wins; without it the prim's own name is the type, so a child
// simply called "Light" is read as a light.
std::optional<SourceComponent> source_component_from_prim(const UsdPrim& prim, bool enabled) {
    const auto authored_type = read_usd_token_attr(prim, "tovel:componentType");
    const std::string type = authored_type ? authored_type->GetString() : prim.GetName().GetString();
    // A Name component is not read here. The entity's name comes from default_name_component,
    // which looks at the entity prim instead of this child.
    if (type == "Name") return std::nullopt;
    return read_component(type, prim, enabled);
}

// Takes tovel:name from the entity prim, or else the last element of its path, so an entity has a
// name even when none is authored.
SourceComponent default_name_component(const UsdPrim& prim) {
    Name record;
    record.value = read_usd_string_attr(prim, "tovel:name").value_or(prim.GetName().GetString());
    return make_component(record, encode_name_payload(record));
}

// Reads the placement from the prim's own transform ops. Prims in a package or composition first
// try a full matrix, because their content may use any stack of ops; other prims go straight to
// the three separate ops at the end.
SourceComponent default_transform_component(const UsdPrim& prim) {
    const bool use_local = in_package_context(prim) || is_usd_composition_root(prim) || is_inside_usd_composition(prim);
    Transform record;
    // The starting translation is what remains if no translate op is found: the origin for package
    // or composed content, so parts are not shifted against each other, and x = -0.35 for the
    // rest.
    record.translation = use_local ? std::array<float, 3>{0.0f, 0.0f, 0.0f} : std::array<float, 3>{-0.35f, 0.0f, 0.0f};
    if (use_local) {
        const usd::UsdGeomXformable xformable(prim);
        usd::GfMatrix4d matrix;
        bool resets = false;
        // The first choice is the combined local matrix of all ops. If that fails, the single
        // xformOp:transform is tried, and only then the separate ops.
        if (xformable && xformable.GetLocalTransformation(&matrix, &resets)) {
            record = decompose(matrix);
            return make_component(record, encode_transform_payload(record));
        }
        if (const auto value = read_usd_attr<usd::GfMatrix4d>(prim, "xformOp:transform")) {
            record = decompose(*value);
            return make_component(record, encode_transform_payload(record));
        }
    }
    // Each op is optional, and one that is absent leaves that part of the record as it was.
    record.translation = double3_or(prim, "xformOp:translate", record.translation);
    record.rotation = double3_or(prim, "xformOp:rotateXYZ", record.rotation);
    record.scale = double3_or(prim, "xformOp:scale", record.scale);
    return make_component(record, encode_transform_payload(record));
}

// Colour and intensity come from the light schema's "inputs:" attributes, while range and shadow
// casting are read from "tovel:" ones. The kind follows from the prim's type name.
Light implied_light(const UsdPrim& prim) {
    Light record;
    record.kind = light_kind_from_string(prim.GetTypeName().GetString());
    record.color = float3_or(prim, "inputs:color", {1.0f, 1.0f, 1.0f});
    record.intensity = read_usd_float_attr(prim, "inputs:intensity").value_or(1.0f);
    record.range = read_usd_float_attr(prim, "tovel:range").value_or(4.0f);
    record.casts_shadows = read_usd_bool_attr(prim, "tovel:castsShadows").value_or(true);
    return record;
}

SourceComponent default_light_component(const UsdPrim& prim) {
    const Light record = implied_light(prim);
    return make_component(record, encode_light_payload(record));
}

SourceComponent default_camera_component(const UsdPrim& prim) {
    Camera record;
    record.fov_degrees = read_usd_float_attr(prim, "focalLength").value_or(55.0f);
    const auto range = read_usd_float2_attr(prim, "clippingRange");
    record.near_clip = range ? (*range)[0] : 0.01f;
    record.far_clip = range ? (*range)[1] : 1000.0f;
    record.primary = read_usd_bool_attr(prim, "tovel:primary").value_or(true);
    return make_component(record, encode_camera_payload(record));
}

// A mesh held in the scene is its own asset: the path and id are those of the prim. The proxy
// dimensions are an estimate of its size and stay at 1 on each axis when no usable points or hint
// exist.
SourceComponent default_embedded_mesh_component(const UsdPrim& prim) {
    MeshAsset record;
    record.asset_path = prim.GetPath().GetString();
    record.asset_id = make_stable_asset_id(record.asset_path);
    record.proxy_dimensions = {1.0f, 1.0f, 1.0f};
    // Measures the axis-aligned box around a range of points. The range must hold at least one
    // point, since the first seeds both corners; both calls below check the size beforehand.
    const auto spread = [](const usd::VtArray<usd::GfVec3f>& points, std::size_t first, std::size_t count) {
        std::array<float, 3> low{points[first][0], points[first][1], points[first][2]};
        std::array<float, 3> high = low;
        for (std::size_t i = first; i < first + count; ++i) {
            for (int axis = 0; axis < 3; ++axis) {
                low[axis] = std::min(low[axis], points[i][axis]);
                high[axis] = std::max(high[axis], points[i][axis]);
            }
        }
        std::array<float, 3> size{};
        // The floor keeps a flat mesh from having zero thickness. Points spanning 2 in x, 0 in y
        // and 3 in z give {2, 0.001, 3}.
        for (int axis = 0; axis < 3; ++axis) size[axis] = std::max(high[axis] - low[axis], 0.001f);
        return size;
    };
    if (prim_is_a(prim, "Mesh")) {
        const auto points = read_usd_attr<usd::VtArray<usd::GfVec3f>>(prim, "points");
        if (points && !points->empty()) record.proxy_dimensions = spread(*points, 0, points->size());
    } else {
        const auto hint = read_usd_attr<usd::VtArray<usd::GfVec3f>>(prim, "extentsHint");
        // An extents hint lists a low and a high corner per purpose, with the default purpose
        // first, so the first two entries suffice. Fewer than two cannot form a box.
        if (hint && hint->size() > 1) record.proxy_dimensions = spread(*hint, 0, 2);
    }
    return make_component(record, encode_mesh_asset_payload(record));
}

bool implies_render_shape(const UsdPrim& prim) {
    return prim_is_a(prim, "Cube") || prim_is_a(prim, "Sphere") || prim_is_a(prim, "Cylinder") ||
           prim_is_a(prim, "Cone");
}

// Derives shape, colour and size from a geometric prim. The kind number picks which attributes
// give the size, so the branches must stay in step with shape_kind_from_string.
RenderShape implied_render_shape(const UsdPrim& prim) {
    RenderShape record;
    const std::uint32_t kind = shape_kind_from_string(prim.GetTypeName().GetString());
    record.kind = static_cast<RenderShape::Kind>(kind);
    std::array<float, 3> color{0.1f, 0.55f, 1.0f};
    const auto display = read_usd_attr<usd::VtArray<usd::GfVec3f>>(prim, "primvars:displayColor");
    // Display colour is an array that may hold one value per face or point; the record has room
    // for one, so the first element stands for the whole shape.
    if (display && !display->empty()) color = {(*display)[0][0], (*display)[0][1], (*display)[0][2]};
    record.color = {color[0], color[1], color[2], 1.0f};
    // The scale turns a radius into a width, and 0.42 is used unscaled when the attribute gives no
    // value.
    const auto size_of = [&](const char* name, double scale) {
        const auto value = read_usd_double_attr(prim, name);
        return value ? static_cast<float>(*value * scale) : 0.42f;
    };
    float x = 0.42f;
    float y = 0.42f;
    if (kind == 0) {
        x = y = size_of("size", 1.0);
    } else if (kind == 1) {
        x = y = size_of("radius", 2.0);
    } else {
        // A radius of 0.5 and a height of 3 give x = 1 and y = 3, and the record then becomes {1,
        // 3, 1}, with x reused for depth.
        x = size_of("radius", 2.0);
        y = size_of("height", 1.0);
    }
    record.dimensions = {x, y, x};
    return record;
}

SourceComponent default_render_shape_component(const UsdPrim& prim) {
    const RenderShape record = implied_render_shape(prim);
    return make_component(record, encode_render_shape_payload(record));
}

// Builds the entity in fixed stages: identity and parent, authored components, implied ones,
// material, composed mesh, hiding, collision. The hidden state is computed once at the start and
// used by two of the later stages.
SourceEntity source_entity_from_prim(const UsdPrim& prim) {
    const bool hidden = hidden_from_rendering(prim);
    SourceEntity entity;
    entity.path = prim.GetPath().GetString();
    entity.id = make_stable_entity_id(entity.path);
    const usd::UsdStageRefPtr stage = prim.GetStage();
    // The parent is the nearest ancestor that is itself an entity; grouping prims between are
    // skipped. For /World/Group/Box, where Group is not an entity but World is, the parent is
    // World. With no such ancestor, the parent keeps its initial value.
    for (usd::SdfPath path = prim.GetPath().GetParentPath(); !path.IsEmpty() && !path.IsAbsoluteRootPath();
         path = path.GetParentPath()) {
        const UsdPrim ancestor = stage ? stage->GetPrimAtPath(path) : UsdPrim();
        if (ancestor && is_runtime_scene_entity(ancestor)) {
            entity.parent = make_stable_entity_id(path.GetString());
            break;
        }
    }

    std::vector<SourceComponent>& list = entity.components;
    const UsdPrim components = prim.GetChild(usd::TfToken("TovelComponents"));
    if (components) {
        for (const UsdPrim& child : components.GetAllChildren()) {
            // A deactivated component prim counts as absent, which is different from tovel:enabled
            // = false: that one stays in the list, marked as disabled.
            if (!child || !child.IsActive()) continue;
            const bool enabled = read_usd_bool_attr(child, "tovel:enabled").value_or(true);
            try {
                // A type that is not recognised gives no component and no message.
                if (auto component = source_component_from_prim(child, enabled)) list.push_back(std::move(*component));
            } catch (const std::exception& error) {
                // An encoder that refuses a value (a text over its limit) costs
                // this component only; the entity and the scene go on.
                std::cerr << "prim " << child.GetPath().GetString() << ": " << error.what() << '\n';
            }
        }
    }
    // The prim's own transform takes precedence over values authored on the component. Replacing
    // just the payload keeps the enabled flag and the position in the list.
    if (SourceComponent* transform = first_of(list, "Transform")) {
        transform->payload = default_transform_component(prim).payload;
    }

    const std::string& type = prim.GetTypeName().GetString();
    const bool light = is_light_kind(type);
    const bool camera = is_camera_prim(prim);
    const bool mesh = prim_is_a(prim, "Mesh");
    const bool shape = implies_render_shape(prim);
    const bool shape_suppressed = has_shape_prim_named_render_shape(components);
    // With nothing usable authored, which includes a container whose children are all inactive or
    // unknown, the entity gets a name, a transform and at most one further component, chosen in
    // the order light, camera, mesh, shape.
    if (list.empty()) {
        list.push_back(default_name_component(prim));
        list.push_back(default_transform_component(prim));
        if (light) {
            list.push_back(default_light_component(prim));
        } else if (camera) {
            list.push_back(default_camera_component(prim));
        } else if (mesh) {
            list.push_back(default_embedded_mesh_component(prim));
        } else if (shape && !shape_suppressed) {
            list.push_back(default_render_shape_component(prim));
        }
    } else {
        // With authored components present, each gap is filled on its own, so an authored Script
        // on a Mesh prim still gets its MeshAsset. The name goes to the front to match the order
        // of the branch above.
        if (!has(list, "Name")) list.insert(list.begin(), default_name_component(prim));
        if (!has(list, "Transform")) list.push_back(default_transform_component(prim));
        if (light && !has(list, "Light")) list.push_back(default_light_component(prim));
        if (camera && !has(list, "Camera")) list.push_back(default_camera_component(prim));
        if (mesh && !has(list, "MeshAsset")) list.push_back(default_embedded_mesh_component(prim));
        if (shape && !has(list, "RenderShape") && !shape_suppressed) list.push_back(default_render_shape_component(prim));
    }

    // Binding is limited to visible prims that can draw something: meshes, shapes, and payload or
    // instance prims whose geometry lies in composed content.
    if (!hidden && (mesh || shape || prim.HasAuthoredPayloads() || prim.IsInstance())) {
        const usd::UsdShadeMaterial material = usd::UsdShadeMaterialBindingAPI(prim).ComputeBoundMaterial();
        if (material) {
            MaterialBinding record;
            record.material_path = material.GetPath().GetString();
            record.material_id = make_stable_asset_id(record.material_path);
            SourceComponent binding = make_component(record, encode_material_binding_payload(record));
            // The material resolved from the stage wins over an authored MaterialBinding
            // component. The whole component is replaced, so its enabled flag returns to true as
            // well. With no bound material, the authored one stays.
            if (SourceComponent* existing = first_of(list, "MaterialBinding")) {
                *existing = std::move(binding);
            } else {
                list.push_back(std::move(binding));
            }
        }
    }
    // A payload or instance inside a composition stands for the geometry below it, so it gets a
    // mesh asset under its own path even though its type need not be Mesh.
    if ((prim.HasAuthoredPayloads() || prim.IsInstance()) && is_inside_usd_composition(prim) && !has(list, "MeshAsset")) {
        list.push_back(default_embedded_mesh_component(prim));
    }
    if (hidden) {
        // This must follow every step that can add a mesh or shape, so that implied and authored
        // ones are both removed. Other components, such as lights, scripts and colliders, stay.
        std::erase_if(list, [](const SourceComponent& c) { return c.type_name == "MeshAsset" || c.type_name == "RenderShape"; });
    }
    // Running after the removal lets an invisible or guide prim still act as a collision surface.
    // Existing MeshCollider and RigidBody components are kept as authored, and just the missing
    // one of the pair is added.
    if (read_usd_bool_attr(prim, "tovel:collision").value_or(false)) {
        if (!has(list, "MeshCollider")) {
            MeshCollider record;
            // The collider refers to the prim's own path, the same path
            // default_embedded_mesh_component uses, so both carry the same asset id.
            record.asset_path = entity.path;
            record.asset_id = make_stable_asset_id(entity.path);
            list.push_back(make_component(record, encode_mesh_collider_payload(record)));
        }
        if (!has(list, "RigidBody")) {
            RigidBody record;
            record.body_type = 0;
            record.collider = RigidBody::Collider::automatic;
            record.mass = 1.0f;
            record.friction = 0.5f;
            record.restitution = 0.0f;
            record.gravity_factor = 1.0f;
            list.push_back(make_component(record, encode_rigid_body_payload(record)));
        }
    }
    return entity;
}

}  // namespace tovel
