#include "server/asset_placement.hpp"

#include "libs/base/prim_name.hpp"
#include "pipeline/stage_cache/editable_stage_cache.hpp"
#include "project/workspace_history.hpp"
#include "server/scene_session.hpp"
#include "server/server_state.hpp"

namespace tovel::server {

namespace fs = std::filesystem;
namespace v1 = protocol::v1;

namespace {

constexpr const char* kServerClient = "project-server";

// The scene file the workspace's session edits.
std::string scene_file(const AssetOperationScope& scope) {
    if (scope.scene.workspace == "main") return scope.scene.scene.string();
    return resolve_project_workspace_scene(scope.scene.project->root, scope.scene.scene, scope.scene.workspace).scene;
}

std::string child_path(const std::string& parent, const std::string& name) {
    return parent == "/" ? "/" + name : parent + "/" + name;
}

// The first of name, name2, name3, ... that no prim under the parent holds
// (inactive ones included), read from the stage the store edits.
std::string free_child_name(const std::string& scene, const std::string& parent, const std::string& base) {
    const auto hold = scene_lock(scene);
    const usd::UsdStageRefPtr stage = editable_stage_for_scene(scene);
    if (!stage) return base;
    for (int n = 1;; ++n) {
        const std::string name = n == 1 ? base : base + std::to_string(n);
        if (!stage->GetPrimAtPath(usd::SdfPath(child_path(parent, name)))) return name;
    }
}

// Both edits of a placement as one change of the scene: one revision, one
// scene sent to the runtimes. The prim is applied only on a registration
// that was; a prim refused leaves the registration standing (its change is
// what is answered). The change is durable once both saves are done.
AppliedEdit both(AppliedEdit registered, AppliedEdit added) {
    if (!registered.accepted) return registered;
    if (!added.accepted) {
        registered.message = added.message;  // why nothing was placed
        return registered;
    }
    AppliedEdit edit = std::move(added);
    edit.patch.reset();  // the whole scene goes out
    edit.entity_paths.insert(edit.entity_paths.begin(), registered.entity_paths.begin(),
                             registered.entity_paths.end());
    if (registered.durable || edit.durable) {
        edit.durable = [first = std::move(registered.durable),
                        second = std::move(edit.durable)](const std::function<void()>& gather) {
            // Each wait is made once; the later one covers the save of both.
            std::optional<DurableFailure> one = first ? first(gather) : std::nullopt;
            std::optional<DurableFailure> two = second ? second({}) : std::nullopt;
            if (one && two) one->first = one->first || two->first;
            return one ? one : two;
        };
    }
    return edit;
}

v1::UsdOperationDiff edit_of(const AssetOperationScope& scope) {
    v1::UsdOperationDiff diff;
    diff.set_author(kServerClient);
    diff.set_scene_uri(scope.scene.scene.string());
    diff.set_workspace(scope.scene.workspace);
    diff.set_source_client_id(kServerClient);
    return diff;
}

}  // namespace

std::optional<std::string> place_uploaded_asset(ServerState& state, const AssetOperationScope& scope,
                                                SceneSession& session, const fs::path& stored, PlacedKind kind,
                                                const std::string& parent, bool& scene_changed, std::string& failure) {
    scene_changed = false;
    const std::string scene = scene_file(scope);
    std::string base = sanitize_prim_name(stored.stem().string());
    if (base.empty()) base = "Reference";
    // Written as the editor writes a hosted asset's source: relative to the
    // scene's folder.
    const std::string source = stored.lexically_relative(fs::path(scene).parent_path()).generic_string();
    v1::UsdOperationDiff registration = edit_of(scope);
    v1::AssetOperation& asset = *registration.add_asset_operations();
    asset.set_kind(v1::AssetOperation::REPLACE);
    asset.set_name(base);
    asset.set_asset_kind(kind == PlacedKind::mesh ? "mesh" : "sound");
    asset.set_source_uri(source);
    std::string placed;
    bool prim_added = false;
    const auto announce = [&](std::uint64_t next, const std::vector<std::string>& paths) {
        v1::ToolStageChanged changed;
        changed.set_revision(next);
        changed.set_source_client_id(kServerClient);
        for (const std::string& path : paths) changed.add_entity_paths(path);
        state.tools.publish_stage_changed(scope.scene, changed);
    };
    const AppliedEdit applied =
        session
            .offer(
                [&](std::uint64_t, std::optional<CookedSceneSnapshot>& snapshot) {
                    try {
                        AppliedEdit registered = state.editor->apply(scope.scene, registration, snapshot);
                        if (!registered.accepted) return registered;
                        // Chosen under the session's mutex: no other edit
                        // takes the name before this one is applied; and
                        // with no reload of the layers under the read.
                        state.editor->read_stage(scope.scene, [&] {
                            placed = child_path(parent, free_child_name(scene, parent, base));
                        });
                        v1::UsdOperationDiff addition = edit_of(scope);
                        v1::PrimOperation& prim = *addition.add_prim_operations();
                        prim.set_kind(v1::PrimOperation::ADD);
                        prim.set_parent_path(parent);
                        prim.set_prim_name(placed.substr(placed.rfind('/') + 1));
                        prim.set_primitive_kind(kind == PlacedKind::mesh ? "mesh" : "audioSource");
                        prim.set_asset_name(base);
                        AppliedEdit added;
                        try {
                            added = state.editor->apply(scope.scene, addition, snapshot);
                        } catch (const std::exception& error) {
                            added = AppliedEdit{false, error.what(), {}, {}, {}};
                        }
                        prim_added = added.accepted;
                        return both(std::move(registered), std::move(added));
                    } catch (const std::exception& error) {
                        return AppliedEdit{false, error.what(), {}, {}, {}};
                    }
                },
                [&](const AppliedEdit& change, std::uint64_t next) { announce(next, change.entity_paths); },
                [&](std::uint64_t next) { announce(next, {}); })
            .first;
    if (!applied.accepted) {
        // Refused, or taken back by a failed save.
        failure = applied.message;
        return std::nullopt;
    }
    scene_changed = true;
    if (!prim_added) {
        failure = applied.message;
        return std::nullopt;
    }
    return placed;
}

}  // namespace tovel::server
