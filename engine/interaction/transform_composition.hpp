#pragma once

// The transform arithmetic shared by previews, live edits and the view state:
// authored world transforms with or without previews, the preview an entity
// shows and its eased value, the delta a previewed ancestor lays on its
// descendants, inherited UV animation and the visual smoothing pass.
// Functions named _locked need the state mutex.

#include "engine/core/scene/component_payloads.hpp"
#include "engine/render/state/interaction_state.hpp"
#include "engine/world/runtime_components.hpp"

#include <optional>
#include <string>

namespace tovel::runtime {

struct RuntimeAppState;

// Ancestor walks stop after the entity and 32 ancestors.
inline constexpr int kPreviewAncestorWalk = 33;

[[nodiscard]] std::optional<Transform> local_base_transform_locked(const RuntimeAppState& state, StableEntityId entity,
                                                                   bool with_preview);
// Composed from the root down; a parent without a base transform is skipped and
// ancestors above the 32nd are not consulted.
[[nodiscard]] std::optional<Transform> authored_world_transform_locked(const RuntimeAppState& state,
                                                                       StableEntityId entity, bool with_preview,
                                                                       int depth = 0);
// The previewed local transform the entity shows now, if any preview of a
// revision not newer than the view's applies to it.
[[nodiscard]] std::optional<Transform> preview_local_transform_locked(const RuntimeAppState& state,
                                                                      StableEntityId entity);
[[nodiscard]] bool active_drag_session_locked(const RuntimeAppState& state, const std::string& session);
// True when the entity has an active preview shown at the current view revision.
[[nodiscard]] bool entity_has_shown_preview_locked(const RuntimeAppState& state, StableEntityId entity);
// The entity or the nearest of its ancestors (within the walk) with a shown preview.
[[nodiscard]] std::optional<StableEntityId> previewed_self_or_ancestor_locked(const RuntimeAppState& state,
                                                                              StableEntityId entity);

// Linear in time from start to target over the preview's duration.
[[nodiscard]] Transform displayed_preview_transform(const ActivePreview& preview, SteadyTime now);

// Moves a shown pose by the difference between an authored transform and its preview.
void apply_authoring_preview_delta(Vec3& position, Quat& rotation, Vec3& scale, const Transform& base,
                                   const Transform& previewed);

[[nodiscard]] const RuntimeUvAnimation* inherited_uv_animation_locked(const RuntimeAppState& state,
                                                                      StableEntityId entity);

// Eases the view records of entities a live edit moved; drops finished entries.
void apply_visual_transform_smoothing_locked(RuntimeAppState& state);

// The smoothing of a frame: the last frame delta clamped to [8, 20] ms.
[[nodiscard]] std::chrono::nanoseconds visual_smoothing_duration(float frame_seconds);

// Whether smoothing runs at all: tool mode with the simulation stopped, or a
// playing simulation that does not take authoring previews.
[[nodiscard]] bool visual_smoothing_allowed_locked(const RuntimeAppState& state);

}  // namespace tovel::runtime
