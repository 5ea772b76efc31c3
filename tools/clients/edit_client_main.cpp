// tovel_edit_client: authoring edits to the project server, one per run from
// the command line, or with --stdio one per line of standard input, each
// answered by one JSON line (see edit_client_arguments.hpp and
// edit_line_session.hpp). Exit status: 0 accepted (or "--help" printed the
// usage), 1 refused or failed, 2 usage error; always 0 in --stdio mode once
// the session runs.

#include "client/transport/channels.hpp"
#include "tools/clients/edit_client_arguments.hpp"
#include "tools/clients/edit_line_session.hpp"
#include "tools/clients/edit_result_json.hpp"
#include "tools/clients/stdout_line.hpp"

#include <cstdio>
#include <cstdlib>
#include <exception>
#include <iostream>
#include <optional>
#include <string>
#include <string_view>
#include <variant>
#include <vector>

namespace {

using tovel::client::EditClientCommandLine;

int run_stdio(const tovel::client::EditClientSettings& settings) {
    tovel::client::EditLineSession session(settings.address, settings.author, settings.workspace, settings.scope);
    std::ios::sync_with_stdio(false);
    std::string line;
    // getline also hands over a last line that has no line feed.
    while (std::getline(std::cin, line)) {
        const std::string reply = session.submit_line(line);
        if (!reply.empty()) tovel::client::write_stdout_line(reply);
        if (session.quit_requested()) break;
    }
    return 0;
}

int run(int argc, char** argv) {
    const std::vector<std::string_view> arguments(argv + (argc > 0 ? 1 : 0), argv + argc);
    if (tovel::client::edit_client_help_requested(arguments)) {
        const std::string usage = tovel::client::edit_client_usage_text();
        std::fwrite(usage.data(), 1, usage.size(), stdout);
        return 0;
    }
    auto parsed = tovel::client::parse_edit_client_arguments(arguments);
    if (auto* error = std::get_if<tovel::client::EditClientUsageError>(&parsed)) {
        std::fwrite(error->text.data(), 1, error->text.size(), stderr);
        return 2;
    }
    if (const std::optional<std::string> problem = tovel::client::edit_client_address_problem(arguments)) {
        const std::string text = *problem + "\n" + tovel::client::edit_client_usage_text();
        std::fwrite(text.data(), 1, text.size(), stderr);
        return 2;
    }
    EditClientCommandLine& command_line = std::get<EditClientCommandLine>(parsed);
    // The token only ever comes from the environment, so it never shows in a
    // process listing.
    if (const char* token = std::getenv("TOVEL_AUTH_TOKEN")) {
        command_line.settings.scope.authorization = token;
        tovel::transport::set_authorization_bearer_token(token);
    }
    if (command_line.settings.stdio) {
        return run_stdio(command_line.settings);
    }
    const tovel::transport::SubmitEditResult result = tovel::client::make_edit_client_call(command_line);
    tovel::client::write_stdout_line(command_line.settings.json ? tovel::client::edit_result_to_json_line(result)
                                                                : result.message);
    return result.accepted ? 0 : 1;
}

}  // namespace

int main(int argc, char** argv) {
    try {
        return run(argc, argv);
    } catch (const std::exception& error) {
        std::fprintf(stderr, "tovel_edit_client: %s\n", error.what());
        return 1;
    }
}
