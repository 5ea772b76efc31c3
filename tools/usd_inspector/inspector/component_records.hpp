#pragma once

// The report's view of an entity's components: every value as text with a
// kind that picks the editor's control, decoded from the runtime payloads
// the scene reader stored.

#include "pipeline/scene/source_scene.hpp"

#include <functional>
#include <map>
#include <span>
#include <string>
#include <string_view>
#include <vector>

namespace tovel {

// Where the strongest opinion of a prim, attribute or component property
// lives, and whether that is the layer being edited.
struct OverrideInfo {
    bool overridden = false;
    bool overridden_in_active_layer = false;
    std::string override_layer;
    std::string override_layer_name;

    friend bool operator==(const OverrideInfo&, const OverrideInfo&) = default;
};

// "overridden", "overriddenInActiveLayer", "overrideLayer" and
// "overrideLayerName" as members of the object being written.
void append_override_fields(std::string& out, const OverrideInfo& info);

// Whether a component property's or an attribute's override fields are
// written when they hold what their readers take for a missing key (false,
// the empty text). The inspector's report writes every field; the project
// server leaves those out, which makes a stage of empty transforms a third
// smaller. Never for a prim's own override fields: there a missing key
// means "not known", not false.
enum class OverrideDefaults { written, left_out };

void append_value_override_fields(std::string& out, const OverrideInfo& info, OverrideDefaults defaults);

struct JsonProperty {
    std::string name;
    std::string kind;
    std::string value;
    OverrideInfo override_info;

    friend bool operator==(const JsonProperty&, const JsonProperty&) = default;
};

// A property with its override fields cleared.
[[nodiscard]] JsonProperty json_property(std::string name, std::string kind, std::string value);

struct JsonComponent {
    std::string type;
    bool enabled = true;
    std::vector<JsonProperty> properties;
    std::string label;  // written as `type` when empty
};

// Script asset name -> the properties the script declares.
using ScriptPropertyTable = std::map<std::string, std::vector<JsonProperty>>;

// Floats in %g form with six significant digits, joined by ",".
[[nodiscard]] std::string number_list(std::span<const float> values);

// A 32-bit float as %f writes it (2 -> 2.000000).
[[nodiscard]] std::string scalar_text(float value);

[[nodiscard]] std::string_view collider_to_string(std::uint32_t code);

// One record per reported component, in the entity's order. A component
// whose payload does not decode is left out and `refused` called with its
// type and the decoder's message; the entity's other components go on.
[[nodiscard]] std::vector<JsonComponent> components_from_entity(
    const SourceEntity& entity, const ScriptPropertyTable& scripts,
    const std::function<void(const std::string& type, const std::string& error)>& refused);

void append_properties_json(std::string& out, const std::vector<JsonProperty>& properties, std::string_view type,
                            OverrideDefaults defaults = OverrideDefaults::written);
void append_component_json(std::string& out, const JsonComponent& component,
                           OverrideDefaults defaults = OverrideDefaults::written);

}  // namespace tovel
