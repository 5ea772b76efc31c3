#include "engine/render/frame/frame_continuation.hpp"

#include "engine/assets/decode_workers.hpp"
#include "engine/assets/mesh_cache.hpp"
#include "engine/assets/texture_requests.hpp"
#include "engine/render/frame/frame_view.hpp"
#include "engine/render/frame/world_tick_stage.hpp"
#include "engine/render/geometry/dynamic_geometry.hpp"
#include "engine/render/state/runtime_app_state.hpp"

#include <algorithm>
#include <unordered_set>

namespace tovel::runtime {

namespace {

bool remote_preview_easing(const RuntimeAppState& state) {
    const SteadyTime now = state.interaction.now();
    return std::any_of(state.interaction.active_previews.begin(), state.interaction.active_previews.end(),
                       [&](const auto& entry) {
                           const ActivePreview& p = entry.second;
                           return p.remote && p.duration_ns > 0 &&
                                  now < p.start_time + std::chrono::nanoseconds(p.duration_ns);
                       });
}

// An item drawn as the pulsing placeholder shell: a mesh whose geometry is
// neither resident nor ready, and still may come (a mesh whose load failed
// is drawn still and asks for no frames).
bool placeholder_shown(const FrameView& view) {
    std::unordered_set<const RenderItem*> resident;
    for (const RetainedMeshDrawSubmission& s : view.retained_submissions) resident.insert(s.item);
    return std::any_of(view.render_items.begin(), view.render_items.end(), [&](const RenderItem& item) {
        if (item.mesh_unavailable) return false;
        if (resident.contains(&item) || !item_uses_dynamic_geometry(item, false)) return false;
        return item.mesh_geometry ? !item.mesh_geometry_ready : true;
    });
}

bool content_loading(const FrameView& view) {
    const DecodeWorkerPool::Counts decodes = decode_worker_pool().counts();
    if (decodes.pending_meshes + decodes.pending_textures + decodes.completed_meshes + decodes.completed_textures > 0) {
        return true;
    }
    const TextureResidency& textures = texture_residency();
    if (!textures.pending_fetches.empty() || !textures.pending_uploads.empty()) return true;
    // Decoded meshes past this frame's upload budget wait in the queue; a
    // mesh drawn only from its resident buffer shows no placeholder meanwhile.
    if (!mesh_residency().pending_retained_mesh_uploads.empty()) return true;
    return placeholder_shown(view);
}

} // namespace

bool frame_continues_locked(const RuntimeAppState& state, const FrameView& view, bool ticked) {
    const InteractionState& interaction = state.interaction;
    return ticked || world_active_locked(state) || state.simulation_input_pending || state.debug_overlay ||
           state.camera_animation_active || !interaction.visual_transform_smoothing.empty() ||
           remote_preview_easing(state) || interaction.pending_pick_request.has_value() ||
           !interaction.gpu_picks_in_flight.empty() || interaction.drop.preview.has_value() ||
           content_loading(view);
}

} // namespace tovel::runtime
