/*
 * Checks the fallback textures and the lookup of material views on a headless graphics context,
 * and which identifier names a retained mesh. The context is shared by the fixture's tests, while
 * graphics are set up and shut down around each one. The caches and fallback textures are reached
 * through global functions and outlive a test, so they are emptied between tests.
 */
#include "engine/assets/material_textures.hpp"
#include "engine/assets/retained_mesh_buffers.hpp"
#include "libs/varev/context.h"

#include <gtest/gtest.h>

#include <array>

namespace tovel::runtime {
namespace {

class MaterialTexturesTest : public ::testing::Test {
protected:
    static void SetUpTestSuite() {
        context_ = varev_headless_context_create(nullptr);
        ASSERT_NE(context_, nullptr);
    }
    void SetUp() override {
        varev_headless_context_make_current(context_);
        sg_desc desc{};
        sg_setup(&desc);
    }
    void TearDown() override {
        // GPU objects have to go while graphics are still set up, hence the shutdown comes last.
        // The hash table is cleared so that its entries do not reach the next test.
        destroy_texture_gpu_cache();
        known_texture_content_hashes().clear();
        destroy_material_texture_resources();
        sg_shutdown();
    }
    static std::array<std::uint8_t, 4> pixel_of(sg_image image) {
        std::array<std::uint8_t, 4> rgba{};
        sg_readback_desc desc{};
        desc.image = image;
        desc.width = 1;
        desc.height = 1;
        EXPECT_TRUE(sg_read_pixels(&desc, rgba.data(), rgba.size()));
        return rgba;
    }
    static inline varev_headless_context* context_ = nullptr;
};

TEST_F(MaterialTexturesTest, FallbacksHoldTheirColoursAndAreMadeOnce) {
    ASSERT_TRUE(ensure_material_texture_resources());
    const auto& t = material_textures();
    // A copy, because the reference above shows the shared record as it changes; the id must
    // survive the second call to be compared.
    const sg_view white = t.white;
    struct Case {
        sg_image image;
        std::array<std::uint8_t, 4> rgba;
    };
    // The flat normal's 128, 128, 255 decodes to roughly (0, 0, 1), which leaves the surface
    // normal unchanged.
    const Case cases[] = {
        {t.white_image, {255, 255, 255, 255}}, {t.loading_gray_image, {128, 128, 128, 255}},
        {t.transparent_image, {0, 0, 0, 0}},   {t.flat_normal_image, {128, 128, 255, 255}},
        {t.black_image, {0, 0, 0, 255}},
    };
    for (const auto& c : cases) EXPECT_EQ(pixel_of(c.image), c.rgba);
    ASSERT_TRUE(ensure_material_texture_resources());
    EXPECT_EQ(material_textures().white.id, white.id);
    destroy_material_texture_resources();
    EXPECT_EQ(material_textures().white.id, 0u);
    EXPECT_EQ(material_textures().sampler.id, 0u);
}

TEST_F(MaterialTexturesTest, ViewLookupFallsBackUnlessAResidentEntryMatches) {
    ASSERT_TRUE(ensure_material_texture_resources());
    const sg_view fallback = material_textures().white;
    const sg_view resident = material_textures().black; // any live view stands for an uploaded texture
    texture_gpu_cache()[TextureGpuKey{77, 0}] = TextureGpuEntry{{}, resident, 0};
    // The cache is keyed by content hash and semantic, while this table leads from asset and
    // semantic to the hash. A lookup with hash 0 for asset 5 therefore finds 77 here, then the
    // cached view, and marks it used in frame 9.
    known_texture_content_hashes()[{StableAssetId{5}, 0}] = 77;

    EXPECT_EQ(material_texture_view(StableAssetId{}, 77, 0, fallback, 1).id, fallback.id);
    EXPECT_EQ(material_texture_view(StableAssetId{5}, 77, 1, fallback, 1).id, fallback.id); // other semantic
    EXPECT_EQ(material_texture_view(StableAssetId{5}, 78, 0, fallback, 1).id, fallback.id);
    EXPECT_EQ(material_texture_view(StableAssetId{5}, 0, 0, fallback, 9).id, resident.id); // hash looked up
    EXPECT_EQ((texture_gpu_cache()[TextureGpuKey{77, 0}].last_used_frame), 9u);
    // Left in place, the view would be released twice in TearDown, once with the cache and once
    // with the fallbacks.
    texture_gpu_cache()[TextureGpuKey{77, 0}].view = {}; // owned by the fallbacks here
}

// Only the strongest identifier is kept and the others are blanked, so asset 3 and hash 9 drop out
// of the key once the artifact key "a" is given.
TEST(RetainedMeshKey, ArtifactKeyThenContentHashThenAssetIdNameTheMesh) {
    EXPECT_EQ(make_retained_mesh_key(3, 9, "a"), (RetainedMeshKey{0, 0, "a"}));
    EXPECT_EQ(make_retained_mesh_key(3, 9, ""), (RetainedMeshKey{0, 9, ""}));
    EXPECT_EQ(make_retained_mesh_key(3, 0, ""), (RetainedMeshKey{3, 0, ""}));
}

} // namespace
} // namespace tovel::runtime
