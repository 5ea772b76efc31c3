#include "apps/viewport/client/viewport_client_options.hpp"

namespace tovel::client {

std::optional<ViewportClientOptions> parse_viewport_client_arguments(std::span<const std::string_view> arguments) {
    ViewportClientOptions options;
    for (std::size_t i = 0; i < arguments.size(); ++i) {
        const std::string_view argument = arguments[i];
        if (argument == "--json-lines") continue;
        if (argument == "--address" && i + 1 < arguments.size()) {
            options.address = std::string(arguments[++i]);
            continue;
        }
        return std::nullopt;
    }
    return options;
}

}  // namespace tovel::client
