/*
 * Declares typed wrappers over skeleton prims and the query objects that evaluate them. A typical
 * path is to find a UsdSkelRoot, let UsdSkelCache compute the bindings under it, get a skeleton
 * query for each binding's skeleton, and read influences from its skinning targets. Skeleton
 * queries give matrices in the skeleton's joint order and animation queries in the animation's,
 * with UsdSkelAnimMapper as the bridge. Schema wrappers keep a prim only if its type matches, so
 * test them before use.
 */
#pragma once

// UsdSkel: skeleton roots, skeletons, animations, bindings, and the queries
// that turn them into joint transforms and skinning influences. Joint
// transforms are row-vector matrices; a skeleton-space transform is the
// joint's local transform times its parent's skeleton-space one.

#include <map>
#include <vector>

#include "libs/usd/usdGeom/primvars.hpp"
#include "libs/usd/usdGeom/xformable.hpp"

namespace tovel::usd {

class UsdSkelRoot : public UsdGeomXformable {
public:
    UsdSkelRoot() = default;
    // A prim of another type is ignored and prim_ stays empty. Find relies on this to test each
    // ancestor.
    explicit UsdSkelRoot(const UsdPrim& prim) {
        if (prim_is_a(prim, "SkelRoot")) prim_ = prim;
    }
    static UsdSkelRoot Define(const UsdStageRefPtr& stage, const SdfPath& path) {
        return UsdSkelRoot(stage->DefinePrim(path, TfToken("SkelRoot")));
    }
    // The nearest SkelRoot at or above `prim`.
    static UsdSkelRoot Find(const UsdPrim& prim);
};

class UsdSkelSkeleton : public UsdGeomXformable {
public:
    UsdSkelSkeleton() = default;
    // Same rule as UsdSkelRoot: only a Skeleton prim is kept, so a binding whose target has
    // another type counts as no skeleton.
    explicit UsdSkelSkeleton(const UsdPrim& prim) {
        if (prim_is_a(prim, "Skeleton")) prim_ = prim;
    }
    static UsdSkelSkeleton Define(const UsdStageRefPtr& stage, const SdfPath& path) {
        return UsdSkelSkeleton(stage->DefinePrim(path, TfToken("Skeleton")));
    }
    UsdAttribute GetJointsAttr() const { return attr("joints"); }
    UsdAttribute GetJointNamesAttr() const { return attr("jointNames"); }
    UsdAttribute GetBindTransformsAttr() const { return attr("bindTransforms"); }
    UsdAttribute GetRestTransformsAttr() const { return attr("restTransforms"); }
};

class UsdSkelAnimation : public UsdSchemaBase {
public:
    UsdSkelAnimation() = default;
    explicit UsdSkelAnimation(const UsdPrim& prim) : UsdSchemaBase(prim_is_a(prim, "SkelAnimation") ? prim : UsdPrim()) {}
    static UsdSkelAnimation Define(const UsdStageRefPtr& stage, const SdfPath& path) {
        return UsdSkelAnimation(stage->DefinePrim(path, TfToken("SkelAnimation")));
    }
    // The joint order the translations, rotations and scales follow. It may differ from the
    // skeleton's, so match joints by name.
    UsdAttribute GetJointsAttr() const { return attr("joints"); }
    UsdAttribute GetTranslationsAttr() const { return attr("translations"); }
    UsdAttribute GetRotationsAttr() const { return attr("rotations"); }
    UsdAttribute GetScalesAttr() const { return attr("scales"); }
    UsdAttribute GetBlendShapesAttr() const { return attr("blendShapes"); }
    UsdAttribute GetBlendShapeWeightsAttr() const { return attr("blendShapeWeights"); }
};

// Works on any prim, with no type check. The attribute getters look at this prim alone, whereas
// GetSkeleton and GetAnimationSource also climb to its ancestors.
class UsdSkelBindingAPI : public UsdSchemaBase {
public:
    using UsdSchemaBase::UsdSchemaBase;
    UsdRelationship GetSkeletonRel() const { return prim_.GetRelationship(TfToken("skel:skeleton")); }
    UsdRelationship GetAnimationSourceRel() const { return prim_.GetRelationship(TfToken("skel:animationSource")); }
    UsdAttribute GetJointsAttr() const { return attr("skel:joints"); }
    UsdAttribute GetSkinningMethodAttr() const { return attr("skel:skinningMethod"); }
    UsdAttribute GetGeomBindTransformAttr() const { return attr("primvars:skel:geomBindTransform"); }
    UsdAttribute GetBlendShapesAttr() const { return attr("skel:blendShapes"); }
    UsdGeomPrimvar GetJointIndicesPrimvar() const { return UsdGeomPrimvar(attr("primvars:skel:jointIndices")); }
    UsdGeomPrimvar GetJointWeightsPrimvar() const { return UsdGeomPrimvar(attr("primvars:skel:jointWeights")); }
    // The skeleton bound here or on the nearest ancestor.
    bool GetSkeleton(UsdSkelSkeleton* skeleton) const;
    // The animation bound here or on the nearest ancestor.
    bool GetAnimationSource(UsdPrim* prim) const;
};

// The parent of each joint (-1 for a root), from the joints' paths.
class UsdSkelTopology {
public:
    UsdSkelTopology() = default;
    explicit UsdSkelTopology(const VtArray<TfToken>& joints);
    const std::vector<int>& GetParentIndices() const { return parents_; }
    std::size_t GetNumJoints() const { return parents_.size(); }
    // The index is not range-checked: joint must be below GetNumJoints().
    int GetParent(std::size_t joint) const { return parents_[joint]; }
    // Every parent comes before its children.
    bool Validate(std::string* reason = nullptr) const;

private:
    // One entry per joint, in joint order. The constructor fills it whatever the order, so call
    // Validate before relying on parents coming first.
    std::vector<int> parents_;
};

// Moves per-joint values from one joint order to another.
class UsdSkelAnimMapper {
public:
    UsdSkelAnimMapper() = default;
    UsdSkelAnimMapper(const VtArray<TfToken>& sourceOrder, const VtArray<TfToken>& targetOrder);
    // True when both orders have the same length and each joint keeps its index; for A, B against
    // B, A it is false.
    bool IsIdentity() const { return identity_; }
    // True when no target joint was found in the source, in which case RemapTransforms copies
    // nothing.
    bool IsNull() const { return null_; }
    // Targets without a source keep what `target` held (identity when it
    // had to grow).
    bool RemapTransforms(const VtArray<GfMatrix4d>& source, VtArray<GfMatrix4d>* target) const;

private:
    // Indexed by target joint and holding the source index, or -1 where the source lacks that
    // joint.
    std::vector<int> source_of_target_;
    bool identity_ = true;
    bool null_ = false;
};

// Entry i of each array belongs to joint i, so all three must have the same length.
bool UsdSkelMakeTransforms(const VtArray<GfVec3f>& translations, const VtArray<GfQuatf>& rotations,
                           const VtArray<GfVec3h>& scales, VtArray<GfMatrix4d>* xforms);
bool UsdSkelDecomposeTransforms(const VtArray<GfMatrix4d>& xforms, VtArray<GfVec3f>* translations,
                                VtArray<GfQuatf>* rotations, VtArray<GfVec3h>* scales);
// Both arrays follow the topology's joint order. Returns false, leaving the output alone, when the
// count differs from the topology's or a joint precedes its parent. A null rootXform leaves the
// roots at their local transforms.
bool UsdSkelConcatJointTransforms(const UsdSkelTopology& topology, const VtArray<GfMatrix4d>& jointLocalXforms,
                                  VtArray<GfMatrix4d>* jointSkelXforms, const GfMatrix4d* rootXform = nullptr);

// Evaluates one animation without knowing any skeleton. Pair its matrices with GetJointOrder() to
// find out which joint each belongs to.
class UsdSkelAnimQuery {
public:
    UsdSkelAnimQuery() = default;
    explicit UsdSkelAnimQuery(const UsdSkelAnimation& anim) : anim_(anim) {}
    explicit operator bool() const { return bool(anim_); }
    bool IsValid() const { return bool(anim_); }
    const UsdPrim& GetPrim() const { return anim_.GetPrim(); }
    VtArray<TfToken> GetJointOrder() const;
    bool ComputeJointLocalTransforms(VtArray<GfMatrix4d>* xforms, UsdTimeCode time = UsdTimeCode::Default()) const;
    // The union of the translation, rotation and scale sample times.
    bool GetJointTransformTimeSamples(std::vector<double>* times) const;
    // Judges by the number of sample times and not by their values, so equal samples at two times
    // still count as varying.
    bool JointTransformsMightBeTimeVarying() const;

private:
    UsdSkelAnimation anim_;
};

// Takes the joint list and topology once, at construction, but reads transforms on each call.
// After the skeleton's joints are edited, build a new query; edited transforms are picked up as
// they are.
class UsdSkelSkeletonQuery {
public:
    UsdSkelSkeletonQuery() = default;
    UsdSkelSkeletonQuery(const UsdSkelSkeleton& skel, const UsdSkelAnimQuery& anim);
    explicit operator bool() const { return IsValid(); }
    // Checks the joint order again on each call, which costs one pass over the joints.
    bool IsValid() const { return bool(skel_) && topology_.Validate(); }
    const UsdPrim& GetPrim() const { return skel_.GetPrim(); }
    const UsdSkelSkeleton& GetSkeleton() const { return skel_; }
    const UsdSkelAnimQuery& GetAnimQuery() const { return anim_; }
    const UsdSkelTopology& GetTopology() const { return topology_; }
    const VtArray<TfToken>& GetJointOrder() const { return joints_; }
    // The animation's transforms where it has the joint, else the rest transforms.
    bool ComputeJointLocalTransforms(VtArray<GfMatrix4d>* xforms, UsdTimeCode time = UsdTimeCode::Default(),
                                     bool atRest = false) const;
    // Local transforms multiplied down the hierarchy, with no root transform applied, so the
    // results are in skeleton space.
    bool ComputeJointSkelTransforms(VtArray<GfMatrix4d>* xforms, UsdTimeCode time = UsdTimeCode::Default(),
                                    bool atRest = false) const;
    bool GetJointWorldBindTransforms(VtArray<GfMatrix4d>* xforms) const;

private:
    UsdSkelSkeleton skel_;
    UsdSkelAnimQuery anim_;
    UsdSkelTopology topology_;
    // Fixes the order of the matrices the Compute methods return; topology_ is built from it, so
    // the two must change together.
    VtArray<TfToken> joints_;
};

// Reads how one prim is deformed. Building a query does not check that the prim is skinnable;
// HasJointInfluences and HasBlendShapes tell.
class UsdSkelSkinningQuery {
public:
    UsdSkelSkinningQuery() = default;
    explicit UsdSkelSkinningQuery(const UsdPrim& prim);
    explicit operator bool() const { return bool(prim_); }
    const UsdPrim& GetPrim() const { return prim_; }
    bool HasJointInfluences() const;
    bool HasBlendShapes() const;
    int GetNumInfluencesPerComponent() const;
    TfToken GetInterpolation() const;
    // A constant binding has one set of influences for the whole prim, so all points move
    // together.
    bool IsRigidlyDeformed() const { return GetInterpolation() == "constant"; }
    TfToken GetSkinningMethod() const;
    // skel:joints when authored (a subset order of the skeleton's joints).
    bool GetJointOrder(VtArray<TfToken>* jointOrder) const;
    // Returns the arrays flat: with GetNumInfluencesPerComponent() equal to 4, component c owns
    // entries 4c to 4c + 3. False when either is unreadable or their sizes differ.
    bool ComputeJointInfluences(VtArray<int>* indices, VtArray<float>* weights,
                                UsdTimeCode time = UsdTimeCode::Default()) const;
    // Influences per point; a rigid binding's one set is repeated `numPoints` times.
    bool ComputeVaryingJointInfluences(std::size_t numPoints, VtArray<int>* indices, VtArray<float>* weights,
                                       UsdTimeCode time = UsdTimeCode::Default()) const;
    GfMatrix4d GetGeomBindTransform(UsdTimeCode time = UsdTimeCode::Default()) const;

private:
    UsdPrim prim_;
};

// One skeleton with the prims it deforms. It owns its list of queries, so it does not depend on
// the cache that made it.
class UsdSkelBinding {
public:
    UsdSkelBinding() = default;
    UsdSkelBinding(const UsdSkelSkeleton& skel, std::vector<UsdSkelSkinningQuery> targets)
        : skel_(skel), targets_(std::move(targets)) {}
    const UsdSkelSkeleton& GetSkeleton() const { return skel_; }
    const std::vector<UsdSkelSkinningQuery>& GetSkinningTargets() const { return targets_; }

private:
    UsdSkelSkeleton skel_;
    std::vector<UsdSkelSkinningQuery> targets_;
};

// Holds no data: queries are built on request, so edits to the stage show up in the next one and
// there is nothing for Clear to drop. Populate just reports whether the root is valid.
class UsdSkelCache {
public:
    bool Populate(const UsdSkelRoot& root, Usd_PrimFlagsPredicate predicate = UsdPrimDefaultPredicate);
    UsdSkelSkeletonQuery GetSkelQuery(const UsdSkelSkeleton& skel) const;
    UsdSkelAnimQuery GetAnimQuery(const UsdSkelAnimation& anim) const { return UsdSkelAnimQuery(anim); }
    UsdSkelSkinningQuery GetSkinningQuery(const UsdPrim& prim) const { return UsdSkelSkinningQuery(prim); }
    // Skinnable prims under `root`, grouped by the skeleton they bind to.
    bool ComputeSkelBindings(const UsdSkelRoot& root, std::vector<UsdSkelBinding>* bindings,
                             Usd_PrimFlagsPredicate predicate = UsdPrimDefaultPredicate) const;
    void Clear() {}
};

}  // namespace tovel::usd
