/*
 * Composes model files into a wrapper stage for cooking and checks what the wrapper adds and which
 * files it depends on. Up axis and unit are corrected by transform ops on a prim between the asset
 * root and the model's content, and the tests check both the ops and where a point lands. Files
 * that cannot be composed give an empty result. The dependency tests compare lists of layer files
 * for a whole model and for single prims, where a skinned mesh also brings in what its skeleton
 * and animation read.
 */
#include "pipeline/cook/composed_usd_model.hpp"

#include "pipeline/cook/tests/scratch_folder.hpp"
#include "pipeline/cook/tests/skinned_rig_fixture.hpp"

#include "libs/usd/usdGeom/xformable.hpp"

#include <gtest/gtest.h>

namespace tovel {
namespace {
namespace fs = std::filesystem;
using namespace usd;
using test::ScratchFolder;

// The metadata goes inside the layer's parentheses, so each line passed in must end with its own
// newline. The default prim is Model, with one mesh at /Model/Body.
std::string model_text(const std::string& metadata) {
    return "#usda 1.0\n(\n    defaultPrim = \"Model\"\n" + metadata +
           ")\n\ndef Xform \"Model\"\n{\n    def Mesh \"Body\"\n    {\n        point3f[] points = [(0, 0, 0), (1, 0, 0), (0, 0, 1)]\n"
           "        int[] faceVertexCounts = [3]\n        int[] faceVertexIndices = [0, 1, 2]\n    }\n}\n";
}

SourceAsset model_asset(const fs::path& file) {
    SourceAsset asset;
    asset.kind = AssetKind::mesh;
    asset.source = file.string();
    asset.resolved_path = file.string();
    asset.active = true;
    return asset;
}

// A point times the matrix, row-vector convention.
GfVec3d transformed(const GfMatrix4d& m, GfVec3d p) {
    GfVec3d out;
    // The last row is the translation. The last column is not read, so this holds only for
    // matrices without a projective part.
    for (int c = 0; c < 3; ++c) out[c] = p[0] * m[0][c] + p[1] * m[1][c] + p[2] * m[2][c] + m[3][c];
    return out;
}

TEST(ComposedUsdModel, UpAxisAndUnitAreCorrectedOnTheSourceSpace) {
    ScratchFolder scratch;
    // Z up at 0.01: (0, 0, 1) turns to (0, 1, 0), then shrinks to 0.01 in y. A unit of 1.0000005
    // counts as 1 and adds no scale, while a unit of 0 is raised to 1e-6 instead of flattening the
    // model. With X up the turn leaves z where it is, so only the op list shows it; the missing
    // unit there adds no scale either.
    struct Case {
        const char* metadata;
        std::vector<std::string> order;
        GfVec3d point_z1;  // where (0, 0, 1) of the file lands
    } cases[] = {
        {"    upAxis = \"Z\"\n    metersPerUnit = 0.01\n", {"xformOp:rotateXYZ", "xformOp:scale"}, GfVec3d(0, 0.01, 0)},
        {"    upAxis = \"Y\"\n    metersPerUnit = 1\n", {}, GfVec3d(0, 0, 1)},
        {"    upAxis = \"Y\"\n    metersPerUnit = 1.0000005\n", {}, GfVec3d(0, 0, 1)},
        {"    upAxis = \"Y\"\n    metersPerUnit = 0\n", {"xformOp:scale"}, GfVec3d(0, 0, 1e-6)},
        {"    upAxis = \"X\"\n", {"xformOp:rotateXYZ"}, GfVec3d(0, 0, 1)},
    };
    int index = 0;
    for (const auto& c : cases) {
        const fs::path file = scratch.write("model" + std::to_string(index++) + ".usda", model_text(c.metadata));
        auto model = compose_openusd_model_for_cook(model_asset(file));
        ASSERT_TRUE(model) << c.metadata;
        // The content of the file's default prim hangs below the wrapper, so /Model/Body is
        // reached as Body under this path.
        EXPECT_EQ(model->model_prim.GetPath().GetString(), "/Asset/__VornSourceSpace/__VornContent");
        EXPECT_TRUE(model->stage->GetPrimAtPath(SdfPath("/Asset/__VornSourceSpace/__VornContent/Body")));
        bool resets = false;
        std::vector<std::string> order;
        // The ops are read from the source-space prim itself: an empty list means that no
        // correction was authored, not that an identity one was.
        for (const auto& op : UsdGeomXformable(model->stage->GetPrimAtPath(SdfPath("/Asset/__VornSourceSpace")))
                                  .GetOrderedXformOps(&resets))
            order.push_back(op.GetOpName().GetString());
        EXPECT_EQ(order, c.order) << c.metadata;
        // The transform handed to the cook must agree with the ops; the tolerance of 1e-9 is tight
        // enough to tell 1e-6 from zero and 1.0000005 from 1.
        const GfVec3d p = transformed(model->root_transform, GfVec3d(0, 0, 1));
        for (int k = 0; k < 3; ++k) EXPECT_NEAR(p[k], c.point_z1[k], 1e-9) << c.metadata << " axis " << k;
    }
}

// Four ways to get nothing: no such file, an extension that is not USD, text that does not parse,
// and an inner path into a package that exists but is empty.
TEST(ComposedUsdModel, OnlyExistingUsdModelFilesCompose) {
    ScratchFolder scratch;
    EXPECT_FALSE(compose_openusd_model_for_cook(model_asset(scratch.path() / "missing.usda")));
    EXPECT_FALSE(compose_openusd_model_for_cook(model_asset(scratch.write("model.fbx", "; FBX"))));
    EXPECT_FALSE(compose_openusd_model_for_cook(model_asset(scratch.write("broken.usda", "#usda 1.0\ndef ("))));
    const fs::path package = scratch.write("p.usdz", "");
    EXPECT_FALSE(compose_openusd_model_for_cook(model_asset(package.string() + "[inner.usda]")));
}

TEST(ComposedUsdModel, LayerListsNameTheFilesReadAndNoAnonymousLayers) {
    ScratchFolder scratch;
    // Adds an opinion on Body, so the sublayer takes part both in the model and in that single
    // prim.
    const fs::path sub = scratch.write("layers/sub.usda", "#usda 1.0\nover \"Model\"\n{\n    over \"Body\"\n    {\n        double3 xformOp:translate = (1, 0, 0)\n    }\n}\n");
    std::string root_text = model_text("    subLayers = [@./layers/sub.usda@]\n");
    const fs::path root = scratch.write("model.usda", root_text);
    auto model = compose_openusd_model_for_cook(model_asset(root));
    ASSERT_TRUE(model);
    const auto used = composed_usd_layer_dependencies(*model);
    EXPECT_NE(std::find(used.begin(), used.end(), root), used.end());
    EXPECT_NE(std::find(used.begin(), used.end(), sub), used.end());
    EXPECT_EQ(used.size(), 2u);  // the in-memory wrapper layer is anonymous

    UsdStageRefPtr stage = UsdStage::Open(root.string());
    ASSERT_TRUE(stage);
    // Asked on the stage of the file itself, with no wrapper. Sorting puts layers/sub.usda before
    // model.usda.
    EXPECT_EQ(usd_prim_layer_dependencies(stage->GetPrimAtPath(SdfPath("/Model/Body"))), (std::vector<fs::path>{sub, root}));  // sorted
    // An invalid prim and a model without a stage give empty lists, so callers need no check
    // beforehand.
    EXPECT_TRUE(usd_prim_layer_dependencies(UsdPrim()).empty());
    EXPECT_TRUE(composed_usd_layer_dependencies(ComposedUsdModel{}).empty());
}

// A skinned mesh's cook reads its whole skeleton root and the layers value
// clips answer from: an animation referenced from a file of its own and a
// clip layer are among the files, and a neighbour's file is not.
TEST(ComposedUsdModel, LayerListsOfASkinnedMeshNameWhatItsSkinningReads) {
    ScratchFolder scratch;
    // Reached in two steps: the sublayer animation.usda refers to it from the rig's Anim prim.
    const fs::path walk = scratch.write("walk.usda", R"(#usda 1.0
def SkelAnimation "Walk"
{
    uniform token[] joints = ["Root", "Root/Arm"]
}
)");
    const fs::path animation = scratch.write("animation.usda", R"(#usda 1.0
over "World"
{
    over "Rig"
    {
        over "Skel"
        {
            over "Anim" (
                prepend references = @./walk.usda@</Walk>
            )
            {
            }
        }
    }
}
)");
    // Its path is not kept, since the file must not turn up in the list.
    scratch.write("neighbour.usda", "#usda 1.0\ndef Xform \"Thing\"\n{\n}\n");
    // A value clip is named in metadata and is not part of the prim's layer stack, so collecting
    // composed layers alone would miss it.
    const fs::path clip = scratch.write("clip.usda", "#usda 1.0\ndef \"Clip\"\n{\n    float3[] translations.timeSamples = { 0: [(0, 0, 0), (0, 1, 0)] }\n}\n");
    std::string rig = test::skinned_rig_usda("/World/Rig");
    // Prim metadata stands in parentheses between the name and the body, so the opening words of
    // Anim are replaced by the same words plus a clips dictionary.
    rig.replace(rig.find("def SkelAnimation \"Anim\""), std::string("def SkelAnimation \"Anim\"").size(), R"(def SkelAnimation "Anim" (
            clips = { dictionary default = {
                asset[] assetPaths = [@./clip.usda@]
                string primPath = "/Clip"
                double2[] active = [(0, 0)]
            } }
        ))");
    const fs::path root = scratch.write("rig.usda", R"(#usda 1.0
(
    subLayers = [@./animation.usda@]
)
def Xform "World"
{
)" + rig + R"(
    def Xform "Other" (
        references = @./neighbour.usda@</Thing>
    )
    {
    }
}
)");
    const UsdStageRefPtr stage = UsdStage::Open(root.string());
    ASSERT_TRUE(stage);
    // Body has no opinion of its own in three of these files; they come in through the skeleton
    // and its animation under /World/Rig. Other lies outside the rig, so its reference does not
    // count. The order is alphabetical: animation, clip, rig, walk.
    EXPECT_EQ(usd_prim_layer_dependencies(stage->GetPrimAtPath(SdfPath("/World/Rig/Body"))),
              (std::vector<fs::path>{animation, clip, root, walk}));
}

}  // namespace
}  // namespace tovel
