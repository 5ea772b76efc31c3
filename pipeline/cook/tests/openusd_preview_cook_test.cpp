/*
 * Checks that a USD file is cooked into a single preview mesh with colours baked into its
 * vertices. Scenes are written to a scratch folder, cooked by path, and the payload is decoded
 * again before it is inspected. One test covers colours and the inputs that give no payload, the
 * other the change to Y up and metres.
 */
#include "pipeline/cook/openusd_preview_cook.hpp"

#include "pipeline/cook/tests/scratch_folder.hpp"

#include "engine/core/mesh/mesh_geometry_payload.hpp"

#include <gtest/gtest.h>

#include <cmath>

namespace tovel {
namespace {
namespace fs = std::filesystem;
using test::ScratchFolder;

// Three prims get their colour in three ways: Panel from a display colour and a bound material,
// Box from a display colour alone, and Ball from a tovel:material string. The path in that string
// is no prim of this stage, yet it has to lead to the material at /Kit/Looks/Red. The text starts
// right after the opening bracket because a usda file must begin with its #usda header.
constexpr const char* kPreview = R"(#usda 1.0
(
    defaultPrim = "Kit"
)
def Xform "Kit"
{
    def Mesh "Panel" (
        prepend apiSchemas = ["MaterialBindingAPI"]
    )
    {
        point3f[] points = [(0, 0, 0), (1, 0, 0), (0, 1, 0)]
        int[] faceVertexCounts = [3]
        int[] faceVertexIndices = [0, 1, 2]
        color3f[] primvars:displayColor = [(0.5, 0.5, 0.5)]
        rel material:binding = </Kit/Looks/Red>
    }
    def Cube "Box"
    {
        double size = 1
        color3f[] primvars:displayColor = [(0, 1, 0)]
    }
    def Sphere "Ball"
    {
        def "TovelComponents"
        {
            def "MaterialBinding"
            {
                string tovel:material = "/Asset/__VornSourceSpace/__VornContent/Looks/Red"
            }
        }
    }
    def Scope "Looks"
    {
        def Material "Red"
        {
            token outputs:surface.connect = </Kit/Looks/Red/S.outputs:surface>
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

TEST(OpenUsdPreviewCook, MeshesWithBakedColoursAndShapes) {
    ScratchFolder scratch;
    auto payload = cook_openusd_preview_payload_from_file(scratch.write("kit.usda", kPreview));
    ASSERT_TRUE(payload);
    const MeshGeometry geometry = decode_mesh_geometry_payload(*payload);
    ASSERT_GT(geometry.vertices.size(), 3u);
    // The panel: display colour times the bound material's colour.
    auto near = [](const std::array<float, 4>& a, const std::array<float, 4>& b) {
        for (std::size_t k = 0; k < 4; ++k)
            if (std::abs(a[k] - b[k]) > 0.01f) return false;  // colours are stored in 8 bits
        return true;
    };
    // Grey 0.5 times red (1, 0, 0) gives (0.5, 0, 0), with alpha 1.
    EXPECT_TRUE(near(geometry.vertices[0].color, {0.5f, 0, 0, 1}));
    bool saw_green = false, saw_red_shape = false;
    // The first three vertices are the panel's. Full red in the rest can come only from Ball,
    // since Box is green.
    for (std::size_t i = 3; i < geometry.vertices.size(); ++i) {
        const auto& color = geometry.vertices[i].color;
        saw_green |= near(color, {0, 1, 0, 1});
        saw_red_shape |= near(color, {1, 0, 0, 1});
    }
    EXPECT_TRUE(saw_green);
    EXPECT_TRUE(saw_red_shape);

    // A file of another type, a missing file and a stage with no geometry all give no payload
    // instead of an empty mesh.
    EXPECT_FALSE(cook_openusd_preview_payload_from_file(scratch.write("kit.fbx", "fbx")));
    EXPECT_FALSE(cook_openusd_preview_payload_from_file(scratch.path() / "none.usda"));
    EXPECT_FALSE(cook_openusd_preview_payload_from_file(scratch.write("empty.usda", "#usda 1.0\n(\n    defaultPrim = \"E\"\n)\ndef Xform \"E\"\n{\n}\n")));
}

TEST(OpenUsdPreviewCook, ShapesAreCorrectedForUpAxisAndUnitOnce) {
    ScratchFolder scratch;
    const fs::path file = scratch.write("box.usda", R"(#usda 1.0
(
    defaultPrim = "Kit"
    upAxis = "Z"
    metersPerUnit = 0.01
)
def Xform "Kit"
{
    def Cube "Box"
    {
        double size = 10
        double3 xformOp:translate = (0, 0, 50)
        uniform token[] xformOpOrder = ["xformOp:translate"]
    }
}
)");
    auto payload = cook_openusd_preview_payload_from_file(file);
    ASSERT_TRUE(payload);
    const MeshGeometry geometry = decode_mesh_geometry_payload(*payload);
    // 50 units up the Z axis become 50 * 0.01 = 0.5 on Y. Scaling twice would give 0.005.
    EXPECT_NEAR(geometry.bounds_center[1], 0.5f, 1e-5f);
    // The edge of 10 units becomes 0.1, so the unit applies to the shape's size as well as to its
    // position.
    EXPECT_NEAR(geometry.bounds_dimensions[0], 0.1f, 1e-5f);
}

}  // namespace
}  // namespace tovel
