// A stage report made from the edits since the last one: the layers' edit
// journals name the paths written, and only the prims those reach are
// read again from the stage; every other node and record is the last
// report's own text. A layer that came into the root stack, left it or
// moved in it (its sublayers, their offsets, a root's muted list) is told
// by the prims it holds opinions about, which the stage composed again.
// Anything the journals cannot vouch for reads whole: an edit of other
// layer metadata or of a root prim (but for a world setting on /World,
// which only /World's own record shows, and an over that names only
// children in a layer whose root prims say nothing of their own), of a
// layer outside the root layer stack or also in another stack the stage
// composes, of a collection or a binding to one, a stage that composed
// itself whole meanwhile, a material or a collection a binding uses coming
// or going where a root prim binds through it (see
// stage_report_bindings.cpp), an asset's file changed
// on disk other than the stage's layers, an image, a sound, a font, a script
// or a mesh file (see files_changed_on_disk), a mesh whose recipe moved (a
// layer holding it saved, its file changed) to a cooked state the scene
// cannot take in place (see refresh_mesh_recipes), and a source scene that
// reading the subtrees again cannot bring up to date. A prim composed
// through an arc inside the stack from what changed is read again with it,
// and so is each instance of a prototype composed again (see
// add_arc_readers). A prim an edit lists again whose children the stage
// kept as they were keeps the last report's list (see ChildListChanges).

#include "tools/usd_inspector/inspector/stage_report_base.hpp"

#include "pipeline/reader/scene_loader.hpp"
#include "pipeline/stage_cache/layer_muting.hpp"
#include "pipeline/stage_cache/layer_stack.hpp"
#include "pipeline/cook/cook_generation.hpp"
#include "pipeline/cook/cook_recipes.hpp"
#include "tools/usd_inspector/inspector/asset_records.hpp"
#include "tools/usd_inspector/inspector/prim_report.hpp"

#include <filesystem>
#include <algorithm>
#include <map>
#include <optional>
#include <set>
#include <unordered_map>
#include <unordered_set>

namespace tovel {

namespace {

// A component prim's edit changes its entity, whose components every
// record below the entity carries: the subtree read again is the entity's.
usd::SdfPath reach_of(const usd::SdfPath& prim) {
    usd::SdfPath reach = prim;
    for (usd::SdfPath walk = prim; !walk.IsEmpty() && !walk.IsAbsoluteRootPath(); walk = walk.GetParentPath()) {
        if (walk.GetName() == "TovelComponents") reach = walk.GetParentPath();
    }
    return reach;
}

bool has_ancestor_in(const usd::SdfPath& path, const std::set<usd::SdfPath>& tops) {
    for (usd::SdfPath walk = path.GetParentPath(); !walk.IsEmpty() && !walk.IsAbsoluteRootPath();
         walk = walk.GetParentPath()) {
        if (tops.contains(walk)) return true;
    }
    return false;
}

// A collection, and a binding to one, reach the prims the collection
// names wherever they are.
bool binds_elsewhere(const usd::SdfPath& path) {
    if (!path.IsPropertyPath()) return false;
    const std::string& name = path.GetName();
    return name.starts_with("collection:") || name.starts_with("material:binding:collection");
}

// Whether /World is neither an entity (whose components the records below
// carry) nor an asset's prim: its world settings show in its own record.
bool world_is_plain(const StageReportBase& base) {
    static const std::string kWorld("/World");
    if (base.entity_paths.contains(kWorld)) return false;
    return std::none_of(base.scene.assets.begin(), base.scene.assets.end(),
                        [](const auto& entry) { return entry.second.path == kWorld; });
}

// An edit of a world setting's attribute on a plain /World.
bool sets_world(const StageReportBase& base, const usd::SdfPath& path) {
    static const usd::SdfPath kWorld("/World");
    if (!path.IsPropertyPath() || path.GetPrimPath() != kWorld || !is_world_setting_attribute(path.GetName())) {
        return false;
    }
    return world_is_plain(base);
}

// Only the topmost subtrees are read again; a prim inside one is read with it.
void keep_topmost(ReportChanges& changes) {
    std::erase_if(changes.fresh, [&](const usd::SdfPath& path) { return has_ancestor_in(path, changes.fresh); });
    const auto inside_fresh = [&](const usd::SdfPath& path) {
        return changes.fresh.contains(path) || has_ancestor_in(path, changes.fresh);
    };
    std::erase_if(changes.relisted, inside_fresh);
    std::erase_if(changes.restated, inside_fresh);
}

// The prims whose children the stage listed otherwise since the last
// report (see UsdStage::GetChildListChangesSince). A wide prim an edit lists
// again (a new layer's over of /World names one of its 50,000 children) is
// mostly listed as it was: told so, the report keeps its list instead of
// walking every child to find that out.
class ChildListChanges {
public:
    ChildListChanges(const StageReportBase& base, const usd::UsdStageRefPtr& stage) : stage_(stage) {
        std::vector<usd::SdfEditedPath> edits;
        known_ = stage->GetChildListChangesSince(base.child_lists, &edits);
        for (const usd::SdfEditedPath& edit : edits) changed_.insert(edit.path);
    }

    // Whether the stage lists `path`'s children as it did at the last
    // report. Only the stage's own prims are told: an instance lists its
    // prototype's prims, and a prim holding payloads none.
    [[nodiscard]] bool kept(const usd::SdfPath& path) const {
        if (!known_ || changed_.contains(path) || !path.IsPrimPath() || usd::UsdPrim::IsPathInPrototype(path)) {
            return false;
        }
        const usd::UsdPrim prim = stage_->GetPrimAtPath(path);
        return prim && !prim.IsInstance() && !prim.IsInstanceProxy() && !prim.HasAuthoredPayloads();
    }

private:
    const usd::UsdStageRefPtr& stage_;
    bool known_ = false;
    std::set<usd::SdfPath> changed_;
};

// The prims to list again whose children the stage kept are restated
// instead: their own node and record are read again, their list taken over.
void restate_kept_lists(const ChildListChanges& lists, ReportChanges& changes) {
    for (auto it = changes.relisted.begin(); it != changes.relisted.end();) {
        if (lists.kept(*it)) {
            changes.restated.insert(*it);
            it = changes.relisted.erase(it);
        } else {
            ++it;
        }
    }
}

// A prim of a prototype is seen below each instance of it, as an instance
// proxy: the prims in `paths` that lie in a prototype give way to the
// instances (read again whole: a subtree is read from a prim a walk enters),
// through every level of instances nested in prototypes. A prototype gone
// without the stage composing whole went with its last instance, and was
// the last prototype (no other took a new number): the changes that made
// its instances plain or removed them name each one.
void seen_at_instances(const usd::UsdStageRefPtr& stage, std::set<usd::SdfPath>& paths) {
    std::vector<usd::SdfPath> todo;
    for (auto it = paths.begin(); it != paths.end();) {
        if (usd::UsdPrim::IsPathInPrototype(*it)) {
            todo.push_back(*it);
            it = paths.erase(it);
        } else {
            ++it;
        }
    }
    if (todo.empty()) return;
    // The stage's own record of its instances, not a walk of every prim.
    const std::map<usd::SdfPath, std::vector<usd::SdfPath>> instances = stage->GetInstancesByPrototype();
    std::set<usd::SdfPath> done;
    while (!todo.empty()) {
        const usd::SdfPath path = todo.back();
        todo.pop_back();
        usd::SdfPath top = path;
        while (!top.GetParentPath().IsAbsoluteRootPath()) top = top.GetParentPath();
        if (!done.insert(top).second) continue;
        const usd::UsdPrim prototype = stage->GetPrimAtPath(top);
        if (!prototype || !prototype.IsPrototype()) continue;
        const auto found = instances.find(top);
        if (found == instances.end()) continue;
        for (const usd::SdfPath& instance : found->second) {
            if (usd::UsdPrim::IsPathInPrototype(instance)) {
                todo.push_back(instance);
            } else {
                paths.insert(reach_of(instance));
            }
        }
    }
}

// Every prim a layer new to the stage holds opinions about, read again: the
// subtrees below its root prims, whose own lists of children are read again.
// False when it holds a root prim's own opinions (its type, its values),
// which reach the whole stage.
bool add_layer_prims(const usd::SdfLayerHandle& layer, ReportChanges& changes) {
    for (const usd::SdfPrimSpec& root : layer->GetRootPrims()) {
        if (!root) continue;
        if (!root_opinion_names_only_children(layer, root)) return false;
        changes.relisted.insert(root.GetPath());
        for (const usd::SdfPrimSpec& child : root.GetNameChildren()) changes.fresh.insert(reach_of(child.GetPath()));
    }
    return true;
}

// Whether what the layer says of a root prim is /World's world settings
// and nothing else (but the children it names).
bool holds_only_world_settings(const usd::SdfLayerHandle& layer, const usd::SdfPrimSpec& root) {
    return root.GetPath() == usd::SdfPath("/World") &&
           root_opinion_names_only_children(layer, root, [](std::string_view name) {
               return is_world_setting_attribute(name);
           });
}

// Whether the stage lists the root prims the last report did, in its order.
bool roots_in_order(const StageReportBase& base, const usd::UsdStageRefPtr& stage) {
    if (!base.parts) return false;
    std::vector<std::string> roots;
    for (const usd::UsdPrim& prim : stage->GetPseudoRoot().GetAllChildren()) {
        if (prim && prim.IsActive() && !hidden_from_hierarchy(prim)) roots.push_back(prim.GetPath().GetString());
    }
    return roots == base.parts->root_paths;
}

// Whether the same layers, none of them gone since, hold root prims' own
// opinions in the same order of strength.
bool same_rooted_layers(const std::vector<usd::SdfLayerHandle>& then, const std::vector<usd::SdfLayerHandle>& now) {
    if (then.size() != now.size()) return false;
    for (std::size_t i = 0; i < then.size(); ++i) {
        if (!then[i].get() || then[i].get() != now[i].get()) return false;
    }
    return true;
}

// Whether a stack that layers came into, left or moved in is told by the
// prims the stage composed again: not when a layer other than the root and
// session layers held (or holds) a root prim's own opinions, which the
// stage keeps in place while the records below read them (an entity flag, a
// world setting), nor when the root prims are listed in another order. Such
// layers may stay where they are while others move around them (a base
// layer holding the scene's prims below a layer added): the root prims'
// own opinions compose as before then.
bool restacked_in_place(const StageReportBase& base, const usd::UsdStageRefPtr& stage,
                        const std::vector<std::pair<usd::SdfLayerHandle, std::uint64_t>>& now,
                        const std::vector<LayerHead>& heads, const std::vector<usd::SdfLayerHandle>& rooted,
                        ReportChanges& changes) {
    if (same_rooted_layers(base.rooted, rooted)) return roots_in_order(base, stage);
    const usd::SdfLayerHandle root = stage->GetRootLayer();
    const usd::SdfLayerHandle session = stage->GetSessionLayer();
    const auto fixed = [&](const usd::SdfLayerHandle& layer) { return layer == root || layer == session; };
    bool world_settings = false;
    const auto judge = [&](const usd::SdfLayerHandle& layer, const LayerHead& head) {
        if (fixed(layer)) return true;
        world_settings = world_settings || head.world_settings;
        return !head.root_opinions;
    };
    for (std::size_t i = 0; i < base.layers.size(); ++i) {
        if (!judge(base.layers[i].first, base.heads[i])) return false;
    }
    for (std::size_t n = 0; n < now.size(); ++n) {
        if (!judge(now[n].first, heads[n])) return false;
    }
    // World settings in a layer that moved are read again from /World,
    // which only /World's own record shows (see sets_world).
    if (world_settings) {
        if (!world_is_plain(base)) return false;
        changes.own.insert(usd::SdfPath("/World"));
    }
    return roots_in_order(base, stage);
}

// The children of a root prim the last report did not list, read whole: a
// layer that came names them, and the stage composes them as children of a
// prim it lists again, not as prims composed again of their own.
void add_new_children(const StageReportBase& base, const usd::UsdStageRefPtr& stage, const usd::SdfPath& root,
                      ReportChanges& changes) {
    const usd::UsdPrim prim = stage->GetPrimAtPath(root);
    if (!prim || !base.parts) return;
    const std::string text = root.GetString();
    std::unordered_set<std::string> listed;
    if (const auto at = base.parts->nodes.find(text, 0, base.parts->nodes.size())) {
        const StageReportNode& node = base.parts->nodes[*at];
        listed.insert(node.children->begin(), node.children->end());
    }
    for (const usd::UsdPrim& child : hierarchy_children(prim)) {
        if (!listed.contains(child.GetPath().GetString())) changes.fresh.insert(child.GetPath());
    }
}

// The prims that compose what changed through an arc inside the stage (an
// internal reference, an inherit, a specialize) change with it, though no
// journal names them: those the stage composed again since the report (an
// arc's target made, deleted, moved or given a child) and those that read a
// changed prim's values, which compose nothing again (a prim that reads a
// root prim's own values among them). Read again whole, and what reads them
// in turn.
bool add_arc_readers(const StageReportBase& base, const usd::UsdStageRefPtr& stage, const ChildListChanges& lists,
                     ReportChanges& changes) {
    std::vector<usd::SdfEditedPath> recomposed;
    if (!stage->GetRecomposedPrimsSince(base.recomposed, &recomposed)) return false;
    for (const usd::SdfEditedPath& edit : recomposed) {
        // A children list the journals name is read again as it is, and so
        // is a root prim's (a layer come or gone naming its children): the
        // subtree of a root prim is all but the whole stage, and the
        // children that came are composed again themselves.
        if (edit.children_only && changes.relisted.contains(edit.path)) continue;
        if (edit.children_only && edit.path.IsPrimPath() && edit.path.GetParentPath().IsAbsoluteRootPath() &&
            !usd::UsdPrim::IsPathInPrototype(edit.path)) {
            changes.relisted.insert(edit.path);
            // None came where the stage kept the list.
            if (!lists.kept(edit.path)) add_new_children(base, stage, edit.path, changes);
            continue;
        }
        if (edit.path.IsPrimPath()) changes.fresh.insert(reach_of(edit.path));
    }
    // A prototype composed again is seen at its instances, which the
    // readers below are found for in turn (an arc reads an instance's site).
    seen_at_instances(stage, changes.fresh);
    // A root prim's subtree reads whole anyway (see report_changes).
    const auto root = [](const usd::SdfPath& path) { return path.GetParentPath().IsAbsoluteRootPath(); };
    if (std::any_of(changes.fresh.begin(), changes.fresh.end(), root)) return true;
    if (!stage->HasPrimsComposedFromElsewhere()) return true;
    for (const usd::SdfPath& own : changes.own) {
        for (const usd::SdfPath& reader : stage->GetPrimsComposedFrom(own, false)) {
            changes.fresh.insert(reach_of(reader));
        }
    }
    // The readers of a subtree's top are those of every prim in it.
    keep_topmost(changes);
    const std::vector<usd::SdfPath> changed(changes.fresh.begin(), changes.fresh.end());
    for (const usd::SdfPath& reader : stage->GetPrimsComposedFromAny(changed)) changes.fresh.insert(reach_of(reader));
    return true;
}

// The tree and records of the new report, in pre-order. Paths are compared
// as the report's own texts: a scene of real size lists tens of thousands of
// children under one prim, and making each a path again costs more than the
// prims read. What the edits did not reach is taken over from the last
// report by ranges of its pieces, told by each node's count of its subtree,
// and a prim above them is not walked through its children but for those
// the edits reached: an edit below a prim of 50,000 children costs what it
// reached.
class Rebuild {
public:
    Rebuild(const StageReportBase& base, const usd::UsdStageRefPtr& stage, const ReportChanges& changes,
            const ScriptPropertyTable& scripts, std::ostream& err, StageReportParts& parts, StageBindings& bindings)
        : base_(base), held_(*base.parts), stage_(stage), scripts_(scripts), err_(err), parts_(parts),
          bindings_(bindings) {
        std::set<usd::SdfPath> above;
        for (const std::set<usd::SdfPath>* set : {&changes.fresh, &changes.relisted, &changes.restated}) {
            for (const usd::SdfPath& path : *set) {
                for (usd::SdfPath walk = path.GetParentPath(); !walk.IsEmpty() && !walk.IsAbsoluteRootPath();
                     walk = walk.GetParentPath()) {
                    above.insert(walk);
                }
            }
        }
        above.insert(changes.relisted.begin(), changes.relisted.end());
        above.insert(changes.restated.begin(), changes.restated.end());
        above.insert(changes.own.begin(), changes.own.end());
        for (const usd::SdfPath& path : above) {
            walk_into_.insert(path.GetString());
            direct_[path.GetParentPath().GetString()].insert(path.GetString());
        }
        for (const usd::SdfPath& path : changes.fresh) {
            fresh_.insert(path.GetString());
            direct_[path.GetParentPath().GetString()].insert(path.GetString());
        }
        for (const usd::SdfPath& path : changes.relisted) relisted_.insert(path.GetString());
    }

    bool run() {
        std::size_t at = 0;
        for (const std::string& root : held_.root_paths) {
            if (at >= held_.nodes.size() || held_.nodes[at].path != root) return false;
            if (!visit(root, at)) return false;
            at += held_.nodes[at].subtree;
        }
        parts_.root_paths = held_.root_paths;
        return true;
    }

private:
    static constexpr std::size_t kNotHeld = ~std::size_t(0);

    usd::UsdPrim prim_at(const std::string& path) const { return stage_->GetPrimAtPath(usd::SdfPath(path)); }

    // `node`'s part, listing `children`; its index, for close.
    std::size_t add(const JsonPrimNode& node, const JsonPrim& record,
                    std::shared_ptr<const std::vector<std::string>> children) {
        StageReportNode part = report_node_part(node);
        part.children = std::move(children);
        parts_.nodes.push_back(std::move(part));
        parts_.prims.push_back(report_prim_part(record, base_.override_defaults));
        return parts_.nodes.size() - 1;
    }
    // The node added at `at` has its subtree: what was added since.
    void close(std::size_t at) { parts_.nodes.edit(at).subtree = parts_.nodes.size() - at; }

    // The last report's nodes and records [from, to), which it must hold.
    bool take(std::size_t from, std::size_t to) {
        if (from > to || to > held_.nodes.size() || to > held_.prims.size()) return false;
        parts_.nodes.append(held_.nodes, from, to);
        parts_.prims.append(held_.prims, from, to);
        return true;
    }

    bool read_subtree(const usd::UsdPrim& prim) {
        std::vector<JsonPrimNode> tree;
        tree.push_back(prim_node_from_usd(prim, base_.active_layer));
        PrimNodeCursor cursor = pre_order_nodes(tree);
        std::vector<JsonPrim> records;
        collect_prim_details(prim, base_.scene, scripts_, base_.active_layer, base_.streaming_stage, records, err_,
                             &cursor);
        if (records.size() != cursor.nodes.size()) return false;
        for (std::size_t i = 0; i < records.size(); ++i) {
            if (records[i].path != cursor.nodes[i]->path) return false;
        }
        append_report_nodes(cursor.nodes, parts_.nodes);
        for (const JsonPrim& record : records) {
            add_stage_bindings(bindings_, stage_, record);
            parts_.prims.push_back(report_prim_part(record, base_.override_defaults));
        }
        return true;
    }

    // A prim above what the edits reached: its own node and record are read
    // again, and its children visited. Its children's list is the last
    // report's unless it was relisted or one of the edits' prims directly
    // below it was not listed (hidden then): a prim's children come in the
    // order its layers list them, and only an edit of that list relists it.
    // Only the edits' prims among them may have come or gone from view.
    bool visit_above_changes(const std::string& path, std::size_t held) {
        const usd::UsdPrim prim = prim_at(path);
        if (!prim) return false;
        const StageReportNode* was = held == kNotHeld ? nullptr : &held_.nodes[held];
        const std::size_t held_end = was != nullptr ? held + was->subtree : held;
        static const std::set<std::string> kNone;
        const auto found = direct_.find(path);
        const std::set<std::string>& direct = found == direct_.end() ? kNone : found->second;
        // Where the edits' prims directly below stood in the last report
        // (a path is one node: found below this one, it is a child of it).
        std::vector<std::pair<std::size_t, std::string>> placed;
        std::vector<std::string> unlisted;
        for (const std::string& child : direct) {
            const std::optional<std::size_t> at =
                was != nullptr ? held_.nodes.find(child, held + 1, held_end) : std::nullopt;
            if (at) {
                placed.emplace_back(*at, child);
            } else {
                unlisted.push_back(child);
            }
        }
        bool listed_again = was == nullptr || relisted_.contains(path);
        // One the last report did not list counts only if it shows now (an
        // edit below /World/TovelAssets reaches a prim kept hidden).
        for (const std::string& child : unlisted) {
            if (listed_again) break;
            const usd::UsdPrim shown = prim_at(child);
            listed_again = shown && !hidden_from_hierarchy(shown);
        }
        const JsonPrimNode node = prim_node_fields(prim, base_.active_layer);
        const JsonPrim record = prim_details(prim, base_.scene, scripts_, base_.active_layer, base_.streaming_stage,
                                             err_, &node);
        if (listed_again) return visit_listed_again(prim, was, held, node, record);
        // The children as listed, but for the edits' prims now hidden.
        std::sort(placed.begin(), placed.end());
        std::set<std::string> hidden;
        for (const auto& [at, child] : placed) {
            if (hidden_from_hierarchy(prim_at(child))) hidden.insert(child);
        }
        std::shared_ptr<const std::vector<std::string>> children = was->children;
        if (!hidden.empty()) {
            std::vector<std::string> shown;
            for (const std::string& child : *was->children) {
                if (!hidden.contains(child)) shown.push_back(child);
            }
            children = std::make_shared<const std::vector<std::string>>(std::move(shown));
        }
        const std::size_t at = add(node, record, std::move(children));
        std::size_t from = held + 1;
        for (const auto& [child_at, child] : placed) {
            if (!take(from, child_at)) return false;
            if (!hidden.contains(child) && !visit(child, child_at)) return false;
            from = child_at + held_.nodes[child_at].subtree;
        }
        if (!take(from, held_end)) return false;
        close(at);
        return true;
    }

    // visit_above_changes for a prim whose children are listed again, as
    // the stage has them: mostly as the last report had them (a first
    // opinion in a new layer lists /World's again), matched in step, and by
    // a table of the held ones only past the first that differs.
    bool visit_listed_again(const usd::UsdPrim& prim, const StageReportNode* was, std::size_t held,
                            const JsonPrimNode& node, const JsonPrim& record) {
        std::vector<std::pair<std::string, std::size_t>> held_children;
        if (was != nullptr) {
            held_children.reserve(was->children->size());
            std::size_t at = held + 1;
            for (const std::string& child : *was->children) {
                if (at >= held_.nodes.size()) return false;
                held_children.emplace_back(child, at);
                at += held_.nodes[at].subtree;
            }
        }
        std::vector<std::pair<std::string, std::size_t>> children;
        std::unordered_map<std::string, std::size_t> held_at;
        bool in_step = true;
        for (const usd::UsdPrim& child : hierarchy_children(prim)) {
            std::string text = child.GetPath().GetString();
            const std::size_t i = children.size();
            if (in_step && i < held_children.size() && held_children[i].first == text) {
                children.emplace_back(std::move(text), held_children[i].second);
                continue;
            }
            if (in_step) held_at.insert(held_children.begin(), held_children.end());
            in_step = false;
            const auto at = held_at.find(text);
            children.emplace_back(std::move(text), at == held_at.end() ? kNotHeld : at->second);
        }
        std::vector<std::string> child_paths;
        child_paths.reserve(children.size());
        for (const auto& child : children) child_paths.push_back(child.first);
        std::shared_ptr<const std::vector<std::string>> listed;
        if (was != nullptr && *was->children == child_paths) {
            listed = was->children;
        } else {
            listed = std::make_shared<const std::vector<std::string>>(std::move(child_paths));
        }
        const std::size_t at = add(node, record, std::move(listed));
        // Children the edits did not reach that stood side by side are
        // taken over as one range, whose runs are then shared.
        std::size_t from = 0;
        std::size_t to = 0;
        for (const auto& [child, child_at] : children) {
            if (child_at != kNotHeld && !fresh_.contains(child) && !walk_into_.contains(child)) {
                if (child_at != to) {
                    if (!take(from, to)) return false;
                    from = child_at;
                }
                to = child_at + held_.nodes[child_at].subtree;
                continue;
            }
            if (!take(from, to) || !visit(child, child_at)) return false;
            from = to = 0;
        }
        if (!take(from, to)) return false;
        close(at);
        return true;
    }

    bool visit(const std::string& path, std::size_t held) {
        if (fresh_.contains(path)) {
            const usd::UsdPrim prim = prim_at(path);
            return prim && read_subtree(prim);
        }
        if (walk_into_.contains(path)) return visit_above_changes(path, held);
        // Nothing the edits reached: the last report's nodes and records.
        if (held == kNotHeld) return false;
        return take(held, held + held_.nodes[held].subtree);
    }

    const StageReportBase& base_;
    const StageReportParts& held_;  // the last report
    const usd::UsdStageRefPtr& stage_;
    const ScriptPropertyTable& scripts_;
    std::ostream& err_;
    StageReportParts& parts_;
    StageBindings& bindings_;
    std::unordered_set<std::string> fresh_;
    std::unordered_set<std::string> relisted_;
    // The prims above the fresh subtrees, the relisted ones and those whose
    // own record alone is read again.
    std::unordered_set<std::string> walk_into_;
    // The prims of walk_into_ and of the fresh subtrees, by parent.
    std::unordered_map<std::string, std::set<std::string>> direct_;
};

}  // namespace

LayerHead layer_head(const usd::SdfLayerHandle& layer) {
    LayerHead head;
    if (!layer) return head;
    const auto& keys = usd::SdfFieldKeys();
    const usd::SdfPath root = usd::SdfPath::AbsoluteRootPath();
    for (const usd::TfToken& field : layer->ListFields(root)) {
        if (field == keys.SubLayers || field == keys.SubLayerOffsets) continue;
        usd::VtValue value = layer->GetField(root, field);
        if (field == keys.CustomLayerData && value.IsHolding<usd::VtDictionary>()) {
            usd::VtDictionary data = value.UncheckedGet<usd::VtDictionary>();
            data.erase(kMutedLayersKey);
            if (data.empty()) continue;
            value = usd::VtValue(std::move(data));
        }
        head.fields.emplace_back(field, std::move(value));
    }
    for (const usd::SdfPrimSpec& prim : layer->GetRootPrims()) {
        if (root_opinion_names_only_children(layer, prim)) continue;
        if (holds_only_world_settings(layer, prim)) {
            head.world_settings = true;
        } else {
            head.root_opinions = true;
        }
    }
    return head;
}

std::vector<LayerHead> layer_heads(const std::vector<std::pair<usd::SdfLayerHandle, std::uint64_t>>& layers) {
    std::vector<LayerHead> heads;
    heads.reserve(layers.size());
    for (const auto& [layer, count] : layers) heads.push_back(layer_head(layer));
    return heads;
}

std::vector<usd::SdfLayerHandle> layers_holding_root_opinions(
    const usd::UsdStageRefPtr& stage, const std::vector<std::pair<usd::SdfLayerHandle, std::uint64_t>>& layers,
    const std::vector<LayerHead>& heads) {
    std::unordered_map<const usd::SdfLayer*, const LayerHead*> by_layer;
    for (std::size_t i = 0; i < layers.size() && i < heads.size(); ++i) {
        by_layer.emplace(layers[i].first.get(), &heads[i]);
    }
    std::vector<usd::SdfLayerHandle> rooted;
    if (!stage) return rooted;
    for (const usd::SdfLayerHandle& layer : stage->GetLayerStack()) {
        const auto found = by_layer.find(layer.get());
        // A layer with no head was not counted: it cannot be vouched for.
        if (found == by_layer.end()) {
            rooted.push_back(usd::SdfLayerHandle());
        } else if (found->second->root_opinions || found->second->world_settings) {
            rooted.push_back(layer);
        }
    }
    return rooted;
}

std::vector<std::pair<usd::SdfLayerHandle, std::uint64_t>> layer_edit_counts(const usd::UsdStageRefPtr& stage) {
    std::vector<std::pair<usd::SdfLayerHandle, std::uint64_t>> counts;
    for (const usd::SdfLayerHandle& layer : stage->GetUsedLayers()) {
        if (layer) counts.emplace_back(layer, layer->GetEditCount());
    }
    return counts;
}

std::optional<ReportChanges> report_changes(const StageReportBase& base, const usd::UsdStageRefPtr& stage,
                                            const std::vector<std::pair<usd::SdfLayerHandle, std::uint64_t>>& now,
                                            const std::vector<LayerHead>& heads,
                                            const std::vector<usd::SdfLayerHandle>& rooted) {
    if (!base.usable || stage->GetRecomposeCounts().whole != base.whole_recomposes) return std::nullopt;
    if (base.heads.size() != base.layers.size() || heads.size() != now.size()) return std::nullopt;
    // The layers the stage used then, by identity. One it no longer uses
    // left its stacks whole: the stage composed again the prims it held
    // opinions about, which the stage's count of prims composed again tells
    // below. One it uses only now (a sublayer added or unmuted) may have been
    // written since it came: every prim it holds opinions about is read
    // again (a file only an arc opens reads whole).
    std::unordered_map<const usd::SdfLayer*, std::size_t> held;
    for (std::size_t i = 0; i < base.layers.size(); ++i) {
        // One gone since left with the stacks that held it.
        if (const usd::SdfLayer* layer = base.layers[i].first.get()) held.emplace(layer, i);
    }
    ReportChanges changes;
    // Whether a layer came, went or moved, and which of the last report's
    // layers the stage still uses.
    bool restacked = false;
    // Whether a layer's list of root prims changed (not its metadata).
    bool roots_relisted = false;
    std::vector<bool> still_used(base.layers.size(), false);
    for (std::size_t n = 0; n < now.size(); ++n) {
        const usd::SdfLayerHandle& layer = now[n].first;
        if (!layer) return std::nullopt;
        const auto found = held.find(layer.get());
        if (found == held.end()) {
            if (!stage->ComposesLayerOnlyLocally(layer) || !add_layer_prims(layer, changes)) return std::nullopt;
            restacked = true;
            continue;
        }
        const std::size_t i = found->second;
        still_used[i] = true;
        const std::uint64_t count = base.layers[i].second;
        std::vector<usd::SdfEditedPath> edits;
        if (!layer->GetEditedPathsSince(count, &edits)) return std::nullopt;
        if (edits.empty()) continue;
        if (!stage->ComposesLayerOnlyLocally(layer)) return std::nullopt;
        // The layer's own metadata the stage composes in place (its
        // sublayers and their offsets, a root's muted list) changes no record
        // of its own; any other reads whole.
        const bool same_head = heads[n].fields == base.heads[i].fields;
        // A layer whose root prims say nothing of their own, then and now,
        // changed no root prim's record by making or dropping one of them
        // (its first opinion below /World opens an over of /World there):
        // only the lists of children, read again, and the root prims'
        // order, checked below. What a dropped one named, the stage composes
        // again, which its record of prims composed again tells.
        const bool roots_name_children = !base.heads[i].root_opinions && !base.heads[i].world_settings &&
                                         !heads[n].root_opinions && !heads[n].world_settings;
        for (const usd::SdfEditedPath& edit : edits) {
            if (edit.path.IsAbsoluteRootPath() && !edit.children_only && same_head) {
                restacked = true;
                continue;
            }
            if (roots_name_children && edit.path.IsAbsoluteRootPath() && edit.children_only) {
                roots_relisted = true;
                continue;
            }
            if (roots_name_children && edit.path.IsPrimPath() && edit.path.GetParentPath().IsAbsoluteRootPath()) {
                changes.relisted.insert(edit.path);
                continue;
            }
            const usd::SdfPath prim = edit.path.GetPrimPath();
            if (edit.path.IsAbsoluteRootPath() || edit.path.ContainsPrimVariantSelection() || prim.IsEmpty() ||
                !prim.IsPrimPath() || prim.IsAbsoluteRootPath() || binds_elsewhere(edit.path)) {
                return std::nullopt;
            }
            if (edit.children_only && edit.path.IsPrimPath()) {
                changes.relisted.insert(prim);
            } else if (sets_world(base, edit.path)) {
                changes.own.insert(prim);
            } else {
                changes.fresh.insert(reach_of(prim));
            }
        }
    }
    for (std::size_t i = 0; i < base.layers.size(); ++i) restacked = restacked || !still_used[i];
    if (restacked && !restacked_in_place(base, stage, now, heads, rooted, changes)) return std::nullopt;
    if (roots_relisted && !roots_in_order(base, stage)) return std::nullopt;
    const ChildListChanges lists(base, stage);
    if (!add_arc_readers(base, stage, lists, changes)) return std::nullopt;
    // A root prim's subtree is read whole anyway.
    for (const usd::SdfPath& top : changes.fresh) {
        if (top.GetParentPath().IsAbsoluteRootPath()) return std::nullopt;
    }
    restate_kept_lists(lists, changes);
    keep_topmost(changes);
    return changes;
}

std::map<StableAssetId, std::string> mesh_recipe_fingerprints(const SourceScene& scene,
                                                              const std::map<StableAssetId, std::string>* read) {
    std::map<StableAssetId, std::string> fingerprints;
    for (const auto& [id, asset] : scene.assets) {
        if (!asset.active || asset.kind != AssetKind::mesh) continue;
        if (read != nullptr) {
            if (const auto found = read->find(id); found != read->end()) {
                fingerprints.emplace(id, found->second);
                continue;
            }
        }
        fingerprints.emplace(id, mesh_cooked_state(asset, mesh_asset_source_fingerprint(asset)));
    }
    return fingerprints;
}

std::optional<std::vector<StableAssetId>> moved_mesh_recipes(const std::map<StableAssetId, std::string>& before,
                                                             const std::map<StableAssetId, std::string>& now) {
    if (before.size() != now.size()) return std::nullopt;
    std::vector<StableAssetId> moved;
    for (auto was = before.begin(), is = now.begin(); was != before.end(); ++was, ++is) {
        if (was->first != is->first) return std::nullopt;
        if (was->second != is->second) moved.push_back(is->first);
    }
    return moved;
}

namespace {

// The subtree a prim's record is read again with: its own, or that of the
// outermost instance above it, whose prims a walk reads as proxies of its
// prototype's.
usd::SdfPath instance_reach(const usd::UsdStageRefPtr& stage, const usd::SdfPath& path) {
    usd::SdfPath reach = path;
    for (usd::SdfPath walk = path.GetParentPath(); !walk.IsEmpty() && !walk.IsAbsoluteRootPath();
         walk = walk.GetParentPath()) {
        if (const usd::UsdPrim prim = stage->GetPrimAtPath(walk); prim && prim.IsInstance()) reach = walk;
    }
    return reach;
}

}  // namespace

std::optional<std::vector<StableAssetId>> files_changed_on_disk(
    const StageReportBase& base, const std::vector<std::pair<usd::SdfLayerHandle, std::uint64_t>>& layers,
    const std::map<std::string, std::string>& now, const std::vector<StableAssetId>& moved_meshes) {
    std::set<std::string> changed;
    for (const auto& [path, fingerprint] : now) {
        const auto found = base.fingerprints.find(path);
        if (found == base.fingerprints.end()) return std::nullopt;
        // A file that went or came changes where a path resolves, and a
        // material names an image only when the image is there.
        if (found->second.empty() != fingerprint.empty()) return std::nullopt;
        if (found->second != fingerprint) changed.insert(path);
    }
    std::vector<StableAssetId> scripts;
    if (changed.empty()) return scripts;
    for (const auto& [layer, count] : layers) {
        if (layer && !layer->GetRealPath().empty()) {
            changed.erase(std::filesystem::path(layer->GetRealPath()).lexically_normal().string());
        }
    }
    if (changed.empty()) return scripts;
    for (const auto& [id, asset] : base.scene.assets) {
        if (!asset.active || !changed.contains(asset_source_path(asset))) continue;
        switch (asset.kind) {
            // The report holds nothing of an image's, a sound's or a font's
            // bytes: their records' cache keys, made anew each report, take
            // the file's new fingerprint.
            case AssetKind::texture:
            case AssetKind::sound:
            case AssetKind::font: break;
            case AssetKind::script: scripts.push_back(id); break;
            // A mesh file is part of the mesh's recipe, read again when it
            // moved (refresh_mesh_recipes).
            case AssetKind::mesh:
                if (std::find(moved_meshes.begin(), moved_meshes.end(), id) == moved_meshes.end()) {
                    return std::nullopt;
                }
                break;
            default: return std::nullopt;
        }
    }
    return scripts;
}

bool read_scripts_again(const StageReportBase& base, const usd::UsdStageRefPtr& stage,
                        const std::vector<StableAssetId>& ids, const std::filesystem::path& scope,
                        ScriptPropertyTable& scripts, ReportChanges& changes) {
    if (ids.empty()) return true;
    std::set<std::string> reread;
    for (const StableAssetId id : ids) {
        const SourceAsset& script = *base.scene.find_asset(id);
        // A load lists what the literals name before it finishes the assets,
        // from fewer of them than the scene holds now: a list that differs
        // here may not differ there, and only a whole read tells.
        if (script_asset_dependencies(base.scene, script, scope) != script.dependencies) return false;
        std::vector<JsonProperty> properties = script_asset_properties(script, scope);
        if (scripts[script.name] != properties) {
            scripts[script.name] = std::move(properties);
            reread.insert(script.name);
        }
    }
    if (reread.empty()) return true;
    for (const std::string& module : reread) {
        for (const std::string& entity : base.script_users.users(module)) {
            const usd::SdfPath path(entity);
            if (path.IsEmpty() || !path.IsPrimPath()) return false;
            const usd::SdfPath reach = instance_reach(stage, path);
            if (reach.GetParentPath().IsAbsoluteRootPath()) return false;
            changes.fresh.insert(reach);
        }
    }
    keep_topmost(changes);
    return !subtrees_past_a_whole_read(base, changes);
}

void widen_to_assets(const StageReportBase& base, ReportChanges& changes) {
    std::set<usd::SdfPath> widened;
    for (const usd::SdfPath& top : changes.fresh) {
        const std::string text = top.GetString();
        std::string reach = text;
        for (const auto& [id, asset] : base.scene.assets) {
            if (!asset.path.empty() && asset.path.size() < reach.size() && path_at_or_below(text, asset.path)) {
                reach = asset.path;
            }
        }
        widened.insert(usd::SdfPath(reach));
    }
    changes.fresh = std::move(widened);
    keep_topmost(changes);
}

bool refresh_report_scene(StageReportBase& base, const ReportChanges& changes,
                          std::map<StableAssetId, std::string>& mesh_states) {
    if (changes.fresh.empty()) return true;
    std::vector<std::string> tops;
    for (const usd::SdfPath& top : changes.fresh) tops.push_back(top.GetString());
    // The tops are apart from each other: no entity is listed twice.
    std::vector<std::string> before;
    for (const std::string& top : tops) {
        each_at_or_below(base.entity_paths, top, [&](auto entity) { before.push_back(*entity); });
    }
    std::vector<StableEntityId> changed;
    SubtreeAssets assets;
    if (!refresh_source_subtrees(base.scene, base.scene_path, tops, before, changed, assets)) return false;
    mesh_states = std::move(assets.mesh_states);
    for (const std::string& path : before) {
        base.entity_paths.erase(path);
        base.script_users.forget(path);
    }
    for (const StableEntityId id : changed) {
        if (const SourceEntity* entity = base.scene.find(id)) {
            base.entity_paths.insert(entity->path);
            base.script_users.forget(entity->path);
            base.script_users.add(*entity);
        }
    }
    // The form a load without cooking reads, as the whole report's load.
    forget_cooked_payloads(base.scene, assets.cooked, assets.read);
    return true;
}

bool report_prims_from_changes(const StageReportBase& base, const usd::UsdStageRefPtr& stage,
                               const ReportChanges& changes, const ScriptPropertyTable& scripts, std::ostream& err,
                               StageReportParts& parts, StageBindings& read_again) {
    if (!base.parts) return false;
    return Rebuild(base, stage, changes, scripts, err, parts, read_again).run();
}

}  // namespace tovel
