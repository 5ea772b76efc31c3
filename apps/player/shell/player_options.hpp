#pragma once

// The player's command line, read into its configuration and start values.

#include "client/client_target.hpp"

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace tovel::runtime {

// What the command line sets. Fields not named by an option keep the start
// values the player uses without arguments.
struct PlayerOptions {
    std::string scene_uri = "demo/hello_world.usda";
    std::string authoring_address = "127.0.0.1:50051";
    std::string project_id;
    std::string workspace;
    std::string client_id = "varev-runtime";
    std::string current_server_url;  // the default server unless "--project-server-url"
    bool tool_mode = false;
    bool debug_overlay = false;
    bool local_development_mode = false;
    // This platform's additions.
    bool headless = false;
    std::string frames_dir;           // every frame as frame-NNNNNN.png, from 000001
    std::uint64_t exit_after_frames = 0;  // 0: run until asked to quit
    bool register_url_handler = false;
    // The last argument that parsed as a link naming a project, scene or
    // captured state; it waits for the renderer like a link from outside.
    std::optional<client::ClientTarget> launch_link;
    // The last argument that is such a link or any URL of the player's own
    // schemes (vorn:, vorn-player:, tovel:): what a running player is handed.
    std::string launch_url_text;
    // Lines for standard error ("Vorn Player: could not read project ...").
    std::vector<std::string> messages;
};

// Never fails: unknown arguments and options standing last without their
// value are ignored. `default_server` parses links; "--project" folders are
// resolved to their manifest scene as an absolute path.
[[nodiscard]] PlayerOptions parse_player_options(const std::vector<std::string_view>& arguments,
                                                 std::string_view default_server);

// "--help" or "-h" where an option may stand (not as the value of an option
// that takes one); `arguments` as parse_player_options takes them, the
// program name first. The player then prints player_usage_text() on
// standard output and ends before any window, sound or connection exists.
[[nodiscard]] bool player_help_requested(const std::vector<std::string_view>& arguments);

// The usage line and one line per option, ending in a line feed.
[[nodiscard]] std::string player_usage_text();

[[nodiscard]] std::string player_application_name(bool local_development_mode);
[[nodiscard]] std::string player_window_title(bool local_development_mode);

}  // namespace tovel::runtime
