#include "engine/interaction/gizmo_hit_tests.hpp"

#include <gtest/gtest.h>

#include <string>

namespace tovel::runtime {
namespace {

// 800 x 600, looking down -Z at the origin from 10 units: the pivot at the
// origin lies at (400, 300); X points right on screen, Y up, Z at the viewer.
GizmoHitFrame front_frame() {
    GizmoHitFrame frame;
    frame.camera.position = {0.0f, 0.0f, 10.0f};
    frame.camera.target = {0.0f, 0.0f, 0.0f};
    frame.camera.up = {0.0f, 1.0f, 0.0f};
    frame.width = 800;
    frame.height = 600;
    return frame;
}

TEST(GizmoHitTests, HandlesUnderThePointer) {
    struct Case {
        const char* what;
        VarevTransformTool tool;
        std::array<float, 2> point;
        std::optional<std::int32_t> hit;
    };
    const Case cases[] = {
        {"X shaft", VarevTransformTool::translate, {480, 300}, 0},
        {"Y shaft", VarevTransformTool::translate, {400, 220}, 1},
        {"Z at the viewer: fallback direction", VarevTransformTool::translate, {400 - 62.3f, 300 + 50.2f}, 2},
        {"X start, 16 px out", VarevTransformTool::translate, {410, 300}, 0},
        {"beyond the arrow", VarevTransformTool::translate, {570, 300}, std::nullopt},
        {"XY plane handle", VarevTransformTool::translate, {441, 259}, kGizmoPlaneXY},
        {"plane handles seen edge-on are ignored", VarevTransformTool::translate, {441, 300}, 0},
        {"scale centre", VarevTransformTool::scale, {420, 300}, kGizmoHandleUniform},
        {"scale X", VarevTransformTool::scale, {500, 300}, 0},
        {"scale tolerance 14 px", VarevTransformTool::scale, {500, 316}, std::nullopt},
        {"translate tolerance 19 px", VarevTransformTool::translate, {500, 316}, 0},
        {"Z ring faces the camera", VarevTransformTool::rotate, {499, 201}, 2},
        {"X ring edge-on", VarevTransformTool::rotate, {400, 250}, 0},
        {"Y ring edge-on", VarevTransformTool::rotate, {460, 300}, 1},
        {"inside the rings", VarevTransformTool::rotate, {470, 230}, std::nullopt},
    };
    const GizmoTarget target;
    for (const Case& c : cases) {
        EXPECT_EQ(hit_gizmo_handle(target, c.tool, false, front_frame(), c.point), c.hit) << c.what;
    }
}

TEST(GizmoHitTests, LocalSpaceClampAndUnprojectablePivot) {
    GizmoTarget turned;
    turned.world_transform.rotation = {0.0f, 0.0f, 3.14159265f / 2.0f}; // X now points up
    EXPECT_EQ(hit_gizmo_handle(turned, VarevTransformTool::translate, true, front_frame(), {400, 220}), 0);
    EXPECT_EQ(hit_gizmo_handle(turned, VarevTransformTool::translate, false, front_frame(), {400, 220}), 1);

    // A pivot left of the frame is pulled in to 28 px from the edge.
    GizmoTarget left;
    left.pivot = {-8.0f, 0.0f, 0.0f};
    EXPECT_EQ(hit_gizmo_handle(left, VarevTransformTool::translate, false, front_frame(), {108, 300}), 0);

    GizmoTarget behind;
    behind.pivot = {0.0f, 0.0f, 20.0f};
    for (const auto tool : {VarevTransformTool::translate, VarevTransformTool::scale}) {
        EXPECT_EQ(hit_gizmo_handle(behind, tool, false, front_frame(), {400, 300}), std::nullopt);
    }
}

TEST(GizmoHitTests, ViewGizmoPrefersTheCentreThenEndsTowardsTheViewer) {
    // Centre (692, 492); 380 with touch input.
    struct Case {
        bool touch;
        std::array<float, 2> point;
        std::optional<std::int32_t> hit;
    };
    const Case cases[] = {
        {false, {692, 492}, 6},
        {false, {762, 492}, 0},            // X+
        {false, {622, 492}, 1},            // X-
        {false, {692, 422}, 2},            // Y+ (up on screen)
        {false, {717, 492}, 4},            // Z+ and Z- both sit on the centre: the end towards the viewer wins
        {false, {692, 300}, std::nullopt},
        {true, {717, 380}, 6},             // touch: 44 px around the centre
        {true, {762, 492}, std::nullopt},  // the gizmo moved up
        {true, {762, 380}, 0},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(hit_view_gizmo_endpoint(front_frame(), c.touch, c.point), c.hit)
            << c.point[0] << "," << c.point[1] << " touch " << c.touch;
    }
}

}  // namespace
}  // namespace tovel::runtime
