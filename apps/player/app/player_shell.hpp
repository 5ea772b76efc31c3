#pragma once

// The process-wide state of the player and the window callbacks that drive
// the renderer. Main thread only, unless a member says otherwise.

#include "apps/player/dialogs/player_sheets.hpp"
#include "apps/player/native/native_service_client.hpp"
#include "apps/player/native/native_vorn_issue.hpp"
#include "apps/player/shell/player_options.hpp"
#include "client/client_target.hpp"
#include "engine/render/varev_renderer.hpp"
#include "libs/varev/app.h"

#include <atomic>
#include <cstdint>
#include <functional>
#include <mutex>
#include <optional>
#include <string>

namespace tovel::runtime {

struct PlayerShell {
    VarevRendererConfig config;
    std::string current_server_url;
    std::string current_project_id;
    bool local_development_mode = false;
    bool renderer_ready = false;
    std::atomic<bool> renderer_shutdown_started{false};

    std::mutex deep_link_mutex;  // guards the two pending targets
    std::optional<client::ClientTarget> pending_deep_link;
    std::optional<client::ClientTarget> pending_runtime_restore;

    // The authoring address as the content fetchers read it from their
    // worker threads; changed with config.authoring_address.
    std::mutex fetch_address_mutex;
    std::string fetch_address;

    PlayerOptions options;
    std::uint64_t frames_drawn = 0;
};

[[nodiscard]] PlayerShell& player_shell();

// Sets config.authoring_address and the fetchers' copy together.
void set_player_authoring_address(const std::string& address);

// The status line, also on standard error so a run without a window keeps it.
void set_player_status(const std::string& text);

// Writes "Vorn Player: <title>: <message>" to standard error: every issue,
// alert and sheet does, so a run without a display loses none of them.
void report_player_issue(const std::string& title, const std::string& message);

// Links (main thread). A link from outside (handed over by a second player):
// the sign-in callback form is dropped, any other link waits in
// pending_deep_link until the renderer runs and a token for its server is held.
void handle_open_url(const std::string& url);
void apply_pending_deep_link_if_ready();
void connect_with_request(client::ClientTarget target);
void resolve_portable_deep_link(client::ClientTarget target);
// A scope whose authoring address and scene are known (the pickers): switches
// without asking the server; the active scope (or an empty target) changes
// nothing and drops a resolution in flight.
void connect_known_project_scope(client::ClientTarget target);
// The stored token of the server's account; the token in memory when it is
// the authoring address's server and nothing is stored.
[[nodiscard]] std::string player_token_for_server(const std::string& server);
// Starts the browser sign-in with that server unless one runs.
void begin_player_sign_in(const std::string& server);

// Shows a failure (kind 3 and up): the status line takes its title, and the
// alert's title and text go to standard error. `detail` is the renderer's
// own message, added in brackets.
void present_native_connection_issue(const NativeVornIssue& issue, const std::string& detail);
// The same, with `retry` run by the Retry button instead of a reconnect (a
// failed sign-in signs in again).
void present_native_connection_issue(const NativeVornIssue& issue, const std::string& detail,
                                     std::function<void()> retry);
// The same, with a Retry button that only closes (a failed picker list).
void present_native_connection_issue_without_retry(const NativeVornIssue& issue);

// Runtime state links (main thread). A capture asks the project server for a
// capsule of this runtime and its state link; the restore fetches the capsule a
// link names, restores it into the runtime and pauses there. Errors show the
// alert `title` with `text` (a default text when empty).
void capture_runtime_repro(std::function<void(NativeVornIssue, NativeRuntimeReproCapture)> done);
void restore_runtime_repro(client::ClientTarget target);
void show_runtime_repro_error(const std::string& title, const std::string& text);

// Qt (player_qt.cpp): the QApplication made in varev_main, its events once per
// frame, and the sheets. show_player_sheet drops a sheet while another is open.
void start_player_qt();
void process_player_qt_events();
void stop_player_qt();
bool show_player_sheet(SheetSpec spec);
// The hidden host widget the sheets and pickers are window-modal on, as the
// QObject* the picker's present takes; null without a QApplication.
[[nodiscard]] void* player_picker_window();
// A sheet or picker is shown on the host widget now.
[[nodiscard]] bool player_sheet_attached();
[[nodiscard]] IssueActions player_issue_actions(const NativeVornIssue& issue);

// The window callbacks.
void player_init();
void player_frame();
void player_event(const sapp_event* event);
void player_cleanup();

// The renderer's hooks into the shell (the failure and connected hooks run
// on the stream thread and move their work to the main thread).
void player_connection_failure(const std::string& code, const std::string& message);
void player_scene_request(const std::string& scene_id);
void player_runtime_connected(const std::string& address, const std::string& scene, const std::string& workspace,
                              const std::string& project_id);

// SIGINT and SIGTERM ask the application to quit (checked every frame).
void install_player_quit_signals();

}  // namespace tovel::runtime
