/*
 * Tests the camera math on bare state objects: eased transitions, the choice and clamping of the
 * active view, rays through pixels, pointer drags and framing bounds. Poses are a target with yaw,
 * pitch and distance, and the eye is found by spherical conversion around the target. The last
 * part uses the interaction fixture instead, because framing a selection needs a loaded scene and
 * the public selection call. Functions ending in _locked get a local state without locking here,
 * while the fixture's shared state is locked first.
 */
#include "engine/interaction/free_camera.hpp"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>

namespace tovel::runtime {
namespace {

TEST(CameraTransition, EasesTheShortWayAndEndsOnTheGoal) {
    constexpr float kPi = 3.14159265358979f;
    struct Case {
        const char* name;
        float dt;
        int frames;
        // Also selects the branch below: a negative value means no progress, and 0 means part of
        // the way, with the real fraction computed there.
        float expected_s; // eased fraction after the frames; 1 means finished
    };
    const float nan = std::numeric_limits<float>::quiet_NaN();
    const Case cases[] = {
        {"dt clamps to 1/30", 1.0f, 1, 0.0f},
        {"non-finite dt does not advance", nan, 3, -1.0f},
        {"negative dt does not advance", -0.5f, 2, -1.0f},
        {"reaches the goal", 0.1f, 20, 1.0f},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        RuntimeAppState state;
        state.camera_animation_active = true;
        state.camera_animation_duration = 0.34f;
        state.camera_animation_start_pose = {{0, 0, 0}, 3.0f, 0.0f, 2.0f};
        // Yaw 3 to -3 is a raw difference of -6, but the short way is about +0.283 across pi, so
        // the pair reveals interpolation that forgets to wrap.
        state.camera_animation_end_pose = {{1, 2, 3}, -3.0f, 0.5f, 6.0f};
        state.free_camera_pose = state.camera_animation_start_pose;
        for (int i = 0; i < c.frames; ++i) advance_camera_transition_locked(state, c.dt);
        if (c.expected_s == 1.0f) {
            EXPECT_FALSE(state.camera_animation_active);
            // Exact equality matters: easing the short way would arrive at yaw 3.283, the same
            // angle as -3, yet the finished pose must hold the goal's own value.
            EXPECT_EQ(state.free_camera_pose, state.camera_animation_end_pose);
            // The drag start pose moves too, so a drag that follows builds on the goal and does
            // not jump back to an older pose.
            EXPECT_EQ(state.camera_drag_start_pose, state.camera_animation_end_pose);
            EXPECT_EQ(state.camera_animation_elapsed, 0.0f);
        } else if (c.expected_s < 0.0f) {
            EXPECT_TRUE(state.camera_animation_active);
            EXPECT_EQ(state.camera_animation_elapsed, 0.0f);
            EXPECT_EQ(state.free_camera_pose, state.camera_animation_start_pose);
        } else {
            // One clamped frame gives u = 0.0333 / 0.34 = 0.098 and smoothstep s = 0.027, so
            // distance goes from 2 to about 2.108 and yaw from 3 to about 3.008.
            const float u = (1.0f / 30.0f) / 0.34f;
            const float s = u * u * (3.0f - 2.0f * u);
            EXPECT_NEAR(state.free_camera_pose.distance, 2.0f + 4.0f * s, 1e-5f);
            // From yaw 3 to -3 the short way crosses pi: d = -6 + 2 pi.
            EXPECT_NEAR(state.free_camera_pose.yaw, 3.0f + s * (-6.0f + 2.0f * kPi), 1e-5f);
        }
    }
}

TEST(CameraTransition, StartupPoseLooksAtTheOriginFromTheDefaultEye) {
    const FreeCameraPose pose = startup_free_camera_pose();
    // The distance projected on the ground plane; yaw then splits it into x by sine and z by
    // cosine, so yaw 0 puts the eye on +z.
    const float horizontal = pose.distance * std::cos(pose.pitch);
    EXPECT_NEAR(horizontal * std::sin(pose.yaw), 1.6f, 1e-4f);
    EXPECT_NEAR(pose.distance * std::sin(pose.pitch), 1.15f, 1e-4f);
    EXPECT_NEAR(horizontal * std::cos(pose.yaw), 2.6f, 1e-4f);
}

} // namespace
} // namespace tovel::runtime

namespace tovel::runtime {
namespace {

// The x position serves as a tag that shows which of several cameras was picked.
CameraItem scene_camera(float fov, float near_plane, float far_plane, bool primary, float x = 0.0f) {
    CameraItem camera;
    camera.position = {x, 0.0f, 0.0f};
    camera.fov_degrees = fov;
    camera.near_plane = near_plane;
    camera.far_plane = far_plane;
    camera.primary = primary;
    return camera;
}

TEST(ActiveCamera, SceneCameraValuesAreClampedAndThePrimaryOrElseTheFirstIsUsed) {
    RuntimeAppState state;
    EXPECT_EQ(active_camera_locked(state).position, (Vec3{1.6f, 1.15f, 2.6f})) << "no camera: the default view";
    // The first camera has every value too low: field of view rises to 1, near to 0.001, and far
    // to 0.01, as near + 0.001 = 0.002 is below that floor. The second is too wide, and its near
    // plane of 2 pushes far to 2.001.
    state.camera_items = {scene_camera(0.0f, 0.0f, 0.0f, false, 1.0f), scene_camera(200.0f, 2.0f, 0.0f, false, 2.0f)};
    CameraView view = active_camera_locked(state);
    EXPECT_EQ(view.position[0], 1.0f) << "none primary: the first";
    EXPECT_EQ(view.fov_degrees, 1.0f);
    EXPECT_EQ(view.near_plane, 0.001f);
    EXPECT_EQ(view.far_plane, 0.01f);
    state.camera_items[1].primary = true;
    view = active_camera_locked(state);
    EXPECT_EQ(view.position[0], 2.0f);
    EXPECT_EQ(view.fov_degrees, 170.0f);
    EXPECT_FLOAT_EQ(view.far_plane, 2.001f) << "far is at least near + 0.001";
    // A scene camera without rotation looks along -z, with the target one unit ahead of its
    // position.
    EXPECT_EQ(view.target, (Vec3{2.0f, 0.0f, -1.0f}));

    state.free_camera_enabled = true;
    EXPECT_EQ(active_camera_locked(state).position[0], 2.0f) << "outside tool mode the free camera is ignored";
    state.tool_mode = true;
    state.free_camera_pose = {{0.0f, 0.0f, 0.0f}, 0.0f, 0.0f, 4.0f};
    state.interaction.free_camera_orthographic = true;
    view = active_camera_locked(state);
    EXPECT_EQ(view.position, (Vec3{0.0f, 0.0f, 4.0f}));
    EXPECT_TRUE(view.orthographic);
    // The factor is about tan(27.5 degrees), half of a 55 degree view, so at distance 4 the half
    // height is about 2.08 and the target keeps its apparent size when the projection is switched.
    EXPECT_NEAR(view.orthographic_half_height, 4.0f * 0.52056f, 1e-4f);
}

TEST(ScreenRay, ThroughThePixelAndNoneForATinyFrame) {
    CameraView camera;
    camera.position = {0.0f, 0.0f, 5.0f};
    camera.target = {0.0f, 0.0f, 0.0f};
    EXPECT_FALSE(screen_ray_for_camera({0.0f, 0.0f}, camera, 1, 1).has_value());
    const auto centre = screen_ray_for_camera({50.0f, 25.0f}, camera, 100, 50);
    ASSERT_TRUE(centre);
    EXPECT_NEAR(centre->direction[2], -1.0f, 1e-6f);
    const auto corner = screen_ray_for_camera({100.0f, 0.0f}, camera, 100, 50);
    ASSERT_TRUE(corner);
    // Half of the 55 degree vertical field of view, in radians: 55 * pi / 360. Dividing the
    // direction by its depth below removes the normalization, leaving t vertically and t times the
    // aspect of 2 horizontally.
    const float t = std::tan(55.0f * 3.14159265f / 360.0f);
    EXPECT_NEAR(corner->direction[0] / -corner->direction[2], t * 2.0f, 1e-5f) << "right edge, aspect 2";
    EXPECT_NEAR(corner->direction[1] / -corner->direction[2], t, 1e-5f) << "top edge";
    const auto nan_pixel = screen_ray_for_camera({std::nanf(""), 25.0f}, camera, 100, 50);
    ASSERT_TRUE(nan_pixel);
    EXPECT_TRUE(std::isfinite(nan_pixel->direction[0])) << "a NaN pointer counts as 0";
    camera.orthographic = true;
    camera.orthographic_half_height = 2.0f;
    // In orthographic view the origin moves with the pixel: the bottom right corner is half height
    // 2 times aspect 2 = 4 to the right and 2 down.
    const auto ortho = screen_ray_for_camera({100.0f, 50.0f}, camera, 100, 50);
    EXPECT_NEAR(ortho->origin[0], 4.0f, 1e-5f);
    EXPECT_NEAR(ortho->origin[1], -2.0f, 1e-5f);
}

// Every update is computed from the drag start pose and the total pointer offset, not added to the
// previous frame's pose. This is why returning the pointer restores the target bit for bit, with
// no rounding drift, and why the button can change between the steps below without one affecting
// the next. The huge offsets drive pitch and distance to their limits, 1.45 and 0.08.
TEST(FreeCameraDrag, DragsStartFromTheDragStartPoseSoAPanThereAndBackReturnsExactly) {
    RuntimeAppState state;
    state.viewport_height = 540;
    state.camera_drag_start_pose = startup_free_camera_pose();
    state.free_camera_pose = state.camera_drag_start_pose;
    state.interaction.camera_drag_start_pointer = {200.0f, 100.0f};
    state.camera_drag_button = 1;
    update_free_camera_drag_locked(state, {300.0f, 100.0f});
    EXPECT_NE(state.free_camera_pose.target, state.camera_drag_start_pose.target);
    update_free_camera_drag_locked(state, {200.0f, 100.0f});
    EXPECT_EQ(state.free_camera_pose.target, state.camera_drag_start_pose.target);
    state.camera_drag_button = 0;
    update_free_camera_drag_locked(state, {200.0f, 100.0f + 10000.0f});
    EXPECT_EQ(state.free_camera_pose.pitch, 1.45f);
    state.camera_drag_button = 2;
    update_free_camera_drag_locked(state, {200.0f, 100.0f - 10000.0f});
    EXPECT_EQ(state.free_camera_pose.distance, 0.08f);
}

RenderItem unit_box(Vec3 position, float size = 1.0f, std::string path = "/World/Box") {
    RenderItem item;
    item.entity_path = std::move(path);
    item.position = position;
    // Dimensions are full sizes centred on the position, so a unit box at x = 2 ends at 2.5.
    item.shape_dimensions = {size, size, size};
    return item;
}

TEST(Framing, AUnitCubeIn16By9AndAGroundPlaneThatEnclosesThePropsIsLeftOut) {
    const auto cube = frameable_all_bounds({unit_box({0.0f, 0.0f, 0.0f})});
    ASSERT_TRUE(cube);
    EXPECT_NEAR(framing_pose(*cube, startup_free_camera_pose(), 16.0f / 9.0f).distance, 2.246f, 1e-3f);

    // The three props span -0.5 to 2.5 in x and z. The ground is centred among them and reaches
    // from -499 to 501, so it encloses them; moved to x = 5000 it starts at 4500 and no longer
    // does.
    std::vector<RenderItem> props{unit_box({0, 0, 0}), unit_box({2, 0, 0}), unit_box({0, 0, 2}),
                                  unit_box({1, 0, 1}, 1000.0f, "/World/Ground")};
    auto framed = frameable_all_bounds(props);
    ASSERT_TRUE(framed);
    EXPECT_FLOAT_EQ(framed->max[0], 2.5f) << "the plane enclosing the props is not framed";
    props.back().position = {5000.0f, 0.0f, 0.0f};
    framed = frameable_all_bounds(props);
    EXPECT_FLOAT_EQ(framed->max[0], 5500.0f) << "a plane beside them is included";
    props.push_back(unit_box({90, 0, 0}, 1.0f, "/World/TovelAssets/Proxy"));
    EXPECT_FLOAT_EQ(frameable_all_bounds(props)->max[0], 5500.0f) << "reserved authoring paths are left out";
    EXPECT_FALSE(frameable_all_bounds({}).has_value());
}

}  // namespace
}  // namespace tovel::runtime

#include "engine/interaction/selection_state.hpp"
#include "engine/interaction/tests/interaction_fixture.hpp"

namespace tovel::runtime::testing {
namespace {

using FrameSelection = InteractionTest;

TEST_F(FrameSelection, TheSelectionsItemsThenItsGizmoBoxThenEverything) {
    CookedSceneSnapshot scene = parent_and_child(1);
    // This entity has a transform but nothing to draw, which forces the fallback to the gizmo box:
    // 0.35 either side of x = 10.
    scene.entities.push_back(tovel::test::cooked(3, {transform_record(10)}, std::nullopt, "/World/Empty"));
    load(scene);
    const auto bounds_for = [&](const std::vector<std::string>& paths) {
        // Called before taking the lock, which is needed just for the _locked query that follows.
        varev_renderer_set_selection_paths(paths);
        std::lock_guard lock(state().mutex);
        return frame_bounds_locked(state(), 0);
    };
    auto bounds = bounds_for({"/World/Parent/Child"});
    ASSERT_TRUE(bounds);
    EXPECT_FLOAT_EQ(bounds->min[0], 0.5f);
    EXPECT_FLOAT_EQ(bounds->max[0], 1.5f);
    bounds = bounds_for({"/World/Empty"});
    ASSERT_TRUE(bounds);
    EXPECT_FLOAT_EQ(bounds->min[0], 9.65f) << "no drawn item: the gizmo target's box";
    EXPECT_FLOAT_EQ(bounds->max[0], 10.35f);
    bounds = bounds_for({});
    ASSERT_TRUE(bounds);
    EXPECT_FLOAT_EQ(bounds->min[0], -0.5f) << "nothing selected: everything";
}

}  // namespace
}  // namespace tovel::runtime::testing
