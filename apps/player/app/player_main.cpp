// tovel_runtime_varev: the player. varev's entry calls varev_main with the
// process's arguments before any window exists.

#include "apps/player/app/player_shell.hpp"
#include "apps/player/shell/player_options.hpp"
#include "apps/player/shell/url_handoff.hpp"
#include "client/client_target.hpp"
#include "libs/varev/app.h"
#include "libs/varev/log.h"

#include <cstdio>
#include <cstdlib>
#include <string>
#include <string_view>
#include <vector>

namespace {

void init_cb() { tovel::runtime::player_init(); }
void frame_cb() { tovel::runtime::player_frame(); }
void cleanup_cb() { tovel::runtime::player_cleanup(); }
void event_cb(const sapp_event* event) { tovel::runtime::player_event(event); }

}  // namespace

// Runs in stages whose order matters: options are parsed first, the runs that need no window
// (help, handler registration, link handover) exit early, and then the shared shell is filled and
// Qt started. The init, frame, cleanup and event callbacks set in the returned description work on
// that same shell.
sapp_desc varev_main(int argc, char* argv[]) {
    using namespace tovel::runtime;
    std::vector<std::string_view> arguments(argv, argv + argc);
    if (player_help_requested(arguments)) {
        const std::string usage = player_usage_text();
        std::fwrite(usage.data(), 1, usage.size(), stdout);
        std::exit(0);
    }
    auto& shell = player_shell();
    shell.options = parse_player_options(arguments, tovel::client::default_server_url);
    // Messages from the parser are printed but do not stop the start.
    for (const auto& message : shell.options.messages) std::fprintf(stderr, "%s\n", message.c_str());
    const auto& options = shell.options;
    if (options.register_url_handler) {
        const std::string failure = register_url_handler();
        if (!failure.empty()) std::fprintf(stderr, "Vorn Player: could not register the link handler: %s\n", failure.c_str());
        // The exit status tells a calling script the outcome: 0 when registration gave no failure
        // text, 1 otherwise.
        std::exit(failure.empty() ? 0 : 1);
    }
    // A player already running takes the link; this one has nothing to do.
    if (!options.launch_url_text.empty()) {
        // Without a socket path, or when the handover fails, this process carries on and becomes
        // the player itself.
        if (const auto socket = url_handoff_socket_path(); socket && hand_over_url(*socket, options.launch_url_text)) {
            std::exit(0);
        }
    }

    shell.local_development_mode = options.local_development_mode;
    shell.current_server_url = options.current_server_url;
    auto& config = shell.config;
    config.scene_uri = options.scene_uri;
    config.project_id = options.project_id;
    config.workspace = options.workspace;
    config.client_id = options.client_id;
    config.tool_mode = options.tool_mode;
    config.debug_overlay = options.debug_overlay;
    set_player_authoring_address(options.authoring_address);
    if (options.launch_link) {
        std::lock_guard lock(shell.deep_link_mutex);
        // Only stored here, because the renderer is not running yet.
        // apply_pending_deep_link_if_ready takes it once the renderer is ready and a token for its
        // server is held.
        shell.pending_deep_link = options.launch_link;
    }
    install_player_quit_signals();
    start_player_qt();

    // Static because the description keeps just the pointer from c_str(), which has to stay valid
    // after this function returns.
    static const std::string title = player_window_title(shell.local_development_mode);
    sapp_desc desc{};
    desc.init_cb = init_cb;
    desc.frame_cb = frame_cb;
    desc.cleanup_cb = cleanup_cb;
    desc.event_cb = event_cb;
    desc.width = 960;
    desc.height = 540;
    desc.high_dpi = true;
    desc.headless = options.headless;
    desc.window_title = title.c_str();
    desc.icon.varev_default = true;
    desc.logger.func = slog_func;
    return desc;
}
