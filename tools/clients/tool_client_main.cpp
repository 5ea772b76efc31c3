// tovel_tool_client: publishes this client's selection to the project server's
// tool state, and with --watch prints every selection, stage change and
// project change that arrives as one JSON line (tool_client_json.hpp) until
// the stream ends. Exit status: 0 when the last step succeeded (or "--help"
// printed the usage), 1 when the publish was refused or the stream failed, 2
// for a usage error. The session token comes from TOVEL_AUTH_TOKEN only, so
// it never shows in a process listing.

#include "client/transport/channels.hpp"
#include "client/transport/tool_state.hpp"
#include "tools/clients/tool_client_arguments.hpp"
#include "tools/clients/stdout_line.hpp"
#include "tools/clients/tool_client_json.hpp"

#include <cstdio>
#include <cstdlib>
#include <exception>
#include <string>
#include <string_view>
#include <vector>

namespace {

int run(int argc, char** argv) {
    const std::vector<std::string_view> arguments(argv + (argc > 0 ? 1 : 0), argv + argc);
    if (tovel::client::tool_client_help_requested(arguments)) {
        const std::string usage = tovel::client::tool_client_usage_text();
        std::fwrite(usage.data(), 1, usage.size(), stdout);
        return 0;
    }
    const auto settings = tovel::client::parse_tool_client_arguments(arguments);
    if (!settings) {
        const std::string usage = std::string(tovel::client::tool_client_usage) + "\n";
        std::fwrite(usage.data(), 1, usage.size(), stderr);
        return 2;
    }
    const tovel::client::ToolClientSettings& s = *settings;
    if (const char* token = std::getenv("TOVEL_AUTH_TOKEN")) tovel::transport::set_authorization_bearer_token(token);
    if (!s.watch_only()) {
        const tovel::transport::SubmitEditResult result = tovel::transport::submit_tool_selection(
            s.address, s.client_id, s.selected_paths, 0, s.display_name, s.color, s.scene, s.workspace,
            s.active_layer);
        tovel::client::write_stdout_line(s.json_lines ? tovel::client::tool_ack_json_line(result) : result.message);
        if (!result.accepted) return 1;
        if (!s.watch) return 0;
    }
    // Event lines are JSON whether or not --json-lines was given.
    const bool ended_well = tovel::transport::stream_tool_state(
        s.address, s.client_id,
        [](const tovel::transport::ToolSelection& selection) {
            tovel::client::write_stdout_line(tovel::client::tool_selection_json_line(selection));
        },
        [](const tovel::transport::ToolStageChanged& change) {
            tovel::client::write_stdout_line(tovel::client::tool_stage_changed_json_line(change));
        },
        [](const tovel::transport::ToolProjectChanged& change) {
            tovel::client::write_stdout_line(tovel::client::tool_project_changed_json_line(change));
        },
        nullptr, s.scene, s.workspace);
    return ended_well ? 0 : 1;
}

}  // namespace

int main(int argc, char** argv) {
    try {
        return run(argc, argv);
    } catch (const std::exception& error) {
        std::fprintf(stderr, "tovel_tool_client: %s\n", error.what());
        return 1;
    }
}
