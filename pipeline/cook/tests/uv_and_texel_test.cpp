/*
 * Checks UV transforms, preview texel lookup and the reading of authored material texts against
 * small hand-worked cases. The UV cases build, chain and apply transforms, while the texel case
 * paints a 4 x 4 image whose bytes encode their own coordinates and then cuts its data short to
 * reach the fallback. Each test builds its own data, so the order they run in does not matter.
 */
#include "pipeline/cook/preview_texel.hpp"
#include "pipeline/cook/uv_transform.hpp"

#include <gtest/gtest.h>

#include <cmath>

namespace tovel {
namespace {

// Compares with a tolerance because the sine and cosine of 90 degrees leave tiny remainders where
// the expected values hold an exact 0.
void expect_uv(const UvTransform& got, const UvTransform& want) {
    EXPECT_NEAR(got.a, want.a, 1e-6f);
    EXPECT_NEAR(got.b, want.b, 1e-6f);
    EXPECT_NEAR(got.c, want.c, 1e-6f);
    EXPECT_NEAR(got.d, want.d, 1e-6f);
    EXPECT_NEAR(got.tx, want.tx, 1e-6f);
    EXPECT_NEAR(got.ty, want.ty, 1e-6f);
}

TEST(UvTransforms, NodesAndChains) {
    expect_uv(uv_transform_from_node({1, 1}, {0, 0}, 0), UvTransform{});
    // Scale comes before rotation: u' = a*u + b*v + tx, so with scale (2, 3) turned by 90 degrees,
    // b = -3 and c = 2.
    expect_uv(uv_transform_from_node({2, 3}, {0.5f, 0.25f}, 90), UvTransform{0, -3, 2, 0, 0.5f, 0.25f});
    // Inner scale 2, outer translation (0.5, 0).
    const UvTransform chained =
        compose_uv_transforms(uv_transform_from_node({1, 1}, {0.5f, 0}, 0), uv_transform_from_node({2, 2}, {0, 0}, 0));
    expect_uv(chained, UvTransform{2, 0, 0, 2, 0.5f, 0});
    // The outer part also moves the inner translation.
    const UvTransform moved =
        compose_uv_transforms(uv_transform_from_node({2, 2}, {0, 0}, 0), uv_transform_from_node({1, 1}, {0.5f, 0}, 0));
    // The inner offset 0.5 passes through the outer scale 2, giving tx = 1.0.
    expect_uv(moved, UvTransform{2, 0, 0, 2, 1.0f, 0});
    const auto uv = apply_uv_transform(uv_transform_from_node({1, 1}, {0, 0}, 90), {1, 0});
    EXPECT_NEAR(uv[0], 0, 1e-6f);
    EXPECT_NEAR(uv[1], 1, 1e-6f);
}

TEST(PreviewTexels, NearestWrappedTexelOfTheFirstLevel) {
    TextureImage image;
    image.width = 4;
    image.height = 4;
    image.mip_count = 1;
    for (int y = 0; y < 4; ++y)
        for (int x = 0; x < 4; ++x)
            for (std::uint8_t v : {std::uint8_t(x * 50), std::uint8_t(y * 50), std::uint8_t(255), std::uint8_t(255)})
                image.pixels.push_back(std::byte{v});
    const std::array<float, 4> white{1, 1, 1, 1};
    struct {
        std::array<float, 2> uv;
        float x, y;
    } cases[] = {{{1.25f, -0.25f}, 1, 3}, {{1, 1}, 0, 0}, {{0.99f, 0.5f}, 3, 2}, {{NAN, INFINITY}, 0, 0}};
    for (const auto& c : cases) {
        const auto color = preview_texel_color(white, &image, c.uv);
        EXPECT_FLOAT_EQ(color[0], c.x * 50 / 255.0f) << c.uv[0];
        EXPECT_FLOAT_EQ(color[1], c.y * 50 / 255.0f) << c.uv[1];
    }
    const std::array<float, 4> red{1, 0, 0, 0.5f};
    EXPECT_EQ(preview_texel_color(red, &image, std::nullopt), red);
    EXPECT_EQ(preview_texel_color(red, nullptr, std::array<float, 2>{0, 0}), red);
    image.pixels.resize(10);  // data shorter than the first level
    // Level 0 needs 4 * 4 * 4 = 64 bytes. Texel 0 would still fit in the 10 left, yet the plain
    // factor is expected.
    EXPECT_EQ(preview_texel_color(red, &image, std::array<float, 2>{0, 0}), red);
}

}  // namespace
}  // namespace tovel

#include "pipeline/cook/material_modes.hpp"

namespace tovel {
namespace {

TEST(MaterialModes, AuthoredTextsAreExact) {
    struct {
        const char* text;
        MaterialAlphaMode alpha;
        MaterialSurfaceMode surface;
    } cases[] = {
        {"mask", MaterialAlphaMode::mask, MaterialSurfaceMode::cutout},
        {"cutout", MaterialAlphaMode::mask, MaterialSurfaceMode::cutout},
        {"blend", MaterialAlphaMode::blend, MaterialSurfaceMode::transparent},
        {"transparent", MaterialAlphaMode::blend, MaterialSurfaceMode::transparent},
        {"decal", MaterialAlphaMode::opaque, MaterialSurfaceMode::decal_blend},
        {"decal-blend", MaterialAlphaMode::opaque, MaterialSurfaceMode::decal_blend},
        {"decal_cutout", MaterialAlphaMode::opaque, MaterialSurfaceMode::decal_cutout},
        {"decalCutout", MaterialAlphaMode::opaque, MaterialSurfaceMode::decal_cutout},
        {"Blend", MaterialAlphaMode::opaque, MaterialSurfaceMode::opaque},
        {"", MaterialAlphaMode::opaque, MaterialSurfaceMode::opaque},
    };
    // Both functions read the same text but answer separately: the decal words change only the
    // surface mode. Matching is case-sensitive, so "Blend" falls back to opaque like the empty
    // text.
    for (const auto& c : cases) {
        EXPECT_EQ(material_alpha_mode(c.text), c.alpha) << c.text;
        EXPECT_EQ(material_surface_mode(c.text), c.surface) << c.text;
    }
}

}  // namespace
}  // namespace tovel
