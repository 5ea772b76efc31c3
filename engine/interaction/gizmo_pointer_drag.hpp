#pragma once

// A transform-gizmo drag driven by the pointer: its start captures the
// targets and opens a preview session, each motion moves the entities
// locally and produces throttled server previews and live commit reports,
// the release produces the final commits. The _locked steps run under the
// state mutex and return what must be sent once it is released.

#include "engine/interaction/gizmo_submission.hpp"
#include "engine/render/state/runtime_app_state.hpp"

#include <array>
#include <optional>
#include <vector>

namespace tovel::runtime {

struct GizmoDragOutput {
    std::optional<AuthoringPreviewPatch> preview;  // the multi-entity patch for the server
    std::vector<GizmoSubmitRequest> commits;       // live or final
};

// No probe pending, no hit, the normal straight up.
void reset_surface_probe_state(InteractionState& interaction);

// The drag's targets: the gizmo target's entity with `session`, then the
// other top-level selected entities with `session`-k (k counting every id walked).
[[nodiscard]] std::vector<GizmoDragTarget> selected_drag_targets_locked(RuntimeAppState& state,
                                                                        const GizmoTarget& target,
                                                                        const std::string& session);

[[nodiscard]] GizmoDragOutput start_gizmo_drag_locked(RuntimeAppState& state, std::int32_t axis,
                                                      const GizmoTarget& target, bool duplicate);
[[nodiscard]] GizmoDragOutput move_gizmo_drag_locked(RuntimeAppState& state, std::array<float, 2> pointer);
[[nodiscard]] GizmoDragOutput end_gizmo_drag_locked(RuntimeAppState& state, std::array<float, 2> pointer);

// State mutex not held: the preview first, then the commit reports.
void send_gizmo_drag_output(const GizmoDragOutput& output);

}  // namespace tovel::runtime
