#include "server/stage_store_edit_applier.hpp"

#include "project/workspace_history.hpp"
#include "tools/usd_inspector/export/dependency_graph.hpp"
#include "tools/usd_inspector/stage_cache/editable_stage_cache.hpp"
#include "tools/usd_inspector/export/export_pipeline.hpp"
#include "tools/usd_inspector/stage_store/usd_stage_store.hpp"
#include "server/snapshot_patching.hpp"

#include <deque>

namespace tovel::server {

namespace v1 = protocol::v1;

namespace {

// One accepted batch as its edit layer's text before and after it.
struct LayerTextChange {
    std::string layer;
    std::string before;
    std::string after;
};

struct History {
    std::deque<LayerTextChange> undo;
    std::deque<LayerTextChange> redo;
};

}  // namespace

struct StageStoreEditApplier::SceneState {
    std::string scene;  // the scene file the store edits (the workspace's checkout for other workspaces)
    DependencyGraph graph;  // of the last export
    bool cooked = false;
    // Keyed by sending client and the edit layer as the client named it.
    std::map<std::pair<std::string, std::string>, History> histories;
};

namespace {

AppliedEdit refused(std::string message) { return AppliedEdit{false, std::move(message), {}, {}, {}}; }

ExportPipeline make_pipeline() {
    ExportPipeline pipeline;
    register_default_exporters(pipeline);
    return pipeline;
}

const ExportPipeline& pipeline() {
    static const ExportPipeline shared = make_pipeline();
    return shared;
}

std::optional<ComponentOperation> native_component_operation(const v1::ComponentOperation& wire) {
    if (wire.kind() < v1::ComponentOperation::ADD || wire.kind() > v1::ComponentOperation::REORDER) return std::nullopt;
    ComponentOperation operation;
    operation.kind = static_cast<ComponentOperation::Kind>(static_cast<int>(wire.kind()) - 1);
    operation.entity_path = wire.entity_path();
    operation.component_type = wire.component_type();
    operation.property_name = wire.property_name();
    operation.number_values.assign(wire.number_values().begin(), wire.number_values().end());
    operation.string_value = wire.string_value();
    operation.bool_value = wire.bool_value();
    return operation;
}

std::optional<LayerOperation> native_layer_operation(const v1::LayerOperation& wire) {
    if (wire.kind() < v1::LayerOperation::ADD || wire.kind() > v1::LayerOperation::IMPORT) return std::nullopt;
    LayerOperation operation;
    operation.kind = static_cast<LayerOperation::Kind>(static_cast<int>(wire.kind()) - 1);
    operation.identifier = wire.identifier();
    operation.name = wire.name();
    operation.direction = wire.direction();
    operation.muted = wire.muted();
    operation.contents = wire.contents();
    operation.move_root_content_to_base_layer = wire.move_root_content_to_base_layer();
    return operation;
}

// The path the store gives an operation without one.
std::string entity_path_of(const ComponentOperation& operation) {
    return operation.entity_path.empty() ? "/World/HelloBox" : operation.entity_path;
}

}  // namespace

StageStoreEditApplier::StageStoreEditApplier() = default;
StageStoreEditApplier::~StageStoreEditApplier() = default;

StageStoreEditApplier::SceneState& StageStoreEditApplier::state_of(const SceneScope& scope) {
    std::lock_guard lock(mutex_);
    auto& state = scenes_[scope.session_key()];
    if (!state) {
        state = std::make_unique<SceneState>();
        state->scene = scope.workspace == "main"
                           ? scope.scene.string()
                           : resolve_project_workspace_scene(scope.project->root, scope.scene, scope.workspace).scene;
    }
    return *state;
}

std::optional<CookedSceneSnapshot> StageStoreEditApplier::cook(const SceneScope& scope, std::uint64_t revision) {
    SceneState& state = state_of(scope);
    const SourceScene source = UsdStageStore().load_or_create(state.scene, true);
    CookedSceneSnapshot snapshot = pipeline().full_export(source, revision, state.graph, AssetExportMode::embedded);
    state.cooked = true;
    return snapshot;
}

void StageStoreEditApplier::reload_from_disk(const SceneScope& scope) {
    // Layers with unsaved edits are skipped by the cache: nothing authored is lost.
    (void)reload_layers_under(std::filesystem::path(state_of(scope).scene).parent_path().parent_path());
}

AppliedEdit StageStoreEditApplier::apply(const SceneScope& scope, const v1::UsdOperationDiff& batch,
                                         std::optional<CookedSceneSnapshot>& snapshot) {
    if (batch.prim_operations_size() > 0 || batch.usd_property_operations_size() > 0 ||
        batch.asset_operations_size() > 0) {
        return refused("this project server does not apply prim, USD property or asset operations yet");
    }
    SceneState& state = state_of(scope);
    const UsdStageStore store;

    if (batch.layer_operations_size() > 0) {
        for (const v1::LayerOperation& wire : batch.layer_operations()) {
            const auto operation = native_layer_operation(wire);
            if (!operation) return refused("unknown layer operation");
            if (!store.apply_layer_operation(state.scene, *operation)) {
                return refused("no valid authored change: the layer operation was refused");
            }
        }
        AppliedEdit edit;
        edit.accepted = true;
        edit.message = "layer operation applied";
        // A layer operation can change anything: the runtimes get the whole scene again.
        snapshot = cook(scope, 0);
        return edit;
    }

    const std::string layer =
        batch.edit_layer_identifier().empty() ? store.preferred_edit_layer_identifier(state.scene)
                                              : batch.edit_layer_identifier();
    const std::optional<std::string> text_before = store.export_layer_text(state.scene, layer);
    std::vector<std::string> changed_paths;
    std::string refusal;
    for (const v1::ComponentOperation& wire : batch.component_operations()) {
        const auto operation = native_component_operation(wire);
        if (!operation) {
            refusal = "unknown component operation";
            break;
        }
        const bool world = operation->component_type == "WorldSettings";
        const bool applied = world ? store.apply_world_settings_operation(state.scene, *operation, layer)
                                   : store.apply_component_operation(state.scene, *operation, layer);
        if (!applied) {
            refusal = "no valid authored change for " + operation->component_type + " of " + entity_path_of(*operation);
            break;
        }
        changed_paths.push_back(world ? "/World" : entity_path_of(*operation));
    }
    // Each operation is all or nothing; a batch stopped part way keeps what
    // it applied, and the runtimes must hear of it.
    if (changed_paths.empty()) return refused(refusal);

    AppliedEdit edit;
    edit.accepted = true;
    edit.message = refusal.empty() ? "component operations applied"
                                   : "applied " + std::to_string(changed_paths.size()) + " of " +
                                         std::to_string(batch.component_operations_size()) +
                                         " component operations; " + refusal;
    edit.entity_paths = changed_paths;
    const std::optional<std::string> text_after = store.export_layer_text(state.scene, layer);
    if (text_before && text_after) {
        History& history = state.histories[{batch.source_client_id(), batch.edit_layer_identifier()}];
        history.undo.push_back({layer, *text_before, *text_after});
        if (history.undo.size() > kHistoryDepth) history.undo.pop_front();
        history.redo.clear();
    }
    if (!state.cooked || !snapshot) {
        snapshot = cook(scope, 0);
        return edit;  // no patch: the whole snapshot goes out
    }
    std::vector<StableEntityId> changed;
    for (const std::string& path : changed_paths) changed.push_back(make_stable_entity_id(path));
    try {
        const SourceScene source = store.load_or_create(state.scene, false);
        DependencyGraph next;
        LiveEditPatch patch = pipeline().export_patch(source, state.graph, changed, 0, 0, next);
        // World settings travel in every patch of a world-settings change.
        if (std::find(changed_paths.begin(), changed_paths.end(), "/World") != changed_paths.end()) {
            patch.world_settings = source.world_settings;
        }
        state.graph = std::move(next);
        apply_patch_to_snapshot(*snapshot, patch);
        edit.patch = std::move(patch);
    } catch (const std::exception&) {
        // An asset the patch needs is not ready: send the whole scene instead.
        snapshot = cook(scope, 0);
    }
    return edit;
}

AppliedEdit StageStoreEditApplier::undo(const SceneScope& scope, const v1::UndoRequest& request,
                                        std::optional<CookedSceneSnapshot>& snapshot) {
    SceneState& state = state_of(scope);
    const bool redo = request.kind() == v1::UndoRequest::REDO;
    History& history = state.histories[{request.source_client_id(), request.edit_layer_identifier()}];
    std::deque<LayerTextChange>& from = redo ? history.redo : history.undo;
    std::deque<LayerTextChange>& to = redo ? history.undo : history.redo;
    if (from.empty()) return refused(redo ? "nothing to redo" : "nothing to undo");
    const LayerTextChange change = from.back();
    if (!UsdStageStore().import_layer_text(state.scene, change.layer, redo ? change.after : change.before)) {
        return refused(redo ? "the layer could not be brought forward again" : "the layer could not be restored");
    }
    from.pop_back();
    to.push_back(change);
    if (to.size() > kHistoryDepth) to.pop_front();
    AppliedEdit edit;
    edit.accepted = true;
    edit.message = redo ? "redone" : "undone";
    // The restored text can touch any entity: the runtimes get the whole scene.
    snapshot = cook(scope, 0);
    return edit;
}

AppliedEdit StageStoreEditApplier::refresh_asset(const SceneScope& scope, StableAssetId id,
                                                 std::optional<CookedSceneSnapshot>& snapshot) {
    SceneState& state = state_of(scope);
    const UsdStageStore store;
    SourceScene source = store.load_or_create(state.scene, false);
    if (source.find_asset(id) == nullptr) return refused("unknown asset: " + std::to_string(id.value));
    const std::vector<StableAssetId> changed = store.refresh_cached_asset_dependencies(source, id);
    if (changed.empty()) return refused("asset dependencies are already up to date");
    LiveEditPatch patch;
    for (const StableAssetId changed_id : changed) {
        const SourceAsset* asset = source.find_asset(changed_id);
        if (asset == nullptr) continue;
        if (auto blob = pipeline().export_asset(*asset, AssetExportMode::embedded)) {
            patch.replace_assets.push_back(std::move(*blob));
        }
    }
    if (patch.replace_assets.empty()) return refused("no refreshed asset could be exported");
    if (snapshot) apply_patch_to_snapshot(*snapshot, patch);
    AppliedEdit edit;
    edit.accepted = true;
    edit.message = "asset dependencies refreshed";
    edit.patch = std::move(patch);
    return edit;
}

}  // namespace tovel::server
