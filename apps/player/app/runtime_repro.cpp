// Runtime state links: a capture asked of the project server, and the restore
// of a captured state that a link names (then paused at its tick).

#include "apps/player/app/player_shell.hpp"

#include "apps/player/native/native_service_client.hpp"
#include "client/server_urls.hpp"
#include "engine/interaction/runtime_control.hpp"
#include "engine/interaction/selection_state.hpp"
#include "libs/varev/app.h"

#include <exception>

namespace tovel::runtime {
namespace {

// These values go straight into the request's kind, so they have to agree with what the renderer's
// runtime control accepts.
constexpr std::uint32_t kRuntimeControlRestore = 4;
constexpr std::uint32_t kRuntimeControlPause = 5;

std::string repro_server_url() {
    const auto& shell = player_shell();
    return shell.current_server_url.empty() ? std::string(client::default_server_url) : shell.current_server_url;
}

// Last step of a restore, run on the main thread: load the capsule, pause, then apply the link's
// selection. A failure or refusal returns before the pause, so the runtime is not paused for a
// state that never loaded.
void finish_restore(const NativeVornIssue& issue, const std::vector<std::uint8_t>& bytes,
                    const client::ClientTarget& target) {
    // An answer without bytes is refused even when no failure is reported; if its message is
    // empty, the default text is shown.
    if (issue.is_failure() || bytes.empty()) {
        show_runtime_repro_error("Could Not Open Captured State", issue.message);
        return;
    }
    VarevRuntimeControlRequest restore;
    restore.kind = kRuntimeControlRestore;
    const auto* begin = reinterpret_cast<const std::byte*>(bytes.data());
    restore.capsule.assign(begin, begin + bytes.size());
    VarevRuntimeControlResponse answer;
    try {
        // A throw becomes a refused answer, so both kinds of refusal leave through the same check
        // below.
        answer = varev_renderer_runtime_control(restore);
    } catch (const std::exception& error) {
        // Bytes that do not decode as a capsule are refused like any other.
        answer.accepted = false;
        answer.message = error.what();
    }
    if (!answer.accepted) {
        show_runtime_repro_error("Could Not Open Captured State", answer.message);
        return;
    }
    VarevRuntimeControlRequest pause;
    pause.kind = kRuntimeControlPause;
    (void)varev_renderer_runtime_control(pause);
    // The inspected path goes last: a selection of "/World/A" with "/World/B" inspected gives A,
    // then B. When the link names neither, the present selection is kept.
    std::vector<std::string> selection = target.selection_paths;
    if (!target.inspect_path.empty()) selection.push_back(target.inspect_path);
    if (!selection.empty()) varev_renderer_set_selection_paths(selection);
    // A link without a tick is reported as tick 0; the number comes from the link, not from the
    // runtime's answer.
    set_player_status("Captured runtime state restored and paused at tick " + std::to_string(target.tick.value_or(0)));
}

}  // namespace

void show_runtime_repro_error(const std::string& title, const std::string& text) {
    const std::string shown = text.empty() ? "Vorn could not capture this runtime state." : text;
    report_player_issue(title, shown);
    show_player_sheet(SheetSpec{"", title, shown, false, {{"OK", {}}}});
}

void capture_runtime_repro(std::function<void(NativeVornIssue, NativeRuntimeReproCapture)> done) {
    auto& shell = player_shell();
    // Without a project or client id, `done` is called before this function returns. Otherwise it
    // runs later from a posted task, so callers must cope with both.
    if (shell.current_project_id.empty() || shell.config.client_id.empty()) {
        done(native_vorn_issue_for_kind(8), {});
        return;
    }
    varev_renderer_set_connection_status("Capturing exact runtime state...");
    const std::string server = repro_server_url();
    native_vorn_capture_runtime_repro(
        server, player_token_for_server(server), shell.current_project_id, shell.config.scene_uri,
        shell.config.workspace, shell.config.client_id, "",
        [done = std::move(done)](NativeVornIssue issue, NativeRuntimeReproCapture capture) {
            // Mutable so that the issue and the capture can be moved on into `done` instead of
            // copied.
            sapp_post_task([done, issue = std::move(issue), capture = std::move(capture)]() mutable {
                done(std::move(issue), std::move(capture));
            });
        });
}

void restore_runtime_repro(client::ClientTarget target) {
    if (target.capsule_id.empty()) return;
    const auto& shell = player_shell();
    const std::string project_id = target.project_id.empty() ? shell.current_project_id : target.project_id;
    // The link's own server comes first, then the current one, then the default. The token is
    // looked up for whichever was chosen.
    const std::string server = target.server_url.empty() ? repro_server_url() : target.server_url;
    set_player_status("Loading captured runtime state...");
    // The callback keeps its own copy of the target, because this function returns before the
    // capsule arrives.
    native_vorn_fetch_runtime_capsule(
        server, player_token_for_server(server), project_id, target.capsule_id,
        [target](NativeVornIssue issue, std::vector<std::uint8_t> bytes) {
            sapp_post_task([issue = std::move(issue), bytes = std::move(bytes), target] {
                finish_restore(issue, bytes, target);
            });
        });
}

}  // namespace tovel::runtime
