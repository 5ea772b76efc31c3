/*
 * Wraps one bridge handle for its whole life and translates between the editor's scope record and
 * the bridge's C strings. The six fields go over in one fixed order: server, project, project
 * root, scene, workspace, active layer. A switch starts with begin, and accept, fail and
 * preservesPresentedContent then name it by generation, with the bridge's integer answers turned
 * into bools.
 */
#include "apps/usd_editor/model/stores/shared_scope_switch.hpp"

namespace tovel::editor {

std::unique_ptr<SharedScopeSwitchCoordinator> SharedScopeSwitchCoordinator::create() {
    vorn_client_switch* handle = vorn_client_switch_create();
    if (handle == nullptr) return nullptr;
    // Built with new because the constructor is private and std::make_unique could not call it.
    // From here the object owns the handle and its destructor frees it.
    return std::unique_ptr<SharedScopeSwitchCoordinator>(new SharedScopeSwitchCoordinator(handle));
}

SharedScopeSwitchCoordinator::~SharedScopeSwitchCoordinator() { vorn_client_switch_destroy(handle_); }

bool SharedScopeSwitchCoordinator::hasRenderScope(const SharedClientScope& scope) {
    return vorn_client_target_has_render_scope_fields(scope.server.c_str(), scope.project.c_str(),
                                                      scope.projectRoot.c_str(), scope.scene.c_str(),
                                                      scope.workspace.c_str(), scope.activeLayer.c_str()) != 0;
}

std::optional<SharedClientScope> SharedScopeSwitchCoordinator::visibleScope() const {
    vorn_client_target* target = vorn_client_switch_visible_target_copy(handle_);
    if (target == nullptr) return std::nullopt;
    // The target is a copy this call must destroy. The fields are copied into strings first, so
    // the scope does not depend on the target's memory after that.
    SharedClientScope scope{vorn_client_target_server_url(target),   vorn_client_target_project_id(target),
                            vorn_client_target_project_root(target), vorn_client_target_scene_uri(target),
                            vorn_client_target_workspace(target),    vorn_client_target_active_layer(target)};
    vorn_client_target_destroy(target);
    return scope;
}

std::uint64_t SharedScopeSwitchCoordinator::begin(const SharedClientScope& active, const SharedClientScope& requested) {
    // The bridge's begin call takes no active scope, so the active one has to be set first; in the
    // other order the switch would begin against whatever was active before.
    vorn_client_switch_reset_active(handle_, active.server.c_str(), active.project.c_str(), active.projectRoot.c_str(),
                                    active.scene.c_str(), active.workspace.c_str(), active.activeLayer.c_str());
    return vorn_client_switch_begin_target(handle_, requested.server.c_str(), requested.project.c_str(),
                                           requested.projectRoot.c_str(), requested.scene.c_str(),
                                           requested.workspace.c_str(), requested.activeLayer.c_str(), 0);
}

bool SharedScopeSwitchCoordinator::accept(std::uint64_t generation, const SharedClientScope& scope) {
    // The scope goes along with the generation, so the bridge gets both to decide on; nothing is
    // compared on this side.
    return vorn_client_switch_accept_target(handle_, generation, scope.server.c_str(), scope.project.c_str(),
                                            scope.projectRoot.c_str(), scope.scene.c_str(), scope.workspace.c_str(),
                                            scope.activeLayer.c_str()) != 0;
}

bool SharedScopeSwitchCoordinator::fail(std::uint64_t generation) {
    return vorn_client_switch_fail_target(handle_, generation) != 0;
}

bool SharedScopeSwitchCoordinator::preservesPresentedContent(std::uint64_t generation) const {
    return vorn_client_switch_preserves_presented_content(handle_, generation) != 0;
}

}  // namespace tovel::editor
