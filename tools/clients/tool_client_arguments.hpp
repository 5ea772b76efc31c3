#pragma once

// The command line of tovel_tool_client, options in any order:
//   --address host:port  --client-id id  --display-name name  --color #rrggbb
//   --scene path  --workspace/--ws id  --active-layer/--activeLayer identifier
//   --select /Usd/Path (repeatable)  --watch  --json-lines
// A later value replaces an earlier one; --select appends.

#include "libs/base/command_line_options.hpp"

#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

namespace tovel::client {

struct ToolClientSettings {
    std::string address = "127.0.0.1:50051";
    std::string client_id = "tovel-tool-client";
    std::string display_name;
    std::string color;  // not checked; "#rrggbb" is only a suggestion
    std::string scene;
    std::string workspace;
    std::string active_layer;
    std::vector<std::string> selected_paths;
    bool watch = false;
    bool json_lines = false;

    // --watch without --select: no selection is published first.
    [[nodiscard]] bool watch_only() const { return watch && selected_paths.empty(); }
};

// Written to standard error, with a line feed, for any argument it cannot
// read; the program then exits with status 2.
inline constexpr std::string_view tool_client_usage =
    "usage: tovel_tool_client [--address host:port] [--client-id id] [--display-name name] [--color #rrggbb] "
    "[--scene path] [--workspace id] [--active-layer identifier] [--select /Usd/Path ...] [--watch] [--json-lines]";

// Nothing for an unknown argument or an option that lacks its value.
[[nodiscard]] std::optional<ToolClientSettings> parse_tool_client_arguments(
    std::span<const std::string_view> arguments);

// "--help" or "-h" where an option may stand: the program then prints
// tool_client_usage_text() on standard output and exits 0, sending nothing.
// Looked at before the arguments are parsed.
[[nodiscard]] bool tool_client_help_requested(std::span<const std::string_view> arguments);

// The usage line and one line per option, ending in a line feed.
[[nodiscard]] std::string tool_client_usage_text();

// Every option the parse reads, as the usage lists them.
[[nodiscard]] std::span<const CommandLineOption> tool_client_options();

}  // namespace tovel::client
