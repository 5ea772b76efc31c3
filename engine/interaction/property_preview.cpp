/*
 * Turns a text value from the editor into a typed override, or removes that override when asked to
 * clear it. The entry point tries world settings, then materials, then the per-entity tables, and
 * the first group that recognises the property ends the search. Parsers return nullopt for text
 * they cannot read, and range limits are applied before a value is stored. All tables live in the
 * interaction state under the state mutex. Material changes are queued for a later remake, while
 * entity changes refresh the view state before the call returns.
 */
#include "engine/interaction/property_preview.hpp"

#include "engine/interaction/view_state.hpp"
#include "engine/render/state/runtime_app_state.hpp"
#include "engine/world/patch_change_set.hpp"

#include <algorithm>
#include <cctype>
#include <charconv>
#include <cmath>

namespace tovel::runtime {

namespace {

// The cast is needed because std::isspace is undefined for negative values, which a plain char
// holds for non-ASCII bytes on many platforms.
bool is_space(char c) { return std::isspace(static_cast<unsigned char>(c)) != 0; }

void skip_spaces(std::string_view text, std::size_t& at) {
    while (at < text.size() && is_space(text[at])) ++at;
}

// One number at `at` (after whitespace), locale-free.
std::optional<float> read_number(std::string_view text, std::size_t& at) {
    skip_spaces(text, at);
    float value = 0.0f;
    const char* first = text.data() + at;
    const auto [end, error] = std::from_chars(first, text.data() + text.size(), value);
    // Out-of-range decimals read as infinity or 0 elsewhere; here they fail.
    if (error != std::errc{} || end == first) return std::nullopt;
    // Moves past the characters just read, so the caller can look for a separator there; on
    // failure only the whitespace has been skipped.
    at += static_cast<std::size_t>(end - first);
    return value;
}

// Whitespace may stand before each number and before each comma. "1, 2 ,3px" gives {1, 2, 3},
// while "1 2 3" fails at the first missing comma.
std::optional<Vec3> parse_three(std::string_view text) {
    Vec3 values{};
    std::size_t at = 0;
    for (int i = 0; i < 3; ++i) {
        const auto value = read_number(text, at);
        if (!value) return std::nullopt;
        values[i] = *value;
        // Leaving here keeps the third number from needing a comma after it.
        if (i == 2) break;
        skip_spaces(text, at);
        if (at >= text.size() || text[at] != ',') return std::nullopt;
        ++at;
    }
    return values;
}

// Takes plain decimal digits only, so a sign, a space or an empty text fails. 18446744073709551615
// is the largest id accepted; one more overflows and gives nullopt.
std::optional<StableAssetId> parse_asset_id(std::string_view text) {
    if (text.empty() || !std::all_of(text.begin(), text.end(), [](char c) { return c >= '0' && c <= '9'; })) {
        return std::nullopt;
    }
    std::uint64_t value = 0;
    const auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), value);
    if (error != std::errc{} || end != text.data() + text.size()) return std::nullopt;
    return StableAssetId{value};
}

Vec3 floored(Vec3 v, float floor) { return {std::max(v[0], floor), std::max(v[1], floor), std::max(v[2], floor)}; }

// Clearing wins over any value, and a missing value leaves the earlier entry in place, so
// half-typed text does not make the preview flicker back. Callers pass nullopt for text they could
// not parse.
template <class Map, class Value>
void store_or_clear(Map& map, const typename Map::key_type& key, bool clear, const std::optional<Value>& value) {
    if (clear) {
        map.erase(key);
    } else if (value) {
        map[key] = *value;
    }
}

void preview_world_settings(PropertyPreviewOverrides& previews, const std::string& property, const std::string& value,
                            bool clear) {
    // A flag or colour that does not parse removes the preview.
    const auto replace = [&](auto& slot, auto parsed) { slot = clear ? decltype(parsed){} : parsed; };
    if (property == "backgroundColor") {
        replace(previews.background_color, parse_color3(value));
    } else if (property == "ambientColor") {
        replace(previews.ambient_color, parse_color3(value));
    } else if (property == "ambientOcclusionEnabled") {
        replace(previews.ambient_occlusion_enabled, parse_preview_bool(value));
    } else if (property == "shadowsEnabled") {
        replace(previews.shadows_enabled, parse_preview_bool(value));
    } else if (property == "ambientOcclusionStrength") {
        if (clear) {
            previews.ambient_occlusion_strength.reset();
        } else if (const auto strength = parse_preview_float(value)) {
            // Unlike the settings above, unreadable text here keeps the last strength. A value of
            // 5 is stored as 3.
            previews.ambient_occlusion_strength = std::clamp(*strength, 0.0f, 3.0f);
        }
    }
}

bool is_texture_slot(const std::string& property) {
    return property == "baseColorTexture" || property == "normalTexture" || property == "roughnessTexture" ||
           property == "metallicTexture" || property == "emissiveTexture";
}

// Sets or clears one field of a material's overrides; a value that does not
// parse changes nothing.
template <class Value>
void store_or_clear_field(std::optional<Value>& field, bool clear, const std::optional<Value>& value) {
    if (clear) {
        field.reset();
    } else if (value) {
        field = value;
    }
}

// True when the property is one of the material table's.
bool preview_material(PropertyPreviewOverrides& previews, const std::string& path, const std::string& property,
                      const std::string& value, bool clear) {
    // The lookup creates an entry for an unknown path, even when clearing or when the property
    // turns out not to be a material one; the check at the end removes it again if nothing was
    // stored.
    MaterialPropertyPreview& material = previews.materials[path];
    bool handled = true;
    if (property == "baseColor") {
        store_or_clear_field(material.base_color, clear, parse_color3(value));
    } else if (property == "roughness") {
        const auto parsed = parse_preview_float(value);
        // The clamp happens before storing, so readers of the table see roughness from 0.04 to 1:
        // "0" becomes 0.04 and "2" becomes 1.
        store_or_clear_field(material.roughness, clear,
                             parsed ? std::optional<float>(std::clamp(*parsed, 0.04f, 1.0f)) : std::nullopt);
    } else if (property == "metallic") {
        const auto parsed = parse_preview_float(value);
        store_or_clear_field(material.metallic, clear,
                             parsed ? std::optional<float>(std::clamp(*parsed, 0.0f, 1.0f)) : std::nullopt);
    } else if (property == "shaderModel") {
        // Any text is taken as it comes, including an empty one; no check against known models
        // happens here.
        store_or_clear_field(material.shader_model, clear, std::optional<std::string>(value));
    } else if (is_texture_slot(property)) {
        if (clear) {
            material.textures.erase(property);
        } else if (const auto id = parse_asset_id(value)) {
            material.textures[property] = *id;
        }
    } else {
        handled = false;
    }
    // Must come after the branches, because clearing the last field is what makes an entry empty.
    // The reference to the material is dead after this erase.
    if (material.empty()) previews.materials.erase(path);
    return handled;
}

// True when the pair is one of the entity tables'.
bool preview_entity(PropertyPreviewOverrides& previews, StableEntityId id, const std::string& component,
                    const std::string& property, const std::string& value, bool clear) {
    if (component == "MaterialBinding" && property == "material") {
        // An empty path without the clear flag counts as unreadable and keeps the previous
        // binding.
        store_or_clear(previews.material_binding, id, clear,
                       value.empty() ? std::nullopt : std::optional<std::string>(value));
    } else if (component == "RenderShape" && property == "color") {
        const auto color = parse_color3(value);
        // The text carries three channels; the fourth is fixed at 1, so "1,0,0" is stored as {1,
        // 0, 0, 1}.
        store_or_clear(previews.render_shape_color, id, clear,
                       color ? std::optional<std::array<float, 4>>({(*color)[0], (*color)[1], (*color)[2], 1.0f})
                             : std::nullopt);
    } else if (component == "Light" && property == "color") {
        store_or_clear(previews.light_color, id, clear, parse_color3(value));
    } else if ((component == "RenderShape" && property == "dimensions") ||
               (component == "MeshAsset" && property == "proxyDimensions")) {
        // Both properties share the parsing and the 0.001 floor and differ only in the table.
        // "0,2,-3" is stored as {0.001, 2, 0.001}, so no side is zero or negative.
        auto& table = component == "RenderShape" ? previews.render_shape_dimensions : previews.mesh_proxy_dimensions;
        const auto parsed = parse_preview_vec3(value);
        store_or_clear(table, id, clear, parsed ? std::optional<Vec3>(floored(*parsed, 0.001f)) : std::nullopt);
    } else if (component == "RigidBody" && property == "colliderDimensions") {
        const auto parsed = parse_preview_vec3(value);
        // The floor is 0 here, so a collider side may be exactly zero, unlike the shape and proxy
        // dimensions above.
        store_or_clear(previews.collider_dimensions, id, clear,
                       parsed ? std::optional<Vec3>(floored(*parsed, 0.0f)) : std::nullopt);
    } else if (component == "Light" && property == "intensity") {
        const auto parsed = parse_preview_float(value);
        store_or_clear(previews.light_intensity, id, clear,
                       parsed ? std::optional<float>(std::max(*parsed, 0.0f)) : std::nullopt);
    } else if (component == "Light" && property == "range") {
        const auto parsed = parse_preview_float(value);
        store_or_clear(previews.light_range, id, clear,
                       parsed ? std::optional<float>(std::max(*parsed, 0.001f)) : std::nullopt);
    } else {
        return false;
    }
    return true;
}

}  // namespace

std::optional<Vec3> parse_color3(std::string_view text) {
    auto values = parse_three(text);
    if (!values) return std::nullopt;
    // from_chars also reads "nan" and "inf". NaN has to be replaced by hand since std::clamp would
    // pass it through, while infinities clamp to 0 or 1.
    for (float& v : *values) v = std::isnan(v) ? 0.0f : std::clamp(v, 0.0f, 1.0f);
    return values;
}

std::optional<Vec3> parse_preview_vec3(std::string_view text) {
    const auto values = parse_three(text);
    if (!values || !std::all_of(values->begin(), values->end(), [](float v) { return std::isfinite(v); })) {
        return std::nullopt;
    }
    return values;
}

std::optional<float> parse_preview_float(std::string_view text) {
    std::size_t at = 0;
    const auto value = read_number(text, at);
    // "inf" and "nan" parse without error, so finiteness is tested separately; callers can then
    // clamp without thinking of NaN.
    if (!value || !std::isfinite(*value)) return std::nullopt;
    return value;
}

std::optional<bool> parse_preview_bool(std::string_view text) {
    // Whitespace inside the word is dropped as well, so " T rue " reads as true. Nothing else may
    // be left over: "true;" gives nullopt.
    std::string word;
    for (const char c : text) {
        if (!is_space(c)) word.push_back(static_cast<char>(std::tolower(static_cast<unsigned char>(c))));
    }
    if (word == "1" || word == "true" || word == "yes" || word == "on") return true;
    if (word == "0" || word == "false" || word == "no" || word == "off") return false;
    return std::nullopt;
}

void varev_renderer_property_preview(const std::string& entity_path, const std::string& component,
                                     const std::string& property, const std::string& value, bool clear) {
    RuntimeAppState& state = renderer_state();
    // Held to the end of the call, since the overrides, the entity registry and the view refresh
    // all belong to the shared state.
    std::lock_guard lock(state.mutex);
    PropertyPreviewOverrides& previews = state.interaction.property_previews;
    if (component == "WorldSettings") {
        preview_world_settings(previews, property, value, clear);
        return;
    }
    // A property the material table does not know falls through to the entity lookup below with
    // the same path.
    if (component == "Material" && preview_material(previews, entity_path, property, value, clear)) {
        // The next frame remakes the items of the entities drawing with the
        // material, so a colour drag costs one remake of those per frame,
        // not one per value, and none of the entities that do not use it.
        state.pending_material_preview_keys.insert(entity_path);
        return;
    }
    const auto id = state.world.entity_registry.entity_id_for_path(entity_path);
    // A path the registry cannot resolve drops the preview silently, a clear request included.
    if (!id) return;
    // An unknown component and property pair ends here before any refresh is paid for. A known
    // pair goes on to refresh even if its value did not parse.
    if (!preview_entity(previews, *id, component, property, value, clear)) return;
    // A value previewed on one entity changes its own items only (and, for
    // a binding, what it lends below): a drag of a value remakes those, not
    // every entity's, unless a whole refresh is due anyway.
    if (state.view_state_dirty) {
        refresh_view_state_locked(state);
    } else {
        refresh_view_state_for_changes_locked(state, entity_change_set(state.world.entity_registry, *id));
    }
    // Reset after either branch: the full refresh has covered the pending work, and the narrow one
    // runs only when none was pending.
    state.view_state_dirty = false;
}

void clear_scene_property_previews_locked(RuntimeAppState& state) {
    PropertyPreviewOverrides& previews = state.interaction.property_previews;
    previews.render_shape_color.clear();
    previews.light_color.clear();
    previews.material_binding.clear();
    clear_material_property_previews_locked(state);
    previews.background_color.reset();
    previews.ambient_color.reset();
    previews.ambient_occlusion_enabled.reset();
    previews.ambient_occlusion_strength.reset();
    previews.shadows_enabled.reset();
}

void clear_material_property_previews_locked(RuntimeAppState& state) {
    PropertyPreviewOverrides& previews = state.interaction.property_previews;
    previews.materials.clear();
}

// A new per-entity table has to be added here too, or its override would outlive this call.
// Material overrides are keyed by path, not by entity, and are left alone.
void erase_entity_property_previews_locked(RuntimeAppState& state, StableEntityId entity) {
    PropertyPreviewOverrides& previews = state.interaction.property_previews;
    previews.material_binding.erase(entity);
    previews.render_shape_color.erase(entity);
    previews.render_shape_dimensions.erase(entity);
    previews.mesh_proxy_dimensions.erase(entity);
    previews.collider_dimensions.erase(entity);
    previews.light_color.erase(entity);
    previews.light_intensity.erase(entity);
    previews.light_range.erase(entity);
}

}  // namespace tovel::runtime
