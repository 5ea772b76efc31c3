/*
 * Turns the words of the command line into settings and supplies the help text for the same
 * options. The parser compares words directly, while the option table feeds the help check, the
 * usage text and the list handed to callers. An option therefore has to be added in both places.
 * Nothing here prints or exits; callers act on the returned values.
 */
#include "tools/clients/tool_client_arguments.hpp"

#include "libs/base/command_line_options.hpp"

namespace tovel::client {
namespace {

// Columns are name, alias, value placeholder and description. An empty alias means there is none,
// and an empty placeholder marks a flag without a value. The defaults named in the descriptions
// are plain text, so they must be changed together with those in ToolClientSettings.
constexpr CommandLineOption kToolClientOptions[] = {
    {"--address", "", "<host:port>", "the project server (default 127.0.0.1:50051)"},
    {"--client-id", "", "<id>", "this client's identity (default tovel-tool-client)"},
    {"--display-name", "", "<name>", "the name shown beside the selection"},
    {"--color", "", "#rrggbb", "the colour shown for the selection"},
    {"--scene", "", "<path>", "the scene the selection belongs to"},
    {"--workspace", "--ws", "<id>", "the workspace the selection belongs to"},
    {"--active-layer", "--activeLayer", "<identifier>", "the layer being edited"},
    {"--select", "", "/Usd/Path", "a selected prim; repeat for several"},
    {"--watch", "", "", "after publishing, print each selection, stage and project change as a JSON line"},
    {"--json-lines", "", "", "print the publish result as one JSON line"},
};

}  // namespace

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
        // Points at the setting that the next word will fill. It stays null for "--select", which
        // appends to a list, and for unknown words.
        std::string* value = nullptr;
        if (word == "--address") value = &settings.address;
        if (word == "--client-id") value = &settings.client_id;
        if (word == "--display-name") value = &settings.display_name;
        if (word == "--color") value = &settings.color;
        if (word == "--scene") value = &settings.scene;
        if (word == "--workspace" || word == "--ws") value = &settings.workspace;
        if (word == "--active-layer" || word == "--activeLayer") value = &settings.active_layer;
        const bool select = word == "--select";
        // One test covers both failures. For "--watch --address", at is 1 and at + 1 equals the
        // size 2, so the parse gives nothing and the flag already set is discarded with the
        // settings.
        if ((value == nullptr && !select) || at + 1 >= arguments.size()) {
            return std::nullopt;
        }
        // Steps onto the value, so the loop does not examine it as an option: in "--display-name
        // --watch" the second word becomes the name and watch stays false. The text is copied into
        // the settings.
        ++at;
        if (select) {
            settings.selected_paths.emplace_back(arguments[at]);
        } else {
            *value = arguments[at];
        }
    }
    return settings;
}

// The table has static storage, so the returned span stays valid for the whole run.
std::span<const CommandLineOption> tool_client_options() { return kToolClientOptions; }

// The table is passed along so that a word standing as an option's value can be told from a
// request. The parser itself knows no "--help" and would reject it.
bool tool_client_help_requested(std::span<const std::string_view> arguments) {
    return asks_for_help(arguments, kToolClientOptions);
}

std::string tool_client_usage_text() {
    return command_line_usage(std::string(tool_client_usage) + "\n" +
                                  "Publishes this client's selection; with --watch and no --select it only watches.\n",
                              kToolClientOptions);
}

}  // namespace tovel::client
