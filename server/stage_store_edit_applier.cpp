#include "server/stage_store_edit_applier.hpp"

#include "project/workspace_history.hpp"
#include "pipeline/export/dependency_graph.hpp"
#include "pipeline/stage_cache/editable_stage_cache.hpp"
#include "pipeline/export/export_pipeline.hpp"
#include "pipeline/stage_store/usd_stage_store.hpp"
#include "server/snapshot_patching.hpp"
#include "libs/usd/sdf/layer.hpp"
#include "libs/usd/sdf/spec.hpp"

#include <array>
#include <deque>
#include <map>
#include <optional>
#include <set>
#include <utility>
#include <vector>

namespace tovel::server {

namespace v1 = protocol::v1;

namespace {

// One layer's text before and after an accepted batch.
struct LayerTextChange {
    std::string layer;
    std::string before;
    std::string after;
    // Set when the batch only took these properties out of the layer (the
    // root, for an edit to show): undo puts just them back and redo takes
    // them out again, so whatever changed the layer since (a layer added to
    // its stack, another edit) stays. Empty: the whole text is restored.
    std::vector<std::string> removed_properties;
};

// One accepted batch: its edit layer, and the root layer when the batch took
// a stronger opinion out of it (a component set does, so that the edit shows).
// Undo must bring back both, or the root's old value stays lost.
using HistoryStep = std::vector<LayerTextChange>;

usd::SdfLayerRefPtr parsed_layer(const std::string& text) {
    usd::SdfLayerRefPtr layer = usd::SdfLayer::CreateAnonymous("VornHistoryStep.usda");
    if (!layer || !layer->ImportFromString(text)) return nullptr;
    return layer;
}

void collect_properties(const usd::SdfPrimSpec& prim, std::vector<std::string>& paths) {
    for (const usd::SdfPropertySpec& property : prim.GetProperties()) paths.push_back(property.GetPath().GetString());
    for (const usd::SdfPrimSpec& child : prim.GetNameChildren()) collect_properties(child, paths);
}

bool remove_property(const usd::SdfLayerRefPtr& layer, const std::string& path) {
    const usd::SdfPropertySpec property = layer->GetPropertyAtPath(usd::SdfPath(path));
    if (!property) return true;
    const usd::SdfPrimSpec owner = property.GetOwner();
    return owner && owner.RemoveProperty(property);
}

// The properties `before` has and `after` lacks, when taking exactly those
// out of `before` gives `after`; none otherwise (the change is more than that).
std::vector<std::string> removed_properties_only(const std::string& before, const std::string& after) {
    const usd::SdfLayerRefPtr from = parsed_layer(before);
    const usd::SdfLayerRefPtr to = parsed_layer(after);
    if (!from || !to) return {};
    std::vector<std::string> all;
    collect_properties(from->GetPseudoRoot(), all);
    std::vector<std::string> removed;
    for (const std::string& path : all) {
        if (!to->GetPropertyAtPath(usd::SdfPath(path))) removed.push_back(path);
    }
    if (removed.empty()) return {};
    for (const std::string& path : removed) {
        if (!remove_property(from, path)) return {};
    }
    std::string reduced;
    std::string expected;
    if (!from->ExportToString(&reduced) || !to->ExportToString(&expected) || reduced != expected) return {};
    return removed;
}

// The text `change.layer` gets from an undo (or redo) when its current text
// is `current`: the properties the batch took out go back in (or out again)
// and nothing else moves.
std::optional<std::string> restored_text(const LayerTextChange& change, const std::string& current, bool redo) {
    if (change.removed_properties.empty()) return redo ? change.after : change.before;
    const usd::SdfLayerRefPtr layer = parsed_layer(current);
    const usd::SdfLayerRefPtr before = parsed_layer(change.before);
    if (!layer || !before) return std::nullopt;
    for (const std::string& path : change.removed_properties) {
        if (redo) {
            if (!remove_property(layer, path)) return std::nullopt;
        } else if (!usd::SdfCopySpec(before, usd::SdfPath(path), layer, usd::SdfPath(path))) {
            return std::nullopt;
        }
    }
    std::string text;
    if (!layer->ExportToString(&text)) return std::nullopt;
    return text;
}

struct History {
    std::deque<HistoryStep> undo;
    std::deque<HistoryStep> redo;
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

// What a batch did: how many of its operations applied, the refusal that
// stopped it, the paths it touched and the prims it created.
struct BatchOutcome {
    int offered = 0;
    int applied = 0;
    std::string refusal;
    std::vector<std::string> changed_paths;
    std::vector<std::pair<std::string, std::uint64_t>> created_prims;
    bool whole_scene = false;  // the runtimes need the whole scene, not a patch
};

BatchOutcome apply_components(const UsdStageStore& store, const std::string& scene, const v1::UsdOperationDiff& batch,
                              const std::string& layer) {
    BatchOutcome outcome;
    outcome.offered = batch.component_operations_size();
    for (const v1::ComponentOperation& wire : batch.component_operations()) {
        const auto operation = native_component_operation(wire);
        if (!operation) {
            outcome.refusal = "unknown component operation";
            break;
        }
        const bool world = operation->component_type == "WorldSettings";
        const bool applied = world ? store.apply_world_settings_operation(scene, *operation, layer)
                                   : store.apply_component_operation(scene, *operation, layer);
        if (!applied) {
            outcome.refusal =
                "no valid authored change for " + operation->component_type + " of " + entity_path_of(*operation);
            break;
        }
        ++outcome.applied;
        outcome.changed_paths.push_back(world ? "/World" : entity_path_of(*operation));
    }
    return outcome;
}

BatchOutcome apply_usd_properties(const UsdStageStore& store, const std::string& scene,
                                  const v1::UsdOperationDiff& batch, const std::string& layer) {
    BatchOutcome outcome;
    outcome.offered = batch.usd_property_operations_size();
    for (const v1::UsdPropertyOperation& wire : batch.usd_property_operations()) {
        if (wire.kind() != v1::UsdPropertyOperation::SET && wire.kind() != v1::UsdPropertyOperation::RESET) {
            outcome.refusal = "unknown USD property operation";
            break;
        }
        UsdPropertyOperation operation;
        operation.kind = wire.kind() == v1::UsdPropertyOperation::SET ? UsdPropertyOperation::Kind::Set
                                                                       : UsdPropertyOperation::Kind::Reset;
        operation.prim_path = wire.prim_path();
        operation.property_name = wire.property_name();
        operation.number_values.assign(wire.number_values().begin(), wire.number_values().end());
        operation.string_value = wire.string_value();
        operation.bool_value = wire.bool_value();
        if (!store.apply_usd_property_operation(scene, operation, layer)) {
            outcome.refusal = "no valid authored change for " + wire.property_name() + " of " + wire.prim_path();
            break;
        }
        ++outcome.applied;
        outcome.changed_paths.push_back(wire.prim_path());
    }
    return outcome;
}

BatchOutcome apply_assets(const UsdStageStore& store, const std::string& scene, const v1::UsdOperationDiff& batch,
                          const std::string& layer) {
    BatchOutcome outcome;
    outcome.offered = batch.asset_operations_size();
    outcome.whole_scene = true;  // an asset can be used anywhere
    for (const v1::AssetOperation& wire : batch.asset_operations()) {
        AssetOperation operation;
        operation.kind =
            wire.kind() == v1::AssetOperation::REMOVE ? AssetOperation::Kind::Remove : AssetOperation::Kind::Replace;
        operation.name = wire.name();
        operation.asset_kind = wire.asset_kind();
        operation.source_uri = wire.source_uri();
        operation.store_uri = wire.store_uri();
        if (!store.apply_asset_operation(scene, operation, layer)) {
            outcome.refusal = "no valid authored change for the asset " + wire.name();
            break;
        }
        ++outcome.applied;
        outcome.changed_paths.push_back("/World/TovelAssets/" + wire.name());
    }
    return outcome;
}

std::optional<std::array<float, 3>> three_floats(const google::protobuf::RepeatedField<double>& values) {
    if (values.size() != 3) return std::nullopt;
    return std::array<float, 3>{static_cast<float>(values[0]), static_cast<float>(values[1]),
                                static_cast<float>(values[2])};
}

// The entities directly below `parent`, by path.
std::set<std::string> entity_children(const SourceScene& source, const std::string& parent) {
    std::set<std::string> children;
    for (const auto& [id, entity] : source.entities) {
        const auto slash = entity.path.rfind('/');
        if (slash != std::string::npos && entity.path.substr(0, slash == 0 ? 1 : slash) == parent) {
            children.insert(entity.path);
        }
    }
    return children;
}

BatchOutcome apply_prims(const UsdStageStore& store, const std::string& scene, const v1::UsdOperationDiff& batch,
                         const std::string& layer) {
    BatchOutcome outcome;
    outcome.offered = batch.prim_operations_size();
    outcome.whole_scene = true;  // the hierarchy changed
    // Created prims are found by comparing the named parents' children before and after.
    std::set<std::string> parents;
    for (const v1::PrimOperation& wire : batch.prim_operations()) {
        parents.insert(wire.parent_path().empty() ? "/World" : wire.parent_path());
    }
    std::map<std::string, std::set<std::string>> before;
    {
        const SourceScene source = store.load_or_create(scene, false);
        for (const std::string& parent : parents) before[parent] = entity_children(source, parent);
    }
    for (const v1::PrimOperation& wire : batch.prim_operations()) {
        if (wire.kind() < v1::PrimOperation::ADD || wire.kind() > v1::PrimOperation::SET_INSTANCEABLE) {
            outcome.refusal = "unknown prim operation";
            break;
        }
        PrimOperation operation;
        operation.kind = static_cast<PrimOperation::Kind>(static_cast<int>(wire.kind()) - 1);
        operation.parent_path = wire.parent_path();
        operation.prim_name = wire.prim_name();
        operation.primitive_kind = wire.primitive_kind();
        operation.reference_uri = wire.reference_uri();
        operation.reference_prim_path = wire.reference_prim_path();
        operation.instanceable = wire.instanceable();
        operation.payload_uri = wire.payload_uri();
        operation.asset_name = wire.asset_name();
        operation.source_path = wire.source_path();
        operation.initial_translation = three_floats(wire.initial_translation());
        operation.initial_rotation = three_floats(wire.initial_rotation());
        operation.initial_scale = three_floats(wire.initial_scale());
        const std::string parent = wire.parent_path().empty() ? "/World" : wire.parent_path();
        const std::string named = wire.source_path().empty() ? parent + "/" + wire.prim_name() : wire.source_path();
        if (!store.apply_prim_operation(scene, operation, layer)) {
            outcome.refusal = "no valid authored change for the prim " + named;
            break;
        }
        ++outcome.applied;
        outcome.changed_paths.push_back(named);
    }
    if (outcome.applied > 0) {
        const SourceScene source = store.load_or_create(scene, false);
        for (const auto& [parent, children] : before) {
            for (const std::string& path : entity_children(source, parent)) {
                if (!children.contains(path)) outcome.created_prims.emplace_back(path, make_stable_entity_id(path).value);
            }
        }
    }
    return outcome;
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
    // The layers a batch may save: the edit layer, and the root layer above it.
    std::vector<std::string> saved_layers = {layer};
    if (const std::string root = store.root_layer_identifier(state.scene); !root.empty() && root != layer) {
        saved_layers.push_back(root);
    }
    std::vector<std::optional<std::string>> texts_before;
    for (const std::string& id : saved_layers) texts_before.push_back(store.export_layer_text(state.scene, id));
    BatchOutcome outcome;
    if (batch.component_operations_size() > 0) {
        outcome = apply_components(store, state.scene, batch, layer);
    } else if (batch.usd_property_operations_size() > 0) {
        outcome = apply_usd_properties(store, state.scene, batch, layer);
    } else if (batch.asset_operations_size() > 0) {
        outcome = apply_assets(store, state.scene, batch, layer);
    } else {
        outcome = apply_prims(store, state.scene, batch, layer);
    }
    // Each operation is all or nothing; a batch stopped part way keeps what
    // it applied, and the runtimes must hear of it.
    if (outcome.applied == 0) return refused(outcome.refusal);

    AppliedEdit edit;
    edit.accepted = true;
    edit.message = outcome.refusal.empty() ? "operations applied"
                                           : "applied " + std::to_string(outcome.applied) + " of " +
                                                 std::to_string(outcome.offered) + " operations; " + outcome.refusal;
    edit.entity_paths = outcome.changed_paths;
    edit.created_prims = std::move(outcome.created_prims);
    HistoryStep step;
    for (std::size_t i = 0; i < saved_layers.size(); ++i) {
        const std::optional<std::string> text_after = store.export_layer_text(state.scene, saved_layers[i]);
        if (!texts_before[i] || !text_after) continue;
        // The edit layer is always recorded (an undo of it is an undo, even
        // when the text came out the same); another layer only when it changed.
        if (i > 0 && *texts_before[i] == *text_after) continue;
        step.push_back({saved_layers[i], *texts_before[i], *text_after, {}});
        if (i > 0) step.back().removed_properties = removed_properties_only(*texts_before[i], *text_after);
    }
    if (!step.empty() && step.front().layer == layer) {
        History& history = state.histories[{batch.source_client_id(), batch.edit_layer_identifier()}];
        history.undo.push_back(std::move(step));
        if (history.undo.size() > kHistoryDepth) history.undo.pop_front();
        history.redo.clear();
    }
    if (outcome.whole_scene || !state.cooked || !snapshot) {
        snapshot = cook(scope, 0);
        return edit;  // no patch: the whole snapshot goes out
    }
    std::vector<StableEntityId> changed;
    for (const std::string& path : outcome.changed_paths) changed.push_back(make_stable_entity_id(path));
    try {
        const SourceScene source = store.load_or_create(state.scene, false);
        DependencyGraph next;
        LiveEditPatch patch = pipeline().export_patch(source, state.graph, changed, 0, 0, next);
        // World settings travel in every patch of a world-settings change.
        if (std::find(outcome.changed_paths.begin(), outcome.changed_paths.end(), "/World") !=
            outcome.changed_paths.end()) {
            patch.world_settings = source.world_settings;
        }
        state.graph = std::move(next);
        apply_patch_to_snapshot(*snapshot, patch);
        edit.patch = std::move(patch);
    } catch (const std::exception&) {
        // The patch cannot be exported (a named prim is no entity, an asset it
        // needs is not ready): send the whole scene instead.
        snapshot = cook(scope, 0);
    }
    return edit;
}

AppliedEdit StageStoreEditApplier::undo(const SceneScope& scope, const v1::UndoRequest& request,
                                        std::optional<CookedSceneSnapshot>& snapshot) {
    SceneState& state = state_of(scope);
    const bool redo = request.kind() == v1::UndoRequest::REDO;
    History& history = state.histories[{request.source_client_id(), request.edit_layer_identifier()}];
    std::deque<HistoryStep>& from = redo ? history.redo : history.undo;
    std::deque<HistoryStep>& to = redo ? history.undo : history.redo;
    if (from.empty()) return refused(redo ? "nothing to redo" : "nothing to undo");
    const HistoryStep step = from.back();
    const UsdStageStore store;
    const AppliedEdit failed =
        refused(redo ? "the layer could not be brought forward again" : "the layer could not be restored");
    // Every text is worked out before any layer is written; a layer that
    // cannot be written puts back the ones written before it, so a step is
    // restored whole or not at all.
    std::vector<std::pair<std::string, std::string>> writes;  // layer, text
    std::vector<std::string> currents;
    for (const LayerTextChange& change : step) {
        const std::optional<std::string> current = store.export_layer_text(state.scene, change.layer);
        if (!current) return failed;
        const std::optional<std::string> text = restored_text(change, *current, redo);
        if (!text) return failed;
        writes.emplace_back(change.layer, *text);
        currents.push_back(*current);
    }
    for (std::size_t i = 0; i < writes.size(); ++i) {
        if (store.import_layer_text(state.scene, writes[i].first, writes[i].second)) continue;
        while (i-- > 0) (void)store.import_layer_text(state.scene, writes[i].first, currents[i]);
        return failed;
    }
    from.pop_back();
    to.push_back(step);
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
