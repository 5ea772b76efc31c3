/*
 * Checks the geometry and the conditions behind the overlays on plain values, without a GPU. Small
 * camera and frame views go into the overlay functions, and the returned axes, colours, spokes,
 * points and widths are compared with numbers worked out by hand. The tests share no state and can
 * run in any order.
 */
#include "engine/render/overlays/screen_overlays.hpp"
#include "engine/render/overlays/world_overlays.hpp"

#include <gtest/gtest.h>

namespace tovel::runtime {
namespace {

CameraView looking(Vec3 eye, Vec3 target, bool orthographic) {
    CameraView c;
    c.position = eye;
    c.target = target;
    c.up = {0, 0, -1};
    c.orthographic = orthographic;
    return c;
}

// Axes are numbered X = 0, Y = 1, Z = 2. The orthographic cases expect the plane that faces the
// view: at (3, 2.9, 0) x is the largest part, so the grid lies in Y-Z. The perspective case
// expects the ground plane X-Z.
TEST(ViewportGrid, PlaneFollowsTheProjectionAndTheViewDirection) {
    struct Case {
        CameraView camera;
        std::array<int, 2> axes;
    };
    const Case cases[] = {
        {looking({0, 5, 5}, {0, 0, 0}, false), {0, 2}},
        {looking({0, 5, 0}, {0, 0, 0}, true), {0, 2}},  // down -Y
        {looking({5, 0, 0}, {0, 0, 0}, true), {1, 2}},  // along -X
        {looking({0, 0, 5}, {0, 0, 0}, true), {0, 1}},  // along -Z
        {looking({3, 3, 0}, {0, 0, 0}, true), {0, 2}},  // |x| = |y|: X-Z wins
        {looking({3, 2.9f, 0}, {0, 0, 0}, true), {1, 2}},
    };
    for (const Case& c : cases) EXPECT_EQ(viewport_grid_axes(c.camera), c.axes);
}

// The centre is c / 10 rounded, times 10: -5.2 gives -0.52, then -1, then -10. A line at 0 takes
// the colour of the axis it runs along, other multiples of ten take the major colour, and the
// rest, -15 among them, the minor one.
TEST(ViewportGrid, CentreRoundsToTensAndColoursFollowTheCoordinate) {
    EXPECT_EQ(viewport_grid_centre(14.9f), 10.0f);
    EXPECT_EQ(viewport_grid_centre(-5.2f), -10.0f);
    EXPECT_EQ(viewport_grid_centre(5.0f), 10.0f); // halves away from zero
    EXPECT_EQ(viewport_grid_centre(-4.9f), 0.0f);
    struct Case {
        float c;
        int along;
        Color expected;
    };
    const Case cases[] = {
        {0.0f, 0, {0.78f, 0.32f, 0.32f, 0.45f}},
        {0.0f, 1, {0.42f, 0.70f, 0.36f, 0.45f}},
        {0.0f, 2, {0.32f, 0.47f, 0.80f, 0.45f}},
        {10.0f, 0, {0.55f, 0.55f, 0.60f, 0.22f}},
        {-30.0f, 2, {0.55f, 0.55f, 0.60f, 0.22f}},
        {7.0f, 0, {0.50f, 0.50f, 0.52f, 0.10f}},
        {-15.0f, 0, {0.50f, 0.50f, 0.52f, 0.10f}},
    };
    for (const Case& c : cases) EXPECT_EQ(viewport_grid_line_color(c.c, c.along), c.expected) << c.c;
}

TEST(LoadingSpinner, FullSpinnerWhileTheFirstSceneIsAwaitedElseCornerWhileMeshesLoad) {
    FrameView awaiting;
    awaiting.awaiting_first_scene = true;
    auto spokes = loading_spinner_spokes(awaiting, 1920, 1080, 0.0f);
    ASSERT_EQ(spokes.size(), 12u);
    // k = 12 points along +x: R = 36 (37.8 clamped), from 19.44 to 36.
    EXPECT_NEAR(spokes[11].from[0], 960.0f + 19.44f, 1e-3f);
    EXPECT_NEAR(spokes[11].to[0], 960.0f + 36.0f, 1e-3f);
    EXPECT_NEAR(spokes[11].half_width, 2.34f, 1e-4f);
    EXPECT_NEAR(spokes[11].color[3], 0.8f, 1e-5f);
    // Spoke k has alpha 0.12 + 0.68 * k / 12, so the first, k = 1, is the faintest at about 0.177
    // and the twelfth reaches 0.8.
    EXPECT_NEAR(spokes[0].color[3], 0.12f + 0.68f / 12.0f, 1e-5f);

    FrameView tool;
    tool.awaiting_first_scene = true;
    tool.tool_mode = true; // in tool mode, awaiting and no items: no spinner
    EXPECT_TRUE(loading_spinner_spokes(tool, 1920, 1080, 0.0f).empty());

    FrameView loading;
    RenderItem placeholder;
    placeholder.mesh_pending = true;
    loading.render_items.push_back(placeholder);
    spokes = loading_spinner_spokes(loading, 40, 30, 0.0f);
    ASSERT_EQ(spokes.size(), 12u);
    EXPECT_NEAR(spokes[11].from[0], 26.0f + 7.2f, 1e-4f); // centre (max(12, 26), max(2, 26))
    EXPECT_NEAR(spokes[11].from[1], 26.0f, 1e-4f);
    EXPECT_NEAR(spokes[11].to[0], 26.0f + 13.0f, 1e-4f);
    EXPECT_EQ(spokes[11].half_width, 1.35f);
    EXPECT_TRUE(loading_spinner_spokes(FrameView{}, 40, 30, 0.0f).empty());
}

TEST(ScreenOverlays, CameraPinningAndPanelWidth) {
    EXPECT_EQ(camera_marker_point({-500.0f, 40.0f}, 200, 100), (Point2{18.0f, 40.0f}));
    EXPECT_EQ(camera_marker_point({500.0f, 500.0f}, 200, 100), (Point2{182.0f, 82.0f}));
    // Markers are held 18 pixels inside each edge. A frame 30 wide would need x between 18 and 12,
    // which is impossible, so the point comes back unchanged.
    EXPECT_EQ(camera_marker_point({-500.0f, 40.0f}, 30, 30), (Point2{-500.0f, 40.0f}));
    EXPECT_EQ(debug_panel_width(40, 524), 492.0f);
    EXPECT_EQ(debug_panel_width(0, 1000), 172.0f);
    // The frame leaves 150 - 32 = 118 pixels here, but the width does not drop below 160.
    EXPECT_EQ(debug_panel_width(40, 150), 160.0f);
}

TEST(ScreenOverlays, SectionRunsInToolModeOrWhenSomethingIsDue) {
    FrameView view;
    EXPECT_FALSE(overlay_section_due(view));
    view.debug_overlay = true;
    EXPECT_TRUE(overlay_section_due(view));
    FrameView remote;
    remote.remote_selections.push_back({{"/World/A"}, {1, 0, 0, 1}});
    EXPECT_TRUE(overlay_section_due(remote));
    FrameView tool;
    tool.tool_mode = true;
    EXPECT_TRUE(overlay_section_due(tool));
}

} // namespace
} // namespace tovel::runtime
