/*
 * Checks the CPU side of shadow mapping, with no drawing: choosing the light, fitting the cascades
 * around the scene, deciding which items a cascade needs, and clamping the map size. The small
 * builders make lights, boxes and cameras, which build_shadow_frame turns into an optional frame.
 * The signature test then hashes such a frame together with its light and items to show which
 * changes call for a new map.
 */
#include "engine/render/passes/shadow_frame.hpp"
#include "engine/render/passes/shadow_map_pass.hpp"

#include <gtest/gtest.h>

#include <cmath>

namespace tovel::runtime {
namespace {

LightItem light(std::uint32_t kind, bool casts, float intensity) {
    LightItem l;
    l.kind = kind;
    l.casts_shadows = casts;
    l.intensity = intensity;
    return l;
}

// The size holds full edge lengths centred on the position, so size 2 at the origin spans -1 to 1
// on each axis.
RenderItem box(std::uint64_t entity, Vec3 position, Vec3 size) {
    RenderItem item;
    item.entity_id = StableEntityId{entity};
    item.position = position;
    item.shape_dimensions = size;
    return item;
}

CameraView camera(float near_plane, float far_plane) {
    CameraView c;
    c.position = {0, 2, 8};
    c.target = {0, 0, 0};
    c.near_plane = near_plane;
    c.far_plane = far_plane;
    return c;
}

// The result is an index into the list. A casting light of kind 1 wins even when a casting light
// of kind 0 comes first, but one as faint as 0.00005 is passed over and the kind 0 light is taken.
// A light that casts no shadows is never chosen.
TEST(SelectShadowLight, PrefersDirectionalThenAnyCaster) {
    struct Case {
        std::vector<LightItem> lights;
        std::optional<std::size_t> expected;
    };
    std::vector<LightItem> nine(9, light(0, false, 1));
    nine[8] = light(1, true, 1); // the ninth light is not looked at
    const Case cases[] = {
        {{}, std::nullopt},
        {{light(0, true, 1), light(1, true, 1)}, 1},
        {{light(0, true, 1), light(1, false, 1)}, 0},
        {{light(1, true, 0.00005f), light(0, true, 0.5f)}, 1},
        {{light(0, false, 1), light(1, false, 1)}, std::nullopt},
        {nine, std::nullopt},
    };
    for (std::size_t i = 0; i < std::size(cases); ++i) EXPECT_EQ(select_shadow_light(cases[i].lights), cases[i].expected) << i;
}

TEST(ShadowFrame, DirectionalLightSplitsAScene5UnitsDeepAt20) {
    const auto splits = shadow_cascade_splits(0.1f, 20.0f);
    // The expected values fit 0.65 of a logarithmic split plus 0.35 of an even one. For the first,
    // 0.1 x 200^(1/3) = 0.585 and 0.1 + 19.9 / 3 = 6.733, which gives 0.380 + 2.357 = 2.737.
    EXPECT_NEAR(splits[0], 2.737f, 0.002f);
    EXPECT_NEAR(splits[1], 6.901f, 0.002f);
    EXPECT_EQ(splits[2], 20.0f);
    const std::vector<RenderItem> items = {box(1, {0, 0, 0}, {5, 1, 5})};
    LightItem sun = light(1, true, 1.0f);
    sun.direction = {0.3f, 1.0f, 0.2f};
    const auto frame = build_shadow_frame(items, std::vector{sun}, camera(0.1f, 1000.0f), 1.5f, 2048);
    ASSERT_TRUE(frame);
    EXPECT_EQ(frame->cascaded, 1);
    EXPECT_EQ(frame->cascade_count, 3);
    EXPECT_EQ(frame->atlas_scale, 0.5f);
    EXPECT_NEAR(frame->cascades[0].split_far, 2.737f, 0.002f);
    EXPECT_NEAR(frame->cascades[1].split_far, 6.901f, 0.002f);
    // The camera sees as far as 1000, yet the last cascade ends at 20. Spreading the map over the
    // whole view range would leave few texels for this small scene.
    EXPECT_EQ(frame->cascades[2].split_far, 20.0f);
    EXPECT_EQ(frame->cascades[1].split_near, frame->cascades[0].split_far);
    // Three cascades share one map as tiles of half its side, so the third starts the second row.
    EXPECT_EQ(frame->cascades[2].tile_x, 0);
    EXPECT_EQ(frame->cascades[2].tile_y, 1);
    EXPECT_FLOAT_EQ(frame->texel_size, 1.0f / 2048.0f);
    for (int i = 0; i < 3; ++i) {
        const ShadowCascade& c = frame->cascades[static_cast<std::size_t>(i)];
        // Radii are whole sixteenths; centres whole texels along right and up.
        EXPECT_FLOAT_EQ(c.extent_x * 16.0f, std::round(c.extent_x * 16.0f));
        // World size of one texel: the cascade is 2 x extent wide and its tile is 2048 x 0.5 =
        // 1024 texels. An origin on whole texels keeps shadow edges from shimmering as the camera
        // moves.
        const float u = 2.0f * c.extent_x / 1024.0f;
        const float along_right = (c.origin[0] * c.right[0] + c.origin[1] * c.right[1] + c.origin[2] * c.right[2]) / u;
        EXPECT_NEAR(along_right, std::round(along_right), 1e-2f);
        EXPECT_GE(c.depth_bias, 2e-6f);
        EXPECT_LE(c.depth_bias, 0.0015f);
    }
}

TEST(ShadowFrame, StrengthFollowsTheIntensityWithinItsBounds) {
    const std::vector<RenderItem> items = {box(1, {0, 0, 0}, {1, 1, 1})};
    // Strength is intensity x 0.42 held within 0.25 to 0.72: 0.1 gives 0.042 and is raised to
    // 0.25, while 5 gives 2.1 and is cut to 0.72.
    for (const auto& [intensity, strength] : {std::pair{0.1f, 0.25f}, {1.0f, 0.42f}, {5.0f, 0.72f}}) {
        const auto frame = build_shadow_frame(items, std::vector{light(1, true, intensity)}, camera(0.1f, 100.0f), 1.0f, 1024);
        ASSERT_TRUE(frame);
        EXPECT_FLOAT_EQ(frame->strength, strength) << intensity;
    }
}

TEST(ShadowFrame, LightStraightAboveUsesZAsReferenceUp) {
    const std::vector<RenderItem> items = {box(1, {0, 0, 0}, {2, 2, 2})};
    LightItem spot = light(0, true, 1.0f);
    spot.position = {0.01f, 6.0f, 0.0f};
    const auto frame = build_shadow_frame(items, std::vector{spot}, camera(0.1f, 100.0f), 1.0f, 1024);
    ASSERT_TRUE(frame);
    // A light of kind 0 gets a single cascade that fills the whole map, hence the atlas scale of
    // 1.
    EXPECT_EQ(frame->cascaded, 0);
    EXPECT_EQ(frame->cascade_count, 1);
    EXPECT_EQ(frame->atlas_scale, 1.0f);
    const ShadowCascade& c = frame->cascades[0];
    // The light direction is almost parallel to y, and a cross product with y would be close to
    // zero and give no stable right axis. With z as reference, right comes out as x.
    EXPECT_NEAR(c.up[2], 1.0f, 1e-3f);
    EXPECT_NEAR(c.right[0], 1.0f, 1e-3f);
    // R = max(|box max - centre|, 0.5) x 1.18 + 0.25 over the box (-1..1)^3.
    const float r = std::sqrt(3.0f) * 1.18f + 0.25f;
    // With the centre at 0 the corner distance is 1.732, so r is about 2.294 and the depth range
    // 6.42. The origin then sits at y = 3.21, half that range above the centre, and not at the
    // light's own height of 6.
    EXPECT_NEAR(c.extent_x, r, 1e-4f);
    EXPECT_NEAR(c.depth_range, 2.8f * r, 1e-4f);
    EXPECT_NEAR(c.origin[1], 2.8f * r / 2.0f, 1e-3f); // the light looks down through the box centre
}

TEST(ShadowFrame, NothingToShadowGivesNoFrame) {
    RenderItem pending = box(1, {0, 0, 0}, {1, 1, 1});
    // An item whose mesh is still pending casts nothing, so a scene of only such items gives no
    // frame even with a casting light.
    pending.mesh_pending = true;
    EXPECT_FALSE(build_shadow_frame(std::vector{pending}, std::vector{light(1, true, 1)}, camera(0.1f, 100), 1, 1024));
    EXPECT_FALSE(build_shadow_frame(std::vector{box(1, {0, 0, 0}, {1, 1, 1})}, std::vector{light(1, false, 1)},
                                    camera(0.1f, 100), 1, 1024));
}

TEST(ShadowSceneSignature, ChangesWithWhatTheMapDepictsOnly) {
    std::vector<RenderItem> items = {box(1, {0, 0, 0}, {1, 1, 1}), box(2, {2, 0, 0}, {1, 1, 1})};
    const LightItem sun = light(1, true, 1.0f);
    // This one frame is passed to the calls below, so a changed signature comes from the size,
    // light or items given and not from a new cascade fit.
    const auto frame = build_shadow_frame(items, std::vector{sun}, camera(0.1f, 100), 1, 1024);
    ASSERT_TRUE(frame);
    const std::uint64_t base = shadow_scene_signature(1024, *frame, sun, items);
    EXPECT_EQ(shadow_scene_signature(1024, *frame, sun, items), base);
    EXPECT_NE(shadow_scene_signature(2048, *frame, sun, items), base);
    auto moved = items;
    moved[1].position[1] = 0.5f;
    EXPECT_NE(shadow_scene_signature(1024, *frame, sun, moved), base);
    auto recoloured = items;
    recoloured[1].material.base_color = {1, 0, 0, 1}; // colour is not depth
    EXPECT_EQ(shadow_scene_signature(1024, *frame, sun, recoloured), base);
    auto with_placeholder = items;
    with_placeholder.push_back(box(3, {5, 5, 5}, {1, 1, 1}));
    with_placeholder.back().mesh_pending = true;
    EXPECT_EQ(shadow_scene_signature(1024, *frame, sun, with_placeholder), base);
    LightItem brighter = sun;
    brighter.intensity = 2.0f;
    EXPECT_NE(shadow_scene_signature(1024, *frame, brighter, items), base);
}

// The item is tested as a sphere around its box, with radius sqrt(3) / 2 = 0.866 for a unit cube.
// At x = 1.5 it reaches back to 0.634, inside the extent of 1; at x = 2 only to 1.134. In depth,
// -0.8 reaches forward to 0.066, but -0.9 stops at -0.034, and 1.9 begins at 1.034, past the range
// of 1.
TEST(ShadowCascadeContainsItem, BySphereAgainstTheCascadeBox) {
    ShadowCascade c; // origin 0, axes x, y, z, extents 1, depth range 1
    struct Case {
        Vec3 position;
        bool expected;
    };
    const Case cases[] = {
        {{0, 0, 0.5f}, true},
        {{1.5f, 0, 0.5f}, true},   // sphere radius ~0.866 reaches the edge
        {{2.0f, 0, 0.5f}, false},
        {{0, 0, -0.8f}, true},     // behind the origin within its radius
        {{0, 0, -0.9f}, false},
        {{0, 0, 1.8f}, true},
        {{0, 0, 1.9f}, false},
    };
    for (const Case& k : cases) {
        EXPECT_EQ(shadow_cascade_contains_item(c, box(1, k.position, {1, 1, 1})), k.expected)
            << k.position[0] << " " << k.position[2];
    }
}

// Sizes between the limits pass unchanged; 1536 is not rounded to a power of two.
TEST(ShadowMapSide, ClampsThePlanSize) {
    EXPECT_EQ(shadow_map_side(100), 256);
    EXPECT_EQ(shadow_map_side(256), 256);
    EXPECT_EQ(shadow_map_side(1536), 1536);
    EXPECT_EQ(shadow_map_side(5000), 4096);
}

} // namespace
} // namespace tovel::runtime
