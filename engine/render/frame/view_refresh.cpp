/*
 * Answers both questions from flags and container emptiness alone, changing nothing; the answers
 * are independent, so a dirty view with an inactive world can satisfy both.
 */
#include "engine/render/frame/view_refresh.hpp"

#include "engine/render/state/runtime_app_state.hpp"

namespace tovel::runtime {

bool view_motion_locked(const RuntimeAppState& state) {
    return state.simulation_input_pending || state.view_state_dirty || !state.pending_material_preview_keys.empty() ||
           !state.interaction.visual_transform_smoothing.empty();
}

bool view_static_locked(const RuntimeAppState& state, bool world_active) {
    return !world_active && state.interaction.active_previews.empty();
}

} // namespace tovel::runtime
