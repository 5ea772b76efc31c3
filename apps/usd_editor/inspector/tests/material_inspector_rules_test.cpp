// The material inspector's pure rules: the shader model the menu shows,
// the colour the well shows, mesh slot labels, drop prefixes, and which
// textures a stage slot lists.

#include <gtest/gtest.h>

#include "apps/usd_editor/inspector/material_inspector_rules.hpp"

namespace tovel::editor {
namespace {

// Checks the material rules on assets built in memory, one table or small list per rule, without
// widgets. The builder puts an asset under /World/TovelAssets unless a path is passed, which lets
// the label rows use paths whose last component differs from the name. The final test feeds the
// result of one texture filter into another.
UsdAsset asset(std::string name, std::string kind, std::string path = "") {
    UsdAsset result;
    result.name = std::move(name);
    result.kind = std::move(kind);
    result.path = path.empty() ? "/World/TovelAssets/" + result.name : std::move(path);
    return result;
}

TEST(MaterialInspectorRules, ShaderModelsAndColours) {
    struct Case {
        const char* shaderModel;
        const char* normalized;
    };
    // The text is trimmed but compared with case, so " lit\n" is lit while "Unlit" falls back to
    // pbr, as empty and unknown names do. "toon" is folded into lit.
    for (const Case& each : {Case{"unlit", "unlit"}, Case{" lit\n", "lit"}, Case{"toon", "lit"}, Case{"Unlit", "pbr"},
                             Case{"", "pbr"}, Case{"pbr", "pbr"}, Case{"glass", "pbr"}}) {
        UsdAsset material = asset("M", "material");
        material.shaderModel = each.shaderModel;
        EXPECT_EQ(materialShaderModel(material), each.normalized) << each.shaderModel;
    }
    struct Colour {
        std::vector<double> baseColor;
        SrgbColor shown;
    };
    // Missing channels come by position from 0.15, 0.55, 1, so a lone 0.5 gives 0.5, 0.55, 1.
    // Present ones are clamped, and a fourth number does not become alpha.
    const Colour colours[] = {{{0.5}, {0.5, 0.55, 1, 1}},
                              {{}, {0.15, 0.55, 1, 1}},
                              {{2, -1, 0.25, 0.5}, {1, 0, 0.25, 1}}};
    for (const Colour& each : colours) {
        UsdAsset material = asset("M", "material");
        material.baseColor = each.baseColor;
        EXPECT_EQ(materialColor(material, std::nullopt), each.shown);
    }
    // A pending live value wins over the stored colour.
    EXPECT_EQ(materialColor(asset("M", "material"), std::string("0.1,0.2,0.3")), (SrgbColor{0.1, 0.2, 0.3, 1}));
}

TEST(MaterialInspectorRules, MeshSlotLabels) {
    // Both materials share a path on purpose: the label must come from the first match.
    UsdAsset first = asset("Blue Paint", "material", "/World/Looks/Blue");
    UsdAsset second = asset("Other", "material", "/World/Looks/Blue");
    const std::vector<UsdAsset> materials{first, second};
    struct Case {
        const char* path;
        const char* label;
    };
    // A trailing slash is skipped when the last component is taken. Text made of slashes alone has
    // no component and is shown whole.
    for (const Case& each : {Case{"", "None"}, Case{"/World/Looks/Blue", "Blue Paint"}, Case{"/World/Looks/Red", "Red"},
                             Case{"Red", "Red"}, Case{"/World/Looks/Red/", "Red"}, Case{"/", "/"}, Case{"//", "//"}}) {
        EXPECT_EQ(meshMaterialLabel(each.path, materials), each.label) << each.path;
    }
}

TEST(MaterialInspectorRules, DropPrefixes) {
    struct Case {
        const char* text;
        const char* reference;
    };
    // One prefix is removed, once and with case respected, so a second prefix behind it stays in
    // the reference.
    for (const Case& each : {Case{"tovel-asset:A/b.png", "A/b.png"}, Case{"tovel-project-asset:A/b.png", "A/b.png"},
                             Case{"tovel-texture:/World/T", "/World/T"}, Case{"A/b.png", "A/b.png"},
                             Case{"tovel-asset:tovel-texture:x", "tovel-texture:x"}, Case{"TOVEL-ASSET:x", "TOVEL-ASSET:x"}}) {
        EXPECT_EQ(textureDropReference(each.text), each.reference) << each.text;
    }
}

TEST(MaterialInspectorRules, StageSlotsListUnplacedImagesByNumber) {
    const std::vector<UsdAsset> textures =
        materialTextureAssets({asset("wood10", "Texture"), asset("wood2", "image"), asset("rock", "mesh")});
    ASSERT_EQ(textures.size(), 2u);
    EXPECT_EQ(textures[0].name, "wood2");
    ProjectAssetItem placed;
    placed.name = "wood2.png";
    placed.path = "Textures/wood2.png";
    placed.kind = "Image";
    ProjectAssetItem fresh = placed;
    fresh.name = "stone.png";
    fresh.path = "Textures/stone.png";
    // No record links wood2.png to the stage; it counts as placed because its name without the
    // extension matches the stage texture "wood2". Only stone.png remains.
    const auto images = unplacedProjectTextures(textures, projectMaterialTextureAssets({placed, fresh}));
    ASSERT_EQ(images.size(), 1u);
    EXPECT_EQ(images[0].name, "stone.png");
}

}  // namespace
}  // namespace tovel::editor
