// The project and workspace pickers: a list fetched from the project server
// becomes the picker module's destinations, and the one the user chooses is
// switched to without asking the server again.

#include "apps/player/app/player_pickers.hpp"

#include "apps/player/app/player_shell.hpp"
#include "apps/player/native/native_service_client.hpp"
#include "apps/player/picker/native_picker.hpp"
#include "client/destination_summaries.hpp"
#include "client/server_urls.hpp"
#include "libs/varev/app.h"

#include <memory>

namespace tovel::runtime {
namespace {

// What the picker carries for its selection: the values of the moment the
// fetch started, whatever the player switched to meanwhile.
struct MacProjectPickerContext {
    std::string server_url;
    // Where a chosen project is connected to directly. When empty, the choice has to be resolved
    // by the server instead.
    std::string authoring_address;
    // The same list the sheet shows. The selection callback brings back just an id, which is
    // looked up here.
    std::vector<client::ProjectSummary> projects;
};

// Holds the project and scene as well, because a chosen workspace supplies only its own id: the
// switch keeps both and changes the workspace.
struct MacWorkspacePickerContext {
    std::string server_url;
    std::string authoring_address;
    std::string project_id;
    std::string scene_path;
    std::vector<client::WorkspaceSummary> workspaces;
};

// The first sheet attached stays: a picker that finds one shown is not made,
// as a second alert is dropped.
void* free_picker_window() { return player_sheet_attached() ? nullptr : player_picker_window(); }

// The server the player is on, or the default one while none is set. Both the token lookup and the
// fetch use this value, so they agree on the server.
std::string picker_server() {
    const auto& shell = player_shell();
    return shell.current_server_url.empty() ? std::string(client::default_server_url) : shell.current_server_url;
}

// Makes the sheet without showing it. The texts come from the copy table for the kind, so project
// and workspace pickers share this code; the caller adds the items and then presents the handle.
void* create_picker(client::DestinationKind kind) {
    const auto& copy = client::destination_picker_copy(kind);
    return vorn_apple_destination_picker_create(
        static_cast<std::int32_t>(kind), copy.title.c_str(), copy.subtitle.c_str(), copy.search_placeholder.c_str(),
        copy.loading_label.c_str(), copy.empty_title.c_str(), copy.error_title.c_str(), copy.primary_label.c_str(),
        copy.current_label.c_str(), copy.retry_label.c_str(), copy.cancel_label.c_str(), copy.create_label.c_str());
}

void handle_mac_project_selection(void* context, std::int32_t action, const char* id) {
    // Freed whatever the outcome.
    const std::unique_ptr<MacProjectPickerContext> picked(static_cast<MacProjectPickerContext*>(context));
    // Action 1 with an id is the one outcome that switches. With anything else the function just
    // returns, and the context is freed on the way out.
    if (picked == nullptr || action != 1 || id == nullptr) return;
    const client::ProjectSummary* chosen = nullptr;
    for (const auto& project : picked->projects) {
        if (project.id == id) {
            chosen = &project;
            break;
        }
    }
    // An id that is not in the list is ignored; if two entries had the same id, the first would
    // win.
    if (chosen == nullptr) return;
    client::ClientTarget target;
    target.server_url = picked->server_url;
    target.project_id = chosen->id;
    target.scene_uri = chosen->scene;
    // A project summary names no workspace, so a project picked here opens in "main", whatever
    // workspace is open now.
    target.workspace = "main";
    target.address = picked->authoring_address;
    // With both address and scene known there is nothing left to ask the server. If either is
    // empty, connect_with_request sees the project id and lets the server resolve the target,
    // after a sign-in if no token is held.
    if (!target.address.empty() && !target.scene_uri.empty()) {
        connect_known_project_scope(std::move(target));
    } else {
        connect_with_request(std::move(target));
    }
}

// Takes over and frees the context, as the project callback does. An id that matches no workspace
// changes nothing.
void handle_mac_workspace_selection(void* context, std::int32_t action, const char* id) {
    const std::unique_ptr<MacWorkspacePickerContext> picked(static_cast<MacWorkspacePickerContext*>(context));
    if (picked == nullptr || action != 1 || id == nullptr) return;
    for (const auto& workspace : picked->workspaces) {
        if (workspace.id != id) continue;
        client::ClientTarget target;
        target.server_url = picked->server_url;
        // The project id is needed for comparing scopes: connect_known_project_scope starts no
        // switch when project, scene and workspace are the ones already active, and it clears the
        // id before connecting.
        target.project_id = picked->project_id;
        target.address = picked->authoring_address;
        target.scene_uri = picked->scene_path;
        target.workspace = workspace.id;
        connect_known_project_scope(std::move(target));
        return;
    }
}

}  // namespace

// The title is used only when the issue is not a failure, for example when the server answered
// with an empty list. A real failure brings its own sheet, which is why callers may pass an empty
// title for it.
void show_native_picker_error(const NativeVornIssue& issue, const std::string& title) {
    if (issue.is_failure()) {
        present_native_connection_issue_without_retry(issue);
        return;
    }
    const std::string text = "Vorn could not load the requested list. Check your connection and try again.";
    report_player_issue(title, text);
    // The result is not checked: if no sheet can be shown, the issue has still been reported
    // above.
    show_player_sheet(SheetSpec{"", title, text, false, {{"OK", {}}}});
}

// Works in three steps: check the token, fetch the list, then build and present the sheet in a
// posted task. The call returns before the list arrives, so the player may have moved on by the
// time the sheet is made.
void present_project_picker() {
    auto& shell = player_shell();
    const std::string server = picker_server();
    // The list needs this server's own token; without one the user signs in
    // with that server (never with another's token).
    const std::string token = player_token_for_server(vorn_http_base_url(server));
    if (token.empty()) {
        varev_renderer_set_connection_status("Sign in to Vorn");
        begin_player_sign_in(vorn_http_base_url(server));
        return;
    }
    varev_renderer_set_connection_status("Loading projects...");
    native_vorn_fetch_projects(
        server, token,
        [server, authoring = shell.config.authoring_address](NativeVornIssue issue,
                                                             std::vector<client::ProjectSummary> projects) {
            // The answer is moved into a posted task because the sheet and the shell belong to the
            // main thread.
            sapp_post_task([server, authoring, issue = std::move(issue), projects = std::move(projects)]() mutable {
                // Tested before the empty list, so that a failed fetch is not shown as an account
                // without projects.
                if (issue.is_failure()) {
                    show_native_picker_error(issue, "");
                    return;
                }
                if (projects.empty()) {
                    show_native_picker_error(issue, "No Projects Available");
                    return;
                }
                // Asked after the fetch and not before it, since another sheet may have opened
                // during the wait.
                void* window = free_picker_window();
                if (window == nullptr) return;  // another sheet is shown: it stays
                auto context = std::make_unique<MacProjectPickerContext>();
                context->server_url = server;
                context->authoring_address = authoring;
                // Normalized before the rows are added, so the rows and the later lookup by id use
                // one and the same list.
                context->projects = client::normalize_projects(std::move(projects));
                void* picker = create_picker(client::DestinationKind::project);
                for (const auto& project : context->projects) {
                    vorn_apple_destination_picker_add_item(picker, project.id.c_str(),
                                                           client::project_display_name(project).c_str(),
                                                           project.scene.c_str(), project.role.c_str(),
                                                           project.current ? 1 : 0, 0, nullptr);
                }
                // release() hands the context to the selection callback, which frees it. It must
                // not be used here after this call.
                vorn_apple_destination_picker_present(picker, window, context.release(),
                                                      handle_mac_project_selection);
                // Comes after presenting, because the script looks for a visible sheet under this
                // window. It does nothing when no scripted step is waiting.
                answer_scripted_picker(window);
            });
        });
}

void present_workspace_picker() {
    auto& shell = player_shell();
    if (shell.current_project_id.empty()) {
        present_project_picker();
        return;
    }
    const std::string server = picker_server();
    const std::string token = player_token_for_server(vorn_http_base_url(server));
    // Shared so that the fetch callback and the task it posts can hold the same values. They are
    // taken now, so a switch made during the fetch does not mix another project or scene into the
    // choice.
    auto context = std::make_shared<MacWorkspacePickerContext>();
    context->server_url = server;
    context->authoring_address = shell.config.authoring_address;
    context->project_id = shell.current_project_id;
    context->scene_path = shell.config.scene_uri;
    native_vorn_fetch_workspaces(
        server, token, context->project_id, context->scene_path,
        [context](NativeVornIssue issue, std::vector<client::WorkspaceSummary> workspaces) {
            sapp_post_task([context, issue = std::move(issue), workspaces = std::move(workspaces)]() mutable {
                // Both cases go to one call: a failure shows its own sheet, and the title here
                // appears for an empty list.
                if (issue.is_failure() || workspaces.empty()) {
                    show_native_picker_error(issue, "Could Not Load Workspaces");
                    return;
                }
                void* window = free_picker_window();
                if (window == nullptr) return;
                // A separate copy, because the selection callback deletes the context it is given,
                // and the shared one is not its to delete.
                auto picked = std::make_unique<MacWorkspacePickerContext>(*context);
                // Unlike the project and scene, the current workspace is read when the answer
                // arrives, so the mark follows what is open at that moment.
                picked->workspaces =
                    client::reconcile_current_workspace(std::move(workspaces), player_shell().config.workspace);
                void* picker = create_picker(client::DestinationKind::workspace);
                for (const auto& workspace : picked->workspaces) {
                    // Workspaces have no scene or role text to show, but they pass their parent's
                    // id, which project rows leave null.
                    vorn_apple_destination_picker_add_item(picker, workspace.id.c_str(),
                                                           client::workspace_display_name(workspace).c_str(), "", "",
                                                           workspace.current ? 1 : 0, 0, workspace.parent_id.c_str());
                }
                vorn_apple_destination_picker_present(picker, window, picked.release(),
                                                      handle_mac_workspace_selection);
                answer_scripted_picker(window);
            });
        });
}

}  // namespace tovel::runtime
