#pragma once

// The command line of tovel_project_server and what it resolves to.

#include <cstddef>
#include <filesystem>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace tovel::server {

struct ServerOptions {
    std::string host = "127.0.0.1";
    int port = 50051;  // 0 picks a free port
    std::filesystem::path projects_root;  // empty: none is scanned
    std::filesystem::path token_file;     // empty: no bearer check
    std::vector<std::filesystem::path> packages;
    std::size_t undo_budget_mb = 64;  // what every scene's undo history may hold together, in MiB
    bool edit_log = true;             // edits durable through a log, files written in the background
};

inline constexpr std::string_view kServerUsage =
    "usage: tovel_project_server [--address <host:port>] [--projects-root <folder>] [--token-file <file>] "
    "[--undo-budget-mb <MiB>] [--no-edit-log] [<Project.tovelproject>...]";

// The usage line and one line per option, ending in a line feed: what
// "--help" prints and what follows a command-line problem.
[[nodiscard]] std::string server_usage_text();

// "--help" or "-h" where an option may stand.
[[nodiscard]] bool server_help_requested(const std::vector<std::string_view>& arguments);

// The default projects root is $XDG_DATA_HOME/tovel/projects (else
// ~/.local/share/tovel/projects); empty when neither variable is set.
[[nodiscard]] std::filesystem::path default_projects_root();

// None for a usage error (unknown option, missing value, an address that is
// not host:port with a port of 0 to 65535); `problem`, when given, then
// receives the one line that names it.
[[nodiscard]] std::optional<ServerOptions> parse_server_arguments(const std::vector<std::string_view>& arguments,
                                                                 std::string* problem = nullptr);

// Splits "host:port" and "[v6]:port"; none when malformed.
[[nodiscard]] std::optional<std::pair<std::string, int>> split_host_port(std::string_view address);

// "localhost", 127.0.0.0/8 and ::1.
[[nodiscard]] bool is_loopback_host(std::string_view host);

// "host:port", with brackets around an IPv6 host.
[[nodiscard]] std::string join_host_port(std::string_view host, int port);

}  // namespace tovel::server
