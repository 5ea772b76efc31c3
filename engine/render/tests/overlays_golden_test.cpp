// Overlays drawn into the display pass headless: grid line colours, the
// debug panel and a spinner spoke, each blended over the composite.

#include "engine/assets/material_textures.hpp"
#include "engine/render/font/builtin_font.hpp"
#include "engine/render/font/font_text_batches.hpp"
#include "engine/core/binary/cooked_asset_compression.hpp"
#include "engine/render/frame/renderer_frame_state.hpp"
#include "engine/render/state/runtime_app_state.hpp"
#include "engine/render/varev_renderer.hpp"
#include "engine/render/ui/runtime_ui_drawing.hpp"
#include "engine/render/passes/scene_pass.hpp"
#include "engine/render/tests/render_gpu_fixture.hpp"

#include <cmath>
#include <cstdlib>

namespace tovel::runtime::test {
namespace {

constexpr std::array<float, 3> kBackground{0.2f, 0.3f, 0.4f};

// Expected levels of an overlay colour blended over the background by its alpha. The colour is
// scaled straight to 0..255, while the background enters as its displayed levels. For the debug
// panel's red, 0.10 at alpha 0.92, this gives 0.10 * 0.92 * 255 = 23.46 plus 8% of the
// background's red level.
std::array<int, 3> over_background(std::array<float, 4> color) {
    const auto bg = displayed_authored(kBackground);
    std::array<int, 3> out{};
    for (std::size_t i = 0; i < 3; ++i) {
        out[i] = static_cast<int>(std::lround(color[i] * color[3] * 255.0f + static_cast<float>(bg[i]) * (1.0f - color[3])));
    }
    return out;
}

class Overlays : public RenderGpuTest {
protected:
    // The textures need a running GPU context, so the base SetUp and start_renderer come first.
    // The frame size is written into the shared state by hand because draw() calls the passes
    // directly. If the assertion fails, gtest skips the test body.
    void SetUp() override {
        RenderGpuTest::SetUp();
        start_renderer();
        ASSERT_TRUE(ensure_material_texture_resources());
        renderer_frame_state().frame_width = kWidth;
        renderer_frame_state().frame_height = kHeight;
    }

    // Renders one frame and returns its pixels. It overwrites the background in the caller's view,
    // so that over_background and displayed_authored(kBackground) hold for the result. The scene
    // pass feeds the display pass, both are recorded before the commit, and the pixels are read
    // back after it.
    std::vector<std::uint8_t> draw(FrameView& view) {
        view.world_settings.background_color = kBackground;
        const ScenePassResult scene = draw_scene_pass(view, host_pass(), kWidth, kHeight, kWidth, kHeight);
        draw_display_pass(view, host_pass(), scene);
        sg_commit();
        return read_frame();
    }
};

TEST_F(Overlays, GridShowsTheAxisAndMajorColours) {
    // Orthographic, straight down -Y, 2 pixels per unit; the target is a
    // quarter unit off the grid so lines run through pixel centres: x = 10
    // (major, the centre column) and z = 0 (the X axis, the centre row).
    FrameView view;
    view.tool_mode = true;
    view.viewport_grid = true;
    // Column 15 has its centre at 15.5 and so shows x = 10.25 + (15.5 - 16) / 2 = 10. Column 17
    // shows x = 11, and column 16 shows 10.5, between two lines. Rows work the same way: row 15
    // shows z = 0 and row 16 shows z = 0.5.
    view.camera.position = {10.25f, 10.0f, 0.25f};
    view.camera.target = {10.25f, 0.0f, 0.25f};
    // The view runs along Y, so an up vector along Y would leave the sideways axis undefined. With
    // -Z up, z grows towards the bottom of the frame.
    view.camera.up = {0, 0, -1};
    view.camera.orthographic = true;
    // A half height of 8 spans 16 units over 32 rows, which gives the 2 pixels per unit.
    view.camera.orthographic_half_height = 8.0f;
    view.camera.near_plane = 0.1f;
    view.camera.far_plane = 100.0f;
    const auto frame = draw(view);
    expect_levels(pixel(frame, 15, 16), over_background({0.55f, 0.55f, 0.60f, 0.22f}), 2, "major line x = 10");
    expect_levels(pixel(frame, 16, 15), over_background({0.78f, 0.32f, 0.32f, 0.45f}), 2, "X axis line z = 0");
    expect_levels(pixel(frame, 17, 16), over_background({0.50f, 0.50f, 0.52f, 0.10f}), 2, "minor line x = 11");
    expect_levels(pixel(frame, 16, 16), displayed_authored(kBackground), 1, "between lines");
}

TEST_F(Overlays, DebugPanelAndFullSpinner) {
    FrameView view;
    view.debug_overlay = true;
    const auto panel = draw(view);
    expect_levels(pixel(panel, 20, 25), over_background({0.10f, 0.12f, 0.15f, 0.92f}), 2, "debug panel");
    expect_levels(pixel(panel, 4, 4), displayed_authored(kBackground), 1, "beside the panel");

    FrameView awaiting;
    awaiting.awaiting_first_scene = true;
    // The spokes depend on the time; zero puts the brightest one on +x. Pixel (29, 16) has its
    // centre 13.5 pixels right of the frame's centre and half a pixel below it, well inside that
    // spoke.
    renderer_frame_state().time_seconds = 0.0f;
    const auto spinner = draw(awaiting);
    // Spoke 12 runs along +x from 9.72 to 18 pixels off the centre, 1.4 wide.
    expect_levels(pixel(spinner, 29, 16), over_background({0.86f, 0.90f, 0.96f, 0.8f}), 2, "spoke 12");
    expect_levels(pixel(spinner, 16, 16), displayed_authored(kBackground), 1, "spinner centre");
}

// Whether some pixel of the box shows `expected` (a glyph pixel, drawn opaque).
bool box_shows(const std::vector<std::uint8_t>& frame, int x0, int y0, int x1, int y1, std::array<int, 3> expected) {
    // Both corners of the box are inclusive. There is no bounds check, so the caller must keep the
    // box inside the frame.
    for (int y = y0; y <= y1; ++y) {
        for (int x = x0; x <= x1; ++x) {
            const std::size_t at = static_cast<std::size_t>((y * RenderGpuTest::kWidth + x) * 4);
            bool match = true;
            // The byte is promoted to int before the subtraction, so the difference can be
            // negative and abs works as intended. Alpha is not compared.
            for (std::size_t c = 0; c < 3; ++c) match = match && std::abs(frame[at + c] - expected[c]) <= 2;
            if (match) return true;
        }
    }
    return false;
}

TEST_F(Overlays, DebugTextWritesTheTitleAndStatusRows) {
    // The 96 x 54 canvas puts row 3 at 14.2 to 19.0 pixels and row 4 below it.
    const std::array<int, 3> title{224, 235, 250};
    const std::array<int, 3> status{158, 179, 209};
    FrameView view;
    view.debug_overlay = true;
    view.status_text = "Connected";
    const auto frame = draw(view);
    EXPECT_TRUE(box_shows(frame, 8, 14, 31, 18, title));
    // The title's row must not hold the status colour; otherwise the check on the row below could
    // pass with the two texts in the wrong rows.
    EXPECT_FALSE(box_shows(frame, 8, 14, 31, 18, status));
    EXPECT_TRUE(box_shows(frame, 8, 19, 31, 23, status));

    // While the first scene is awaited the title is expected nowhere in the frame, even with the
    // debug overlay switched on.
    FrameView awaiting;
    awaiting.debug_overlay = true;
    awaiting.awaiting_first_scene = true;
    awaiting.status_text = "Connected";
    const auto waiting = draw(awaiting);
    EXPECT_FALSE(box_shows(waiting, 0, 0, kWidth - 1, kHeight - 1, title));
}

// Builds a visible item whose clip equals its rectangle, so content larger than the rectangle is
// cut at its edge. The tests below use kind 0 for a panel, 1 for an image and 2 for text.
UiScreenRenderItem ui_item(std::uint8_t kind, UiRect rect) {
    UiScreenRenderItem item;
    item.kind = kind;
    item.rect = rect;
    item.clip = rect;
    item.visible = true;
    return item;
}

class RuntimeUi : public Overlays {
protected:
    // The item cache outlives the fixture, so it is emptied to keep these items out of later
    // tests. The view goes before the image it refers to, and both go before the base teardown. An
    // id of 0 means that the test made no image.
    void TearDown() override {
        ui_screen_item_cache().clear();
        if (image_.id != 0) sg_destroy_view(image_view_);
        if (image_.id != 0) sg_destroy_image(image_);
        Overlays::TearDown();
    }
    // The flag only switches the UI items on; the items themselves come from
    // ui_screen_item_cache(), which the test must fill first.
    std::vector<std::uint8_t> draw_ui() {
        FrameView view;
        view.ui_screen_items = true;
        return draw(view);
    }
    // A 4 x 1 image: two red texels, then two blue.
    sg_view red_blue_image() {
        // sokol takes the contents while sg_make_image runs, so a local array is enough. Call this
        // once per test, since the fixture keeps a single image and view for TearDown to destroy.
        const std::uint8_t texels[16] = {255, 0, 0, 255, 255, 0, 0, 255, 0, 0, 255, 255, 0, 0, 255, 255};
        sg_image_desc d{};
        d.width = 4;
        d.height = 1;
        d.pixel_format = SG_PIXELFORMAT_RGBA8;
        d.data.mip_levels[0] = {texels, sizeof texels};
        image_ = sg_make_image(&d);
        sg_view_desc v{};
        v.texture.image = image_;
        image_view_ = sg_make_view(&v);
        return image_view_;
    }
    sg_image image_{};
    sg_view image_view_{};
};

TEST_F(RuntimeUi, RoundedPanelFillsItsInsideAndLeavesItsCornersOut) {
    UiScreenRenderItem panel = ui_item(0, {4, 4, 24, 24});
    panel.color = {0.9f, 0.2f, 0.1f, 0.8f};
    // The top left corner's arc is centred at (12, 12). Pixel (4, 4) has its centre at (4.5, 4.5),
    // about 10.6 pixels away and so outside the radius of 8. Pixel (5, 16) lies beside the
    // straight part of the left edge, which no corner cuts.
    panel.corner_radius = 8.0f;
    ui_screen_item_cache() = {panel};
    const auto frame = draw_ui();
    expect_levels(pixel(frame, 16, 16), over_background(panel.color), 2, "inside the panel");
    expect_levels(pixel(frame, 5, 16), over_background(panel.color), 2, "left band");
    expect_levels(pixel(frame, 4, 4), displayed_authored(kBackground), 1, "outside the rounded corner");
    expect_levels(pixel(frame, 2, 16), displayed_authored(kBackground), 1, "beside the panel");
}

TEST_F(RuntimeUi, ImageContainAndCover) {
    UiScreenRenderItem image = ui_item(1, {8, 8, 16, 16});
    image.image_view = red_blue_image();
    // This size, not the 4 x 1 texture, gives the 2:1 shape. Contain then fits 16 x 8 pixels into
    // the square, rows 12 to 19, so row 10 still shows the background.
    image.image_size = {4, 2}; // 2:1
    image.fit = 1;
    ui_screen_item_cache() = {image};
    const auto contained = draw_ui();
    expect_levels(pixel(contained, 11, 16), {255, 0, 0}, 2, "contain: left half");
    expect_levels(pixel(contained, 20, 16), {0, 0, 255}, 2, "contain: right half");
    expect_levels(pixel(contained, 16, 10), displayed_authored(kBackground), 1, "contain: above the image");
    // Cover scales the height to 16 and so the width to 32, from x = 0 to 32. The clip cuts that
    // back to 8..24. Pixel (4, 16) would be painted without the clip, which is why it is sampled.
    image.fit = 2;
    ui_screen_item_cache() = {image};
    const auto covered = draw_ui();
    expect_levels(pixel(covered, 9, 10), {255, 0, 0}, 2, "cover: fills the rectangle");
    expect_levels(pixel(covered, 4, 16), displayed_authored(kBackground), 1, "cover: cut by the clip");
}

TEST_F(RuntimeUi, TextWithoutAFontIsDrawnAsDebugText) {
    UiScreenRenderItem text = ui_item(2, {0, 0, 32, 32});
    text.text = "HHHH";
    text.font_size = 8.0f;
    text.color = {1.0f, 1.0f, 0.0f, 1.0f};
    // Aligned to the top, one line of 8 pixel text stays in the first rows. The second box starts
    // at row 9 and would catch text that is placed lower or wrapped.
    text.vertical_align = 0;
    ui_screen_item_cache() = {text};
    const auto frame = draw_ui();
    EXPECT_TRUE(box_shows(frame, 0, 0, 31, 7, {255, 255, 0}));
    EXPECT_FALSE(box_shows(frame, 0, 9, 31, 31, {255, 255, 0}));
}

TEST_F(RuntimeUi, TextIsDrawnFromTheBuiltInFontsDistanceField) {
    UiScreenRenderItem text = ui_item(2, {0, 0, 32, 32});
    text.id = 77;
    text.text = "MM";
    text.font_size = 30.0f;
    text.color = {1.0f, 1.0f, 0.0f, 1.0f};
    text.vertical_align = 1;
    text.horizontal_align = 1;
    ui_screen_item_cache() = {text};
    // An empty world, no fetch callback and no font asset on the item leave the built-in font as
    // the one to use.
    RuntimeWorld world;
    rebuild_font_text_batches_locked(world, {}, {}, ui_screen_item_cache(), kWidth, kHeight);
    ASSERT_EQ(font_text_batches().size(), 1u);
    EXPECT_EQ(font_text_batches()[0].font_hash, kBuiltinFontKey);
    const sg_buffer first = font_text_batches()[0].buffer;
    rebuild_font_text_batches_locked(world, {}, {}, ui_screen_item_cache(), kWidth, kHeight);
    EXPECT_EQ(font_text_batches()[0].buffer.id, first.id); // unchanged: no buffer work
    // sokol handles carry a generation count, so a new buffer has a different id even if it reuses
    // the slot of the destroyed one. That makes comparing ids a valid test for a rebuild.
    rebuild_font_text_batches_locked(world, {}, {}, ui_screen_item_cache(), kWidth, kHeight + 1);
    EXPECT_NE(font_text_batches()[0].buffer.id, first.id); // a new frame size rebuilds
    // The last batch was laid out for a frame of 33 rows, so it is built again at the real size
    // before drawing.
    rebuild_font_text_batches_locked(world, {}, {}, ui_screen_item_cache(), kWidth, kHeight);
    const auto frame = draw_ui();
    // Inside a stroke the coverage is full; the debug-text fallback is not used.
    EXPECT_TRUE(box_shows(frame, 0, 0, kWidth - 1, kHeight - 1, {255, 255, 0}));
    expect_levels(pixel(frame, 0, 0), displayed_authored(kBackground), 1, "beside the text");
}

TEST_F(RuntimeUi, CorruptFontAssetFallsBackToTheBuiltInFont) {
    RuntimeWorld world;
    CookedAssetBlob blob;
    blob.asset_id = StableAssetId{900};
    blob.kind = AssetKind::font;
    blob.content_hash = 1234;
    blob.uncompressed_size = 64;
    // The blob does carry bytes, but they are filler that does not unpack to the 64 bytes it
    // claims. The text must still get its one batch, and nothing may be cached under the bad
    // content's hash.
    blob.compressed_payload = std::vector<std::byte>(16, std::byte{0x5a});
    blob.compressed_size = 16;
    world.assets.emplace(blob.asset_id, blob);
    UiScreenRenderItem text = ui_item(2, {0, 0, 32, 32});
    text.id = 78;
    text.asset_id = 900;
    text.text = "A";
    ui_screen_item_cache() = {text};
    rebuild_font_text_batches_locked(world, {}, {}, ui_screen_item_cache(), kWidth, kHeight);
    ASSERT_EQ(font_text_batches().size(), 1u);
    EXPECT_EQ(font_text_batches()[0].font_hash, kBuiltinFontKey);
    EXPECT_FALSE(font_gpu_cache().contains(1234));
}

// A tiny valid font: "A" and "?" as 4 x 4 solid squares in an 8 x 8 atlas.
std::vector<std::byte> small_font_payload() {
    CookedFont font;
    font.atlas_width = 8;
    font.atlas_height = 8;
    font.pixel_size = 8.0f;
    font.ascent = 6.0f;
    font.descent = -2.0f;
    for (const std::uint32_t cp : {'A', '?'}) {
        FontGlyph g;
        g.codepoint = cp;
        g.advance = 5.0f;
        g.y_offset = -4;
        g.width = 4;
        g.height = 4;
        g.atlas_width = 4;
        g.atlas_height = 4;
        font.glyphs.push_back(g);
    }
    // One byte for each texel of the 8 x 8 atlas. With all of them at 255, any glyph rectangle
    // inside the atlas is solid.
    font.atlas.assign(64, std::byte{255});
    return encode_cooked_font_payload(font);
}

TEST_F(RuntimeUi, FontAssetIsFetchedOnceThenUploadedFromTheCompletedBlob) {
    // The completion call below takes no world argument, so the test works on the renderer's own
    // world instead of a local one.
    RuntimeWorld& world = renderer_state().world;
    CookedAssetBlob asset;
    asset.asset_id = StableAssetId{901};
    asset.kind = AssetKind::font;
    asset.content_hash = 55;
    // The record has a hash but no payload, which is what makes the first rebuild ask the callback
    // for the bytes.
    world.assets[asset.asset_id] = asset;
    std::vector<std::string> paths;
    const ContentFetchCallback fetcher = [&](std::uint64_t id, std::uint64_t hash, const std::string& path) {
        EXPECT_EQ(id, 901u);
        EXPECT_EQ(hash, 55u);
        paths.push_back(path);
    };
    UiScreenRenderItem text = ui_item(2, {0, 0, 32, 32});
    text.id = 79;
    text.asset_id = 901;
    text.text = "A";
    ui_screen_item_cache() = {text};
    // The lock ends with each call, so the completion calls further down run with the mutex free.
    const auto rebuild = [&](int height) {
        const std::lock_guard lock(renderer_state().mutex);
        rebuild_font_text_batches_locked(world, fetcher, "a&b #", ui_screen_item_cache(), kWidth, height);
    };
    rebuild(kHeight);
    // The workspace name is percent-encoded. Left as it is, its & would start a new query
    // parameter and its # would cut off the rest as a fragment.
    ASSERT_EQ(paths, (std::vector<std::string>{"/api/font-blob?assetId=901&contentHash=55&workspace=a%26b%20%23"}));
    ASSERT_EQ(font_text_batches().size(), 1u);
    EXPECT_EQ(font_text_batches()[0].font_hash, kBuiltinFontKey); // the built-in font serves meanwhile
    // The changed height forces a real rebuild, as the same size would be skipped as unchanged.
    // The font is thus looked up again while its request is pending, and no second fetch may
    // follow.
    rebuild(kHeight + 1);
    EXPECT_EQ(paths.size(), 1u); // asked once

    const std::vector<std::byte> payload = small_font_payload();
    const std::vector<std::byte> compressed = compress_cooked_asset_payload(payload);
    const auto* bytes = reinterpret_cast<const std::uint8_t*>(compressed.data());
    varev_renderer_complete_font_blob_fetch("901", "56", payload.size(), bytes, compressed.size());
    EXPECT_TRUE(font_fetch_book().requested.contains(901)); // another hash: dropped, still pending
    varev_renderer_complete_font_blob_fetch("901", "55", payload.size(), bytes, compressed.size());
    EXPECT_FALSE(font_fetch_book().requested.contains(901));
    // A cleared signature keeps the next rebuild from being skipped as unchanged, so the text can
    // move to the font that has arrived.
    EXPECT_EQ(font_text_signature, 0u);
    rebuild(kHeight);
    ASSERT_EQ(font_text_batches().size(), 1u);
    EXPECT_EQ(font_text_batches()[0].font_hash, 55u);
    // The upload takes the blob out of the book, so its bytes are not kept there afterwards.
    EXPECT_TRUE(font_fetch_book().fetched.empty());
    // The world is shared with later tests, so the asset is removed again, under the renderer's
    // mutex.
    const std::lock_guard lock(renderer_state().mutex);
    world.assets.erase(asset.asset_id);
}

// The transform gizmo keeps its pixel sizes whatever the camera: with the
// pivot in the middle of the 32 x 32 frame, the pivot marker covers the
// centre, its outline is drawn opaque, and the X and Y shafts start 15
// pixels out (the arrows' far ends lie outside the frame).
TEST_F(Overlays, TransformGizmoIsOpaqueAndSizedInPixels) {
    struct Case {
        VarevTransformTool tool;
        int highlighted;
        std::array<int, 3> centre;
        std::array<int, 3> at_12_5_px; // right of the pivot, inside the scale tool's cube outline only
        std::array<int, 3> x_shaft;
        std::array<int, 3> y_shaft;
    };
    const auto bg = displayed_authored(kBackground);
    const std::array<int, 3> red{255, 31, 20};
    const std::array<int, 3> green{46, 224, 61};
    const std::array<int, 3> yellow{255, 245, 46};
    // Highlight -1 marks no part, and 0 marks the X axis: its shaft turns yellow while Y stays
    // green.
    const Case cases[] = {
        {VarevTransformTool::translate, -1, {255, 255, 255}, bg, red, green},
        {VarevTransformTool::translate, 0, {255, 255, 255}, bg, yellow, green},
        {VarevTransformTool::scale, -1, {255, 255, 255}, {0, 0, 0}, bg, bg}, // scale shafts start at 26 px
    };
    for (const Case& c : cases) {
        // The gizmo must come out opaque whichever value the flag had before, and drawing must put
        // that value back.
        for (const bool opaque_before : {false, true}) {
            FrameView view;
            view.tool_mode = true;
            view.camera.position = {0.0f, 0.0f, 10.0f};
            view.camera.target = {0.0f, 0.0f, 0.0f};
            view.camera.orthographic = true;
            // This shows 6 units over 32 rows, about 5.3 pixels per unit. The expected pixel
            // distances do not depend on it.
            view.camera.orthographic_half_height = 3.0f;
            view.camera.near_plane = 0.1f;
            view.camera.far_plane = 100.0f;
            TransformGizmoView gizmo;
            gizmo.tool = c.tool;
            gizmo.highlighted = c.highlighted;
            view.transform_gizmo = gizmo;
            force_gizmo_overlay_opaque = opaque_before;
            const auto frame = draw(view);
            EXPECT_EQ(force_gizmo_overlay_opaque, opaque_before) << "the flag is restored";
            const std::string what = "tool " + std::to_string(static_cast<int>(c.tool)) + " highlight " +
                                     std::to_string(c.highlighted);
            expect_levels(pixel(frame, 16, 16), c.centre, 2, what + ": pivot marker");
            expect_levels(pixel(frame, 28, 16), c.at_12_5_px, 2, what + ": 12.5 px right");
            // Pixel 31 has its centre 15.5 pixels from the pivot, just past the start of the move
            // tool's shaft at 15. Row 0 is equally far above the pivot.
            expect_levels(pixel(frame, 31, 16), c.x_shaft, 2, what + ": X shaft");
            expect_levels(pixel(frame, 16, 0), c.y_shaft, 2, what + ": Y shaft");
        }
    }
    // The last round leaves the global flag true, so it is cleared for later tests.
    force_gizmo_overlay_opaque = false;
}

} // namespace
} // namespace tovel::runtime::test
