#pragma once

#include "engine/core/ids/stable_id.hpp"

#include <array>
#include <cstdint>
#include <string>
#include <vector>

namespace tovel {

// The cooked form of one mesh asset: vertices, triangle indices, bounds, an
// optional skeleton with baked per-frame joint matrices and named clips,
// material slots, submeshes and an optional surface topology. Stored as the
// "MGRF" payload (mesh_geometry_payload.hpp) and the input of the GPU mesh
// artifact (gpu_mesh_artifact.hpp).

struct MeshVertex {
    std::array<float, 3> position{0.0f, 0.0f, 0.0f};
    std::array<float, 3> normal{0.0f, 1.0f, 0.0f};
    std::array<float, 4> color{1.0f, 1.0f, 1.0f, 1.0f};
    std::array<float, 2> uv{0.0f, 0.0f};
    // XYZ direction; W is the handedness, +1 or -1.
    std::array<float, 4> tangent{1.0f, 0.0f, 0.0f, 1.0f};
    std::array<std::uint32_t, 4> joints{0, 0, 0, 0};
    std::array<float, 4> weights{0.0f, 0.0f, 0.0f, 0.0f};

    friend bool operator==(const MeshVertex&, const MeshVertex&) = default;
};

struct MeshSkeletonJoint {
    std::string name;
    std::int32_t parent = -1;  // -1 for a root

    friend bool operator==(const MeshSkeletonJoint&, const MeshSkeletonJoint&) = default;
};

// One baked animation frame: a 4x4 matrix per joint, sixteen floats in memory order.
struct MeshSkinningFrame {
    std::vector<std::array<float, 16>> joint_matrices;

    friend bool operator==(const MeshSkinningFrame&, const MeshSkinningFrame&) = default;
};

struct MeshAnimationClip {
    std::string name;                // not empty
    std::uint64_t clip_id = 0;       // make_animation_clip_id(name); not 0
    std::uint32_t first_frame = 0;   // index of the first skinning frame
    std::uint32_t frame_count = 0;   // at least 1
    float duration_seconds = 0.0f;   // finite, not negative
    float frames_per_second = 0.0f;  // finite, above 0

    friend bool operator==(const MeshAnimationClip&, const MeshAnimationClip&) = default;
};

struct MeshMaterialSlot {
    std::string name;
    StableAssetId material_id;  // 0 when unbound
    std::string material_path;

    friend bool operator==(const MeshMaterialSlot&, const MeshMaterialSlot&) = default;
};

struct MeshSubmesh {
    std::uint32_t first_index = 0;
    std::uint32_t index_count = 0;
    std::uint32_t material_slot = 0;  // index into the material slots

    friend bool operator==(const MeshSubmesh&, const MeshSubmesh&) = default;
};

inline constexpr std::uint32_t invalid_surface_index = 0xFFFFFFFFu;

struct TriangleAdjacency {
    // Per edge: the triangle across it, or invalid_surface_index.
    std::array<std::uint32_t, 3> neighbor{invalid_surface_index, invalid_surface_index, invalid_surface_index};
    // Per edge: which edge of the neighbour is shared, 255 when none.
    std::array<std::uint8_t, 3> neighbor_edge{255, 255, 255};
    // Per edge flag bits; 16 marks an edge of a degenerate triangle.
    std::array<std::uint8_t, 3> edge_flags{0, 0, 0};

    friend bool operator==(const TriangleAdjacency&, const TriangleAdjacency&) = default;
};

// One node of the patch hierarchy; node 0 is the root.
struct SurfacePatchNode {
    std::uint32_t parent = invalid_surface_index;
    std::uint32_t first_child = 0;
    std::uint32_t child_count = 0;
    std::uint32_t first_triangle = 0;  // offset into patch_triangles
    std::uint32_t triangle_count = 0;
    float area = 0.0f;
    float radius = 0.0f;            // largest centroid distance of a triangle
    float max_normal_angle = 0.0f;  // radians
    std::array<float, 3> centroid{0.0f, 0.0f, 0.0f};
    std::array<float, 3> normal{0.0f, 1.0f, 0.0f};

    friend bool operator==(const SurfacePatchNode&, const SurfacePatchNode&) = default;
};

struct MeshSurfaceTopology {
    std::uint32_t version = 1;
    std::vector<TriangleAdjacency> adjacency;     // one per triangle, or none
    std::vector<SurfacePatchNode> patches;
    std::vector<std::uint32_t> patch_triangles;   // triangle indices grouped by patch
    std::vector<std::uint32_t> triangle_patches;  // per triangle, the patch node holding it

    friend bool operator==(const MeshSurfaceTopology&, const MeshSurfaceTopology&) = default;
};

struct MeshGeometry {
    std::vector<MeshVertex> vertices;
    // A triangle list; empty means the vertices form the triangles in order.
    std::vector<std::uint32_t> indices;
    std::array<float, 3> bounds_center{0.0f, 0.0f, 0.0f};
    std::array<float, 3> bounds_dimensions{0.0f, 0.0f, 0.0f};  // full size per axis, never negative
    std::vector<MeshSkeletonJoint> joints;
    float animation_duration_seconds = 0.0f;
    float animation_frames_per_second = 0.0f;
    std::vector<MeshSkinningFrame> skinning_frames;
    std::vector<MeshAnimationClip> animation_clips;
    std::vector<MeshMaterialSlot> material_slots;
    std::vector<MeshSubmesh> submeshes;
    MeshSurfaceTopology surface_topology;

    // Index count / 3, or vertex count / 3 without indices.
    [[nodiscard]] std::uint64_t triangle_count() const {
        return (indices.empty() ? vertices.size() : indices.size()) / 3;
    }

    friend bool operator==(const MeshGeometry&, const MeshGeometry&) = default;
};

}  // namespace tovel
