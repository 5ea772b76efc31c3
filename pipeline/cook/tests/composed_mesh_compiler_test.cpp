/*
 * Cooks small USD scenes, written as text to a scratch folder and opened as stages, and checks the
 * mesh geometry that comes back. The fixture tests share one scene and cover triangulation,
 * colours, normals, UVs, face filters and transforms. The skinning tests each build their own rig
 * and follow it from joints and animation to sampled palettes and vertex influences. Most of them
 * go through cook_composed_mesh_geometry, which returns an empty optional when there is nothing to
 * cook and throws when the result would be too large. Expected numbers are worked out by hand from
 * the scene text, so a change to a scene needs its counts changed too.
 */
#include "pipeline/cook/composed_mesh_compiler.hpp"
#include "pipeline/cook/usd_skinning.hpp"

#include "pipeline/cook/tests/scratch_folder.hpp"
#include "pipeline/cook/tests/skinned_rig_fixture.hpp"

#include <gtest/gtest.h>

namespace tovel {
namespace {
namespace fs = std::filesystem;
using namespace usd;
using test::ScratchFolder;

// Root is moved by 10 in x so that a position which wrongly took in the ancestor transform would
// show at once. Pentagon mixes three faces of 5, 2 and 3 corners over ten indices, with a -1 as
// the fourth corner of the first. TwoSided has a single normal that all three corners reach
// through indices. Guide is both a guide by purpose and under an invisible parent.
constexpr const char* kScene = R"(#usda 1.0
def Xform "Root"
{
    double3 xformOp:translate = (10, 0, 0)
    uniform token[] xformOpOrder = ["xformOp:translate"]

    def Mesh "Quad"
    {
        point3f[] points = [(0, 0, 0), (1, 0, 0), (1, 1, 0), (0, 1, 0)]
        int[] faceVertexCounts = [4]
        int[] faceVertexIndices = [0, 1, 2, 3]
        color3f[] primvars:displayColor = [(1, 0, 0)]
        float[] primvars:displayOpacity = [0.5]
    }
    def Mesh "Pentagon"
    {
        point3f[] points = [(0, 0, 0), (1, 0, 0), (1, 1, 0), (0.5, 2, 0), (0, 1, 0)]
        int[] faceVertexCounts = [5, 2, 3]
        int[] faceVertexIndices = [0, 1, 2, -1, 4, 0, 1, 0, 1, 2]
    }
    def Mesh "TwoSided"
    {
        bool doubleSided = true
        point3f[] points = [(0, 0, 0), (1, 0, 0), (0, 1, 0)]
        int[] faceVertexCounts = [3]
        int[] faceVertexIndices = [0, 1, 2]
        normal3f[] primvars:normals = [(0, 0, 1)] (
            interpolation = "faceVarying"
        )
        int[] primvars:normals:indices = [0, 0, 0]
    }
    def Xform "Hidden"
    {
        token visibility = "invisible"
        def Mesh "Guide"
        {
            uniform token purpose = "guide"
            point3f[] points = [(0, 0, 0), (1, 0, 0), (0, 1, 0)]
            int[] faceVertexCounts = [3]
            int[] faceVertexIndices = [0, 1, 2]
            texCoord2f[] primvars:st = [(0.25, 0.5), (1, 0), (0, 1)] (
                interpolation = "vertex"
            )
        }
    }
}
)";

// Each test gets a fresh copy of the scene, so nothing a test does to its stage or folder reaches
// another.
class ComposedMeshCompiler : public ::testing::Test {
protected:
    // A failed assertion here makes GoogleTest skip the test body, so the tests may use the stage
    // without checking it again.
    void SetUp() override {
        const fs::path file = scratch.write("scene.usda", kScene);
        stage = UsdStage::Open(file.string());
        ASSERT_TRUE(stage);
    }
    // Options default to an empty set: no face filter and no extra transform. The options point at
    // the caller's filter and matrix, so those must live until the call returns.
    std::optional<MeshGeometry> compile(const char* path, const ComposedMeshOptions& options = {}) {
        return cook_composed_mesh_geometry(stage->GetPrimAtPath(SdfPath(path)), options);
    }
    // Declared before the stage so that it is destroyed after it: members go in reverse order, and
    // the stage is released while its folder object still exists.
    ScratchFolder scratch;
    UsdStageRefPtr stage;
};

TEST_F(ComposedMeshCompiler, FansColoursAndBadIndices) {
    auto quad = compile("/Root/Quad");
    ASSERT_TRUE(quad);
    ASSERT_EQ(quad->vertices.size(), 6u);  // (0, 1, 2) and (0, 2, 3)
    // Vertex 3 opens the second triangle of the fan, which starts from corner 0 again. Vertices
    // are written out per triangle corner, not shared through an index list.
    EXPECT_EQ(quad->vertices[3].position, (std::array<float, 3>{0, 0, 0}));
    EXPECT_EQ(quad->vertices[5].position, (std::array<float, 3>{0, 1, 0}));  // in its own space
    // One colour and one opacity value cover the whole mesh; the opacity becomes the fourth
    // component.
    EXPECT_EQ(quad->vertices[0].color, (std::array<float, 4>{1, 0, 0, 0.5f}));
    // A mesh with no material bound still gets one slot, so its triangles have something to refer
    // to.
    ASSERT_EQ(quad->material_slots.size(), 1u);
    EXPECT_EQ(quad->material_slots[0].name, "Default Material");

    // The pentagon's fourth corner is bad: only its first triangle stays;
    // the two-corner face is skipped and the triangle after it is read.
    auto pentagon = compile("/Root/Pentagon");
    ASSERT_TRUE(pentagon);
    // 3 vertices from triangle (0, 1, 2) plus 3 from the last face. The other two fan triangles,
    // (0, 2, -1) and (0, -1, 4), both use the bad corner. The two-corner face still uses up its
    // indices 0 and 1; without that the last face would start two places too early.
    EXPECT_EQ(pentagon->vertices.size(), 6u);

    // The filter counts faces as they stand in faceVertexCounts, skipped ones included, so the
    // last of the three faces is 2 and not 1.
    std::unordered_set<std::uint64_t> only_last{2};
    ComposedMeshOptions filtered;
    filtered.face_filter = &only_last;
    auto last = compile("/Root/Pentagon", filtered);
    ASSERT_TRUE(last);
    // One triangle: the pentagon's good triangle is left out because face 0 is not in the filter.
    EXPECT_EQ(last->vertices.size(), 3u);
}

TEST_F(ComposedMeshCompiler, DoubleSidedIndexedNormalsAndHiddenMeshes) {
    auto two = compile("/Root/TwoSided");
    ASSERT_TRUE(two);
    // Three front vertices, then three for the back side.
    ASSERT_EQ(two->vertices.size(), 6u);
    EXPECT_EQ(two->vertices[0].normal, (std::array<float, 3>{0, 0, 1}));
    // With the winding reversed, back vertices 3, 4 and 5 repeat front vertices 2, 1 and 0. The
    // reversal makes the back triangle face the other way, and its normal has to be negated to
    // match.
    EXPECT_EQ(two->vertices[3].position, two->vertices[2].position);  // back copies in reverse order
    EXPECT_EQ(two->vertices[5].position, two->vertices[0].position);
    EXPECT_EQ(two->vertices[3].normal, (std::array<float, 3>{0, 0, -1}));

    // Neither the inherited invisibility nor the guide purpose drops a mesh under default options.
    // The path names the parent Xform, so the mesh is found by walking down from it.
    auto guide = compile("/Root/Hidden");
    ASSERT_TRUE(guide);
    EXPECT_EQ(guide->vertices.size(), 3u);
    // The texture coordinate arrives as authored; v is not flipped, which would leave 0.5
    // unchanged here but u = 0.25 shows the pair is not swapped.
    EXPECT_EQ(guide->vertices[0].uv, (std::array<float, 2>{0.25f, 0.5f}));

    // The whole subtree, relative to the root, scaled by an extra transform.
    GfMatrix4d twice(2.0);
    // GfMatrix4d(2.0) puts 2 on the whole diagonal, the homogeneous corner included. That corner
    // must go back to 1, or the matrix is no longer a plain scale by two: dividing by w = 2 would
    // cancel it.
    twice[3][3] = 1.0;
    ComposedMeshOptions scaled;
    scaled.extra_transform = &twice;
    auto all = compile("/Root", scaled);
    ASSERT_TRUE(all);
    // Quad, Pentagon, TwoSided and Guide in scene order, 21 vertices in all.
    EXPECT_EQ(all->vertices.size(), 6u + 6u + 6u + 3u);
    // The quad's second corner (1, 0, 0) doubles to x = 2. Root's own translation of 10 is left
    // out, as positions are relative to the prim that was asked for; with it x would be 12 or 22.
    EXPECT_EQ(all->vertices[1].position, (std::array<float, 3>{2, 0, 0}));

    // An invalid prim and a valid one without any mesh below it give the same empty result, with
    // no exception.
    EXPECT_FALSE(cook_composed_mesh_geometry(UsdPrim(), {}));
    const fs::path empty = scratch.write("empty.usda", "#usda 1.0\ndef Xform \"Root\"\n{\n}\n");
    UsdStageRefPtr nothing = UsdStage::Open(empty.string());
    EXPECT_FALSE(cook_composed_mesh_geometry(nothing->GetPrimAtPath(SdfPath("/Root")), {}));
}

// A two-joint arm whose root slides from x = 0 to x = 2 over one second.
// "Anim" names both joints, so it is a clip played by joint names; "Half"
// names only the root, so no clip fits and the skeleton's own animation
// plays as the "Default" clip. Both give the same palettes.
std::string skinned_scene(const std::string& animation_joints, bool mesh_joint_order = true) {
    // Time codes run at 24 per second, so keys 24 codes apart lie one second apart. The rest of
    // the text is the shared rig placed at /Rig.
    return "#usda 1.0\n(\n    timeCodesPerSecond = 24\n)\n" +
           test::skinned_rig_usda("/Rig", animation_joints, mesh_joint_order);
}

// The four cases cross the animation's joint list with the presence of the mesh's own joint order,
// as the two decide together which clip plays, if any.
TEST(ComposedMeshSkinning, SkinnedMeshesCarryJointsFramesClipsAndInfluences) {
    // Without a joint order of its own the mesh cannot be matched by joint
    // names: a clip leaves it unskinned, the skeleton's own animation not.
    const struct {
        const char* joints;
        bool mesh_joint_order;
        const char* clip;  // null: unskinned
    } cases[] = {
        {R"(["Root", "Root/Arm"])", true, "Anim"},
        {R"(["Root"])", true, "Default"},
        {R"(["Root", "Root/Arm"])", false, nullptr},
        {R"(["Root"])", false, "Default"},
    };
    for (const auto& c : cases) {
        // A folder and stage per case, since the cases all write the same file name.
        ScratchFolder scratch;
        const UsdStageRefPtr stage =
            UsdStage::Open(scratch.write("rig.usda", skinned_scene(c.joints, c.mesh_joint_order)).string());
        ASSERT_TRUE(stage);
        auto geometry = cook_composed_mesh_geometry(stage->GetPrimAtPath(SdfPath("/Rig")), ComposedMeshOptions{});
        ASSERT_TRUE(geometry);
        // The mesh itself is still cooked; only the skinning data is left empty. The loop moves on
        // here because the checks below index into joints, clips and frames.
        if (!c.clip) {
            EXPECT_TRUE(geometry->joints.empty());
            EXPECT_TRUE(geometry->animation_clips.empty());
            EXPECT_EQ(geometry->animation_duration_seconds, 0.0f);
            continue;
        }
        ASSERT_EQ(geometry->joints.size(), 2u) << c.clip;
        // Joints keep their full path as name, and the parent is an index into the same list: -1
        // for none, 0 because "Root" comes first.
        EXPECT_EQ(geometry->joints[0], (MeshSkeletonJoint{"Root", -1}));
        EXPECT_EQ(geometry->joints[1], (MeshSkeletonJoint{"Root/Arm", 0}));
        // Two keys one second apart: 31 frames at 30 per second.
        ASSERT_EQ(geometry->skinning_frames.size(), 31u) << c.clip;
        ASSERT_EQ(geometry->animation_clips.size(), 1u);
        EXPECT_EQ(geometry->animation_clips[0].name, c.clip);
        EXPECT_EQ(geometry->animation_clips[0].frame_count, 31u);
        EXPECT_FLOAT_EQ(geometry->animation_duration_seconds, 1.0f);
        EXPECT_FLOAT_EQ(geometry->animation_frames_per_second, 30.0f);
        // Row-vector matrices: the translation sits in the last row.
        for (const auto& [frame, x] : {std::pair<std::size_t, float>{0, 0.0f}, {15, 1.0f}, {30, 2.0f}}) {
            // Both joints must show the same shift, because the arm inherits the root's slide.
            // Frame 15 of 30 is half a second, so x is halfway from 0 to 2.
            for (const auto& matrix : geometry->skinning_frames[frame].joint_matrices) {
                // In sixteen numbers stored row by row, the last row starts at 12, so 12 is x and
                // 13 is y.
                EXPECT_NEAR(matrix[12], x, 1e-5f) << c.clip << " frame " << frame;
                EXPECT_NEAR(matrix[13], 0.0f, 1e-5f) << c.clip << " frame " << frame;
                EXPECT_NEAR(matrix[0], 1.0f, 1e-5f);
            }
        }
        ASSERT_EQ(geometry->vertices.size(), 3u);
        // Vertex 0 follows the root and vertex 1 the arm, so an index remapped to the wrong joint
        // would show.
        EXPECT_EQ(geometry->vertices[0].joints[0], 0u);
        EXPECT_EQ(geometry->vertices[1].joints[0], 1u);
        EXPECT_FLOAT_EQ(geometry->vertices[1].weights[0], 1.0f);
    }
}

// Two routes lead to an animation: the relationship on the skeleton and a search for SkelAnimation
// prims. Both are cut here, leaving joints and influences with nothing to play.
TEST(ComposedMeshSkinning, ASkeletonWithoutAnimationCooksUnskinned) {
    ScratchFolder scratch;
    std::string text = skinned_scene(R"(["Root", "Root/Arm"])");
    // If the rig text no longer holds these words, find returns npos and replace throws
    // std::out_of_range, so the test cannot pass on an unedited rig.
    text.replace(text.find("rel skel:animationSource"), std::string("rel skel:animationSource").size(), "rel unused");
    text.replace(text.find("def SkelAnimation \"Anim\""), std::string("def SkelAnimation \"Anim\"").size(), "def Scope \"Anim\"");
    const UsdStageRefPtr stage = UsdStage::Open(scratch.write("rig.usda", text).string());
    ASSERT_TRUE(stage);
    auto geometry = cook_composed_mesh_geometry(stage->GetPrimAtPath(SdfPath("/Rig")), ComposedMeshOptions{});
    ASSERT_TRUE(geometry);
    EXPECT_TRUE(geometry->joints.empty());
    EXPECT_TRUE(geometry->skinning_frames.empty());
    EXPECT_TRUE(geometry->animation_clips.empty());
    // The vertices are there, but the influences authored on the mesh are not carried over without
    // a palette to index.
    EXPECT_EQ(geometry->vertices[1].weights[0], 0.0f);
}

TEST(ComposedMeshSkinning, PalettesOverTheBudgetAreRefusedBeforeTheyAreBuilt) {
    // 70,000 joints sampled over 240 frames: 16.8 million matrices.
    std::string joints = "[";
    // Builds "J0", "J1" and so on, with a comma before all but the first. The names have no slash,
    // so each joint is a root and the list is valid as a hierarchy.
    for (int i = 0; i < 70000; ++i) joints += (i ? ", \"J" : "\"J") + std::to_string(i) + "\"";
    joints += "]";
    // A time code is a whole second here, so the keys at 0 and 1000 span 1000 seconds. The mesh is
    // weighted to joint 0 alone and the animation names only "J0", yet the size that counts is
    // that of the whole skeleton.
    const std::string text = R"(#usda 1.0
(
    timeCodesPerSecond = 1
)
def SkelRoot "Rig"
{
    def Skeleton "Skel" (
        prepend apiSchemas = ["SkelBindingAPI"]
    )
    {
        uniform token[] joints = )" + joints + R"(
        rel skel:animationSource = </Rig/Skel/Anim>
        def SkelAnimation "Anim"
        {
            uniform token[] joints = ["J0"]
            float3[] translations.timeSamples = { 0: [(0, 0, 0)], 1000: [(1, 0, 0)] }
        }
    }
    def Mesh "Body" (
        prepend apiSchemas = ["SkelBindingAPI"]
    )
    {
        point3f[] points = [(0, 0, 0), (1, 0, 0), (0, 1, 0)]
        int[] faceVertexCounts = [3]
        int[] faceVertexIndices = [0, 1, 2]
        int[] primvars:skel:jointIndices = [0, 0, 0] (interpolation = "vertex")
        float[] primvars:skel:jointWeights = [1, 1, 1] (interpolation = "vertex")
        rel skel:skeleton = </Rig/Skel>
    }
}
)";
    ScratchFolder scratch;
    const UsdStageRefPtr stage = UsdStage::Open(scratch.write("big.usda", text).string());
    ASSERT_TRUE(stage);
    // A plain try block, so that the message can be compared as well as the type. A std::bad_alloc
    // from really building the palettes is no std::runtime_error, so it would pass this handler
    // and fail the test.
    try {
        (void)cook_composed_mesh_geometry(stage->GetPrimAtPath(SdfPath("/Rig")), ComposedMeshOptions{});
        ADD_FAILURE() << "no exception";
    } catch (const std::runtime_error& error) {
        EXPECT_STREQ(error.what(), "composed USD mesh is too large to cook");
    }
}

// Outside any skeleton root: the mesh names its skeleton, the skeleton's
// animation is found by its name ("Animation" + the skeleton's name wins over
// a better-scoring sibling), and the mesh's joints are driven by name.
TEST(ComposedMeshSkinning, DirectBindingsPlayTheSkeletonsNamedAnimation) {
    // The two animations move along different axes, Walk by 8 in z and AnimationSkel by 3 in y, so
    // the palette tells which one was played. AnimationSkel names only "Other", a joint the
    // skeleton does not have.
    const std::string text = R"(#usda 1.0
(
    timeCodesPerSecond = 24
)
def Xform "Model"
{
    def Skeleton "Skel"
    {
        uniform token[] joints = ["Root"]
        uniform matrix4d[] bindTransforms = [((1, 0, 0, 0), (0, 1, 0, 0), (0, 0, 1, 0), (0, 0, 0, 1))]
        uniform matrix4d[] restTransforms = [((1, 0, 0, 0), (0, 1, 0, 0), (0, 0, 1, 0), (0, 0, 0, 1))]
    }
    def SkelAnimation "Walk"
    {
        uniform token[] joints = ["Root"]
        float3[] translations.timeSamples = { 0: [(0, 0, 0)], 24: [(0, 0, 8)] }
    }
    def SkelAnimation "AnimationSkel"
    {
        uniform token[] joints = ["Other"]
        float3[] translations.timeSamples = { 0: [(0, 0, 0)], 24: [(0, 3, 0)] }
    }
    def Mesh "Body" (
        prepend apiSchemas = ["SkelBindingAPI"]
    )
    {
        point3f[] points = [(0, 0, 0), (1, 0, 0), (0, 1, 0)]
        int[] faceVertexCounts = [3]
        int[] faceVertexIndices = [0, 1, 2]
        int[] primvars:skel:jointIndices = [0, 0, 0] (interpolation = "vertex")
        float[] primvars:skel:jointWeights = [1, 1, 1] (interpolation = "vertex")
        uniform token[] skel:joints = ["Root"]
        rel skel:skeleton = </Model/Skel>
    }
}
)";
    ScratchFolder scratch;
    const UsdStageRefPtr stage = UsdStage::Open(scratch.write("direct.usda", text).string());
    ASSERT_TRUE(stage);
    UsdPrim scope = stage->GetPrimAtPath(SdfPath("/Model"));
    SkelCookContext context;
    std::vector<double> samples;
    // Called directly first, because the cooked geometry does not show which animation the binding
    // itself picked.
    append_direct_usdskel_bindings(scope, context, samples);
    ASSERT_EQ(context.mesh_bindings.size(), 1u);
    ASSERT_EQ(context.mesh_bindings[0].direct_sources.size(), 1u);
    EXPECT_EQ(context.mesh_bindings[0].direct_sources[0].animation_query.GetPrim().GetName().GetString(), "AnimationSkel");

    // "Walk" is the one compatible clip; it plays on the mesh by joint names.
    auto geometry = cook_composed_mesh_geometry(scope, ComposedMeshOptions{});
    ASSERT_TRUE(geometry);
    ASSERT_EQ(geometry->animation_clips.size(), 1u);
    // The clip list is chosen by joint names, apart from the binding above, so it gives Walk
    // although the binding holds AnimationSkel.
    EXPECT_EQ(geometry->animation_clips[0].name, "Walk");
    ASSERT_EQ(geometry->skinning_frames.size(), 31u);
    // Frame 30 is time code 24, the last key; element 14 is z in the last row. The y check after
    // it shows that nothing of AnimationSkel's 3 is mixed in.
    EXPECT_NEAR(geometry->skinning_frames[30].joint_matrices[0][14], 8.0f, 1e-5f);
    EXPECT_NEAR(geometry->skinning_frames[30].joint_matrices[0][13], 0.0f, 1e-5f);
}

}  // namespace
}  // namespace tovel
