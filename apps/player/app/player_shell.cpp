/*
 * Holds the process's one PlayerShell and drives the renderer from the window callbacks. Start-up
 * completes the configuration with fetchers, hooks and a token before the renderer starts; a frame
 * then pumps Qt, the sign-in and the gamepad ahead of drawing. The renderer's hooks copy their
 * arguments into tasks posted to the main thread, where the configuration is changed. The
 * authoring address is kept twice, the second time under a mutex for the fetchers' threads, so it
 * has to change through set_player_authoring_address. A failure that asks for a login drops the
 * token and can start a browser sign-in, which stores the new one.
 */
#include "apps/player/app/player_shell.hpp"

#include "apps/player/app/frame_export.hpp"
#include "apps/player/app/player_pickers.hpp"
#include "apps/player/controllers/game_controllers.hpp"
#include "apps/player/host_binding/renderer_host_binding.hpp"
#include "apps/player/native/native_asset_client.hpp"
#include "client/open_url_in_browser.hpp"
#include "client/sign_in/browser_sign_in.hpp"
#include "apps/player/shell/last_player_target.hpp"
#include "apps/player/native/native_vorn_issue.hpp"
#include "apps/player/app/player_menus.hpp"
#include "apps/player/shell/player_events.hpp"
#include "apps/player/shell/scene_request.hpp"
#include "apps/player/shell/url_handoff.hpp"
#include "client/connection_state.h"
#include "client/runtime_binding/runtime_transport_binding.hpp"
#include "client/server_urls.hpp"
#include "client/session_tokens/session_token_account.hpp"
#include "client/session_tokens/session_tokens.hpp"
#include "engine/interaction/game_input.hpp"
#include "engine/interaction/pointer_input.hpp"
#include "libs/varev/app.h"
#include "libs/varev/glue.h"

#include <cctype>
#include <csignal>
#include <cstdio>
#include <variant>

namespace tovel::runtime {
namespace {

// The type a signal handler may write. Nothing sets it back to 0, so once a signal has come, each
// later frame asks to quit.
volatile std::sig_atomic_t quit_signal = 0;

void on_quit_signal(int) { quit_signal = 1; }

// Returns a copy made under the lock, because fetchers call this on worker threads while the main
// thread may be replacing the string.
std::string fetch_address() {
    auto& shell = player_shell();
    std::lock_guard lock(shell.fetch_address_mutex);
    return shell.fetch_address;
}

// The token of the authoring address's own server, never another's.
std::string stored_token_for(const std::string& authoring_address) {
    const std::string base = vorn_http_base_url(authoring_address);
    // An address that gives no base URL names no account to look up, so it counts as having no
    // token.
    if (base.empty()) return {};
    return client::load_vorn_session_token(client::shared_session_token_store(), base, client::default_server_url);
}

std::string account_of(const std::string& server) {
    return client::vorn_keychain_account(server, client::default_server_url);
}

// The token goes into the running configuration only when it belongs to the
// server the renderer talks to.
void use_token_if_ours(const std::string& server, const std::string& token) {
    auto& config = player_shell().config;
    const std::string base = vorn_http_base_url(config.authoring_address);
    // Accounts are compared, not the URL strings. On a mismatch the configuration and the renderer
    // stay as they are; the hooks below have already written the store by then, so the token is
    // kept for that server.
    if (base.empty() || account_of(base) != account_of(server)) return;
    config.auth_token = token;
    varev_renderer_set_auth_token(token, config.authoring_address);
}

// Built with its hooks on the first call. Begin, tick and cancel have to reach this same object,
// or a running sign-in would not be seen by player_connection_failure.
BrowserSignIn& browser_sign_in() {
    static BrowserSignIn sign_in([] {
        BrowserSignIn::Hooks hooks;
        hooks.post = [](std::function<void()> work) { sapp_post_task(std::move(work)); };
        hooks.set_status = [](const std::string& status) {
            varev_renderer_set_connection_status(status);
            report_player_issue("Sign in", status);
        };
        // The order matters: use_token_if_ours compares against the configured authoring address,
        // so a new address has to be in place first. The other way round, a token for the new
        // server would be measured against the old one and left out of the running configuration.
        hooks.signed_in = [](const std::string& server, const std::string& token, const std::string& authoring) {
            client::save_vorn_session_token(client::shared_session_token_store(), token, server,
                                            client::default_server_url);
            if (!authoring.empty()) {
                std::string address = authoring;
                if (address.starts_with("https://")) address.replace(0, 8, "grpcs://");
                set_player_authoring_address(address);
            }
            use_token_if_ours(server, token);
        };
        // Mirrors signed_in with an empty token: the stored one is overwritten, and the renderer
        // loses its own only if it talks to the same account.
        hooks.signed_out = [](const std::string& server) {
            client::save_vorn_session_token(client::shared_session_token_store(), "", server,
                                            client::default_server_url);
            use_token_if_ours(server, "");
        };
        hooks.open_browser = open_url_in_browser;
        // The retry captures the server by value, since the button may be pressed long after this
        // hook has returned.
        hooks.failed = [](const std::string& server, runtime::SignInFailure) {
            present_native_connection_issue(sign_in_failure_issue(), "", [server] { begin_player_sign_in(server); });
        };
        return hooks;
    }());
    return sign_in;
}

// Null until player_init starts a listener, and still null when there is no socket path; resetting
// it in player_cleanup is harmless either way.
std::unique_ptr<UrlHandoffListener>& url_listener() {
    static std::unique_ptr<UrlHandoffListener> listener;
    return listener;
}

// Binds the event router's outputs to the renderer and the window. It is rebuilt for each event
// that the menu leaves over, which works because the lambdas capture nothing.
PlayerInputTargets input_targets() {
    PlayerInputTargets targets;
    targets.key = [](int key, bool down, std::uint32_t modifiers) {
        varev_renderer_key(static_cast<std::uint32_t>(key), down, modifiers);
    };
    targets.pointer_down = [](float x, float y, int button, std::uint32_t modifiers) {
        varev_renderer_pointer_down(x, y, button, modifiers);
    };
    targets.pointer_up = [](float x, float y, int button, std::uint32_t modifiers) {
        varev_renderer_pointer_up(x, y, button, modifiers);
    };
    targets.pointer_delta = [](float dx, float dy) { varev_renderer_pointer_delta(dx, dy); };
    targets.pointer_move = [](float x, float y, std::uint32_t modifiers) { varev_renderer_pointer_move(x, y, modifiers); };
    targets.take_pointer_capture_request = [] { return varev_renderer_take_pointer_capture_request(); };
    targets.mouse_locked = [] { return sapp_mouse_locked(); };
    targets.lock_mouse = [](bool lock) { sapp_lock_mouse(lock); };
    targets.resumed = [] { refresh_apple_gamepad_discovery(); };
    return targets;
}

}  // namespace

PlayerShell& player_shell() {
    static PlayerShell shell;
    return shell;
}

void set_player_authoring_address(const std::string& address) {
    auto& shell = player_shell();
    // Written without the lock because config belongs to the main thread; only the fetchers' copy
    // is shared.
    shell.config.authoring_address = address;
    std::lock_guard lock(shell.fetch_address_mutex);
    shell.fetch_address = address;
}

namespace {

// `retry` replaces the reconnect the retry button runs; an empty one keeps it.
void present_issue(const NativeVornIssue& issue, const std::string& detail, bool with_retry,
                   std::function<void()> retry = {}) {
    // An issue that is no failure leaves the status line, standard error and the screen untouched.
    if (!issue.is_failure()) return;
    varev_renderer_set_connection_status(issue.title);
    report_player_issue(native_issue_alert_title(issue),
                        native_issue_alert_text(issue) + (detail.empty() ? "" : " (" + detail + ")"));
    // The status and the printed text are out at once, while the sheet waits for the main thread's
    // task queue. The task therefore owns copies of the issue and the retry.
    sapp_post_task([issue, with_retry, retry = std::move(retry)] {
        IssueActions actions = player_issue_actions(issue);
        if (retry) actions.retry = retry;
        // Comes last so that it wins over both the default reconnect and a retry passed in.
        if (!with_retry) actions.retry = nullptr;
        show_player_sheet(issue_sheet(issue, actions));
    });
}

}  // namespace

void present_native_connection_issue(const NativeVornIssue& issue, const std::string& detail) {
    present_issue(issue, detail, true);
}

void present_native_connection_issue(const NativeVornIssue& issue, const std::string& detail,
                                     std::function<void()> retry) {
    present_issue(issue, detail, true, std::move(retry));
}

void present_native_connection_issue_without_retry(const NativeVornIssue& issue) { present_issue(issue, "", false); }

void report_player_issue(const std::string& title, const std::string& message) {
    // The program tests match these lines literally, for example "Vorn Player: Sign in: Connecting
    // to Vorn", so a change of prefix or punctuation breaks them.
    std::fprintf(stderr, "Vorn Player: %s: %s\n", title.c_str(), message.c_str());
    std::fflush(stderr);
}

void set_player_status(const std::string& text) {
    varev_renderer_set_connection_status(text);
    std::fprintf(stderr, "Vorn Player: %s\n", text.c_str());
    std::fflush(stderr);
}

void install_player_quit_signals() {
    // Zeroed flags keep the handler installed after the first signal and do not ask for
    // interrupted system calls to be restarted.
    struct sigaction action {};
    action.sa_handler = on_quit_signal;
    sigemptyset(&action.sa_mask);
    sigaction(SIGINT, &action, nullptr);
    sigaction(SIGTERM, &action, nullptr);
}

void begin_player_sign_in(const std::string& server) {
    if (server.empty()) return;
    (void)browser_sign_in().begin(server, player_shell().config.client_id);
}

void player_init() {
    auto& shell = player_shell();
    auto& config = shell.config;
    bind_native_asset_renderer();
    install_transport_runtime_connection_services();
    // Looks like a self-assignment, but it fills the fetchers' copy, which is empty until now if
    // only config was set.
    set_player_authoring_address(config.authoring_address);

    // The fetchers are given the function, not the present string, so they can pick up an address
    // that changes later.
    config.fetch_cooked_mesh = make_native_cooked_mesh_asset_fetcher(fetch_address);
    config.fetch_cooked_collision = make_native_cooked_collision_asset_fetcher(fetch_address);
    config.fetch_sound_artifact = make_native_sound_artifact_fetcher(fetch_address);
    config.fetch_content_range = make_native_content_range_fetcher(fetch_address);
    config.fetch_cooked_texture = make_native_cooked_texture_asset_fetcher(fetch_address);
    config.fetch_cooked_font = make_native_cooked_font_asset_fetcher(fetch_address);
    config.on_connection_issue = player_connection_failure;
    config.on_scene_request = player_scene_request;
    config.on_runtime_connected = player_runtime_connected;
    // A token already in the configuration wins over the stored one.
    if (config.auth_token.empty()) config.auth_token = stored_token_for(config.authoring_address);

    if (const auto socket = url_handoff_socket_path()) {
        url_listener() = UrlHandoffListener::start(*socket, [](std::string url) {
            // Links are handled on the main thread only, so the listener's callback just passes
            // the text on.
            sapp_post_task([url = std::move(url)] { handle_open_url(url); });
        });
    }
    // Runs after the hooks, fetchers and token are set, as the renderer gets its configuration
    // here. A window reported as 0 wide or high is passed as 1.
    varev_renderer_init(config, sglue_environment(), std::max(sapp_width(), 1), std::max(sapp_height(), 1));
    // Set before the call below, because a link that arrived earlier is held back until the
    // renderer is ready.
    shell.renderer_ready = true;
    apply_pending_deep_link_if_ready();
}

void player_frame() {
    auto& shell = player_shell();
    if (quit_signal != 0) sapp_request_quit();
    process_player_qt_events();
    browser_sign_in().tick();
    poll_game_controller_into_renderer();
    sg_pass pass{};
    pass.swapchain = sglue_swapchain();
    varev_renderer_draw_to_pass(pass, std::max(sapp_width(), 1), std::max(sapp_height(), 1),
                                static_cast<float>(sapp_frame_duration()));
    // Counted after drawing, so the first frame is number 1. With a limit of 240, frames 1 to 240
    // are exported and the quit is requested on 240, after its export.
    ++shell.frames_drawn;
    if (!shell.options.frames_dir.empty()) export_swapchain_frame(shell.options.frames_dir, shell.frames_drawn);
    // Zero means no limit.
    if (shell.options.exit_after_frames != 0 && shell.frames_drawn == shell.options.exit_after_frames) {
        sapp_request_quit();
    }
}

void player_event(const sapp_event* event) {
    if (handle_player_menu_event(event)) return;
    route_player_event(event, sapp_width(), sapp_height(), input_targets());
}

void player_cleanup() {
    auto& shell = player_shell();
    // The sign-in and the link listener go first, as both can post new work. These steps repeat if
    // cleanup is called again; the renderer part below does not.
    browser_sign_in().cancel();
    url_listener().reset();
    stop_player_qt();  // before static destruction, whatever state the renderer is in
    bool expected = false;
    // Only the first caller changes the flag from false to true; a later one leaves here, so the
    // renderer is not shut down twice.
    if (!shell.renderer_shutdown_started.compare_exchange_strong(expected, true)) return;
    // If the window closes before player_init has finished, there is no renderer to stop.
    if (!shell.renderer_ready) return;
    shell.renderer_ready = false;
    varev_renderer_shutdown();
}

void player_connection_failure(const std::string& code, const std::string& message) {
    const std::string failure = code.empty() ? std::string("request_failed") : code;
    const NativeVornIssue issue = native_vorn_issue_for_kind(vorn_connection_classify(0, failure.c_str(), 0));
    // Stays empty unless the failure asks for a login and the address has a base URL. The task
    // below signs in only when it is filled.
    std::string base;
    if (issue.kind == VornConnectionStateLoginRequired) {
        // The failing server's own token goes, not the default server's.
        base = vorn_http_base_url(fetch_address());
        if (!base.empty()) {
            client::save_vorn_session_token(client::shared_session_token_store(), "", base, client::default_server_url);
        }
        // The renderer loses the token right here on the calling thread, while config.auth_token
        // waits for the main thread in the task.
        varev_renderer_set_auth_token("");
    }
    sapp_post_task([issue, base, detail = message] {
        auto& shell = player_shell();
        if (issue.kind == VornConnectionStateLoginRequired) {
            shell.config.auth_token.clear();
            // Already signing in: the user is on it.
            if (browser_sign_in().running()) return;
        }
        present_native_connection_issue(issue, detail);
        // Without a window to press the button on, the primary action runs at
        // once for signing in; a retry is what the stream does by itself.
        if (issue.primary_action == 1 && !base.empty()) begin_player_sign_in(base);
    });
}

void player_scene_request(const std::string& scene_id) {
    sapp_post_task([scene_id] {
        auto& shell = player_shell();
        auto& config = shell.config;
        if (!config.project_id.empty()) {
            report_player_issue("Scene", "hosted scene links are not supported by this player yet");
            return;
        }
        const auto result = local_scene_for_request(config.scene_uri, scene_id);
        if (const auto* refused = std::get_if<LocalSceneRefused>(&result)) {
            varev_renderer_set_connection_status(refused->status);
            return;
        }
        // Stored before connecting because the next scene request is resolved against this value,
        // and a state capture sends it too.
        config.scene_uri = std::get<LocalSceneFound>(result).scene.string();
        varev_renderer_connect_to_authoring(config.authoring_address, config.scene_uri, config.workspace,
                                            config.project_id);
    });
}

void player_runtime_connected(const std::string& address, const std::string& scene, const std::string& workspace,
                              const std::string& project_id) {
    sapp_post_task([address, scene, workspace, project_id] {
        auto& shell = player_shell();
        std::fprintf(stderr, "Vorn Player: connected to %s\n", address.c_str());
        std::fflush(stderr);
        if (!project_id.empty() && !shell.local_development_mode) {
            (void)save_last_player_target(PlayerTarget{shell.current_server_url, project_id, scene, workspace, address});
        }
        std::optional<client::ClientTarget> restore;
        {
            // The lock covers only the taking of the target and is released before the restore
            // starts.
            std::lock_guard lock(shell.deep_link_mutex);
            restore = std::move(shell.pending_runtime_restore);
            // Moving out of an optional leaves it engaged with a moved-from value. Without the
            // reset, the next connection would try to restore again.
            shell.pending_runtime_restore.reset();
        }
        // A state link connects first; its captured state loads once the runtime runs.
        if (restore) restore_runtime_repro(std::move(*restore));
        run_next_picker_script_step();
    });
}

}  // namespace tovel::runtime
