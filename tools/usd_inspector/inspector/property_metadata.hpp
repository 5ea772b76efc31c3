#pragma once

// Which control the editor shows for a property, decided from the component
// type, the property name and its kind alone.

#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace tovel {

struct JsonPropertyOption {
    std::string value;
    std::string label;
};

struct JsonPropertyEditorMetadata {
    std::string control;
    std::vector<JsonPropertyOption> options;
    std::optional<double> min;
    std::optional<double> max;
    std::optional<double> step;
    std::string unit;
};

[[nodiscard]] JsonPropertyEditorMetadata property_editor_metadata(std::string_view type, std::string_view name,
                                                                  std::string_view kind);

// The metadata's members, each only when present, each preceded by ",".
void append_property_metadata_json(std::string& out, const JsonPropertyEditorMetadata& metadata);

}  // namespace tovel
