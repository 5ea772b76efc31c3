/*
 * Decodes an entity's component payloads into editor records and writes such records as JSON.
 * components_from_entity hands each component to properties_of, which picks the decoder by type
 * name and turns the fields it shows into text; numeric codes become words, with a fallback for
 * unknown ones. append_component_json writes one record and, through append_properties_json, adds
 * each property's override state and editor metadata. Nothing is shared between calls: the script
 * table and the output string are passed in by the caller.
 */
#include "tools/usd_inspector/inspector/component_records.hpp"

#include "engine/core/scene/component_payloads.hpp"
#include "engine/core/scene/ui_payloads.hpp"
#include "tools/usd_inspector/inspector/json_record.hpp"
#include "tools/usd_inspector/inspector/property_metadata.hpp"
#include "libs/base/number_text.hpp"

#include <exception>
#include <initializer_list>
#include <unordered_map>

namespace tovel {
namespace {

std::string flag(bool value) { return value ? "true" : "false"; }

// Writes the first count numbers of a fixed array; count must not exceed N. A count of 3 cuts a
// four-number colour down to what a vector3 property can hold.
template <std::size_t N>
std::string list_of(const std::array<float, N>& values, std::size_t count = N) {
    return number_list(std::span<const float>(values.data(), count));
}

// Code 0 and any code above 2 read as x.
std::string_view axis_word(std::uint32_t code) { return code == 1 ? "y" : code == 2 ? "z" : "x"; }

// The module comes first, then one property for each declaration of that module, in declaration
// order. The kind comes from the declaration, and a value authored on the component replaces the
// declared one. With speed declared as "1" and authored as "3", the record shows "3"; an authored
// name that is not declared is left out.
std::vector<JsonProperty> script_properties(const Script& script, const ScriptPropertyTable& scripts) {
    std::vector<JsonProperty> out{json_property("module", "script", script.module)};
    const auto declared = scripts.find(script.module);
    // A module missing from the table is still shown by name, but without its authored values,
    // since names and kinds are taken from the declarations.
    if (declared == scripts.end()) return out;
    std::unordered_map<std::string, std::string> authored;
    // When a name is authored twice, the later value wins.
    for (const ScriptProperty& p : script.properties) authored[p.name] = p.value;
    for (const JsonProperty& declaration : declared->second) {
        const auto found = authored.find(declaration.name);
        out.push_back(json_property(declaration.name, declaration.kind,
                               found != authored.end() ? found->second : declaration.value));
    }
    return out;
}

// Properties of one payload, or false for a type the report does not show.
bool properties_of(const SourceComponent& component, const ScriptPropertyTable& scripts, JsonComponent& record) {
    const std::string& type = component.type_name;
    const std::span<const std::byte> payload(component.payload);
    auto& out = record.properties;
    if (type == "Transform") {
        const Transform t = decode_transform_payload(payload);
        out = {json_property("translation", "vector3", list_of(t.translation)),
               json_property("rotation", "vector3", list_of(t.rotation)), json_property("scale", "vector3", list_of(t.scale))};
    } else if (type == "MeshAsset") {
        const MeshAsset m = decode_mesh_asset_payload(payload);
        out = {json_property("asset", "asset:mesh", m.asset_path),
               json_property("proxyDimensions", "readonly", list_of(m.proxy_dimensions))};
    } else if (type == "MaterialBinding") {
        out = {json_property("material", "asset:material", decode_material_binding_payload(payload).material_path)};
    } else if (type == "MeshCollider") {
        out = {json_property("asset", "asset:mesh", decode_mesh_collider_payload(payload).asset_path)};
    } else if (type == "RenderShape") {
        const RenderShape r = decode_render_shape_payload(payload);
        // Codes 1 to 3 have words of their own; 0 and unknown codes read as cube, which is also
        // the catalog's default.
        const auto code = static_cast<std::uint32_t>(r.kind);
        const char* shape = code == 1 ? "sphere" : code == 2 ? "cylinder" : code == 3 ? "cone" : "cube";
        out = {json_property("shape", "token", shape), json_property("color", "vector3", list_of(r.color, 3)),
               json_property("dimensions", "vector3", list_of(r.dimensions))};
    } else if (type == "Light") {
        const Light l = decode_light_payload(payload);
        out = {json_property("kind", "readonly", l.kind == 1 ? "distant" : "sphere"),
               json_property("color", "vector3", list_of(l.color)), json_property("intensity", "number", scalar_text(l.intensity)),
               json_property("range", "number", scalar_text(l.range)), json_property("castsShadows", "bool", flag(l.casts_shadows))};
    } else if (type == "Camera") {
        const Camera c = decode_camera_payload(payload);
        // Near and far are separate fields in the payload but one vector2 in the record, so they
        // are joined first, near before far as in the catalog.
        const std::array<float, 2> range{c.near_clip, c.far_clip};
        out = {json_property("fov", "number", scalar_text(c.fov_degrees)), json_property("clippingRange", "vector2", list_of(range)),
               json_property("primary", "bool", flag(c.primary))};
    } else if (type == "AudioSource") {
        const AudioSource a = decode_audio_source_payload(payload);
        out = {json_property("assetId", "readonly", std::to_string(a.asset_id.value)),
               json_property("volume", "number", scalar_text(a.volume)), json_property("loop", "bool", flag(a.loop)),
               json_property("autoplay", "bool", flag(a.autoplay))};
    } else if (type == "RigidBody") {
        const RigidBody b = decode_rigid_body_payload(payload);
        // Only 0 and 2 are tested; everything else, 1 included, reads as dynamic.
        const char* body = b.body_type == 0 ? "static" : b.body_type == 2 ? "kinematic" : "dynamic";
        out = {json_property("bodyType", "token", body),
               json_property("collider", "token", std::string(collider_to_string(static_cast<std::uint32_t>(b.collider)))),
               json_property("colliderDimensions", "vector3", list_of(b.collider_dimensions)),
               json_property("mass", "number", scalar_text(b.mass)), json_property("friction", "number", scalar_text(b.friction)),
               json_property("restitution", "number", scalar_text(b.restitution)),
               json_property("gravityFactor", "number", scalar_text(b.gravity_factor))};
    } else if (type == "PingPongMotion") {
        const PingPongMotion m = decode_ping_pong_motion_payload(payload);
        out = {json_property("axis", "token", std::string(axis_word(m.axis))),
               json_property("amplitude", "number", scalar_text(m.amplitude)),
               json_property("speed", "number", scalar_text(m.speed)), json_property("phase", "number", scalar_text(m.phase))};
    } else if (type == "Orbit2D") {
        const Orbit2D m = decode_orbit2d_payload(payload);
        out = {json_property("radius", "number", scalar_text(m.radius)), json_property("speed", "number", scalar_text(m.speed)),
               json_property("phase", "number", scalar_text(m.phase))};
    } else if (type == "Spin2D") {
        const Spin2D m = decode_spin2d_payload(payload);
        out = {json_property("axis", "token", std::string(axis_word(m.axis))),
               json_property("angularSpeed", "number", scalar_text(m.angular_speed))};
    } else if (type == "PulseScale") {
        const PulseScale m = decode_pulse_scale_payload(payload);
        out = {json_property("amplitude", "number", scalar_text(m.amplitude)),
               json_property("speed", "number", scalar_text(m.speed)), json_property("phase", "number", scalar_text(m.phase))};
    } else if (type == "KeyboardMove2D") {
        out = {json_property("speed", "number", scalar_text(decode_keyboard_move2d_payload(payload).speed))};
    } else if (type == "UiCanvas") {
        const UiCanvas c = decode_ui_canvas_payload(payload);
        out = {json_property("referenceResolution", "vector2", list_of(c.reference_resolution)),
               json_property("matchWidthOrHeight", "number", scalar_text(c.match_width_or_height)),
               json_property("respectSafeArea", "bool", flag(c.respect_safe_area)),
               json_property("enabled", "bool", flag(c.canvas_enabled)),
               json_property("requireDirectTouch", "bool", flag(c.require_direct_touch)),
               json_property("hideWhenGamepadConnected", "bool", flag(c.hide_when_gamepad_connected)),
               json_property("sortingOrder", "number", std::to_string(c.sorting_order))};
    } else if (type == "UiLayout") {
        const UiLayout l = decode_ui_layout_payload(payload);
        // Looks a code up in a word list. A null entry or a code past the end gives the fallback,
        // and the size test has to come before the index. For justify, 0 meets the null and gives
        // start, 3 gives spaceBetween, and 7 is past the end and gives start again.
        const auto pick = [](std::uint32_t code, std::initializer_list<const char*> words, const char* other) {
            return std::string(code < words.size() && words.begin()[code] != nullptr ? words.begin()[code] : other);
        };
        out = {json_property("position", "token", l.position == 1 ? "absolute" : "relative"),
               json_property("direction", "token", l.direction == 0 ? "row" : "column"),
               json_property("justify", "token", pick(l.justify, {nullptr, "center", "end", "spaceBetween"}, "start")),
               json_property("align", "token", pick(l.align, {nullptr, "center", "end", "stretch"}, "start"))};
        const std::pair<const char*, const UiLength*> lengths[] = {{"width", &l.width}, {"height", &l.height},
                                                                   {"left", &l.left},   {"top", &l.top},
                                                                   {"right", &l.right}, {"bottom", &l.bottom}};
        // The number is written even when the unit is auto, so value and unit come as a pair for
        // all six lengths. A width of 50 with unit code 2 gives width 50 and widthUnit percent;
        // unit code 0 gives auto.
        for (const auto& [name, length] : lengths) {
            out.push_back(json_property(name, "number", scalar_text(length->value)));
            out.push_back(json_property(std::string(name) + "Unit", "token",
                                        pick(length->unit, {nullptr, "pixels", "percent"}, "auto")));
        }
        const std::pair<const char*, float> spacing[] = {
            {"marginLeft", l.margin_left},   {"marginTop", l.margin_top},     {"marginRight", l.margin_right},
            {"marginBottom", l.margin_bottom}, {"paddingLeft", l.padding_left}, {"paddingTop", l.padding_top},
            {"paddingRight", l.padding_right}, {"paddingBottom", l.padding_bottom}, {"gap", l.gap},
            {"flexGrow", l.flex_grow}};
        for (const auto& [name, value] : spacing) out.push_back(json_property(name, "number", scalar_text(value)));
        out.push_back(json_property("visible", "bool", flag(l.visible)));
        out.push_back(json_property("clipChildren", "bool", flag(l.clip_children)));
        out.push_back(json_property("order", "number", std::to_string(l.order)));
    } else if (type == "UiVisual") {
        const UiVisual v = decode_ui_visual_payload(payload);
        // Only three numbers of background_color are written. opacity comes from a field of its
        // own, unlike UiImage and UiText, where it is the fourth number of the colour.
        out = {json_property("backgroundColor", "vector3", list_of(v.background_color, 3)),
               json_property("opacity", "number", scalar_text(v.opacity)),
               json_property("borderColor", "vector3", list_of(v.border_color)),
               json_property("borderOpacity", "number", scalar_text(v.border_opacity)),
               json_property("borderWidth", "number", scalar_text(v.border_width)),
               json_property("cornerRadius", "number", scalar_text(v.corner_radius))};
    } else if (type == "UiImage") {
        const UiImage i = decode_ui_image_payload(payload);
        // The tint is split into two properties: 1, 0.5, 0 and 0.25 give a vector3 of the first
        // three and an opacity of 0.25. For fit, 0 reads as stretch, 2 as cover and everything
        // else as contain.
        out = {json_property("asset", "asset:texture", i.asset_path),
               json_property("tint", "vector3", list_of(i.tint, 3)),
               json_property("opacity", "number", scalar_text(i.tint[3])),
               json_property("fit", "token", i.fit == 0 ? "stretch" : i.fit == 2 ? "cover" : "contain")};
    } else if (type == "UiText") {
        const UiText t = decode_ui_text_payload(payload);
        // Serves both directions; 0 and unknown codes read as start.
        const auto align = [](std::uint32_t code) { return code == 1 ? "center" : code == 2 ? "end" : "start"; };
        out = {json_property("text", "string", t.text),
               json_property("fontAssetPath", "asset:font", t.font_asset_path),
               json_property("fontSize", "number", scalar_text(t.font_size)),
               json_property("color", "vector3", list_of(t.color, 3)),
               json_property("opacity", "number", scalar_text(t.color[3])),
               json_property("horizontalAlign", "token", align(t.horizontal_align)),
               json_property("verticalAlign", "token", align(t.vertical_align)),
               json_property("wrap", "bool", flag(t.wrap))};
    } else if (type == "UiInteraction") {
        const UiInteraction i = decode_ui_interaction_payload(payload);
        out = {json_property("action", "string", i.action),
               json_property("enabled", "bool", flag(i.interaction_enabled)),
               json_property("focusable", "bool", flag(i.focusable))};
    } else if (type == "Script") {
        const Script s = decode_script_payload(payload);
        out = script_properties(s, scripts);
        // Puts the module in the label, so several scripts on one entity can be told apart. The
        // other types set no label and are labelled by their type when written.
        record.label = "Script: " + s.module;
    } else {
        // The caller then drops the record without calling refused: a type that is not shown does
        // not count as an error.
        return false;
    }
    return true;
}

}  // namespace

JsonProperty json_property(std::string name, std::string kind, std::string value) {
    JsonProperty p;
    p.name = std::move(name);
    p.kind = std::move(kind);
    p.value = std::move(value);
    return p;
}

void append_override_fields(std::string& out, const OverrideInfo& info) {
    append_record_bool_member(out, "overridden", info.overridden);
    append_record_bool_member(out, "overriddenInActiveLayer", info.overridden_in_active_layer);
    append_record_member(out, "overrideLayer", info.override_layer);
    append_record_member(out, "overrideLayerName", info.override_layer_name);
}

// With written defaults all four members appear. Otherwise a member is left out while it is false
// or empty, and a reader has to take its absence as that default. For a value overridden by layer
// "a.usda", outside the active layer and with no layer name, only overridden and overrideLayer are
// written.
void append_value_override_fields(std::string& out, const OverrideInfo& info, OverrideDefaults defaults) {
    if (defaults == OverrideDefaults::written) {
        append_override_fields(out, info);
        return;
    }
    if (info.overridden) append_record_bool_member(out, "overridden", true);
    if (info.overridden_in_active_layer) append_record_bool_member(out, "overriddenInActiveLayer", true);
    if (!info.override_layer.empty()) append_record_member(out, "overrideLayer", info.override_layer);
    if (!info.override_layer_name.empty()) append_record_member(out, "overrideLayerName", info.override_layer_name);
}

// Commas go between the numbers and none at the end; an empty span gives an empty text. List
// numbers go through general6_text while scalar_text uses shortest_text, so the same float may be
// spelled differently alone and in a list.
std::string number_list(std::span<const float> values) {
    std::string out;
    for (std::size_t i = 0; i < values.size(); ++i) {
        if (i > 0) out += ',';
        out += general6_text(values[i]);
    }
    return out;
}

std::string scalar_text(float value) {
    return shortest_text(value);
}

// Code 0 and codes above 4 give auto.
std::string_view collider_to_string(std::uint32_t code) {
    switch (code) {
        case 1: return "box";
        case 2: return "sphere";
        case 3: return "cylinder";
        case 4: return "capsule";
        default: return "auto";
    }
}

// Records keep the order of the entity's components. A payload that throws costs only its own
// record: if the second of three shown components fails to decode, the first and third are still
// returned. refused is called once for each such failure and must hold a callable; anything it
// throws leaves this function and ends the whole call.
std::vector<JsonComponent> components_from_entity(
    const SourceEntity& entity, const ScriptPropertyTable& scripts,
    const std::function<void(const std::string& type, const std::string& error)>& refused) {
    std::vector<JsonComponent> records;
    for (const SourceComponent& component : entity.components) {
        if (component.type_name == "Name") continue;
        JsonComponent record;
        record.type = component.type_name;
        record.enabled = component.enabled;
        try {
            // record belongs to this pass of the loop, so whatever was filled in before a false or
            // an exception is discarded with it.
            if (!properties_of(component, scripts, record)) continue;
        } catch (const std::exception& error) {
            refused(component.type_name, error.what());
            continue;
        }
        records.push_back(std::move(record));
    }
    return records;
}

// type is the component's type. The metadata lookup gets it beside name and kind because names
// such as speed occur in several types. An empty list gives [].
void append_properties_json(std::string& out, const std::vector<JsonProperty>& properties, std::string_view type,
                            OverrideDefaults defaults) {
    out += '[';
    for (std::size_t i = 0; i < properties.size(); ++i) {
        const JsonProperty& p = properties[i];
        if (i > 0) out += ',';
        out += '{';
        append_record_member(out, "name", p.name);
        append_record_member(out, "kind", p.kind);
        append_record_member(out, "value", p.value);
        append_value_override_fields(out, p.override_info, defaults);
        append_property_metadata_json(out, property_editor_metadata(type, p.name, p.kind));
        out += '}';
    }
    out += ']';
}

void append_component_json(std::string& out, const JsonComponent& component, OverrideDefaults defaults) {
    out += '{';
    append_record_key(out, "type");
    append_record_string(out, component.type);
    // append_record_key gets its comma by hand, while the member helpers are called without one,
    // here and in append_properties_json. A further key added with append_record_key needs this
    // line before it as well; the type key has none because it opens the object.
    out += ',';
    append_record_key(out, "label");
    // The fallback labels a light "Light", while a script keeps a label such as "Script:
    // scripts.PlayerMovement".
    append_record_string(out, component.label.empty() ? component.type : component.label);
    append_record_bool_member(out, "enabled", component.enabled);
    out += ',';
    append_record_key(out, "properties");
    append_properties_json(out, component.properties, component.type, defaults);
    out += '}';
}

}  // namespace tovel
