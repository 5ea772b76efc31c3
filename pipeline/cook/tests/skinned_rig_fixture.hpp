#pragma once

// A skeleton root holding a two-joint skeleton, its animation (the root
// joint moves from x 0 to 2 over one second at 24 frames a second) and a
// triangle skinned to it, for the tests that cook, key or patch a skinned
// mesh.

#include <string>

namespace tovel::test {

// The skeleton root as USD text, at `path` (its name the path's last
// element): its skeleton at `path`/Skel, the animation at `path`/Skel/Anim
// naming `animation_joints`, the mesh at `path`/Body, which names its own
// joint order when `mesh_joint_order` holds. The root and the mesh each
// have a translation of their own, at the origin.
inline std::string skinned_rig_usda(const std::string& path,
                                    const std::string& animation_joints = R"(["Root", "Root/Arm"])",
                                    bool mesh_joint_order = true) {
    const std::string name = path.substr(path.rfind('/') + 1);
    return R"(
def SkelRoot ")" + name + R"("
{
    double3 xformOp:translate = (0, 0, 0)
    uniform token[] xformOpOrder = ["xformOp:translate"]
    def Skeleton "Skel" (
        prepend apiSchemas = ["SkelBindingAPI"]
    )
    {
        uniform token[] joints = ["Root", "Root/Arm"]
        uniform matrix4d[] bindTransforms = [((1, 0, 0, 0), (0, 1, 0, 0), (0, 0, 1, 0), (0, 0, 0, 1)), ((1, 0, 0, 0), (0, 1, 0, 0), (0, 0, 1, 0), (0, 1, 0, 1))]
        uniform matrix4d[] restTransforms = [((1, 0, 0, 0), (0, 1, 0, 0), (0, 0, 1, 0), (0, 0, 0, 1)), ((1, 0, 0, 0), (0, 1, 0, 0), (0, 0, 1, 0), (0, 1, 0, 1))]
        rel skel:animationSource = <)" + path + R"(/Skel/Anim>
        def SkelAnimation "Anim"
        {
            uniform token[] joints = )" + animation_joints + R"(
            float3[] translations.timeSamples = {
                0: [(0, 0, 0), (0, 1, 0)],
                24: [(2, 0, 0), (0, 1, 0)],
            }
            quatf[] rotations = [(1, 0, 0, 0), (1, 0, 0, 0)]
            half3[] scales = [(1, 1, 1), (1, 1, 1)]
        }
    }
    def Mesh "Body" (
        prepend apiSchemas = ["SkelBindingAPI"]
    )
    {
        double3 xformOp:translate = (0, 0, 0)
        uniform token[] xformOpOrder = ["xformOp:translate"]
        point3f[] points = [(0, 0, 0), (1, 0, 0), (0, 1, 0)]
        int[] faceVertexCounts = [3]
        int[] faceVertexIndices = [0, 1, 2]
        int[] primvars:skel:jointIndices = [0, 1, 1] (
            elementSize = 1
            interpolation = "vertex"
        )
        float[] primvars:skel:jointWeights = [1, 1, 1] (
            elementSize = 1
            interpolation = "vertex"
        )
)" + (mesh_joint_order ? "        uniform token[] skel:joints = [\"Root\", \"Root/Arm\"]\n" : "") +
           R"(        rel skel:skeleton = <)" + path + R"(/Skel>
    }
}
)";
}

}  // namespace tovel::test
