// Selection outline and drop-hover fill over a drawn scene: the mask is read
// back and the composite compared, pixel by pixel, with the blend of the
// composite colour over the same frame drawn without a mask.

#include "engine/assets/material_textures.hpp"
#include "engine/render/frame/renderer_frame_state.hpp"
#include "engine/render/overlays/box_select_overlay.hpp"
#include "engine/render/pipelines/renderer_gpu.hpp"
#include "engine/render/passes/scene_pass.hpp"
#include "engine/render/passes/selection_mask_pass.hpp"
#include "engine/render/tests/render_gpu_fixture.hpp"

#include <cmath>
#include <string>

namespace tovel::runtime::test {
namespace {

CameraView mask_camera() { return perspective_camera({0, 0, 5}, {0, 0, 0}); }

// The common scene: one cube around the origin, filling the centre of the view. Tests mark it
// through entity id 7, and a view built twice differs only in what the test adds.
FrameView tool_view() {
    FrameView view;
    view.tool_mode = true;
    view.camera = mask_camera();
    view.world_settings.background_color = {0.2f, 0.3f, 0.4f};
    RenderItem cube;
    cube.entity_id = StableEntityId{7};
    cube.entity_path = "/World/Cube";
    cube.position = {0, 0, 0};
    cube.shape_dimensions = {2, 2, 2};
    cube.material.base_color = {0.8f, 0.4f, 0.2f, 1.0f};
    view.render_items.push_back(cube);
    return view;
}

// An 8-bit unorm blend of `color` with alpha `a` over `under`.
std::array<int, 3> blended(std::array<float, 3> color, float a, const Rgba8& under) {
    // `under` is already in 0 to 255 and only the colour is scaled. For example 0.86 at alpha 0.34
    // over 100 gives 74.6 + 66 = 140.6, rounded to 141.
    std::array<int, 3> out{};
    for (int i = 0; i < 3; ++i) {
        out[static_cast<std::size_t>(i)] =
            static_cast<int>(std::lround(color[static_cast<std::size_t>(i)] * a * 255.0f +
                                         static_cast<float>(under[static_cast<std::size_t>(i)]) * (1.0f - a)));
    }
    return out;
}

// Draws whole frames with mask, scene and display passes and reads back either the final picture
// or a mask. Tests draw a reference without the overlay first and derive the expected pixels from
// it, so they need no absolute scene colours.
class SelectionMask : public RenderGpuTest {
protected:
    void SetUp() override {
        RenderGpuTest::SetUp();
        start_renderer();
        // Comes after start_renderer, since making textures needs the graphics context to be up.
        ASSERT_TRUE(ensure_material_texture_resources());
    }

    std::vector<std::uint8_t> draw_with_masks(const FrameView& view, const std::string& suffix) {
        // The masks are drawn first, in passes of their own, because the display pass at the end
        // composites them over the scene.
        const MaskPassFlags masks = draw_mask_passes(view, kWidth, kHeight);
        // The ambient colour and frame size are kept in shared renderer state, so they are set
        // before the scene pass runs.
        for (int i = 0; i < 3; ++i) renderer_frame_state().lighting.ambient_color[i] = view.world_settings.ambient_color[i];
        renderer_frame_state().frame_width = kWidth;
        renderer_frame_state().frame_height = kHeight;
        const ScenePassResult scene = draw_scene_pass(view, host_pass(), kWidth, kHeight, kWidth, kHeight);
        draw_display_pass(view, host_pass(), scene, masks);
        // The frame has to be submitted before its pixels can be read back.
        sg_commit();
        return read_frame(suffix);
    }

    // Red channel of the mask target, one byte per pixel.
    static std::vector<std::uint8_t> mask_red(const SelectionOutlineResources& record) {
        std::vector<std::uint8_t> rgba(static_cast<std::size_t>(kWidth * kHeight * 4));
        sg_readback_desc desc{};
        desc.image = record.color_image;
        desc.width = kWidth;
        desc.height = kHeight;
        // EXPECT and not ASSERT, since a function that returns a value cannot use the plain return
        // inside ASSERT.
        EXPECT_TRUE(sg_read_pixels(&desc, rgba.data(), rgba.size()));
        std::vector<std::uint8_t> red(static_cast<std::size_t>(kWidth * kHeight));
        for (std::size_t i = 0; i < red.size(); ++i) red[i] = rgba[i * 4];
        return red;
    }
};

TEST_F(SelectionMask, OutlineIsClearInsideTheSelectionAndFullJustOutside) {
    FrameView plain = tool_view();
    // The reference is read back before the second frame is drawn. Both views are otherwise equal,
    // so a difference comes from the selection.
    const auto reference = draw_with_masks(plain, "-reference");
    FrameView selected = tool_view();
    selected.selected_entity_ids.push_back(StableEntityId{7});
    const auto frame = draw_with_masks(selected, "");
    const auto mask = mask_red(selection_outline());
    const auto at = [&](int x, int y) { return mask[static_cast<std::size_t>(y * kWidth + x)]; };
    // Confirms that the mask covers the centre and not the corner before the loops below rely on
    // it.
    ASSERT_EQ(at(16, 16), 255);
    ASSERT_EQ(at(0, 0), 0);
    int inside = 0, rim = 0;
    // The two pixel margin keeps the neighbour lookups inside the mask, because this `at` does no
    // bounds check.
    for (int y = 2; y < kHeight - 2; ++y) {
        for (int x = 2; x < kWidth - 2; ++x) {
            // Only the four direct neighbours count. Pixels that touch the selection diagonally or
            // lie further out are not compared in this loop.
            const bool touches = at(x - 1, y) == 255 || at(x + 1, y) == 255 || at(x, y - 1) == 255 || at(x, y + 1) == 255;
            if (at(x, y) == 255) {
                expect_levels(pixel(frame, x, y), {pixel(reference, x, y)[0], pixel(reference, x, y)[1],
                                                   pixel(reference, x, y)[2]}, 1, "inside the selection");
                inside += 1;
            } else if (touches) {
                expect_levels(pixel(frame, x, y), blended({0.55f, 0.78f, 1.0f}, 0.96f, pixel(reference, x, y)), 2,
                              "just outside the selection");
                rim += 1;
            }
        }
    }
    // Three texels out nothing of the mask is within reach.
    for (const auto& [x, y] : {std::pair{0, 0}, {kWidth - 1, kHeight - 1}}) {
        expect_levels(pixel(frame, x, y), {pixel(reference, x, y)[0], pixel(reference, x, y)[1], pixel(reference, x, y)[2]},
                      1, "far from the selection");
    }
    // Without these minimums an empty mask would let the loops pass with nothing compared.
    EXPECT_GT(inside, 100);
    EXPECT_GT(rim, 40);
}

TEST_F(SelectionMask, AnOffCentreSelectionIsOutlinedAllRoundAndNothingElseChanges) {
    // A small cube up and to the right: the composite covers only what the
    // mask can reach, and that must still be the whole ring.
    const auto off_centre = [] {
        FrameView view = tool_view();
        view.render_items[0].position = {1.2f, 0.9f, 0.0f};
        view.render_items[0].shape_dimensions = {0.8f, 0.8f, 0.8f};
        view.render_items[0].rotation = {0.0f, 0.38f, 0.0f, 0.92f};
        return view;
    };
    const auto reference = draw_with_masks(off_centre(), "-reference");
    FrameView selected = off_centre();
    selected.selected_entity_ids.push_back(StableEntityId{7});
    const auto frame = draw_with_masks(selected, "");
    const auto mask = mask_red(selection_outline());
    // Coordinates outside the frame count as unlit, so the loops can cover every pixel up to the
    // border.
    const auto lit = [&](int x, int y) {
        return x >= 0 && y >= 0 && x < kWidth && y < kHeight && mask[static_cast<std::size_t>(y * kWidth + x)] == 255;
    };
    int rim = 0;
    for (int y = 0; y < kHeight; ++y) {
        for (int x = 0; x < kWidth; ++x) {
            bool near = false;
            // Searches the 5 x 5 block around the pixel. With nothing lit in it the outline cannot
            // reach, and the pixel must equal the reference exactly. Pixels within reach that do
            // not touch the selection are left unchecked, as the outline may fade there.
            for (int dy = -2; dy <= 2; ++dy) {
                for (int dx = -2; dx <= 2; ++dx) near = near || lit(x + dx, y + dy);
            }
            const bool touches = !lit(x, y) && (lit(x - 1, y) || lit(x + 1, y) || lit(x, y - 1) || lit(x, y + 1));
            if (touches) {
                expect_levels(pixel(frame, x, y), blended({0.55f, 0.78f, 1.0f}, 0.96f, pixel(reference, x, y)), 2,
                              "the ring at " + std::to_string(x) + "," + std::to_string(y));
                rim += 1;
            } else if (!near) {
                ASSERT_EQ(pixel(frame, x, y), pixel(reference, x, y)) << "out of the outline's reach at " << x << "," << y;
            }
        }
    }
    EXPECT_GT(rim, 12);
}

TEST_F(SelectionMask, DropHoverFillTintsTheTargetWithAlpha034) {
    FrameView plain = tool_view();
    const auto reference = draw_with_masks(plain, "-reference");
    FrameView hovered = tool_view();
    hovered.drop_target_path = "/World";  // "/World" never matches
    hovered.drop_target_is_entity = true; // the entity does
    hovered.drop_target_entity = StableEntityId{7};
    const auto frame = draw_with_masks(hovered, "");
    // The drop hover has a mask target of its own, separate from the selection's.
    const auto mask = mask_red(drop_hover_overlay());
    ASSERT_EQ(mask[static_cast<std::size_t>(16 * kWidth + 16)], 255);
    expect_levels(pixel(frame, 16, 16), blended({0.22f, 0.86f, 0.68f}, 0.34f, pixel(reference, 16, 16)), 2,
                  "inside the drop target");
    expect_levels(pixel(frame, 0, 0), {pixel(reference, 0, 0)[0], pixel(reference, 0, 0)[1], pixel(reference, 0, 0)[2]},
                  1, "far from the drop target");
}

TEST_F(SelectionMask, SelectionOfOnlyTheWorldDrawsAnEmptyMask) {
    FrameView view = tool_view();
    view.selected_paths.push_back("/World");
    (void)draw_with_masks(view, "");
    // The world path matches no item, yet the target must still exist and be cleared, or the
    // readback would fail or show old content.
    const auto mask = mask_red(selection_outline());
    for (std::uint8_t red : mask) ASSERT_EQ(red, 0);
}

TEST_F(SelectionMask, IdleTargetsAreReleasedOnThe121stFrameAndReusedBefore) {
    FrameView view = tool_view();
    view.selected_entity_ids.push_back(StableEntityId{7});
    (void)draw_mask_passes(view, kWidth, kHeight);
    const sg_image image = selection_outline().color_image;
    ASSERT_NE(image.id, 0u);
    // Fifty idle frames followed by a draw must reset the count. Without the reset, the 120 idle
    // frames further down would add up to 170 and release the target too early.
    for (int frame = 0; frame < 50; ++frame) release_idle_mask_targets({});
    (void)draw_mask_passes(view, kWidth, kHeight);
    EXPECT_EQ(selection_outline().color_image.id, image.id);
    EXPECT_EQ(selection_outline().idle_frames, 0u);
    // 120 idle frames keep the image; the single call after the check is the 121st and releases
    // it.
    for (int frame = 0; frame < 120; ++frame) release_idle_mask_targets({});
    EXPECT_EQ(selection_outline().color_image.id, image.id);
    release_idle_mask_targets({});
    EXPECT_EQ(selection_outline().color_image.id, 0u);
    EXPECT_EQ(selection_outline().width, 0);
    // The composite objects stay until shutdown.
    EXPECT_NE(selection_outline().outline_pipeline.id, 0u);
    // Closes the frame, since the mask passes above were recorded without the display pass that
    // draw_with_masks would add.
    sg_commit();
}

TEST_F(SelectionMask, ZeroSizedDrawableGivesOneByOneTargets) {
    FrameView view = tool_view();
    view.selected_entity_ids.push_back(StableEntityId{7});
    // A texture cannot have a size of zero, so both sides are raised to 1 and the pass still
    // reports a selection mask.
    const MaskPassFlags flags = draw_mask_passes(view, 0, 0);
    EXPECT_TRUE(flags.selection);
    EXPECT_EQ(selection_outline().width, 1);
    EXPECT_EQ(selection_outline().height, 1);
    sg_commit();
}

TEST_F(SelectionMask, BoxSelectionDrawsFillBorderAndBrackets) {
    FrameView plain = tool_view();
    const auto reference = draw_with_masks(plain, "-reference");
    FrameView dragging = tool_view();
    dragging.box_selection_active = true;
    // The drag runs up and to the left, so start is greater than current on both axes and the
    // rectangle has to be put in order, as 4 to 20.
    dragging.box_select_start = {20, 20};
    dragging.box_select_current = {4, 4};
    const auto frame = draw_with_masks(dragging, "");
    expect_levels(pixel(frame, 12, 12), blended({0.16f, 0.48f, 1.0f}, 0.18f, pixel(reference, 12, 12)), 2,
                  "inside the rubber band");
    // The border is opaque, so its expected colour does not depend on the reference frame.
    expect_levels(pixel(frame, 4, 12), {184, 224, 255}, 1, "the left border");
    // Three pixels below the corner the white bracket covers the border; at row 12 of the same
    // edge it has already ended.
    expect_levels(pixel(frame, 4, 7), {255, 255, 255}, 1, "the top-left corner bracket");
    expect_levels(pixel(frame, 28, 4), {pixel(reference, 28, 4)[0], pixel(reference, 28, 4)[1], pixel(reference, 28, 4)[2]},
                  1, "outside the rubber band");
}

TEST_F(SelectionMask, TwoScreenOverlaysOfOneFrameBothShow) {
    // The second batch is appended behind the first instead of replacing the
    // vertices the first draw reads.
    std::vector<ScreenColorVertex> left;
    append_box_select_screen_rect(left, 0, 0, 16, 32, {1, 0, 0, 1}, kWidth, kHeight);
    // Each rectangle takes two triangles, so 200 of them need 1200 vertices. Clearing keeps the
    // capacity, and the appends do not reallocate.
    std::vector<ScreenColorVertex> right(200 * 6); // more than the first buffer holds: it grows
    right.clear();
    for (int i = 0; i < 200; ++i) append_box_select_screen_rect(right, 16, 0, 32, 32, {0, 0, 1, 1}, kWidth, kHeight);
    sg_pass pass = host_pass();
    pass.action.colors[0].load_action = SG_LOADACTION_CLEAR;
    pass.action.colors[0].clear_value = {0, 0, 0, 1};
    sg_begin_pass(&pass);
    // Both draws are recorded before the commit, so the first one's vertices must stay intact
    // while the second batch makes the buffer grow.
    draw_screen_color_vertices(left);
    draw_screen_color_vertices(right);
    sg_end_pass();
    sg_commit();
    const auto frame = read_frame();
    // Opaque pure colours over a cleared target need no rounding, hence the tolerance of 0.
    expect_levels(pixel(frame, 4, 16), {255, 0, 0}, 0, "first overlay");
    expect_levels(pixel(frame, 28, 16), {0, 0, 255}, 0, "second overlay");
}

} // namespace
} // namespace tovel::runtime::test
