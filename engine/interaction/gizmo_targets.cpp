/*
 * Narrows the selection step by step: ids the registry still holds, then those without a selected
 * ancestor, then those that yield a target. The first target lends the result its id, path, local
 * transform, rotation and scale; further targets just shift the pivot and world translation to
 * their mean. Resolving the primary path writes the id back into the interaction state, so the
 * selection functions need a mutable state.
 */
#include "engine/interaction/gizmo_targets.hpp"

#include "engine/interaction/transform_composition.hpp"

#include <algorithm>

namespace tovel::runtime {

namespace {

bool listed(const std::vector<StableEntityId>& ids, StableEntityId id) {
    return std::find(ids.begin(), ids.end(), id) != ids.end();
}

}  // namespace

std::vector<StableEntityId> selected_transform_ids_locked(RuntimeAppState& state) {
    InteractionState& interaction = state.interaction;
    const RuntimeRegistry& registry = state.world.entity_registry;
    // The path outranks the stored id. If it no longer resolves, the old id stays and has to pass
    // the registry test below.
    if (!interaction.primary_selection_path.empty()) {
        if (const auto resolved = registry.entity_id_for_path(interaction.primary_selection_path)) {
            interaction.primary_selection_id = *resolved;
        }
    }
    std::vector<StableEntityId> ids;
    if (interaction.primary_selection_id && registry.contains(*interaction.primary_selection_id)) {
        ids.push_back(*interaction.primary_selection_id);
    }
    for (const StableEntityId id : interaction.selected_entity_ids) {
        if (registry.contains(id) && !listed(ids, id)) ids.push_back(id);
    }
    return ids;
}

std::vector<StableEntityId> top_level_selected_transform_ids_locked(RuntimeAppState& state) {
    const std::vector<StableEntityId> ids = selected_transform_ids_locked(state);
    const RuntimeRegistry& registry = state.world.entity_registry;
    std::vector<StableEntityId> top;
    for (const StableEntityId id : ids) {
        bool under_selected = false;
        std::optional<StableEntityId> ancestor = registry.parent(id);
        // The level limit ends the walk even if the parent links form a loop. With A and its
        // grandchild C selected, C meets A on the second step and is dropped, though the entity
        // between them is not selected.
        for (int level = 0; level < 32 && ancestor && !under_selected; ++level) {
            under_selected = listed(ids, *ancestor);
            ancestor = registry.parent(*ancestor);
        }
        if (!under_selected) top.push_back(id);
    }
    return top;
}

std::optional<GizmoTarget> gizmo_target_for_id_locked(const RuntimeAppState& state, StableEntityId id) {
    const RuntimeRegistry& registry = state.world.entity_registry;
    if (const auto mesh = registry.mesh_asset(id); mesh && mesh->asset_path.rfind("tovel-store://", 0) == 0) {
        return std::nullopt;
    }
    const auto authored = registry.transform(id);
    if (!authored) return std::nullopt;
    GizmoTarget target;
    target.id = id;
    target.entity_path = registry.entity_path(id).value_or(std::string{});
    target.local_transform = local_base_transform_locked(state, id, true).value_or(*authored);
    target.world_transform = authored_world_transform_locked(state, id, true).value_or(*authored);
    target.local_translation = target.local_transform.translation;
    target.pivot = target.world_transform.translation;
    return target;
}

std::optional<GizmoTarget> selected_gizmo_target_locked(RuntimeAppState& state) {
    std::vector<GizmoTarget> targets;
    for (const StableEntityId id : top_level_selected_transform_ids_locked(state)) {
        if (auto target = gizmo_target_for_id_locked(state, id)) targets.push_back(std::move(*target));
    }
    if (!targets.empty()) {
        GizmoTarget combined = targets.front();
        if (targets.size() > 1) {
            // Entities at x = 0, 4 and 8 give a pivot at x = 4, while local_translation remains
            // that of the first entity.
            Vec3 mean{0.0f, 0.0f, 0.0f};
            for (const GizmoTarget& target : targets) {
                for (int i = 0; i < 3; ++i) mean[i] += target.world_transform.translation[i];
            }
            for (float& v : mean) v /= static_cast<float>(targets.size());
            combined.pivot = mean;
            combined.world_transform.translation = mean;
        }
        return combined;
    }
    // Reached when no top-level entity gave a target. A primary entity under a selected store mesh
    // is one case: it was dropped as a descendant and its ancestor yields nothing, so it is tried
    // here directly.
    InteractionState& interaction = state.interaction;
    if (!interaction.primary_selection_path.empty()) {
        if (const auto resolved = state.world.entity_registry.entity_id_for_path(interaction.primary_selection_path)) {
            interaction.primary_selection_id = *resolved;
            return gizmo_target_for_id_locked(state, *resolved);
        }
    }
    if (interaction.primary_selection_id) return gizmo_target_for_id_locked(state, *interaction.primary_selection_id);
    return std::nullopt;
}

}  // namespace tovel::runtime
