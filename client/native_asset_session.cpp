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
VornRequestScope native_asset_scope;
std::function<void()> scope_change_listener;  // guarded by native_asset_auth_mutex

}  // namespace

void set_native_asset_bearer_token(std::string token) {
    std::lock_guard lock(native_asset_auth_mutex);
    native_asset_token = std::move(token);
}

bool set_native_asset_request_scope(VornRequestScope scope) {
    std::function<void()> listener;
    bool changed = false;
    {
        std::lock_guard lock(native_asset_auth_mutex);
        changed = !same_scope(native_asset_scope, scope);
        native_asset_scope = std::move(scope);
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

VornRequestScope native_asset_request_scope() {
    std::lock_guard lock(native_asset_auth_mutex);
    return native_asset_scope;
}

}  // namespace tovel::runtime
