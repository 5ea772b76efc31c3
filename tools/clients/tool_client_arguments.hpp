#pragma once

// The command line of tovel_tool_client, options in any order:
//   --address host:port  --client-id id  --display-name name  --color #rrggbb
//   --scene path  --workspace/--ws id  --active-layer/--activeLayer identifier
//   --select /Usd/Path (repeatable)  --watch  --json-lines
// A later value replaces an earlier one; --select appends.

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

}  // namespace tovel::client
