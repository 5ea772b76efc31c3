#pragma once

// The command line of tovel_edit_client:
//   tovel_edit_client [leading options] [address] [base_revision] [operation options] [name x y z r g b size]
// Leading options (any order): --json, --stdio, --author, --workspace/--ws,
// --scene/--scene-uri, --client-id, --active-layer. The address and the base
// revision are taken by position. With --stdio nothing after the address is
// read. Otherwise the operation options are looked for once each, in a fixed
// order, and exactly one call is made for them (make_edit_client_call).

#include "client/transport/channels.hpp"
#include "client/transport/edit_operations.hpp"

#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <variant>
#include <vector>

namespace tovel::client {

struct EditClientSettings {
    bool json = false;
    bool stdio = false;
    std::string author = "tovel_edit_client";
    std::string workspace;
    // The authorization value comes from the environment, never from the
    // command line; the caller fills it in.
    transport::AuthoringScope scope;
    std::string address = "localhost:50051";
    std::uint64_t base_revision = 1;
};

struct SceneToOpen {
    std::string scene;
    bool reload = false;
};

// "HelloBox edited" moved to (0.45, 0, 0), coloured (1, 0.32, 0.18), size 0.46:
// what a run without operation options sends.
[[nodiscard]] transport::PropertyEditRequest default_demo_edit();

// Everything a one-shot run asked for. Several may be present; the call is
// chosen by a fixed priority.
struct EditClientRequest {
    std::optional<SceneToOpen> open_scene;
    std::optional<std::uint64_t> refresh_asset_id;
    std::optional<bool> history_redo;  // set for --undo (false) or --redo (true)
    std::vector<std::string> trace_lines;
    std::optional<transport::ComponentEditOperation> component;
    std::optional<transport::UsdPropertyEditOperation> usd_property;
    std::optional<transport::AssetEditOperation> asset;
    std::optional<transport::LayerEditOperation> layer;
    std::optional<transport::PrimEditOperation> prim;
    transport::PropertyEditRequest demo = default_demo_edit();
};

struct EditClientCommandLine {
    EditClientSettings settings;
    EditClientRequest request;
};

// A usage or argument error: the text for standard error, line feeds included.
// The program exits with status 2 and sends nothing.
struct EditClientUsageError {
    std::string text;
};

[[nodiscard]] std::variant<EditClientCommandLine, EditClientUsageError> parse_edit_client_arguments(
    std::span<const std::string_view> arguments);

// "--help" or "-h" where the address stands (after the leading options): the
// program then prints edit_client_usage_text() on standard output and exits
// 0. Looked at before the arguments are parsed.
[[nodiscard]] bool edit_client_help_requested(std::span<const std::string_view> arguments);

// The parse takes whatever stands after the leading options as the address,
// an unknown option or a leading option without its value included. Such an
// address is never looked up: this is the one line that names it, and the
// program exits with status 2 before it builds any channel. Nothing when the
// address is no option word, or a help word.
[[nodiscard]] std::optional<std::string> edit_client_address_problem(std::span<const std::string_view> arguments);

// The usage lines and one line per option and operation, ending in a line feed.
[[nodiscard]] std::string edit_client_usage_text();

// Makes the one call of a one-shot run: the first of dependency refresh, scene
// opening, undo/redo, layer, prim, asset, USD property and component operation,
// operation trace, and else the demo property edit.
[[nodiscard]] transport::SubmitEditResult make_edit_client_call(const EditClientCommandLine& command_line);

}  // namespace tovel::client
