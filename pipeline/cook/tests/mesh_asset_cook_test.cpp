/*
 * Runs mesh cooking end to end on real files in a scratch project. A source file becomes an
 * encoded geometry payload, which is stored with a manifest and a generation record under the
 * project's .derived folder. The fixture exports an FBX quad, and the tests cook it, look into the
 * cache, damage it and cook again. Further tests cover a USD model composed from two layers and
 * store items, which yield payloads but leave the cache empty. The cache paths are worked out from
 * the asset that mesh_file_source_asset builds for the same file and name.
 */
#include "pipeline/cook/mesh_asset_cook.hpp"

#include "pipeline/cook/cook_cache.hpp"
#include "pipeline/cook/cook_generation.hpp"
#include "pipeline/cook/cook_recipes.hpp"
#include "pipeline/cook/mesh_payload_settings.hpp"
#include "pipeline/cook/tests/assimp_fixtures.hpp"
#include "pipeline/cook/tests/scratch_folder.hpp"

#include "engine/core/mesh/mesh_geometry_payload.hpp"

#include <gtest/gtest.h>

namespace tovel {
namespace {
namespace fs = std::filesystem;
using test::bytes_of;
using test::ScratchFolder;

// GoogleTest constructs a new fixture for each test, so file counts in one test do not include
// what another one cooked.
class MeshAssetCook : public ::testing::Test {
protected:
    void SetUp() override {
        test::FixtureMesh quad;
        // A square of 100 by 100 centimetres, which must come out as 1 by 1 metre. Its single
        // four-sided face becomes two triangles.
        quad.points = {{0, 0, 0}, {100, 0, 0}, {100, 100, 0}, {0, 100, 0}};
        quad.faces = {{0, 1, 2, 3}};
        auto scene = test::make_scene({{"Blue", aiColor4D(0, 0, 1, 1)}}, {quad});
        test::attach_mesh(test::add_node(scene->mRootNode, "Quad"), 0);
        test::set_fbx_space(*scene, 1, 1.0);
        fs::create_directories(scratch.path() / "P.tovelproject/models");
        file = scratch.path() / "P.tovelproject/models/quad.fbx";
        test::export_scene(*scene, "fbxa", file);
        // The cook is given just the model's path, so this location has to be derived from the
        // .tovelproject folder above the model.
        meshes = scratch.path() / "P.tovelproject/.derived/derived-artifacts/cooked/Meshes";
    }

    std::size_t cache_files() const {
        std::size_t n = 0;
        // With an error_code the iterator does not throw when the folder is missing. That is the
        // normal state before the first cook, and the count is then 0.
        std::error_code error;
        for (auto it = fs::directory_iterator(meshes, error); !error && it != fs::directory_iterator(); ++it) ++n;
        return n;
    }

    ScratchFolder scratch;
    fs::path file;
    fs::path meshes;
};

// Cooks the same file twice, then under a second name, and follows the number of cache files: 3,
// still 3, then 6.
TEST_F(MeshAssetCook, FileCookIsPublishedThenServedFromTheCache) {
    auto first = cook_mesh_asset_payload_from_file(file, "");
    ASSERT_TRUE(first);
    const MeshGeometry geometry = decode_mesh_geometry_payload(*first);
    // Two triangles with three corners each; corners are not shared, so the four points of the
    // quad give 6 vertices.
    EXPECT_EQ(geometry.vertices.size(), 6u);
    EXPECT_NEAR(geometry.bounds_dimensions[0], 1.0f, 1e-5f);  // centimetres to metres

    const SourceAsset asset = *mesh_file_source_asset(file, "");
    // With an empty name the asset is called after the file's stem.
    EXPECT_EQ(asset.path, "/World/TovelAssets/quad");
    const fs::path cooked = cooked_mesh_cache_path(asset);
    EXPECT_EQ(cooked.parent_path(), meshes);
    // The bytes can be equal because this asset has no settings of its own; with settings the
    // returned payload differs from the stored one.
    EXPECT_EQ(*cook::read_binary_file(cooked), *first);
    auto manifest = read_cached_asset_manifest(cooked);
    ASSERT_TRUE(manifest);
    EXPECT_NEAR(manifest->bounds_dimensions[0], 1.0f, 1e-5f);
    // The lookup takes the current source fingerprint, so a hit ties the record to the file as it
    // is now.
    EXPECT_TRUE(read_cached_asset_generation(asset, mesh_asset_source_fingerprint(asset)));
    EXPECT_EQ(cache_files(), 3u);  // payload, manifest, generation record

    // Compares whole payloads; the unchanged count after it shows that the second call added no
    // file beside the first three.
    EXPECT_EQ(cook_mesh_asset_payload_from_file(file, ""), first);
    EXPECT_EQ(cache_files(), 3u);

    // Another asset name is another asset: cooked and cached again.
    EXPECT_TRUE(cook_mesh_asset_payload_from_file(file, "Other Quad"));
    EXPECT_EQ(cache_files(), 6u);
    // The space in the name becomes an underscore in the asset path. A different path means
    // different cache names, hence the three extra files.
    EXPECT_EQ(mesh_file_source_asset(file, "Other Quad")->path, "/World/TovelAssets/Other_Quad");
}

// Breaks one cache file at a time. The caller must get the full payload each time, and the cache
// must be whole again afterwards.
TEST_F(MeshAssetCook, DamagedOrUnmanifestedCacheFilesAreRepaired) {
    auto first = cook_mesh_asset_payload_from_file(file, "");
    ASSERT_TRUE(first);
    const SourceAsset asset = *mesh_file_source_asset(file, "");
    const fs::path cooked = cooked_mesh_cache_path(asset);

    // Cut short: decoded before use, cooked again and replaced.
    std::vector<std::byte> cut(first->begin(), first->begin() + static_cast<std::ptrdiff_t>(first->size() / 2));
    // Only the payload is replaced. Its manifest and generation record stay in place, so their
    // presence must not be taken as proof that the payload is usable.
    ASSERT_TRUE(cook::write_binary_file_atomically(cooked, cut));
    EXPECT_EQ(cook_mesh_asset_payload_from_file(file, ""), first);
    EXPECT_EQ(*cook::read_binary_file(cooked), *first);

    // Here the payload is intact and the manifest is gone. Returning the right bytes is not
    // enough: the call must also leave a readable manifest behind.
    fs::remove(cached_asset_manifest_path(cooked));
    EXPECT_EQ(cook_mesh_asset_payload_from_file(file, ""), first);
    auto manifest = read_cached_asset_manifest(cooked);
    ASSERT_TRUE(manifest);
    EXPECT_NEAR(manifest->bounds_dimensions[1], 1.0f, 1e-5f);
}

// Asset settings (sidedness and material bindings) are applied to the payload that is returned,
// not to the one that is stored.
TEST_F(MeshAssetCook, SettingsAreAppliedOnTheWayOut) {
    SourceAsset asset = *mesh_file_source_asset(file, "");
    asset.double_sided = true;
    asset.material_slots = {"/World/Looks/Red"};
    // The second argument is the scope the mesh source must lie in; the scratch root contains the
    // whole project.
    auto settled = cooked_mesh_payload_for_asset(asset, scratch.path());
    ASSERT_TRUE(settled);
    const MeshGeometry geometry = decode_mesh_geometry_payload(*settled);
    // 6 front corners and 6 back copies.
    EXPECT_EQ(geometry.vertices.size(), 12u);
    EXPECT_EQ(geometry.material_slots[0].material_id, make_stable_asset_id("/World/Looks/Red"));
    // The cache keeps the unsettled payload; the generation record the settled hash.
    const fs::path cooked = cooked_mesh_cache_path(asset);
    // Storing the settled mesh would break the next hit: its 12 vertices would be doubled again to
    // 24.
    EXPECT_EQ(decode_mesh_geometry_payload(*cook::read_binary_file(cooked)).vertices.size(), 6u);
    auto generation = read_cached_asset_generation(asset, mesh_asset_source_fingerprint(asset));
    ASSERT_TRUE(generation);
    // The hash is taken over the settled bytes, so it follows the asset's settings although the
    // cached payload does not.
    EXPECT_EQ(generation->settings_content_hash, cooked_asset_content_hash(*settled));
    EXPECT_EQ(cooked_mesh_payload_for_asset(asset, scratch.path()), settled);  // a hit settles the same way
}

// Goes through sources that must give no payload, checks that they left nothing in the cache, and
// then sets the scope rule for scene assets against the freer rule for files named directly.
TEST_F(MeshAssetCook, NothingForMissingInactiveOrUnreadableSources) {
    EXPECT_FALSE(cook_mesh_asset_payload_from_file(scratch.path() / "none.fbx", ""));
    SourceAsset asset = *mesh_file_source_asset(file, "");
    asset.active = false;
    EXPECT_FALSE(cooked_mesh_payload_for_asset(asset, scratch.path()));
    // Active is restored before the kind is changed, so each refusal has a single cause.
    asset.active = true;
    asset.kind = AssetKind::texture;
    EXPECT_FALSE(cooked_mesh_payload_for_asset(asset, scratch.path()));
    // The extension is one that is normally cooked, so the refusal has to come from the content.
    const fs::path garbage = scratch.write("P.tovelproject/models/garbage.fbx", "not a mesh at all");
    EXPECT_FALSE(cook_mesh_asset_payload_from_file(garbage, ""));
    // Other files go to the stage as a payload: nothing here reads them.
    EXPECT_FALSE(cook_mesh_asset_payload_from_file(scratch.write("P.tovelproject/models/cache.abc", "abc"), ""));
    // An existing folder with a file-like name: that the path exists does not make it a source.
    fs::create_directories(scratch.path() / "P.tovelproject/models/folder.obj2");
    EXPECT_FALSE(cook_mesh_asset_payload_from_file(scratch.path() / "P.tovelproject/models/folder.obj2", ""));
    // This has to come before the scene part below, where a cook succeeds and fills the cache.
    EXPECT_EQ(cache_files(), 0u);

    SourceScene scene;
    SourceAsset in_scene = *mesh_file_source_asset(file, "");
    scene.upsert_asset(in_scene);
    auto cooked = cook_mesh_asset(scene, in_scene.id, scratch.path());
    ASSERT_TRUE(cooked);
    // The recipe hash can be recomputed from the fingerprint alone, so the two fields must be set
    // together.
    EXPECT_EQ(cooked->source_recipe_hash, cook_cache_hash(cooked->source_fingerprint));
    // An id the scene does not hold gives an empty result, not an exception.
    EXPECT_FALSE(cook_mesh_asset(scene, StableAssetId{12345}, scratch.path()));
    // A mesh source outside the scene's scope has no payload, cached or not.
    EXPECT_FALSE(cook_mesh_asset(scene, in_scene.id, scratch.path() / "P.tovelproject" / "scenes"));
    // A file named directly is read wherever it sits, through a link too.
    fs::create_symlink(file, scratch.path() / "linked.fbx");
    EXPECT_TRUE(cook_mesh_asset_payload_from_file(scratch.path() / "linked.fbx", ""));
}

}  // namespace
}  // namespace tovel

#include "pipeline/cook/model_dependencies.hpp"

namespace tovel {
namespace {

// The seat is 100 units wide and 200 high along Z; at 0.01 metres per unit that is 1 by 2 metres.
// It binds /Chair/Looks/Red, which this layer does not define, so the material resolves only when
// the sublayer is composed in.
constexpr const char* kModel = R"(#usda 1.0
(
    defaultPrim = "Chair"
    upAxis = "Z"
    metersPerUnit = 0.01
    subLayers = [@looks.usda@]
)
def Xform "Chair"
{
    def Mesh "Seat" (
        prepend apiSchemas = ["MaterialBindingAPI"]
    )
    {
        point3f[] points = [(0, 0, 0), (100, 0, 0), (100, 0, 200), (0, 0, 200)]
        int[] faceVertexCounts = [4]
        int[] faceVertexIndices = [0, 1, 2, 3]
        rel material:binding = </Chair/Looks/Red>
    }
}
)";

// Uses "over" for Chair: the layer adds the Looks scope to a prim defined elsewhere and does not
// define a model by itself.
constexpr const char* kLooks = R"(#usda 1.0
over "Chair"
{
    def Scope "Looks"
    {
        def Material "Red"
        {
            token outputs:surface.connect = </Chair/Looks/Red/S.outputs:surface>
            def Shader "S"
            {
                uniform token info:id = "UsdPreviewSurface"
                color3f inputs:diffuseColor = (1, 0, 0)
                token outputs:surface
            }
        }
    }
}
)";

// Follows a layered USD model from its two files to the payload, the dependency records beside it
// and the name of the cooked file.
TEST(UsdModelCook, ComposedCompiledPublishedWithItsSideFiles) {
    ScratchFolder scratch;
    const fs::path model = scratch.write("P.tovelproject/models/chair.usda", kModel);
    // The root layer names looks.usda without a folder, so the file has to sit beside chair.usda
    // before the cook starts.
    scratch.write("P.tovelproject/models/looks.usda", kLooks);
    auto payload = cook_mesh_asset_payload_from_file(model, "");
    ASSERT_TRUE(payload);
    const MeshGeometry geometry = decode_mesh_geometry_payload(*payload);
    EXPECT_EQ(geometry.vertices.size(), 6u);
    EXPECT_NEAR(geometry.bounds_dimensions[0], 1.0f, 1e-5f);
    EXPECT_NEAR(geometry.bounds_dimensions[1], 2.0f, 1e-5f);  // Z up in centimetres -> Y up in metres
    ASSERT_EQ(geometry.material_slots.size(), 1u);
    EXPECT_EQ(geometry.material_slots[0].name, "Red");
    // The material path is built under the asset's own path. The part after "Red_" is left open,
    // so only the beginning is compared.
    EXPECT_TRUE(geometry.material_slots[0].material_path.starts_with("/World/TovelAssets/chair/__VornMaterials/Red_"));

    const SourceAsset asset = *mesh_file_source_asset(model, "");
    // Two composed files: chair.usda and looks.usda.
    EXPECT_EQ(read_mesh_composition_dependency_index(asset).size(), 2u);
    auto record = cook::read_binary_file(cached_model_dependencies_path(asset));
    ASSERT_TRUE(record);
    const auto dependencies = decode_cached_model_dependencies(asset, *record);
    ASSERT_EQ(dependencies.size(), 1u);
    // The recorded dependency and the geometry's slot must carry the same id, otherwise the mesh
    // would point at a material that its record does not list.
    EXPECT_EQ(dependencies[0].id, geometry.material_slots[0].material_id);
    EXPECT_TRUE(read_cached_asset_generation(asset, mesh_asset_source_fingerprint(asset)));

    const fs::path first = cooked_mesh_cache_path(asset);
    EXPECT_EQ(cook_mesh_asset_payload_from_file(model, ""), payload);
    // Changing a sublayer names another cooked file.
    scratch.write("P.tovelproject/models/looks.usda", std::string(kLooks) + "\n");
    // The added newline changes the sublayer's bytes but not its meaning, so the cooked name
    // follows file content, not the composed result.
    EXPECT_NE(cooked_mesh_cache_path(asset), first);
}

}  // namespace
}  // namespace tovel

namespace tovel {
namespace {

// Store items are reached either by a URI in the asset's source or through a small file that
// contains the URI. Both ways lead to the same payload.
TEST_F(MeshAssetCook, StoreItemsByUriOrPointerFileNeedNoCook) {
    // An empty file path is valid for URI sources, which have nothing on disk. All the assets
    // share one path and therefore one id; they differ in where the mesh comes from.
    const auto asset_for = [](const std::string& source, const fs::path& file) {
        SourceAsset asset;
        asset.path = "/World/Crate";
        asset.id = make_stable_asset_id(asset.path);
        asset.kind = AssetKind::mesh;
        asset.source = source;
        asset.resolved_path = file.string();
        asset.active = true;
        return asset;
    };
    const fs::path pointer = scratch.write("P.tovelproject/models/crate.TovelStoreMesh",
                                           "{\"uri\":\"tovel-store://mesh/tall-marker\"}");
    const fs::path unknown = scratch.write("P.tovelproject/models/none.tovelstoremesh", "tovel-store://mesh/none");
    const fs::path scope = scratch.path() / "P.tovelproject";
    // The third case uses the working pointer file with a scope of models/other. The pointer lies
    // in models, outside that scope, so it gives no payload although the item itself exists.
    const struct {
        SourceAsset asset;
        fs::path scope;
        std::optional<float> height;  // the item's height, or no payload
    } cases[] = {
        {asset_for("tovel-store://mesh/tall-marker", {}), scope, 1.05f},
        {asset_for((scope / "models/crate.TovelStoreMesh").string(), pointer), scope, 1.05f},
        {asset_for(pointer.string(), pointer), scope / "models" / "other", std::nullopt},
        {asset_for(unknown.string(), unknown), scope, std::nullopt},
        {asset_for("tovel-store://mesh/none", {}), scope, std::nullopt},
    };
    for (const auto& c : cases) {
        const auto payload = cooked_mesh_payload_for_asset(c.asset, c.scope);
        // Stops before the height is read: past this line a payload implies that the expected
        // height is set.
        ASSERT_EQ(payload.has_value(), c.height.has_value()) << c.asset.source;
        if (payload) {
            EXPECT_NEAR(decode_mesh_geometry_payload(*payload).bounds_dimensions[1], *c.height, 1e-5f);
        }
    }
    EXPECT_EQ(cache_files(), 0u);  // store items are never cached

    SourceAsset sided = asset_for("tovel-store://mesh/tall-marker", {});
    sided.double_sided = true;
    const auto settled = cooked_mesh_payload_for_asset(sided, scope);
    ASSERT_TRUE(settled);
    const auto plain = cooked_mesh_payload_for_asset(asset_for("tovel-store://mesh/tall-marker", {}), scope);
    // Store payloads go through the same settings step. Doubling adds one reversed triangle per
    // front triangle, so the index count is exactly twice the plain one.
    EXPECT_EQ(decode_mesh_geometry_payload(*settled).indices.size(), 2 * decode_mesh_geometry_payload(*plain).indices.size());
}

}  // namespace
}  // namespace tovel
