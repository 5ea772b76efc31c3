/*
 * Runs asset replace and remove operations, and the property and component edits that name a
 * catalog asset, against a project folder on disk, then reads the composed stage and the written
 * files back. SetUp writes the project, apply aims each asset operation at the edit sublayer, and
 * prim and value read the result from the scene's cached stage. Where an operation must be refused
 * or its save fails, a snapshot taken before it is compared with one taken after, so a stray file
 * or a changed layer is caught as well as a wrong return value.
 */
#include "pipeline/stage_store/usd_stage_store.hpp"

#include "libs/usd/gf/vec.hpp"
#include "libs/usd/usdShade/material_binding_api.hpp"
#include "pipeline/stage_store/tests/authoring_fixture.hpp"

#include <gtest/gtest.h>

namespace tovel {
namespace {

using usd::TfToken;

// The scene lives in Game.tovelproject (a project package with project.json)
// as Scenes/scene.usda with the edit sublayer Scenes/Layers/edit.usda.
class AssetOperationsTest : public ::testing::Test {
protected:
    // A source is accepted by its place and its existence, so a few bytes under the right name are
    // enough; no image or material is decoded here.
    void SetUp() override {
        folder.write("Game.tovelproject/project.json", "{}");
        folder.write("Game.tovelproject/Scenes/textures/wood.png", "png");
        folder.write("Game.tovelproject/Assets/Metal.mat", "mat");
        folder.write("Game.tovelproject/Assets/Stone.png", "png");
        folder.write("Game.tovelproject/Scenes/Layers/edit.usda", "#usda 1.0\n");
        // The sublayer is authored with the same text that apply passes as the target layer, which
        // is how the operation finds it.
        scene = folder.write("Game.tovelproject/Scenes/scene.usda",
                             test::usda("subLayers = [@Layers/edit.usda@]", "def Xform \"World\" {\n    def Cube \"Box\" {}\n}\n"));
    }
    // The failure hook is set through a free function, not held by the fixture, so without this it
    // would still be in force for the next test of the process.
    void TearDown() override { set_layer_save_failure_for_testing({}); }
    // Sources in an operation are named from the scene's folder, while the stored path is named
    // from the folder of the edit layer that receives it.
    bool apply(const AssetOperation& operation) { return store.apply_asset_operation(scene, operation, "Layers/edit.usda"); }
    usd::UsdPrim prim(const std::string& path) { return editable_stage_for_scene(scene)->GetPrimAtPath(usd::SdfPath(path)); }
    template <class T>
    T value(const std::string& path, const std::string& name) {
        // Value-initialised because a failed EXPECT does not stop the function: the return below
        // is reached even when Get wrote nothing.
        T out{};
        EXPECT_TRUE(prim(path).GetAttribute(TfToken(name)).Get(&out)) << path << "." << name;
        return out;
    }
    // Covers the whole folder and not only Scenes, so a preview file left in Assets/Store counts
    // as a change.
    test::SceneSnapshot snapshot() const { return test::folder_snapshot(folder); }

    test::SceneFolder folder;
    std::string scene;
    const UsdStageStore store{};
};

TEST_F(AssetOperationsTest, ReplaceWritesTheAssetPrimWithASourceBesideTheEditLayer) {
    // The space and the "!" cannot stand in a prim name and each become "_", giving My_Mesh_;
    // tovel:name keeps the text as typed.
    ASSERT_TRUE(apply({AssetOperation::Kind::Replace, "My Mesh!", "Texture", "textures/wood.png", ""}));
    const std::string path = "/World/TovelAssets/My_Mesh_";
    EXPECT_EQ(value<std::string>(path, "tovel:name"), "My Mesh!");
    EXPECT_EQ(value<TfToken>(path, "tovel:assetType"), TfToken("Texture"));
    // The edit layer lies in Scenes/Layers, one folder below the scene, so textures/wood.png gains
    // one step up.
    EXPECT_EQ(value<usd::SdfAssetPath>(path, "tovel:source").GetAssetPath(), "../textures/wood.png");
    EXPECT_EQ(prim(path).GetTypeName().GetString(), "Scope");

    // Removing an asset that has no prim is accepted and leaves an inactive one. A prim name
    // cannot begin with a digit, so "3D" gets a leading "_".
    ASSERT_TRUE(apply({AssetOperation::Kind::Remove, "3D", "", "", ""}));
    EXPECT_FALSE(prim("/World/TovelAssets/_3D").IsActive());
    ASSERT_TRUE(apply({AssetOperation::Kind::Remove, "My Mesh!", "", "", ""}));
    EXPECT_FALSE(prim(path).IsActive());
    // The attribute still reads after the removal: the prim is switched off, not erased.
    EXPECT_EQ(value<std::string>(path, "tovel:name"), "My Mesh!");
}

TEST_F(AssetOperationsTest, MaterialsAndStoreMeshes) {
    // An empty name falls back to Asset, and a material may come without a source, where a texture
    // without one is refused.
    ASSERT_TRUE(apply({AssetOperation::Kind::Replace, "", "material", "", ""}));
    const std::string material = "/World/TovelAssets/Asset";
    EXPECT_EQ(prim(material).GetTypeName().GetString(), "Material");
    EXPECT_EQ(value<usd::GfVec3f>(material, "tovel:baseColor"), usd::GfVec3f(0.15f, 0.55f, 1.0f));
    EXPECT_EQ(value<TfToken>(material, "tovel:alphaMode"), TfToken("opaque"));
    // In UsdPreviewSurface a threshold of 0 means no cut-out, which agrees with the opaque alpha
    // mode.
    EXPECT_EQ(value<float>(material + "/PreviewSurface", "inputs:opacityThreshold"), 0.0f);

    // The quote in the URI checks the escaping in the preview's JSON. A store mesh gets a preview
    // file that tovel:source points to, while the URI itself is kept in tovel:storeUri.
    const std::string uri = "tovel-store://mesh/crate\"x";
    ASSERT_TRUE(apply({AssetOperation::Kind::Replace, "Crate", "mesh", uri, uri}));
    const std::string preview = folder.read("Game.tovelproject/Assets/Store/Crate.tovelstoremesh");
    EXPECT_EQ(preview, "{\n  \"kind\": \"store-mesh-preview\",\n  \"source\": \"tovel-store://mesh/crate\\\"x\"\n}\n");
    EXPECT_EQ(value<usd::SdfAssetPath>("/World/TovelAssets/Crate", "tovel:source").GetAssetPath(),
              "../../Assets/Store/Crate.tovelstoremesh");
    EXPECT_EQ(value<std::string>("/World/TovelAssets/Crate", "tovel:storeUri"), uri);
    // A sound's store URI becomes the source as it stands, with no steps up added for the layer's
    // folder.
    ASSERT_TRUE(apply({AssetOperation::Kind::Replace, "Beep", "sound", "tovel-store://sound/beep", ""}));
    EXPECT_EQ(value<usd::SdfAssetPath>("/World/TovelAssets/Beep", "tovel:source").GetAssetPath(), "tovel-store://sound/beep");
}

TEST_F(AssetOperationsTest, RefusedOrUnsavedAssetsLeaveNothing) {
    // This file exists, so the absolute paths below, and "../../elsewhere.png" read from Scenes,
    // are refused for where they lead and not for a missing file. It is written before the
    // snapshot, or it would count as added.
    folder.write("elsewhere.png", "png");
    const test::SceneSnapshot before = snapshot();
    const AssetOperation refused[] = {
        {AssetOperation::Kind::Replace, "Gone", "texture", "textures/none.png", ""},
        {AssetOperation::Kind::Replace, "Out", "texture", folder.path("elsewhere.png"), ""},
        {AssetOperation::Kind::Replace, "Up", "texture", "../../elsewhere.png", ""},
        {AssetOperation::Kind::Replace, "Empty", "texture", "", ""},
        // A material's source names a file too: it stays inside the project.
        {AssetOperation::Kind::Replace, "MatOut", "material", folder.path("elsewhere.png"), ""},
        {AssetOperation::Kind::Replace, "MatUp", "material", "../../../elsewhere.png", ""},
    };
    // Compared after each operation, so a leftover is reported against the one that made it.
    for (const AssetOperation& operation : refused) {
        EXPECT_FALSE(apply(operation)) << operation.name;
        EXPECT_EQ(test::snapshot_difference(snapshot(), before), "") << operation.name;
    }
    // A store mesh writes both a preview file and the edit layer. When the layer cannot be saved
    // the preview has to go too, and the snapshot would list it as added.
    set_layer_save_failure_for_testing([](const std::string& id) { return id.ends_with("edit.usda"); });
    EXPECT_FALSE(apply({AssetOperation::Kind::Replace, "Crate", "mesh", "tovel-store://mesh/crate", ""}));
    EXPECT_EQ(test::snapshot_difference(snapshot(), before), "");
}

TEST_F(AssetOperationsTest, CatalogAssetsAreBroughtOntoTheStageWhenNamed) {
    // Assets/Stone.png has no prim yet. Naming its path is enough: the prim is made with type and
    // source from the file, and then takes the tint.
    UsdPropertyOperation tint{UsdPropertyOperation::Kind::Set, "/World/TovelAssets/Stone", "tovel:tint", {1, 0, 0}, "", false};
    ASSERT_TRUE(store.apply_usd_property_operation(scene, tint, "Layers/edit.usda"));
    EXPECT_EQ(value<TfToken>("/World/TovelAssets/Stone", "tovel:assetType"), TfToken("texture"));
    EXPECT_EQ(value<usd::SdfAssetPath>("/World/TovelAssets/Stone", "tovel:source").GetAssetPath(), "../../Assets/Stone.png");
    UsdPropertyOperation missing = tint;
    // No file in Assets answers to this name, so the edit is refused instead of defining an empty
    // prim.
    missing.prim_path = "/World/TovelAssets/Nothing";
    EXPECT_FALSE(store.apply_usd_property_operation(scene, missing, "Layers/edit.usda"));

    ComponentOperation bind;
    bind.kind = ComponentOperation::Kind::SetProperty;
    bind.entity_path = "/World/Box";
    bind.component_type = "MaterialBinding";
    bind.property_name = "material";
    bind.string_value = "/World/TovelAssets/Metal";
    ASSERT_TRUE(store.apply_component_operation(scene, bind, "Layers/edit.usda"));
    EXPECT_EQ(prim("/World/TovelAssets/Metal").GetTypeName().GetString(), "Material");
    EXPECT_EQ(usd::UsdShadeMaterialBindingAPI(prim("/World/Box")).ComputeBoundMaterial().GetPrim().GetPath().GetString(),
              "/World/TovelAssets/Metal");
    // A texture of the catalog is not a material: nothing is brought in for a binding.
    bind.string_value = "/World/TovelAssets/Wood";
    folder.write("Game.tovelproject/Assets/Wood.png", "png");
    // The binding edit succeeds even though its target has no prim; only bringing the asset in
    // depends on its kind.
    ASSERT_TRUE(store.apply_component_operation(scene, bind, "Layers/edit.usda"));
    EXPECT_FALSE(prim("/World/TovelAssets/Wood"));
}

// An asset's file is named as the path's text names it, as the project
// scope judges it: through a linked folder, never by a path that climbs out
// of the project to where the link leads (which a copy of the project would
// lose), and from an edit layer opened through a link at another depth, the
// path that layer reads from where it was opened.
TEST_F(AssetOperationsTest, APathThroughALinkIsWrittenAsItsTextNamesIt) {
    namespace fs = std::filesystem;
    // Outside the project's folder, and gone with the test.
    const test::SceneFolder outside;
    outside.write("wood.png", "png");
    fs::create_directory_symlink(outside.root(), folder.root() / "Game.tovelproject/Scenes/Linked");
    // Linked leads out of the project, yet the path's text stays inside Scenes, so it is accepted
    // and stored under the link's own name.
    ASSERT_TRUE(apply({AssetOperation::Kind::Replace, "Linked", "texture", "Linked/wood.png", ""}));
    EXPECT_EQ(value<usd::SdfAssetPath>("/World/TovelAssets/Linked", "tovel:source").GetAssetPath(),
              "../Linked/wood.png");
    const test::SceneFolder store_folder;
    // Made before the operation, so the preview is written through the link: the file lands in
    // store_folder while the source keeps the project's path.
    fs::create_directory_symlink(store_folder.root(), folder.root() / "Game.tovelproject/Assets/Store");
    ASSERT_TRUE(apply({AssetOperation::Kind::Replace, "Crate", "mesh", "tovel-store://mesh/crate", ""}));
    EXPECT_EQ(value<usd::SdfAssetPath>("/World/TovelAssets/Crate", "tovel:source").GetAssetPath(),
              "../../Assets/Store/Crate.tovelstoremesh");
    EXPECT_TRUE(fs::is_regular_file(store_folder.root() / "Crate.tovelstoremesh"));

    // The layer's real folder is three levels below Scenes, but through Near it is one. Steps up
    // counted from the real folder would miss the texture when read from Near.
    folder.write("Game.tovelproject/Scenes/Deep/a/b/edit.usda", "#usda 1.0\n");
    fs::create_directory_symlink(folder.root() / "Game.tovelproject/Scenes/Deep/a/b",
                                 folder.root() / "Game.tovelproject/Scenes/Near");
    const std::string linked = folder.write("Game.tovelproject/Scenes/linked.usda",
                                            test::usda("subLayers = [@Near/edit.usda@]", "def Xform \"World\" {}\n"));
    ASSERT_TRUE(store.apply_asset_operation(
        linked, {AssetOperation::Kind::Replace, "Wood", "texture", "textures/wood.png", ""}, "Near/edit.usda"));
    usd::SdfAssetPath file;
    ASSERT_TRUE(editable_stage_for_scene(linked)
                    ->GetPrimAtPath(usd::SdfPath("/World/TovelAssets/Wood"))
                    .GetAttribute(TfToken("tovel:source"))
                    .Get(&file));
    // An unresolved asset has an empty resolved path. The file reached is compared, with links
    // followed on both sides, so the exact spelling of the stored path is left open.
    ASSERT_FALSE(file.GetResolvedPath().empty()) << file.GetAssetPath();
    EXPECT_EQ(fs::weakly_canonical(file.GetResolvedPath()),
              fs::weakly_canonical(folder.path("Game.tovelproject/Scenes/textures/wood.png")))
        << file.GetAssetPath();
}

}  // namespace
}  // namespace tovel
