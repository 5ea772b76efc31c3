#include "engine/render/overlays/box_select_overlay.hpp"
#include "engine/render/state/view_gizmo.hpp"

#include <gtest/gtest.h>

#include <algorithm>

namespace tovel::runtime {
namespace {

struct PixelRect {
    float x0, y0, x1, y1;
};

// The pixel rectangle of the two triangles starting at `first`.
PixelRect rect_at(const std::vector<ScreenColorVertex>& v, std::size_t first, int width, int height) {
    PixelRect r{1e9f, 1e9f, -1e9f, -1e9f};
    for (std::size_t i = first; i < first + 6; ++i) {
        const float x = (v[i].x + 1.0f) * 0.5f * static_cast<float>(width);
        const float y = (1.0f - v[i].y) * 0.5f * static_cast<float>(height);
        r.x0 = std::min(r.x0, x);
        r.y0 = std::min(r.y0, y);
        r.x1 = std::max(r.x1, x);
        r.y1 = std::max(r.y1, y);
    }
    return r;
}

void expect_rect(const PixelRect& r, PixelRect expected, const char* what) {
    EXPECT_NEAR(r.x0, expected.x0, 1e-3f) << what;
    EXPECT_NEAR(r.y0, expected.y0, 1e-3f) << what;
    EXPECT_NEAR(r.x1, expected.x1, 1e-3f) << what;
    EXPECT_NEAR(r.y1, expected.y1, 1e-3f) << what;
}

TEST(BoxSelectionVertices, FillBordersAndBracketsFollowTheDrag) {
    struct Case {
        std::array<float, 2> anchor, current;
        int width, height;
        PixelRect fill;
        float bracket; // length of the corner brackets inside the rectangle
    };
    const Case cases[] = {
        {{300, 200}, {100, 50}, 400, 300, {100, 50, 300, 200}, 18.0f},   // reversed drag
        {{10, 10}, {10, 10}, 400, 300, {10, 10, 12, 12}, 0.7f},          // a click still draws 2 x 2
        {{350, 20}, {900, 120}, 400, 300, {350, 20, 400, 120}, 17.5f},   // clamped to the width
        {{50, 50}, {70, 150}, 400, 300, {50, 50, 70, 150}, 7.0f},        // 20 x 100
        {{0, 0}, {400, 300}, 400, 300, {0, 0, 400, 300}, 18.0f},
    };
    for (const Case& c : cases) {
        const auto v = box_selection_vertices(c.anchor, c.current, c.width, c.height);
        ASSERT_EQ(v.size(), 17u * 6u);
        expect_rect(rect_at(v, 0, c.width, c.height), c.fill, "fill");
        EXPECT_FLOAT_EQ(v[0].a, 0.18f);
        // First shadow band: the top edge, +-2.1 pixels, clamped to the drawable.
        const PixelRect top = rect_at(v, 6, c.width, c.height);
        EXPECT_NEAR(top.y1, c.fill.y0 + 2.1f, 1e-3f);
        EXPECT_FLOAT_EQ(v[6].a, 0.6f);
        EXPECT_FLOAT_EQ(v[30].r, 0.72f); // first border band
        // First bracket: horizontal, from the top-left corner inwards.
        const PixelRect bracket = rect_at(v, 54, c.width, c.height);
        EXPECT_NEAR(bracket.x1, c.fill.x0 + c.bracket, 1e-3f);
        EXPECT_FLOAT_EQ(v[54].a, 1.0f);
    }
}

TEST(AppendBoxSelectScreenRect, ClampsWidensAndMapsToClipSpace) {
    std::vector<ScreenColorVertex> v;
    append_box_select_screen_rect(v, -5, 10, 50, 10, {1, 0, 0, 1}, 100, 50);
    ASSERT_EQ(v.size(), 6u);
    expect_rect(rect_at(v, 0, 100, 50), {0, 10, 50, 12}, "widened height");
    EXPECT_FLOAT_EQ(v[0].x, -1.0f); // (0, 10): the top-left corner first
    EXPECT_FLOAT_EQ(v[0].y, 1.0f - 20.0f / 50.0f);
    v.clear();
    append_box_select_screen_rect(v, 99.5f, 0, 120, 60, {1, 0, 0, 1}, 100, 50);
    expect_rect(rect_at(v, 0, 100, 50), {99.5f, 0, 100, 50}, "cannot widen past the edge");
    v.clear();
    append_box_select_screen_rect(v, 0, 0, 1, 1, {1, 0, 0, 1}, 0, -3); // a 1 x 1 drawable
    expect_rect(rect_at(v, 0, 1, 1), {0, 0, 1, 1}, "empty drawable");
}

} // namespace
} // namespace tovel::runtime

namespace tovel::runtime {
namespace {

TEST(ViewGizmo, CentreEndpointsAndDrawOrder) {
    EXPECT_EQ(view_gizmo_centre(300, 200, false), (std::array<float, 2>{192, 92}));
    EXPECT_EQ(view_gizmo_centre(150, 150, false), (std::array<float, 2>{88, 88}));
    EXPECT_EQ(view_gizmo_centre(400, 400, true), (std::array<float, 2>{292, 180}));
    CameraView camera;
    camera.position = {0, 0, 5};
    camera.target = {0, 0, 0};
    camera.up = {0, 1, 0};
    const auto ends = view_gizmo_endpoints(camera, 300, 200, false);
    ASSERT_EQ(ends.size(), 6u);
    EXPECT_EQ(ends[0].element_id, 0);
    EXPECT_NEAR(ends[0].position[0], 262.0f, 1e-4f); // +X to the right
    EXPECT_NEAR(ends[0].position[1], 92.0f, 1e-4f);
    EXPECT_NEAR(ends[2].position[1], 22.0f, 1e-4f); // +Y up the screen
    EXPECT_EQ(ends[3].radius, 6.0f);
    EXPECT_NEAR(ends[4].depth, -1.0f, 1e-6f); // +Z points at the viewer
    // X and Y ends draw lines (Z ends sit on the centre), then six discs;
    // the centre disc pair only while the pointer is on it.
    EXPECT_EQ(view_gizmo_vertices(camera, 300, 200, -1, false).size(), 4u * 6u + 6u * 96u);
    EXPECT_EQ(view_gizmo_vertices(camera, 300, 200, 6, false).size(), 4u * 6u + 8u * 96u);
    // The nearest end (+Z, depth -1) is drawn last.
    const auto v = view_gizmo_vertices(camera, 300, 200, -1, false);
    EXPECT_FLOAT_EQ(v.back().b, 1.0f);
    EXPECT_FLOAT_EQ(v.back().a, 0.86f);
}

} // namespace
} // namespace tovel::runtime
