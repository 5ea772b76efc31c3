#pragma once

// What the frame's view refresh does after the world tick. The view state is
// rebuilt while it moves; otherwise the world's transforms are copied into
// the existing records, unless nothing can have moved them. Without a world
// tick (the editor's usual case) these are the only places where an eased
// live edit or an authoring preview reaches the drawn records. Callers hold
// the state mutex.

namespace tovel::runtime {

struct RuntimeAppState;

// A rebuild is due: the view is marked dirty, input is pending, a material's
// previewed value changed, or a live edit is still easing from the pose
// shown before it.
[[nodiscard]] bool view_motion_locked(const RuntimeAppState& state);

// Nothing moves: the world is not active and no authoring preview (the
// local gizmo drag, a finished drag waiting for its commit, another client's
// drag) lies on top of the world's transforms.
[[nodiscard]] bool view_static_locked(const RuntimeAppState& state, bool world_active);

} // namespace tovel::runtime
