/*
 * Lets callers drive target switches through opaque heap handles, with plain strings and numbers
 * crossing the boundary. Incoming strings are gathered into one ClientTarget and passed to the
 * handle's coordinator, which answers with a generation number or a yes/no as 1 or 0. The
 * generation returned when a switch begins is what the caller hands back to complete, fail or
 * query that switch. Targets travel outward as separately owned objects whose strings are read
 * through accessors.
 */
#include "client/switch_bridge.h"

#include <new>
#include <string>
#include <string_view>
#include <utility>

#include "client/client_target.hpp"
#include "client/switch_coordinator.hpp"

// Holds the coordinator by value, so destroying the handle also ends its active target and any
// pending switch. Target copies taken earlier are separate objects and outlive it.
struct vorn_client_switch {
    tovel::client::SwitchCoordinator coordinator;
};

// Owns its own ClientTarget; the pointers the accessors return point into these strings.
struct vorn_client_target {
    tovel::client::ClientTarget target;
};

namespace {

// Building a std::string from a null pointer is undefined, hence the test. The copy may allocate
// and throw, so callers reach this inside a try block.
std::string text(const char* value) { return value != nullptr ? std::string(value) : std::string(); }

// Fields beyond these six keep their defaults. Nothing is normalized here; that happens in the
// coordinator or in the caller.
tovel::client::ClientTarget targetOf(const char* server, const char* project, const char* root, const char* scene,
                                     const char* workspace, const char* layer) {
    tovel::client::ClientTarget target;
    target.server_url = text(server);
    target.project_id = text(project);
    target.project_root = text(root);
    target.scene_uri = text(scene);
    target.workspace = text(workspace);
    target.active_layer = text(layer);
    return target;
}

// Returns a pointer into the target without copying. It stays valid until the target is destroyed,
// and the caller must not free it.
const char* field(const vorn_client_target* target, std::string tovel::client::ClientTarget::*member) {
    return target != nullptr ? (target->target.*member).c_str() : "";
}

}  // namespace

extern "C" {

vorn_client_switch* vorn_client_switch_create(void) noexcept { return new (std::nothrow) vorn_client_switch(); }

void vorn_client_switch_destroy(vorn_client_switch* handle) noexcept { delete handle; }

// The copy is a snapshot: a later begin, accept or reset on the handle does not change it.
vorn_client_target* vorn_client_switch_visible_target_copy(const vorn_client_switch* handle) noexcept {
    if (handle == nullptr) return nullptr;
    try {
        // Both the allocation and the string copies can throw; the handler below turns either into
        // null.
        return new vorn_client_target{handle->coordinator.visible_target()};
    } catch (...) {
        return nullptr;
    }
}

const char* vorn_client_target_server_url(const vorn_client_target* target) noexcept {
    return field(target, &tovel::client::ClientTarget::server_url);
}
const char* vorn_client_target_project_id(const vorn_client_target* target) noexcept {
    return field(target, &tovel::client::ClientTarget::project_id);
}
const char* vorn_client_target_project_root(const vorn_client_target* target) noexcept {
    return field(target, &tovel::client::ClientTarget::project_root);
}
const char* vorn_client_target_scene_uri(const vorn_client_target* target) noexcept {
    return field(target, &tovel::client::ClientTarget::scene_uri);
}
const char* vorn_client_target_workspace(const vorn_client_target* target) noexcept {
    return field(target, &tovel::client::ClientTarget::workspace);
}
const char* vorn_client_target_active_layer(const vorn_client_target* target) noexcept {
    return field(target, &tovel::client::ClientTarget::active_layer);
}

void vorn_client_target_destroy(vorn_client_target* target) noexcept { delete target; }

vorn_client_target* vorn_client_target_parse(const char* link, const char* default_server) noexcept {
    if (link == nullptr) return nullptr;
    try {
        // A string_view cannot be built from a null pointer, so null is tested before the first
        // character is read.
        const std::string_view server = default_server != nullptr && *default_server != '\0'
                                            ? std::string_view(default_server)
                                            : tovel::client::default_server_url;
        auto parsed = tovel::client::parse_deep_link(link, server);
        if (!parsed) return nullptr;
        // Moves the parsed strings into the new object; the nothrow form yields null if the object
        // itself cannot be allocated.
        return new (std::nothrow) vorn_client_target{std::move(*parsed)};
    } catch (...) {
        return nullptr;
    }
}

// Success never returns 0, because the counter skips it. The number returned names no pending
// switch, so asking whether it is current gives 0.
uint64_t vorn_client_switch_reset_active(vorn_client_switch* handle, const char* server, const char* project,
                                         const char* project_root, const char* scene, const char* workspace,
                                         const char* active_layer) noexcept {
    if (handle == nullptr) return 0;
    try {
        handle->coordinator.reset_active(targetOf(server, project, project_root, scene, workspace, active_layer));
        return handle->coordinator.generation();
    } catch (...) {
        return 0;
    }
}

// A result of 0 does not mean that nothing changed: requesting the target that is already active
// also drops a pending switch.
uint64_t vorn_client_switch_begin_target(vorn_client_switch* handle, const char* server, const char* project,
                                         const char* project_root, const char* scene, const char* workspace,
                                         const char* active_layer, int preserve) noexcept {
    if (handle == nullptr) return 0;
    try {
        const auto plan = handle->coordinator.begin(
            targetOf(server, project, project_root, scene, workspace, active_layer), preserve != 0);
        return plan ? plan->generation : 0;
    } catch (...) {
        return 0;
    }
}

// Null or empty strings leave the requested value in place. If two begins returned 1 and 2,
// accepting 1 gives 0 and leaves switch 2 pending.
int vorn_client_switch_accept_target(vorn_client_switch* handle, uint64_t generation, const char* server,
                                     const char* project, const char* project_root, const char* scene,
                                     const char* workspace, const char* active_layer) noexcept {
    if (handle == nullptr || generation == 0) return 0;
    try {
        return handle->coordinator.accept(generation,
                                          targetOf(server, project, project_root, scene, workspace, active_layer))
                   ? 1
                   : 0;
    } catch (...) {
        return 0;
    }
}

// Only compares numbers and tests for a pending switch, so nothing here needs a try block.
int vorn_client_switch_target_is_current(const vorn_client_switch* handle, uint64_t generation) noexcept {
    if (handle == nullptr) return 0;
    return handle->coordinator.is_current(generation) ? 1 : 0;
}

// Gives 1 once per switch; a repeat gives 0 because the pending switch is already gone.
int vorn_client_switch_fail_target(vorn_client_switch* handle, uint64_t generation) noexcept {
    if (handle == nullptr) return 0;
    return handle->coordinator.fail(generation) ? 1 : 0;
}

int vorn_client_switch_preserves_presented_content(const vorn_client_switch* handle, uint64_t generation) noexcept {
    if (handle == nullptr) return 0;
    return handle->coordinator.preserves_presented_content(generation) ? 1 : 0;
}

// Needs no handle. Normalizing first means the check sees the target with its defaults filled in,
// as the coordinator would store it.
int vorn_client_target_has_render_scope_fields(const char* server, const char* project, const char* project_root,
                                               const char* scene, const char* workspace,
                                               const char* active_layer) noexcept {
    try {
        const auto target = tovel::client::normalize_target(
            targetOf(server, project, project_root, scene, workspace, active_layer), tovel::client::default_server_url);
        return tovel::client::target_has_render_scope(target) ? 1 : 0;
    } catch (...) {
        return 0;
    }
}

}  // extern "C"
