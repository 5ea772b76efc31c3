/*
 * Decides which entities are selected and keeps that choice valid while the world changes. Host
 * paths are looked up in the entity registry and wait as pending until all resolve; a pick that
 * changes the selection sets the ids at once and drops the waiting paths.
 * reconcile_selection_locked then retries pending paths, finds the primary again by its path and
 * drops ids the registry no longer holds. Remote selections and comment anchors are filtered into
 * bounded lists before the lock is taken, then stored whole.
 */
#include "engine/interaction/selection_state.hpp"

#include "engine/interaction/editing_tools.hpp"
#include "engine/render/state/timed_state_lock.hpp"

#include <algorithm>

namespace tovel::runtime {

namespace {

bool contains(const std::vector<StableEntityId>& ids, StableEntityId id) {
    return std::find(ids.begin(), ids.end(), id) != ids.end();
}

void clear_selection(InteractionState& interaction) {
    interaction.pending_selection_paths.clear();
    interaction.selected_entity_ids.clear();
    interaction.primary_selection_id.reset();
    interaction.primary_selection_path.clear();
}

// Leaves selected_entity_ids alone, so the caller must see that the id is in that list. The path
// is stored beside the id because reconciling uses it to find the entity again under a new id.
void make_primary(RuntimeAppState& state, StableEntityId id, std::string path) {
    state.interaction.primary_selection_id = id;
    state.interaction.primary_selection_path = std::move(path);
}

}  // namespace

// All or nothing: one unresolved path leaves the current ids and primary untouched and parks the
// whole list. Empty strings and repeats are dropped first, keeping the given order, since the
// first path becomes the primary.
bool apply_selection_paths_locked(RuntimeAppState& state, const std::vector<std::string>& given) {
    InteractionState& interaction = state.interaction;
    std::vector<std::string> paths;
    for (const std::string& path : given) {
        if (!path.empty() && std::find(paths.begin(), paths.end(), path) == paths.end()) paths.push_back(path);
    }
    // An empty request is a real choice of nothing: it also cancels paths still waiting and counts
    // as applied.
    if (paths.empty()) {
        clear_selection(interaction);
        return true;
    }
    std::vector<StableEntityId> ids;
    for (const std::string& path : paths) {
        const auto id = state.world.entity_registry.entity_id_for_path(path);
        if (!id) {
            // Kept until every path has an entity; the selection stays as it was.
            interaction.pending_selection_paths = paths;
            return false;
        }
        // Distinct paths do not prove distinct ids, so the ids are checked for repeats as well.
        if (!contains(ids, *id)) ids.push_back(*id);
    }
    interaction.pending_selection_paths.clear();
    interaction.selected_entity_ids = ids;
    // The two fronts belong together: the first path's id is the first one pushed, and later
    // repeats are skipped.
    make_primary(state, ids.front(), paths.front());
    return true;
}

void varev_renderer_set_selection_paths(const std::vector<std::string>& paths) {
    RuntimeAppState& state = renderer_state();
    TimedStateLock lock("selection-paths");
    // A selection that waits leaves the old one standing in; when the old
    // one's entities are gone already (a delete that came first), it goes
    // now, as it would had they gone after.
    if (!apply_selection_paths_locked(state, paths)) reconcile_selection_locked(state);
    end_pointer_press_locked(state);
    state.interaction.gizmo_hover_axis = -1;
}

void varev_renderer_set_instanced_prim_paths(const std::vector<std::string>& paths) {
    RuntimeAppState& state = renderer_state();
    TimedStateLock lock("instanced-prim-paths");
    state.instanced_prim_paths.clear();
    for (const std::string& path : paths) {
        if (!path.empty()) state.instanced_prim_paths.insert(path);
    }
}

// Gathers paths by colour, in order of first appearance. Colours must match exactly, and a path
// chosen in two colours appears in both groups.
std::vector<RemoteSelectionGroup> remote_selection_groups(const std::vector<VarevRemoteSelection>& selections) {
    std::vector<RemoteSelectionGroup> groups;
    for (const VarevRemoteSelection& selection : selections) {
        if (selection.entity_path.empty()) continue;
        auto group = std::find_if(groups.begin(), groups.end(),
                                  [&](const RemoteSelectionGroup& g) { return g.color == selection.color; });
        if (group == groups.end()) {
            // A ninth colour is skipped rather than ending the loop, because later entries may
            // still belong to one of the eight existing groups.
            if (groups.size() == 8) continue;
            groups.push_back({{}, selection.color});
            // The push may reallocate the vector and invalidate the iterator, so it is taken
            // again.
            group = groups.end() - 1;
        }
        auto& paths = group->entity_paths;
        if (std::find(paths.begin(), paths.end(), selection.entity_path) == paths.end()) {
            paths.push_back(selection.entity_path);
        }
    }
    return groups;
}

void varev_renderer_set_remote_selections(const std::vector<VarevRemoteSelection>& selections) {
    std::vector<RemoteSelectionGroup> groups = remote_selection_groups(selections);
    RuntimeAppState& state = renderer_state();
    TimedStateLock lock("remote-selections");
    state.interaction.remote_selection_groups = std::move(groups);
}

std::vector<ReviewCommentAnchor> review_comment_anchors(const std::vector<VarevReviewCommentAnchor>& anchors) {
    std::vector<ReviewCommentAnchor> stored;
    for (const VarevReviewCommentAnchor& anchor : anchors) {
        // Unlike the colour limit above, a full list can end the loop: no later anchor could be
        // added to it.
        if (stored.size() == 64) break;
        if (anchor.entity_path.empty()) continue;
        if (std::any_of(stored.begin(), stored.end(),
                        [&](const ReviewCommentAnchor& a) { return a.entity_path == anchor.entity_path; })) {
            continue;
        }
        // The first anchor for a path wins with its own count and flag; counts of later repeats
        // are not added. A negative count is stored as 0.
        stored.push_back({anchor.entity_path, std::max(anchor.count, 0), anchor.active});
    }
    return stored;
}

void varev_renderer_set_review_comment_anchors(const std::vector<VarevReviewCommentAnchor>& anchors) {
    std::vector<ReviewCommentAnchor> stored = review_comment_anchors(anchors);
    RuntimeAppState& state = renderer_state();
    TimedStateLock lock("review-comment-anchors");
    state.review_comment_anchors = std::move(stored);
    state.review_markers_built_ns = 0;
}

std::vector<std::string> selected_entity_paths_locked(const RuntimeAppState& state) {
    std::vector<std::string> paths;
    for (const StableEntityId id : state.interaction.selected_entity_ids) {
        const auto path = state.world.entity_registry.entity_path(id);
        if (path && !path->empty() && std::find(paths.begin(), paths.end(), *path) == paths.end()) {
            paths.push_back(*path);
        }
    }
    // When no selected id yields a path, the primary path is still reported, so a primary whose
    // entity is gone for the moment does not look like an empty selection.
    if (paths.empty() && !state.interaction.primary_selection_path.empty()) {
        paths.push_back(state.interaction.primary_selection_path);
    }
    return paths;
}

GpuPickTarget resolve_instanced_pick_target_locked(const RuntimeAppState& state, const RenderItem& item) {
    GpuPickTarget target{item.entity_id, item.entity_path};
    const std::string& path = item.entity_path;
    if (state.instanced_prim_paths.empty() || path.empty()) return target;
    // Prefixes from the shortest: up to each '/' after the leading character, then the whole path.
    for (std::size_t end = path.find('/', 1);; end = path.find('/', end + 1)) {
        const std::string prefix = end == std::string::npos ? path : path.substr(0, end);
        if (state.instanced_prim_paths.contains(prefix)) {
            // A listed prefix without an entity does not end the search; a deeper listed prefix
            // may still match.
            if (const auto id = state.world.entity_registry.entity_id_for_path(prefix)) return {*id, prefix};
        }
        if (end == std::string::npos) break;
    }
    return target;
}

void apply_click_selection_locked(RuntimeAppState& state, const GpuPickTarget& target, bool additive) {
    InteractionState& interaction = state.interaction;
    // Paths still waiting must go, or the next reconcile could resolve them and overwrite this
    // click.
    interaction.pending_selection_paths.clear();
    if (!additive) {
        interaction.selected_entity_ids = {target.entity_id};
        make_primary(state, target.entity_id, target.entity_path);
        return;
    }
    auto& ids = interaction.selected_entity_ids;
    // An additive click on a selected entity removes it, and the primary becomes the first id
    // left, even if another one was removed. With ids 4, 7, 9 and primary 7, clicking 9 leaves 4,
    // 7 and makes 4 primary.
    if (const auto found = std::find(ids.begin(), ids.end(), target.entity_id); found != ids.end()) {
        ids.erase(found);
        if (ids.empty()) {
            interaction.primary_selection_id.reset();
            interaction.primary_selection_path.clear();
        } else {
            make_primary(state, ids.front(), state.world.entity_registry.entity_path(ids.front()).value_or(std::string{}));
        }
        return;
    }
    // The newly clicked entity goes to the front, where the removal branch above looks for the
    // next primary.
    ids.insert(ids.begin(), target.entity_id);
    make_primary(state, target.entity_id, target.entity_path);
}

bool apply_empty_click_selection_locked(RuntimeAppState& state, bool additive) {
    if (additive) return false;
    clear_selection(state.interaction);
    return true;
}

// Additive boxes only add; unlike an additive click they never toggle an entity off. With ids 4, 7
// selected, a box over 7, 9 gives 4, 7, 9 and makes 7 primary without moving it.
void apply_box_selection_locked(RuntimeAppState& state, const std::vector<GpuPickTarget>& targets, bool additive) {
    InteractionState& interaction = state.interaction;
    interaction.pending_selection_paths.clear();
    if (!additive) {
        interaction.selected_entity_ids.clear();
        for (const GpuPickTarget& target : targets) {
            if (!contains(interaction.selected_entity_ids, target.entity_id)) {
                interaction.selected_entity_ids.push_back(target.entity_id);
            }
        }
        if (targets.empty()) {
            interaction.primary_selection_id.reset();
            interaction.primary_selection_path.clear();
        } else {
            make_primary(state, targets.front().entity_id, targets.front().entity_path);
        }
        return;
    }
    for (const GpuPickTarget& target : targets) {
        if (!contains(interaction.selected_entity_ids, target.entity_id)) {
            interaction.selected_entity_ids.push_back(target.entity_id);
        }
    }
    if (!targets.empty()) make_primary(state, targets.front().entity_id, targets.front().entity_path);
}

// The order matters: pending paths first, as they may replace everything, then the primary's id
// from its path, then the removal of vanished ids. Only after that can the code tell whether
// anything of the old selection is left.
void reconcile_selection_locked(RuntimeAppState& state) {
    InteractionState& interaction = state.interaction;
    const RuntimeRegistry& registry = state.world.entity_registry;
    if (!interaction.pending_selection_paths.empty()) {
        // The call clears or replaces pending_selection_paths, so it gets a copy instead of a
        // reference to that field.
        const std::vector<std::string> pending = interaction.pending_selection_paths;
        (void)apply_selection_paths_locked(state, pending);
    }
    if (!interaction.primary_selection_path.empty()) {
        if (const auto resolved = registry.entity_id_for_path(interaction.primary_selection_path)) {
            // The path outranks the id: if it now leads to another entity, the old id leaves the
            // selection even when the registry still holds it. The new id is added to the list
            // further down.
            if (interaction.primary_selection_id && *interaction.primary_selection_id != *resolved) {
                std::erase(interaction.selected_entity_ids, *interaction.primary_selection_id);
            }
            interaction.primary_selection_id = *resolved;
        }
    }
    std::erase_if(interaction.selected_entity_ids, [&](StableEntityId id) { return !registry.contains(id); });
    // While the host's newer selection waits for its entities (or names a
    // prim that is no entity, as World is), the old one only stands in for
    // it. Once every entity of the stand-in is gone it is dropped whole:
    // kept by its primary path, a deleted prim brought back (an undo) would
    // come back selected although the host chose another selection since.
    const bool primary_gone = !interaction.primary_selection_id || !registry.contains(*interaction.primary_selection_id);
    if (!interaction.pending_selection_paths.empty() && interaction.selected_entity_ids.empty() && primary_gone) {
        interaction.primary_selection_id.reset();
        interaction.primary_selection_path.clear();
    }
    if (interaction.primary_selection_id) {
        const StableEntityId primary = *interaction.primary_selection_id;
        if (registry.contains(primary)) {
            // A living primary is always in the list. One that is gone but still has a path keeps
            // its id and path, so a later reconcile can select the entity again when that path
            // resolves.
            if (!contains(interaction.selected_entity_ids, primary)) {
                interaction.selected_entity_ids.insert(interaction.selected_entity_ids.begin(), primary);
            }
        } else if (interaction.primary_selection_path.empty()) {
            interaction.primary_selection_id.reset();
        }
    }
}

}  // namespace tovel::runtime
