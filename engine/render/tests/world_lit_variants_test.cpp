// The world-lit variants against the full shader: a row of surfaces (lit,
// PBR, unlit, layered, blended, one with real textures in its slots) drawn
// into the scene target once through the full shader and once through the
// variant each draw selects, for each lighting of the frame, must give the
// same bits in every pixel; and the selection itself follows the frame's
// lighting, the material and what is bound.

#include "engine/assets/material_textures.hpp"
#include "engine/render/geometry/primitive_shapes.hpp"
#include "engine/render/passes/render_targets.hpp"
#include "engine/render/pipelines/renderer_gpu.hpp"
#include "engine/render/pipelines/world_lit_variants.hpp"
#include "engine/render/passes/scene_pass.hpp"
#include "engine/render/passes/shadow_frame.hpp"
#include "engine/render/tests/render_gpu_fixture.hpp"

#include <array>
#include <cstring>
#include <optional>
#include <string>
#include <vector>

namespace tovel::runtime::test {
namespace {

// Builds one surface of the row. Shape and model also make the id, which stays distinct for the
// six pairs drawn here: shape 3 with model 3 is 43, shape 0 with model 1 is 11.
RenderItem surface(std::uint32_t shape, float x, std::uint32_t model) {
    RenderItem item;
    item.entity_id = StableEntityId{static_cast<std::uint64_t>(shape + 1) * 10 + model};
    item.shape_kind = shape;
    item.position = {x, 0.0f, 0.0f};
    item.rotation = {0.2f, 0.3f, 0.1f, 0.92f};
    item.material.surface_model = model;
    item.material.base_color = {0.8f, 0.5f, 0.2f, 1.0f};
    item.material.roughness = 0.35f;
    item.material.metallic = 0.4f;
    item.material.emissive_color = {0.05f, 0.0f, 0.1f};
    return item;
}

// The optional has three states: empty, false for a single shadow map and true for cascades, so
// its presence and its value are tested apart.
struct Lighting {
    const char* name;
    bool occlusion;
    std::optional<bool> cascaded; // no shadow light when empty
};

// Draws the row through the renderer's own pipelines into its scene target and reads the pixels
// back. The order in SetUp matters: the size is set before the renderer starts, and one whole
// frame is drawn before draw() runs, because draw() attaches a target that must already exist.
class WorldLitVariantFrames : public RenderGpuTest {
protected:
    void SetUp() override {
        RenderGpuTest::SetUp();
        width_ = 96;
        height_ = 64;
        start_renderer();
        ASSERT_TRUE(ensure_material_texture_resources());
        // The first frame makes the scene target the surfaces are drawn into.
        draw_frame();
        // Four texels with different values in red, green and blue, so a variant that read the
        // wrong texel or channel would give other pixels.
        const std::array<std::uint8_t, 16> checker{255, 40, 40, 255, 20, 200, 60, 255,
                                                   30, 60, 220, 255, 240, 240, 20, 255};
        sg_image_desc d{};
        d.width = 2;
        d.height = 2;
        d.pixel_format = SG_PIXELFORMAT_RGBA8;
        d.data.mip_levels[0] = {checker.data(), checker.size()};
        checker_image_ = sg_make_image(&d);
        checker_ = make_texture_view(checker_image_, "test-checker");
        ASSERT_NE(checker_.id, 0u);
    }

    void TearDown() override {
        // The view refers to the image, so it goes first, and both go before the base fixture's
        // own teardown.
        sg_destroy_view(checker_);
        sg_destroy_image(checker_image_);
        RenderGpuTest::TearDown();
    }

    // The surfaces drawn into the scene target, each through the full shader
    // or through its own variant; the target's RGBA16F values.
    std::vector<float> draw(const Lighting& lighting, bool full, std::vector<WorldLitVariant>* used = nullptr) {
        const RendererGpu& gpu = renderer_gpu();
        CameraView camera = perspective_camera({0.0f, 1.5f, 6.0f}, {0.0f, 0.0f, 0.0f});
        std::vector<LightItem> lights(2);
        lights[0].kind = 1;
        lights[0].direction = {0.3f, 1.0f, 0.4f};
        lights[0].intensity = 1.4f;
        lights[1].kind = 0;
        lights[1].position = {1.0f, 2.0f, 2.0f};
        lights[1].range = 8.0f;
        std::vector<RenderItem> items{surface(0, -3.0f, 0), surface(1, -1.8f, 1), surface(2, -0.6f, 2),
                                      surface(3, 0.6f, 3),  surface(0, 1.8f, 1),  surface(1, 3.0f, 0)};
        items[3].material.material_layers[0].params = {1.0f, 0.7f, 0.0f, 0.0f};
        // Transparency reaches the shader through the uniforms only: the draw below uses the
        // opaque pipeline for this item too.
        items[4].material.transparency_mode = static_cast<std::uint32_t>(TransparencyMode::blend);
        items[4].material.base_color[3] = 0.6f;
        WorldLitFrameInputs inputs;
        inputs.ambient_color = {0.2f, 0.22f, 0.25f};
        inputs.ambient_occlusion_available = lighting.occlusion;
        inputs.ambient_occlusion_enabled = lighting.occlusion;
        inputs.frame_width = gpu.scene_display.width;
        inputs.frame_height = gpu.scene_display.height;
        // Declared outside the branch because inputs keeps a pointer to it, which is still needed
        // when the camera uniforms are built.
        ShadowFrame shadow;
        if (lighting.cascaded) {
            shadow.enabled = 1;
            shadow.cascaded = *lighting.cascaded ? 1 : 0;
            shadow.cascade_count = *lighting.cascaded ? 3 : 1;
            // Fills all four entries although 3 or 1 are counted. They look straight down from
            // height 6; the extents grow 4, 7, 10, 13 and the splits 3, 6, 9, 12. The camera is
            // about 6.2 from the origin, close to the split at 6.
            for (int i = 0; i < 4; ++i) {
                ShadowCascade& c = shadow.cascades[static_cast<std::size_t>(i)];
                c.right = {1, 0, 0};
                c.up = {0, 0, -1};
                c.forward = {0, -1, 0};
                c.origin = {0, 6, 0};
                c.extent_x = c.extent_y = 4.0f + 3.0f * static_cast<float>(i);
                c.depth_range = 20.0f;
                c.depth_bias = 0.002f;
                c.split_far = 3.0f + 3.0f * static_cast<float>(i);
            }
            shadow.texel_size = 1.0f / 1024.0f;
            shadow.atlas_scale = *lighting.cascaded ? 0.5f : 1.0f;
            shadow.filter_radius = 1.5f;
            shadow.blend_fraction = 0.2f;
            shadow.strength = 0.6f;
            inputs.shadow = &shadow;
        }
        const float aspect = static_cast<float>(gpu.scene_display.width) / static_cast<float>(gpu.scene_display.height);
        const WorldLitUniforms camera_uniforms = world_lit_uniforms_for_camera(camera, lights, aspect, inputs);
        // Derived from the camera block alone, so one value serves the whole row.
        const WorldLitVariant frame = world_lit_frame_features(camera_uniforms);

        sg_pass pass{};
        pass.attachments.colors[0] = gpu.scene_display.color_attachment;
        pass.attachments.depth_stencil = gpu.scene_display.depth_attachment;
        pass.action = gpu.pass_action;
        sg_begin_pass(&pass);
        for (std::size_t i = 0; i < items.size(); ++i) {
            const RenderItem& item = items[i];
            const RetainedPrimitiveBuffer* shape = retained_primitive_buffer(item.shape_kind);
            // A skipped shape also records no variant, and the count of 6 in the test then fails.
            if (shape == nullptr) continue;
            // Both runs get the fallback views for shadow map and occlusion, whatever the
            // lighting, so they read the same textures.
            sg_bindings b = primitive_item_bindings(shape->buffer, item, gpu.shadow_map_fallback_view,
                                                    gpu.ambient_occlusion_fallback_view);
            // Must come before the variant is chosen, because the choice reads the bindings: the
            // texture bits follow the views put here, while the material names no texture.
            if (i == 5) {
                for (int slot : {kBaseColorSlot, kRoughnessSlot, kEmissiveSlot, kOcclusionSlot}) b.views[slot] = checker_;
            }
            const WorldLitUniforms uniforms = world_lit_uniforms_for_item(camera_uniforms, item);
            const WorldLitVariant variant = world_lit_draw_variant(frame, uniforms, b);
            if (used != nullptr) used->push_back(variant);
            // The pipeline is the only thing that differs between the two runs; uniforms, bindings
            // and vertices are the same.
            sg_apply_pipeline(world_lit_pipeline(RenderSurfacePass::Opaque, full ? kFullWorldLitVariant : variant,
                                                 WorldLitGeometry::streamed));
            sg_apply_bindings(&b);
            const sg_range range{&uniforms, sizeof uniforms};
            sg_apply_uniforms(0, &range);
            sg_apply_uniforms(1, &range);
            sg_draw(0, shape->vertex_count, 1);
        }
        sg_end_pass();
        sg_commit();
        // The pass has to be ended and the frame committed before its pixels can be read back.
        return read_rgba16f_image(gpu.scene_display.color_image, gpu.scene_display.width, gpu.scene_display.height);
    }

    sg_image checker_image_{};
    sg_view checker_{};
};

TEST_F(WorldLitVariantFrames, EveryVariantDrawsTheFullShadersBits) {
    const Lighting lightings[] = {
        {"no occlusion, no shadow light", false, std::nullopt},
        {"occlusion, no shadow light", true, std::nullopt},
        {"one shadow map", false, false},
        {"shadow cascades and occlusion", true, true},
    };
    for (const Lighting& lighting : lightings) {
        std::vector<WorldLitVariant> used;
        const std::vector<float> variants = draw(lighting, false, &used);
        const std::vector<float> full = draw(lighting, true);
        ASSERT_EQ(variants.size(), full.size());
        std::size_t differing = 0;
        // Compares bits, not values: 0.0 and -0.0 count as different, and two identical NaN
        // patterns as equal.
        for (std::size_t i = 0; i < full.size(); ++i) differing += std::memcmp(&variants[i], &full[i], sizeof(float)) != 0;
        EXPECT_EQ(differing, 0u) << lighting.name;
        // The row covers the pixels: a blank target would pass as well.
        std::size_t lit = 0;
        // Steps by pixel, four floats each, and takes pixel 0 as the background. At 96 by 64 there
        // are 6144 pixels, and more than 614 must differ from it in red or green.
        for (std::size_t i = 0; i < full.size(); i += 4) lit += full[i] != full[0] || full[i + 1] != full[1];
        EXPECT_GT(lit, full.size() / 4 / 10) << lighting.name;
        // Only the layered and the textured surface read what they need.
        ASSERT_EQ(used.size(), 6u);
        // A plain surface may carry only bits that come from the frame; a layer or texture bit
        // here would mean the selection is too wide.
        EXPECT_EQ(used[0] & ~(kScreenOcclusionFeature | kShadowsFeature | kShadowCascadesFeature), 0u) << lighting.name;
        EXPECT_NE(used[3] & kLayersFeature, 0u) << lighting.name;
        EXPECT_EQ(used[5] & (kBaseColorMapFeature | kRoughnessMapFeature | kEmissiveMapFeature | kOcclusionMapFeature),
                  kBaseColorMapFeature | kRoughnessMapFeature | kEmissiveMapFeature | kOcclusionMapFeature)
            << lighting.name;
        // No view was put into the metallic slot, so its bit stays off: the choice is made slot by
        // slot.
        EXPECT_EQ(used[5] & kMetallicMapFeature, 0u) << lighting.name;
    }
}

// Sets only the four floats that decide the frame bits. Shadows need both a counted light and a
// shadow light, cascades need shadows as well, and 0.5 already counts as on.
TEST(WorldLitVariants, TheFrameFeaturesFollowTheShadersOwnTests) {
    struct Case {
        const char* name;
        float occlusion, lights, shadow_light, cascaded;
        WorldLitVariant expected;
    };
    const Case cases[] = {
        {"nothing", 0.0f, 2.0f, 0.0f, 0.0f, 0},
        {"occlusion", 1.0f, 2.0f, 0.0f, 0.0f, kScreenOcclusionFeature},
        {"one map", 0.0f, 1.0f, 1.0f, 0.0f, kShadowsFeature},
        {"cascades", 0.0f, 1.0f, 2.0f, 1.0f, kShadowsFeature | kShadowCascadesFeature},
        {"a half rounds either way", 0.0f, 0.5f, 0.5f, 0.0f, kShadowsFeature},
        {"no light counted, so no shadow lookup", 0.0f, 0.0f, 1.0f, 1.0f, 0},
        {"cascades without a shadow light", 0.0f, 1.0f, 0.0f, 1.0f, 0},
    };
    for (const Case& c : cases) {
        WorldLitUniforms u;
        u.ambient_occlusion_params[0] = c.occlusion;
        u.ambient_light_count[3] = c.lights;
        u.shadow_params[0] = c.shadow_light;
        u.shadow_atlas[3] = c.cascaded;
        EXPECT_EQ(world_lit_frame_features(u), c.expected) << c.name;
    }
    // The kind is the surface model plus 4 when transparent, so 3 and 7 are both layered while 5,
    // model 1 plus 4, is not. The fractional 2.5 comes out layered like 3.
    for (const auto& [kind, layered] : std::vector<std::pair<float, bool>>{
             {0.0f, false}, {1.0f, false}, {2.0f, false}, {3.0f, true}, {5.0f, false}, {7.0f, true},
             {2.5f, true}, {9.0f, true}, {-1.0f, false}}) {
        EXPECT_EQ(world_lit_kind_layered(kind), layered) << kind;
    }
}

} // namespace
} // namespace tovel::runtime::test
