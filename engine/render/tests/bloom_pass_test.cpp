// Bloom over scenes drawn headless: the level-0 image is read back and
// compared with the bright pass of the scene colour; the displayed frame
// shows the spread light beside a bright item.

#include "engine/assets/material_textures.hpp"
#include "engine/render/passes/bloom_pass.hpp"
#include "engine/render/frame/renderer_frame_state.hpp"
#include "engine/render/pipelines/renderer_gpu.hpp"
#include "engine/render/passes/scene_pass.hpp"
#include "engine/render/tests/render_gpu_fixture.hpp"

#include <cmath>
#include <cstring>

namespace tovel::runtime::test {
namespace {

CameraView front_camera() { return perspective_camera({0, 0, 5}, {0, 0, 0}); }

// Builds one grey cube on black. The tests count on its brightness reaching the scene colour
// unshaded, and on any light outside the cube coming from bloom.
FrameView unlit_cube_view(float brightness, Vec3 dimensions) {
    FrameView view;
    view.camera = front_camera();
    view.world_settings.background_color = {0, 0, 0};
    RenderItem cube;
    cube.entity_id = StableEntityId{1};
    cube.shape_dimensions = dimensions;
    cube.material.base_color = {brightness, brightness, brightness, 1.0f};
    cube.material.surface_model = 2;
    view.render_items.push_back(cube);
    return view;
}

TEST(BloomLevelExtents, FollowTheSceneTarget) {
    struct Case {
        int w, h, count;
        std::array<int, 4> widths, heights;
    };
    // The cases pin down the sizes: level 0 is a quarter of the target and each further level half
    // the one before, rounded down and at least 1. Levels stop at four, or before a side would
    // fall under 8: 64 x 64 gives 16 and 8, while 256 x 255 stops at 16 x 15 because the next
    // would be 8 x 7. Level 0 exists even for an empty target.
    const Case cases[] = {
        {1200, 675, 4, {300, 150, 75, 37}, {168, 84, 42, 21}},
        {100, 60, 1, {25, 0, 0, 0}, {15, 0, 0, 0}},
        {200, 100, 2, {50, 25, 0, 0}, {25, 12, 0, 0}},
        {64, 64, 2, {16, 8, 0, 0}, {16, 8, 0, 0}},
        {256, 255, 3, {64, 32, 16, 0}, {63, 31, 15, 0}},
        {0, -3, 1, {1, 0, 0, 0}, {1, 0, 0, 0}},
        {3, 3, 1, {1, 0, 0, 0}, {1, 0, 0, 0}},
    };
    for (const Case& c : cases) {
        const BloomLevelExtents e = bloom_level_extents(c.w, c.h);
        EXPECT_EQ(e.count, c.count) << c.w << " x " << c.h;
        // Entries past the count are fillers in the table and are not compared.
        for (int i = 0; i < c.count; ++i) {
            EXPECT_EQ(e.widths[static_cast<std::size_t>(i)], c.widths[static_cast<std::size_t>(i)]) << c.w << " level " << i;
            EXPECT_EQ(e.heights[static_cast<std::size_t>(i)], c.heights[static_cast<std::size_t>(i)]) << c.h << " level " << i;
        }
    }
}

class Bloom : public RenderGpuTest {
protected:
    void SetUp() override {
        RenderGpuTest::SetUp();
        start_renderer();
        ASSERT_TRUE(ensure_material_texture_resources());
        renderer_frame_state().frame_width = kWidth;
        renderer_frame_state().frame_height = kHeight;
    }

    // Scene pass, bloom (unless `with_bloom` is false) and display pass.
    std::vector<std::uint8_t> draw(const FrameView& view, bool with_bloom, const std::string& suffix) {
        const ScenePassResult scene = draw_scene_pass(view, host_pass(), kWidth, kHeight, kWidth, kHeight);
        // EXPECT, because ASSERT macros need a function returning void. Bloom reads the scene
        // colour as a texture, so the scene must have been drawn offscreen.
        EXPECT_TRUE(scene.offscreen);
        if (with_bloom) {
            const SceneDisplayTargets& targets = renderer_gpu().scene_display;
            draw_bloom_pass(targets.color_texture, targets.width, targets.height);
            // Id 0 is the invalid handle: the pass has to leave an output before the display pass
            // runs.
            EXPECT_NE(renderer_gpu().bloom_output_texture.id, 0u);
        }
        draw_display_pass(view, host_pass(), scene);
        sg_commit();
        return read_frame(suffix);
    }

    // Level 0 (8 x 8 for the 32 x 32 target) as linear red values.
    static std::vector<float> level0_red() {
        const BloomTargets& t = bloom_targets();
        EXPECT_EQ(t.level_count, 1);
        // Light above one survives in a float format only; a normalised one would clip it and
        // leave the bright pass nothing to keep.
        EXPECT_EQ(renderer_frame_state().formats.scene_color, SG_PIXELFORMAT_RGBA16F);
        const std::vector<float> rgba = read_rgba16f_image(t.images[0], t.width, t.height);
        std::vector<float> red(static_cast<std::size_t>(t.width * t.height));
        // Red alone is enough, since the test cubes are grey.
        for (std::size_t i = 0; i < red.size(); ++i) red[i] = rgba[i * 4];
        return red;
    }
};

TEST_F(Bloom, SceneAtOrBelowOneGivesBlackBloom) {
    (void)draw(unlit_cube_view(1.0f, {3, 3, 3}), true, "");
    // Brightness 1 is the edge case: nothing lies above one, so the result is exactly 0 and needs
    // no tolerance.
    for (float red : level0_red()) ASSERT_EQ(red, 0.0f);
}

TEST_F(Bloom, BrightPassKeepsTheLightAboveOne) {
    // The cube covers pixels 3 to 28: the middle texels' taps all land on it.
    (void)draw(unlit_cube_view(2.5f, {3, 3, 3}), true, "");
    const auto red = level0_red();
    // A level-0 texel spans 4 pixels, so texels 2 to 5 span pixels 8 to 23, 5 pixels inside the
    // cube on either side. Expected is 2.5 - 1 = 1.5; with a single level, no smaller one adds to
    // it.
    for (int y = 2; y <= 5; ++y) {
        for (int x = 2; x <= 5; ++x) EXPECT_NEAR(red[static_cast<std::size_t>(y * 8 + x)], 1.5f, 2e-3f) << x << ", " << y;
    }
}

TEST_F(Bloom, BrightItemSpreadsOntoItsNeighbours) {
    // A 6-pixel bright cube in the middle of black: the light reaches pixels
    // beside it that the scene leaves black.
    const FrameView view = unlit_cube_view(12.0f, {0.5f, 0.5f, 0.5f});
    // The plain frame is drawn first because draw() does not itself reset the bloom output that a
    // run with bloom leaves behind.
    const auto without = draw(view, false, "-without");
    const auto with = draw(view, true, "");
    int brighter = 0;
    // The cube covers about pixels 13 to 18, so these four lie two pixels outside it, one on each
    // side; light must spread both across and down.
    for (const auto& [x, y] : {std::pair{11, 16}, {20, 16}, {16, 11}, {16, 20}}) {
        // Guards the comparison: a pixel touched by the cube would be bright without any bloom.
        ASSERT_EQ(pixel(without, x, y)[0], displayed_levels({0, 0, 0})[0]) << x << ", " << y << " is background";
        if (pixel(with, x, y)[0] >= pixel(without, x, y)[0] + 8) brighter += 1;
    }
    EXPECT_EQ(brighter, 4);
    // The far corner must stay at the black level, so the spread is local and not a lift of the
    // whole frame.
    const auto far = pixel(with, 0, 0);
    EXPECT_EQ(far[0], displayed_levels({0, 0, 0})[0]);
}

} // namespace
} // namespace tovel::runtime::test
