/*
 * Checks which material a mesh face gets for the preview and which colour is baked for its
 * corners. One UsdPreviewColorBake is passed through the calls and collects compiled materials by
 * path, so later calls reuse earlier work. It also holds the scope folder that limits which
 * textures may be read.
 */
#include "pipeline/cook/preview_color_bake.hpp"

#include "pipeline/cook/tests/image_fixtures.hpp"
#include "pipeline/cook/tests/scratch_folder.hpp"

#include <gtest/gtest.h>

namespace tovel {
namespace {
namespace fs = std::filesystem;
using namespace usd;
using test::ScratchFolder;

// The mesh has three faces and is bound to Blue, while a subset binds face 1 to Textured. The
// subset also lists -1 and 9, which match no face and must do no harm.
constexpr const char* kScene = R"(#usda 1.0
def Xform "World"
{
    def Mesh "Mesh" (
        prepend apiSchemas = ["MaterialBindingAPI"]
    )
    {
        point3f[] points = [(0, 0, 0), (1, 0, 0), (1, 1, 0), (0, 1, 0)]
        int[] faceVertexCounts = [3, 3, 3]
        int[] faceVertexIndices = [0, 1, 2, 0, 2, 3, 0, 1, 3]
        rel material:binding = </Looks/Blue>
        def GeomSubset "Textured" (
            prepend apiSchemas = ["MaterialBindingAPI"]
        )
        {
            uniform token elementType = "face"
            int[] indices = [1, -1, 9]
            rel material:binding = </Looks/Textured>
        }
    }
}
def Scope "Looks"
{
    def Material "Blue"
    {
        token outputs:surface.connect = </Looks/Blue/S.outputs:surface>
        def Shader "S"
        {
            uniform token info:id = "UsdPreviewSurface"
            color3f inputs:diffuseColor = (0, 0, 1)
            token outputs:surface
        }
    }
    def Material "Textured"
    {
        token outputs:surface.connect = </Looks/Textured/S.outputs:surface>
        def Shader "S"
        {
            uniform token info:id = "UsdPreviewSurface"
            color3f inputs:diffuseColor.connect = </Looks/Textured/Tex.outputs:rgb>
            token outputs:surface
        }
        def Shader "Tex"
        {
            uniform token info:id = "UsdUVTexture"
            asset inputs:file = @orange.png@
            float3 outputs:rgb
        }
    }
}
)";

TEST(PreviewColorBake, FaceMaterialsAndCornerColours) {
    ScratchFolder scratch;
    const auto png = test::encode_image(test::ImageFormat::png, 2, 2, test::solid(2, 2, 255, 102, 0, 255));
    // Lies next to the scene file, which names it by a relative path.
    scratch.write("orange.png", test::text_of(png));
    const fs::path file = scratch.write("scene.usda", kScene);
    // The stage has to stay open while mesh is in use, because the mesh only refers to a prim
    // inside it.
    UsdStageRefPtr stage = UsdStage::Open(file.string());
    ASSERT_TRUE(stage);
    const UsdGeomMesh mesh(stage->GetPrimAtPath(SdfPath("/World/Mesh")));
    ASSERT_TRUE(mesh);

    UsdPreviewColorBake bake;
    bake.source_path = file.string();
    bake.scope = scratch.path();
    EXPECT_EQ(preview_material_path_for_face(bake, mesh, 0), "/Looks/Blue");
    EXPECT_EQ(preview_material_path_for_face(bake, mesh, 1), "/Looks/Textured");  // the subset wins
    EXPECT_EQ(preview_material_path_for_face(bake, mesh, 2), "/Looks/Blue");
    // Faces run from 0 to 2, so face 3 has no material. Its path is empty and its colour below is
    // plain white.
    EXPECT_EQ(preview_material_path_for_face(bake, mesh, 3), "");

    EXPECT_EQ(preview_color_for_corner(bake, mesh, 0, std::nullopt), (std::array<float, 4>{0, 0, 1, 1}));
    EXPECT_EQ(preview_color_for_corner(bake, mesh, 3, std::nullopt), (std::array<float, 4>{1, 1, 1, 1}));
    // Both coordinates lie outside 0 to 1 and must still hit the image. It has a single colour, so
    // the result does not depend on how they are wrapped.
    const auto textured = preview_color_for_corner(bake, mesh, 1, std::array<float, 2>{1.25f, -0.25f});
    EXPECT_FLOAT_EQ(textured[0], 1.0f);
    // The stored byte is only divided by 255, giving 0.4; no conversion from sRGB to linear takes
    // place.
    EXPECT_FLOAT_EQ(textured[1], 102.0f / 255.0f);
    EXPECT_FLOAT_EQ(textured[2], 0.0f);
    EXPECT_EQ(bake.material_samples.size(), 2u);  // each material compiled once
    ASSERT_TRUE(bake.material_samples.at("/Looks/Textured").base_color_image);

    // A texture outside the bake's scope is not read: the material's own colour stays.
    fs::create_directories(scratch.path() / "inner");
    // A fresh bake is needed, since the first one already holds the Textured material with its
    // image.
    UsdPreviewColorBake confined;
    confined.source_path = file.string();
    confined.scope = scratch.path() / "inner";
    (void)preview_color_for_corner(confined, mesh, 1, std::array<float, 2>{0.5f, 0.5f});
    // The material is still compiled and listed; only its image is left out.
    EXPECT_FALSE(confined.material_samples.at("/Looks/Textured").base_color_image);
}

}  // namespace
}  // namespace tovel
