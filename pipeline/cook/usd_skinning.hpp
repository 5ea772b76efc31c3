#pragma once

// Skinning of composed USD meshes: which skeleton drives each mesh (bindings
// below skeleton roots, or a mesh's own skeleton relationship matched by
// joint names to the animated skeletons of the subtree), which animations
// play on the cook as clips, and each skinned mesh's joints, per-frame
// palettes and per-point influences. One context lives for one cook.

#include "pipeline/cook/mesh_geometry_builder.hpp"

#include "engine/core/mesh/mesh_geometry.hpp"
#include "libs/usd/usdGeom/xformable.hpp"
#include "libs/usd/usdSkel/skel.hpp"

#include <optional>
#include <string>
#include <vector>

namespace tovel {

struct SkinBindingForMesh {
    struct DirectSource {
        usd::UsdSkelSkeleton skeleton;
        usd::UsdSkelSkeletonQuery skeleton_query;
        usd::UsdSkelAnimQuery animation_query;
        usd::GfMatrix4d skeleton_to_root = usd::GfMatrix4d::Identity();
    };
    usd::UsdSkelSkeleton skeleton;
    usd::UsdSkelSkeletonQuery skeleton_query;
    usd::UsdSkelSkinningQuery skinning_query;
    usd::UsdSkelAnimQuery animation_query;
    std::vector<DirectSource> direct_sources;
    bool uses_direct_sources = false;
};

struct SkelCookContext {
    struct Clip {
        std::string name;
        usd::UsdSkelAnimQuery animation_query;
        std::vector<double> sample_times;
        float duration = 0.0f;
        float sample_rate = 0.0f;
    };
    usd::UsdSkelCache skel_cache;
    std::vector<usd::UsdSkelBinding> skel_bindings;
    std::vector<SkinBindingForMesh> mesh_bindings;
    std::vector<Clip> clips;
    std::vector<double> sample_times;
    float clip_duration = 0.0f;
    float clip_sample_rate = 0.0f;
};

// Maps coordinates of `from` into the space of `to` through their nearest
// common ancestor; identity when either is invalid.
[[nodiscard]] usd::GfMatrix4d compute_transform_between_prims(usd::UsdGeomXformCache& cache, const usd::UsdPrim& from,
                                                              const usd::UsdPrim& to);

// Where the skinning of a cook rooted at `root` searches: the nearest
// skeleton root at or above it, else `root` itself.
[[nodiscard]] usd::UsdPrim skinning_scope(const usd::UsdPrim& root);

// The bindings below every skeleton root of the scope's subtree.
void append_skeleton_root_bindings(const usd::UsdPrim& scope, SkelCookContext& io_context,
                                   std::vector<double>& io_joint_time_samples);
// Meshes bound through their skeleton relationship outside skeleton roots,
// driven by the animated skeletons of the scope whose joints they name.
void append_direct_usdskel_bindings(const usd::UsdPrim& scope, SkelCookContext& io_context,
                                    std::vector<double>& io_joint_time_samples);
// The animations of the scope (and, when `tovel:animationClips` selects any,
// of the whole stage) whose joints all match a bound skeleton.
void append_compatible_animation_clips(const usd::UsdPrim& scope, SkelCookContext& io_context);
// The cook's sample times: the first clip's, else those of the collected
// joint time samples; sets the geometry's timing when there are any.
void apply_default_skin_timing(SkelCookContext& io_context, const std::vector<double>& joint_time_samples,
                               const usd::UsdStageRefPtr& stage, MeshGeometry& io_geometry);

struct MeshSkinBinding {
    SkinBindingForMesh binding;
    usd::GfMatrix4d skeleton_to_root = usd::GfMatrix4d::Identity();
};
[[nodiscard]] std::optional<MeshSkinBinding> skin_binding_for_mesh(const usd::UsdPrim& mesh,
                                                                   const SkelCookContext& context,
                                                                   usd::UsdGeomXformCache& cache,
                                                                   const usd::UsdPrim& root,
                                                                   const usd::GfMatrix4d* root_transform);

// Appends the mesh's joints, frames and (for the first skinned mesh) clips;
// one influence per point, empty when the mesh stays unskinned. Throws the
// cook budget's text when the palettes would pass 2^24 matrices.
[[nodiscard]] std::vector<VertexSkinInfluence> append_skinning_palette_for_mesh(
    MeshGeometry& io_geometry, const SkinBindingForMesh& binding, const usd::GfMatrix4d& mesh_to_root,
    const usd::GfMatrix4d& skeleton_to_root, const SkelCookContext& context, std::size_t point_count);

}  // namespace tovel
