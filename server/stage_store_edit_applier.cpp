#include "server/stage_store_edit_applier.hpp"

#include "server/group_save.hpp"
#include "server/history_specs.hpp"
#include "server/scene_place_records.hpp"

#include "libs/base/edit_log_format.hpp"
#include "project/workspace_history.hpp"
#include "pipeline/export/dependency_graph.hpp"
#include "pipeline/stage_cache/edit_journal.hpp"
#include "pipeline/stage_cache/editable_stage_cache.hpp"
#include "pipeline/stage_cache/layer_muting.hpp"
#include "pipeline/stage_cache/layer_stack.hpp"
#include "pipeline/stage_cache/layer_writes.hpp"
#include "pipeline/cook/cook_cache.hpp"
#include "pipeline/cook/cook_recipes.hpp"
#include "pipeline/cook/mesh_asset_cook.hpp"
#include "pipeline/export/export_pipeline.hpp"
#include "pipeline/prim/prim_name.hpp"
#include "pipeline/prim/project_scope.hpp"
#include "pipeline/prim/prim_readers.hpp"
#include "pipeline/reader/scene_loader.hpp"
#include "pipeline/reader/source_assets.hpp"
#include "pipeline/reader/source_entity.hpp"
#include "pipeline/prim/ascii_case.hpp"
#include "pipeline/stage_store/child_names.hpp"
#include "pipeline/stage_store/merge_into_lower.hpp"
#include "pipeline/stage_store/operation_batch.hpp"
#include "pipeline/stage_store/usd_stage_store.hpp"
#include "libs/base/edit_log.hpp"
#include "server/snapshot_patching.hpp"
#include "libs/usd/sdf/layer.hpp"
#include "libs/usd/sdf/layer_edit_watch.hpp"
#include "libs/usd/sdf/spec.hpp"
#include "libs/usd/usd/namespace_editor.hpp"
#include "libs/usd/usd/prim_range.hpp"

#include <algorithm>
#include <array>
#include <chrono>
#include <cstdio>
#include <filesystem>
#include <deque>
#include <functional>
#include <stdexcept>
#include <map>
#include <optional>
#include <set>
#include <shared_mutex>
#include <string_view>
#include <unordered_set>
#include <utility>
#include <vector>

namespace tovel::server {

namespace v1 = protocol::v1;

namespace {

// One place a batch may change, recorded before it runs: a prim's subtree
// (with the spec that lists it), or, with an empty path, the layer's own
// metadata and root prim order.
struct Place {
    usd::SdfLayerRefPtr layer;
    usd::SdfPath path;
};

// The prim paths among `paths`, each once, in their order.
std::vector<usd::SdfPath> prim_paths(const std::vector<std::string>& paths) {
    std::vector<usd::SdfPath> prims;
    for (const std::string& text : paths) {
        if (text.empty() || text.front() != '/') continue;
        const usd::SdfPath path(text);
        if (path.IsEmpty() || !path.IsPrimPath()) continue;
        if (std::find(prims.begin(), prims.end(), path) == prims.end()) prims.push_back(path);
    }
    return prims;
}

// Whether the operation changes its parents' children lists: an add (of a
// plain prim, a placed asset, a reference or a payload), a copy, a move and
// a delete write the new child's subtree (or the removed one's) and the
// parents' lists, nothing else of the parents' subtrees (a payload's asset
// prim and the prims elsewhere whose paths a move fixes are covered on their
// own). A reset or a change of instancing writes only the prim's own
// subtree. A parent's subtree is never covered whole: that copies it before
// the operation and after, and every edit of a wide parent's child would pay
// for all the prims beside it.
bool lists_its_parents(const v1::PrimOperation& operation) {
    return operation.kind() != v1::PrimOperation::RESET && operation.kind() != v1::PrimOperation::SET_INSTANCEABLE;
}

// The prim paths a batch writes below, in the order its operations name
// them. A parent that may gain or lose a child is named itself, so the
// child's place in its parent's list comes back too.
std::vector<usd::SdfPath> touched_prims(const v1::UsdOperationDiff& batch) {
    std::vector<std::string> paths;
    for (const v1::ComponentOperation& operation : batch.component_operations()) {
        // World settings live on /World's own properties: see
        // world_settings_properties.
        if (operation.component_type() == "WorldSettings") continue;
        paths.push_back(operation.entity_path().empty() ? "/World/HelloBox" : operation.entity_path());
        // A catalog material is brought onto the stage before it is bound.
        if (operation.string_value().starts_with("/World/TovelAssets/")) paths.push_back(operation.string_value());
    }
    for (const v1::UsdPropertyOperation& operation : batch.usd_property_operations()) {
        paths.push_back(operation.prim_path());
    }
    for (const v1::AssetOperation& operation : batch.asset_operations()) {
        // Named as the store names the prim: a name it has to change ("Big
        // Rock") is no prim path as sent.
        paths.push_back("/World/TovelAssets/" + asset_prim_name(operation.name()));
    }
    for (const v1::PrimOperation& operation : batch.prim_operations()) {
        const std::string parent = operation.parent_path().empty() ? "/World" : operation.parent_path();
        // A payload writes its asset's prim under the assets' scope too (and
        // the scope, which cover_place then takes whole when the layer lacks
        // it).
        if (operation.kind() == v1::PrimOperation::ADD_PAYLOAD) {
            paths.push_back("/World/TovelAssets/" + asset_prim_name(operation.asset_name().empty()
                                                                         ? operation.prim_name()
                                                                         : operation.asset_name()));
        }
        if (!operation.source_path().empty()) {
            // The source's subtree and its parent's spec (cover_place takes
            // both): a reset or a change of instancing writes no more, and a
            // move or a delete lists the parent besides.
            paths.push_back(operation.source_path());
        }
    }
    return prim_paths(paths);
}

// The properties of /World a batch's world settings write. Each is covered
// with /World's spec, not /World's subtree, which holds the whole scene.
std::vector<usd::SdfPath> world_settings_properties(const v1::UsdOperationDiff& batch) {
    std::vector<usd::SdfPath> properties;
    for (const v1::ComponentOperation& operation : batch.component_operations()) {
        if (operation.component_type() != "WorldSettings") continue;
        const usd::SdfPath property =
            usd::SdfPath("/World").AppendProperty(usd::TfToken(world_setting_attribute(operation.property_name())));
        if (!property.IsEmpty() && std::find(properties.begin(), properties.end(), property) == properties.end()) {
            properties.push_back(property);
        }
    }
    return properties;
}

// The prims whose paths (a relationship target such as a material binding,
// a connection, an internal arc) point at or below one of `tops`, other than
// those at or below a prim of `outside`, topmost first met, each once. Reads
// every spec of the stage's local layers.
std::vector<usd::SdfPath> prims_pointing_into(const usd::UsdStageRefPtr& stage, const std::vector<usd::SdfPath>& tops,
                                              const std::vector<usd::SdfPath>& outside) {
    std::vector<usd::SdfPath> prims;
    if (!stage) return prims;
    const usd::UsdNamespaceEditor editor(stage);
    for (const usd::SdfPath& top : tops) {
        for (const usd::SdfPath& path : editor.PrimsPointingInto(top)) {
            const auto holds = [&](const usd::SdfPath& held) { return path.HasPrefix(held); };
            if (std::none_of(outside.begin(), outside.end(), holds) && std::none_of(prims.begin(), prims.end(), holds)) {
                prims.push_back(path);
            }
        }
    }
    return prims;
}

// The prims a batch's moves rewrite outside the subtrees it names: those
// whose paths point into what a move takes away. Read before the batch,
// while they still do.
std::vector<usd::SdfPath> prims_pointing_into_moves(const usd::UsdStageRefPtr& stage,
                                                    const v1::UsdOperationDiff& batch,
                                                    const std::vector<usd::SdfPath>& named) {
    std::vector<usd::SdfPath> sources;
    for (const v1::PrimOperation& operation : batch.prim_operations()) {
        if (operation.kind() != v1::PrimOperation::REPARENT) continue;
        for (const usd::SdfPath& source : prim_paths({operation.source_path()})) sources.push_back(source);
    }
    return prims_pointing_into(stage, sources, named);
}

// Where a batch's copies and moves land on a prim the stage holds already:
// a copy replaces an inactive prim of its name, and a move lands on the
// first name no active child holds, which an inactive one may. The parents'
// lists alone would not bring back what stood there. Read before the batch,
// with the names its earlier operations give each parent's children.
std::vector<usd::SdfPath> landing_places(const usd::UsdStageRefPtr& stage, const v1::UsdOperationDiff& batch) {
    std::vector<usd::SdfPath> places;
    if (!stage) return places;
    std::map<usd::SdfPath, std::set<std::string>> named;
    for (const v1::PrimOperation& operation : batch.prim_operations()) {
        if (!lists_its_parents(operation) || operation.kind() == v1::PrimOperation::DELETE) continue;
        const bool move = operation.kind() == v1::PrimOperation::REPARENT;
        const std::vector<usd::SdfPath> parents =
            prim_paths({operation.parent_path().empty() ? "/World" : operation.parent_path()});
        const usd::UsdPrim parent = parents.empty() ? usd::UsdPrim() : stage->GetPrimAtPath(parents.front());
        if (!parent) continue;
        std::string name = asset_prim_name(operation.prim_name());
        std::set<std::string>& taken = named[parents.front()];
        if (move) {
            const std::vector<usd::SdfPath> source = prim_paths({operation.source_path()});
            name = unique_active_child_name(parent, name, source.empty() ? usd::SdfPath() : source.front(), taken);
        }
        taken.insert(ascii_lowercase(name));
        if (!move && operation.kind() != v1::PrimOperation::DUPLICATE) continue;
        const usd::SdfPath landing = parents.front().AppendChild(usd::TfToken(name));
        if (landing.IsEmpty()) continue;
        const usd::UsdPrim standing = stage->GetPrimAtPath(landing);
        // An active prim there refuses a copy; a new name is a new child of
        // the list, which the step covers once it is made.
        if (standing && !(standing.IsActive() && standing.IsDefined() && !move)) places.push_back(landing);
    }
    return places;
}

// The parents whose children lists alone a batch changes (see
// lists_its_parents): covered without their other children.
std::vector<usd::SdfPath> listing_parents(const v1::UsdOperationDiff& batch) {
    std::vector<std::string> paths;
    for (const v1::PrimOperation& operation : batch.prim_operations()) {
        if (!lists_its_parents(operation)) continue;
        if (operation.kind() != v1::PrimOperation::DELETE) {
            paths.push_back(operation.parent_path().empty() ? "/World" : operation.parent_path());
        }
        if (!operation.source_path().empty()) {
            paths.push_back(usd::SdfPath(operation.source_path()).GetParentPath().GetString());
        }
    }
    return prim_paths(paths);
}

// Waits for the change's record in the edit log; when the log cannot take
// it, a save of the layers makes it durable instead (taken like any ticket,
// under the scene's lock).
DurableWait logged_durable(std::shared_ptr<EditLog> log, std::uint64_t number, std::shared_ptr<GroupSave> saves,
                           std::string scene, std::vector<usd::SdfLayerRefPtr> layers) {
    return [log = std::move(log), number, saves = std::move(saves), scene = std::move(scene),
            layers = std::move(layers)](const std::function<void()>& gather) -> std::optional<DurableFailure> {
        if (log->wait(number)) return std::nullopt;
        std::uint64_t ticket = 0;
        {
            const auto scene_hold = scene_lock(scene);
            ticket = saves->add(layers);
        }
        return saves->wait(ticket, gather);
    };
}

std::vector<usd::SdfLayerRefPtr> held_layers(const std::vector<usd::SdfLayerHandle>& handles) {
    std::vector<usd::SdfLayerRefPtr> layers;
    for (const usd::SdfLayerHandle& handle : handles) {
        if (usd::SdfLayerRefPtr layer = handle.lock()) layers.push_back(std::move(layer));
    }
    return layers;
}

}  // namespace

// What one history step holds: the places a batch (or an undo of one)
// touched, as they were before it. Restoring them brings those places, and
// nothing else, back; recording them again first gives the step that goes
// the other way.
struct StageStoreEditApplier::HistoryStep {
    std::uint64_t sequence = 0;  // ascending over the whole applier: the oldest is dropped first
    std::vector<Place> places;
    // The specs of the places before and after the step: taking it back
    // changes exactly what differs between them, and only while nobody has
    // changed that since.
    std::vector<CoveredPlace> covered;
    CoveredStep specs;
    std::size_t bytes = 0;
    // What the batch changed, for bringing the snapshot along on undo.
    std::vector<std::string> changed_paths;
    bool entities_only = false;
    // The subtrees the batch's patch read again, when it was one of the
    // hierarchy: taking the step back changes the same prims, so its patch
    // reads the same subtrees. Empty when the batch sent the whole scene.
    std::vector<std::string> restated;
};

struct StageStoreEditApplier::History {
    std::deque<HistoryStep> undo;
    std::deque<HistoryStep> redo;
};

// The mesh assets of a scene inside a skeleton root, with their roots, and
// what names the mesh assets they were found among (see
// skeleton_roots_of_moved_recipes).
struct SkinnedMeshes {
    std::size_t meshes = 0;
    std::uint64_t ids = 0;
    std::vector<std::pair<StableAssetId, std::string>> inside_roots;
};

struct StageStoreEditApplier::SceneState {
    std::string scene;  // the scene file the store edits (the workspace's checkout for other workspaces)
    DependencyGraph graph;  // of the last export, with the edges of every patch since
    bool cooked = false;
    // The scene as the cached stage has it: the one each whole cook read,
    // kept up to date by the patches; none after any change that can reach
    // beyond the entities it names.
    std::optional<SourceScene> source;
    std::shared_ptr<GroupSave> saves;
    // Main-workspace scenes of a project: value edits are made durable here
    // and the layers saved later (see flush_scene). Guarded by the scene's
    // lock, like `log_fresh`: false once the files may have changed under
    // the log's header (a save or a read from disk with no record to keep),
    // so the next record starts the log anew first.
    std::shared_ptr<EditLog> log;
    std::filesystem::path project_root;  // of every scene served in a project
    bool log_fresh = false;
    bool log_checked = false;  // a log left by a killed run was looked for
    // The ticket of the newest change saved whole (see log_ready); under
    // the scene's lock.
    std::uint64_t unlogged_ticket = 0;
    // Keyed by sending client and the edit layer as the client named it;
    // changed only under the applier's mutex (the byte budget spans scenes).
    std::map<std::pair<std::string, std::string>, History> histories;
    SkinnedMeshes skinned;  // of `source`; under the scene's lock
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
    // The subtrees a change of the hierarchy rewrote (what was there and what
    // is there now): read again alone, they bring the runtimes forward by a
    // patch. Empty unless every operation of the batch is one that allows it.
    std::vector<std::string> restated_subtrees;
    // Every prim the restated subtrees held before the change, by path, and
    // the prims composed from them through an arc then (see note_arc_readers).
    std::vector<std::string> restated_before;
    std::vector<std::string> readers;
};

// The prims outside `paths` composed from opinions at or below them through
// an arc (an internal reference, an inherit, a specialize), and those
// composed from those in turn: a copy that references an edited prim shows
// the edit too. A root prim's own readers are every prim below it, so none
// is looked for there (an arc to a whole root prim is no scene of ours).
std::vector<std::string> arc_users(const std::string& scene, const std::vector<std::string>& paths) {
    std::vector<std::string> users;
    const auto hold = scene_lock(scene);
    const usd::UsdStageRefPtr stage = editable_stage_for_scene(scene);
    if (!stage) return users;
    std::vector<usd::SdfPath> edited = prim_paths(paths);
    std::erase_if(edited, [](const usd::SdfPath& path) { return path.GetParentPath().IsAbsoluteRootPath(); });
    for (const usd::SdfPath& user : stage->GetPrimsComposedFromAny(edited)) users.push_back(user.GetString());
    return users;
}

// Whether `path` is `top` or lies below it.
bool path_within(const std::string& path, const std::string& top) {
    return path.starts_with(top) && (path.size() == top.size() || path[top.size()] == '/');
}

bool has_property_in(const usd::UsdPrim& prim, std::string_view prefix) {
    const std::vector<usd::TfToken> names = prim.GetPropertyNames();
    return std::any_of(names.begin(), names.end(),
                       [&](const usd::TfToken& name) { return name.GetString().starts_with(prefix); });
}

bool holds_collection(const usd::UsdPrim& prim) { return has_property_in(prim, "collection:"); }

// What a cooked prim points at: a material, a collection that binds one,
// a skeleton or an animation that skins it.
bool may_be_pointed_at(const usd::UsdPrim& prim) {
    return prim_is_a(prim, "Material") || prim_is_a(prim, "Skeleton") || prim_is_a(prim, "SkelAnimation") ||
           holds_collection(prim);
}

// Whether something a cooked prim points at lies at or below one of `tops`
// on the scene's stage.
bool subtrees_hold_pointed_at(const std::string& scene, const std::vector<std::string>& tops) {
    const auto hold = scene_lock(scene);
    const usd::UsdStageRefPtr stage = editable_stage_for_scene(scene);
    if (!stage) return true;
    for (const std::string& top : tops) {
        std::vector<usd::UsdPrim> stack{stage->GetPrimAtPath(usd::SdfPath(top))};
        while (!stack.empty()) {
            const usd::UsdPrim prim = stack.back();
            stack.pop_back();
            if (!prim) continue;
            if (may_be_pointed_at(prim)) return true;
            for (const usd::UsdPrim& child :
                 prim.GetFilteredChildren(usd::UsdTraverseInstanceProxies(usd::UsdPrimAllPrimsPredicate))) {
                stack.push_back(child);
            }
        }
    }
    return false;
}

// The prims outside `tops` that point into them (a mesh bound to a material
// or through a collection there, or skinned by a skeleton there), looked
// for only where such a thing lies. Such a prim cooks to what it points at, and
// is read again with the subtrees.
//
// A collection that includes one there changes its members with it, and so
// do the collections that include that one in turn: the prims pointing at
// such a collection's holder are read again too, as deep as a binding
// follows nested collections.
std::vector<std::string> material_pointers(const std::string& scene, const std::vector<std::string>& tops) {
    constexpr std::size_t kDeepestCollection = 8;
    std::vector<std::string> pointers;
    if (!subtrees_hold_pointed_at(scene, tops)) return pointers;
    const auto hold = scene_lock(scene);
    const usd::UsdStageRefPtr stage = editable_stage_for_scene(scene);
    std::vector<usd::SdfPath> at = prim_paths(tops);
    std::vector<usd::SdfPath> reached = at;
    for (std::size_t depth = 0; !at.empty() && depth <= kDeepestCollection; ++depth) {
        std::vector<usd::SdfPath> holders;
        for (const usd::SdfPath& path : prims_pointing_into(stage, at, reached)) {
            pointers.push_back(path.GetString());
            reached.push_back(path);
            const usd::UsdPrim prim = stage ? stage->GetPrimAtPath(path) : usd::UsdPrim();
            if (prim && holds_collection(prim)) holders.push_back(path);
        }
        at = std::move(holders);
    }
    return pointers;
}

// The nearest prim at or above each of `paths` that `is` holds, each once.
template <class Is>
std::vector<std::string> nearest_holding(const std::string& scene, const std::vector<std::string>& paths, Is is) {
    std::vector<std::string> found;
    const auto hold = scene_lock(scene);
    const usd::UsdStageRefPtr stage = editable_stage_for_scene(scene);
    if (!stage) return found;
    for (const std::string& path : paths) {
        for (usd::UsdPrim prim = stage->GetPrimAtPath(usd::SdfPath(path)); prim && !prim.IsPseudoRoot();
             prim = prim.GetParent()) {
            if (!is(prim)) continue;
            if (std::find(found.begin(), found.end(), prim.GetPath().GetString()) == found.end()) {
                found.push_back(prim.GetPath().GetString());
            }
            break;
        }
    }
    return found;
}

// The asset prims (a material, a texture) at or above `paths`: a value set
// there, or on a prim below one (a material's shader), changes the asset.
std::vector<std::string> asset_prims_holding(const std::string& scene, const std::vector<std::string>& paths) {
    return nearest_holding(scene, paths,
                           [&](const usd::UsdPrim& prim) { return bool(source_asset_from_prim(prim, scene)); });
}

// The nearest skeleton root at or above each of `paths`: the skinning of a
// mesh inside one reads the whole root (its skeletons, animations and
// bindings), so a change anywhere there reads the root's subtree again.
std::vector<std::string> skeleton_roots_holding(const std::string& scene, const std::vector<std::string>& paths) {
    return nearest_holding(scene, paths, [](const usd::UsdPrim& prim) { return prim_is_a(prim, "SkelRoot"); });
}

// The nearest skeleton roots below each of `paths` but a root prim's: the
// animations a prim chooses (tovel:animationClips) reach the skinning of the
// meshes inside every skeleton root below it. Below a root prim the whole
// scene would be read again for every value of it (world settings among
// them), so its choice is made a whole read where it is applied.
std::vector<std::string> skeleton_roots_below(const std::string& scene, const std::vector<std::string>& paths) {
    std::vector<std::string> found;
    const auto hold = scene_lock(scene);
    const usd::UsdStageRefPtr stage = editable_stage_for_scene(scene);
    if (!stage) return found;
    for (const std::string& path : paths) {
        const usd::UsdPrim top = stage->GetPrimAtPath(usd::SdfPath(path));
        if (!top || top.GetPath().GetParentPath().IsAbsoluteRootPath()) continue;
        const usd::UsdPrimRange range(top, usd::UsdTraverseInstanceProxies(usd::UsdPrimAllPrimsPredicate));
        for (auto it = range.begin(); it != range.end(); ++it) {
            if (*it == top || !prim_is_a(*it, "SkelRoot")) continue;
            it.PruneChildren();
            if (std::find(found.begin(), found.end(), it->GetPath().GetString()) == found.end()) {
                found.push_back(it->GetPath().GetString());
            }
        }
    }
    return found;
}

// Whether the prim says anything of skinning (skel: properties): a mesh
// bound so to a skeleton outside it has no content key.
bool names_a_skeleton(const usd::UsdPrim& prim) { return has_property_in(prim, "skel:"); }

// The skeleton roots holding a mesh of `source` whose recipe the edit moved.
// A skinned mesh without a content key is named by the layer files its
// skeleton root is composed from, so an edit anywhere else in one of them
// (a referenced character's root in the scene layer) moves its recipe: the
// root is read again, or the runtimes would keep a recipe a whole cook no
// longer gives. Only meshes inside a skeleton root are weighed: theirs is
// the recipe of last resort that reaches past the mesh's own subtree (and
// a mesh bound to a skeleton outside any root, which has no key). Which
// those are is looked for on the stage again only when the mesh assets
// change (an asset's id follows its path, so a mesh moved into or out of a
// root is another asset): each edit otherwise adds up the ids alone.
std::vector<std::string> skeleton_roots_of_moved_recipes(const std::string& scene, const SourceScene& source,
                                                         SkinnedMeshes& skinned) {
    std::vector<std::string> found;
    std::size_t meshes = 0;
    std::uint64_t ids = 0;
    for (const auto& [id, asset] : source.assets) {
        if (!asset.active || asset.kind != AssetKind::mesh) continue;
        ++meshes;
        ids += id.value * 0x9e3779b97f4a7c15ull + 1;
    }
    const auto hold = scene_lock(scene);
    if (meshes != skinned.meshes || ids != skinned.ids) {
        const usd::UsdStageRefPtr stage = editable_stage_for_scene(scene);
        if (!stage) return found;
        skinned = {meshes, ids, {}};
        for (const auto& [id, asset] : source.assets) {
            if (!asset.active || asset.kind != AssetKind::mesh) continue;
            const usd::SdfPath path(asset.path);
            if (!path.IsAbsolutePath()) continue;
            const usd::UsdPrim mesh = stage->GetPrimAtPath(path.GetPrimPath());
            usd::UsdPrim root = mesh;
            while (root && !root.IsPseudoRoot() && !prim_is_a(root, "SkelRoot")) root = root.GetParent();
            if (root && !root.IsPseudoRoot()) {
                skinned.inside_roots.emplace_back(id, root.GetPath().GetString());
            } else if (mesh && names_a_skeleton(mesh)) {
                // Bound to a skeleton outside any root, the mesh has no key
                // either: it is read again alone.
                skinned.inside_roots.emplace_back(id, mesh.GetPath().GetString());
            }
        }
    }
    for (const auto& [id, root] : skinned.inside_roots) {
        const SourceAsset* asset = source.find_asset(id);
        if (asset == nullptr || asset->source_recipe_hash == 0) continue;
        if (std::find(found.begin(), found.end(), root) != found.end()) continue;
        if (cook_cache_hash(mesh_asset_source_fingerprint(*asset)) != asset->source_recipe_hash) found.push_back(root);
    }
    return found;
}

// Before a change of the hierarchy at `paths`: the prims composed from them
// through an arc go to `readers`, and every prim path their subtrees hold to
// `before`. A reader may find nothing there once the change is made (the
// prim it reads deleted), and would not be found after it.
void note_arc_readers(const std::string& scene, const std::vector<std::string>& paths,
                      std::vector<std::string>& readers, std::vector<std::string>& before) {
    std::vector<std::string> found = arc_users(scene, paths);
    for (std::string& pointer : material_pointers(scene, paths)) found.push_back(std::move(pointer));
    for (std::string& reader : found) {
        if (std::find(readers.begin(), readers.end(), reader) != readers.end()) continue;
        for (std::string& held : stage_subtree_paths(scene, reader)) before.push_back(std::move(held));
        readers.push_back(std::move(reader));
    }
}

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
            // The editors take the no-change wording for the edit being in
            // effect already and keep its value shown. Only a reset can find
            // nothing to do (no opinion to take out); a set refused did not
            // take.
            outcome.refusal = operation.kind == UsdPropertyOperation::Kind::Reset
                                  ? "no valid authored change for " + wire.property_name() + " of " + wire.prim_path()
                                  : "refused to set " + wire.property_name() + " of " + wire.prim_path();
            break;
        }
        ++outcome.applied;
        outcome.changed_paths.push_back(wire.prim_path());
        // The animations a root prim chooses reach the skinning of every
        // skeleton root below it, which is the whole scene to read again.
        if (wire.property_name() == "tovel:animationClips" &&
            usd::SdfPath(wire.prim_path()).GetParentPath().IsAbsoluteRootPath()) {
            outcome.whole_scene = true;
        }
    }
    return outcome;
}

// The subtree to read again for an asset prim an operation writes below
// /World/TovelAssets: the asset's own prim, or the scope itself when the
// operation makes it (a prim the stage defines there, of whatever type, is
// kept as it is).
std::string asset_prim_subtree(const std::string& scene, const std::string& name) {
    const auto hold = scene_lock(scene);
    const usd::UsdStageRefPtr stage = editable_stage_for_scene(scene);
    const usd::UsdPrim assets = stage ? stage->GetPrimAtPath(usd::SdfPath("/World/TovelAssets")) : usd::UsdPrim();
    if (!assets || !assets.IsDefined()) return std::string("/World/TovelAssets");
    return "/World/TovelAssets/" + asset_prim_name(name);
}

BatchOutcome apply_assets(const UsdStageStore& store, const std::string& scene, const v1::UsdOperationDiff& batch,
                          const std::string& layer) {
    BatchOutcome outcome;
    outcome.offered = batch.asset_operations_size();
    // An asset's prim is its subtree: read again, it brings an asset the
    // scene did not hold, takes one away, or brings one that changed again,
    // as a patch (the prims that use it name it by its id). The read refuses
    // a change that other assets would have to follow, and the whole scene
    // goes out.
    for (const v1::AssetOperation& wire : batch.asset_operations()) {
        AssetOperation operation;
        operation.kind =
            wire.kind() == v1::AssetOperation::REMOVE ? AssetOperation::Kind::Remove : AssetOperation::Kind::Replace;
        operation.name = wire.name();
        operation.asset_kind = wire.asset_kind();
        operation.source_uri = wire.source_uri();
        operation.store_uri = wire.store_uri();
        const std::string subtree = asset_prim_subtree(scene, wire.name());
        for (std::string& held : stage_subtree_paths(scene, subtree)) outcome.restated_before.push_back(std::move(held));
        note_arc_readers(scene, {subtree}, outcome.readers, outcome.restated_before);
        if (!store.apply_asset_operation(scene, operation, layer)) {
            outcome.refusal = "no valid authored change for the asset " + wire.name();
            break;
        }
        ++outcome.applied;
        outcome.changed_paths.push_back("/World/TovelAssets/" + wire.name());
        outcome.restated_subtrees.push_back(subtree);
    }
    if (!outcome.refusal.empty() || outcome.restated_subtrees.empty()) {
        outcome.whole_scene = true;
        outcome.restated_subtrees.clear();
        outcome.restated_before.clear();
        outcome.readers.clear();
    }
    return outcome;
}

std::optional<std::array<float, 3>> three_floats(const google::protobuf::RepeatedField<double>& values) {
    if (values.size() != 3) return std::nullopt;
    return std::array<float, 3>{static_cast<float>(values[0]), static_cast<float>(values[1]),
                                static_cast<float>(values[2])};
}

// Whether the prim at `path` is an entity as a walk of the scene meets it.
bool is_scene_entity_at(const std::string& scene, const std::string& path) {
    if (is_reusable_prototype_path(path)) return false;
    const auto hold = scene_lock(scene);
    const usd::UsdStageRefPtr stage = editable_stage_for_scene(scene);
    const usd::UsdPrim prim = stage ? stage->GetPrimAtPath(usd::SdfPath(path)) : usd::UsdPrim();
    return prim && is_runtime_scene_entity(prim);
}

// The subtrees an operation rewrites, when reading them again is all the
// runtimes need: an add or copy (the prims it created, found afterwards; an
// add placing an asset names the asset's prim and writes nothing beyond its
// own, and a reference composes below the prim it makes alone), a delete and
// a reset (its source: a reset takes the edit layer's opinions of that prim
// out, and the prim composes from the layers left), a move (its source and
// the prims it created) and a change of instancing (its prim). A payload also
// writes its asset's prim (see asset_prim_subtree, for its caller to add).
// Instancing reads as any other composition: the runtimes take an instance
// as its own prims (each its own composed mesh), whichever prototype the
// stage shares among instances.
std::optional<std::vector<std::string>> restated_by(const v1::PrimOperation& wire) {
    switch (wire.kind()) {
        case v1::PrimOperation::ADD:
        case v1::PrimOperation::DUPLICATE:
        case v1::PrimOperation::ADD_REFERENCE:
        case v1::PrimOperation::ADD_PAYLOAD: return std::vector<std::string>{};
        case v1::PrimOperation::DELETE:
        case v1::PrimOperation::RESET:
        case v1::PrimOperation::REPARENT:
        case v1::PrimOperation::SET_INSTANCEABLE: return std::vector<std::string>{wire.source_path()};
        default: return std::nullopt;
    }
}

bool prim_exists(const std::string& scene, const std::string& path) {
    const auto hold = scene_lock(scene);
    const usd::UsdStageRefPtr stage = editable_stage_for_scene(scene);
    return stage && stage->GetPrimAtPath(usd::SdfPath(path));
}

BatchOutcome apply_prims(const UsdStageStore& store, const std::string& scene, const v1::UsdOperationDiff& batch,
                         const std::string& layer) {
    BatchOutcome outcome;
    outcome.offered = batch.prim_operations_size();
    outcome.whole_scene = true;  // the hierarchy changed
    // The prims the operations made, as the store tells them, by parent;
    // one a later operation of the batch took away again is not counted.
    std::map<std::string, std::set<std::string>> created;
    bool restatable = true;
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
        const std::string target = wire.source_path().empty() ? parent + "/" + wire.prim_name() : wire.source_path();
        if (std::optional<std::string> cycle = store.prim_operation_layer_cycle(scene, operation, layer)) {
            outcome.refusal = std::move(*cycle);
            break;
        }
        if (restatable && !wire.source_path().empty() && wire.kind() != v1::PrimOperation::DUPLICATE) {
            for (std::string& path : stage_subtree_paths(scene, wire.source_path())) {
                outcome.restated_before.push_back(std::move(path));
            }
            note_arc_readers(scene, {wire.source_path()}, outcome.readers, outcome.restated_before);
        }
        std::optional<std::string> asset_prim;
        if (wire.kind() == v1::PrimOperation::ADD_PAYLOAD) {
            asset_prim = asset_prim_subtree(scene, wire.asset_name().empty() ? wire.prim_name() : wire.asset_name());
            if (restatable) {
                for (std::string& path : stage_subtree_paths(scene, *asset_prim)) {
                    outcome.restated_before.push_back(std::move(path));
                }
                note_arc_readers(scene, {*asset_prim}, outcome.readers, outcome.restated_before);
            }
        }
        std::string made;
        if (!store.apply_prim_operation(scene, operation, layer, &made)) {
            outcome.refusal = "no valid authored change for the prim " + target;
            break;
        }
        if (!made.empty()) created[usd::SdfPath(made).GetParentPath().GetString()].insert(made);
        ++outcome.applied;
        outcome.changed_paths.push_back(target);
        if (const auto subtrees = restated_by(wire)) {
            outcome.restated_subtrees.insert(outcome.restated_subtrees.end(), subtrees->begin(), subtrees->end());
            if (asset_prim) outcome.restated_subtrees.push_back(*asset_prim);
        } else {
            restatable = false;
        }
    }
    std::vector<std::string> made;
    if (outcome.applied > 0) {
        // Sorted by their text, parent by parent, as replies list them.
        for (const auto& [parent, paths] : created) {
            for (const std::string& path : paths) {
                if (!prim_exists(scene, path)) continue;
                made.push_back(path);
                if (is_scene_entity_at(scene, path)) {
                    outcome.created_prims.emplace_back(path, make_stable_entity_id(path).value);
                }
            }
        }
    }
    if (restatable && outcome.refusal.empty() && (!made.empty() || !outcome.restated_subtrees.empty())) {
        outcome.restated_subtrees.insert(outcome.restated_subtrees.end(), made.begin(), made.end());
        outcome.whole_scene = false;
    } else {
        outcome.restated_subtrees.clear();
        outcome.restated_before.clear();
        outcome.readers.clear();
    }
    return outcome;
}

// True when what the batch changes is read back from the entities it
// names alone: component and USD property edits, but not one that binds a
// catalog material (which brings a new asset onto the stage).
bool batch_reads_back_entities_only(const v1::UsdOperationDiff& batch) {
    if (batch.usd_property_operations_size() > 0) return true;
    if (batch.component_operations_size() == 0) return false;
    return std::none_of(batch.component_operations().begin(), batch.component_operations().end(),
                        [](const v1::ComponentOperation& operation) {
                            return operation.string_value().starts_with("/World/TovelAssets/");
                        });
}

// Reads the named entities (and, for "/World", the world settings) again
// from the cached stage into `scene`. False, with `scene` possibly part
// way, when one of them is no plain entity (gone, a mesh, composed, an
// asset of its own): only a whole read gets that right.
bool refresh_entities(SourceScene& scene, const std::string& scene_path, const std::vector<std::string>& paths) {
    const auto hold = scene_lock(scene_path);
    const usd::UsdStageRefPtr stage = editable_stage_for_scene(scene_path);
    if (!stage) return false;
    for (const std::string& path : paths) {
        if (path == "/World") {
            scene.set_world_settings(read_world_settings(stage));
            continue;
        }
        const usd::UsdPrim prim = stage->GetPrimAtPath(usd::SdfPath(path));
        if (!prim || !prim.IsActive() || !is_runtime_scene_entity(prim) || prim_is_a(prim, "Mesh") ||
            prim.HasAuthoredPayloads() || prim.IsInstance() || source_asset_from_prim(prim, scene_path)) {
            return false;
        }
        scene.upsert(source_entity_from_prim(prim));
    }
    return true;
}

// The subtrees whose composition a layer's opinions reach: the prims below
// /World it holds opinions about, topmost. None when it holds opinions of a
// root prim's own (/World's settings, its type) or of another root prim,
// which can reach the whole scene.
std::optional<std::vector<std::string>> opinion_subtrees(const usd::SdfLayerRefPtr& layer) {
    std::vector<std::string> tops;
    if (!layer) return tops;
    static const usd::SdfPath world("/World");
    const auto& keys = usd::SdfFieldKeys();
    // Relocates move prims from one subtree into another.
    if (layer->HasField(usd::SdfPath::AbsoluteRootPath(), keys.LayerRelocates)) return std::nullopt;
    for (const usd::SdfPrimSpec& root : layer->GetRootPrims()) {
        if (!root || root.GetPath() != world || !root_opinion_names_only_children(layer, root)) return std::nullopt;
        for (const usd::SdfPrimSpec& child : root.GetNameChildren()) tops.push_back(child.GetPath().GetString());
    }
    return tops;
}

// The subtrees whose composition a layer reaches in a stack: those its own
// opinions reach and those of every sublayer it lists, which a stack holds
// (or drops, or moves) with it. None as opinion_subtrees, and when one of
// them is also composed through an arc (a reference to it reads it too). A
// sublayer is opened when the stack has not opened it yet (a layer just
// unmuted); one that is missing or muted gives none.
std::optional<std::vector<std::string>> reached_opinion_subtrees(const usd::UsdStageRefPtr& stage,
                                                                 const usd::SdfLayerRefPtr& top) {
    std::vector<std::string> tops;
    std::set<std::string> seen;
    std::vector<usd::SdfLayerRefPtr> todo{top};
    while (!todo.empty()) {
        const usd::SdfLayerRefPtr layer = todo.back();
        todo.pop_back();
        if (!layer || !seen.insert(layer->GetIdentifier()).second) continue;
        if (stage->HasLocalLayer(layer) && !stage->ComposesLayerOnlyLocally(layer)) return std::nullopt;
        const std::optional<std::vector<std::string>> own = opinion_subtrees(layer);
        if (!own) return std::nullopt;
        tops.insert(tops.end(), own->begin(), own->end());
        for (const std::string& authored : layer->GetSubLayerPaths()) {
            todo.push_back(usd::SdfLayer::FindOrOpen(resolve_sublayer_path(layer, authored).string()));
        }
    }
    std::sort(tops.begin(), tops.end());
    tops.erase(std::unique(tops.begin(), tops.end()), tops.end());
    return tops;
}

// What a layer operation changes of the composed scene, read once before it
// runs and once after: a new empty layer, or a layer named active, nothing;
// a layer taken out, moved, cleared, muted, unmuted, merged down or given a
// new text, the subtrees it reaches where the stack holds it (before, after
// or both; `found` says whether it did): a merged layer's content lands in
// the layer below as the stack composed it, and a new text changes the
// scene where the old or the new one reaches. A new layer made from a text
// reaches, before, what the text itself says (its arcs' readers are found
// on the stage before), and after, what the layer does: it is the first
// sublayer of the operation root then. A text that lists sublayers of its
// own is read whole, as they would be read from a folder it has not got yet.
std::optional<std::vector<std::string>> layer_operation_subtrees(const usd::UsdStageRefPtr& stage,
                                                                 const LayerOperation& operation, bool before,
                                                                 bool& found) {
    using Kind = LayerOperation::Kind;
    if (operation.kind == Kind::Add || operation.kind == Kind::SetActive) {
        found = true;
        return std::vector<std::string>{};
    }
    if (!stage) return std::nullopt;
    if (operation.kind == Kind::Import && operation.identifier.empty()) {
        if (before) {
            const usd::SdfLayerRefPtr text = usd::SdfLayer::CreateAnonymous("LayerText.usda");
            if (!text || !text->ImportFromString(operation.contents) || !text->GetSubLayerPaths().empty()) {
                return std::nullopt;
            }
            found = true;
            return opinion_subtrees(text);
        }
        const usd::SdfLayerHandle root = layer_operation_root_layer(stage);
        if (!root || root->GetSubLayerPaths().empty()) return std::nullopt;
        const usd::SdfLayerRefPtr made =
            layer_for_identifier(stage, resolve_sublayer_path(root, root->GetSubLayerPaths().front()).string());
        if (!made) return std::nullopt;
        found = true;
        return reached_opinion_subtrees(stage, made);
    }
    const usd::SdfLayerRefPtr layer = layer_for_identifier(stage, operation.identifier);
    if (!layer) return std::vector<std::string>{};
    found = true;
    return reached_opinion_subtrees(stage, layer);
}

// The paths of the entities the runtimes hold at or below `top`: the kept
// source scene's, or the snapshot's before there is one.
void add_held_entities_below(const SourceScene* source, const std::optional<CookedSceneSnapshot>& snapshot,
                             const std::string& top, std::vector<std::string>& paths) {
    if (source) {
        for (const auto& [id, entity] : source->entities) {
            if (path_within(entity.path, top)) paths.push_back(entity.path);
        }
    } else if (snapshot) {
        for (const CookedEntity& entity : snapshot->entities) {
            if (path_within(entity.entity_path, top)) paths.push_back(entity.entity_path);
        }
    }
}

// Layer operations the edit log takes, as what they left in the operation
// root's metadata (its sublayer list and muted list) and, for a clear, in the
// cleared layer's root prims: a layer added (its new file, empty, is on disk
// before the record), removed, moved, muted, unmuted or cleared, and a layer
// named active (which changes nothing). A merge replaces the lower layer's
// content whole and an import makes a layer of a whole text; both, and an add
// that first moves the root's own prims into a base layer (which composes the
// stage afresh), write layers whole: they are saved before the reply.
bool logged_layer_operation(const usd::UsdStageRefPtr& stage, const LayerOperation& operation) {
    using Kind = LayerOperation::Kind;
    switch (operation.kind) {
        case Kind::Add: return !root_content_requires_layer_stack_initialization(layer_operation_root_layer(stage));
        case Kind::Remove:
        case Kind::Move:
        case Kind::Mute:
        case Kind::SetActive:
        case Kind::Clear:
        case Kind::MergeDown: return true;
        default: return false;
    }
}

// The places a logged layer operation writes: the operation root's own
// metadata, the root prims of a layer it clears, and in the layer a merge
// writes into its metadata and each spec the merge reaches (one it holds
// alone, a new one from the highest that is new). An unmute also drops the
// root's values that would shadow the layer, in places this does not cover:
// its record is refused then, and the change saved whole; so is a merge
// that writes the lower layer whole.
std::vector<CoveredPlace> layer_operation_places(const usd::UsdStageRefPtr& stage, const LayerOperation& operation) {
    std::vector<CoveredPlace> places;
    if (const usd::SdfLayerRefPtr root = layer_operation_root_layer(stage).lock()) {
        places.push_back(cover_place(root, usd::SdfPath()));
    }
    if (operation.kind == LayerOperation::Kind::MergeDown) {
        const std::optional<MergeDownPlaces> merge = merge_down_places(stage, operation.identifier);
        if (!merge) return places;
        places.push_back(cover_place(merge->lower, usd::SdfPath()));
        std::set<usd::SdfPath> tops;
        for (const usd::SdfPath& path : merge->paths) {
            if (merge->lower->HasSpec(path)) {
                places.push_back(cover_listing(merge->lower, path));
            } else if (CoveredPlace place = cover_place(merge->lower, path); tops.insert(place.top).second) {
                places.push_back(std::move(place));
            }
        }
        return places;
    }
    if (operation.kind != LayerOperation::Kind::Clear) return places;
    if (const usd::SdfLayerRefPtr layer = layer_for_identifier(stage, operation.identifier)) {
        for (const usd::SdfPrimSpec& prim : layer->GetRootPrims()) {
            if (prim) places.push_back(cover_place(layer, prim.GetPath()));
        }
    }
    return places;
}

// Batches the edit log takes as their requests: value sets and resets of
// components and USD properties, nothing that creates, moves or removes
// prims or brings assets in. Applied again onto a text that already has them
// they give the same text, which is what lets a log outlive a save that
// crashed half way.
bool loggable_batch(const v1::UsdOperationDiff& batch) {
    if (batch.prim_operations_size() > 0 || batch.asset_operations_size() > 0 || batch.layer_operations_size() > 0) {
        return false;
    }
    if (!batch_reads_back_entities_only(batch)) return false;
    return std::all_of(batch.component_operations().begin(), batch.component_operations().end(),
                       [](const v1::ComponentOperation& operation) {
                           return operation.kind() == v1::ComponentOperation::SET_PROPERTY ||
                                  operation.kind() == v1::ComponentOperation::RESET_PROPERTY;
                       });
}

// Batches the edit log takes as what they left in the places their step
// covers (see scene_place_records): prim operations alone, or asset
// operations alone (the file a Store mesh's stand-in is written to is in
// place before the record is). Layer operations change the stack of files
// the log's header stamps.
bool structural_batch(const v1::UsdOperationDiff& batch) {
    const bool prims = batch.prim_operations_size() > 0;
    const bool assets = batch.asset_operations_size() > 0;
    return prims != assets && batch.component_operations_size() == 0 && batch.usd_property_operations_size() == 0 &&
           batch.layer_operations_size() == 0;
}

// Component batches the log takes as what they left in their step's places
// rather than as their requests. A component added, removed, enabled or
// disabled, or moved among its entity's components: an add also moves the
// component last, and a move counts positions among the components there
// are then, so the request applied again after later edits would not give
// the text it gave. And a batch naming an asset of the project's catalog,
// such as a binding of a catalog material: the binding may bring the
// material onto the stage, and the assets' scope with it, from the catalog
// as it is at that moment, which is not the catalog a replay would read.
// Every one of them writes only the entity's subtree (its components are
// prims of its own, their order the metadata of its components' scope) and,
// for a binding, the named asset's prim and the scope it may make: the
// places its step covers.
bool component_places_batch(const v1::UsdOperationDiff& batch) {
    return batch.component_operations_size() > 0 && batch.usd_property_operations_size() == 0 &&
           batch.prim_operations_size() == 0 && batch.asset_operations_size() == 0 &&
           batch.layer_operations_size() == 0 && !loggable_batch(batch);
}

// Whether a binding of the batch names a catalog asset the stage lacks, which
// the binding brings onto it.
bool brings_catalog_asset(const usd::UsdStageRefPtr& stage, const v1::UsdOperationDiff& batch) {
    if (!stage || !component_places_batch(batch) || batch_reads_back_entities_only(batch)) return false;
    return std::any_of(batch.component_operations().begin(), batch.component_operations().end(),
                       [&](const v1::ComponentOperation& operation) {
                           if (!operation.string_value().starts_with("/World/TovelAssets/")) return false;
                           const std::vector<usd::SdfPath> named = prim_paths({operation.string_value()});
                           return !named.empty() && !stage->GetPrimAtPath(named.front());
                       });
}

// Whether every layer a change left to be saved is a file of the stage's
// local stack: the files the log's header stamps.
bool on_logged_files(const std::vector<usd::SdfLayerRefPtr>& changed, const usd::UsdStageRefPtr& stage) {
    const std::vector<usd::SdfLayerHandle> local = stage ? stage->GetLayerStack(false)
                                                         : std::vector<usd::SdfLayerHandle>{};
    return std::all_of(changed.begin(), changed.end(), [&](const auto& held) {
        return !held->GetRealPath().empty() && std::find(local.begin(), local.end(), held) != local.end();
    });
}

// The batch's operations, as apply runs them (the edit log's records run
// through here again after a crash).
BatchOutcome apply_batch(const UsdStageStore& store, const std::string& scene, const v1::UsdOperationDiff& batch,
                         const std::string& layer) {
    if (batch.component_operations_size() > 0) return apply_components(store, scene, batch, layer);
    if (batch.usd_property_operations_size() > 0) return apply_usd_properties(store, scene, batch, layer);
    if (batch.asset_operations_size() > 0) return apply_assets(store, scene, batch, layer);
    return apply_prims(store, scene, batch, layer);
}

std::string edit_layer_of(const UsdStageStore& store, const std::string& scene, const v1::UsdOperationDiff& batch) {
    return batch.edit_layer_identifier().empty() ? store.preferred_edit_layer_identifier(scene)
                                                 : batch.edit_layer_identifier();
}

// Inside the project's ignored folder, named after the scene's path in the
// project ('/' spelled "%2F", '%' "%25", so names never collide).
std::filesystem::path edit_log_file(const std::filesystem::path& root, const std::string& scene) {
    std::string name;
    for (const char c : std::filesystem::path(scene).lexically_relative(root).generic_string()) {
        if (c == '/') {
            name += "%2F";
        } else if (c == '%') {
            name += "%25";
        } else {
            name += c;
        }
    }
    return edit_log_folder(root) / (name + ".log");
}

// The files of the scene's local layers (the session layer has none).
std::vector<std::filesystem::path> local_layer_files(const usd::UsdStageRefPtr& stage) {
    std::vector<std::filesystem::path> files;
    for (const usd::SdfLayerHandle& handle : stage->GetLayerStack(false)) {
        const usd::SdfLayerRefPtr layer = handle.lock();
        if (layer && !layer->GetRealPath().empty()) files.emplace_back(layer->GetRealPath());
    }
    return files;
}

// Applies logged records again (after a crash, or after a failed save put
// the layers back to their files); returns how many applied. Call with the
// scene's lock held. A record that no longer reads or applies is skipped,
// so it does not keep the others out, and so is one that names a prim the
// stage no longer defines: the record's change was acknowledged on a prim
// that existed, and a later change (never acknowledged, since the log would
// have been started anew after it) took the prim away in a save cut short.
// Setting the value now would leave an `over` of a prim nobody made.
// A project catalog asset is the exception: an edit naming one the stage
// lacks brings it on itself (in memory only, so after a kill it is only in
// the log), and does so again here. The layers the records changed, for the
// caller to save, are added to `changed`.
std::size_t apply_logged_records(const UsdStageStore& store, const std::string& scene,
                                 const std::vector<std::string>& records, std::vector<usd::SdfLayerRefPtr>& changed) {
    static const usd::SdfPath catalog_assets("/World/TovelAssets");
    std::size_t applied = 0;
    DeferredLayerSaves deferred;
    // The layers the records were laid on are held until they are handed
    // over: a new sublayer only a record writes may be held by nothing else
    // (its stage may not have composed it yet), and would go with its text.
    std::vector<usd::SdfLayerRefPtr> laid_on;
    for (const std::string& record : records) {
        if (is_saved_layer_record(record)) continue;
        if (is_scene_places_record(record)) {
            const usd::UsdStageRefPtr stage = editable_stage_for_scene(scene);
            const usd::SdfLayerHandle root = stage ? layer_operation_root_layer(stage) : usd::SdfLayerHandle();
            const std::set<std::string> muted = muted_layers_from_root(root);
            std::vector<usd::SdfLayerRefPtr> written;
            const bool laid = stage && apply_scene_places_record(stage, record, written);
            // A logged mute or unmute is back in the root's muted list; the
            // process-wide muted set, which the stage composes by, follows it
            // before the next record, which may edit the layer it unmuted.
            if (muted_layers_from_root(root) != muted) apply_muted_layers_from_root(scene);
            // Noted for the caller's save, as the store's own writes are;
            // a record that failed part-way is saved as far as it got, so
            // no layer is left changed in memory with no save coming.
            for (usd::SdfLayerRefPtr& layer : written) {
                (void)save_layer(layer);
                laid_on.push_back(std::move(layer));
            }
            if (laid) ++applied;
            continue;
        }
        v1::UsdOperationDiff batch;
        if (!batch.ParseFromString(record)) continue;
        try {
            const usd::UsdStageRefPtr stage = editable_stage_for_scene(scene);
            if (!stage) continue;
            const std::vector<usd::SdfPath> prims = touched_prims(batch);
            const bool defined = std::all_of(prims.begin(), prims.end(), [&](const usd::SdfPath& path) {
                const usd::UsdPrim prim = stage->GetPrimAtPath(path);
                if (!prim) return path.HasPrefix(catalog_assets) && path != catalog_assets;
                return prim.IsDefined();
            });
            if (!defined) continue;
            if (apply_batch(store, scene, batch, edit_layer_of(store, scene, batch)).applied > 0) ++applied;
        } catch (const std::exception&) {
        }
    }
    for (usd::SdfLayerRefPtr& layer : held_layers(deferred.layers())) {
        if (std::find(changed.begin(), changed.end(), layer) == changed.end()) changed.push_back(std::move(layer));
    }
    return applied;
}

}  // namespace

StageStoreEditApplier::StageStoreEditApplier(std::size_t undo_budget_bytes, bool edit_log, FlushDelays flush_delays)
    : undo_budget_bytes_(undo_budget_bytes),
      edit_log_(edit_log),
      flush_delays_(flush_delays),
      flusher_([this] { run_flusher(); }) {}

StageStoreEditApplier::~StageStoreEditApplier() {
    {
        std::lock_guard lock(flush_mutex_);
        stopping_ = true;
    }
    flush_wake_.notify_all();
    flusher_.join();
    // A clean stop leaves no log behind: every logged change goes into its
    // layers now.
    for (const auto& [key, state] : scenes_) {
        if (!state->log || state->log->record_count() == 0) continue;
        if (flush_scene(*state)) {
            std::error_code error;
            std::filesystem::remove(state->log->file(), error);
        }
    }
}

std::size_t StageStoreEditApplier::history_bytes() const {
    std::lock_guard lock(mutex_);
    return history_bytes_;
}

void StageStoreEditApplier::push_step_locked(std::deque<HistoryStep>& stack, HistoryStep step) {
    step.sequence = ++history_sequence_;
    history_bytes_ += step.bytes;
    stack.push_back(std::move(step));
    if (stack.size() > kHistoryDepth) {
        history_bytes_ -= stack.front().bytes;
        stack.pop_front();
    }
    // Over the budget the oldest step of all goes first, whichever scene,
    // client or direction it belongs to; the step just made stays, so the
    // last edit can always be undone.
    while (history_bytes_ > undo_budget_bytes_) {
        std::deque<HistoryStep>* oldest = nullptr;
        for (auto& [key, scene] : scenes_) {
            for (auto& [owner, history] : scene->histories) {
                for (std::deque<HistoryStep>* candidate : {&history.undo, &history.redo}) {
                    if (candidate->empty() || (candidate == &stack && candidate->size() == 1)) continue;
                    if (oldest == nullptr || candidate->front().sequence < oldest->front().sequence) oldest = candidate;
                }
            }
        }
        if (oldest == nullptr) break;
        history_bytes_ -= oldest->front().bytes;
        oldest->pop_front();
    }
}

void StageStoreEditApplier::clear_stack_locked(std::deque<HistoryStep>& stack) {
    for (const HistoryStep& step : stack) history_bytes_ -= step.bytes;
    stack.clear();
}

StageStoreEditApplier::SceneState& StageStoreEditApplier::state_of(const SceneScope& scope) {
    std::lock_guard lock(mutex_);
    auto& state = scenes_[scope.session_key()];
    if (!state) {
        state = std::make_unique<SceneState>();
        state->scene = scope.workspace == "main"
                           ? scope.scene.string()
                           : resolve_project_workspace_scene(scope.project->root, scope.scene, scope.workspace).scene;
        if (scope.project != nullptr) state->project_root = scope.project->root;
        if (edit_log_ && scope.workspace == "main" && scope.project != nullptr && !scope.history_preview) {
            state->log = std::make_shared<EditLog>(edit_log_file(state->project_root, state->scene));
        }
        GroupSave::Hooks hooks;
        // A failed save takes the scene's unsaved changes back; the undo
        // steps recorded over them would bring them in again.
        hooks.forget_history = [this, scene = state.get()] {
            std::lock_guard history_lock(mutex_);
            for (auto& [owner, history] : scene->histories) {
                clear_stack_locked(history.undo);
                clear_stack_locked(history.redo);
            }
        };
        // The logged changes were acknowledged: the layers read back from
        // their files get them again, and stay pending for the next save.
        hooks.after_take_back = [this, scene = state.get()] {
            // The root read back holds its file's muted list again (a mute
            // taken back): the process-wide muted set follows it.
            apply_muted_layers_from_root(scene->scene);
            if (!scene->log || scene->log->record_count() == 0) return;
            const UsdStageStore store;
            std::vector<usd::SdfLayerRefPtr> layers;
            (void)apply_logged_records(store, scene->scene, scene->log->records(), layers);
            scene->saves->add_unwaited(layers);
            // Taking back rewrote the files (new stamps, even when a layer
            // failed after its rename): the log is started again on them,
            // its records with it, or a kill before the next save would
            // find every stamp changed and drop acknowledged records.
            const usd::UsdStageRefPtr stage = editable_stage_for_scene(scene->scene);
            scene->log_fresh =
                stage && scene->log->restart(relative_scene(*scene), local_layer_files(stage), true);
            schedule_flush(*scene, std::chrono::steady_clock::now() + flush_delays_.retry);
        };
        // The save writes the layers as they were with the first `mark`
        // changes of the log; those logged while it writes lie on top.
        hooks.mark = [scene = state.get()]() -> std::size_t {
            return scene->log ? scene->log->change_count() : 0;
        };
        // A kill before the save ends (and the log starts anew) leaves the
        // log on files some of which hold its first changes already:
        // recovery tells them by the stamps noted here (see EditLog). Each
        // is noted before its file replaces the layer's, so a change logged
        // after the replacement always finds its file noted, and a kill in
        // between leaves a note no file matches. A file replaced without a
        // note while the log holds changes the save did not take would lose
        // them at the next start (the log no longer lies on its files): the
        // save fails instead.
        hooks.before_layer_replaced = [scene = state.get()](const usd::SdfLayerRefPtr& layer,
                                                             const std::string& written, std::size_t mark) {
            if (!scene->log || layer->GetRealPath().empty()) return true;
            if (scene->log->started()) {
                const std::optional<FileStamp> stamp = file_stamp_once_named(written, layer->GetRealPath());
                if (stamp && scene->log->wait(scene->log->append(saved_layer_record(*stamp, mark)))) return true;
            }
            return scene->log->change_count() <= mark;
        };
        // Every layer is written: the log's first `mark` changes are in the
        // files, and it starts anew on them with the rest.
        hooks.after_saved = [scene = state.get()](std::size_t mark) {
            if (!scene->log) return;
            scene->log_fresh = false;
            if (scene->log->record_count() == 0) return;
            const usd::UsdStageRefPtr stage = editable_stage_for_scene(scene->scene);
            scene->log_fresh =
                stage && scene->log->restart_after(relative_scene(*scene), local_layer_files(stage), mark);
        };
        state->saves = std::make_shared<GroupSave>(state->scene, std::move(hooks));
    }
    return *state;
}

std::string StageStoreEditApplier::relative_scene(const SceneState& state) {
    return std::filesystem::path(state.scene).lexically_relative(state.project_root).generic_string();
}

bool StageStoreEditApplier::log_ready(SceneState& state, const usd::UsdStageRefPtr& stage) {
    EditLog& log = *state.log;
    // A change saved whole may still be on its way to its save (its caller
    // lets other changes in before writing): a record laid on top of it
    // would lie on text the files do not hold yet, and a kill before that
    // save would leave it nothing to apply to. Until then changes are saved
    // the usual way, by that same save.
    if (!state.saves->saved_through(state.unlogged_ticket)) return false;
    // A record counts only on the files its header names: one replaced by
    // a writer the log does not see would drop the record at the next start.
    // With records waiting, the change is saved the usual way instead, and
    // that save starts the log anew.
    const std::vector<std::filesystem::path> files = local_layer_files(stage);
    if (log.record_count() > 0) return log.on_files(files);
    if (state.log_fresh && log.on_files(files)) return true;
    if (!log_can_start(state, stage)) return false;
    state.log_fresh = log.restart(relative_scene(state), files);
    return state.log_fresh;
}

bool StageStoreEditApplier::log_can_start(SceneState& state, const usd::UsdStageRefPtr& stage) {
    // The log starts on the files as they are, so every layer must match
    // its file: no change may be waiting for its save.
    for (const usd::SdfLayerHandle& handle : stage->GetLayerStack(false)) {
        const usd::SdfLayerRefPtr layer = handle.lock();
        if (layer && layer->IsDirty()) return false;
    }
    if (!state.log_checked) {
        // A log a killed run left for a project that was not served at
        // start: its edits go into the files before a new log replaces it.
        try {
            (void)recover_edit_log(state.project_root, state.log->file());
        } catch (const std::exception&) {
            return false;  // the old log stays; this change is saved the usual way
        }
        state.log_checked = true;
    }
    return true;
}

void StageStoreEditApplier::schedule_flush(SceneState& state, std::chrono::steady_clock::time_point at) {
    bool sooner = false;
    {
        std::lock_guard lock(flush_mutex_);
        auto [due, added] = due_.try_emplace(&state, Due{at, at});
        if (!added) due->second.last = std::max(due->second.last, at);
        // A later edit of a scene already due only moves its save later
        // (edit_log_flush_time), which the flusher finds when its wait ends:
        // waking it for every edit of a burst would cost each edit a thread
        // switch. Only a new entry or a log grown past its byte limit (and
        // the size the flusher last found the layers at) can bring a save
        // forward.
        const std::uintmax_t limit = std::max<std::uintmax_t>(flush_delays_.bytes, due->second.layer_bytes);
        sooner = added || (state.log && state.log->record_bytes() >= limit);
    }
    if (sooner) flush_wake_.notify_one();
}

DurableWait StageStoreEditApplier::save_change(SceneState& state, const std::vector<usd::SdfLayerRefPtr>& changed) {
    const std::uint64_t ticket = state.saves->add(changed);
    if (!changed.empty()) state.unlogged_ticket = ticket;
    return [saves = state.saves, ticket](const std::function<void()>& gather) { return saves->wait(ticket, gather); };
}

DurableWait StageStoreEditApplier::log_change(SceneState& state, std::string record,
                                              std::vector<usd::SdfLayerRefPtr> changed) {
    // Durable once its record is synced; the layers are written by a later
    // save, in the background.
    state.saves->add_unwaited(changed);
    DurableWait durable =
        logged_durable(state.log, state.log->append(std::move(record)), state.saves, state.scene, std::move(changed));
    schedule_flush(state, std::chrono::steady_clock::now());
    return durable;
}

bool StageStoreEditApplier::flush_scene(SceneState& state) {
    std::uint64_t ticket = 0;
    {
        const auto scene_hold = scene_lock(state.scene);
        ticket = state.saves->add({});
    }
    return !state.saves->wait(ticket, {}, true).has_value();
}

std::chrono::steady_clock::time_point edit_log_flush_time(std::chrono::steady_clock::time_point first,
                                                          std::chrono::steady_clock::time_point last,
                                                          std::size_t record_bytes, std::uintmax_t layer_bytes,
                                                          std::chrono::steady_clock::time_point now,
                                                          const EditLogFlushDelays& delays) {
    // A save writes its layers whole. Layers larger than the byte limit are
    // written once the records grow as large as they are, not every `age`
    // of a stream that never pauses: each edit then pays for the bytes it
    // logged, not for the layer. `long_age` still bounds how old their
    // files grow.
    if (record_bytes >= std::max<std::uintmax_t>(delays.bytes, layer_bytes)) return now;
    return std::min(last + delays.quiet, first + (layer_bytes > delays.bytes ? delays.long_age : delays.age));
}

void StageStoreEditApplier::run_flusher() {
    using Clock = std::chrono::steady_clock;
    std::unique_lock lock(flush_mutex_);
    while (!stopping_) {
        if (due_.empty()) {
            flush_wake_.wait(lock);
            continue;
        }
        const Clock::time_point now = Clock::now();
        SceneState* next = nullptr;
        Clock::time_point when = Clock::time_point::max();
        for (auto& [scene, due] : due_) {
            due.layer_bytes = scene->saves->pending_file_bytes();
            const Clock::time_point at = edit_log_flush_time(
                due.first, due.last, scene->log ? scene->log->record_bytes() : 0, due.layer_bytes, now, flush_delays_);
            if (at < when) {
                when = at;
                next = scene;
            }
        }
        if (when > now) {
            flush_wake_.wait_until(lock, when);
            continue;
        }
        due_.erase(next);
        lock.unlock();
        const bool saved = flush_scene(*next);
        lock.lock();
        // A failed save put the logged changes back in memory and asked again
        // (after_take_back); nothing more to do here.
        (void)saved;
    }
}

void StageStoreEditApplier::flush_saves(const SceneScope& scope) {
    // A commit or a reader of the project's files reads every scene of the
    // project: all of them are written (every project's without one named).
    std::vector<SceneState*> scenes;
    {
        std::lock_guard lock(mutex_);
        for (const auto& [key, state] : scenes_) {
            if (!state->log) continue;
            if (scope.project != nullptr && state->project_root != scope.project->root) continue;
            scenes.push_back(state.get());
        }
    }
    bool saved = true;
    for (SceneState* state : scenes) {
        if (state->log->record_count() > 0 && !flush_scene(*state)) saved = false;
    }
    // The files lack acknowledged edits: a commit of them would record an
    // older scene than the one its author sees.
    if (!saved) throw std::runtime_error("the edits waiting to be written could not be saved");
}

std::size_t StageStoreEditApplier::recover_edit_log(const std::filesystem::path& root,
                                                    const std::filesystem::path& file) {
    std::error_code error;
    if (!std::filesystem::exists(file, error)) return 0;
    const std::optional<EditLog::Contents> contents = EditLog::read(file);
    if (!contents || contents->records.empty() || !EditLog::applies(*contents)) {
        std::filesystem::remove(file, error);
        return 0;
    }
    const std::string scene = (root / contents->scene).lexically_normal().string();
    const UsdStageStore store;
    std::size_t applied = 0;
    {
        const auto scene_hold = scene_lock(scene);
        // Records skipped on a stage that does not open would be lost with
        // the log; it stays for a start that can read the scene.
        if (!editable_stage_for_scene(scene)) {
            throw std::runtime_error("the edits logged in " + file.string() + " could not be applied: " + scene +
                                     " does not open");
        }
        // A layer a save wrote before the kill (noted in the log with the
        // stamp its file got) holds the changes logged before the save
        // began, as many as the note says; those logged while it wrote lie
        // on top. The changes are laid on every layer up to that count, the
        // layer is read again from its file (which holds them), and the rest
        // are laid on it with the others.
        const LoggedChanges logged = logged_changes(contents->records);
        // The files, by the count of changes they hold, that still carry the
        // stamps noted (nothing writes them before the saves below).
        std::map<std::size_t, std::vector<std::string>> held;
        for (const auto& [stamp, count] : logged.saved) {
            if (file_stamp(stamp.path) == stamp) held[std::min(count, logged.changes.size())].push_back(stamp.path);
        }
        std::vector<usd::SdfLayerRefPtr> layers;
        std::size_t laid = 0;
        const auto lay_through = [&](std::size_t count) {
            const std::vector<std::string> changes(logged.changes.begin() + std::ptrdiff_t(laid),
                                                   logged.changes.begin() + std::ptrdiff_t(count));
            std::vector<usd::SdfLayerRefPtr> changed;
            applied += apply_logged_records(store, scene, changes, changed);
            for (usd::SdfLayerRefPtr& layer : changed) {
                if (std::find(layers.begin(), layers.end(), layer) == layers.end()) layers.push_back(std::move(layer));
            }
            laid = count;
        };
        for (const auto& [count, files] : held) {
            lay_through(count);
            for (const usd::SdfLayerRefPtr& layer : layers) {
                const std::string path = std::filesystem::absolute(layer->GetRealPath()).lexically_normal().string();
                if (std::find(files.begin(), files.end(), path) == files.end()) continue;
                if (!layer->Reload(true)) {
                    throw std::runtime_error("the edits logged in " + file.string() + " could not be applied: " +
                                             layer->GetIdentifier() + " does not read again");
                }
            }
        }
        lay_through(logged.changes.size());
        for (const usd::SdfLayerRefPtr& layer : layers) {
            // The log stays: the next start applies it again.
            if (!save_layer(layer)) {
                throw std::runtime_error("the edits logged in " + file.string() + " could not be saved to " +
                                         layer->GetIdentifier());
            }
            // A kill before the log goes must not lay the records over
            // this save again.
            if (const std::optional<FileStamp> stamp = file_stamp(layer->GetRealPath())) {
                (void)EditLog::append_to_file(file, saved_layer_record(*stamp, logged.changes.size()));
            }
        }
    }
    std::filesystem::remove(file, error);
    return applied;
}

std::size_t StageStoreEditApplier::recover_edit_logs(const std::filesystem::path& project_root) {
    std::size_t applied = 0;
    std::error_code error;
    for (const auto& entry : std::filesystem::directory_iterator(edit_log_folder(project_root), error)) {
        if (entry.path().extension() == ".log") applied += recover_edit_log(project_root, entry.path());
    }
    return applied;
}

std::optional<CookedSceneSnapshot> StageStoreEditApplier::cook(const SceneScope& scope, std::uint64_t revision) {
    SceneState& state = state_of(scope);
    state.source.reset();
    std::vector<StableAssetId> cooked;
    SceneLoadOptions options;
    options.cook_assets = true;
    options.cooked_payloads = &cooked;
    SourceScene source = load_source_scene(state.scene, nullptr, options);
    CookedSceneSnapshot snapshot = pipeline().full_export(source, revision, state.graph, AssetExportMode::embedded);
    state.cooked = true;
    // The scene just read whole is the one the next edits patch: the first
    // edit after the scene opens costs what it changes, not a second read.
    forget_cooked_payloads(source, cooked);
    state.source = std::move(source);
    // A whole read can retype a prim above meshes that keep their paths (a
    // layer changed on disk), which the mesh assets' ids do not show.
    state.skinned = {};
    return snapshot;
}

std::optional<CookedAssetBlob> StageStoreEditApplier::mesh_asset_with_payload(const SceneScope& scope,
                                                                            StableAssetId id) {
    SceneState& state = state_of(scope);
    try {
        // The source the patches keep up to date is the one the snapshot's
        // facts came from; without it (a reload or an asset refresh dropped it),
        // the scene is read as it stands.
        std::optional<SourceScene> read;
        if (!state.source) read = UsdStageStore().load_or_create(state.scene, false);
        const SourceScene& source = state.source ? *state.source : *read;
        const SourceAsset* found = source.find_asset(id);
        if (found == nullptr || !found->active || found->kind != AssetKind::mesh) return std::nullopt;
        SourceAsset asset = *found;
        if (asset.payload.empty()) {
            auto payload = cooked_mesh_payload_for_asset(asset, scene_project_scope(state.scene));
            if (!payload) return std::nullopt;
            asset.payload = std::move(*payload);
        }
        return pipeline().export_asset(asset, AssetExportMode::embedded);
    } catch (const std::exception&) {
        // The scene does not read, or the mesh is beyond the cook budget:
        // there is no payload to give.
        return std::nullopt;
    }
}

void StageStoreEditApplier::reload_from_disk(const SceneScope& scope) {
    // Layers with unsaved edits are skipped by the cache: nothing authored
    // is lost. Saves are grouped, so a change stays unsaved for a while; no
    // change of any scene may land between the cache finding a layer clean
    // and reading it again, or the read drops it and its save writes nothing.
    const std::unique_lock no_changes(changes_gate_);
    reload_held(scope);
}

// An operation writing the project's files takes the gate alone, as a reload
// does, once every change of the project is on disk, and keeps it through
// its writes and the reload after them. A change applied in between would
// leave its layer dirty: the reload skips a dirty layer and the change's
// save (a logged one's, seconds later, or its replay after a kill) writes
// the old text over the new file.
class StageStoreEditApplier::FilesHeld final : public EditApplier::ChangesHeld {
public:
    FilesHeld(StageStoreEditApplier& applier, SceneScope scope, std::unique_lock<std::shared_mutex> gate)
        : applier_(applier), scope_(std::move(scope)), gate_(std::move(gate)) {}
    void files_written() override {
        if (!gate_.owns_lock()) return;
        applier_.reload_held(scope_);
        gate_.unlock();
    }

private:
    StageStoreEditApplier& applier_;
    SceneScope scope_;
    std::unique_lock<std::shared_mutex> gate_;
};

std::unique_ptr<EditApplier::ChangesHeld> StageStoreEditApplier::hold_changes(const SceneScope& scope) {
    for (;;) {
        std::unique_lock no_changes(changes_gate_);
        std::vector<SceneState*> unsaved;
        {
            std::lock_guard lock(mutex_);
            for (const auto& [key, state] : scenes_) {
                if (scope.project != nullptr && state->project_root != scope.project->root) continue;
                unsaved.push_back(state.get());
            }
        }
        // A save in progress never takes the gate: it ends while the gate is
        // held.
        std::erase_if(unsaved, [](SceneState* state) {
            const auto scene_hold = scene_lock(state->scene);
            const bool logged = state->log && state->log->record_count() > 0;
            return !logged && (!state->saves || state->saves->settled());
        });
        if (unsaved.empty()) return std::make_unique<FilesHeld>(*this, scope, std::move(no_changes));
        // A save may wait for changes on their way, which wait for the
        // gate: it is let go while the saves run, and looked at again.
        no_changes.unlock();
        for (SceneState* state : unsaved) {
            if (!flush_scene(*state)) throw std::runtime_error("the edits waiting to be written could not be saved");
        }
    }
}

void StageStoreEditApplier::read_stage(const SceneScope&, const std::function<void()>& read) {
    const std::shared_lock no_reload(changes_gate_);
    read();
}

void StageStoreEditApplier::reload_held(const SceneScope& scope) {
    SceneState& state = state_of(scope);
    state.source.reset();
    (void)reload_layers_under(std::filesystem::path(state.scene).parent_path().parent_path());
    // A layer read again may come from a file changed under a log's header:
    // the next record starts its log anew. (A layer with logged changes is
    // dirty, and was not read again.)
    std::vector<SceneState*> logged;
    {
        std::lock_guard lock(mutex_);
        for (const auto& [key, scene] : scenes_) {
            if (scene->log) logged.push_back(scene.get());
        }
    }
    for (SceneState* scene : logged) {
        const auto scene_hold = scene_lock(scene->scene);
        scene->log_fresh = false;
    }
}

AppliedEdit StageStoreEditApplier::apply_layer_operations(const SceneScope& scope, SceneState& state,
                                                          const v1::UsdOperationDiff& batch,
                                                          std::optional<CookedSceneSnapshot>& snapshot) {
    const UsdStageStore store;
    // Layer operations change the stack of files the log's header stamps and
    // can move content between layers; the logged changes are written first,
    // so the log never lies under a stack it was not recorded on.
    // The scene stays held from the moment the log is found empty until
    // the operation is done: a value edit logged in between would lie
    // on files the operation replaces (or, failing, rolls back), and a
    // kill before the next save would drop it.
    // Nor may a save be writing: it writes without the scene's lock, and
    // would replace a file the operation writes with its older text (or
    // put a file's old bytes back, failing).
    std::unique_lock<std::recursive_mutex> scene_hold;
    for (;;) {
        scene_hold = scene_lock(state.scene);
        if ((!state.log || state.log->record_count() == 0) && !state.saves->writing()) break;
        // A save takes the scene's lock: it cannot run under it.
        scene_hold.unlock();
        if (!flush_scene(state)) return refused("the edits waiting to be written could not be saved");
    }
    std::vector<LayerOperation> operations;
    for (const v1::LayerOperation& wire : batch.layer_operations()) {
        std::optional<LayerOperation> operation = native_layer_operation(wire);
        if (!operation) return refused("unknown layer operation");
        operations.push_back(std::move(*operation));
    }
    const usd::UsdStageRefPtr opened = editable_stage_for_scene(state.scene);
    // One operation alone: the log records one operation's places, and a
    // batch's later refusal takes back the files its earlier operations
    // wrote. The log starts anew on the stack the operation leaves, so it
    // must be able to start at all.
    const bool logged = state.log && opened && operations.size() == 1 &&
                        logged_layer_operation(opened, operations.front()) &&
                        state.saves->saved_through(state.unlogged_ticket) && log_can_start(state, opened);
    std::vector<CoveredPlace> covered;
    CoveredSpecs before_operation;
    if (logged) {
        covered = layer_operation_places(opened, operations.front());
        before_operation = CoveredSpecs::take(covered);
    }
    // The subtrees the operations can change, with what they hold before
    // (their prims go from the runtimes, what is there after comes).
    RestatedSubtrees restated;
    bool patchable = true;
    bool found = false;
    const auto note_subtrees = [&](const usd::UsdStageRefPtr& stage, const LayerOperation& operation, bool before) {
        const std::optional<std::vector<std::string>> subtrees =
            layer_operation_subtrees(stage, operation, before, found);
        if (!subtrees) {
            patchable = false;
            return;
        }
        for (const std::string& top : *subtrees) {
            const bool noted = std::find(restated.paths.begin(), restated.paths.end(), top) != restated.paths.end();
            if (before) {
                for (std::string& held : stage_subtree_paths(state.scene, top)) restated.before.push_back(std::move(held));
            } else if (!noted) {
                // A subtree only the stage after names (a layer unmuted, or
                // given a text that reaches further): what the runtimes hold
                // there goes too, a prim the layer now deactivates among it.
                add_held_entities_below(state.source ? &*state.source : nullptr, snapshot, top, restated.before);
            }
            if (!noted) restated.paths.push_back(top);
        }
        if (before) note_arc_readers(state.scene, *subtrees, restated.readers, restated.before);
    };
    const usd::SdfLayerEditWatch watch;
    std::vector<usd::SdfLayerRefPtr> changed;
    {
        // A logged operation's layers wait for the background save; a new
        // layer's file is written all the same (SdfLayer::CreateNew).
        std::optional<DeferredLayerSaves> deferred;
        if (logged) deferred.emplace();
        // The batch is one change: a refusal part way takes back the
        // operations before it, files and memory, as if none had run.
        OperationBatch batch(state.scene);
        for (const LayerOperation& operation : operations) {
            const usd::UsdStageRefPtr before = editable_stage_for_scene(state.scene);
            found = false;
            note_subtrees(before, operation, true);
            if (!store.apply_layer_operation(state.scene, operation)) {
                // The store refuses a layer that would compose itself before
                // writing anything; which one is asked only now, as finding
                // out costs as much as making a merge's content.
                if (std::optional<std::string> cycle = store.layer_operation_layer_cycle(state.scene, operation)) {
                    return refused(std::move(*cycle));
                }
                return refused("no valid authored change: the layer operation was refused");
            }
            // A stage opened again (the root's content moved into a base
            // layer first) was changed whole.
            const usd::UsdStageRefPtr after = editable_stage_for_scene(state.scene);
            if (after != before) patchable = false;
            note_subtrees(after, operation, false);
            // A layer the stack held neither before nor after: what it named is not known.
            if (!found) patchable = false;
        }
        batch.commit();
        if (deferred) changed = held_layers(deferred->layers());
    }
    DurableWait durable;
    if (logged && !changed.empty()) {
        // The log's header names the stack's files as they are now (a new
        // layer's among them); no record lies on it yet, so it starts anew
        // there, and the operation's record is its first.
        const usd::UsdStageRefPtr stage = editable_stage_for_scene(state.scene);
        std::optional<std::string> record;
        if (stage == opened) {
            const std::vector<std::filesystem::path> files = local_layer_files(stage);
            if (!state.log_fresh || !state.log->on_files(files)) {
                state.log_fresh = state.log->restart(relative_scene(state), files);
            }
            if (state.log_fresh && on_logged_files(changed, stage)) {
                record = scene_places_record(
                    covered, CoveredStep::record(before_operation, CoveredSpecs::take(covered)), changed, watch);
            }
        }
        durable = record ? log_change(state, std::move(*record), std::move(changed)) : save_change(state, changed);
    }
    scene_hold.unlock();
    AppliedEdit edit;
    edit.accepted = true;
    edit.message = "layer operation applied";
    edit.durable = std::move(durable);
    publish_change(scope, state, {}, true, !patchable, snapshot, edit, restated);
    return edit;
}

AppliedEdit StageStoreEditApplier::apply(const SceneScope& scope, const v1::UsdOperationDiff& batch,
                                         std::optional<CookedSceneSnapshot>& snapshot) {
    const std::shared_lock changing(changes_gate_);
    SceneState& state = state_of(scope);
    const UsdStageStore store;

    if (batch.layer_operations_size() > 0) return apply_layer_operations(scope, state, batch, snapshot);

    const std::string layer = edit_layer_of(store, state.scene, batch);
    BatchOutcome outcome;
    HistoryStep step;
    DurableWait durable;
    {
        // One hold of the scene for the record, the batch and the layers it
        // left dirty: nothing else changes the places in between.
        const auto scene_hold = scene_lock(state.scene);
        // The places are recorded in the edit layer and the root layer above
        // it: a component set takes the root's stronger opinion out, so that
        // the edit shows, and an undo must bring that back too.
        const usd::UsdStageRefPtr stage = editable_stage_for_scene(state.scene);
        std::vector<usd::SdfLayerRefPtr> layers;
        if (stage) {
            if (usd::SdfLayerRefPtr edit_layer = layer_for_identifier(stage, layer)) layers.push_back(edit_layer);
            const usd::SdfLayerRefPtr root = stage->GetRootLayer();
            if (root && std::find(layers.begin(), layers.end(), root) == layers.end()) layers.push_back(root);
            // A prim moved or removed is moved in every local layer that
            // holds it, a weaker base under the edit layer too.
            if (batch.prim_operations_size() > 0) {
                for (const usd::SdfLayerHandle& handle : stage->GetLayerStack(false)) {
                    usd::SdfLayerRefPtr local = handle.lock();
                    if (local && std::find(layers.begin(), layers.end(), local) == layers.end()) {
                        layers.push_back(std::move(local));
                    }
                }
            }
        }
        std::vector<usd::SdfPath> prims = touched_prims(batch);
        if ((batch.asset_operations_size() > 0 || brings_catalog_asset(stage, batch)) && !layers.empty()) {
            // The first asset an edit layer holds (a catalog material a
            // binding brings too) makes the assets' scope in it as well: the
            // scope's whole subtree is the place then, so that the undo step
            // and the log's record hold its making too.
            static const usd::SdfPath assets_scope("/World/TovelAssets");
            if (!layers.front()->HasSpec(assets_scope)) {
                std::erase_if(prims, [&](const usd::SdfPath& path) { return path.HasPrefix(assets_scope); });
                prims.push_back(assets_scope);
            }
        }
        const std::vector<usd::SdfPath> pointing = prims_pointing_into_moves(stage, batch, prims);
        prims.insert(prims.end(), pointing.begin(), pointing.end());
        const std::vector<usd::SdfPath> landings = landing_places(stage, batch);
        prims.insert(prims.end(), landings.begin(), landings.end());
        const std::vector<usd::SdfPath> settings = world_settings_properties(batch);
        prims.insert(prims.end(), settings.begin(), settings.end());
        const std::vector<usd::SdfPath> parents = listing_parents(batch);
        // Only prim operations change a layer's own metadata (its root prims'
        // order, the default prim); recording it for other batches would let
        // their undo take back a sublayer added since.
        const bool metadata = batch.prim_operations_size() > 0;
        for (const usd::SdfLayerRefPtr& held : layers) {
            if (metadata) step.places.push_back({held, usd::SdfPath()});
            for (const usd::SdfPath& path : prims) step.places.push_back({held, path});
        }
        for (const Place& place : step.places) step.covered.push_back(cover_place(place.layer, place.path));
        std::vector<CoveredPlace> listings;
        for (const usd::SdfLayerRefPtr& held : layers) {
            for (const usd::SdfPath& parent : parents) {
                listings.push_back(cover_listing(held, parent));
                step.places.push_back({held, parent});
            }
        }
        step.covered.insert(step.covered.end(), listings.begin(), listings.end());
        // Held only until the step is recorded: it marks the wide lists, so
        // that the batch's appends to them copy nothing.
        CoveredSpecs before = CoveredSpecs::take_before(step.covered);
        const bool value_batch = loggable_batch(batch);
        const bool loggable = state.log && stage &&
                              (value_batch || structural_batch(batch) || component_places_batch(batch)) &&
                              log_ready(state, stage);
        // What the batch writes, for a structural record to be checked against.
        const usd::SdfLayerEditWatch watch;
        DeferredLayerSaves deferred;
        outcome = apply_batch(store, state.scene, batch, layer);
        if (outcome.applied > 0) {
            if (!step.places.empty()) {
                // The children the step made below a listed parent are its own.
                for (const CoveredPlace& listing : listings) {
                    for (CoveredPlace& made : cover_new_children(before, listing)) {
                        step.covered.push_back(std::move(made));
                    }
                }
                step.specs = CoveredStep::record(before, CoveredSpecs::take(step.covered));
                before = CoveredSpecs();
            }
            // The ticket and the undo step are taken before the scene is let
            // go: a save that fails meanwhile takes this change back and drops
            // the steps recorded so far, and must find this one among them.
            std::vector<usd::SdfLayerRefPtr> changed = held_layers(deferred.layers());
            std::optional<std::string> record;
            if (loggable && on_logged_files(changed, stage)) {
                record = value_batch ? std::optional<std::string>(batch.SerializeAsString())
                                     : scene_places_record(step.covered, step.specs, changed, watch);
            }
            durable = record ? log_change(state, std::move(*record), std::move(changed)) : save_change(state, changed);
            if (!step.places.empty()) {
                step.bytes = step.specs.bytes();
                step.changed_paths = outcome.changed_paths;
                step.entities_only = !outcome.whole_scene && batch_reads_back_entities_only(batch);
                if (!outcome.whole_scene) step.restated = outcome.restated_subtrees;
                std::lock_guard lock(mutex_);
                History& history = state.histories[{batch.source_client_id(), batch.edit_layer_identifier()}];
                clear_stack_locked(history.redo);
                push_step_locked(history.undo, std::move(step));
            }
        }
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
    edit.durable = std::move(durable);
    const RestatedSubtrees restated{std::move(outcome.restated_subtrees), std::move(outcome.restated_before),
                                    std::move(outcome.readers)};
    publish_change(scope, state, outcome.changed_paths, !outcome.whole_scene && batch_reads_back_entities_only(batch),
                   outcome.whole_scene, snapshot, edit, restated);
    return edit;
}

void StageStoreEditApplier::publish_change(const SceneScope& scope, SceneState& state,
                                           const std::vector<std::string>& changed_paths, bool entities_only,
                                           bool whole_scene, std::optional<CookedSceneSnapshot>& snapshot,
                                           AppliedEdit& edit, const RestatedSubtrees& restated) {
    if (whole_scene || !state.cooked || !snapshot) {
        snapshot = cook(scope, 0);
        return;  // no patch: the whole snapshot goes out
    }
    // Prims composed from the changed ones through an arc change with them:
    // their subtrees are read again beside the changed prims' (or the
    // restated subtrees), with what they held before: a value edit leaves
    // the hierarchy as it was, and a change of the hierarchy noted its
    // readers before it was made.
    const std::vector<std::string>& reached = restated.paths.empty() ? changed_paths : restated.paths;
    std::vector<std::string> users = arc_users(state.scene, reached);
    std::vector<std::string> skeleton_roots = skeleton_roots_holding(state.scene, reached);
    if (restated.paths.empty()) {
        for (std::string& root : skeleton_roots_below(state.scene, changed_paths)) skeleton_roots.push_back(std::move(root));
    }
    if (state.source) {
        for (std::string& root : skeleton_roots_of_moved_recipes(state.scene, *state.source, state.skinned)) {
            if (std::find(skeleton_roots.begin(), skeleton_roots.end(), root) == skeleton_roots.end()) {
                skeleton_roots.push_back(std::move(root));
            }
        }
    }
    for (std::string& root : skeleton_roots) {
        if (std::find(users.begin(), users.end(), root) == users.end()) users.push_back(std::move(root));
    }
    // A value of an asset's prim, or of a prim below it, changes the asset:
    // the asset's prim is read again in place of the prims edited there, and
    // the runtimes are sent the asset as it is now.
    std::vector<std::string> value_paths = changed_paths;
    if (restated.paths.empty()) {
        for (const std::string& top : asset_prims_holding(state.scene, changed_paths)) {
            std::erase_if(value_paths, [&](const std::string& path) { return path_within(path, top); });
            value_paths.push_back(top);
            if (std::find(users.begin(), users.end(), top) == users.end()) users.push_back(top);
        }
    }
    // So is a prim elsewhere that points into restated subtrees (a mesh bound
    // to a material moved, renamed, deleted or brought back there): it cooks
    // to what it points at now, with the assets it brings.
    std::vector<std::string> pointers = restated.readers;
    for (std::string& pointer : material_pointers(state.scene, restated.paths)) pointers.push_back(std::move(pointer));
    for (const std::string& reader : pointers) {
        if (std::find(users.begin(), users.end(), reader) == users.end()) users.push_back(reader);
    }
    // A value edit of a prim that is no plain entity (a mesh, one with a
    // payload, an instance, composed or an asset of its own) is read again
    // as its subtree, as an asset's prim is, rather than with the whole
    // scene: a mesh moved at 50,000 prims took a second.
    bool refreshed = false;
    if (restated.paths.empty() && users.empty() && entities_only && state.source) {
        try {
            refreshed = refresh_entities(*state.source, state.scene, changed_paths);
        } catch (const std::exception&) {
            // As below: what cannot be read sends the whole scene.
            snapshot = cook(scope, 0);
            return;
        }
        if (!refreshed) {
            for (const std::string& path : changed_paths) {
                if (path != "/World" && std::find(users.begin(), users.end(), path) == users.end()) {
                    users.push_back(path);
                }
            }
        }
    }
    RestatedSubtrees widened;
    if (!users.empty()) {
        const bool root_named = std::any_of(changed_paths.begin(), changed_paths.end(), [](const std::string& path) {
            return usd::SdfPath(path).GetParentPath().IsAbsoluteRootPath();
        });
        if (restated.paths.empty() && root_named) {
            snapshot = cook(scope, 0);
            return;
        }
        const bool value_change = restated.paths.empty();
        widened.paths = value_change ? value_paths : restated.paths;
        widened.before = restated.before;
        // Read once each: a reader within another subtree read comes with it.
        std::sort(users.begin(), users.end());
        const std::size_t tops = widened.paths.size();
        for (const std::string& user : users) {
            if (std::none_of(widened.paths.begin(), widened.paths.end(),
                             [&](const std::string& top) { return path_within(user, top); })) {
                widened.paths.push_back(user);
            }
        }
        for (std::size_t i = value_change ? 0 : tops; i < widened.paths.size(); ++i) {
            for (std::string& held : stage_subtree_paths(state.scene, widened.paths[i])) {
                widened.before.push_back(std::move(held));
            }
        }
    }
    const std::vector<std::string>& restated_subtrees = users.empty() ? restated.paths : widened.paths;
    const std::vector<std::string>& restated_before = users.empty() ? restated.before : widened.before;
    std::vector<StableEntityId> changed;
    if (restated_subtrees.empty()) {
        for (const std::string& path : changed_paths) changed.push_back(make_stable_entity_id(path));
    }
    // For subtrees read again: the records of the assets they read, and the
    // assets that went with them.
    std::optional<std::vector<CookedAssetBlob>> records;
    std::vector<StableAssetId> removed;
    try {
        // The source scene is read whole once, then kept up to date entity
        // by entity (or subtree by subtree for a change of the hierarchy),
        // so that an edit costs what it changed.
        if (restated_subtrees.empty()) {
            // Read entity by entity above where that can be done.
            if (!refreshed) {
                state.source = UsdStageStore().load_or_create(state.scene, false);
                state.skinned = {};  // read whole, as a cook reads it
            }
        } else {
            if (!state.source) {
                // Read after the change, the source no longer holds what the
                // subtrees held: the runtimes' entities there go all the same.
                std::unordered_set<StableEntityId> before;
                for (const std::string& path : restated_before) before.insert(make_stable_entity_id(path));
                for (const CookedEntity& entity : snapshot->entities) {
                    if (before.contains(entity.entity_id)) changed.push_back(entity.entity_id);
                }
                state.source = UsdStageStore().load_or_create(state.scene, false);
                state.skinned = {};
            }
            SubtreeAssets assets;
            if (!refresh_source_subtrees(*state.source, state.scene, restated_subtrees, restated_before, changed,
                                         assets)) {
                snapshot = cook(scope, 0);
                return;
            }
            // The kept scene holds each asset the subtrees read as a whole cook
            // exports it, its payload with it; the source then keeps its facts
            // alone, as after a whole cook.
            std::vector<StableAssetId> exported = assets.read;
            exported.insert(exported.end(), assets.cooked.begin(), assets.cooked.end());
            std::sort(exported.begin(), exported.end());
            exported.erase(std::unique(exported.begin(), exported.end()), exported.end());
            records.emplace();
            for (const StableAssetId id : exported) {
                const SourceAsset* asset = state.source->find_asset(id);
                if (asset == nullptr || !asset->active) continue;
                if (auto blob = pipeline().export_asset(*asset, AssetExportMode::embedded)) {
                    records->push_back(std::move(*blob));
                }
            }
            forget_cooked_payloads(*state.source, assets.cooked, assets.read);
            removed = std::move(assets.removed);
        }
        LiveEditPatch patch = pipeline().export_patch_in_place(*state.source, state.graph, changed);
        patch.delete_assets = std::move(removed);
        if (records) {
            // The runtimes hold every asset of the scene, a new one no entity
            // of the patch uses (yet) too: an entity elsewhere may name it.
            for (const CookedAssetBlob& record : *records) {
                const bool sent = std::any_of(patch.replace_assets.begin(), patch.replace_assets.end(),
                                              [&](const CookedAssetBlob& blob) { return blob.asset_id == record.asset_id; });
                if (sent) continue;
                if (auto blob = pipeline().export_asset(*state.source->find_asset(record.asset_id),
                                                        AssetExportMode::referenced)) {
                    patch.replace_assets.push_back(std::move(*blob));
                }
            }
            std::sort(patch.replace_assets.begin(), patch.replace_assets.end(),
                      [](const CookedAssetBlob& a, const CookedAssetBlob& b) { return a.asset_id < b.asset_id; });
        }
        // World settings travel in every patch of a world-settings change.
        if (std::find(changed_paths.begin(), changed_paths.end(), "/World") != changed_paths.end()) {
            patch.world_settings = state.source->world_settings;
        }
        apply_patch_to_snapshot(*snapshot, patch, records ? &*records : nullptr);
        edit.patch = std::move(patch);
    } catch (const std::exception&) {
        // The patch cannot be exported (a named prim is no entity, an asset it
        // needs is not ready): send the whole scene instead.
        snapshot = cook(scope, 0);
    }
}

AppliedEdit StageStoreEditApplier::undo(const SceneScope& scope, const v1::UndoRequest& request,
                                        std::optional<CookedSceneSnapshot>& snapshot) {
    const std::shared_lock changing(changes_gate_);
    SceneState& state = state_of(scope);
    const bool redo = request.kind() == v1::UndoRequest::REDO;
    HistoryStep step;
    DurableWait durable;
    RestatedSubtrees restated;
    {
        // The step is taken, restored and answered for in one hold of the
        // scene: a save failing in between would take back changes the step
        // was recorded over.
        const auto scene_hold = scene_lock(state.scene);
        const std::pair<std::string, std::string> key{request.source_client_id(), request.edit_layer_identifier()};
        {
            // Out of the history while it is looked at: the budget, which
            // spans scenes, cannot drop it meanwhile. Only this scene's
            // changes push onto its stacks, and they wait for the scene.
            std::lock_guard lock(mutex_);
            std::deque<HistoryStep>& from = redo ? state.histories[key].redo : state.histories[key].undo;
            if (from.empty()) return refused(redo ? "nothing to redo" : "nothing to undo");
            step = std::move(from.back());
            from.pop_back();
            history_bytes_ -= step.bytes;
        }
        // What the places hold now, read once, outside the applier-wide lock
        // (the scene's hold keeps it current): the check below and the step
        // that goes back the other way.
        CoveredSpecs now = CoveredSpecs::take(step.covered);
        // Another client's edit since may have changed what the step
        // changed: then nothing is taken back (the step stays), so that no
        // one's later work is lost to someone else's undo.
        if (const auto changed = changed_since(step.specs, now)) {
            std::lock_guard lock(mutex_);
            std::deque<HistoryStep>& from = redo ? state.histories[key].redo : state.histories[key].undo;
            history_bytes_ += step.bytes;
            from.push_back(std::move(step));
            return refused(std::string(redo ? "nothing was redone: " : "nothing was undone: ") +
                           "another edit changed " + *changed + " since");
        }
        HistoryStep back;
        back.places = step.places;
        back.covered = step.covered;
        back.changed_paths = step.changed_paths;
        back.entities_only = step.entities_only;
        back.restated = step.restated;
        // What the restated subtrees hold before the step is taken back: the
        // runtimes' entities there go, and what is there after comes instead.
        restated.paths = step.restated;
        for (const std::string& path : step.restated) {
            for (std::string& held : stage_subtree_paths(state.scene, path)) restated.before.push_back(std::move(held));
        }
        note_arc_readers(state.scene, step.restated, restated.readers, restated.before);
        const usd::UsdStageRefPtr stage = state.log ? editable_stage_for_scene(state.scene) : nullptr;
        const bool loggable = stage && log_ready(state, stage);
        const usd::SdfLayerEditWatch watch;
        take_back(step.covered, step.specs);
        back.specs = CoveredStep::record(now, CoveredSpecs::take(back.covered));
        now = CoveredSpecs();
        back.bytes = back.specs.bytes();
        std::vector<usd::SdfLayerRefPtr> layers;
        for (const Place& place : step.places) {
            // A layer the restore left clean had nothing to bring back (a
            // weaker layer a prim operation did not reach): it is not written.
            if (!place.layer->IsDirty()) continue;
            if (std::find(layers.begin(), layers.end(), place.layer) == layers.end()) layers.push_back(place.layer);
        }
        // Logged as what it left in the step's places: a request cannot be
        // applied again for it.
        std::optional<std::string> record;
        if (loggable && on_logged_files(layers, stage)) {
            record = scene_places_record(back.covered, back.specs, layers, watch);
        }
        durable = record ? log_change(state, std::move(*record), std::move(layers)) : save_change(state, layers);
        std::lock_guard lock(mutex_);
        History& history = state.histories[key];
        push_step_locked(redo ? history.undo : history.redo, std::move(back));
    }
    AppliedEdit edit;
    edit.accepted = true;
    edit.message = redo ? "redone" : "undone";
    edit.durable = std::move(durable);
    // Taking a step back changes exactly what the step changed (the
    // difference of its places), so the runtimes get the patch the step's
    // own change would have: of the same entities, or of the same subtrees.
    const bool patchable = step.entities_only || !step.restated.empty();
    publish_change(scope, state, step.changed_paths, step.entities_only, !patchable, snapshot, edit, restated);
    return edit;
}

AppliedEdit StageStoreEditApplier::refresh_asset(const SceneScope& scope, StableAssetId id,
                                                 std::optional<CookedSceneSnapshot>& snapshot) {
    const std::shared_lock changing(changes_gate_);
    SceneState& state = state_of(scope);
    state.source.reset();  // the assets' cook state changes below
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
