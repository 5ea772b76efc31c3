/*
 * Checks how a material input is traced back to its texture, and how the texture's asset path
 * becomes a file path. The network tests write a scene, take the node connected to a surface or
 * look one up by path, and start the walks from it at depth 0. They cover long chains, cycles,
 * node graphs and stacked UV transforms. The last test follows an asset attribute to the folder of
 * the layer that authored it, then passes that folder to resolve_asset_uri as a place to look.
 */
#include "pipeline/cook/material_texture_inputs.hpp"

#include "pipeline/cook/tests/scratch_folder.hpp"

#include <gtest/gtest.h>

namespace tovel {
namespace {
namespace fs = std::filesystem;
using namespace usd;
using test::ScratchFolder;

// A material holding a texture node behind `pass_count` pass-through nodes.
std::string chain_scene(int pass_count) {
    // The texture names its image in inputs:filename here, while the node graph scene below uses
    // inputs:file; the asset walk has to find both.
    std::string text = "#usda 1.0\ndef Material \"Mat\"\n{\n"
                       "    def Shader \"Tex\"\n    {\n        uniform token info:id = \"UsdUVTexture\"\n"
                       "        asset inputs:filename = @tex.png@\n        float3 outputs:rgb\n    }\n";
    std::string previous = "/Mat/Tex.outputs:rgb";
    // previous is the output the next node connects to, so the chain grows away from the texture:
    // P0 reads Tex, P1 reads P0, and Surface reads the last one. With a count of 0, Surface
    // connects straight to Tex.
    for (int i = 0; i < pass_count; ++i) {
        const std::string name = "P" + std::to_string(i);
        text += "    def Shader \"" + name + "\"\n    {\n        uniform token info:id = \"ND_dot_color3\"\n"
                "        color3f inputs:in.connect = <" + previous + ">\n        color3f outputs:out\n    }\n";
        previous = "/Mat/" + name + ".outputs:out";
    }
    text += "    def Shader \"Surface\"\n    {\n        uniform token info:id = \"UsdPreviewSurface\"\n"
            "        color3f inputs:diffuseColor.connect = <" + previous + ">\n        token outputs:surface\n    }\n}\n";
    return text;
}

// Gives the node that feeds the surface's diffuseColor and stores the name of the connected
// output, which the asset walk needs as well. If nothing is connected it returns an invalid prim
// and leaves output untouched.
UsdPrim surface_source(const UsdStageRefPtr& stage, TfToken* output) {
    const UsdShadeShader surface(stage->GetPrimAtPath(SdfPath("/Mat/Surface")));
    auto source = connected_shade_source(surface.GetInput(TfToken("diffuseColor")).GetAttr());
    if (!source) return UsdPrim();
    *output = source->output_name;
    return source->prim;
}

// The two walks have different limits: the asset path is found through at most 8 pass-through
// nodes, the shader through at most 16. The cases sit on both sides of each limit. With 8 passes
// the walk starts at P7 at depth 0 and meets Tex at depth 8; with 9 it would need depth 9, so the
// asset is not found while the shader still is.
TEST(MaterialTextureInputs, WalksThroughPassThroughNodesWithinTheirDepths) {
    ScratchFolder scratch;
    struct Case {
        int passes;
        bool asset_found;
        bool shader_found;
    } cases[] = {{0, true, true}, {1, true, true}, {8, true, true}, {9, false, true}, {16, false, true}, {17, false, false}};
    for (const auto& c : cases) {
        const fs::path file = scratch.write("chain" + std::to_string(c.passes) + ".usda", chain_scene(c.passes));
        UsdStageRefPtr stage = UsdStage::Open(file.string());
        ASSERT_TRUE(stage);
        TfToken output;
        const UsdPrim source = surface_source(stage, &output);
        // The starting node must exist even where no texture is expected, so an empty result comes
        // from the walk and not from a broken scene.
        ASSERT_TRUE(source) << c.passes;
        auto asset = texture_asset_path_from_source(source, output, 0);
        EXPECT_EQ(asset.has_value(), c.asset_found) << c.passes;
        if (asset) {
            EXPECT_EQ(asset->GetAssetPath(), "tex.png");
        }
        auto shader = texture_shader_from_source(source, 0);
        EXPECT_EQ(shader.has_value(), c.shader_found) << c.passes;
        if (shader) {
            EXPECT_EQ(shader->GetPrim().GetPath().GetString(), "/Mat/Tex");
        }
    }
}

// "Loop" feeds itself through `self_inputs` inputs; with `texture_last` its
// last input reaches a texture, otherwise nothing does.
std::string looping_scene(int self_inputs, bool texture_last) {
    std::string text = "#usda 1.0\ndef Material \"Mat\"\n{\n"
                       "    def Shader \"Tex\"\n    {\n        uniform token info:id = \"UsdUVTexture\"\n"
                       "        asset inputs:filename = @tex.png@\n        float3 outputs:rgb\n    }\n"
                       "    def Shader \"Loop\"\n    {\n        uniform token info:id = \"ND_mix_color3\"\n";
    // The self-connections come before the texture input both in the order written and by name,
    // since i0 to i11 sort ahead of last. A walk in either order has to come back empty from the
    // loops before it gets to the texture.
    for (int i = 0; i < self_inputs; ++i) {
        text += "        color3f inputs:i" + std::to_string(i) + ".connect = </Mat/Loop.outputs:out>\n";
    }
    if (texture_last) text += "        color3f inputs:last.connect = </Mat/Tex.outputs:rgb>\n";
    text += "        color3f outputs:out\n    }\n"
            "    def Shader \"Surface\"\n    {\n        uniform token info:id = \"UsdPreviewSurface\"\n"
            "        color3f inputs:diffuseColor.connect = </Mat/Loop.outputs:out>\n        token outputs:surface\n    }\n}\n";
    return text;
}

TEST(MaterialTextureInputs, CyclicNetworksWithManyInputsEndPromptly) {
    // Each walk may branch on every input at every level; a node whose walk
    // came back empty at one depth must not be walked again at that depth, or
    // twelve self-connections take 12^16 steps.
    ScratchFolder scratch;
    // Both outcomes matter. Without a texture the walk must exhaust the cycle and stop; with one,
    // remembering nodes that came back empty must not hide the texture behind the last input.
    for (const bool texture_last : {false, true}) {
        const fs::path file = scratch.write(texture_last ? "found.usda" : "none.usda", looping_scene(12, texture_last));
        UsdStageRefPtr stage = UsdStage::Open(file.string());
        ASSERT_TRUE(stage);
        TfToken output;
        // The connected node is Loop itself, so the walk begins inside the cycle.
        const UsdPrim source = surface_source(stage, &output);
        ASSERT_TRUE(source);
        auto asset = texture_asset_path_from_source(source, output, 0);
        ASSERT_EQ(asset.has_value(), texture_last);
        if (asset) {
            EXPECT_EQ(asset->GetAssetPath(), "tex.png");
        }
        auto shader = texture_shader_from_source(source, 0);
        ASSERT_EQ(shader.has_value(), texture_last);
        if (shader) {
            EXPECT_EQ(shader->GetPrim().GetPath().GetString(), "/Mat/Tex");
        }
    }
}

TEST(MaterialTextureInputs, NodeGraphOutputsAndTransformChains) {
    ScratchFolder scratch;
    // Tex takes its coordinates from Outer, which in turn reads Inner, so Inner's scale applies
    // first and Outer's translation second.
    const fs::path file = scratch.write("graph.usda", R"(#usda 1.0
def Material "Mat"
{
    def NodeGraph "Graph"
    {
        float3 outputs:color.connect = </Mat/Graph/Tex.outputs:rgb>
        def Shader "Tex"
        {
            uniform token info:id = "UsdUVTexture"
            asset inputs:file = @wood.png@
            float2 inputs:st.connect = </Mat/Graph/Outer.outputs:result>
            float3 outputs:rgb
        }
        def Shader "Outer"
        {
            uniform token info:id = "UsdTransform2d"
            float2 inputs:translation = (0.5, 0)
            float2 inputs:in.connect = </Mat/Graph/Inner.outputs:result>
            float2 outputs:result
        }
        def Shader "Inner"
        {
            uniform token info:id = "UsdTransform2d"
            float2 inputs:scale = (2, 2)
            float2 outputs:result
        }
    }
}
)");
    UsdStageRefPtr stage = UsdStage::Open(file.string());
    ASSERT_TRUE(stage) << UsdStage::GetOpenError();
    const UsdPrim graph = stage->GetPrimAtPath(SdfPath("/Mat/Graph"));
    // The walk starts on the node graph, not on a shader, so the output name matters: color is
    // looked up on the graph and its connection leads to the Tex inside.
    auto asset = texture_asset_path_from_source(graph, TfToken("color"), 0);
    ASSERT_TRUE(asset);
    EXPECT_EQ(asset->GetAssetPath(), "wood.png");
    EXPECT_FALSE(texture_shader_from_source(graph, 0));  // node graphs are followed through inputs only

    // Starting at Outer, the chain is combined into one transform. Scaling by 2 and then moving by
    // 0.5 takes u = 1 to 2.5, so the translation stays 0.5. Combined the other way round it would
    // be 2 x (1 + 0.5) = 3, with a translation of 1.
    auto uv = uv_transform_from_source(stage->GetPrimAtPath(SdfPath("/Mat/Graph/Outer")), 0);
    ASSERT_TRUE(uv);
    EXPECT_EQ(*uv, (UvTransform{2, 0, 0, 2, 0.5f, 0}));
    // Tex is not a transform node, so it gives none, although its st input is connected to one.
    EXPECT_FALSE(uv_transform_from_source(stage->GetPrimAtPath(SdfPath("/Mat/Graph/Tex")), 0));
}

TEST(MaterialTextureInputs, AssetUrisAndAuthoredFolders) {
    ScratchFolder scratch;
    // The file attribute is authored in the sublayer, while scene.usda only defines the prim. The
    // two layers lie in different folders, which lets the checks tell the authoring layer's folder
    // from the scene's.
    scratch.write("layers/looks.usda", "#usda 1.0\nover \"Mat\"\n{\n    asset inputs:file = @wood.png@\n}\n");
    const fs::path scene = scratch.write("scene.usda", "#usda 1.0\n(\n    subLayers = [@layers/looks.usda@]\n)\ndef \"Mat\"\n{\n}\n");
    UsdStageRefPtr stage = UsdStage::Open(scene.string());
    ASSERT_TRUE(stage);
    const UsdAttribute attribute = stage->GetPrimAtPath(SdfPath("/Mat")).GetAttribute(TfToken("inputs:file"));
    const auto authored = authored_layer_directory(attribute);
    ASSERT_TRUE(authored);
    EXPECT_EQ(*authored, scratch.path() / "layers");

    const SdfAssetPath relative("wood.png");
    // Neither exists: the first candidate (the authoring layer's folder).
    EXPECT_EQ(resolve_asset_uri(scene.string(), relative, authored, std::nullopt), (scratch.path() / "layers/wood.png").string());
    scratch.write("wood.png", "png");  // only the one beside the scene exists
    // A file that exists in a later candidate folder wins over an earlier candidate that is
    // missing, so the authoring folder is preferred but not forced.
    EXPECT_EQ(resolve_asset_uri(scene.string(), relative, authored, std::nullopt), (scratch.path() / "wood.png").string());
    // A path with a URI scheme comes back as given and is not joined to a folder.
    EXPECT_EQ(resolve_asset_uri(scene.string(), SdfAssetPath("tovel-store://"), authored, std::nullopt), "tovel-store://");
    // An absolute path is also returned unchanged: the .. stays in, and the file does not have to
    // exist.
    EXPECT_EQ(resolve_asset_uri(scene.string(), SdfAssetPath("/abs/../none.png"), authored, std::nullopt), "/abs/../none.png");
    // When the asset path already carries a resolved path, that one is used and the authored x.png
    // is not searched for.
    EXPECT_EQ(resolve_asset_uri(scene.string(), SdfAssetPath("x.png", "/resolved/x.png"), authored, std::nullopt), "/resolved/x.png");
    EXPECT_EQ(resolve_asset_uri(scene.string(), SdfAssetPath(""), authored, std::nullopt), "");

    // The value is authored in a layer that lives in memory and has no file, so there is no folder
    // to report even though the attribute is set. An invalid attribute gives the same empty
    // result.
    UsdStageRefPtr memory = UsdStage::CreateInMemory();
    UsdPrim prim = memory->DefinePrim(SdfPath("/P"));
    UsdAttribute only_anonymous = prim.CreateAttribute(TfToken("inputs:file"), SdfValueTypeNames::Asset);
    ASSERT_TRUE(only_anonymous.Set(SdfAssetPath("a.png")));
    EXPECT_FALSE(authored_layer_directory(only_anonymous));
    EXPECT_FALSE(authored_layer_directory(UsdAttribute()));
}

}  // namespace
}  // namespace tovel
