#include "tools/clients/tool_client_arguments.hpp"

namespace tovel::client {

std::optional<ToolClientSettings> parse_tool_client_arguments(std::span<const std::string_view> arguments) {
    ToolClientSettings settings;
    for (std::size_t at = 0; at < arguments.size(); ++at) {
        const std::string_view word = arguments[at];
        if (word == "--watch") {
            settings.watch = true;
            continue;
        }
        if (word == "--json-lines") {
            settings.json_lines = true;
            continue;
        }
        std::string* value = nullptr;
        if (word == "--address") value = &settings.address;
        if (word == "--client-id") value = &settings.client_id;
        if (word == "--display-name") value = &settings.display_name;
        if (word == "--color") value = &settings.color;
        if (word == "--scene") value = &settings.scene;
        if (word == "--workspace" || word == "--ws") value = &settings.workspace;
        if (word == "--active-layer" || word == "--activeLayer") value = &settings.active_layer;
        const bool select = word == "--select";
        if ((value == nullptr && !select) || at + 1 >= arguments.size()) {
            return std::nullopt;
        }
        ++at;
        if (select) {
            settings.selected_paths.emplace_back(arguments[at]);
        } else {
            *value = arguments[at];
        }
    }
    return settings;
}

}  // namespace tovel::client
