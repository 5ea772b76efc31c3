/*
 * Pins the byte layout of the cached asset generation record and the conditions under which one is
 * published, read back and applied to a scene. The first tests work on byte vectors alone, while
 * the PublishedMesh tests go through files in a scratch folder. There the order counts: the
 * asset's source comes first, then payload and manifest, then the dependency record, and only then
 * the generation. Reads take a fingerprint computed from the asset, so a record is found only
 * while the asset and the files still agree with it.
 */
#include "pipeline/cook/cook_generation.hpp"

#include "pipeline/cook/cook_recipes.hpp"
#include "pipeline/cook/model_dependencies.hpp"
#include "pipeline/cook/tests/cook_test_support.hpp"
#include "pipeline/cook/tests/scratch_folder.hpp"

#include "engine/core/mesh/mesh_geometry_payload.hpp"
#include "engine/core/scene/material_payload.hpp"
#include "pipeline/cook/mesh_payload_settings.hpp"

#include <gtest/gtest.h>

namespace tovel {
namespace {
namespace fs = std::filesystem;
using test::bytes_of;
using test::ScratchFolder;
using test::text_of;

TEST(AssetGeneration, RecordBytesAreFixed) {
    const auto record = encode_cached_model_dependencies({});
    AssetGenerationFields fields{0x0102030405060708ull, 5, record, 9, 10};
    // Numbers are little-endian and each variable part has a four-byte length before it: 0x1f is
    // the 31 characters of the tag, 0x22 the 34 bytes of an empty dependency record. The
    // std::string pieces get explicit lengths because they contain zero bytes, at which a plain
    // literal would end.
    std::string expected = std::string("\x1f\0\0\0", 4) + "vorn-atomic-asset-generation-v1" +
                           std::string("\x08\x07\x06\x05\x04\x03\x02\x01", 8) + std::string("\x05\0\0\0\0\0\0\0", 8) +
                           std::string("\x22\0\0\0", 4) + text_of(record) + std::string("\x09\0\0\0\0\0\0\0", 8) +
                           std::string("\x0a\0\0\0\0\0\0\0", 8);
    EXPECT_EQ(text_of(encode_cached_asset_generation(fields)), expected);
}

TEST(AssetGeneration, DecodeChecksTheManifestAndTheTail) {
    SourceAsset owner;
    const auto record = encode_cached_model_dependencies({});
    const auto bytes = encode_cached_asset_generation({77, 5, record, 9, 10});
    // The first two numbers must equal those in the record. The bounds are not part of the record,
    // so the decoded generation takes them from here.
    const CachedAssetManifest manifest{77, 5, {1, 2, 3}, {4, 5, 6}};

    auto generation = decode_cached_asset_generation(owner, bytes, manifest);
    ASSERT_TRUE(generation);
    EXPECT_EQ(generation->generation, cooked_asset_content_hash(bytes));
    EXPECT_EQ(generation->settings_content_hash, 9u);
    EXPECT_EQ(generation->settings_payload_size, 10u);
    EXPECT_EQ(generation->bounds_dimensions, (std::array<float, 3>{4, 5, 6}));

    // One differing number is enough for a refusal: 78 against 77, then 6 against 5.
    EXPECT_FALSE(decode_cached_asset_generation(owner, bytes, {78, 5, {}, {}}));
    EXPECT_FALSE(decode_cached_asset_generation(owner, bytes, {77, 6, {}, {}}));

    // Without settings values the record is accepted with zeros; any other
    // tail is refused. Every other cut reads as none.
    const std::size_t without_settings = bytes.size() - 16;
    // The whole record is 105 bytes (4+31+8+8+4+34+8+8), so of the lengths 0 to 104 only 89 may
    // decode. The full length is left to the checks above.
    for (std::size_t length = 0; length < bytes.size(); ++length) {
        const std::vector<std::byte> cut(bytes.begin(), bytes.begin() + static_cast<std::ptrdiff_t>(length));
        auto decoded = decode_cached_asset_generation(owner, cut, manifest);
        EXPECT_EQ(decoded.has_value(), length == without_settings) << length;
        if (decoded) {
            EXPECT_EQ(decoded->settings_content_hash, 0u);
        }
    }
    // The result is ignored: a flip in a plain number can still give a decodable record. What
    // counts is that decoding returns without a crash or an escaping exception.
    for (std::size_t at = 0; at < bytes.size(); ++at) {
        auto flipped = bytes;
        flipped[at] ^= std::byte{0x5a};
        (void)decode_cached_asset_generation(owner, flipped, manifest);
    }

    // A non-zero count whose entries do not decode makes the record none.
    std::vector<std::byte> broken = record;
    // The empty record is 34 bytes, so index 30 is the low byte of its last four, the count. It
    // now claims one entry while no bytes follow.
    broken[30] = std::byte{1};
    EXPECT_FALSE(decode_cached_asset_generation(owner, encode_cached_asset_generation({77, 5, broken, 0, 0}), manifest));
}

// The material's payload refers to the texture by id, so a complete dependency list for a mesh
// using this material needs both assets.
struct MaterialFixture {
    SourceAsset material;
    SourceAsset texture;
};

MaterialFixture red_material() {
    MaterialFixture f;
    f.texture.kind = AssetKind::texture;
    f.texture.path = "/World/Looks/Red/Albedo";
    // The id is derived from the path, so the path must be set first.
    f.texture.id = make_stable_asset_id(f.texture.path);
    // No test creates this file, so the results checked here cannot depend on an image's bytes.
    f.texture.source = "/nowhere/albedo.png";
    Material material;
    material.name = "Red";
    material.base_color_texture_id = f.texture.id;
    f.material.kind = AssetKind::material;
    f.material.path = "/World/Looks/Red";
    f.material.id = make_stable_asset_id(f.material.path);
    f.material.payload = encode_material_payload(material);
    return f;
}

// Builds one triangle in the z = 0 plane with a single material slot. The bounds are written by
// hand and must follow the points: x and y run from 0 to 1, giving centre 0.5 and size 1, with no
// depth. A default id gives a slot that needs no material.
std::vector<std::byte> mesh_bound_to(StableAssetId material) {
    MeshGeometry geometry = test::flat_geometry({{{{0, 0, 0}, {1, 0, 0}, {0, 1, 0}}}});
    geometry.bounds_center = {0.5f, 0.5f, 0.0f};
    geometry.bounds_dimensions = {1.0f, 1.0f, 0.0f};
    geometry.material_slots.push_back({"Red", material, "/World/Looks/Red"});
    geometry.submeshes.push_back({0, 3, 0});
    return encode_mesh_geometry_payload(geometry, false);
}

TEST(AssetGeneration, CompleteDependencyRecordsOnly) {
    const auto f = red_material();
    const auto payload = mesh_bound_to(f.material.id);
    EXPECT_TRUE(model_dependencies_complete_for_payload(payload, {f.material, f.texture}));
    EXPECT_FALSE(model_dependencies_complete_for_payload(payload, {f.material}));  // texture missing
    EXPECT_FALSE(model_dependencies_complete_for_payload(payload, {f.texture}));   // material missing
    // An unbound slot asks for nothing, so even an empty list is complete. Bytes that are not a
    // mesh count as incomplete instead of throwing.
    EXPECT_TRUE(model_dependencies_complete_for_payload(mesh_bound_to(StableAssetId{}), {}));
    EXPECT_FALSE(model_dependencies_complete_for_payload(bytes_of("not a mesh"), {}));
}

// Holds a mesh asset without a source. Each test sets the source itself before publishing, because
// it lies in the scratch folder and decides where the cooked file goes.
class PublishedMesh : public ::testing::Test {
protected:
    void SetUp() override {
        asset.path = "/World/TovelAssets/Chair";
        asset.id = make_stable_asset_id(asset.path);
        asset.kind = AssetKind::mesh;
        asset.active = true;
    }

    // Puts the cooked payload and its manifest in place, as a cook does.
    void publish_payload(const std::vector<std::byte>& payload) {
        const fs::path cooked = cooked_mesh_cache_path(asset);
        ASSERT_TRUE(cook::write_binary_file_atomically(cooked, payload));
        // The decoded geometry supplies the manifest's bounds, which the refresh test later finds
        // on the scene's asset.
        const MeshGeometry geometry = decode_mesh_geometry_payload(payload);
        write_cached_asset_manifest(cooked, payload, &geometry);
    }

    ScratchFolder scratch;
    SourceAsset asset;
};

TEST_F(PublishedMesh, RefreshCopiesTheCookStateAndReportsWhatChanged) {
    asset.source = scratch.write("Game.tovelproject/models/chair.fbx", "fbx").string();
    const auto f = red_material();
    const auto payload = mesh_bound_to(f.material.id);
    publish_payload(payload);
    write_cached_model_dependencies(asset, {f.material, f.texture});
    publish_cached_asset_generation(asset, payload, nullptr);

    auto generation = read_cached_asset_generation(asset, mesh_asset_source_fingerprint(asset));
    ASSERT_TRUE(generation);
    EXPECT_EQ(generation->dependencies.size(), 2u);
    // This asset sets no slots or double-sidedness of its own, so applying its settings leaves the
    // payload as it was and both hashes agree.
    EXPECT_EQ(generation->settings_content_hash, cooked_asset_content_hash(payload));

    SourceScene scene;
    scene.upsert_asset(asset);
    const auto changed = refresh_cached_asset_dependencies(scene, asset.id);
    // The result is ordered by id and includes the mesh itself. Ids derive from paths, so the
    // expected list has to be sorted as well.
    std::vector<StableAssetId> want{asset.id, f.material.id, f.texture.id};
    std::sort(want.begin(), want.end());
    EXPECT_EQ(changed, want);
    const SourceAsset* refreshed = scene.find_asset(asset.id);
    EXPECT_EQ(refreshed->dependency_generation, generation->generation);
    EXPECT_EQ(refreshed->content_hash, cooked_asset_content_hash(payload));
    EXPECT_EQ(refreshed->bounds_center, (std::array<float, 3>{0.5f, 0.5f, 0.0f}));
    EXPECT_EQ(refreshed->source_recipe_hash, cook_cache_hash(mesh_asset_source_fingerprint(asset)));
    // The scene held only the mesh, so the refresh must have added the material from the
    // dependency record.
    ASSERT_TRUE(scene.find_asset(f.material.id));
    EXPECT_EQ(scene.find_asset(f.material.id)->payload, f.material.payload);

    EXPECT_TRUE(refresh_cached_asset_dependencies(scene, asset.id).empty());  // nothing changed the second time

    // A re-cook that replaces the payload leaves the record unmatched.
    publish_payload(mesh_bound_to(StableAssetId{}));
    // The asset is unchanged, so the new payload went to the same cooked path and its manifest no
    // longer matches the generation published earlier. A refresh then has to leave the scene's
    // asset exactly as it was.
    EXPECT_FALSE(read_cached_asset_generation(asset, mesh_asset_source_fingerprint(asset)));
    SourceScene untouched;
    untouched.upsert_asset(asset);
    EXPECT_TRUE(refresh_cached_asset_dependencies(untouched, asset.id).empty());
    EXPECT_EQ(*untouched.find_asset(asset.id), asset);
}

TEST_F(PublishedMesh, SettingsValuesFollowTheAssetsSlotsAndSides) {
    asset.source = scratch.write("Game.tovelproject/models/chair.fbx", "fbx").string();
    asset.double_sided = true;
    const auto payload = mesh_bound_to(StableAssetId{});
    publish_payload(payload);
    // No dependency record was written, yet publishing works for this .fbx whose only slot is
    // unbound.
    publish_cached_asset_generation(asset, payload, nullptr);
    auto generation = read_cached_asset_generation(asset, mesh_asset_source_fingerprint(asset));
    ASSERT_TRUE(generation);
    // The double-sided flag changes the payload's bytes, and the generation must describe the
    // payload after that change, not the cached one.
    const auto settled = mesh_payload_with_asset_settings(payload, asset);
    EXPECT_NE(settled, payload);
    EXPECT_EQ(generation->settings_content_hash, cooked_asset_content_hash(settled));
    EXPECT_EQ(generation->settings_payload_size, settled.size());
}

TEST_F(PublishedMesh, NoRecordWithoutACompleteDependencyRecord) {
    const auto f = red_material();
    const auto payload = mesh_bound_to(f.material.id);

    asset.source = scratch.write("Game.tovelproject/models/chair.usda", "#usda 1.0\n").string();
    publish_payload(payload);
    publish_cached_asset_generation(asset, payload, nullptr);  // a USD model without its dependency file
    EXPECT_FALSE(read_cached_asset_generation(asset, mesh_asset_source_fingerprint(asset)));

    write_cached_model_dependencies(asset, {f.material});  // the material's texture is missing
    publish_cached_asset_generation(asset, payload, nullptr);
    EXPECT_FALSE(read_cached_asset_generation(asset, mesh_asset_source_fingerprint(asset)));

    // Only the dependency list differs from the previous attempt, so success here shows that the
    // missing texture alone caused the refusal.
    write_cached_model_dependencies(asset, {f.material, f.texture});
    publish_cached_asset_generation(asset, payload, nullptr);
    EXPECT_TRUE(read_cached_asset_generation(asset, mesh_asset_source_fingerprint(asset)));
}

}  // namespace
}  // namespace tovel
