/*
 * Turns the server's command line into a ServerOptions value and holds the address and folder
 * helpers that go with it. One option table drives the usage text, the help check and the problem
 * check, while the parse loop matches the same names by hand, so a new option needs both an entry
 * and a branch. The loop relies on the problem check having run first. No state is kept between
 * calls, and bad input comes back as an empty result.
 */
#include "server/server_options.hpp"

#include "libs/base/command_line_options.hpp"

#include <arpa/inet.h>
#include <netinet/in.h>

#include <charconv>
#include <cstdlib>

namespace tovel::server {
namespace {

constexpr std::string_view kProgram = "tovel_project_server";

// The entries with a value placeholder must be the ones whose branch in parse_server_arguments
// steps onto the next word; otherwise the value would be taken for a package.
constexpr CommandLineOption kServerOptions[] = {
    {"--address", "", "<host:port>", "listen here (default 127.0.0.1:50051; port 0: any free port)"},
    {"--projects-root", "", "<folder>", "serve the project packages in this folder (default "
                                      "$XDG_DATA_HOME/tovel/projects)"},
    {"--token-file", "", "<file>", "require the bearer token held in this file; needed off loopback"},
    {"--undo-budget-mb", "", "<MiB>", "what the undo history of every scene may hold together (default 64); "
                                      "past it the oldest steps are dropped"},
    {"--no-edit-log", "", "", "write the scene files before every edit is acknowledged, rather than acknowledging "
                              "edits once they are in a synced log and writing the files in the background (the "
                              "default; a run killed meanwhile applies the log when it starts again; readers of the "
                              "files ask the server to write them first with POST /api/flush)"},
    {"--edit-log", "", "", "the default: edits are acknowledged once they are in a synced log"},
};

}  // namespace

std::string server_usage_text() {
    return command_line_usage(std::string(kServerUsage) + "\n" +
                                  "Serves each <Project.tovelproject> given, besides those under the projects root.\n",
                              kServerOptions);
}

bool server_help_requested(const std::vector<std::string_view>& arguments) {
    return asks_for_help(arguments, kServerOptions);
}

// A relative XDG_DATA_HOME is passed over in favour of HOME, and with neither usable the path is
// empty.
std::filesystem::path default_projects_root() {
    const char* data_home = std::getenv("XDG_DATA_HOME");
    if (data_home != nullptr && data_home[0] == '/') return std::filesystem::path(data_home) / "tovel" / "projects";
    const char* home = std::getenv("HOME");
    if (home != nullptr && home[0] != '\0') {
        return std::filesystem::path(home) / ".local" / "share" / "tovel" / "projects";
    }
    return {};
}

// Splits "[::1]:50051" into "::1" and 50051: the bracket closes at index 4, so the host is the 3
// characters from 1 and the port starts at 6. The brackets are not part of the returned host.
std::optional<std::pair<std::string, int>> split_host_port(std::string_view address) {
    std::string_view host;
    std::string_view port_text;
    if (!address.empty() && address.front() == '[') {
        const auto close = address.find(']');
        if (close == std::string_view::npos || close + 1 >= address.size() || address[close + 1] != ':') {
            return std::nullopt;
        }
        host = address.substr(1, close - 1);
        port_text = address.substr(close + 2);
    } else {
        const auto colon = address.rfind(':');
        if (colon == std::string_view::npos) return std::nullopt;
        host = address.substr(0, colon);
        port_text = address.substr(colon + 1);
        // Without brackets "::1:80" could be an address alone or an address and a port, so it is
        // refused.
        if (host.find(':') != std::string_view::npos) return std::nullopt;
    }
    // Five digits hold every port up to 65535 and cannot overflow the int.
    if (host.empty() || port_text.empty() || port_text.size() > 5) return std::nullopt;
    int port = 0;
    const auto [end, error] = std::from_chars(port_text.data(), port_text.data() + port_text.size(), port);
    // from_chars stops at the first character that is no digit, so the end test is what refuses
    // "80x"; it also reads a minus sign, hence the test below zero.
    if (error != std::errc{} || end != port_text.data() + port_text.size() || port < 0 || port > 65535) {
        return std::nullopt;
    }
    return std::pair{std::string(host), port};
}

bool is_loopback_host(std::string_view host) {
    if (host == "localhost") return true;
    // Only numeric addresses count: a host name that merely starts with
    // "127." may resolve to any interface.
    const std::string text(host);
    in_addr v4{};
    if (inet_pton(AF_INET, text.c_str(), &v4) == 1) return (ntohl(v4.s_addr) >> 24) == 127;
    in6_addr v6{};
    return inet_pton(AF_INET6, text.c_str(), &v6) == 1 && IN6_IS_ADDR_LOOPBACK(&v6);
}

// Puts back the brackets split_host_port took off, so that it can read the result again.
std::string join_host_port(std::string_view host, int port) {
    std::string text = host.find(':') != std::string_view::npos ? "[" + std::string(host) + "]" : std::string(host);
    return text + ":" + std::to_string(port);
}

std::optional<ServerOptions> parse_server_arguments(const std::vector<std::string_view>& arguments,
                                                   std::string* problem) {
    if (const auto found = find_command_line_problem(arguments, kServerOptions)) {
        if (problem != nullptr) *problem = command_line_problem_line(kProgram, *found);
        return std::nullopt;
    }
    ServerOptions options;
    options.projects_root = default_projects_root();
    // Every option has its value here: the problem check above saw to that.
    for (std::size_t at = 0; at < arguments.size(); ++at) {
        const std::string_view word = arguments[at];
        if (word == "--address") {
            // Stepping `at` here keeps the loop from reading the value as a word of its own.
            const std::string_view value = arguments[++at];
            const auto parts = split_host_port(value);
            if (!parts) {
                if (problem != nullptr) {
                    *problem = std::string(kProgram) + ": --address needs host:port with a port from 0 to 65535, not " +
                               std::string(value);
                }
                return std::nullopt;
            }
            options.host = parts->first;
            options.port = parts->second;
        } else if (word == "--projects-root") {
            options.projects_root = arguments[++at];
        } else if (word == "--token-file") {
            options.token_file = arguments[++at];
        } else if (word == "--undo-budget-mb") {
            const std::string_view value = arguments[++at];
            std::size_t budget = 0;
            // An unsigned target takes no minus sign, so "-1" fails, as does "64MB" by the end
            // test; 0 is accepted.
            const auto [end, error] = std::from_chars(value.data(), value.data() + value.size(), budget);
            // At most 1 TiB, so the byte count cannot overflow.
            if (error != std::errc{} || end != value.data() + value.size() || budget > (std::size_t{1} << 20)) {
                if (problem != nullptr) {
                    *problem = std::string(kProgram) + ": --undo-budget-mb needs a whole number of MiB, not " +
                               std::string(value);
                }
                return std::nullopt;
            }
            options.undo_budget_mb = budget;
        } else if (word == "--edit-log") {
            options.edit_log = true;
        } else if (word == "--no-edit-log") {
            // When both log options are given, the later one wins.
            options.edit_log = false;
        } else {
            options.packages.emplace_back(word);
        }
    }
    return options;
}

}  // namespace tovel::server
