#pragma once

// The host's switches between play and tool mode, editing on or off, the
// transform gizmo's tool and space, snapping and debug drawing. A switch that
// can interrupt a gizmo drag first brings the drag to a clean end.

#include "engine/render/state/interaction_state.hpp"

#include <string>

namespace tovel::runtime {

struct RuntimeAppState;

void varev_renderer_set_tool_mode(bool on);
void varev_renderer_set_editing_enabled(bool on);
void varev_renderer_set_transform_tool(std::uint32_t tool, std::uint32_t space);
void varev_renderer_set_rigid_body_debug(bool on);
void varev_renderer_set_viewport_grid(bool on);
void varev_renderer_set_snap_settings(const VarevSnapSettings& settings);
void varev_renderer_set_rigid_body_debug_path(const std::string& path, bool on);

// Ends an active drag: its previews and suspensions go.
void end_active_drag_locked(RuntimeAppState& state);
// No drag, no hover; the free-camera drag and the view gizmo hover only when asked.
void reset_drag_state_locked(RuntimeAppState& state, bool free_camera_drag, bool view_gizmo_hover);

}  // namespace tovel::runtime
