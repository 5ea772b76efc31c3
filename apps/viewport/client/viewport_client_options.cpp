/*
 * Turns the argument list into options and builds the help output. The option table feeds only the
 * help check and the usage text, while the parser compares names itself, so a new option needs an
 * entry in both.
 */
#include "apps/viewport/client/viewport_client_options.hpp"

#include "libs/base/command_line_options.hpp"

namespace tovel::client {
namespace {

constexpr CommandLineOption kViewportClientOptions[] = {
    {"--address", "", "<host:port>", "the viewport server to stream from (default 127.0.0.1:50052)"},
    {"--json-lines", "", "", "accepted and changes nothing: the output is always JSON lines"},
};

}  // namespace

std::optional<ViewportClientOptions> parse_viewport_client_arguments(std::span<const std::string_view> arguments) {
    ViewportClientOptions options;
    for (std::size_t i = 0; i < arguments.size(); ++i) {
        const std::string_view argument = arguments[i];
        if (argument == "--json-lines") continue;
        // Stepping i over the value keeps the loop from reading it as an option of its own. When
        // nothing follows, the bound test fails and the argument falls through to the refusal
        // below.
        if (argument == "--address" && i + 1 < arguments.size()) {
            options.address = std::string(arguments[++i]);
            continue;
        }
        return std::nullopt;
    }
    return options;
}

bool viewport_client_help_requested(std::span<const std::string_view> arguments) {
    return asks_for_help(arguments, kViewportClientOptions);
}

std::string viewport_client_usage_text() {
    return command_line_usage(std::string(viewport_client_usage) + "\n" +
                                  "Viewport command lines on standard input; one JSON line per server message on "
                                  "standard output.\n",
                              kViewportClientOptions);
}

}  // namespace tovel::client
