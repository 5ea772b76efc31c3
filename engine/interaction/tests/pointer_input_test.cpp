/*
 * Drives the renderer's pointer entry points with presses, moves and releases and checks where
 * each gesture goes: a click or box pick, a camera drag, the view gizmo, a hovered handle, or the
 * game's own input. A pick is only queued here as a pending request, so the tests look at that
 * request and at the reported selections, not at a resolved pick. The entry points are called with
 * the state mutex released, and blocks that touch the state directly take it for themselves.
 */
#include "engine/interaction/pointer_input.hpp"

#include "engine/interaction/free_camera.hpp"
#include "engine/interaction/editing_tools.hpp"
#include "engine/interaction/game_input.hpp"
#include "engine/interaction/gpu_picking.hpp"
#include "engine/interaction/tests/interaction_fixture.hpp"
#include "engine/render/state/render_geometry.hpp"
#include "engine/render/state/view_gizmo.hpp"

#include <cmath>

namespace tovel::runtime::testing {
namespace {

class PointerInput : public InteractionTest {
protected:
    // load takes the mutex itself, so the lock below comes after it.
    void SetUp() override {
        InteractionTest::SetUp();
        load(parent_and_child(3));
        std::lock_guard lock(state().mutex);
        // The corner view gizmo stays clear of the presses below (right of 578, below 378).
        state().viewport_width = 800;
        state().viewport_height = 600;
        state().free_camera_enabled = true;
        state().interaction.pending_pick_request.reset();
        state().callbacks = {};
        // The callback captures the fixture, so TearDown has to remove it before the fixture is
        // destroyed.
        state().callbacks.on_selection_changed = [this](const std::vector<std::string>& paths) { reported_.push_back(paths); };
    }
    void TearDown() override {
        {
            std::lock_guard lock(state().mutex);
            state().callbacks = {};
            state().input = {};
        }
        InteractionTest::TearDown();
    }
    // Returns a copy made under the lock, so a test can inspect it after later pointer calls have
    // changed the state.
    std::optional<GpuPickRequest> pending() {
        std::lock_guard lock(state().mutex);
        return state().interaction.pending_pick_request;
    }
    // One entry for each report; an empty inner list means the selection was cleared.
    std::vector<std::vector<std::string>> reported_;
};

TEST_F(PointerInput, AClickQueuesAPickAndItsReleaseOnlyMarksItReleased) {
    // The fractions are dropped, giving pixel (10, 20), and Shift makes the pick additive.
    varev_renderer_pointer_down(10.7f, 20.2f, 0, kModifierShift);
    const auto request = pending();
    ASSERT_TRUE(request);
    EXPECT_EQ(request->kind, GpuPickKind::click);
    EXPECT_TRUE(request->additive);
    EXPECT_EQ(request->rect_origin, (std::array<std::int32_t, 2>{10, 20}));
    EXPECT_EQ(state().interaction.pending_selection_pick_id, request->request_id);
    // About 1.5 px from the press, too little to turn the click into a box.
    varev_renderer_pointer_move(12.0f, 21.0f, 0);
    varev_renderer_pointer_up(12.0f, 21.0f, 0, 0);
    EXPECT_TRUE(state().interaction.selection_pick_released);
    EXPECT_TRUE(reported_.empty()) << "the selection changes when the pick resolves";
}

TEST_F(PointerInput, FivePixelsMakeABoxThatDropsTheClickAndIsClampedToTheFrame) {
    varev_renderer_pointer_down(12.0f, 8.0f, 0, 0);
    varev_renderer_pointer_move(9.0f, 5.0f, 0);
    EXPECT_EQ(pending()->kind, GpuPickKind::click) << "4.2 px is still a click";
    varev_renderer_pointer_move(-60.0f, -50.0f, 0);
    EXPECT_FALSE(pending()) << "the click pick is dropped";
    // Zero means that no selection pick is awaited.
    EXPECT_EQ(state().interaction.pending_selection_pick_id, 0u);
    varev_renderer_pointer_up(-60.0f, -50.0f, 0, 0);
    const auto box = pending();
    ASSERT_TRUE(box);
    EXPECT_EQ(box->kind, GpuPickKind::box);
    // The drag runs up and to the left, so the press at (12, 8) is the far corner; cutting the
    // rest off at the frame's edge leaves 12 by 8 pixels from (0, 0).
    EXPECT_EQ(box->rect_origin, (std::array<std::int32_t, 2>{0, 0}));
    EXPECT_EQ(box->rect_size, (std::array<std::int32_t, 2>{12, 8}));
    EXPECT_EQ(state().interaction.pending_selection_pick_id, box->request_id);
}

TEST_F(PointerInput, ABoxDraggedFarBeyondTheFrameEndsAtItsEdge) {
    const int w = state().viewport_width;
    const int h = state().viewport_height;
    varev_renderer_pointer_down(12.0f, 8.0f, 0, 0);
    // Both values are beyond the range of a 32-bit integer, so they must be limited to the frame
    // before they are converted. The box then runs from (12, 8) to the edge: 788 by 592.
    varev_renderer_pointer_move(1e20f, 3e9f, 0);
    varev_renderer_pointer_up(1e20f, 3e9f, 0, 0);
    const auto box = pending();
    ASSERT_TRUE(box);
    EXPECT_EQ(box->rect_origin, (std::array<std::int32_t, 2>{12, 8}));
    EXPECT_EQ(box->rect_size, (std::array<std::int32_t, 2>{w - 12, h - 8}));
}

TEST_F(PointerInput, AReleaseWithoutAPickClearsTheSelectionAndReportsIt) {
    {
        std::lock_guard lock(state().mutex);
        // Something has to be selected, or clearing it would not show.
        state().interaction.selected_entity_ids = {StableEntityId{1}};
        state().viewport_width = 1;  // no ray through a 1-pixel frame: no pick
    }
    varev_renderer_pointer_down(0.0f, 0.0f, 0, 0);
    EXPECT_FALSE(pending());
    varev_renderer_pointer_up(0.0f, 0.0f, 0, 0);
    // One report with no paths: the release counts as a click on nothing.
    ASSERT_EQ(reported_.size(), 1u);
    EXPECT_TRUE(reported_[0].empty());
    EXPECT_TRUE(state().interaction.selected_entity_ids.empty());
}

TEST_F(PointerInput, OptionDragsTheFreeCameraAndAReleaseOfAnotherButtonChangesNothing) {
    const FreeCameraPose before = state().free_camera_pose;
    varev_renderer_pointer_down(50.0f, 50.0f, 0, kModifierOption);
    EXPECT_TRUE(state().interaction.camera_drag_active);
    EXPECT_FALSE(pending());
    varev_renderer_pointer_move(150.0f, 50.0f, kModifierOption);
    // 100 px to the right at 0.007 radians per pixel lowers the yaw by 0.7.
    EXPECT_NEAR(state().free_camera_pose.yaw, before.yaw - 100.0f * 0.007f, 1e-5f);
    // Option is already up here; the drag ends with its button, not with the modifier.
    varev_renderer_pointer_up(150.0f, 50.0f, 0, 0);
    EXPECT_FALSE(state().interaction.camera_drag_active);
    // This button was never pressed, so its release must not be taken for a click on nothing.
    varev_renderer_pointer_up(10.0f, 10.0f, 1, 0);
    EXPECT_TRUE(reported_.empty());
}

TEST_F(PointerInput, CameraDragsOfEveryButtonWithAndWithoutOption) {
    enum class Moves { orbit, pan, zoom, look };
    struct Case {
        const char* name;
        std::int32_t button;
        std::uint32_t modifiers;
        Moves moves;
    };
    const Case cases[] = {
        {"option+primary orbits", 0, kModifierOption, Moves::orbit},
        {"option+middle pans", 1, kModifierOption, Moves::pan},
        {"option+secondary zooms", 2, kModifierOption, Moves::zoom},
        {"middle alone pans", 1, 0, Moves::pan},
        {"secondary alone looks round from the eye", 2, 0, Moves::look},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // Every case starts from the same pose, so the drags do not add up.
        state().free_camera_pose = {{0.0f, 0.0f, 0.0f}, 0.3f, 0.2f, 5.0f};
        const FreeCameraPose before = state().free_camera_pose;
        const Vec3 eye_before = free_camera_eye(before);
        varev_renderer_pointer_down(50.0f, 50.0f, c.button, c.modifiers);
        // 40 px right and 20 px down: an orbit or look changes the yaw by 0.28, and a look changes
        // the pitch by 0.14.
        varev_renderer_pointer_move(90.0f, 70.0f, c.modifiers);
        varev_renderer_pointer_up(90.0f, 70.0f, c.button, c.modifiers);
        EXPECT_FALSE(state().interaction.camera_drag_active) << "the release of the same button ends it";
        const FreeCameraPose& after = state().free_camera_pose;
        const Vec3 eye = free_camera_eye(after);
        const bool target_moved = after.target != before.target;
        // Compares the summed distance along the three axes, since the eye is computed from the
        // pose and may differ by rounding.
        const bool eye_kept = std::fabs(eye[0] - eye_before[0]) + std::fabs(eye[1] - eye_before[1]) +
                                  std::fabs(eye[2] - eye_before[2]) < 1e-4f;
        switch (c.moves) {
        case Moves::orbit:
            EXPECT_FALSE(target_moved);
            EXPECT_NEAR(after.yaw, before.yaw - 40.0f * 0.007f, 1e-5f);
            break;
        case Moves::pan:
            EXPECT_TRUE(target_moved);
            EXPECT_EQ(after.yaw, before.yaw);
            EXPECT_EQ(after.distance, before.distance);
            break;
        case Moves::zoom:
            EXPECT_FALSE(target_moved);
            // This drag, right and down, moves the camera away from its target.
            EXPECT_GT(after.distance, before.distance);
            break;
        case Moves::look:
            // The pose holds a target, angles and a distance, so turning about a fixed eye means
            // that the target has to move.
            EXPECT_TRUE(eye_kept) << "the eye stays where it was";
            EXPECT_NEAR(after.yaw, before.yaw - 40.0f * 0.007f, 1e-5f) << "dragging right turns the view right";
            EXPECT_NEAR(after.pitch, before.pitch + 20.0f * 0.007f, 1e-5f) << "dragging down looks down";
            EXPECT_EQ(after.distance, before.distance);
            break;
        }
    }
}

TEST_F(PointerInput, OutsideToolModeThePointerIsTheGamesAndCommentModeAsksWhereToComment) {
    {
        // Undoes the tool mode of the base fixture, so presses reach the game's input state.
        std::lock_guard lock(state().mutex);
        state().tool_mode = false;
        state().simulation_playing = true;
    }
    varev_renderer_pointer_down(10.0f, 10.0f, 0, 0);
    EXPECT_TRUE(state().input.primary_pressed);
    EXPECT_TRUE(state().input.primary_down);
    // A press in the game also asks the host for pointer capture, which is collected through this
    // call.
    EXPECT_TRUE(varev_renderer_take_pointer_capture_request());
    varev_renderer_pointer_up(10.0f, 10.0f, 0, 0);
    EXPECT_TRUE(state().input.primary_released);
    EXPECT_FALSE(pending()) << "no pick outside tool mode";

    // Comment mode takes the next press for a pick even outside tool mode, then switches itself
    // off.
    varev_renderer_set_runtime_comment_mode(true);
    varev_renderer_pointer_down(20.0f, 30.0f, 0, 0);
    const auto request = pending();
    ASSERT_TRUE(request);
    EXPECT_EQ(request->kind, GpuPickKind::comment_placement);
    EXPECT_FALSE(varev_renderer_runtime_comment_mode()) << "one comment per request";
}

}  // namespace
}  // namespace tovel::runtime::testing

#include "engine/interaction/free_camera.hpp"
#include "engine/interaction/selection_state.hpp"

namespace tovel::runtime::testing {
namespace {

// Each interruption arrives between a press and its release. The press must be forgotten along
// with its pick: a release that finds its press but no pick would clear the selection.
TEST_F(PointerInput, SettingTheSelectionOrTheCameraEndsAPressAndDropsItsPick) {
    const std::function<void()> interruptions[] = {
        [] { varev_renderer_set_selection_paths({"/World/Parent"}); },
        [] { varev_renderer_set_free_camera_enabled(true); },
        [] { varev_renderer_camera_gesture(0, 1.0f, 0.0f); },
        [] { varev_renderer_frame(1); },
    };
    for (const auto& interrupt : interruptions) {
        varev_renderer_pointer_down(10.0f, 10.0f, 0, 0);
        // Makes sure there is a pick to drop before the interruption.
        ASSERT_TRUE(pending());
        interrupt();
        EXPECT_FALSE(pending());
        EXPECT_FALSE(state().interaction.box_select_pending);
        varev_renderer_pointer_up(10.0f, 10.0f, 0, 0);
        EXPECT_TRUE(reported_.empty()) << "a release after the interruption is no click";
    }
}

}  // namespace
}  // namespace tovel::runtime::testing


namespace tovel::runtime::testing {
namespace {

// Gives the screen position of a view gizmo element under the active camera. An id that is not
// among the endpoints gets the centre, which is how the tests reach element 6. It locks the mutex,
// so it is called before a test takes the lock itself.
std::array<float, 2> view_gizmo_point(std::int32_t element) {
    RuntimeAppState& s = renderer_state();
    std::lock_guard lock(s.mutex);
    for (const ViewGizmoEndpoint& e : view_gizmo_endpoints(active_camera_locked(s), static_cast<float>(s.viewport_width),
                                                           static_cast<float>(s.viewport_height), s.touch_input)) {
        if (e.element_id == element) return e.position;
    }
    return view_gizmo_centre(static_cast<float>(s.viewport_width), static_cast<float>(s.viewport_height), s.touch_input);
}

TEST_F(PointerInput, ViewGizmoCentreTogglesOrthographicFromTheCurrentView) {
    Vec3 eye_before{};
    {
        std::lock_guard lock(state().mutex);
        // Starts from the scene's camera, so that the press has to switch to the free camera and
        // take over the same view.
        state().free_camera_enabled = false;
        eye_before = active_camera_locked(state()).position;
    }
    const auto centre = view_gizmo_point(6);
    EXPECT_TRUE(varev_renderer_view_gizmo_hit_test(centre[0], centre[1]));
    varev_renderer_pointer_down(centre[0], centre[1], 0, 0);
    {
        std::lock_guard lock(state().mutex);
        EXPECT_TRUE(state().free_camera_enabled);
        EXPECT_TRUE(state().interaction.free_camera_orthographic);
        const Vec3 eye = free_camera_eye(state().free_camera_pose);
        for (std::size_t i = 0; i < 3; ++i) EXPECT_NEAR(eye[i], eye_before[i], 1e-3f) << "the view stays put";
        // The press belongs to the gizmo, so no box selection may start from it.
        EXPECT_FALSE(state().interaction.box_select_pending);
        EXPECT_EQ(state().interaction.view_gizmo_hover_endpoint, 6);
    }
    EXPECT_FALSE(pending()) << "a view gizmo press picks nothing";
    varev_renderer_pointer_up(centre[0], centre[1], 0, 0);
    // A second press at the same point goes back to perspective, with the free camera still on.
    varev_renderer_pointer_down(centre[0], centre[1], 0, 0);
    EXPECT_FALSE(state().interaction.free_camera_orthographic) << "every press toggles";

    {
        std::lock_guard lock(state().mutex);
        state().tool_mode = false;
    }
    EXPECT_FALSE(varev_renderer_view_gizmo_hit_test(centre[0], centre[1])) << "outside tool mode";
}

// The sideways ends turn the yaw by a quarter circle; the upper and lower ones stop at a pitch of
// 1.45, just short of straight up or down at 1.5708.
TEST_F(PointerInput, ViewGizmoAxisEndsTurnTheViewAlongTheirAxis) {
    struct Case {
        std::int32_t element;
        float yaw;
        float pitch;
    };
    // Seen from the front the X and Y ends lie apart; the Z ends hide behind the centre.
    const float half_pi = 1.5707963f;
    for (const Case& c : {Case{0, half_pi, 0.0f}, Case{1, -half_pi, 0.0f}, Case{2, 0.0f, 1.45f}, Case{3, 0.0f, -1.45f}}) {
        FreeCameraPose start;
        {
            std::lock_guard lock(state().mutex);
            // The view is put back to the front each time, because where the ends appear depends
            // on the camera.
            state().free_camera_pose.yaw = 0.0f;
            state().free_camera_pose.pitch = 0.0f;
            // Beyond the limit on purpose, so that the end pose shows the distance brought down
            // from 500 to 200.
            state().free_camera_pose.distance = 500.0f;
            start = state().free_camera_pose;
        }
        const auto point = view_gizmo_point(c.element);
        varev_renderer_pointer_down(point[0], point[1], 0, 0);
        std::lock_guard lock(state().mutex);
        EXPECT_TRUE(state().camera_animation_active) << c.element;
        // The press starts an animation, so the result is read from its end pose and not from the
        // current one.
        const FreeCameraPose& end = state().camera_animation_end_pose;
        EXPECT_NEAR(end.yaw, c.yaw, 1e-4f) << c.element;
        EXPECT_NEAR(end.pitch, c.pitch, 1e-4f) << c.element;
        EXPECT_EQ(end.target, start.target);
        EXPECT_EQ(end.distance, 200.0f) << "the distance is kept within 200";
        EXPECT_EQ(state().interaction.view_gizmo_hover_endpoint, c.element);
        // Stops the turn, so that the next end starts from a still camera.
        state().camera_animation_active = false;
    }
}

TEST_F(PointerInput, HoverLightsTheHandleOrTheViewGizmoButNotDuringAPress) {
    // The translate handles need a selected entity to stand on.
    varev_renderer_set_selection_paths({"/World/Parent"});
    std::array<float, 2> pivot{};
    {
        std::lock_guard lock(state().mutex);
        const auto p = project_world_with_camera(item(1).position, active_camera_locked(state()), state().viewport_width,
                                                 state().viewport_height);
        ASSERT_TRUE(p);
        pivot = *p;
        // Checked first, so that a hit in the search below cannot come from the view gizmo's
        // corner.
        ASSERT_LT(pivot[0] + 148.0f, 578.0f) << "the scene lies clear of the view gizmo";
    }
    // The translate gizmo's X arrow runs right of the pivot in this view; find a point on one of its handles.
    std::int32_t hovered = -1;
    // Tries up to twelve points, 10 px apart, and stops at the first that lights a handle; -1
    // means none.
    for (float dx = 30.0f; dx <= 140.0f && hovered < 0; dx += 10.0f) {
        varev_renderer_pointer_move(pivot[0] + dx, pivot[1], 0);
        hovered = state().interaction.gizmo_hover_axis;
    }
    EXPECT_GE(hovered, 0) << "a handle lies right of the pivot";
    EXPECT_EQ(state().interaction.view_gizmo_hover_endpoint, -1);

    const auto corner = view_gizmo_point(6);
    // Only one of the two is lit at a time: reaching the view gizmo puts out the handle.
    varev_renderer_pointer_move(corner[0], corner[1], 0);
    EXPECT_EQ(state().interaction.view_gizmo_hover_endpoint, 6);
    EXPECT_EQ(state().interaction.gizmo_hover_axis, -1);

    varev_renderer_set_editing_enabled(false);
    // Covers the same points as the search that found a handle, so finding none now is due to
    // editing being off.
    for (float dx = 30.0f; dx <= 140.0f; dx += 10.0f) {
        varev_renderer_pointer_move(pivot[0] + dx, pivot[1], 0);
        EXPECT_EQ(state().interaction.gizmo_hover_axis, -1) << "editing off";
    }
}

}  // namespace
}  // namespace tovel::runtime::testing
