// Ambient occlusion drawn headless: the filtered target of an empty scene is
// all background, an inner corner is darkened while an open floor is not,
// and the lit frame shows the corner darker than without occlusion.

#include "engine/assets/material_textures.hpp"
#include "engine/render/passes/ambient_occlusion_pass.hpp"
#include "engine/render/frame/renderer_frame_state.hpp"
#include "engine/render/passes/scene_pass.hpp"
#include "engine/render/tests/render_gpu_fixture.hpp"

namespace tovel::runtime::test {
namespace {

CameraView corner_camera() { return perspective_camera({0, 3, 5}, {0, 0.5f, 0}, 50.0f); }

RenderItem box(std::uint64_t entity, Vec3 position, Vec3 size) {
    RenderItem item;
    item.entity_id = StableEntityId{entity};
    item.position = position;
    item.shape_dimensions = size;
    item.material.base_color = {0.8f, 0.8f, 0.8f, 1};
    return item;
}

// A floor and a wall behind it: the line where they meet is an inner corner.
FrameView corner_scene() {
    FrameView view;
    view.camera = corner_camera();
    view.world_settings.ambient_color = {0.5f, 0.5f, 0.5f};
    view.world_settings.ambient_occlusion_enabled = true;
    // With sizes as full extents, the floor's top is at y = -0.5 + 0.5 = 0. The wall stands on it
    // from y = 0 to 3 with its front at z = -1.5 + 0.5 = -1, so the corner line runs along y = 0,
    // z = -1.
    view.render_items.push_back(box(1, {0, -0.5f, 0}, {12, 1, 12}));
    view.render_items.push_back(box(2, {0, 1.5f, -1.5f}, {12, 3, 1}));
    return view;
}

class AmbientOcclusion : public RenderGpuTest {
protected:
    void SetUp() override {
        RenderGpuTest::SetUp();
        start_renderer();
        ASSERT_TRUE(ensure_material_texture_resources());
        // Set by hand to the same size that plan() and the scene pass get, so all passes of a test
        // agree on it.
        renderer_frame_state().frame_width = kWidth;
        renderer_frame_state().frame_height = kHeight;
    }

    // Asks for targets at full frame size. The tests rely on this: they use one (x, y) both for a
    // texel of the targets and for a pixel of the frame.
    static RenderPassPlan plan(bool enabled) {
        RenderPassPlan p;
        p.enabled = enabled;
        p.width = kWidth;
        p.height = kHeight;
        return p;
    }

    // Draws one whole frame and reads it back. The `occlusion` argument decides whether occlusion
    // is on, in both the plan and the lighting state, whatever the view's own world settings say;
    // that lets one view be drawn both ways.
    std::vector<std::uint8_t> draw(const FrameView& view, bool occlusion, const std::string& suffix) {
        for (int i = 0; i < 3; ++i) renderer_frame_state().lighting.ambient_color[i] = view.world_settings.ambient_color[i];
        renderer_frame_state().lighting.ambient_occlusion_enabled = occlusion;
        renderer_frame_state().lighting.ambient_occlusion_strength = 1.65f;
        // Runs ahead of the scene pass so that its result is ready when the scene is lit.
        run_ambient_occlusion_pass(view, plan(occlusion), 1.0f);
        const ScenePassResult scene = draw_scene_pass(view, host_pass(), kWidth, kHeight, kWidth, kHeight);
        draw_display_pass(view, host_pass(), scene);
        sg_commit();
        return read_frame(suffix);
    }

    // Visibility is the red channel of a row-major, four-float image: in a 32-pixel-wide target,
    // (16, 2) is at (2 * 32 + 16) * 4 = 320. Valid only while the target is kWidth wide.
    static float filtered_visibility(const std::vector<float>& rgba, int x, int y) {
        return rgba[static_cast<std::size_t>((y * kWidth + x) * 4)];
    }
};

TEST_F(AmbientOcclusion, EmptySceneIsBackgroundEverywhereAndLeavesTheFrameUntouched) {
    FrameView view;
    view.camera = corner_camera();
    view.world_settings.background_color = {0.2f, 0.3f, 0.4f};
    view.world_settings.ambient_occlusion_enabled = true;
    const auto frame = draw(view, true, "");
    EXPECT_TRUE(renderer_frame_state().lighting.ambient_occlusion_available);
    const AmbientOcclusionTargets& t = ambient_occlusion_targets();
    // The raw image is checked as well, so the filter cannot hide a stray value.
    for (const sg_image image : {t.raw_image, t.filtered_image}) {
        const auto rgba = read_rgba16f_image(image, t.width, t.height);
        for (std::size_t i = 0; i < rgba.size(); i += 4) {
            // Exact comparison works because 0 and 1 are stored in 16-bit floats without rounding.
            ASSERT_EQ(rgba[i], 1.0f);
            ASSERT_EQ(rgba[i + 1], 1.0f);
            ASSERT_EQ(rgba[i + 2], 0.0f);
            ASSERT_EQ(rgba[i + 3], 1.0f);
        }
    }
    expect_levels(pixel(frame, 16, 16), displayed_authored({0.2f, 0.3f, 0.4f}), 2, "background");
}

TEST_F(AmbientOcclusion, InnerCornerIsDarkenedAndOpenFloorIsNot) {
    const FrameView view = corner_scene();
    // Drawn before the run with occlusion, so the targets read back below belong to the latter.
    const auto without = draw(view, false, "-without");
    EXPECT_FALSE(renderer_frame_state().lighting.ambient_occlusion_available);
    const auto with = draw(view, true, "");
    ASSERT_TRUE(renderer_frame_state().lighting.ambient_occlusion_available);
    const AmbientOcclusionTargets& t = ambient_occlusion_targets();
    const auto filtered = read_rgba16f_image(t.filtered_image, t.width, t.height);
    // Find the corner line: the lowest wall row; floor pixels just below it
    // sit in the corner, floor pixels at the bottom of the frame are open.
    const auto geometry = read_rgba16f_image(t.geometry_image, t.width, t.height);
    int corner_row = -1;
    for (int y = 0; y < kHeight; ++y) {
        // Undoes the packing of a normal from -1..1 into 0..1: a wall normal with z = 1 is stored
        // as 1.0 and decodes to 1, a floor normal with z = 0 is stored as 0.5 and decodes to 0.
        // Column 16 is near the middle of the frame.
        const float normal_z = geometry[static_cast<std::size_t>((y * kWidth + 16) * 4 + 2)] * 2.0f - 1.0f;
        // Later rows overwrite earlier ones, so the lowest wall row remains; -1 means no wall was
        // found.
        if (normal_z > 0.9f) corner_row = y; // the wall faces +z
    }
    ASSERT_GT(corner_row, 0);
    // Keeps the two samples apart: corner_row is at most kHeight - 7, so the corner sample at
    // corner_row + 1 lies at least 4 rows above the open one at kHeight - 2.
    ASSERT_LT(corner_row, kHeight - 6);
    const float corner = filtered_visibility(filtered, 16, corner_row + 1);
    const float open = filtered_visibility(filtered, 16, kHeight - 2);
    EXPECT_LT(corner, 0.85f);
    EXPECT_GT(open, 0.95f);
    EXPECT_GE(corner, 0.04f);
    // The corner must lose more than 3 levels: from 120 it has to reach 116 or less. The open
    // floor below may differ by 3 at most, so the same margin tells the two apart.
    EXPECT_LT(pixel(with, 16, corner_row + 1)[0], pixel(without, 16, corner_row + 1)[0] - 3);
    EXPECT_NEAR(pixel(with, 16, kHeight - 2)[0], pixel(without, 16, kHeight - 2)[0], 3);
}

TEST_F(AmbientOcclusion, DecalShapesStayOutOfTheGeometryTarget) {
    FrameView view;
    view.camera = corner_camera();
    // Centred on the camera's target, so it would show in the geometry image if the pass drew it.
    RenderItem decal = box(3, {0, 0.5f, 0}, {3, 3, 3});
    decal.material.transparency_mode = 2;
    view.render_items.push_back(decal);
    (void)draw(view, true, "");
    const AmbientOcclusionTargets& t = ambient_occlusion_targets();
    const auto geometry = read_rgba16f_image(t.geometry_image, t.width, t.height);
    // Starts at 3 to visit the alpha values alone; 1 in each pixel is taken as the sign that no
    // shape was written.
    for (std::size_t i = 3; i < geometry.size(); i += 4) ASSERT_EQ(geometry[i], 1.0f);
}

TEST_F(AmbientOcclusion, SwitchedOffKeepsTheTargetsAndReportsNothingAvailable) {
    const FrameView view = corner_scene();
    (void)draw(view, true, "-on");
    // A copy of the handle, not of the pixels. Its id is compared after switching off and on
    // again: an equal id means the image was kept, not destroyed and made anew.
    const sg_image image = ambient_occlusion_targets().geometry_image;
    (void)draw(view, false, "-off");
    EXPECT_FALSE(renderer_frame_state().lighting.ambient_occlusion_available);
    EXPECT_EQ(ambient_occlusion_targets().geometry_image.id, image.id);
    (void)draw(view, true, "-on-again");
    EXPECT_EQ(ambient_occlusion_targets().geometry_image.id, image.id);
}

} // namespace
} // namespace tovel::runtime::test
