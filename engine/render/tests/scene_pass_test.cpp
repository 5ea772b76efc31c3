/*
 * Checks on plain CPU data how render items are assigned to surface passes and which fallback a
 * base colour texture gets. The pass functions return pointers into the item list they are given,
 * so the tests compare addresses to prove which item was picked and in what order. Decals are
 * chosen by transparency mode and layer, transparent items by depth.
 */
#include "engine/render/passes/scene_pass.hpp"

#include <gtest/gtest.h>

#include <cstdint>
#include <optional>
#include <vector>

namespace tovel::runtime {
namespace {

// In these tests mode 2 lands in the cutout pass and mode 3 in the blend pass; modes 0 and 4 give
// no decal layer, whatever their order says.
RenderItem decal(std::int32_t order, std::uint32_t mode, float x) {
    RenderItem item;
    item.material.transparency_mode = mode;
    item.material.decal_order = order;
    item.position = {x, 0, 0};
    return item;
}

TEST(SurfacePasses, DecalLayersAreDistinctAndAscendingAndEachPassKeepsItsOrder) {
    const std::vector<RenderItem> items = {decal(5, 2, 0), decal(1, 3, 1), decal(5, 3, 2), decal(0, 0, 3),
                                           decal(9, 4, 4)};
    // Modes 2 and 3 carry the orders 5, 1 and 5, which collapse to 1 and 5.
    EXPECT_EQ(decal_layers(items), (std::vector<std::int32_t>{1, 5}));
    CameraView camera;
    const auto cutout5 = primitive_items_for_pass(items, camera, RenderSurfacePass::DecalCutout, 5);
    ASSERT_EQ(cutout5.size(), 1u);
    EXPECT_EQ(cutout5[0], &items[0]);
    const auto blend5 = primitive_items_for_pass(items, camera, RenderSurfacePass::DecalBlend, 5);
    ASSERT_EQ(blend5.size(), 1u);
    EXPECT_EQ(blend5[0], &items[2]);
    EXPECT_TRUE(decal_layers(std::vector<RenderItem>{decal(0, 0, 0), decal(3, 4, 0)}).empty());
}

TEST(SurfacePasses, TransparentItemsSortBackToFrontStably) {
    CameraView camera;
    camera.position = {0, 0, 10};
    camera.target = {0, 0, 0};
    std::vector<RenderItem> items;
    // Seen from z = 10 the depths are 8, 13, 8 and 5, so the order is item 1, then 0 and 2 in
    // their input order, then 3.
    for (float z : {2.0f, -3.0f, 2.0f, 5.0f}) {
        RenderItem item;
        item.material.transparency_mode = 4;
        item.position = {0, 0, z};
        items.push_back(item);
    }
    const auto order = primitive_items_for_pass(items, camera, RenderSurfacePass::Transparent, std::nullopt);
    ASSERT_EQ(order.size(), 4u);
    EXPECT_EQ(order[0], &items[1]);
    EXPECT_EQ(order[1], &items[0]);
    EXPECT_EQ(order[2], &items[2]);
    EXPECT_EQ(order[3], &items[3]);
}

TEST(SurfacePasses, DecalLayersComeOnlyFromPrimitiveShapes) {
    // Mesh items, resident or loading, draw their decals through the retained
    // mesh path, which collects its own layers.
    std::vector<RenderItem> items = {decal(2, 2, 0), decal(7, 3, 0), decal(8, 2, 0)};
    items[1].is_mesh = true;
    items[2].mesh_pending = true;
    EXPECT_EQ(decal_layers(items), (std::vector<std::int32_t>{2}));
}

TEST(BaseColorFallback, ChosenByTextureAlphaModeAndAverage) {
    struct Case {
        bool texture_set;
        std::uint32_t alpha_mode;
        bool average_known;
        BaseColorFallback expected;
    };
    // Without a texture the result is white even for alpha mode 1. With one, mode 1 gives
    // transparent whether or not the average is known, while mode 0 waits in gray for it.
    const Case cases[] = {
        {false, 0, false, BaseColorFallback::white},       {false, 1, false, BaseColorFallback::white},
        {true, 0, false, BaseColorFallback::loading_gray}, {true, 0, true, BaseColorFallback::white},
        {true, 2, true, BaseColorFallback::white},         {true, 1, true, BaseColorFallback::transparent},
        {true, 1, false, BaseColorFallback::transparent},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(base_color_fallback(c.texture_set, c.alpha_mode, c.average_known), c.expected)
            << c.texture_set << " " << c.alpha_mode << " " << c.average_known;
    }
}

} // namespace
} // namespace tovel::runtime
