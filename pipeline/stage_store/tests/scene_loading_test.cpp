/*
 * Checks how the store loads a scene from a path and how it refreshes a streamed one in place.
 * Each test writes its own scene folder, so nothing carries over between them. The loaders report
 * a scene that cannot be opened by throwing, while the refresh answers false. Meshes are cooked by
 * a load whose second argument is true, and a later load with false picks up that result. The
 * refresh tests edit the shared editable stage and then hand the store only the scene's path.
 */
#include "pipeline/stage_store/usd_stage_store.hpp"

#include "pipeline/stage_cache/editable_stage_cache.hpp"
#include "pipeline/stage_cache/tests/scene_folder.hpp"

#include <gtest/gtest.h>

#include <stdexcept>

namespace tovel {
namespace {

using test::SceneFolder;
using test::usda;

// Plate is a single triangle, the least a cook can turn into a payload. The file missing.png is
// never written, so every load here has to cope with a texture source that isn't there.
constexpr const char* kBody = R"(def Xform "World"
{
    def Cube "Box" { double3 xformOp:translate = (0, 0, 0)
                     uniform token[] xformOpOrder = ["xformOp:translate"] }
    def Mesh "Plate"
    {
        point3f[] points = [(0, 0, 0), (1, 0, 0), (0, 1, 0)]
        int[] faceVertexCounts = [3]
        int[] faceVertexIndices = [0, 1, 2]
    }
    def "Tex" { custom token tovel:assetType = "texture"
                custom asset tovel:source = @missing.png@ }
}
)";

TEST(SceneLoading, LoadersThrowTheOpenTextForAMissingScene) {
    SceneFolder folder;
    const std::string missing = folder.path("none.usda");
    const UsdStageStore store;
    // The unary plus turns each lambda into a plain function pointer. Without it the four would
    // have different types and the braced list could not be deduced.
    for (const auto& load : {+[](const UsdStageStore& s, const std::string& p) { (void)s.load_or_create(p, false); },
                             +[](const UsdStageStore& s, const std::string& p) { (void)s.load_or_create(p, true); },
                             +[](const UsdStageStore& s, const std::string& p) { (void)s.load_inspection_manifest(p); },
                             +[](const UsdStageStore& s, const std::string& p) { (void)s.load_streaming_manifest(p); }}) {
        try {
            load(store, missing);
            // This records a failure without leaving the loop, so the remaining loaders are still
            // tried.
            ADD_FAILURE() << "no exception";
        } catch (const std::runtime_error& error) {
            EXPECT_EQ(std::string(error.what()), "OpenUSD could not open scene: " + missing);
        }
    }
}

TEST(SceneLoading, AFreshStageCooksMeshesWhileTheCachedOneCooksNothing) {
    SceneFolder folder;
    const std::string scene = folder.write("P.tovelproject/scene.usda", usda("", kBody));
    const UsdStageStore store;
    const StableAssetId plate = make_stable_asset_id("/World/Plate");
    const SourceScene cached = store.load_or_create(scene, false);
    ASSERT_NE(cached.find_asset(plate), nullptr);
    // Nothing has been cooked yet: the asset is listed, but its payload is empty.
    EXPECT_TRUE(cached.find_asset(plate)->payload.empty());
    const SourceScene fresh = store.load_or_create(scene, true);
    ASSERT_NE(fresh.find_asset(plate), nullptr);
    EXPECT_FALSE(fresh.find_asset(plate)->payload.empty());
    EXPECT_NE(fresh.find_asset(plate)->source_recipe_hash, 0u);
    // After the cook the cached load takes the published generation.
    const SourceScene again = store.load_or_create(scene, false);
    EXPECT_EQ(again.find_asset(plate)->source_recipe_hash, fresh.find_asset(plate)->source_recipe_hash);
    EXPECT_NE(again.find_asset(plate)->content_hash, 0u);
    // Cooking this one mesh directly must give the same recipe hash as the full load did.
    EXPECT_EQ(store.cook_mesh_asset(again, plate, scene)->source_recipe_hash,
              fresh.find_asset(plate)->source_recipe_hash);
}

TEST(SceneLoading, StreamingRefreshKeepsAssetsAndRefusesNewOnes) {
    SceneFolder folder;
    const std::string scene = folder.write("scene.usda", usda("", kBody));
    const UsdStageStore store;
    SourceScene loaded = store.load_streaming_manifest(scene);
    const auto assets_before = loaded.asset_ids();
    // The prims defined below are never saved to the file, yet the refresh has to see them.
    const usd::UsdStageRefPtr stage = editable_stage_for_scene(scene);
    ASSERT_TRUE(stage);

    // A new entity only: refreshed, assets kept.
    stage->DefinePrim(usd::SdfPath("/World/Ball"), usd::TfToken("Sphere"));
    ASSERT_TRUE(store.refresh_streaming_entities(loaded, scene));
    EXPECT_NE(loaded.find(make_stable_entity_id("/World/Ball")), nullptr);
    EXPECT_EQ(loaded.asset_ids(), assets_before);

    // A new mesh brings a new asset: refused, scene as it was.
    const SourceScene before = loaded;
    stage->DefinePrim(usd::SdfPath("/World/Plate2"), usd::TfToken("Mesh"));
    EXPECT_FALSE(store.refresh_streaming_entities(loaded, scene));
    EXPECT_EQ(loaded.entity_ids(), before.entity_ids());
    EXPECT_EQ(loaded.asset_ids(), before.asset_ids());
    EXPECT_FALSE(store.refresh_streaming_entities(loaded, folder.path("none.usda")));

    // A changed asset source needs a full load too.
    SourceScene reloaded = store.load_streaming_manifest(scene);
    ASSERT_TRUE(store.refresh_streaming_entities(reloaded, scene));
    ASSERT_TRUE(stage->GetPrimAtPath(usd::SdfPath("/World/Tex"))
                    .GetAttribute(usd::TfToken("tovel:source"))
                    .Set(usd::SdfAssetPath("other.png")));
    const auto entities = reloaded.entity_ids();
    EXPECT_FALSE(store.refresh_streaming_entities(reloaded, scene));
    EXPECT_EQ(reloaded.entity_ids(), entities);
}

}  // namespace
}  // namespace tovel
