#pragma once

// An asset dragged over the viewport: the host's hover, commit and clear
// entries, the preview item shown where the asset would land, the
// resolution of the drop pick into the exact placement on the surface under
// the pointer, and the preview's lifetime, which the frame checks.
//
// A hover answers at once with a guess on the ground (or the plane through
// the camera target) and asks the pick pass for the surface under the
// pointer; the pick's answer arrives frames later and is what a hover at the
// same spot returns from then on. The dropped object becomes a sibling of
// the entity under the pointer.

#include "engine/interaction/gpu_picking.hpp"
#include "engine/render/state/drop_hover_state.hpp"
#include "engine/render/state/runtime_app_state.hpp"

#include <array>
#include <chrono>
#include <optional>

namespace tovel::runtime {

// A hovered preview lasts this long unless the hover is repeated; a committed
// one waits this long for the authored object.
inline constexpr std::chrono::seconds kDropPreviewHoverLifetime{5};
inline constexpr std::chrono::seconds kDropPreviewCommitLifetime{60};

// x, y in framebuffer pixels (origin top left). Target only: the placement
// without a preview.
[[nodiscard]] VarevDropPlacement varev_renderer_drop_hover(float x, float y, const VarevDropBounds& bounds,
                                                           const VarevDropAsset& asset, bool target_only);
// The drop happened: the preview stays until the authored object arrives.
void varev_renderer_commit_drop_hover();
// The drag left or was cancelled: preview, target and pending pick go.
void varev_renderer_clear_drop_hover();

[[nodiscard]] VarevDropPlacement drop_hover_locked(RuntimeAppState& state, std::array<float, 2> pointer,
                                                   const VarevDropBounds& bounds, const VarevDropAsset& asset,
                                                   bool target_only);
void commit_drop_hover_locked(RuntimeAppState& state);
void clear_drop_hover_locked(RuntimeAppState& state);

// Builds or replaces the preview at the placement's translation, given in the
// space of the hit entity's parent when there is one.
void update_drop_preview_locked(RuntimeAppState& state, const VarevDropBounds& bounds,
                                const VarevDropPlacement& placement, std::optional<StableEntityId> hit_entity,
                                const VarevDropAsset& asset);

// A finished drop pick; readbacks of older drop requests change nothing.
void resolve_drop_pick_locked(RuntimeAppState& state, const GpuPickInFlight& entry, const PickReadback& readback);

// The frame, once the view is refreshed: a committed preview whose object has
// arrived goes, an expired one goes, otherwise its mesh is looked up again.
void update_drop_preview_lifetime_locked(RuntimeAppState& state);

// Shutdown: preview, target, pending pick and the preview's mesh pin go.
void reset_drop_hover_locked(RuntimeAppState& state);

}  // namespace tovel::runtime
