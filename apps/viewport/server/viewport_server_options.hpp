#pragma once

// The command line of tovel_runtime_viewport.

#include <string>
#include <string_view>
#include <vector>

namespace tovel::viewport {

inline constexpr std::string_view kViewportServerUsage =
    "usage: tovel_runtime_viewport [--address host:port] [--parent-pid pid]";
inline constexpr std::string_view kInvalidParentPid = "Invalid parent process id";
inline constexpr std::string_view kLoopbackOnly = "Viewport server only listens on loopback addresses";

struct ViewportServerOptions {
    std::string address = "127.0.0.1:50052";
    int parent_pid = 0; // 0 or less: no parent watch
};

struct ViewportServerArguments {
    // Empty when the command line is accepted; otherwise the one line for
    // standard error (status 2, nothing started).
    std::string error;
    ViewportServerOptions options;
};

// `arguments` excludes the program name.
ViewportServerArguments parse_viewport_server_arguments(const std::vector<std::string>& arguments);

// "--help" or "-h" where an option may stand: the program then prints
// viewport_server_usage_text() on standard output and exits 0, starting
// nothing. Looked at before the arguments are parsed.
[[nodiscard]] bool viewport_server_help_requested(const std::vector<std::string>& arguments);

// The usage line and one line per option, ending in a line feed.
[[nodiscard]] std::string viewport_server_usage_text();

// True when the host part of "host:port" is 127.0.0.0/8, ::1 (bracketed or
// not) or localhost. The server speaks plain text and `open` carries the
// session token, so nothing else may be listened on.
bool is_loopback_address(std::string_view address);

} // namespace tovel::viewport
