// UsdSkel: joint topology, transform concatenation, joint-order mapping and
// a skeleton posed by its animation.

#include <gtest/gtest.h>

#include <cmath>
#include <vector>

#include "libs/usd/gf/transform_math.hpp"
#include "libs/usd/tests/temp_dir.hpp"
#include "libs/usd/usdSkel/skel.hpp"

namespace tovel::usd {
namespace {

TEST(Skel, TopologyConcatenationAndMapping) {
    // Parents are derived from the joint paths: hip/knee/foot sits at index 2 and its parent
    // hip/knee at index 1. The roots hip and arm get -1.
    VtArray<TfToken> joints{TfToken("hip"), TfToken("hip/knee"), TfToken("hip/knee/foot"), TfToken("arm")};
    UsdSkelTopology topology(joints);
    EXPECT_EQ(topology.GetParentIndices(), (std::vector<int>{-1, 0, 1, -1}));
    EXPECT_TRUE(topology.Validate());
    // A joint listed before its parent makes the topology invalid, even though the parent is
    // present further on.
    EXPECT_FALSE(UsdSkelTopology(VtArray<TfToken>{TfToken("a/b"), TfToken("a")}).Validate());

    // Matrices act on row vectors, so the translation sits in the last row and [3][0] is the x
    // offset.
    auto translate = [](double x) { return GfMatrix4dFromTranslate(GfVec3d(x, 0, 0)); };
    // Distinct powers of two make each sum tell which joints went into it; leaving out the knee,
    // say, would give the foot 5 instead of 7.
    VtArray<GfMatrix4d> local{translate(1), translate(2), translate(4), translate(8)}, skel;
    ASSERT_TRUE(UsdSkelConcatJointTransforms(topology, local, &skel));
    EXPECT_EQ(skel[2][3][0], 7);  // 4 + 2 + 1
    // arm has no parent, so its local transform is already the final one.
    EXPECT_EQ(skel[3][3][0], 8);

    // The source order differs from the target's and covers only part of it: source 0 goes to
    // target 3, source 1 to target 0, and the knee and foot have no source.
    UsdSkelAnimMapper mapper(VtArray<TfToken>{TfToken("arm"), TfToken("hip")}, joints);
    // Sized and filled with identities beforehand, so that an entry the mapper leaves alone can be
    // recognised by its offset of 0.
    VtArray<GfMatrix4d> target(4, GfMatrix4d(1.0));
    mapper.RemapTransforms(VtArray<GfMatrix4d>{translate(30), translate(10)}, &target);
    EXPECT_EQ(target[0][3][0], 10);
    EXPECT_EQ(target[1][3][0], 0);  // no source: unchanged
    EXPECT_EQ(target[3][3][0], 30);

    VtArray<GfVec3f> t{GfVec3f(1, 2, 3)};
    // The real part comes first, so this is the identity rotation and the scale stays readable on
    // the matrix diagonal.
    VtArray<GfQuatf> r{GfQuatf(1, 0, 0, 0)};
    VtArray<GfVec3h> s{GfVec3h(GfHalf(2.0f), GfHalf(2.0f), GfHalf(2.0f))};
    VtArray<GfMatrix4d> made;
    ASSERT_TRUE(UsdSkelMakeTransforms(t, r, s, &made));
    EXPECT_EQ(made[0][0][0], 2);
    EXPECT_EQ(made[0][3][2], 3);
    // The three arrays must have equal lengths; one translation and one rotation with no scale is
    // refused.
    EXPECT_FALSE(UsdSkelMakeTransforms(t, r, VtArray<GfVec3h>{}, &made));
}

TEST(Skel, ASkeletonIsPosedByItsInheritedAnimationSource) {
    test::TempDir dir;
    // The animation source is set on Root rather than on the skeleton, so it has to be inherited.
    // The animation lists only a/b, which leaves joint a to its rest transform.
    auto stage = UsdStage::Open(dir.write("root.usda", R"(#usda 1.0
def SkelRoot "Root" (prepend apiSchemas = ["SkelBindingAPI"]) {
    rel skel:animationSource = </Root/Skel/Anim>
    def Skeleton "Skel" {
        uniform token[] joints = ["a", "a/b"]
        uniform matrix4d[] restTransforms = [((1,0,0,0),(0,1,0,0),(0,0,1,0),(0,0,0,1)), ((1,0,0,0),(0,1,0,0),(0,0,1,0),(0,1,0,1))]
        uniform matrix4d[] bindTransforms = [((1,0,0,0),(0,1,0,0),(0,0,1,0),(0,0,0,1)), ((1,0,0,0),(0,1,0,0),(0,0,1,0),(0,1,0,1))]
        def SkelAnimation "Anim" {
            uniform token[] joints = ["a/b"]
            float3[] translations.timeSamples = { 0: [(0, 2, 0)], 10: [(0, 4, 0)] }
            quatf[] rotations = [(1, 0, 0, 0)]
            half3[] scales = [(1, 1, 1)]
        }
    }
    def Mesh "Body" (prepend apiSchemas = ["SkelBindingAPI"]) {
        rel skel:skeleton = </Root/Skel>
        int[] primvars:skel:jointIndices = [0, 1] (interpolation = "constant" elementSize = 2)
        float[] primvars:skel:jointWeights = [0.5, 0.5] (interpolation = "constant" elementSize = 2)
    }
})"));
    ASSERT_TRUE(stage);
    UsdSkelRoot root(stage->GetPrimAtPath(SdfPath("/Root")));
    UsdSkelCache cache;
    ASSERT_TRUE(cache.Populate(root));
    std::vector<UsdSkelBinding> bindings;
    ASSERT_TRUE(cache.ComputeSkelBindings(root, &bindings));
    ASSERT_EQ(bindings.size(), 1u);
    ASSERT_EQ(bindings[0].GetSkinningTargets().size(), 1u);
    const UsdSkelSkinningQuery& skinning = bindings[0].GetSkinningTargets()[0];
    // Both influence arrays have constant interpolation, so a single set of two joints moves the
    // whole mesh.
    EXPECT_TRUE(skinning.IsRigidlyDeformed());
    EXPECT_EQ(skinning.GetNumInfluencesPerComponent(), 2);
    VtArray<int> indices;
    VtArray<float> weights;
    // The constant pair is repeated for each of the 3 points, giving 3 * 2 = 6 entries.
    ASSERT_TRUE(skinning.ComputeVaryingJointInfluences(3, &indices, &weights));
    EXPECT_EQ(indices.size(), 6u);

    UsdSkelSkeletonQuery query = cache.GetSkelQuery(bindings[0].GetSkeleton());
    ASSERT_TRUE(query.IsValid());
    VtArray<GfMatrix4d> xforms;
    // At time 5 the translation lies midway between 2 at time 0 and 4 at time 10. Joint a rests at
    // the identity, so it adds nothing and a/b ends at 3.
    ASSERT_TRUE(query.ComputeJointSkelTransforms(&xforms, 5.0));
    EXPECT_NEAR(xforms[1][3][1], 3.0, 1e-6);  // the animated joint, halfway between samples
    // The last argument asks for the rest pose, so the time is of no effect and a/b shows the 1
    // from restTransforms.
    ASSERT_TRUE(query.ComputeJointLocalTransforms(&xforms, 5.0, true));
    EXPECT_EQ(xforms[1][3][1], 1.0);  // at rest
}

// The joint transforms' times are the union of the three attributes' times,
// ordered as samples are: a NaN time in one of them (which a file may hold)
// must not swallow the others'.
TEST(Skel, JointTransformTimesJoinEveryAttributesTimes) {
    test::TempDir dir;
    // The samples are chosen to be awkward: rotations lists 10 before 0, scales shares the 10, and
    // the only time of translations is NaN.
    auto stage = UsdStage::Open(dir.write("root.usda", R"(#usda 1.0
def SkelAnimation "Anim" {
    uniform token[] joints = ["a"]
    float3[] translations.timeSamples = { nan: [(0, 0, 0)] }
    quatf[] rotations.timeSamples = { 10: [(1, 0, 0, 0)], 0: [(1, 0, 0, 0)] }
    half3[] scales.timeSamples = { 5: [(1, 1, 1)], 10: [(1, 1, 1)] }
})"));
    ASSERT_TRUE(stage);
    UsdSkelAnimQuery query(UsdSkelAnimation(stage->GetPrimAtPath(SdfPath("/Anim"))));
    std::vector<double> times;
    ASSERT_TRUE(query.GetJointTransformTimeSamples(&times));
    // Joining {nan}, {0, 10} and {5, 10} gives 0, 5, 10 and NaN: the shared 10 counts once, and
    // NaN sorts after the numbers.
    ASSERT_EQ(times.size(), 4u);
    EXPECT_EQ(times[0], 0);
    EXPECT_EQ(times[1], 5);
    EXPECT_EQ(times[2], 10);
    // NaN compares unequal even to itself, so EXPECT_EQ could not be used.
    EXPECT_TRUE(std::isnan(times[3]));
}

// A mesh deformed by blend shapes only, with no joint influences, is still
// a skinning target of the skeleton it binds.
TEST(Skel, ABlendShapeOnlyMeshIsBoundToItsSkeleton) {
    test::TempDir dir;
    // Both meshes inherit the skeleton from Root and apply the binding schema. They differ in that
    // Shaped has blend shapes, while Unskinned has neither shapes nor joint influences.
    auto stage = UsdStage::Open(dir.write("root.usda", R"(#usda 1.0
def SkelRoot "Root" (prepend apiSchemas = ["SkelBindingAPI"]) {
    rel skel:skeleton = </Root/Skel>
    def Skeleton "Skel" { uniform token[] joints = ["a"] }
    def Mesh "Shaped" (prepend apiSchemas = ["SkelBindingAPI"]) {
        point3f[] points = [(0, 0, 0), (1, 0, 0), (0, 1, 0)]
        uniform token[] skel:blendShapes = ["smile"]
        rel skel:blendShapeTargets = </Root/Shaped/smile>
        def BlendShape "smile" {
            uniform vector3f[] offsets = [(0, 1, 0)]
            uniform vector3f[] normalOffsets = [(0, 0, 1)]
            uniform int[] pointIndices = [1]
        }
    }
    def Mesh "Unskinned" (prepend apiSchemas = ["SkelBindingAPI"]) {
        point3f[] points = [(0, 0, 0)]
    }
}
)"));
    ASSERT_TRUE(stage);
    UsdSkelCache cache;
    UsdSkelRoot root(stage->GetPrimAtPath(SdfPath("/Root")));
    std::vector<UsdSkelBinding> bindings;
    // Populate is not called on the cache here, and the bindings must be found all the same.
    ASSERT_TRUE(cache.ComputeSkelBindings(root, &bindings));
    ASSERT_EQ(bindings.size(), 1u);
    EXPECT_EQ(bindings[0].GetSkeleton().GetPath(), SdfPath("/Root/Skel"));
    // Only Shaped may be listed; an inherited skeleton alone does not make Unskinned a target.
    ASSERT_EQ(bindings[0].GetSkinningTargets().size(), 1u);
    const UsdSkelSkinningQuery& target = bindings[0].GetSkinningTargets()[0];
    EXPECT_EQ(target.GetPrim().GetPath(), SdfPath("/Root/Shaped"));
    EXPECT_TRUE(target.HasBlendShapes());
    EXPECT_FALSE(target.HasJointInfluences());
}

}  // namespace
}  // namespace tovel::usd
