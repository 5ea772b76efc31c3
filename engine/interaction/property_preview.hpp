#pragma once

// Property previews: values the editor shows at once while the user edits
// them, kept as local overrides until cleared or until new scene content
// arrives. Nothing goes to the server. Bad input is ignored, never an error.

#include "engine/render/state/interaction_state.hpp"

#include <optional>
#include <string>
#include <string_view>

namespace tovel::runtime {

struct RuntimeAppState;

void varev_renderer_property_preview(const std::string& entity_path, const std::string& component,
                                     const std::string& property, const std::string& value, bool clear);

// Three comma-separated numbers, each clamped to [0, 1]; anything may follow the third.
[[nodiscard]] std::optional<Vec3> parse_color3(std::string_view text);
// As parse_color3 without the clamp; every number must be finite.
[[nodiscard]] std::optional<Vec3> parse_preview_vec3(std::string_view text);
// One finite number after optional whitespace; trailing text is ignored.
[[nodiscard]] std::optional<float> parse_preview_float(std::string_view text);
// 1/true/yes/on and 0/false/no/off, any case, whitespace anywhere ignored.
[[nodiscard]] std::optional<bool> parse_preview_bool(std::string_view text);

// What a connect or a snapshot drops: colours, bindings, material parameters
// and world settings; the dimension, intensity and range previews stay.
void clear_scene_property_previews_locked(RuntimeAppState& state);
// Every per-entity override of one entity.
void erase_entity_property_previews_locked(RuntimeAppState& state, StableEntityId entity);
void clear_material_property_previews_locked(RuntimeAppState& state);

}  // namespace tovel::runtime
