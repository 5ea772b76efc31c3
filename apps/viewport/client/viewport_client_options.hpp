#pragma once

// The command line of tovel_viewport_client.

#include <optional>
#include <span>
#include <string>
#include <string_view>

namespace tovel::client {

inline constexpr std::string_view viewport_client_usage =
    "usage: tovel_viewport_client [--address host:port] [--json-lines]";

inline constexpr std::string_view viewport_client_default_address = "127.0.0.1:50052";

struct ViewportClientOptions {
    std::string address{viewport_client_default_address};
};

// Reads the arguments after the program name, left to right: "--address"
// takes the next argument (a later one wins), "--json-lines" is accepted and
// changes nothing, since the output is always JSON lines. Anything else, a
// "--address" at the end, or a joined "--address=..." gives no options: the
// caller prints the usage line.
[[nodiscard]] std::optional<ViewportClientOptions> parse_viewport_client_arguments(
    std::span<const std::string_view> arguments);

// "--help" or "-h" where an option may stand: the program then prints
// viewport_client_usage_text() on standard output and exits 0 without
// connecting. Looked at before the arguments are parsed.
[[nodiscard]] bool viewport_client_help_requested(std::span<const std::string_view> arguments);

// The usage line and one line per option, ending in a line feed.
[[nodiscard]] std::string viewport_client_usage_text();

}  // namespace tovel::client
