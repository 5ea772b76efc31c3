// Links: a link waits until the renderer runs and a token for its server is
// held, a portable link is resolved by its server, and only the newest
// switch's answer is applied.

#include "apps/player/app/player_shell.hpp"

#include "apps/player/native/native_service_client.hpp"
#include "client/native_asset_session.hpp"
#include "client/server_urls.hpp"
#include "client/session_tokens/session_token_account.hpp"
#include "client/session_tokens/session_tokens.hpp"
#include "client/switch_coordinator.hpp"
#include "engine/interaction/selection_state.hpp"
#include "libs/varev/app.h"

#include <cctype>

namespace tovel::runtime {
namespace {

std::mutex deep_link_switch_mutex;

client::SwitchCoordinator& deep_link_switch() {
    static client::SwitchCoordinator coordinator{client::ClientTarget{}};
    return coordinator;
}

std::string link_server(const client::ClientTarget& target) {
    return target.server_url.empty() ? std::string(client::default_server_url) : target.server_url;
}

bool is_auth_callback(const std::string& url) {
    std::string lower = url.substr(0, 24);
    for (char& c : lower) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    return lower.starts_with("vorn://auth-callback") || lower.starts_with("tovel://auth-callback");
}

void begin_sign_in_for(const std::string& server) {
    varev_renderer_set_connection_status("Sign in to Vorn");
    begin_player_sign_in(vorn_http_base_url(server));
}

void connect_directly(client::ClientTarget target) {
    auto& shell = player_shell();
    auto& config = shell.config;
    if (target.port < 1) target.port = 50051;
    if (target.scene_uri.empty()) target.scene_uri = config.scene_uri;
    std::string address = target.address;
    if (address.empty() && !target.host.empty()) address = target.host + ":" + std::to_string(target.port);
    if (address.empty()) {
        present_native_connection_issue(native_vorn_issue_for_kind(8), "");
        return;
    }
    // The token of the server the renderer now talks to, or none. The
    // fetchers' copy is kept with that server's address and moves first:
    // while the old address is still current it goes nowhere, so no
    // interleaving of a fetch with this switch pairs one server's address
    // with the other's token.
    const std::string token = player_token_for_server(vorn_http_base_url(address));
    set_native_asset_bearer_token(token, address);
    set_player_authoring_address(address);
    config.project_id = shell.current_project_id;
    config.scene_uri = target.scene_uri;
    config.workspace = target.workspace;
    {
        std::lock_guard lock(shell.deep_link_mutex);
        if (!target.capsule_id.empty()) {
            shell.pending_runtime_restore = target;
        } else {
            shell.pending_runtime_restore.reset();
        }
    }
    config.auth_token = token;
    varev_renderer_set_auth_token(token, address);
    varev_renderer_set_connection_status("Connecting to " + address);
    varev_renderer_connect_to_authoring(address, config.scene_uri, config.workspace, config.project_id);
    if (!target.selection_paths.empty()) varev_renderer_set_selection_paths(target.selection_paths);
}

}  // namespace

std::string player_token_for_server(const std::string& server) {
    if (server.empty()) return {};
    auto& config = player_shell().config;
    std::string token = client::load_vorn_session_token(client::shared_session_token_store(), server,
                                                        client::default_server_url);
    if (token.empty()) {
        // The token in memory counts for the server it was given for.
        const std::string current = vorn_http_base_url(config.authoring_address);
        if (!current.empty() && client::vorn_keychain_account(current, client::default_server_url) ==
                                    client::vorn_keychain_account(server, client::default_server_url)) {
            token = config.auth_token;
        }
    }
    return token;
}

void handle_open_url(const std::string& url) {
    // Sign-in answers come back through the loopback listener only; one that
    // arrives as a link (another program may have made it) changes nothing.
    if (is_auth_callback(url)) return;
    auto& shell = player_shell();
    auto target = client::parse_deep_link(url, client::default_server_url);
    if (!target) return;
    {
        std::lock_guard lock(shell.deep_link_mutex);
        shell.pending_deep_link = target;
    }
    if (!player_token_for_server(link_server(*target)).empty()) {
        apply_pending_deep_link_if_ready();
    } else {
        begin_sign_in_for(link_server(*target));
    }
}

void apply_pending_deep_link_if_ready() {
    auto& shell = player_shell();
    std::optional<client::ClientTarget> link;
    std::string sign_in_server;
    {
        std::lock_guard lock(shell.deep_link_mutex);
        if (!shell.renderer_ready || !shell.pending_deep_link) return;
        const std::string server = link_server(*shell.pending_deep_link);
        if (player_token_for_server(server).empty()) {
            sign_in_server = server;  // the link keeps waiting
        } else {
            link = std::move(shell.pending_deep_link);
            shell.pending_deep_link.reset();
        }
    }
    if (!sign_in_server.empty()) {
        begin_sign_in_for(sign_in_server);
        return;
    }
    connect_with_request(std::move(*link));
}

void connect_with_request(client::ClientTarget target) {
    auto& shell = player_shell();
    if (!shell.local_development_mode && player_token_for_server(link_server(target)).empty()) {
        {
            std::lock_guard lock(shell.deep_link_mutex);
            shell.pending_deep_link = target;
        }
        begin_sign_in_for(link_server(target));
        return;
    }
    if (!target.project_id.empty()) {
        resolve_portable_deep_link(std::move(target));
        return;
    }
    connect_directly(std::move(target));
}

void resolve_portable_deep_link(client::ClientTarget target) {
    std::uint64_t generation = 0;
    bool already_active = false;
    {
        std::lock_guard lock(deep_link_switch_mutex);
        if (const auto plan = deep_link_switch().begin(target, false)) {
            generation = plan->generation;
        } else if (client::target_matches_active_scope(target, deep_link_switch().active_target())) {
            already_active = true;
        }
    }
    if (already_active) {
        // Already showing it: nothing reconnects; the link's selection and
        // captured state still apply.
        if (!target.selection_paths.empty()) varev_renderer_set_selection_paths(target.selection_paths);
        if (!target.capsule_id.empty()) restore_runtime_repro(std::move(target));
        return;
    }
    const std::string server = link_server(target);
    const std::string token = player_token_for_server(server);
    varev_renderer_set_connection_status("Resolving Vorn project...");
    native_vorn_resolve_deep_link(
        target, token, std::string(client::default_server_url),
        [target, generation](NativeVornIssue issue, std::optional<client::ClientTarget> resolved) {
            if (!issue.is_failure() && resolved) {
                sapp_post_task([generation, resolved = std::move(*resolved)]() mutable {
                    if (generation != 0) {
                        std::lock_guard lock(deep_link_switch_mutex);
                        if (!deep_link_switch().owns_generation(generation) ||
                            !deep_link_switch().accept(generation, resolved)) {
                            return;  // a newer switch began: this answer is stale
                        }
                    }
                    auto& shell = player_shell();
                    shell.current_project_id = resolved.project_id;
                    if (!resolved.server_url.empty()) shell.current_server_url = resolved.server_url;
                    resolved.project_id.clear();
                    connect_with_request(std::move(resolved));
                });
                return;
            }
            if (generation != 0) {
                std::lock_guard lock(deep_link_switch_mutex);
                if (!deep_link_switch().fail(generation)) return;
            }
            sapp_post_task([issue] { present_native_connection_issue(issue, ""); });
        });
}

void connect_known_project_scope(client::ClientTarget target) {
    {
        std::lock_guard lock(deep_link_switch_mutex);
        // No switch begins for an empty target or the active scope (which also
        // drops a resolution still in flight).
        const auto plan = deep_link_switch().begin(target, false);
        if (!plan || !deep_link_switch().accept(plan->generation, target)) return;
    }
    auto& shell = player_shell();
    shell.current_project_id = target.project_id;
    if (!target.server_url.empty()) shell.current_server_url = target.server_url;
    target.project_id.clear();
    connect_with_request(std::move(target));
}

}  // namespace tovel::runtime
