/*
 * Routes pointer presses, moves and releases to the game when tool mode is off, and otherwise to
 * one editor action: view gizmo, gizmo drag, camera drag, or click and box selection. A press
 * picks the action and records it in the shared interaction state; moves and the release then
 * follow those flags, so the order of the tests decides which action wins. Selection ends in a
 * pick request left in that state rather than in an immediate answer. State changes happen under
 * the state lock, while drag output and selection reports are collected in locals and sent once it
 * is released.
 */
#include "engine/interaction/pointer_input.hpp"

#include "engine/interaction/editing_tools.hpp"
#include "engine/interaction/free_camera.hpp"
#include "engine/interaction/gizmo_hit_tests.hpp"
#include "engine/interaction/gizmo_pointer_drag.hpp"
#include "engine/interaction/gizmo_targets.hpp"
#include "engine/interaction/gpu_picking.hpp"
#include "engine/interaction/preview_bookkeeping.hpp"
#include "engine/interaction/selection_state.hpp"
#include "engine/render/state/runtime_app_state.hpp"
#include "engine/render/state/timed_state_lock.hpp"
#include "libs/base/finite_number.hpp"

#include <algorithm>
#include <cmath>

namespace tovel::runtime {

namespace {


// Leaves the pending pick and its id alone, so a click or box pick that is still waiting outlives
// the release that calls this.
void end_press(InteractionState& interaction) {
    interaction.box_select_pending = false;
    interaction.box_select_active = false;
}

// True means the press was used up by the comment pick; false lets the caller treat it as an
// ordinary press. Comment mode ends with the first pick that could be requested, and stays on when
// no request could be made.
bool comment_pick(float x, float y) {
    RuntimeAppState& state = renderer_state();
    TimedStateLock lock("runtime-comment-pick");
    // The caller saw only the atomic flag, without the lock, so the mode is tested again here
    // where it cannot change meanwhile.
    if (state.tool_mode || !state.comment_mode) return false;
    auto request = point_pick_request_locked(state, GpuPickKind::comment_placement, {x, y}, false);
    if (!request) return false;
    state.interaction.pending_pick_request = std::move(request);
    state.comment_mode = false;
    state.interaction.pointer_capture_request = false;
    comment_mode_requested.store(false);
    return true;
}

// The UI is offered a primary press first. If it takes the press, primary_down stays as it was,
// and pointer up then reports no primary release to the game for it.
void game_pointer_down(RuntimeAppState& state, float x, float y, std::int32_t button) {
    RuntimeInputState& input = state.input;
    if (button == 0) {
        state.world.prepare_ui(state.viewport_width, state.viewport_height, state.safe_area_insets);
        if (!state.world.ui_pointer_down(x, y, 0)) {
            input.primary_pressed = true;
            input.primary_down = true;
            state.interaction.pointer_capture_request = true;
        }
    } else if (button == 2) {
        input.secondary_pressed = true;
        input.secondary_down = true;
    }
    // Set even when the UI took the press, as long as the simulation is playing.
    if (state.simulation_playing) state.simulation_input_pending = true;
}

// The orbit pose that shows what the active camera shows.
FreeCameraPose pose_of_camera(const CameraView& camera) {
    const Vec3& eye = camera.position;
    const Vec3& target = camera.target;
    FreeCameraPose pose;
    pose.target = target;
    // Yaw is measured from +z towards +x. An eye 3 along x and 4 along z from its target gives
    // atan2(3, 4), about 0.64 radians, at distance 5.
    pose.yaw = std::atan2(eye[0] - target[0], eye[2] - target[2]);
    const float dx = eye[0] - target[0], dy = eye[1] - target[1], dz = eye[2] - target[2];
    // The minimum keeps the division below valid when eye and target coincide; that case gives yaw
    // 0, pitch 0 and distance 0.1. The ratio limit holds pitch within about 1.37 radians, so a
    // camera looking straight down comes out slightly tilted.
    pose.distance = std::max(std::sqrt(dx * dx + dy * dy + dz * dz), 0.1f);
    pose.pitch = std::asin(std::clamp(dy / pose.distance, -0.98f, 0.98f));
    return pose;
}

// A press on the corner view gizmo acts at once: the centre toggles the
// orthographic projection (switching the free camera on from the current
// view the first time), an axis end turns the view to look along it.
void press_view_gizmo_locked(RuntimeAppState& state, std::int32_t element) {
    InteractionState& interaction = state.interaction;
    state.camera_animation_active = false;
    state.camera_animation_elapsed = 0.0f;
    // Element 6 is the centre; the other elements are axis ends in pairs, two per axis.
    if (element == 6) {
        if (!state.free_camera_enabled) {
            state.free_camera_pose = pose_of_camera(active_camera_locked(state));
            state.free_camera_enabled = true;
        }
        interaction.free_camera_orthographic = !interaction.free_camera_orthographic;
    } else {
        // With the free camera off, the turn starts from the startup pose, not from what the
        // active camera shows.
        const FreeCameraPose start = state.free_camera_enabled ? state.free_camera_pose : startup_free_camera_pose();
        Vec3 direction{0.0f, 0.0f, 0.0f};
        // Half the element number is the axis and an odd number means its negative end. Element 3
        // gives axis 1 and -1, so the direction is (0, -1, 0), yaw is 0 and the pitch of -1.57 is
        // held at -1.45. Element 1 gives yaw -1.57 and pitch 0.
        direction[static_cast<std::size_t>(element / 2)] = element % 2 == 1 ? -1.0f : 1.0f;
        FreeCameraPose end = start;
        end.yaw = std::atan2(direction[0], direction[2]);
        end.pitch = std::clamp(std::asin(direction[1]), -1.45f, 1.45f);
        end.distance = std::clamp(start.distance, 0.08f, 200.0f);
        state.camera_animation_start_pose = start;
        state.camera_animation_end_pose = end;
        state.camera_animation_duration = 0.34f;
        state.camera_animation_active = true;
        state.free_camera_pose = start;
        // A camera drag still in progress is dropped, so later moves do not steer the camera while
        // it turns.
        interaction.camera_drag_active = false;
        state.camera_drag_button = -1;
        state.free_camera_enabled = true;
    }
    reset_drag_state_locked(state, false, false);
    reset_surface_probe_state(interaction);
    interaction.view_gizmo_hover_endpoint = element;
    end_press(interaction);
}

}  // namespace

// Changes no state, and answers false whenever tool mode is off.
bool varev_renderer_view_gizmo_hit_test(float x, float y) {
    RuntimeAppState& state = renderer_state();
    TimedStateLock lock("view-gizmo-hit-test", StateAccess::reads);
    return state.tool_mode && hit_view_gizmo_endpoint_locked(state, {finite_or_zero(x), finite_or_zero(y)}).has_value();
}

namespace {

// Tries the view gizmo, then the axes of the selection's gizmo, then the camera, then selection;
// the first that accepts the press ends the function. An axis hit without a selected target falls
// through to the later ones.
void pointer_down_locked(RuntimeAppState& state, float x, float y, std::int32_t button, std::uint32_t modifiers,
                         GizmoDragOutput& drag) {
    InteractionState& interaction = state.interaction;
    interaction.pointer = {x, y};
    interaction.pointer_modifiers = modifiers;
    if (!state.tool_mode) {
        game_pointer_down(state, x, y, button);
        return;
    }
    if (button == 0) {
        if (const auto element = hit_view_gizmo_endpoint_locked(state, {x, y})) {
            press_view_gizmo_locked(state, *element);
            return;
        }
        if (interaction.editing_enabled) {
            if (const auto axis = hit_gizmo_axis_locked(state, {x, y})) {
                if (auto target = selected_gizmo_target_locked(state)) {
                    // This comes before the camera test, so option with the primary button on an
                    // axis drags the gizmo instead of orbiting.
                    drag = start_gizmo_drag_locked(state, *axis, *target, (modifiers & kModifierOption) != 0);
                    return;
                }
            }
        }
    }
    const bool option = (modifiers & kModifierOption) != 0;
    // With option held every button drives the camera (orbit, pan, zoom);
    // without it the middle button pans and the secondary one looks round
    // from where the camera stands, as in the common 3D editors.
    if (state.free_camera_enabled && ((button >= 0 && button <= 2 && option) || (!option && (button == 1 || button == 2)))) {
        state.camera_animation_active = false;
        state.camera_animation_elapsed = 0.0f;
        // The preview of a running gizmo drag is cleared before the camera takes over the pointer.
        if (interaction.gizmo_drag_active) clear_active_drag_preview_state_locked(state);
        interaction.camera_drag_active = true;
        // Looking round has its own code in place of the button number, because button 2 with
        // option held already means another drag. Pointer up turns the code back into a button
        // with camera_drag_pointer_button.
        state.camera_drag_button = !option && button == 2 ? kCameraDragLook : button;
        interaction.camera_drag_start_pointer = {x, y};
        state.camera_drag_start_pose = state.free_camera_pose;
        reset_drag_state_locked(state, false, false);
        end_press(interaction);
        return;
    }
    if (button != 0) return;
    interaction.gizmo_hover_axis = -1;
    // Whether this is a click or a box is still open: pointer move decides it by distance. The
    // click pick is requested right away, so it may resolve before or after the button is
    // released, and the two selection_pick flags keep track of which came first.
    interaction.box_select_pending = true;
    interaction.box_select_additive = (modifiers & kModifierShift) != 0;
    interaction.box_select_start = interaction.box_select_current = {x, y};
    if (auto request = point_pick_request_locked(state, GpuPickKind::click, {x, y}, interaction.box_select_additive)) {
        interaction.pending_selection_pick_id = request->request_id;
        interaction.selection_pick_released = false;
        interaction.selection_pick_resolved_early = false;
        interaction.pending_pick_request = std::move(request);
    }
}

// An action in progress takes the move before any hover test, in the order camera drag, selection
// press, gizmo drag. Hover is worked out only when none of them is running.
void pointer_move_locked(RuntimeAppState& state, float x, float y, std::uint32_t modifiers, GizmoDragOutput& drag) {
    InteractionState& interaction = state.interaction;
    interaction.pointer = {x, y};
    interaction.pointer_modifiers = modifiers;
    if (!state.tool_mode) {
        state.world.prepare_ui(state.viewport_width, state.viewport_height, state.safe_area_insets);
        // Unlike a press or release, a move marks simulation input only when the UI call returns
        // true.
        if (state.world.ui_pointer_move(x, y, 0) && state.simulation_playing) state.simulation_input_pending = true;
        interaction.gizmo_hover_axis = -1;
        interaction.view_gizmo_hover_endpoint = -1;
        return;
    }
    if (interaction.camera_drag_active) {
        interaction.gizmo_hover_axis = -1;
        interaction.view_gizmo_hover_endpoint = -1;
        update_free_camera_drag_locked(state, {x, y});
        return;
    }
    if (interaction.box_select_pending || interaction.box_select_active) {
        interaction.gizmo_hover_axis = -1;
        interaction.view_gizmo_hover_endpoint = -1;
        interaction.box_select_current = {x, y};
        const float dx = x - interaction.box_select_start[0];
        const float dy = y - interaction.box_select_start[1];
        // Five units of straight distance turn the click into a box: from (100, 100), a move to
        // (103, 104) is exactly 5 and does, while (103, 103) is about 4.2 and does not. Moving
        // back afterwards does not make it a click again.
        if (interaction.box_select_pending && std::hypot(dx, dy) >= 5.0f) {
            // The press becomes a box: its click pick is no longer wanted.
            interaction.box_select_pending = false;
            interaction.box_select_active = true;
            interaction.pending_selection_pick_id = 0;
            interaction.selection_pick_released = false;
            interaction.selection_pick_resolved_early = false;
            // Only a click pick is withdrawn; a waiting request of another kind, such as a comment
            // placement, stays.
            if (interaction.pending_pick_request && interaction.pending_pick_request->kind == GpuPickKind::click) {
                interaction.pending_pick_request.reset();
            }
        }
        return;
    }
    if (interaction.gizmo_drag_active && interaction.gizmo_drag_axis >= 0) {
        drag = move_gizmo_drag_locked(state, {x, y});
        return;
    }
    // The view gizmo is tested before the axes, as on a press, so the highlighted part is the one
    // a press would act on.
    if (const auto element = hit_view_gizmo_endpoint_locked(state, {x, y})) {
        interaction.view_gizmo_hover_endpoint = *element;
        interaction.gizmo_hover_axis = -1;
        return;
    }
    interaction.view_gizmo_hover_endpoint = -1;
    update_hover_gizmo_axis_locked(state, {x, y});
}

}  // namespace

void varev_renderer_pointer_down(float x, float y, std::int32_t button, std::uint32_t modifiers) {
    x = finite_or_zero(x);
    y = finite_or_zero(y);
    // The atomic flag spares ordinary presses the extra lock. comment_pick has released its own
    // lock by the time the block below takes it again.
    if (button == 0 && comment_mode_requested.load() && comment_pick(x, y)) return;
    GizmoDragOutput drag;
    {
        TimedStateLock lock("pointer-down");
        pointer_down_locked(renderer_state(), x, y, button, modifiers, drag);
    }
    // Sent after the block has released the lock, so the receiver does not run while the state is
    // held.
    send_gizmo_drag_output(drag);
}

void varev_renderer_pointer_move(float x, float y, std::uint32_t modifiers) {
    GizmoDragOutput drag;
    {
        TimedStateLock lock("pointer-move");
        pointer_move_locked(renderer_state(), finite_or_zero(x), finite_or_zero(y), modifiers, drag);
    }
    send_gizmo_drag_output(drag);
}

// Finishes whatever the press began. The early returns leave the locals empty and also skip the
// sending at the end, so a game release or the end of a camera drag reports nothing.
void varev_renderer_pointer_up(float x, float y, std::int32_t button, std::uint32_t modifiers) {
    x = finite_or_zero(x);
    y = finite_or_zero(y);
    RuntimeAppState& state = renderer_state();
    SelectionChangedCallback report;
    std::vector<std::string> selection;
    GizmoDragOutput drag;
    {
        TimedStateLock lock("pointer-up");
        InteractionState& interaction = state.interaction;
        interaction.pointer = {x, y};
        interaction.pointer_modifiers = modifiers;
        if (!state.tool_mode) {
            RuntimeInputState& input = state.input;
            if (button == 2) {
                // A release is passed on only if the matching press was recorded, which leaves out
                // presses the UI took.
                if (input.secondary_down) input.secondary_released = true;
                input.secondary_down = false;
            } else if (button == 0) {
                state.world.prepare_ui(state.viewport_width, state.viewport_height, state.safe_area_insets);
                (void)state.world.ui_pointer_up(x, y, 0);
                if (input.primary_down) input.primary_released = true;
                input.primary_down = false;
            }
            if (state.simulation_playing) state.simulation_input_pending = true;
            return;
        }
        // Only the button that started the camera drag ends it; the stored code is mapped back
        // first because a look drag does not store its button number.
        if (interaction.camera_drag_active && camera_drag_pointer_button(state.camera_drag_button) == button) {
            update_free_camera_drag_locked(state, {x, y});
            interaction.camera_drag_active = false;
            state.camera_drag_button = -1;
            // Hover was switched off during the drag, so it is worked out again for where the
            // pointer now rests.
            update_hover_gizmo_axis_locked(state, {x, y});
            return;
        }
        if (button != 0) return;
        // Read before end_press clears both flags; it separates a selection press from a gizmo
        // drag for the cleanup further down.
        const bool pressed = interaction.box_select_active || interaction.box_select_pending;
        if (interaction.box_select_active) {
            interaction.box_select_current = {x, y};
            const auto& a = interaction.box_select_start;
            const auto& b = interaction.box_select_current;
            const int w = state.viewport_width;
            const int h = state.viewport_height;
            GpuPickRequest request;
            request.request_id = take_pick_request_id_locked(state);
            request.kind = GpuPickKind::box;
            request.pointer = {(a[0] + b[0]) / 2.0f, (a[1] + b[1]) / 2.0f};
            request.camera = active_camera_locked(state);
            request.ray_direction = {0.0f, 0.0f, -1.0f};
            request.framebuffer_size = {w, h};
            const std::array<int, 2> size{w, h};
            for (int i = 0; i < 2; ++i) {
                // Taking the lower and higher coordinate per axis lets the box be dragged from any
                // corner.
                const float low = std::min(a[i], b[i]);
                const float high = std::max(a[i], b[i]);
                request.rect_origin[i] = clamped_pixel_floor(low, size[i]);
                // The upper edge is rounded up, so a partly covered pixel counts: 20.2 in a width
                // of 800 ends at 21. Clamping happens in double before the cast, since converting
                // an out-of-range value to int is undefined, and the inner maximum keeps the upper
                // bound from falling below 0.
                const int end = static_cast<int>(std::clamp(std::ceil(static_cast<double>(high)), 0.0,
                                                            static_cast<double>(std::max(size[i], 0))));
                const int extent = end - request.rect_origin[i];
                // A box with no extent inside the viewport still asks for one pixel.
                request.rect_size[i] = extent > 0 ? extent : 1;
            }
            request.additive = interaction.box_select_additive;
            interaction.pending_selection_pick_id = request.request_id;
            // The button is already up when this pick is made, so it is marked released from the
            // start.
            interaction.selection_pick_released = true;
            interaction.selection_pick_resolved_early = false;
            interaction.pending_pick_request = std::move(request);
        } else if (interaction.box_select_pending) {
            // Three outcomes for a click: the pick is still waiting, it has already resolved, or
            // there was none. Without a pick, a plain click counts as a click on nothing, while
            // one with shift leaves the selection alone.
            if (interaction.pending_selection_pick_id != 0) {
                interaction.selection_pick_released = true;  // the pick applies the click when it resolves
            } else if (interaction.selection_pick_resolved_early) {
                interaction.selection_pick_resolved_early = false;
            } else if (!interaction.box_select_additive) {
                (void)apply_empty_click_selection_locked(state, false);
                // Callback and paths are taken under the lock, so the later report matches the
                // selection made here.
                report = state.callbacks.on_selection_changed;
                selection = selected_entity_paths_locked(state);
            }
        }
        if (!pressed) {
            // The drag must end before the lines below clear its axis, targets and session id.
            if (interaction.gizmo_drag_active && interaction.gizmo_drag_axis >= 0) drag = end_gizmo_drag_locked(state, {x, y});
            interaction.gizmo_drag_active = false;
            interaction.gizmo_drag_duplicate = false;
            reset_surface_probe_state(interaction);
            interaction.gizmo_drag_axis = -1;
            interaction.gizmo_drag_target.entity_path.clear();
            interaction.gizmo_drag_targets.clear();
            interaction.gizmo_drag_session_id.clear();
            update_hover_gizmo_axis_locked(state, {x, y});
        }
        end_press(interaction);
    }
    // The last preview goes out before the commit requests of the same drag.
    if (drag.preview) submit_gizmo_preview(*drag.preview);
    if (report) report(selection);
    if (!drag.commits.empty()) report_gizmo_commit_requests(drag.commits);
}

}  // namespace tovel::runtime
