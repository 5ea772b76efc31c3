#pragma once

// The local selection, other users' selections, the instanced prim paths that
// make a click on part of an instance select the instance, and the review
// comment anchors. The host sets them; pick results change the local
// selection. Functions named _locked need the state mutex.

#include "engine/render/state/runtime_app_state.hpp"

#include <array>
#include <string>
#include <vector>

namespace tovel::runtime {

struct VarevRemoteSelection {
    std::string entity_path;
    std::array<float, 4> color{0.0f, 0.0f, 0.0f, 0.0f};
};

struct VarevReviewCommentAnchor {
    std::string entity_path;
    std::int32_t count = 0;
    bool active = false;
};

void varev_renderer_set_selection_paths(const std::vector<std::string>& paths);
void varev_renderer_set_instanced_prim_paths(const std::vector<std::string>& paths);
void varev_renderer_set_remote_selections(const std::vector<VarevRemoteSelection>& selections);
void varev_renderer_set_review_comment_anchors(const std::vector<VarevReviewCommentAnchor>& anchors);

// The selection as the host's callback receives it.
[[nodiscard]] std::vector<std::string> selected_entity_paths_locked(const RuntimeAppState& state);
// The outermost instanced prim above the item that is an entity, else the item.
[[nodiscard]] GpuPickTarget resolve_instanced_pick_target_locked(const RuntimeAppState& state,
                                                                   const RenderItem& item);
// True when the pending paths all resolved and became the selection.
bool apply_selection_paths_locked(RuntimeAppState& state, const std::vector<std::string>& paths);
void apply_click_selection_locked(RuntimeAppState& state, const GpuPickTarget& target, bool additive);
// False when nothing changed (an additive empty click).
bool apply_empty_click_selection_locked(RuntimeAppState& state, bool additive);
void apply_box_selection_locked(RuntimeAppState& state, const std::vector<GpuPickTarget>& targets, bool additive);
// The view rebuild's step: pending paths retried, vanished entities dropped.
void reconcile_selection_locked(RuntimeAppState& state);

[[nodiscard]] std::vector<RemoteSelectionGroup> remote_selection_groups(const std::vector<VarevRemoteSelection>& selections);
[[nodiscard]] std::vector<ReviewCommentAnchor> review_comment_anchors(const std::vector<VarevReviewCommentAnchor>& anchors);

}  // namespace tovel::runtime
