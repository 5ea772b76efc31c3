/*
 * Keeps one process-wide token, the HTTP base it belongs to and a request scope behind a single
 * mutex, and hands them out as copies. A caller that needs all three takes the snapshot, because
 * separate getter calls could fall on either side of a replacement. A scope that really changed is
 * also reported to the installed listener.
 */
#include "client/native_asset_session.hpp"

#include <mutex>

namespace tovel {

bool same_scope(const VornRequestScope& a, const VornRequestScope& b) {
    return a.project_id == b.project_id && a.scene_uri == b.scene_uri && a.workspace == b.workspace &&
           a.client_id == b.client_id;
}

}  // namespace tovel

namespace tovel::runtime {

namespace {

std::mutex native_asset_auth_mutex;
std::string native_asset_token;
std::string native_asset_token_base;
VornRequestScope native_asset_scope;
std::function<void()> scope_change_listener;  // guarded by native_asset_auth_mutex

}  // namespace

void set_native_asset_bearer_token(std::string token, std::string issued_for) {
    // Worked out before the lock is taken, so the mutex covers only the two moves below, which
    // replace token and base as a pair.
    std::string base = issued_for.empty() ? std::string() : vorn_http_base_url(issued_for);
    // A token for an address that names no origin can go nowhere.
    if (!issued_for.empty() && base.empty()) token.clear();
    std::lock_guard lock(native_asset_auth_mutex);
    native_asset_token = std::move(token);
    native_asset_token_base = std::move(base);
}

bool set_native_asset_request_scope(VornRequestScope scope) {
    std::function<void()> listener;
    bool changed = false;
    {
        std::lock_guard lock(native_asset_auth_mutex);
        changed = !same_scope(native_asset_scope, scope);
        native_asset_scope = std::move(scope);
        // Copied here and called after the block: std::mutex is not recursive, so a listener
        // reading the scope under the lock would deadlock. An equal scope leaves the copy empty
        // and notifies nobody.
        if (changed) listener = scope_change_listener;
    }
    if (listener) listener();
    return changed;
}

void set_native_asset_scope_change_listener(std::function<void()> listener) {
    std::lock_guard lock(native_asset_auth_mutex);
    scope_change_listener = std::move(listener);
}

std::string native_asset_bearer_token() {
    std::lock_guard lock(native_asset_auth_mutex);
    return native_asset_token;
}

NativeAssetSessionSnapshot native_asset_session_snapshot() {
    std::lock_guard lock(native_asset_auth_mutex);
    return {native_asset_token, native_asset_token_base, native_asset_scope};
}

VornRequestScope native_asset_request_scope() {
    std::lock_guard lock(native_asset_auth_mutex);
    return native_asset_scope;
}

}  // namespace tovel::runtime
