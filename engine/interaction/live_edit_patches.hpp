#pragma once

// Live edit patches: one authored change of the running scene, applied only
// when its base revision matches the world's, after which the renderer tables
// that depend on the changed assets and entities are brought in line. A
// patch that does not fit shows "Out of sync"; on the runtime stream the
// false result then makes the stream resynchronise.

#include "engine/core/scene/cooked_scene.hpp"
#include "engine/world/runtime_components.hpp"

#include <cstddef>
#include <cstdint>
#include <optional>

namespace tovel::runtime {

struct RuntimeAppState;

// Host entry, any thread. False for null or empty bytes, for bytes that do not
// decode ("Patch decode failed: " and the decoder's text) and for a patch that
// does not fit the loaded revision.
bool varev_renderer_apply_patch_bytes(const std::uint8_t* data, std::size_t size);

// State mutex held. True when the world took the patch.
bool apply_live_edit_patch_locked(RuntimeAppState& state, const LiveEditPatch& patch);

// The patch moves an entity the local drag holds: the local gizmo dragging it,
// or a held preview of the runtime's own finished drag. Such a patch starts
// no smoothing.
[[nodiscard]] bool patch_replaces_active_drag_transform_locked(const RuntimeAppState& state,
                                                               const LiveEditPatch& patch);

// The entity's RuntimeTransform; none when the entity or the component is missing.
[[nodiscard]] std::optional<RuntimeTransform> runtime_transform_component_locked(const RuntimeAppState& state,
                                                                                 StableEntityId entity);

}  // namespace tovel::runtime
