/*
 * Turns the server's arguments into options or a single error text, and decides which listen
 * addresses are acceptable. Parsing first collects the raw values, then converts the process id,
 * and checks the address last, so a malformed command line is reported ahead of a bad value.
 */
#include "apps/viewport/server/viewport_server_options.hpp"

#include "libs/base/command_line_options.hpp"

#include <arpa/inet.h>

#include <cerrno>
#include <climits>
#include <cstdlib>

namespace tovel::viewport {

namespace {

// Used for help detection and the usage text only. The parser compares the option names itself, so
// a new option has to be added in both places.
constexpr CommandLineOption kViewportServerOptions[] = {
    {"--address", "", "<host:port>", "listen on this loopback address (default 127.0.0.1:50052)"},
    {"--parent-pid", "", "<pid>", "shut down once this process is no longer the parent (0 or less: never)"},
};

// strtol semantics: white space and a sign, digits up to the first other
// character; no digits or a value outside 64 bits is refused.
bool parse_parent_pid(const std::string& text, long& value) {
    // strtoll sets errno on overflow but does not clear it on success, so an old ERANGE would
    // otherwise reject a good number.
    errno = 0;
    char* end = nullptr;
    const long long read = std::strtoll(text.c_str(), &end, 10);
    if (end == text.c_str() || errno == ERANGE) return false;
    value = static_cast<long>(read);
    return true;
}

} // namespace

ViewportServerArguments parse_viewport_server_arguments(const std::vector<std::string>& arguments) {
    ViewportServerArguments result;
    std::string pid_text;
    bool pid_given = false;
    for (std::size_t i = 0; i < arguments.size(); ++i) {
        const std::string& argument = arguments[i];
        const bool is_option = argument == "--address" || argument == "--parent-pid";
        // An option in last place has no value and is refused like an unknown one. When an option
        // is repeated, the last value wins.
        if (!is_option || i + 1 >= arguments.size()) {
            result.error = std::string(kViewportServerUsage);
            return result;
        }
        if (argument == "--address") {
            result.options.address = arguments[++i];
        } else {
            pid_text = arguments[++i];
            pid_given = true;
        }
    }
    // Only the low 32 bits are kept: 4294967297 becomes 1, while -1 stays -1 and means no parent
    // watch.
    if (pid_given) {
        long pid = 0;
        if (!parse_parent_pid(pid_text, pid)) {
            result.error = std::string(kInvalidParentPid);
            return result;
        }
        // Stored as a 32-bit process id, as the platform's pid_t.
        result.options.parent_pid = static_cast<int>(static_cast<unsigned long>(pid) & 0xffffffffUL);
    }
    if (!is_loopback_address(result.options.address)) result.error = std::string(kLoopbackOnly);
    return result;
}

bool viewport_server_help_requested(const std::vector<std::string>& arguments) {
    return asks_for_help(arguments, kViewportServerOptions);
}

std::string viewport_server_usage_text() {
    return command_line_usage(
        std::string(kViewportServerUsage) + "\n" +
            "Serves an engine viewport to the editor; TOVEL_VIEWPORT_FRAME_RATE sets the frame rate.\n",
        kViewportServerOptions);
}

bool is_loopback_address(std::string_view address) {
    std::string_view host;
    if (!address.empty() && address.front() == '[') {
        const auto close = address.find(']');
        if (close == std::string_view::npos) return false;
        host = address.substr(1, close - 1);
    } else {
        const auto colon = address.rfind(':');
        host = colon == std::string_view::npos ? address : address.substr(0, colon);
        // An unbracketed IPv6 text holds several colons; take it whole.
        if (host.find(':') != std::string_view::npos) host = address;
    }
    if (host == "localhost") return true;
    const std::string text(host);
    in_addr v4{};
    if (::inet_pton(AF_INET, text.c_str(), &v4) == 1) return (ntohl(v4.s_addr) >> 24) == 127;
    in6_addr v6{};
    if (::inet_pton(AF_INET6, text.c_str(), &v6) == 1) return IN6_IS_ADDR_LOOPBACK(&v6);
    return false;
}

} // namespace tovel::viewport
