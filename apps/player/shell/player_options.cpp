/*
 * Turns the argument list into PlayerOptions in one left-to-right walk, after a short pre-scan for
 * local mode. Each argument is tried as a link to a destination, then as a URL of the player's own
 * schemes, and then as an option name; a later valid value replaces an earlier one. The option
 * table does not drive the parser: it serves the help check and the usage text, so an option added
 * to the if-chain needs its own row there.
 */
#include "apps/player/shell/player_options.hpp"

#include "libs/base/command_line_options.hpp"
#include "project/project.hpp"

#include <cctype>
#include <charconv>
#include <filesystem>

namespace tovel::runtime {
namespace {

// Every option parse_player_options reads; an unknown argument is ignored
// there, so help is the only answer the table adds.
constexpr CommandLineOption kPlayerOptions[] = {
    {"--scene", "", "<scene>", "play this scene file or URI (default demo/hello_world.usda)"},
    {"--project", "", "<folder>", "play the main scene of this project package"},
    {"--address", "", "<host:port>", "the authoring server to connect to (default 127.0.0.1:50051)"},
    {"--project-id", "", "<id>", "the project on that server"},
    {"--workspace", "--ws", "<name>", "the workspace to play"},
    {"--client-id", "", "<id>", "this player's client identity (default varev-runtime)"},
    {"--project-server-url", "", "<url>", "the project server for the pickers and the links the player makes"},
    {"--tool-mode", "", "", "editor tool mode: gizmos, picking and the free camera"},
    {"--debug-overlay", "", "", "draw the status lines over the scene"},
    {"--local-mode", "", "", "local development: no sign-in for a direct connection"},
    {"--headless", "", "", "render without a window"},
    {"--frames-dir", "", "<folder>", "write every frame there as frame-NNNNNN.png"},
    {"--exit-after-frames", "", "<count>", "quit after this many frames"},
    {"--register-url-handler", "", "", "register the player for vorn:, vorn-player: and tovel: links and exit"},
};

// A link that parses but names none of these has nothing to open; parse_player_options then keeps
// just its text, if the scheme is the player's own.
bool names_a_destination(const client::ClientTarget& target) {
    return !target.project_id.empty() || !target.scene_uri.empty() || !target.capsule_id.empty();
}

// Returns the scene path for a "--project" value, the value itself when the folder is not a
// package, or an empty string after adding a message when the project cannot be read. The caller
// takes empty as "keep the scene already set".
std::string project_scene(const std::string& value, std::vector<std::string>& messages) {
    std::error_code error;
    std::filesystem::path folder = std::filesystem::absolute(value, error);
    if (error) folder = value;
    folder = folder.lexically_normal();
    // A folder that is not a package stays the text it was given as.
    if (!is_project_package_path(folder)) return value;
    try {
        return resolve_project_scene_path(folder).string();
    } catch (const std::exception& failure) {
        messages.push_back("Vorn Player: could not read project " + value + ": " + failure.what());
        return {};
    }
}

bool has_own_scheme(std::string_view argument) {
    // Sixteen characters cover the longest prefix tested, the 12 of "vorn-player:", without
    // copying a long URL.
    std::string lower(argument.substr(0, 16));
    // tolower is undefined for negative char values, hence the cast to unsigned char first.
    for (char& c : lower) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    return lower.starts_with("vorn:") || lower.starts_with("vorn-player:") || lower.starts_with("tovel:");
}

}  // namespace

bool player_help_requested(const std::vector<std::string_view>& arguments) {
    // The size check also keeps subspan(1) off an empty list, where it would be undefined.
    return arguments.size() > 1 && asks_for_help(std::span(arguments).subspan(1), kPlayerOptions);
}

std::string player_usage_text() {
    return command_line_usage(
        "usage: tovel_runtime_varev [options] [link]\n"
        "A link (vorn:, vorn-player:, tovel: or a project server's share link) opens what it names.\n"
        "Arguments the player does not know are ignored.\n",
        kPlayerOptions);
}

std::string player_application_name(bool local_development_mode) {
    return local_development_mode ? "Vorn Player (Local)" : "Vorn Player";
}

std::string player_window_title(bool local_development_mode) {
    return local_development_mode ? "Vorn Player (Local)" : "Vorn Hello World";
}

PlayerOptions parse_player_options(const std::vector<std::string_view>& arguments, std::string_view default_server) {
    PlayerOptions options;
    options.current_server_url = std::string(default_server);
    // The pre-scan sees every argument, values of other options included.
    for (std::size_t i = 1; i < arguments.size(); ++i) {
        if (arguments[i] == "--local-mode") {
            options.local_development_mode = true;
            break;
        }
    }
    for (std::size_t i = 1; i < arguments.size(); ++i) {
        const std::string_view argument = arguments[i];
        // Links are tried before option names, but a value already taken by an option never gets
        // here: the option's step moves i past it.
        if (auto link = client::parse_deep_link(argument, default_server); link && names_a_destination(*link)) {
            options.launch_link = std::move(*link);
            options.launch_url_text = std::string(argument);
            continue;
        }
        // Reached by URLs that open nothing themselves. launch_link keeps an earlier link, so it
        // and launch_url_text can come from different arguments.
        if (has_own_scheme(argument)) {
            options.launch_url_text = std::string(argument);
            continue;
        }
        const bool has_value = i + 1 < arguments.size();
        // Takes the next argument whatever it looks like, so "--scene --local-mode" makes
        // "--local-mode" the scene. With nothing after the option, the field keeps its value.
        auto take = [&](std::string& field) {
            if (has_value) field = std::string(arguments[++i]);
        };
        if (argument == "--scene") {
            take(options.scene_uri);
        } else if (argument == "--project") {
            if (has_value) {
                const std::string value(arguments[++i]);
                if (auto scene = project_scene(value, options.messages); !scene.empty()) options.scene_uri = scene;
            }
        } else if (argument == "--address") {
            take(options.authoring_address);
        } else if (argument == "--project-id") {
            take(options.project_id);
        } else if (argument == "--workspace" || argument == "--ws") {
            take(options.workspace);
        } else if (argument == "--client-id") {
            take(options.client_id);
        } else if (argument == "--project-server-url") {
            take(options.current_server_url);
        } else if (argument == "--tool-mode") {
            options.tool_mode = true;
        } else if (argument == "--debug-overlay") {
            options.debug_overlay = true;
        } else if (argument == "--local-mode") {
            options.local_development_mode = true;
        } else if (argument == "--headless") {
            options.headless = true;
        } else if (argument == "--frames-dir") {
            take(options.frames_dir);
        } else if (argument == "--exit-after-frames") {
            if (has_value) {
                const std::string_view value = arguments[++i];
                std::uint64_t count = 0;
                const auto [end, error] = std::from_chars(value.data(), value.data() + value.size(), count);
                // The whole value must be digits that fit 64 bits: "240" sets the count, while
                // "12x" stops early, "-1" does not parse and a larger number is out of range, each
                // leaving the field as it was.
                if (error == std::errc() && end == value.data() + value.size()) options.exit_after_frames = count;
            }
        } else if (argument == "--register-url-handler") {
            options.register_url_handler = true;
        }
    }
    return options;
}

}  // namespace tovel::runtime
