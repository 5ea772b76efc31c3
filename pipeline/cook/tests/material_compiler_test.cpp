/*
 * Writes small USD materials as text, compiles them with compile_usd_shade_material and compares
 * the resulting Material with expected factors, texture mappings, modes and layers. material_text
 * builds the scene, and Compiled saves it to a scratch folder, opens it as a stage and keeps the
 * compiled result. The tests vary what is pasted into that scene: the surface shader's inputs,
 * further shaders such as a texture, or attributes on the material itself. Expected texture paths
 * are built from the scratch folder of the same Compiled, so that object has to outlive the
 * checks.
 */
#include "pipeline/cook/material_compiler.hpp"

#include "pipeline/cook/tests/scratch_folder.hpp"

#include <gtest/gtest.h>

namespace tovel {
namespace {
namespace fs = std::filesystem;
using namespace usd;
using test::ScratchFolder;

// A material "/Mat" with a surface shader "/Mat/S" of `id` holding `inputs`,
// further shaders `extra` and material attributes `attributes`.
std::string material_text(const std::string& id, const std::string& inputs, const std::string& extra = "",
                          const std::string& attributes = "", const char* output = "outputs:surface") {
    // The pieces are pasted in verbatim, so inputs, extra and attributes must bring their own
    // indentation and end in a newline. extra lands beside S, inside the material, which is why a
    // shader defined there is reached as /Mat/Tex. output names the material's own terminal, while
    // the shader's side stays outputs:surface.
    return "#usda 1.0\ndef Material \"Mat\"\n{\n" + attributes + "    token " + output +
           ".connect = </Mat/S.outputs:surface>\n    def Shader \"S\"\n    {\n        uniform token info:id = \"" + id +
           "\"\n" + inputs + "        token outputs:surface\n    }\n" + extra + "}\n";
}

// Holds the folder together with the result, so a test can still ask scratch.path() for the place
// relative assets resolve against. material stays empty both when the stage does not open and when
// the compiler returns nothing, so tests check it before reading through it.
struct Compiled {
    ScratchFolder scratch;
    std::optional<Material> material;
    explicit Compiled(const std::string& text) {
        const fs::path file = scratch.write("m.usda", text);
        UsdStageRefPtr stage = UsdStage::Open(file.string());
        if (stage) material = compile_usd_shade_material(stage->GetPrimAtPath(SdfPath("/Mat")), file.string(), std::nullopt);
    }
};

// Passed as extra, so both shaders sit directly under /Mat. Only lane 3 has a negative scale: with
// scale -1 and bias 1 an alpha read gives 1 - a, so 0.25 becomes 0.75, while the r, g and b lanes
// pass through unchanged.
const char* kTexture = R"(    def Shader "Tex"
    {
        uniform token info:id = "UsdUVTexture"
        asset inputs:file = @wood.png@
        float4 inputs:scale = (1, 1, 1, -1)
        float4 inputs:bias = (0, 0, 0, 1)
        float2 inputs:st.connect = </Mat/Uv.outputs:result>
        float3 outputs:rgb
        float outputs:a
        float outputs:r
    }
    def Shader "Uv"
    {
        uniform token info:id = "UsdTransform2d"
        float rotation = 90
        float inputs:rotation = 90
        float2 outputs:result
    }
)";

TEST(MaterialCompiler, SurfaceInputsAndAlpha) {
    {
        // Opacity becomes lane 3 of the base colour. With no threshold authored, 0.5 gives alpha
        // mode 2 and surface mode 4, and the cutoff reads 0.5.
        Compiled c(material_text("UsdPreviewSurface", "        color3f inputs:diffuseColor = (1, 0, 0)\n        float inputs:opacity = 0.5\n"));
        ASSERT_TRUE(c.material);
        EXPECT_EQ(c.material->name, "/Mat");
        EXPECT_EQ(c.material->base_color, (std::array<float, 4>{1, 0, 0, 0.5f}));
        EXPECT_EQ(c.material->alpha_mode, 2u);
        EXPECT_FLOAT_EQ(c.material->alpha_cutoff, 0.5f);
        EXPECT_EQ(c.material->surface_mode, 4u);
    }
    {
        // The same opacity with a threshold above zero switches to alpha mode 1 and surface mode
        // 1, and the threshold becomes the cutoff.
        Compiled c(material_text("UsdPreviewSurface", "        float inputs:opacity = 0.5\n        float inputs:opacityThreshold = 0.3\n"));
        ASSERT_TRUE(c.material);
        EXPECT_EQ(c.material->alpha_mode, 1u);
        EXPECT_FLOAT_EQ(c.material->alpha_cutoff, 0.3f);
        EXPECT_EQ(c.material->surface_mode, 1u);
    }
    {
        // The weights are folded into the colours: base 1 x 0.5 gives 0.5 per lane and emission 2
        // x 3 gives 6, so emission is not clamped to 1. This surface is found through
        // outputs:mtlx:surface instead of outputs:surface.
        Compiled c(material_text("ND_standard_surface_surfaceshader",
                                 "        color3f inputs:base_color = (1, 1, 1)\n        float inputs:base = 0.5\n"
                                 "        color3f inputs:emission_color = (2, 2, 2)\n        float inputs:emission = 3\n",
                                 "", "", "outputs:mtlx:surface"));
        ASSERT_TRUE(c.material);
        EXPECT_EQ(c.material->base_color, (std::array<float, 4>{0.5f, 0.5f, 0.5f, 1}));
        EXPECT_EQ(c.material->emissive_color, (std::array<float, 3>{6, 6, 6}));
        EXPECT_EQ(c.material->shader_model, "pbr");
    }
    {
        // The unlit shader does not take the base weight: with base at 0.5 the colour still comes
        // out as 1.
        Compiled c(material_text("ND_standard_surface_unlit", "        color3f inputs:base_color = (1, 1, 1)\n        float inputs:base = 0.5\n"));
        ASSERT_TRUE(c.material);
        EXPECT_EQ(c.material->base_color, (std::array<float, 4>{1, 1, 1, 1}));
        EXPECT_EQ(c.material->shader_model, "unlit");
    }
    // Three scenes that must yield no material: a surface shader with an unknown id, a material
    // with no surface connected, and a prim at /Mat that is not a Material.
    EXPECT_FALSE(Compiled(material_text("SomethingElse", "")).material);
    EXPECT_FALSE(Compiled("#usda 1.0\ndef Material \"Mat\"\n{\n}\n").material);
    EXPECT_FALSE(Compiled("#usda 1.0\ndef Xform \"Mat\"\n{\n}\n").material);
}

TEST(MaterialCompiler, TexturesReplaceFactorsAndCarryTheirMapping) {
    // Roughness and opacity carry both a value and a connection, to show that the connection
    // decides. The three inputs read different outputs of one texture, so each mapping has to pick
    // up its own channel from the shared node.
    Compiled c(material_text("UsdPreviewSurface",
                             "        float inputs:roughness = 0.2\n        float inputs:roughness.connect = </Mat/Tex.outputs:a>\n"
                             "        color3f inputs:diffuseColor.connect = </Mat/Tex.outputs:rgb>\n"
                             "        float inputs:opacity = 1\n        float inputs:opacity.connect = </Mat/Tex.outputs:r>\n",
                             kTexture));
    ASSERT_TRUE(c.material);
    const Material& m = *c.material;
    const std::string wood = (c.scratch.path() / "wood.png").string();
    EXPECT_EQ(m.roughness_texture, wood);
    // The id is made from the resolved path, the same string the texture field holds, not from the
    // authored wood.png.
    EXPECT_EQ(m.roughness_texture_id, make_stable_asset_id(wood));
    // The authored 0.2 is dropped once a texture is connected; the factor is 1, so it leaves the
    // texture's value as it is.
    EXPECT_FLOAT_EQ(m.roughness, 1.0f);
    EXPECT_EQ(m.roughness_mapping.channel, Material::TextureChannel::alpha);
    // The sign of the -1 scale moves into invert and the scale is kept as 1, with the bias of 1
    // carried over as authored.
    EXPECT_TRUE(m.roughness_mapping.invert);
    EXPECT_FLOAT_EQ(m.roughness_mapping.scale, 1.0f);
    EXPECT_FLOAT_EQ(m.roughness_mapping.bias, 1.0f);
    // The transform authors 90 degrees, while the mapping holds radians: pi / 2 is about 1.5708.
    EXPECT_NEAR(m.roughness_mapping.uv_rotation, 1.5708f, 1e-4f);
    EXPECT_EQ(m.base_color_mapping.channel, Material::TextureChannel::rgb);
    EXPECT_TRUE(m.base_color_mapping.invert);  // rgb reads lane 3, whose scale is -1
    EXPECT_EQ(m.alpha_mode, 2u);  // a connected opacity blends even at 1
}

// What a UsdUVTexture's scale does to the colour the base colour texture is
// multiplied by: an rgb read takes its rgb lanes as the base colour (the
// renderer multiplies the two), whatever value the connected input holds.
TEST(MaterialCompiler, ABaseColourTexturesScaleIsTheBaseColour) {
    // An empty scale leaves the inputs:scale line out altogether, so that case tests an unauthored
    // scale and not one authored as 1.
    const auto texture = [](const std::string& scale) {
        return "    def Shader \"Tex\"\n    {\n        uniform token info:id = \"UsdUVTexture\"\n"
               "        asset inputs:file = @wood.png@\n" +
               (scale.empty() ? std::string() : "        float4 inputs:scale = " + scale + "\n") +
               "        float3 outputs:rgb\n        float outputs:r\n    }\n";
    };
    struct Case {
        const char* what;
        std::string inputs;
        std::string scale;
        std::array<float, 4> base_color;
    };
    // Lanes 0 to 2 of the scale become the colour, clamped to 1, so (2, 0, 0.5) gives (1, 0, 0.5).
    // A negative lane drops the whole tint and not just that lane: (1, -1, 0.5) gives white. Lane
    // 3 of the result comes from the opacity input, as the last case shows.
    const Case cases[] = {
        {"a tint", "        color3f inputs:diffuseColor.connect = </Mat/Tex.outputs:rgb>\n", "(1, 0.125, 0.125, 1)",
         {1, 0.125f, 0.125f, 1}},
        {"no scale", "        color3f inputs:diffuseColor.connect = </Mat/Tex.outputs:rgb>\n", "", {1, 1, 1, 1}},
        {"the connected input's value is not read",
         "        color3f inputs:diffuseColor = (0.2, 0.3, 0.4)\n"
         "        color3f inputs:diffuseColor.connect = </Mat/Tex.outputs:rgb>\n",
         "(0.5, 0.5, 0.5, 1)", {0.5f, 0.5f, 0.5f, 1}},
        {"lanes beyond a unit clamped", "        color3f inputs:diffuseColor.connect = </Mat/Tex.outputs:rgb>\n",
         "(2, 0, 0.5, 1)", {1, 0, 0.5f, 1}},
        {"an inverting scale draws the texture as it is, not black",
         "        color3f inputs:diffuseColor.connect = </Mat/Tex.outputs:rgb>\n", "(-1, -1, -1, 1)", {1, 1, 1, 1}},
        {"one inverted lane too", "        color3f inputs:diffuseColor.connect = </Mat/Tex.outputs:rgb>\n",
         "(1, -1, 0.5, 1)", {1, 1, 1, 1}},
        {"a single channel read is no tint", "        color3f inputs:diffuseColor.connect = </Mat/Tex.outputs:r>\n",
         "(0.5, 0.5, 0.5, 1)", {1, 1, 1, 1}},
        {"the opacity stays its own",
         "        color3f inputs:diffuseColor.connect = </Mat/Tex.outputs:rgb>\n        float inputs:opacity = 0.5\n",
         "(0.25, 0.5, 1, 1)", {0.25f, 0.5f, 1, 0.5f}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        Compiled compiled(material_text("UsdPreviewSurface", c.inputs, texture(c.scale)));
        ASSERT_TRUE(compiled.material);
        // Nothing here writes wood.png: the path is expected beside m.usda whether or not an image
        // is there.
        EXPECT_EQ(compiled.material->base_color_texture, (compiled.scratch.path() / "wood.png").string());
        EXPECT_EQ(compiled.material->base_color, c.base_color);
    }
}

TEST(MaterialCompiler, LayersAndEngineAttributes) {
    // One mask image on layer 0 supplies metallic, occlusion and roughness at once, each with its
    // own channel. Its uvScale is authored on the mask attribute and must reach the mappings made
    // from it.
    const std::string layers = "    asset vorn:layer0:mask = @mask.png@\n    int vorn:layerCount = 2\n"
                               "    float2 vorn:layer0:mask:uvScale = (2, 2)\n";
    Compiled c(material_text("UsdPreviewSurface", "", "", layers));
    ASSERT_TRUE(c.material);
    const Material& m = *c.material;
    ASSERT_EQ(m.layers.size(), 2u);
    EXPECT_EQ(m.shader_model, "layeredLit");
    EXPECT_EQ(m.vertex_color_mode, 2u);
    const std::string mask = (c.scratch.path() / "mask.png").string();
    EXPECT_EQ(m.metallic_texture, mask);
    EXPECT_EQ(m.occlusion_texture, mask);
    EXPECT_EQ(m.roughness_texture, mask);
    EXPECT_EQ(m.occlusion_mapping.channel, Material::TextureChannel::green);
    EXPECT_EQ(m.roughness_mapping.channel, Material::TextureChannel::alpha);
    // The mask's alpha is read inverted for roughness, although no scale or bias is authored here.
    EXPECT_TRUE(m.roughness_mapping.invert);
    EXPECT_EQ(m.metallic_mapping.uv_scale, (std::array<float, 2>{2, 2}));

    // Each row starts from a bare preview surface, so the differences come from the attributes
    // alone. A layer count is held to 0 to 4: 7 gives 4, and -1 gives none and leaves the model at
    // pbr. The shadingModel rows match under different prefixes and ignore case, and the unknown
    // "weird" is passed over for the next attribute, while tovel:shaderModel keeps an unknown
    // name. Alpha mode does depend on case: "Blend" leaves 0 where "blend" gives 2, even next to
    // an opaque surface mode.
    struct {
        std::string attributes;
        std::string model;
        std::uint32_t alpha, surface;
        std::size_t layers;
    } cases[] = {
        {"    int vorn:layerCount = 7\n", "layeredLit", 0, 0, 4},
        {"    int vorn:layerCount = -1\n", "pbr", 0, 0, 0},
        {"    token tovel:shaderModel = \"MyModel\"\n", "MyModel", 0, 0, 0},
        {"    token mtl:shadingModel = \"LayeredLit\"\n", "layeredLit", 0, 0, 0},
        {"    token a:shadingModel = \"weird\"\n    token b:shadingModel = \"Unlit\"\n", "unlit", 0, 0, 0},
        {"    token tovel:surfaceMode = \"decal\"\n", "pbr", 2, 3, 0},
        {"    token ext:renderMode = \"ZMODE_DECAL\"\n", "pbr", 1, 2, 0},
        {"    token tovel:alphaMode = \"Blend\"\n", "pbr", 0, 0, 0},
        {"    token tovel:alphaMode = \"blend\"\n    token tovel:surfaceMode = \"opaque\"\n", "pbr", 2, 0, 0},
    };
    for (const auto& k : cases) {
        Compiled one(material_text("UsdPreviewSurface", "", "", k.attributes));
        ASSERT_TRUE(one.material) << k.attributes;
        EXPECT_EQ(one.material->shader_model, k.model) << k.attributes;
        EXPECT_EQ(one.material->alpha_mode, k.alpha) << k.attributes;
        EXPECT_EQ(one.material->surface_mode, k.surface) << k.attributes;
        EXPECT_EQ(one.material->layers.size(), k.layers) << k.attributes;
    }
    // A negative decal layer is a valid order and is kept as authored, unlike a negative layer
    // count.
    Compiled decal_layer(material_text("UsdPreviewSurface", "", "", "    int tovel:decalLayer = -3\n"));
    EXPECT_EQ(decal_layer.material->decal_layer, -3);
}

}  // namespace
}  // namespace tovel
