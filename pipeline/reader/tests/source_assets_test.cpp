/*
 * Checks how prims of an opened stage turn into source assets: which animation clips they select,
 * what material payload they carry, which file their paths resolve to and which cook key they
 * share. The tests write small USD layers into a folder of their own, open a stage on them and
 * compare the fields they get with values worked out from the layer text. Files go to disk before
 * the stage opens, because sublayers, references and asset paths are found through the place of
 * the layer that names them.
 */
#include "pipeline/reader/source_assets.hpp"

#include "pipeline/prim/animation_selection.hpp"

#include "engine/core/scene/material_payload.hpp"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <unistd.h>

namespace tovel {
namespace {

namespace fs = std::filesystem;

class SourceAssetsTest : public ::testing::Test {
protected:
    // The process id and the test name keep tests running at the same time out of each other's
    // folders; anything left there under the same name is removed first.
    void SetUp() override {
        folder = fs::temp_directory_path() /
                 ("tovel-source-assets-" + std::to_string(::getpid()) + "-" +
                  ::testing::UnitTest::GetInstance()->current_test_info()->name());
        fs::remove_all(folder);
        fs::create_directories(folder);
        // Needs the folder to exist, so it comes after the creation. Without it a temporary
        // directory reached through a symbolic link could be spelled differently from the resolved
        // paths the tests compare with.
        folder = fs::canonical(folder);
    }
    void TearDown() override { fs::remove_all(folder); }
    // Parents are created too, so names such as Looks/tex/wood.png work. The stream is a
    // temporary, closed at the end of its statement, so the text is on disk when the caller gets
    // the path.
    std::string write(const std::string& name, const std::string& text) const {
        fs::create_directories((folder / name).parent_path());
        std::ofstream(folder / name) << text;
        return (folder / name).string();
    }
    fs::path folder;
};

TEST_F(SourceAssetsTest, AnimationSelectionIsTheUnionUpTheChain) {
    // Skin gives " Idle ", Body gives Run and walk, Rig gives Walk, * and Jump. Names are
    // lower-cased, so Walk and walk merge; the star sets all_clips instead of becoming a name, and
    // the blank piece between two commas is dropped.
    const auto stage = usd::UsdStage::Open(write("s.usda", R"(#usda 1.0
def Xform "Rig" { custom string tovel:animationClips = "  Walk ,*, ,Jump"
    def Xform "Body" { custom token[] tovel:animationClips = ["Run", "walk"]
        def Mesh "Skin" { custom string[] tovel:animationClips = [" Idle "] }
    }
}
def Mesh "Plain" {}
)"));
    ASSERT_TRUE(stage);
    const AnimationLibrarySelection selection =
        inherited_animation_library_selection(stage->GetPrimAtPath(usd::SdfPath("/Rig/Body/Skin")));
    EXPECT_TRUE(selection.all_clips);
    // Array elements are not trimmed; the comma-separated string's pieces are.
    EXPECT_EQ(selection.names, (std::set<std::string>{" idle ", "jump", "run", "walk"}));
    // Read at Body, the key lacks Skin's clip: selection is gathered upwards, not from children.
    // The star stands where "selected" would, followed by the names in sorted order.
    EXPECT_EQ(animation_library_recipe_key(stage->GetPrimAtPath(usd::SdfPath("/Rig/Body"))),
              "animation-library:*:jump:run:walk");
    EXPECT_EQ(animation_library_recipe_key(stage->GetPrimAtPath(usd::SdfPath("/Plain"))), "animation-library:selected");
}

TEST_F(SourceAssetsTest, MaterialsCompileTheirShadingNetworkElseTakeTheirAttributes) {
    write("Looks/tex/wood.png", "png");
    write("Looks/looks.usda", R"(#usda 1.0
over "World" { over "Tinted" { custom asset tovel:baseColorTexture = @tex/wood.png@ } }
)");
    const std::string scene = write("s.usda", R"(#usda 1.0
(
    subLayers = [@Looks/looks.usda@]
)
def Xform "World"
{
    def Material "Shaded"
    {
        custom token tovel:shaderModel = "lit"
        token outputs:surface.connect = </World/Shaded/S.outputs:surface>
        def Shader "S"
        {
            uniform token info:id = "UsdPreviewSurface"
            color3f inputs:diffuseColor = (0.25, 0.5, 1)
            token outputs:surface
        }
    }
    def Material "Tinted"
    {
        custom float3 tovel:baseColor = (1, 0, 0)
        custom token tovel:alphaMode = "Blend"
        custom float tovel:alphaCutoff = 1.7
    }
    def "Mesh" { custom token tovel:assetType = "mesh"
                 custom asset tovel:source = @Looks/tex/wood.png@
                 custom string tovel:animationClips = "run" }
}
)");
    const auto stage = usd::UsdStage::Open(scene);
    ASSERT_TRUE(stage);
    const auto shaded = source_asset_from_prim(stage->GetPrimAtPath(usd::SdfPath("/World/Shaded")), scene);
    ASSERT_TRUE(shaded);
    // Shaded has no tovel:baseColor, so the 0.5 and 1 below come from the shader's diffuseColor.
    const Material compiled = decode_material_payload(shaded->payload);
    EXPECT_EQ(compiled.shader_model, "lit");
    EXPECT_FLOAT_EQ(compiled.base_color[2], 1.0f);
    EXPECT_FLOAT_EQ(compiled.base_color[1], 0.5f);

    const auto tinted = source_asset_from_prim(stage->GetPrimAtPath(usd::SdfPath("/World/Tinted")), scene);
    ASSERT_TRUE(tinted);
    const Material plain = decode_material_payload(tinted->payload);
    // The attribute holds three components; alpha is filled in as 1.
    EXPECT_EQ(plain.base_color, (std::array<float, 4>{1, 0, 0, 1}));
    EXPECT_EQ(plain.alpha_mode, 0u);  // the comparison is case-sensitive
    // The authored 1.7 is clamped to 1.
    EXPECT_FLOAT_EQ(plain.alpha_cutoff, 1.0f);
    // Resolved against the sublayer that authored it, not the scene.
    EXPECT_EQ(plain.base_color_texture, (folder / "Looks/tex/wood.png").string());
    // The id is made from the resolved path, not from the text authored in the layer.
    EXPECT_EQ(plain.base_color_texture_id, make_stable_asset_id(plain.base_color_texture));

    const auto mesh = source_asset_from_prim(stage->GetPrimAtPath(usd::SdfPath("/World/Mesh")), scene);
    ASSERT_TRUE(mesh);
    EXPECT_EQ(mesh->resolved_path, (folder / "Looks/tex/wood.png").string());
    EXPECT_EQ(mesh->recipe, "animation-library:selected:run");
}

TEST_F(SourceAssetsTest, InstancesOfOneModelShareTheirCookKey) {
    write("kit.usda", R"(#usda 1.0
(
    defaultPrim = "Kit"
)
def Xform "Kit" { def Mesh "Body" { point3f[] points = [(0, 0, 0)] } }
)");
    const std::string scene = write("s.usda", R"(#usda 1.0
def Xform "World"
{
    def Xform "A" (references = @kit.usda@) { double3 xformOp:translate = (1, 0, 0) }
    def Xform "B" (references = @kit.usda@) {}
    def Mesh "Loose" {}
}
)");
    const auto stage = usd::UsdStage::Open(scene);
    ASSERT_TRUE(stage);
    // A's translate sits on the parent of Body and the two paths differ, yet the keys must match,
    // so neither placement nor instance path may enter the key.
    const SourceAsset a = embedded_mesh_source_asset(stage->GetPrimAtPath(usd::SdfPath("/World/A/Body")), scene);
    const SourceAsset b = embedded_mesh_source_asset(stage->GetPrimAtPath(usd::SdfPath("/World/B/Body")), scene);
    EXPECT_TRUE(a.shared_cook_key.starts_with("openusd-composed-mesh-v1|prim:.|layer:")) << a.shared_cook_key;
    EXPECT_EQ(a.shared_cook_key, b.shared_cook_key);
    EXPECT_EQ(a.recipe, "animation-library:selected");
    // A mesh defined in the scene itself, through no reference, gets an empty key.
    EXPECT_EQ(embedded_mesh_source_asset(stage->GetPrimAtPath(usd::SdfPath("/World/Loose")), scene).shared_cook_key, "");

    // An opinion in an anonymous layer: not shared.
    const auto memory = usd::UsdStage::CreateInMemory("anon.usda");
    // The reference is absolute because an anonymous layer has no folder to resolve a relative one
    // against. The empty over on Body is enough to count as an opinion.
    ASSERT_TRUE(memory->GetRootLayer()->ImportFromString(
        "#usda 1.0\ndef Xform \"P\" (references = @" + (folder / "kit.usda").string() + "@) { over \"Body\" {} }\n"));
    EXPECT_EQ(embedded_mesh_source_asset(memory->GetPrimAtPath(usd::SdfPath("/P/Body")), scene).shared_cook_key, "");
}

TEST_F(SourceAssetsTest, WorkspaceStagesResolveAgainstTheirBaseScene) {
    write("Scenes/main.usda", "#usda 1.0\n");
    // Three steps up from .derived/workspaces/w1 lead back to the folder, so the second sublayer
    // is Scenes/main.usda, whose directory is the expected answer. The stage opens although
    // edit.usda is not there.
    const std::string overlay = write(".derived/workspaces/w1/root.usda",
                                      "#usda 1.0\n(\n    subLayers = [@edit.usda@, @../../../Scenes/main.usda@]\n)\n");
    EXPECT_EQ(composed_workspace_base_scene_directory(usd::UsdStage::Open(overlay)), folder / "Scenes");
    // Opened directly, the scene is no workspace overlay, so there is no base to report.
    EXPECT_EQ(composed_workspace_base_scene_directory(usd::UsdStage::Open((folder / "Scenes/main.usda").string())),
              std::nullopt);
}

}  // namespace
}  // namespace tovel
