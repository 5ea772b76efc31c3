/*
 * Checks the uniform block of the world-lit shader on the CPU, along with the choice of material
 * slot and surface pass. world_lit_uniforms_for_camera fills the camera, light, occlusion and
 * shadow values; world_lit_uniforms_for_item takes such a block and returns one with the model,
 * material and uv records set. Many records pack an unrelated scalar into their fourth component,
 * which is why the tests index [3]. The texture average test fills two maps that outlive it and
 * has to empty them again.
 */
#include "engine/assets/material_textures.hpp"
#include "engine/render/pipelines/world_lit_uniforms.hpp"
#include "engine/render/pipelines/world_lit_shader.hpp"

#include <gtest/gtest.h>

#include <cmath>
#include <cstddef>

namespace tovel::runtime {
namespace {

// The shader finds these records by byte offset, so a field moved or resized in the struct would
// still compile and feed it wrong values. Arrays show in the gaps: shadow_right_extent to
// shadow_up_extent is 64 bytes, four records of 16, and lights to scalar_texture_mapping is 384,
// eight lights of 48.
TEST(WorldLitUniforms, RecordsSitAtTheShaderBlockOffsets) {
    struct Case {
        const char* name;
        std::size_t offset;
        std::size_t expected;
    };
    const Case cases[] = {
        {"camera_eye", offsetof(WorldLitUniforms, camera_eye), 0},
        {"camera_right_aspect", offsetof(WorldLitUniforms, camera_right_aspect), 16},
        {"camera_up_tan_half_fov", offsetof(WorldLitUniforms, camera_up_tan_half_fov), 32},
        {"camera_forward_near", offsetof(WorldLitUniforms, camera_forward_near), 48},
        {"ambient_light_count", offsetof(WorldLitUniforms, ambient_light_count), 64},
        {"clip_far", offsetof(WorldLitUniforms, clip_far), 80},
        {"model_x", offsetof(WorldLitUniforms, model_x), 96},
        {"model_y", offsetof(WorldLitUniforms, model_y), 112},
        {"model_z", offsetof(WorldLitUniforms, model_z), 128},
        {"model_origin", offsetof(WorldLitUniforms, model_origin), 144},
        {"normal_x", offsetof(WorldLitUniforms, normal_x), 160},
        {"normal_y", offsetof(WorldLitUniforms, normal_y), 176},
        {"normal_z", offsetof(WorldLitUniforms, normal_z), 192},
        {"material_color", offsetof(WorldLitUniforms, material_color), 208},
        {"material_params", offsetof(WorldLitUniforms, material_params), 224},
        {"material_emissive_normal_scale", offsetof(WorldLitUniforms, material_emissive_normal_scale), 240},
        {"uv_transform", offsetof(WorldLitUniforms, uv_transform), 256},
        {"uv_offset", offsetof(WorldLitUniforms, uv_offset), 272},
        {"shadow_right_extent", offsetof(WorldLitUniforms, shadow_right_extent), 288},
        {"shadow_up_extent", offsetof(WorldLitUniforms, shadow_up_extent), 352},
        {"shadow_forward_bias", offsetof(WorldLitUniforms, shadow_forward_bias), 416},
        {"shadow_origin_far", offsetof(WorldLitUniforms, shadow_origin_far), 480},
        {"shadow_splits", offsetof(WorldLitUniforms, shadow_splits), 544},
        {"shadow_params", offsetof(WorldLitUniforms, shadow_params), 560},
        {"shadow_atlas", offsetof(WorldLitUniforms, shadow_atlas), 576},
        {"ambient_occlusion_params", offsetof(WorldLitUniforms, ambient_occlusion_params), 592},
        {"lights", offsetof(WorldLitUniforms, lights), 608},
        {"scalar_texture_mapping", offsetof(WorldLitUniforms, scalar_texture_mapping), 992},
        {"material_occlusion", offsetof(WorldLitUniforms, material_occlusion), 1008},
        {"layer1_uv", offsetof(WorldLitUniforms, layer1_uv), 1024},
        {"layer2_uv", offsetof(WorldLitUniforms, layer2_uv), 1040},
        {"layer1_params", offsetof(WorldLitUniforms, layer1_params), 1056},
        {"layer2_params", offsetof(WorldLitUniforms, layer2_params), 1072},
    };
    for (const Case& c : cases) EXPECT_EQ(c.offset, c.expected) << c.name;
    // The last record, layer2_params at 1072, ends at 1088, so the total also catches a field
    // added at the end.
    EXPECT_EQ(sizeof(WorldLitUniforms), 1088u);
    EXPECT_EQ(sizeof(GpuLight), 48u);
}

TEST(WorldLitUniforms, CameraUniformsCarryAxesLightsAndOcclusion) {
    CameraView camera;
    camera.position = {0, 0, 5};
    camera.target = {0, 0, 0};
    camera.fov_degrees = 90.0f;
    camera.near_plane = 0.5f;
    camera.far_plane = 50.0f;
    std::vector<LightItem> lights(10);
    lights[0].kind = 1;
    lights[0].direction = {0, 1, 0};
    lights[0].intensity = 2.0f;
    lights[1].position = {1, 2, 3};
    lights[1].range = 6.0f;
    WorldLitFrameInputs frame;
    frame.ambient_color = {0.1f, 0.2f, 0.3f};
    frame.ambient_occlusion_available = true;
    frame.ambient_occlusion_enabled = true;
    frame.ambient_occlusion_strength = 2.0f;
    frame.frame_width = 200;
    // A zero height must not be divided by: it counts as 1, so the third occlusion value is 1.
    frame.frame_height = 0;
    const WorldLitUniforms u = world_lit_uniforms_for_camera(camera, lights, 1.5f, frame);
    EXPECT_EQ(u.camera_forward_near, (Float4{0, 0, -1, 0.5f}));
    EXPECT_EQ(u.camera_right_aspect, (Float4{1, 0, 0, 1.5f}));
    EXPECT_EQ(u.camera_up_tan_half_fov[1], 1.0f);
    // tan(90 / 2 degrees) = 1: half the field of view is used, and rounding needs a tolerance.
    EXPECT_NEAR(u.camera_up_tan_half_fov[3], 1.0f, 1e-6f);
    EXPECT_EQ(u.ambient_light_count, (Float4{0.1f, 0.2f, 0.3f, 8.0f})) << "lights past the eighth are dropped";
    // Starts with the far plane; the last value is the alpha cutoff, which stays 0 until an item
    // in alpha mode 1 sets it.
    EXPECT_EQ(u.clip_far, (Float4{50.0f, 0.0f, 1.0f, 0.0f}));
    EXPECT_EQ(u.ambient_occlusion_params, (Float4{1.0f, 1.0f / 200.0f, 1.0f, 2.0f}));
    EXPECT_EQ(u.lights[0].position_kind[3], 1.0f);
    EXPECT_EQ(u.lights[0].color_intensity[3], 2.0f);
    EXPECT_EQ(u.lights[1].position_kind, (Float4{1, 2, 3, 0}));
    EXPECT_EQ(u.lights[1].direction_range[3], 6.0f);
    // Without a shadow frame the first value, which switches the shadow lookup on, is 0.
    EXPECT_EQ(u.shadow_params, (Float4{0, 0, 0, 0.55f}));
}

// Forward and up are parallel here, so their cross product has length 0. Normalizing it would
// divide by zero and spread NaN through the block; the side axes come out as zero vectors instead,
// and the aspect in w is kept.
TEST(WorldLitUniforms, CameraAlongItsUpVectorGivesZeroSideAxes) {
    CameraView camera;
    camera.position = {0, 0, 0};
    camera.target = {0, 5, 0};
    camera.up = {0, 1, 0};
    const WorldLitUniforms u = world_lit_uniforms_for_camera(camera, {}, 1.0f);
    EXPECT_EQ(u.camera_right_aspect, (Float4{0, 0, 0, 1}));
    EXPECT_EQ((Float4{u.camera_up_tan_half_fov[0], u.camera_up_tan_half_fov[1], u.camera_up_tan_half_fov[2], 0}),
              (Float4{0, 0, 0, 0}));
}

// Each case edits a default item and checks the block made from it, so the expected numbers also
// rest on the defaults of RenderItem. The lambdas must capture nothing, or they would not convert
// to the plain function pointers of the table.
TEST(WorldLitUniforms, ItemUniformsTable) {
    struct Case {
        const char* name;
        void (*edit)(RenderItem&);
        void (*check)(const WorldLitUniforms&);
    };
    const Case cases[] = {
        {"zero scale axis keeps a unit normal basis",
         [](RenderItem& i) { i.scale = {2, 0, 1}; i.shape_dimensions = {1, 3, 4}; },
         [](const WorldLitUniforms& u) {
             // Scale times shape dimensions: 2 x 1, 0 x 3 and 1 x 4.
             EXPECT_EQ(u.model_x, (Float4{2, 0, 0, 0}));
             EXPECT_EQ(u.model_y, (Float4{0, 0, 0, 0}));
             EXPECT_EQ(u.model_z, (Float4{0, 0, 4, 0}));
             // Normals use the reciprocal of each axis length, 1/2 and 1/4, to stay perpendicular
             // on a stretched shape; the zero axis has no reciprocal and falls back to 1.
             EXPECT_EQ(u.normal_x, (Float4{0.5f, 0, 0, 0}));
             EXPECT_EQ(u.normal_y, (Float4{0, 1, 0, 0}));
             EXPECT_EQ(u.normal_z, (Float4{0, 0, 0.25f, 0}));
         }},
        {"rotation turns the basis; zero quaternion is identity",
         [](RenderItem& i) { i.rotation = {0, 0, 0, 0}; i.position = {1, 2, 3}; },
         [](const WorldLitUniforms& u) {
             // A quaternion of length 0 cannot be normalized, so it is read as no rotation.
             EXPECT_EQ(u.model_x, (Float4{1, 0, 0, 0}));
             EXPECT_EQ(u.model_origin, (Float4{1, 2, 3, 1}));
         }},
        {"cutoff clamped only in alpha mode 1",
         [](RenderItem& i) { i.material.alpha_mode = 1; i.material.alpha_cutoff = 0.0f; },
         [](const WorldLitUniforms& u) { EXPECT_FLOAT_EQ(u.clip_far[3], 1e-4f); }},
        {"no cutoff outside alpha mode 1", [](RenderItem& i) { i.material.alpha_cutoff = 0.7f; },
         [](const WorldLitUniforms& u) { EXPECT_EQ(u.clip_far[3], 0.0f); }},
        {"transparent adds 4; roughness and metallic clamped",
         [](RenderItem& i) { i.material.surface_model = 1; i.material.transparency_mode = 4; i.material.roughness = 0.0f; i.material.metallic = 3.0f; },
         [](const WorldLitUniforms& u) { EXPECT_EQ(u.material_params, (Float4{5, 0.04f, 1, 0})); }},
        {"vertex colour mode 2 on layered lit", [](RenderItem& i) { i.material.surface_model = 3; i.material.vertex_color_mode = 2; },
         [](const WorldLitUniforms& u) { EXPECT_EQ(u.material_params[3], 2.0f); }},
        {"vertex colour mode 2 elsewhere", [](RenderItem& i) { i.material.vertex_color_mode = 2; },
         [](const WorldLitUniforms& u) { EXPECT_EQ(u.material_params[3], 1.0f); }},
        {"scalar mapping, channels and occlusion without a texture",
         [](RenderItem& i) {
             i.material.texture_bindings[2].inverted = true;
             i.material.texture_bindings[2].scale = 2.0f;
             i.material.texture_bindings[2].bias = 0.25f;
             i.material.texture_bindings[3].channel = 9;
             i.material.occlusion_strength = 5.0f;
         },
         [](const WorldLitUniforms& u) {
             // Inversion travels in the sign of the scale: 2 becomes -2 while the bias stays 0.25.
             // The other pair is binding 3 with its default scale 1 and bias 0.
             EXPECT_EQ(u.scalar_texture_mapping, (Float4{-2.0f, 0.25f, 1.0f, 0.0f}));
             EXPECT_EQ(u.uv_offset[2], 1.0f);
             // Channel 9 is out of range and comes out as 4.
             EXPECT_EQ(u.uv_offset[3], 4.0f);
             // With no texture in slot 5 the strength, last in the record, is 0 whatever the
             // material asks for.
             EXPECT_EQ(u.material_occlusion, (Float4{1, 1, 0, 0}));
         }},
        {"occlusion strength clamped with a texture",
         [](RenderItem& i) { i.material.texture_asset_ids[5] = StableAssetId{9}; i.material.occlusion_strength = 5.0f; },
         [](const WorldLitUniforms& u) { EXPECT_EQ(u.material_occlusion[3], 1.0f); }},
        {"emissive and negative normal scale", [](RenderItem& i) { i.material.emissive_color = {1, 2, 3}; i.material.normal_scale = -1.0f; },
         [](const WorldLitUniforms& u) { EXPECT_EQ(u.material_emissive_normal_scale, (Float4{1, 2, 3, 0})); }},
        {"item uv scale about the centre",
         [](RenderItem& i) { i.uv_scale = {2, 2}; i.uv_offset = {0.1f, 0.0f}; },
         [](const WorldLitUniforms& u) {
             // The matrix works on uv minus the centre, so scaling leaves no trace in the offset:
             // only the item's own 0.1 remains.
             EXPECT_EQ(u.uv_transform, (Float4{2, 0, 0, 2}));
             EXPECT_NEAR(u.uv_offset[0], 0.1f, 1e-6f);
             EXPECT_NEAR(u.uv_offset[1], 0.0f, 1e-6f);
         }},
        {"material offset then item rotation",
         [](RenderItem& i) { i.material.texture_bindings[0].uv_offset = {0.25f, 0.0f}; i.uv_rotation = 3.14159265f / 2.0f; },
         [](const WorldLitUniforms& u) {
             // uv' = R (uv + o1 - c) + c: the centre (0.5, 0.5) maps to c + R (0.25, 0) = (0.5, 0.75).
             const float x = 0.5f + u.uv_offset[0]; // the shader's mapping of uv = (0.5, 0.5)
             // The matrix acts on uv - c, which is zero at this point, so the offset alone moves
             // it.
             const float y = 0.5f + u.uv_offset[1];
             EXPECT_NEAR(x, 0.5f, 1e-5f);
             EXPECT_NEAR(y, 0.75f, 1e-5f);
         }},
        {"mesh items ignore the material uv transform",
         [](RenderItem& i) { i.is_mesh = true; i.material.texture_bindings[0].uv_scale = {4, 4}; },
         [](const WorldLitUniforms& u) { EXPECT_EQ(u.uv_transform, (Float4{1, 0, 0, 1})); }},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        RenderItem item;
        c.edit(item);
        c.check(world_lit_uniforms_for_item(WorldLitUniforms{}, item));
    }
}

// Green tells the materials apart: 0 is the item's own colour, 1 is the slot's. Slot 0 applies; no
// slot, the invalid slot 1 and index 2, just past the list, keep the item's own material.
TEST(RenderItemForMaterialSlot, AppliesOnlyValidSlotsInRangeAndAlwaysEmptiesTheList) {
    RenderItem item;
    item.material.base_color = {1, 0, 0, 1};
    RenderMaterial slot;
    slot.valid = true;
    slot.material.base_color = {0, 1, 0, 1};
    slot.material.transparency_mode = 4;
    slot.material.decal_order = 3;
    RenderMaterial invalid = slot;
    invalid.valid = false;
    item.material_slots = {slot, invalid};
    struct Case {
        std::optional<std::uint32_t> slot;
        float green;
    };
    for (const Case& c : {Case{std::nullopt, 0.0f}, Case{0u, 1.0f}, Case{1u, 0.0f}, Case{2u, 0.0f}}) {
        const RenderItem copy = render_item_for_material_slot(item, c.slot);
        EXPECT_EQ(copy.material.base_color[1], c.green);
        EXPECT_TRUE(copy.material_slots.empty());
    }
    // The pass follows the slot's transparency mode 4, so it has to be asked of the copy and not
    // of the item.
    EXPECT_EQ(surface_pass_for_item(render_item_for_material_slot(item, 0u)), RenderSurfacePass::Transparent);
}

// Modes outside 2 to 4, an unknown one such as 5 included, come out opaque.
TEST(SurfacePass, TransparencyModesTwoToFourMapToTheirPasses) {
    const std::pair<std::uint32_t, RenderSurfacePass> cases[] = {
        {0, RenderSurfacePass::Opaque}, {1, RenderSurfacePass::Opaque}, {2, RenderSurfacePass::DecalCutout},
        {3, RenderSurfacePass::DecalBlend}, {4, RenderSurfacePass::Transparent}, {5, RenderSurfacePass::Opaque}};
    for (const auto& [mode, pass] : cases) {
        RenderItem item;
        item.material.transparency_mode = mode;
        EXPECT_EQ(surface_pass_for_item(item), pass) << mode;
    }
}

} // namespace
} // namespace tovel::runtime

namespace tovel::runtime {
namespace {

// An average is found in two steps: asset and semantic lead to a key, and the key leads to the
// colour. With both maps filled and no texture loaded, the average takes the texture's place in
// the material values.
TEST(TextureAveragesWhileLoading, StandInForTexturesNotYetResident) {
    // Requested textures with known averages and nothing resident.
    const std::array<float, 4> average{0.5f, 0.25f, 1.0f, 0.8f};
    // Pairs of asset and semantic. The semantic is not the slot number: slot 4 holds asset 5 under
    // semantic 7, and slot 5 holds asset 4 under semantic 4.
    for (const auto& [asset, semantic] : {std::pair{1u, 0u}, {2u, 2u}, {3u, 5u}, {4u, 4u}, {5u, 7u}}) {
        texture_average_keys_by_request()[{StableAssetId{asset}, semantic}] = {1000 + asset, semantic};
        texture_average_fallbacks()[{1000 + asset, semantic}] = average;
    }
    RenderItem item;
    item.material.base_color = {1.0f, 1.0f, 1.0f, 1.0f};
    item.material.roughness = 0.8f;
    item.material.metallic = 0.5f;
    item.material.emissive_color = {0.1f, 0.1f, 0.1f};
    item.material.texture_asset_ids = {StableAssetId{1}, {}, StableAssetId{2}, StableAssetId{3}, StableAssetId{5}, StableAssetId{4}};
    item.material.texture_bindings[3].channel = 1; // metallic read from a mask channel: semantic 5
    const WorldLitUniforms u = world_lit_uniforms_for_item(WorldLitUniforms{}, item);
    // The colour the shader gets is decoded from the authored (sRGB) one.
    EXPECT_EQ(u.material_color, (Float4{authored_color_to_linear(0.5f), authored_color_to_linear(0.25f), 1.0f, 0.8f}));
    EXPECT_FLOAT_EQ(u.material_params[1], 0.8f * 0.5f); // roughness x red of the average
    EXPECT_FLOAT_EQ(u.material_params[2], 0.5f * 0.25f); // metallic x the mask's channel 1
    // Scale 0 and bias 1 make both mapped values 1, since the averages are already multiplied into
    // roughness and metallic and must not count twice.
    EXPECT_EQ(u.scalar_texture_mapping, (Float4{0.0f, 1.0f, 0.0f, 1.0f}));
    EXPECT_EQ(u.material_occlusion[1], 0.0f);
    EXPECT_FLOAT_EQ(u.material_occlusion[2], 0.5f);
    // Emissive adds instead of multiplying: 0.1 + 0.5 in red, 0.1 + 1.0 in blue.
    EXPECT_FLOAT_EQ(u.material_emissive_normal_scale[0], 0.6f);
    EXPECT_FLOAT_EQ(u.material_emissive_normal_scale[2], 1.1f);

    item.material.alpha_mode = 1; // a cutout keeps its base colour: the average has no alpha to cut with
    EXPECT_EQ(world_lit_uniforms_for_item(WorldLitUniforms{}, item).material_color, (Float4{1, 1, 1, 1}));
    // Both maps outlive this test, so entries left behind could change items built by later ones.
    texture_average_keys_by_request().clear();
    texture_average_fallbacks().clear();
    EXPECT_EQ(world_lit_uniforms_for_item(WorldLitUniforms{}, RenderItem{}).material_params[1], 0.55f);
}

} // namespace
} // namespace tovel::runtime
