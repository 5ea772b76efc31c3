#pragma once

// What a stage report was made from, kept between reports of one scene so
// that the next one reads again from the stage only the prims the layers'
// edits since then reached (see stage_report_changes.cpp). Internal to the
// report: callers hold it through stage_report.hpp's handle.

#include "libs/usd/usd/stage.hpp"
#include "pipeline/scene/source_scene.hpp"
#include "tools/usd_inspector/inspector/component_records.hpp"
#include "tools/usd_inspector/inspector/prim_report.hpp"
#include "tools/usd_inspector/inspector/stage_report.hpp"
#include "tools/usd_inspector/inspector/stage_report_parts.hpp"
#include "tools/usd_inspector/inspector/stage_report_scripts.hpp"

#include <cstdint>
#include <filesystem>
#include <iterator>
#include <map>
#include <memory>
#include <optional>
#include <set>
#include <ostream>
#include <string>
#include <utility>
#include <vector>

namespace tovel {

// The paths the stage's material bindings point at (see
// stage_report_bindings.cpp).
struct StageBindings {
    struct Bound {
        // Whether a material stood there when last looked at.
        bool material = false;
        // The prims whose bindings point there.
        std::set<std::string> binders;
    };
    struct Binder {
        std::vector<std::string> targets;
        std::vector<std::string> collections;  // the prims holding the collections its bindings use
    };
    // Each prim holding bindings.
    std::map<std::string, Binder> binders;
    // Each path pointed at.
    std::map<std::string, Bound> targets;
    // Each prim holding a collection a binding uses, with the prims binding
    // through it.
    std::map<std::string, std::set<std::string>> collections;
};

// Visits the entries of an ordered table keyed by prim path whose key is
// `top` or a path below it; `visit` may erase the entry it is given. The
// paths below `top` sort from `top` + "/" up to, not including, `top` + "0"
// ('0' follows '/').
template <typename Table, typename Visit>
void each_at_or_below(Table& table, const std::string& top, Visit visit) {
    if (const auto exact = table.find(top); exact != table.end()) visit(exact);
    const auto end = table.lower_bound(top + '0');
    for (auto it = table.lower_bound(top + '/'); it != end;) {
        auto next = std::next(it);
        visit(it);
        it = next;
    }
}

// A layer's own metadata but what the stage composes in place when it
// changes (its sublayers, their offsets and the muted list a root keeps),
// and whether it holds opinions of a root prim's own: taken while its
// content can be read (a muted layer's is set aside).
struct LayerHead {
    std::vector<std::pair<usd::TfToken, usd::VtValue>> fields;
    bool root_opinions = false;  // but world settings on /World
    bool world_settings = false;
};
[[nodiscard]] LayerHead layer_head(const usd::SdfLayerHandle& layer);
[[nodiscard]] std::vector<LayerHead> layer_heads(
    const std::vector<std::pair<usd::SdfLayerHandle, std::uint64_t>>& layers);
// The layers of the stage's root layer stack, strongest first, whose heads
// (beside them in `layers`) hold a root prim's own opinions or world
// settings: while they stay in that order, no root prim's own record
// changes with a layer that comes, goes or moves around them.
[[nodiscard]] std::vector<usd::SdfLayerHandle> layers_holding_root_opinions(
    const usd::UsdStageRefPtr& stage, const std::vector<std::pair<usd::SdfLayerHandle, std::uint64_t>>& layers,
    const std::vector<LayerHead>& heads);

struct StageReportBase {
    // The inputs the report was made for; another set reads whole.
    std::string scene_path;
    std::string active_layer;
    bool no_asset_cook = false;
    bool streaming_stage = false;
    OverrideDefaults override_defaults = OverrideDefaults::written;

    std::weak_ptr<usd::UsdStage> stage;
    std::uint64_t whole_recomposes = 0;
    // The stage's count of prims composed again in place (see
    // UsdStage::GetRecomposedPrimsSince) when the report began.
    std::uint64_t recomposed = 0;
    // The stage's count of children lists that came out otherwise (see
    // UsdStage::GetChildListChangesSince) when the report began.
    std::uint64_t child_lists = 0;
    // Every layer the stage used, with its edit count when the report began,
    // and beside each its metadata then (layer_head).
    std::vector<std::pair<usd::SdfLayerHandle, std::uint64_t>> layers;
    std::vector<LayerHead> heads;
    // Of those, the ones layers_holding_root_opinions gave then.
    std::vector<usd::SdfLayerHandle> rooted;
    SourceScene scene;
    // The paths of the scene's entities, in order: those below a path are a
    // range.
    std::set<std::string> entity_paths;
    // The entities of `scene` running each script, kept with it.
    StageReportScripts script_users;
    std::map<std::string, std::string> fingerprints;
    std::map<StableAssetId, std::string> mesh_fingerprints;
    // The runtime assets the project's catalog listed: a whole read adds
    // those no prim declares, so another list reads whole.
    std::vector<SourceAsset> catalog;
    // The scripts' properties: every Script component's record takes them,
    // so other ones (a script asset gone with its prim) read whole.
    ScriptPropertyTable scripts;
    // The report itself, as its caller holds it.
    std::shared_ptr<const StageReportParts> parts;
    StageBindings bindings;
    // False once `scene` may be part way (a read from changes gave up).
    bool usable = false;
    bool made_from_changes = false;
};

// The pieces of one tree node and of one prim record.
[[nodiscard]] StageReportNode report_node_part(const JsonPrimNode& node);
// The pieces of the nodes of a tree (or of some trees) in pre-order, each
// with its subtree's count of nodes.
void append_report_nodes(const std::vector<const JsonPrimNode*>& pre_order, StageReportRuns<StageReportNode>& out);
[[nodiscard]] StageReportPrim report_prim_part(const JsonPrim& prim, OverrideDefaults defaults);
[[nodiscard]] PrimCartUses prim_cart_uses(const JsonPrim& prim);

// The used layers of `stage` with their edit counts now.
[[nodiscard]] std::vector<std::pair<usd::SdfLayerHandle, std::uint64_t>> layer_edit_counts(
    const usd::UsdStageRefPtr& stage);

// What the edits since the report `base` holds reached, each a prim path:
// the subtrees to read again (topmost only), and the prims whose own node
// and record, and list of children, are read again.
struct ReportChanges {
    std::set<usd::SdfPath> fresh;
    std::set<usd::SdfPath> relisted;
    // Root prims whose own node and record alone are read again: /World
    // after an edit of a world setting, which nothing below it reads.
    std::set<usd::SdfPath> own;
    // Prims an edit listed again whose children the stage says came out as
    // they were (a new layer's over of /World): their own node and record
    // are read again, and their list of children is the last report's but
    // where the edits reached a child.
    std::set<usd::SdfPath> restated;
};

// None when only a whole read tells (see stage_report_changes.cpp). `now`
// is layer_edit_counts of the stage as it is, `heads` its layer_heads and
// `rooted` its layers_holding_root_opinions.
[[nodiscard]] std::optional<ReportChanges> report_changes(
    const StageReportBase& base, const usd::UsdStageRefPtr& stage,
    const std::vector<std::pair<usd::SdfLayerHandle, std::uint64_t>>& now, const std::vector<LayerHead>& heads,
    const std::vector<usd::SdfLayerHandle>& rooted);

// What the asset files changed on disk since the last report (`now` is
// asset_source_fingerprints of `base.scene` as it is) leave to read again:
// the script assets among them, for read_scripts_again; none when only a
// whole read tells. A change of one of the stage's `layers`
// (layer_edit_counts) is no change here: what a layer's prims declare is
// read from the layer in memory. Of other files saved again, an image, a
// sound or a font is told by its asset's record alone, and a mesh file by
// its mesh's recipe, when that moved (`moved_meshes`); anything else, and a
// file that went or came, reads whole.
[[nodiscard]] std::optional<std::vector<StableAssetId>> files_changed_on_disk(
    const StageReportBase& base, const std::vector<std::pair<usd::SdfLayerHandle, std::uint64_t>>& layers,
    const std::map<std::string, std::string>& now, const std::vector<StableAssetId>& moved_meshes);

// The scripts `ids` read again from their files: their properties go into
// `scripts` (the table the records take), and the subtrees of the entities
// whose Script components name one whose properties changed into `changes`
// (of an entity inside an instance, the instance's). False when only a whole
// read tells: such an entity is a root prim, the subtrees grow past what a
// whole read costs (subtrees_past_a_whole_read), or a script's literals name
// other assets than before.
[[nodiscard]] bool read_scripts_again(const StageReportBase& base, const usd::UsdStageRefPtr& stage,
                                      const std::vector<StableAssetId>& ids, const std::filesystem::path& scope,
                                      ScriptPropertyTable& scripts, ReportChanges& changes);

// Each mesh's recipe fingerprint: its source and the layers of its
// composition as files (a save of a layer holding it changes it), and which
// cooked records the cook cache holds under that recipe (a cook elsewhere
// writes them), as mesh_cooked_state tells; taken from `read` where it holds
// the mesh (the state its records were read in). A mesh whose fingerprint
// moved takes another recipe hash or cooked state (refresh_mesh_recipes).
// Cheap once the files' hashes are known: they are kept by the files' sizes
// and times.
[[nodiscard]] std::map<StableAssetId, std::string> mesh_recipe_fingerprints(
    const SourceScene& scene, const std::map<StableAssetId, std::string>* read = nullptr);

// The meshes whose fingerprint differs from `before` to `now`; none when the
// two are of other meshes.
[[nodiscard]] std::optional<std::vector<StableAssetId>> moved_mesh_recipes(
    const std::map<StableAssetId, std::string>& before, const std::map<StableAssetId, std::string>& now);

// An edit below an asset's prim (a shader's input below its material)
// changes the asset, which is read from its prim's subtree: the subtree read
// again is the asset's.
void widen_to_assets(const StageReportBase& base, ReportChanges& changes);

// The bindings of the prim of `record`, added.
void add_stage_bindings(StageBindings& bindings, const usd::UsdStageRefPtr& stage, const JsonPrim& record);
// The bindings of subtrees read again, added.
void add_stage_bindings(StageBindings& bindings, StageBindings&& read_again);

// The bindings of the prims at and below each of `tops` forgotten, before
// those subtrees are read again.
void forget_stage_bindings_within(StageBindings& bindings, const std::set<usd::SdfPath>& tops);

// Whether reading the subtrees of `changes` again one by one costs more than
// a whole read: more of them than a few dozen and a quarter of the report's
// prims.
[[nodiscard]] bool subtrees_past_a_whole_read(const StageReportBase& base, const ReportChanges& changes);

// A path at or below the subtrees read again that became or stopped being a
// material changes what the prims bound to it resolve to: their subtrees are
// read again too (widened to assets as widen_to_assets does), and so are
// those of the prims binding through a collection held at or below them.
// False when only a whole read tells: a prim binding is a root prim, or the
// subtrees grow past a quarter of the report.
[[nodiscard]] bool widen_to_bound_prims(StageReportBase& base, const usd::UsdStageRefPtr& stage,
                                        ReportChanges& changes);

// Brings `base.scene` up to date with the subtrees, `mesh_states` set to the
// meshes read with their cooked states as read (mesh_cooked_state); false
// when only a whole read does (the scene may then be part way).
bool refresh_report_scene(StageReportBase& base, const ReportChanges& changes,
                          std::map<StableAssetId, std::string>& mesh_states);

// The tree and the records of the report after `base`'s: the subtrees the
// changes reached read from `stage`, the rest taken from `base` (sharing
// its runs of pieces where it takes them whole). Fills `parts.root_paths`,
// `nodes` and `prims`, and gives the bindings of the subtrees' prims in
// `read_again`; false when the last report does not fit the stage.
bool report_prims_from_changes(const StageReportBase& base, const usd::UsdStageRefPtr& stage,
                               const ReportChanges& changes, const ScriptPropertyTable& scripts, std::ostream& err,
                               StageReportParts& parts, StageBindings& read_again);

}  // namespace tovel
