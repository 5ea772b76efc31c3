/*
 * Checks that cooking a mesh file stores the result on disk and serves it again, repairs damaged
 * cache files, applies an asset's settings to what it returns, and gives nothing for sources it
 * cannot cook. Each test starts from a freshly exported quad in a scratch project, then compares
 * returned payloads with the files in that project's cache folder. The number of files there shows
 * whether a call has published anything new.
 */
#include "tools/usd_inspector/cook/mesh_asset_cook.hpp"

#include "tools/usd_inspector/cook/cook_cache.hpp"
#include "tools/usd_inspector/cook/cook_generation.hpp"
#include "tools/usd_inspector/cook/cook_recipes.hpp"
#include "tools/usd_inspector/cook/mesh_payload_settings.hpp"
#include "tools/usd_inspector/cook/tests/assimp_fixtures.hpp"
#include "tools/usd_inspector/cook/tests/scratch_folder.hpp"

#include "engine/core/mesh/mesh_geometry_payload.hpp"

#include <gtest/gtest.h>

namespace tovel {
namespace {
namespace fs = std::filesystem;
using test::bytes_of;
using test::ScratchFolder;

class MeshAssetCook : public ::testing::Test {
protected:
    // Exports one square face of side 100 with a blue material. It has to lie inside a project
    // folder, because the tests expect the cache under that folder's .derived, beside models.
    void SetUp() override {
        test::FixtureMesh quad;
        quad.points = {{0, 0, 0}, {100, 0, 0}, {100, 100, 0}, {0, 100, 0}};
        quad.faces = {{0, 1, 2, 3}};
        auto scene = test::make_scene({{"Blue", aiColor4D(0, 0, 1, 1)}}, {quad});
        test::attach_mesh(test::add_node(scene->mRootNode, "Quad"), 0);
        test::set_fbx_space(*scene, 1, 1.0);
        fs::create_directories(scratch.path() / "P.tovelproject/models");
        file = scratch.path() / "P.tovelproject/models/quad.fbx";
        test::export_scene(*scene, "fbxa", file);
        meshes = scratch.path() / "P.tovelproject/.derived/derived-artifacts/cooked/Meshes";
    }

    // Counts the entries directly in the Meshes folder. The error_code form makes a missing folder
    // count as 0 instead of throwing, so a test in which nothing was cooked can still ask.
    std::size_t cache_files() const {
        std::size_t n = 0;
        std::error_code error;
        for (auto it = fs::directory_iterator(meshes, error); !error && it != fs::directory_iterator(); ++it) ++n;
        return n;
    }

    ScratchFolder scratch;
    fs::path file;
    // SetUp only works out this path; it does not create the folder.
    fs::path meshes;
};

TEST_F(MeshAssetCook, FileCookIsPublishedThenServedFromTheCache) {
    auto first = cook_mesh_asset_payload_from_file(file, "");
    ASSERT_TRUE(first);
    const MeshGeometry geometry = decode_mesh_geometry_payload(*first);
    // The quad is cut into 2 triangles with 3 vertices each.
    EXPECT_EQ(geometry.vertices.size(), 6u);
    EXPECT_NEAR(geometry.bounds_dimensions[0], 1.0f, 1e-5f);  // centimetres to metres

    const SourceAsset asset = *mesh_file_source_asset(file, "");
    EXPECT_EQ(asset.path, "/World/TovelAssets/quad");
    const fs::path cooked = cooked_mesh_cache_path(asset);
    EXPECT_EQ(cooked.parent_path(), meshes);
    // This asset has no settings to apply, so the stored bytes and the returned ones are the same.
    EXPECT_EQ(*read_binary_file(cooked), *first);
    auto manifest = read_cached_asset_manifest(cooked);
    ASSERT_TRUE(manifest);
    EXPECT_NEAR(manifest->bounds_dimensions[0], 1.0f, 1e-5f);
    EXPECT_TRUE(read_cached_asset_generation(asset, mesh_asset_source_fingerprint(asset)));
    EXPECT_EQ(cache_files(), 3u);  // payload, manifest, generation record

    // Equal bytes and still 3 files: the second call added nothing to the cache.
    EXPECT_EQ(cook_mesh_asset_payload_from_file(file, ""), first);
    EXPECT_EQ(cache_files(), 3u);

    // Another asset name is another asset: cooked and cached again.
    EXPECT_TRUE(cook_mesh_asset_payload_from_file(file, "Other Quad"));
    // Two asset names with 3 files each, although both come from one source file.
    EXPECT_EQ(cache_files(), 6u);
    EXPECT_EQ(mesh_file_source_asset(file, "Other Quad")->path, "/World/TovelAssets/Other_Quad");
}

TEST_F(MeshAssetCook, DamagedOrUnmanifestedCacheFilesAreRepaired) {
    auto first = cook_mesh_asset_payload_from_file(file, "");
    ASSERT_TRUE(first);
    const SourceAsset asset = *mesh_file_source_asset(file, "");
    const fs::path cooked = cooked_mesh_cache_path(asset);

    // Cut short: decoded before use, cooked again and replaced.
    std::vector<std::byte> cut(first->begin(), first->begin() + static_cast<std::ptrdiff_t>(first->size() / 2));
    // Only the payload is damaged; its manifest and generation record stay in place, so their
    // presence must not be enough for a hit.
    ASSERT_TRUE(write_binary_file_atomically(cooked, cut));
    EXPECT_EQ(cook_mesh_asset_payload_from_file(file, ""), first);
    EXPECT_EQ(*read_binary_file(cooked), *first);

    // The reverse case: the payload is whole and its manifest is gone. The next call has to return
    // the same bytes and write the bounds out again.
    fs::remove(cached_asset_manifest_path(cooked));
    EXPECT_EQ(cook_mesh_asset_payload_from_file(file, ""), first);
    auto manifest = read_cached_asset_manifest(cooked);
    ASSERT_TRUE(manifest);
    EXPECT_NEAR(manifest->bounds_dimensions[1], 1.0f, 1e-5f);
}

TEST_F(MeshAssetCook, SettingsAreAppliedOnTheWayOut) {
    SourceAsset asset = *mesh_file_source_asset(file, "");
    asset.double_sided = true;
    asset.material_slots = {"/World/Looks/Red"};
    auto settled = cooked_mesh_payload_for_asset(asset);
    ASSERT_TRUE(settled);
    const MeshGeometry geometry = decode_mesh_geometry_payload(*settled);
    // The 6 vertices of the one-sided quad, doubled for the back faces.
    EXPECT_EQ(geometry.vertices.size(), 12u);
    EXPECT_EQ(geometry.material_slots[0].material_id, make_stable_asset_id("/World/Looks/Red"));
    // The cache keeps the unsettled payload; the generation record the settled hash.
    const fs::path cooked = cooked_mesh_cache_path(asset);
    EXPECT_EQ(decode_mesh_geometry_payload(*read_binary_file(cooked)).vertices.size(), 6u);
    auto generation = read_cached_asset_generation(asset, mesh_asset_source_fingerprint(asset));
    ASSERT_TRUE(generation);
    EXPECT_EQ(generation->settings_content_hash, cooked_asset_content_hash(*settled));
    EXPECT_EQ(cooked_mesh_payload_for_asset(asset), settled);  // a hit settles the same way
}

TEST_F(MeshAssetCook, NothingForMissingInactiveOrUnreadableSources) {
    EXPECT_FALSE(cook_mesh_asset_payload_from_file(scratch.path() / "none.fbx", ""));
    SourceAsset asset = *mesh_file_source_asset(file, "");
    asset.active = false;
    EXPECT_FALSE(cooked_mesh_payload_for_asset(asset));
    // Made active again, so that the wrong kind is the only reason left for the next refusal.
    asset.active = true;
    asset.kind = AssetKind::texture;
    EXPECT_FALSE(cooked_mesh_payload_for_asset(asset));
    // The extension is that of a mesh but the content does not parse, so the cook itself has to
    // fail quietly.
    const fs::path garbage = scratch.write("P.tovelproject/models/garbage.fbx", "not a mesh at all");
    EXPECT_FALSE(cook_mesh_asset_payload_from_file(garbage, ""));
    // Counted before the cook below, so that it covers the refused sources alone.
    EXPECT_EQ(cache_files(), 0u);

    SourceScene scene;
    SourceAsset in_scene = *mesh_file_source_asset(file, "");
    scene.upsert_asset(in_scene);
    auto cooked = cook_mesh_asset(scene, in_scene.id);
    ASSERT_TRUE(cooked);
    // A cook through a scene also returns the source's fingerprint and its hash, and the two must
    // agree. An id the scene does not hold gives nothing.
    EXPECT_EQ(cooked->source_recipe_hash, cook_cache_hash(cooked->source_fingerprint));
    EXPECT_FALSE(cook_mesh_asset(scene, StableAssetId{12345}));
}

}  // namespace
}  // namespace tovel
