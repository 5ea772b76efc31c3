/*
 * Applies the host's editing switches to the shared renderer state, holding its mutex while a
 * setter reads or writes it. Changes of tool mode, editing or transform tool follow one order: end
 * the running gizmo drag, store the new value, then reset the drag fields. The debug, grid and
 * snap setters only store their value and leave a drag alone. The two helpers ending in _locked
 * take no lock themselves, so their caller must already hold it.
 */
#include "engine/interaction/editing_tools.hpp"

#include "engine/interaction/gizmo_submission.hpp"
#include "engine/interaction/preview_bookkeeping.hpp"
#include "engine/render/state/renderer_switches.hpp"
#include "engine/render/state/runtime_app_state.hpp"

#include <iostream>

namespace tovel::runtime {

namespace {

void log_switch(const RuntimeAppState& state, const char* what, bool on) {
    if (!runtime_logs_enabled()) return;
    std::cout << "Varev renderer [" + state.client_id + "] " + what + (on ? " on" : " off") + "\n" << std::flush;
}

}  // namespace

// Must run before reset_drag_state_locked, which clears the flag tested here; in the reverse order
// the drag's preview state would stay behind.
void end_active_drag_locked(RuntimeAppState& state) {
    if (state.interaction.gizmo_drag_active) clear_active_drag_preview_state_locked(state);
}

// Only overwrites fields and clears no preview state. An axis or button of -1 means none.
void reset_drag_state_locked(RuntimeAppState& state, bool free_camera_drag, bool view_gizmo_hover) {
    InteractionState& interaction = state.interaction;
    interaction.gizmo_drag_active = false;
    interaction.gizmo_hover_axis = -1;
    interaction.gizmo_drag_axis = -1;
    interaction.gizmo_drag_targets.clear();
    interaction.gizmo_drag_session_id.clear();
    if (free_camera_drag) {
        interaction.camera_drag_active = false;
        state.camera_drag_button = -1;
    }
    if (view_gizmo_hover) interaction.view_gizmo_hover_endpoint = -1;
}

void varev_renderer_set_tool_mode(bool on) {
    RuntimeAppState& state = renderer_state();
    std::lock_guard lock(state.mutex);
    // Repeating the current mode returns here, so it interrupts neither a drag nor a camera
    // animation.
    if (state.tool_mode == on) return;
    end_active_drag_locked(state);
    state.camera_animation_active = false;
    state.camera_animation_elapsed = 0.0f;
    state.tool_mode = on;
    // A player switched to tool mode sends its commits too.
    if (on) start_gizmo_submit_workers();
    // An editing host keeps showing other editors' previews out of tool mode.
    if (!on && !state.interaction.editing_host) clear_all_preview_state_locked(state);
    reset_drag_state_locked(state, true, true);
    log_switch(state, "tool mode", on);
}

void varev_renderer_set_editing_enabled(bool on) {
    RuntimeAppState& state = renderer_state();
    std::lock_guard lock(state.mutex);
    if (state.interaction.editing_enabled == on) return;
    end_active_drag_locked(state);
    state.interaction.editing_enabled = on;
    // With both flags false, a free-camera drag and the view gizmo hover survive the editing
    // switch.
    reset_drag_state_locked(state, false, false);
    log_switch(state, "editing", on);
}

void varev_renderer_set_transform_tool(std::uint32_t tool, std::uint32_t space) {
    RuntimeAppState& state = renderer_state();
    std::lock_guard lock(state.mutex);
    // There is no comparison with the current values, so choosing the same tool and space again
    // also ends a drag.
    end_active_drag_locked(state);
    state.interaction.transform_tool = static_cast<VarevTransformTool>(tool);
    state.interaction.transform_space = static_cast<VarevTransformSpace>(space);
    reset_drag_state_locked(state, false, true);
}

void varev_renderer_set_rigid_body_debug(bool on) {
    RuntimeAppState& state = renderer_state();
    std::lock_guard lock(state.mutex);
    state.interaction.show_rigid_body_shapes = on;
}

void varev_renderer_set_viewport_grid(bool on) {
    RuntimeAppState& state = renderer_state();
    std::lock_guard lock(state.mutex);
    state.interaction.show_viewport_grid = on;
}

void varev_renderer_set_snap_settings(const VarevSnapSettings& settings) {
    RuntimeAppState& state = renderer_state();
    std::lock_guard lock(state.mutex);
    state.interaction.snap_settings = settings;
}

void varev_renderer_set_rigid_body_debug_path(const std::string& path, bool on) {
    // An empty path is ignored before the lock is taken.
    if (path.empty()) return;
    RuntimeAppState& state = renderer_state();
    std::lock_guard lock(state.mutex);
    if (on) {
        state.interaction.rigid_body_debug_paths.insert(path);
    } else {
        state.interaction.rigid_body_debug_paths.erase(path);
    }
}

}  // namespace tovel::runtime
