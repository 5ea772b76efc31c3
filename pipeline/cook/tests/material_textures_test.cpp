/*
 * Checks that one call to resolve_material_texture_assets turns the texture paths held inside
 * material payloads into shared texture assets of the scene. Two materials reach the same file by
 * different spellings, and one of them also names a file that does not exist. The test then finds
 * the texture assets by walking the scene, and decodes both payloads again to see that the new id
 * was written back into them.
 */
#include "pipeline/cook/material_textures.hpp"

#include "engine/core/scene/material_payload.hpp"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>

#include <unistd.h>

namespace tovel {
namespace {

SourceAsset material_asset(const std::string& path, const std::string& base, const std::string& normal) {
    Material material;
    material.base_color_texture = base;
    material.normal_texture = normal;
    SourceAsset asset;
    asset.path = path;
    asset.id = make_stable_asset_id(path);
    asset.kind = AssetKind::material;
    asset.active = true;
    asset.payload = encode_material_payload(material);
    return asset;
}

TEST(MaterialTexturesTest, ReadableTexturesBecomeOneAssetEachAndMaterialsDependOnThem) {
    const auto folder = std::filesystem::temp_directory_path() / ("tovel-textures-" + std::to_string(::getpid()));
    std::filesystem::create_directories(folder);
    // The content is just the text "png", so the texture asset must come about without a valid
    // image.
    std::ofstream(folder / "wood.png") << "png";
    const std::string plain = (folder / "wood.png").string();
    // Same file, different string: finding a single texture further down shows that paths are
    // normalised before they are compared.
    const std::string dotted = (folder / "." / "wood.png").string();

    SourceScene scene;
    scene.upsert_asset(material_asset("/A", dotted, (folder / "missing.png").string()));
    scene.upsert_asset(material_asset("/B", "", plain));
    resolve_material_texture_assets(scene);

    std::vector<const SourceAsset*> textures;
    for (const StableAssetId id : scene.asset_ids()) {
        if (scene.find_asset(id)->kind == AssetKind::texture) textures.push_back(scene.find_asset(id));
    }
    ASSERT_EQ(textures.size(), 1u);
    const SourceAsset& wood = *textures[0];
    EXPECT_EQ(wood.name, "wood");
    // Materials are visited by ascending id; the first slot to meet the file
    // (A's base colour, or B's normal map) decides its colour recipe.
    const bool a_first = make_stable_asset_id("/A") < make_stable_asset_id("/B");
    EXPECT_EQ(wood.store_uri, a_first ? "vorn-texture:srgb" : "vorn-texture:linear");
    // The plain spelling is kept even when A, which used the dotted one, is visited first.
    EXPECT_EQ(wood.resolved_path, plain);

    const SourceAsset& a = *scene.find_asset(make_stable_asset_id("/A"));
    const Material material_a = decode_material_payload(a.payload);
    EXPECT_EQ(material_a.base_color_texture_id, wood.id);
    EXPECT_EQ(material_a.base_color_texture, wood.path);
    EXPECT_EQ(material_a.normal_texture, (folder / "missing.png").string());  // unreadable: untouched
    // The list holds wood alone: the missing normal map adds no dependency.
    EXPECT_EQ(a.dependencies, std::vector<StableAssetId>{wood.id});
    const Material material_b = decode_material_payload(scene.find_asset(make_stable_asset_id("/B"))->payload);
    EXPECT_EQ(material_b.normal_texture_id, wood.id);
    std::filesystem::remove_all(folder);
}

}  // namespace
}  // namespace tovel
