// tovel_viewport_client [--address host:port] [--json-lines]
//
// Bridges a viewport server's stream to text: viewport command lines on
// standard input, one JSON line per server message on standard output.

#include <unistd.h>

#include <cstdio>
#include <exception>
#include <string>
#include <string_view>
#include <vector>

#include "apps/viewport/client/viewport_client_options.hpp"
#include "apps/viewport/client/viewport_stream_client.hpp"

int main(int argc, char** argv) {
    const std::vector<std::string_view> arguments(argv + (argc > 0 ? 1 : 0), argv + argc);
    if (tovel::client::viewport_client_help_requested(arguments)) {
        const std::string usage = tovel::client::viewport_client_usage_text();
        std::fwrite(usage.data(), 1, usage.size(), stdout);
        return 0;
    }
    const auto options = tovel::client::parse_viewport_client_arguments(arguments);
    if (!options) {
        std::fprintf(stderr, "%.*s\n", static_cast<int>(tovel::client::viewport_client_usage.size()),
                     tovel::client::viewport_client_usage.data());
        return 2;
    }
    try {
        return tovel::client::run_viewport_stream_client(options->address, STDIN_FILENO, stdout, stderr);
    } catch (const std::exception& error) {
        std::fprintf(stderr, "tovel_viewport_client: %s\n", error.what());
        return 1;
    }
}
