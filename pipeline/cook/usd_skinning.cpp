/*
 * Collects skeleton bindings and animation clips from a USD scope, then bakes them into per-frame
 * joint matrices and per-vertex influences. The two binding collectors come first, because
 * append_compatible_animation_clips keeps only clips that fit their skeletons, and
 * apply_default_skin_timing then draws on those clips or on the gathered sample times. These steps
 * share a SkelCookContext. For a mesh, skin_binding_for_mesh finds the binding and
 * append_skinning_palette_for_mesh adds its joints and matrices to the shared MeshGeometry. Matrix
 * products read left to right, the leftmost transform being applied first.
 */
#include "pipeline/cook/usd_skinning.hpp"

#include "pipeline/cook/mesh_cook_budget.hpp"
#include "pipeline/cook/skin_rules.hpp"
#include "pipeline/prim/animation_selection.hpp"
#include "pipeline/prim/ascii_case.hpp"

#include "engine/core/ids/animation_clip_id.hpp"
#include "libs/usd/gf/transform_math.hpp"
#include "libs/usd/usd/prim_range.hpp"
#include "libs/usd/usdGeom/mesh.hpp"

#include <algorithm>
#include <cmath>
#include <limits>
#include <set>
#include <stdexcept>

namespace tovel {
using namespace usd;

namespace {

using Frames = std::vector<std::vector<std::array<float, 16>>>;

std::vector<std::string> names_of(const VtArray<TfToken>& tokens) {
    std::vector<std::string> names;
    names.reserve(tokens.size());
    for (const TfToken& token : tokens) names.push_back(token.GetString());
    return names;
}

// A missing or unreadable attribute counts as an empty joint list, so callers need no separate
// failure path.
VtArray<TfToken> joints_attr(const UsdAttribute& attribute) {
    VtArray<TfToken> joints;
    if (!attribute || !attribute.Get(&joints)) joints.clear();
    return joints;
}

// Samples are appended as they come, neither sorted nor stripped of duplicates;
// make_animation_sample_times receives the raw list later.
void append_time_samples(const UsdSkelAnimQuery& query, std::vector<double>& io_samples) {
    std::vector<double> times;
    if (query && query.GetJointTransformTimeSamples(&times)) io_samples.insert(io_samples.end(), times.begin(), times.end());
}

double stage_time_codes_per_second(const UsdStageRefPtr& stage, double fallback) {
    return stage ? stage->GetTimeCodesPerSecond() : fallback;
}

// A matrix that cannot be inverted, such as one with zero scale, becomes identity, so callers
// carry on instead of failing.
GfMatrix4d inverse_or_identity(const GfMatrix4d& m) { return GfInverse(m).value_or(GfMatrix4d::Identity()); }

std::array<float, 16> float_matrix(const GfMatrix4d& m) {
    std::array<float, 16> out{};
    for (std::size_t i = 0; i < 16; ++i) out[i] = static_cast<float>(m.data()[i]);
    return out;
}

// The animation a skeleton plays: the sibling named "Animation" + its name,
// else the best-scoring animation of the scope with enough matching joints.
UsdSkelAnimation animation_for_skeleton(const UsdPrim& scope, const UsdSkelSkeleton& skeleton) {
    const UsdPrim skeleton_prim = skeleton.GetPrim();
    const std::string named = "Animation" + skeleton_prim.GetName().GetString();
    const std::vector<std::string> skeleton_joints = names_of(joints_attr(skeleton.GetJointsAttr()));
    UsdSkelAnimation best;
    // Starting below 0 lets an animation with a score of 0 become the first candidate. Later ones
    // need a strictly higher score, so ties keep the earlier prim.
    std::int64_t best_score = -1;
    std::uint32_t best_matches = 0;
    for (const UsdPrim& prim : UsdPrimRange(scope)) {
        if (!prim || !prim.IsActive()) continue;
        const UsdSkelAnimation animation(prim);
        if (!animation) continue;
        const bool same_parent = prim.GetParent() == skeleton_prim.GetParent();
        // A match by parent and name ends the search at once, without comparing joints.
        if (same_parent && prim.GetName().GetString() == named) return animation;
        const std::vector<std::string> animation_joints = names_of(joints_attr(animation.GetJointsAttr()));
        const std::int64_t score = skeleton_animation_score(skeleton_joints, animation_joints, same_parent);
        if (score > best_score) {
            best_score = score;
            best = animation;
            best_matches = count_matching_joint_names(skeleton_joints, animation_joints);
        }
    }
    // The match threshold is tested on the best scorer alone; if that falls short, the skeleton
    // gets no animation.
    if (best && best_matches >= required_joint_name_matches(skeleton_joints.size())) return best;
    return {};
}

// One frame per time code of a binding played by joint names through its
// direct sources; none when a step fails.
std::optional<std::vector<std::array<float, 16>>> name_matched_palette(const SkinBindingForMesh& binding, double time,
                                                                        const GfMatrix4d& root_to_mesh) {
    // Matching goes by the mesh's own joint names, so a mesh without a joint order cannot be
    // played this way.
    VtArray<TfToken> mesh_tokens;
    if (!binding.skinning_query.GetJointOrder(&mesh_tokens) || mesh_tokens.empty()) return std::nullopt;
    const std::vector<std::string> mesh_joints = names_of(mesh_tokens);
    std::vector<GfMatrix4d> palette(mesh_joints.size(), GfMatrix4d::Identity());
    std::vector<std::int32_t> best(mesh_joints.size(), -1);
    bool any = false;
    for (const SkinBindingForMesh::DirectSource& source : binding.direct_sources) {
        if (!source.animation_query) continue;
        const UsdSkelSkeletonQuery& query = source.skeleton_query;
        const std::vector<std::string> skeleton_joints = names_of(query.GetJointOrder());
        VtArray<GfMatrix4d> rest_local;
        // The rest pose is the base: a joint or component that the animation does not drive keeps
        // its rest value. A source whose rest pose cannot be read is skipped, and the others may
        // still supply the frame.
        if (!query.ComputeJointLocalTransforms(&rest_local, UsdTimeCode::Default(), true) ||
            rest_local.size() != skeleton_joints.size())
            continue;
        VtArray<GfVec3f> translations;
        VtArray<GfQuatf> rotations;
        VtArray<GfVec3h> scales;
        // Split into parts because an animation may author only some of them, for instance
        // rotations without translations.
        if (!UsdSkelDecomposeTransforms(rest_local, &translations, &rotations, &scales)) continue;
        const UsdSkelAnimation animation(source.animation_query.GetPrim());
        VtArray<GfVec3f> animated_translations;
        VtArray<GfQuatf> animated_rotations;
        VtArray<GfVec3h> animated_scales;
        (void)animation.GetTranslationsAttr().Get(&animated_translations, UsdTimeCode(time));
        (void)animation.GetRotationsAttr().Get(&animated_rotations, UsdTimeCode(time));
        (void)animation.GetScalesAttr().Get(&animated_scales, UsdTimeCode(time));
        // With no part authored at this time, the source has nothing to play and is skipped.
        if (animated_translations.empty() && animated_rotations.empty() && animated_scales.empty()) continue;
        const std::vector<std::string> animation_joints = names_of(source.animation_query.GetJointOrder());
        for (std::size_t i = 0; i < animation_joints.size(); ++i) {
            // Only a positive score selects a joint, and the first of equal scores wins. `target`
            // starts one past the end to mean that nothing was found.
            std::int32_t best_score = 0;
            std::size_t target = skeleton_joints.size();
            for (std::size_t j = 0; j < skeleton_joints.size(); ++j) {
                const std::int32_t score = joint_name_match_score(skeleton_joints[j], animation_joints[i]);
                if (score > best_score) {
                    best_score = score;
                    target = j;
                }
            }
            if (target == skeleton_joints.size()) continue;
            // Each part has its own length check, so an array shorter than the joint list leaves
            // the remaining joints at rest.
            if (i < animated_translations.size()) translations[target] = animated_translations[i];
            if (i < animated_rotations.size()) {
                const GfQuatf& q = animated_rotations[i];
                const double length = GfLength(q);
                // Normalising a quaternion of almost no length would divide by nearly zero, so
                // that case and non-finite values become no rotation.
                rotations[target] = std::isfinite(length) && length >= 1e-6 ? GfNormalize(q) : GfQuatf::GetIdentity();
            }
            if (i < animated_scales.size()) scales[target] = animated_scales[i];
        }
        VtArray<GfMatrix4d> local, animated, rest;
        // Local transforms are chained through the skeleton's parents into skeleton space, the
        // same space as `rest`, so the two can be combined below.
        if (!UsdSkelMakeTransforms(translations, rotations, scales, &local) ||
            !UsdSkelConcatJointTransforms(query.GetTopology(), local, &animated) ||
            !query.ComputeJointSkelTransforms(&rest, UsdTimeCode::Default(), true) || rest.size() != animated.size())
            continue;
        const std::size_t count = std::min(skeleton_joints.size(), animated.size());
        for (std::size_t j = 0; j < count; ++j) {
            // Undoes the rest pose and then applies the animated one. A joint whose animated
            // transform equals its rest transform gives identity and leaves its vertices in place.
            const GfMatrix4d skinning = inverse_or_identity(rest[j]) * animated[j];
            // The geometry's points are in root space, so they go to mesh space, through the
            // skinning and back to root space by this source's own transform.
            const GfMatrix4d matrix = root_to_mesh * skinning * source.skeleton_to_root;
            for (std::size_t m = 0; m < mesh_joints.size(); ++m) {
                const std::int32_t score = joint_name_match_score(mesh_joints[m], skeleton_joints[j]);
                // Scores are compared across all sources, so a later skeleton replaces an earlier
                // one only with a strictly better name match.
                if (score > best[m]) {
                    best[m] = score;
                    palette[m] = matrix;
                    any = true;
                }
            }
        }
    }
    if (!any) return std::nullopt;
    std::vector<std::array<float, 16>> frame;
    for (const GfMatrix4d& m : palette) frame.push_back(float_matrix(m));
    return frame;
}

// A skeleton-root binding played through its skeleton's own animation.
std::optional<std::vector<std::array<float, 16>>> skeleton_palette(const SkinBindingForMesh& binding, double time,
                                                                    const GfMatrix4d& root_to_mesh,
                                                                    const GfMatrix4d& skeleton_to_root) {
    const UsdSkelSkeletonQuery& query = binding.skeleton_query;
    VtArray<GfMatrix4d> skel, bind;
    if (!query.ComputeJointSkelTransforms(&skel, UsdTimeCode(time)) || !query.GetJointWorldBindTransforms(&bind) ||
        bind.size() != skel.size())
        return std::nullopt;
    VtArray<GfMatrix4d> transforms(skel.size());
    // Inverse bind times the pose at `time`: a point is taken into the joint's bind frame and then
    // moved with the joint.
    for (std::size_t j = 0; j < skel.size(); ++j) transforms[j] = inverse_or_identity(bind[j]) * skel[j];
    VtArray<TfToken> mesh_order;
    // Influence indices count in the mesh's own joint order when it has one, so the palette is
    // rearranged to match. Otherwise it stays in skeleton order.
    if (binding.skinning_query.GetJointOrder(&mesh_order) && !mesh_order.empty()) {
        VtArray<GfMatrix4d> mapped;
        if (!UsdSkelAnimMapper(query.GetJointOrder(), mesh_order).RemapTransforms(transforms, &mapped)) return std::nullopt;
        transforms = std::move(mapped);
    }
    if (transforms.empty()) return std::nullopt;
    // Takes mesh points to the space where the bind pose was made, so it has to act before the
    // joint transforms.
    const GfMatrix4d geom_bind = binding.skinning_query.GetGeomBindTransform(UsdTimeCode(time));
    std::vector<std::array<float, 16>> frame;
    for (const GfMatrix4d& transform : transforms)
        frame.push_back(float_matrix(root_to_mesh * geom_bind * transform * skeleton_to_root));
    return frame;
}

// Builds one palette per sample time, all or nothing. A failed time or a changed joint count
// rejects the whole set, because clips address frames by position and expect every one to be
// filled. `skeleton_to_root` serves only the skeleton path; direct sources carry their own.
std::optional<Frames> build_frames(const SkinBindingForMesh& binding, const std::vector<double>& times,
                                   const GfMatrix4d& mesh_to_root, const GfMatrix4d& skeleton_to_root) {
    const GfMatrix4d root_to_mesh = inverse_or_identity(mesh_to_root);
    Frames frames;
    for (const double time : times) {
        auto frame = binding.uses_direct_sources ? name_matched_palette(binding, time, root_to_mesh)
                                                 : skeleton_palette(binding, time, root_to_mesh, skeleton_to_root);
        if (!frame || (!frames.empty() && frame->size() != frames.front().size())) return std::nullopt;
        frames.push_back(std::move(*frame));
    }
    return frames;
}

}  // namespace

// Goes through the nearest common ancestor: for /A/B/C to /A/D that is /A, and the result is C
// relative to A times the inverse of D relative to A. A missing prim or no shared ancestor gives
// identity.
GfMatrix4d compute_transform_between_prims(UsdGeomXformCache& cache, const UsdPrim& from, const UsdPrim& to) {
    if (!from || !to) return GfMatrix4d::Identity();
    UsdPrim ancestor = from;
    while (ancestor && !to.GetPath().HasPrefix(ancestor.GetPath())) ancestor = ancestor.GetParent();
    if (!ancestor) return GfMatrix4d::Identity();
    const auto relative = [&](const UsdPrim& prim) {
        // The ancestor needs no transform to itself, which also makes the result identity when
        // both prims are the same.
        if (prim == ancestor) return GfMatrix4d::Identity();
        bool resets = false;
        return cache.ComputeRelativeTransform(prim, ancestor, &resets);
    };
    return relative(from) * inverse_or_identity(relative(to));
}

// Returns the nearest skeleton root at or above `root`, or `root` itself when there is none. The
// walk stops before the stage's absolute root.
UsdPrim skinning_scope(const UsdPrim& root) {
    for (UsdPrim walk = root; walk && !walk.GetPath().IsAbsoluteRootPath(); walk = walk.GetParent()) {
        if (UsdSkelRoot(walk)) return walk;
    }
    return root;
}

void append_skeleton_root_bindings(const UsdPrim& scope, SkelCookContext& io_context,
                                   std::vector<double>& io_joint_time_samples) {
    // The same predicate goes to the traversal, Populate and ComputeSkelBindings. The cache has to
    // be populated under the predicate it is later asked with, or bindings inside instances could
    // be missed.
    const auto predicate = UsdTraverseInstanceProxies(UsdPrimDefaultPredicate);
    for (const UsdPrim& prim : UsdPrimRange(scope, predicate)) {
        const UsdSkelRoot root(prim);
        if (!prim || !root) continue;
        io_context.skel_cache.Populate(root, predicate);
        std::vector<UsdSkelBinding> bindings;
        (void)io_context.skel_cache.ComputeSkelBindings(root, &bindings, predicate);
        for (UsdSkelBinding& binding : bindings) {
            const UsdSkelSkeletonQuery query = io_context.skel_cache.GetSkelQuery(binding.GetSkeleton());
            if (query && query.GetAnimQuery()) append_time_samples(query.GetAnimQuery(), io_joint_time_samples);
            // The binding is kept even when it has no animation of its own, since its skeleton can
            // still be a target for clips.
            io_context.skel_bindings.push_back(std::move(binding));
        }
    }
}

// Works in two passes: the first lists each active skeleton that has an animation, the second
// attaches those sources to meshes that name a skeleton. Sources must be complete before any mesh
// is matched, because a mesh can draw on several skeletons.
void append_direct_usdskel_bindings(const UsdPrim& scope, SkelCookContext& io_context,
                                    std::vector<double>& io_joint_time_samples) {
    if (!scope || !scope.GetStage()) return;
    UsdGeomXformCache cache;
    std::vector<SkinBindingForMesh::DirectSource> sources;
    for (const UsdPrim& prim : UsdPrimRange(scope)) {
        if (!prim || !prim.IsActive()) continue;
        const UsdSkelSkeleton skeleton(prim);
        if (!skeleton) continue;
        const UsdSkelSkeletonQuery query = io_context.skel_cache.GetSkelQuery(skeleton);
        if (!query) continue;
        const UsdSkelAnimation animation = animation_for_skeleton(scope, skeleton);
        if (!animation) continue;
        const UsdSkelAnimQuery animation_query = io_context.skel_cache.GetAnimQuery(animation);
        if (!animation_query) continue;
        append_time_samples(animation_query, io_joint_time_samples);
        // The transform runs from the skeleton to `scope`, and is stored per source because each
        // skeleton may sit elsewhere.
        sources.push_back({skeleton, query, animation_query, compute_transform_between_prims(cache, prim, scope)});
    }
    if (sources.empty()) return;
    for (const UsdPrim& prim : UsdPrimRange(scope)) {
        if (!prim || !prim.IsActive() || !UsdGeomMesh(prim)) continue;
        SdfPathVector targets;
        const UsdRelationship relationship = UsdSkelBindingAPI(prim).GetSkeletonRel();
        // Only the relationship's first target is used; a mesh without one is passed over.
        if (!relationship || !relationship.GetTargets(&targets) || targets.empty()) continue;
        const UsdSkelSkeleton skeleton(prim.GetStage()->GetPrimAtPath(targets.front()));
        if (!skeleton) continue;
        const UsdSkelSkeletonQuery query = io_context.skel_cache.GetSkelQuery(skeleton);
        if (!query) continue;
        const UsdSkelSkinningQuery skinning = io_context.skel_cache.GetSkinningQuery(prim);
        if (!skinning || !skinning.GetPrim()) continue;
        VtArray<TfToken> own_order;
        // Uses the mesh's own joint order, or the bound skeleton's when the mesh has none.
        const std::vector<std::string> mesh_joints = names_of(
            skinning.GetJointOrder(&own_order) && !own_order.empty() ? own_order : query.GetJointOrder());
        SkinBindingForMesh binding{skeleton, query, skinning, {}, {}, true};
        for (const SkinBindingForMesh::DirectSource& source : sources) {
            const std::vector<std::string> source_joints = names_of(source.skeleton_query.GetJointOrder());
            // The bound skeleton counts as a source whatever its names are; any other needs enough
            // matching joints, measured against that source's own joint count.
            const bool same = source.skeleton.GetPrim().GetPath() == skeleton.GetPrim().GetPath();
            const bool matched = !mesh_joints.empty() && !source_joints.empty() &&
                                 count_matching_joint_names(mesh_joints, source_joints) >=
                                     required_joint_name_matches(source_joints.size());
            if (same || matched) binding.direct_sources.push_back(source);
        }
        // A mesh with no usable source gets no entry, so skin_binding_for_mesh will not find it
        // here.
        if (!binding.direct_sources.empty()) io_context.mesh_bindings.push_back(std::move(binding));
    }
}

// Gathers clips in two passes, first from the scope without a filter and then from the whole stage
// through the inherited library selection. It has to run after the binding collectors, because the
// joint lists of their skeletons decide which clips fit.
void append_compatible_animation_clips(const UsdPrim& scope, SkelCookContext& io_context) {
    std::vector<std::vector<std::string>> targets;
    const auto add_target = [&](const UsdSkelSkeletonQuery& query) {
        if (query && !query.GetJointOrder().empty()) targets.push_back(names_of(query.GetJointOrder()));
    };
    for (const UsdSkelBinding& binding : io_context.skel_bindings)
        add_target(io_context.skel_cache.GetSkelQuery(binding.GetSkeleton()));
    for (const SkinBindingForMesh& binding : io_context.mesh_bindings) {
        add_target(binding.skeleton_query);
        for (const auto& source : binding.direct_sources) add_target(source.skeleton_query);
    }
    if (targets.empty() || !scope.GetStage()) return;
    const AnimationLibrarySelection selection = inherited_animation_library_selection(scope);
    // The floor keeps a zero or negative rate out of the timing calculations.
    const double tcps = std::max(scope.GetStage()->GetTimeCodesPerSecond(), 0.001);
    std::set<std::string> visited, taken;
    const auto visit = [&](const UsdPrim& prim, bool selective) {
        if (!prim || !prim.IsActive()) return;
        // Marked as visited before any other test, so a prim seen in the scope pass is not
        // considered again in the stage pass, even if it was turned down.
        if (!visited.insert(prim.GetPath().GetString()).second) return;
        const UsdSkelAnimation animation(prim);
        if (!animation) return;
        std::string name;
        if (!prim.GetAttribute(TfToken("quillfen:clipName")).Get(&name) || name.empty()) name = prim.GetName().GetString();
        const std::string key = ascii_lowercase(name);
        // The lookup uses the lowercase key, so selection.names has to hold lowercase names to
        // match.
        if (selective && !selection.all_clips && !selection.names.contains(key)) return;
        const UsdSkelAnimQuery query = io_context.skel_cache.GetAnimQuery(animation);
        if (!query) return;
        const std::vector<std::string> joints = names_of(query.GetJointOrder());
        // A clip must cover a skeleton completely: equal joint counts and a match for every joint.
        // An animation of 30 joints does not fit a skeleton of 31.
        const auto target = std::find_if(targets.begin(), targets.end(), [&](const std::vector<std::string>& t) {
            return t.size() == joints.size() && count_matching_joint_names(t, joints) == joints.size();
        });
        if (target == targets.end()) return;
        std::vector<double> times;
        if (!query.GetJointTransformTimeSamples(&times)) return;
        std::vector<double> samples = make_animation_sample_times(std::move(times), tcps);
        // The order of these tests matters: the name is claimed last, so an animation with fewer
        // than two samples does not block a later one of the same name. Names differing only in
        // case collide, and the first wins.
        if (samples.size() < 2 || key.empty() || !taken.insert(key).second) return;
        const AnimationClipTiming timing = animation_clip_timing(samples, tcps);
        if (timing.duration > 0.0f)
            io_context.clips.push_back({name, query, std::move(samples), timing.duration, timing.sample_rate});
    };
    // Scope clips come first, so they win name clashes over library clips and supply the default
    // timing when there are any.
    for (const UsdPrim& prim : UsdPrimRange(scope, UsdTraverseInstanceProxies(UsdPrimDefaultPredicate))) visit(prim, false);
    if (selection.all_clips || !selection.names.empty()) {
        for (const UsdPrim& prim : UsdPrimRange(scope.GetStage()->GetPseudoRoot())) visit(prim, true);
    }
}

void apply_default_skin_timing(SkelCookContext& io_context, const std::vector<double>& joint_time_samples,
                               const UsdStageRefPtr& stage, MeshGeometry& io_geometry) {
    // The first clip sets the default timing; the loose joint samples count only when there are no
    // clips.
    if (!io_context.clips.empty()) {
        const SkelCookContext::Clip& first = io_context.clips.front();
        io_context.sample_times = first.sample_times;
        io_context.clip_duration = first.duration;
        io_context.clip_sample_rate = first.sample_rate;
    } else if (!joint_time_samples.empty()) {
        const double tcps = stage_time_codes_per_second(stage, 24.0);
        io_context.sample_times = make_animation_sample_times(joint_time_samples, tcps);
        // A single sample still gives one pose to bake, but no time span, so duration and rate
        // keep the values already in the context.
        if (io_context.sample_times.size() >= 2) {
            const AnimationClipTiming timing = animation_clip_timing(io_context.sample_times, tcps);
            io_context.clip_duration = timing.duration;
            io_context.clip_sample_rate = timing.sample_rate;
        }
    }
    // Without samples there is nothing to animate, and the geometry's timing is left untouched.
    if (io_context.sample_times.empty()) return;
    io_geometry.animation_duration_seconds = io_context.clip_duration;
    io_geometry.animation_frames_per_second = io_context.clip_sample_rate;
}

std::optional<MeshSkinBinding> skin_binding_for_mesh(const UsdPrim& mesh, const SkelCookContext& context,
                                                     UsdGeomXformCache& cache, const UsdPrim& root,
                                                     const GfMatrix4d* root_transform) {
    std::optional<SkinBindingForMesh> found;
    // Skeleton-root bindings take precedence; the direct mesh bindings are searched only if none
    // of these targets the mesh.
    for (const UsdSkelBinding& binding : context.skel_bindings) {
        const UsdSkelSkeletonQuery query = context.skel_cache.GetSkelQuery(binding.GetSkeleton());
        if (!query) continue;
        for (const UsdSkelSkinningQuery& target : binding.GetSkinningTargets()) {
            if (target.GetPrim() != mesh) continue;
            found = SkinBindingForMesh{binding.GetSkeleton(), query, target, query.GetAnimQuery(), {}, false};
            break;
        }
        if (found) break;
    }
    if (!found) {
        for (const SkinBindingForMesh& binding : context.mesh_bindings) {
            if (binding.skinning_query.GetPrim() == mesh) {
                found = binding;
                break;
            }
        }
    }
    if (!found) return std::nullopt;
    MeshSkinBinding result{std::move(*found), compute_transform_between_prims(cache, found->skeleton.GetPrim(), root)};
    // The extra transform acts after the move to root space. It goes onto the direct sources as
    // well, because name matching reads their transforms instead of result.skeleton_to_root.
    if (root_transform) {
        result.skeleton_to_root = result.skeleton_to_root * *root_transform;
        for (auto& source : result.binding.direct_sources) source.skeleton_to_root = source.skeleton_to_root * *root_transform;
    }
    return result;
}

// Adds one mesh's joints, matrices and influences to geometry shared by several meshes. The first
// mesh to get here fixes the clip list and frame count, and later ones must fit it. An empty
// result means that the mesh gets no skinning, while exceeding the matrix budget throws.
std::vector<VertexSkinInfluence> append_skinning_palette_for_mesh(MeshGeometry& io_geometry,
                                                                  const SkinBindingForMesh& binding,
                                                                  const GfMatrix4d& mesh_to_root,
                                                                  const GfMatrix4d& skeleton_to_root,
                                                                  const SkelCookContext& context,
                                                                  std::size_t point_count) {
    if (context.sample_times.empty()) return {};
    // The palettes are checked against the cook budget before any is built:
    // a skeleton of many joints sampled over many frames is refused up front.
    {
        VtArray<TfToken> order;
        const std::size_t joints = binding.skinning_query.GetJointOrder(&order) && !order.empty()
                                       ? order.size()
                                       : binding.skeleton_query.GetJointOrder().size();
        std::size_t frames = context.sample_times.size();
        // Counts the samples of all clips, an upper bound because clips that fail to build are
        // dropped later.
        if (!context.clips.empty()) {
            frames = 0;
            for (const SkelCookContext::Clip& clip : context.clips) frames += clip.sample_times.size();
        }
        frames = std::max(frames, io_geometry.skinning_frames.size());
        // Each frame holds a matrix for every joint of every mesh so far, hence the earlier joints
        // in the sum. With 60 present, 40 new and 300 frames, that is 100 * 300 = 30000 matrices.
        if ((io_geometry.joints.size() + joints) * frames > kMeshCookMaxSkinningMatrices)
            throw std::runtime_error(kComposedMeshTooLarge);
    }
    // Read before anything is added, because the steps below append clips and would change the
    // answer.
    const bool had_clips = !io_geometry.animation_clips.empty();
    std::vector<std::pair<const SkelCookContext::Clip*, Frames>> kept;
    Frames default_frames;
    if (context.clips.empty()) {
        auto frames = build_frames(binding, context.sample_times, mesh_to_root, skeleton_to_root);
        if (!frames) return {};
        if (!had_clips) {
            io_geometry.animation_clips.push_back({"Default", make_animation_clip_id("Default"), 0,
                                                   static_cast<std::uint32_t>(context.sample_times.size()),
                                                   context.clip_duration, context.clip_sample_rate});
        }
        kept.emplace_back(nullptr, std::move(*frames));
    } else {
        for (const SkelCookContext::Clip& clip : context.clips) {
            const std::uint64_t id = make_animation_clip_id(clip.name);
            // A clip that the first mesh could not play has no frame range, so later meshes skip
            // it too.
            if (had_clips && std::none_of(io_geometry.animation_clips.begin(), io_geometry.animation_clips.end(),
                                          [&](const MeshAnimationClip& c) { return c.clip_id == id; }))
                continue;
            SkinBindingForMesh copy = binding;
            // Clips are always played by joint name, even for a skeleton-root binding, because a
            // clip may come from an animation made for another skeleton. The copy leaves the
            // caller's binding unchanged.
            copy.uses_direct_sources = true;
            if (copy.direct_sources.empty()) {
                copy.direct_sources.push_back({binding.skeleton, binding.skeleton_query, clip.animation_query, skeleton_to_root});
            } else {
                for (auto& source : copy.direct_sources) source.animation_query = clip.animation_query;
            }
            auto frames = build_frames(copy, clip.sample_times, mesh_to_root, skeleton_to_root);
            if (!frames) {
                // For a later mesh the frame ranges are already fixed, so a clip it cannot fill
                // fails the whole mesh. The first mesh simply leaves that clip out.
                if (had_clips) return {};
                continue;
            }
            kept.emplace_back(&clip, std::move(*frames));
        }
        if (kept.empty()) return {};
        if (!had_clips) {
            // Clips lie end to end in one frame list: with 30 and 45 samples, they start at frames
            // 0 and 30.
            std::uint32_t first = 0;
            for (const auto& [clip, frames] : kept) {
                const auto count = static_cast<std::uint32_t>(clip->sample_times.size());
                io_geometry.animation_clips.push_back(
                    {clip->name, make_animation_clip_id(clip->name), first, count, clip->duration, clip->sample_rate});
                first += count;
            }
        }
    }
    if (!had_clips) {
        std::size_t total = 0;
        for (const MeshAnimationClip& clip : io_geometry.animation_clips) total += clip.frame_count;
        io_geometry.skinning_frames.resize(total);
    }
    // `kept` and the clip list are paired by index further down, so their counts must agree. The
    // other tests make sure that a first frame with joints exists to take the size from.
    if (kept.size() != io_geometry.animation_clips.size() || kept.front().second.empty() ||
        kept.front().second.front().empty())
        return {};
    const std::size_t n = kept.front().second.front().size();
    // Joints of earlier meshes stay in front, so this mesh's joint i becomes base + i in the
    // parents, matrices and influences.
    const std::size_t base = io_geometry.joints.size();
    // Influences store joint indices in 32 bits.
    if (base + n >= (std::uint64_t{1} << 32)) return {};

    // Joints: names from the mesh's own order, else the skeleton's; parents
    // by path prefix among this mesh's joints, else by the skeleton topology.
    VtArray<TfToken> own_order;
    const std::vector<std::string> names =
        names_of(binding.skinning_query.GetJointOrder(&own_order) && !own_order.empty() ? own_order
                                                                                         : binding.skeleton_query.GetJointOrder());
    const std::vector<std::string> skeleton_names = names_of(binding.skeleton_query.GetJointOrder());
    // Returns list.size() when the name is absent, which the callers detect with their range
    // checks.
    const auto index_of = [](const std::vector<std::string>& list, const std::string& name) {
        return static_cast<std::size_t>(std::find(list.begin(), list.end(), name) - list.begin());
    };
    for (std::size_t i = 0; i < n; ++i) {
        MeshSkeletonJoint joint{i < names.size() ? names[i] : "Joint", -1};
        const std::size_t slash = joint.name.rfind('/');
        // For "Hips/Spine/Chest" the parent is "Hips/Spine". A slash in first place leaves no
        // parent name, so it is ignored.
        if (slash != std::string::npos && slash > 0) {
            const std::size_t parent = index_of(names, joint.name.substr(0, slash));
            if (parent < names.size() && parent < n) joint.parent = static_cast<std::int32_t>(base + parent);
        }
        // Reached when the name holds no usable path or its parent is not in this mesh's list. The
        // skeleton's parent is taken if the mesh uses it too; otherwise the joint stays a root
        // with -1.
        if (joint.parent < 0) {
            const std::size_t in_skeleton = index_of(skeleton_names, joint.name);
            const auto& topology = binding.skeleton_query.GetTopology();
            if (in_skeleton < topology.GetNumJoints() && topology.GetParent(in_skeleton) >= 0) {
                const std::size_t parent =
                    index_of(names, skeleton_names[static_cast<std::size_t>(topology.GetParent(in_skeleton))]);
                if (parent < names.size() && parent < n) joint.parent = static_cast<std::int32_t>(base + parent);
            }
        }
        io_geometry.joints.push_back(std::move(joint));
    }
    for (std::size_t k = 0; k < kept.size(); ++k) {
        const MeshAnimationClip& clip = io_geometry.animation_clips[k];
        const Frames& frames = kept[k].second;
        // Every clip has to fill its range exactly, and each frame must carry n matrices, or the
        // joint numbering would no longer line up with the matrices.
        if (frames.size() != clip.frame_count) return {};
        for (const auto& frame : frames)
            if (frame.size() != n) return {};
        for (std::size_t i = 0; i < frames.size(); ++i) {
            // Appended behind the matrices of earlier meshes, in the same order as the joints, so
            // one index serves both lists.
            auto& matrices = io_geometry.skinning_frames[clip.first_frame + i].joint_matrices;
            matrices.insert(matrices.end(), frames[i].begin(), frames[i].end());
        }
    }

    VtArray<int> indices;
    VtArray<float> weights;
    const int per_point = binding.skinning_query.GetNumInfluencesPerComponent();
    // The arrays are flat, with per_point entries for each vertex: with 4 per point, vertex 2 owns
    // entries 8 to 11. Arrays too short for all points are refused before any indexing.
    if (!binding.skinning_query.ComputeVaryingJointInfluences(point_count, &indices, &weights) ||
        indices.size() != weights.size() || per_point <= 0 ||
        indices.size() < point_count * static_cast<std::size_t>(per_point))
        return {};
    std::vector<VertexSkinInfluence> influences(point_count);
    for (std::size_t p = 0; p < point_count; ++p) {
        for (int k = 0; k < per_point; ++k) {
            const std::size_t at = p * static_cast<std::size_t>(per_point) + static_cast<std::size_t>(k);
            const int joint = indices[at];
            const float weight = weights[at];
            // The negated comparison also drops NaN weights. Joint indices are still local to this
            // mesh here, so they are checked against n.
            if (joint < 0 || !(weight > 0.0f) || static_cast<std::size_t>(joint) >= n) continue;
            // From here on the index is global: with a base of 40, local joint 3 is stored as 43.
            add_skin_influence(influences[p], static_cast<std::uint32_t>(base + static_cast<std::size_t>(joint)), weight);
        }
        // Done once all entries of the vertex are in, because dropped entries can leave weights
        // that no longer sum to 1.
        normalize_skin_influence(influences[p]);
    }
    return influences;
}

}  // namespace tovel
