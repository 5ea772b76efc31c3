/*
 * Turns skeleton, animation and binding attributes into joint matrices and per-point influences.
 * UsdSkelCache walks a skeleton root, groups skinnable prims by the skeleton they inherit, and
 * pairs a skeleton with its animation. The skeleton query starts from the rest pose, overlays
 * animated matrices by joint name through UsdSkelAnimMapper, then multiplies down the hierarchy
 * held by UsdSkelTopology. That last step needs parents listed before children, which Validate
 * checks. Skinning queries keep just their prim and read its attributes again on each call.
 */
#include "libs/usd/usdSkel/skel.hpp"

#include <algorithm>
#include <set>
#include <unordered_map>

#include "libs/usd/gf/transform.hpp"
#include "libs/usd/gf/transform_math.hpp"
#include "libs/usd/sdf/time_sample_map.hpp"
#include "libs/usd/usd/prim_range.hpp"

namespace tovel::usd {

// Gives an empty root when the walk reaches the pseudo-root without a match.
UsdSkelRoot UsdSkelRoot::Find(const UsdPrim& prim) {
    for (UsdPrim p = prim; p && !p.IsPseudoRoot(); p = p.GetParent())
        if (UsdSkelRoot root{p}) return root;
    return {};
}

namespace {
// Only the first target counts. An invalid relationship or an empty target list gives an invalid
// prim.
UsdPrim first_target(const UsdRelationship& rel) {
    if (!rel) return {};
    SdfPathVector targets;
    rel.GetTargets(&targets);
    if (targets.empty()) return {};
    return rel.GetStage()->GetPrimAtPath(targets.front());
}
}  // namespace

namespace {
// The first target of relationship `name` on `prim` or its nearest ancestor that authors one.
UsdPrim inherited_target(const UsdPrim& prim, const char* name) {
    for (UsdPrim p = prim; p && !p.IsPseudoRoot(); p = p.GetParent()) {
        UsdRelationship rel = p.GetRelationship(TfToken(name));
        // The nearest authored relationship settles the search even if its target leads to no
        // prim, so a binding on a prim hides those of its ancestors.
        if (rel && rel.HasAuthoredTargets()) return first_target(rel);
    }
    return {};
}
}  // namespace

// The output is overwritten on failure too. A target that is not a Skeleton prim also gives false,
// because the UsdSkelSkeleton constructor drops it.
bool UsdSkelBindingAPI::GetSkeleton(UsdSkelSkeleton* skeleton) const {
    *skeleton = UsdSkelSkeleton(inherited_target(prim_, "skel:skeleton"));
    return bool(*skeleton);
}

bool UsdSkelBindingAPI::GetAnimationSource(UsdPrim* prim) const {
    *prim = inherited_target(prim_, "skel:animationSource");
    return bool(*prim);
}

// Indexes all paths first, then looks up parents, so a parent is found even when listed after its
// child; Validate judges the order later. The joints "Hips", "Hips/Spine/Chest" give parents -1,
// 0, because the unlisted "Hips/Spine" is stepped over.
UsdSkelTopology::UsdSkelTopology(const VtArray<TfToken>& joints) {
    std::unordered_map<SdfPath, int, SdfPathHash> index;
    std::vector<SdfPath> paths;
    for (std::size_t i = 0; i < joints.size(); ++i) {
        paths.emplace_back(joints[i].GetString());
        // emplace keeps the first index when a path is repeated. An empty path stays out of the
        // map but keeps its slot in paths, so both arrays still line up with joints.
        if (!paths.back().IsEmpty()) index.emplace(paths.back(), int(i));
    }
    parents_.assign(joints.size(), -1);
    for (std::size_t i = 0; i < joints.size(); ++i) {
        if (paths[i].IsEmpty()) continue;
        // The nearest listed ancestor is the parent.
        for (SdfPath p = paths[i].GetParentPath(); !p.IsEmpty() && p.GetPathElementCount() > 0; p = p.GetParentPath()) {
            auto it = index.find(p);
            if (it != index.end()) {
                parents_[i] = it->second;
                break;
            }
            // A one-element path is the top of the joint hierarchy, so there is no ancestor left
            // to try.
            if (p.GetPathElementCount() <= 1) break;
        }
    }
}

// Parents {-1, 0, 1} pass; {1, -1} fails at joint 0, whose parent is joint 1. Roots pass since -1
// is below every index, and the equality case refuses a joint that is its own parent.
bool UsdSkelTopology::Validate(std::string* reason) const {
    for (std::size_t i = 0; i < parents_.size(); ++i)
        if (parents_[i] >= int(i)) {
            if (reason) *reason = "joint " + std::to_string(i) + " comes before its parent";
            return false;
        }
    return true;
}

// Records, for each target slot, the source index with the same name. Source A, B, C and target C,
// A, D give {2, 0, -1}: neither identity nor null, as two names match but not in place. A repeated
// source name resolves to its first index.
UsdSkelAnimMapper::UsdSkelAnimMapper(const VtArray<TfToken>& sourceOrder, const VtArray<TfToken>& targetOrder) {
    std::unordered_map<TfToken, int, TfTokenHash> source;
    for (std::size_t i = 0; i < sourceOrder.size(); ++i) source.emplace(sourceOrder[i], int(i));
    identity_ = sourceOrder.size() == targetOrder.size();
    null_ = true;
    for (std::size_t i = 0; i < targetOrder.size(); ++i) {
        auto it = source.find(targetOrder[i]);
        int s = it == source.end() ? -1 : it->second;
        source_of_target_.push_back(s);
        if (s != int(i)) identity_ = false;
        if (s >= 0) null_ = false;
    }
}

bool UsdSkelAnimMapper::RemapTransforms(const VtArray<GfMatrix4d>& source, VtArray<GfMatrix4d>* target) const {
    // The target only grows here. A longer one keeps its extra entries.
    if (target->size() < source_of_target_.size()) target->resize(source_of_target_.size(), GfMatrix4d(1.0));
    for (std::size_t i = 0; i < source_of_target_.size(); ++i) {
        int s = source_of_target_[i];
        // The second test covers a source array shorter than the joint order the mapper was built
        // from; such joints are treated as having no source.
        if (s >= 0 && std::size_t(s) < source.size()) (*target)[i] = source[std::size_t(s)];
    }
    return true;
}

// Builds scale times rotation times translation, which for row vectors applies the scale first and
// the translation last. Arrays of different lengths are refused before xforms is touched.
bool UsdSkelMakeTransforms(const VtArray<GfVec3f>& translations, const VtArray<GfQuatf>& rotations,
                           const VtArray<GfVec3h>& scales, VtArray<GfMatrix4d>* xforms) {
    if (translations.size() != rotations.size() || translations.size() != scales.size()) return false;
    xforms->resize(translations.size());
    for (std::size_t i = 0; i < translations.size(); ++i) {
        const auto& t = translations[i];
        const auto& r = rotations[i];
        GfVec3d s(static_cast<float>(scales[i][0]), static_cast<float>(scales[i][1]), static_cast<float>(scales[i][2]));
        // Joint rotations are single precision; the matrix is built at that precision.
        float w = r.GetReal(), x = r.GetImaginary()[0], y = r.GetImaginary()[1], z = r.GetImaginary()[2];
        // The formula expects a unit quaternion; r is used as given. With w = z = 0.7071 and x = y
        // = 0, a quarter turn about Z, row 0 becomes about (0, 1, 0): the X axis lands on Y.
        GfMatrix4d rot(1.0);
        rot[0][0] = 1.0f - 2.0f * (y * y + z * z), rot[0][1] = 2.0f * (x * y + w * z), rot[0][2] = 2.0f * (x * z - w * y);
        rot[1][0] = 2.0f * (x * y - w * z), rot[1][1] = 1.0f - 2.0f * (x * x + z * z), rot[1][2] = 2.0f * (y * z + w * x);
        rot[2][0] = 2.0f * (x * z + w * y), rot[2][1] = 2.0f * (y * z - w * x), rot[2][2] = 1.0f - 2.0f * (x * x + y * y);
        (*xforms)[i] = GfMatrix4dFromScale(s) * rot * GfMatrix4dFromTranslate(GfVec3d(t[0], t[1], t[2]));
    }
    return true;
}

// Goes the opposite way to UsdSkelMakeTransforms by factoring each matrix with GfTransform.
// Results narrow to float, and scales to half, so a round trip is approximate; shear has no place
// in the three outputs.
bool UsdSkelDecomposeTransforms(const VtArray<GfMatrix4d>& xforms, VtArray<GfVec3f>* translations,
                                VtArray<GfQuatf>* rotations, VtArray<GfVec3h>* scales) {
    translations->resize(xforms.size());
    rotations->resize(xforms.size());
    scales->resize(xforms.size());
    for (std::size_t i = 0; i < xforms.size(); ++i) {
        GfTransform t(xforms[i]);
        const auto& tr = t.GetTranslation();
        const auto& sc = t.GetScale();
        GfQuatd q = t.GetRotation().GetQuat();
        (*translations)[i] = GfVec3f(float(tr[0]), float(tr[1]), float(tr[2]));
        (*rotations)[i] = GfQuatf(float(q.GetReal()), float(q.GetImaginary()[0]), float(q.GetImaginary()[1]),
                                  float(q.GetImaginary()[2]));
        (*scales)[i] = GfVec3h(GfHalf(float(sc[0])), GfHalf(float(sc[1])), GfHalf(float(sc[2])));
    }
    return true;
}

// One forward pass is enough because Validate has ensured that a parent's result is ready before
// its children need it. In a chain with local X offsets 1, 2, 3 the results sit at 1, 3, 6. The
// root transform multiplies root joints alone, and the rest receive it through their parents.
bool UsdSkelConcatJointTransforms(const UsdSkelTopology& topology, const VtArray<GfMatrix4d>& jointLocalXforms,
                                  VtArray<GfMatrix4d>* jointSkelXforms, const GfMatrix4d* rootXform) {
    if (jointLocalXforms.size() != topology.GetNumJoints() || !topology.Validate()) return false;
    jointSkelXforms->resize(jointLocalXforms.size());
    for (std::size_t i = 0; i < jointLocalXforms.size(); ++i) {
        int parent = topology.GetParent(i);
        if (parent >= 0) (*jointSkelXforms)[i] = jointLocalXforms[i] * (*jointSkelXforms)[std::size_t(parent)];
        else (*jointSkelXforms)[i] = rootXform ? jointLocalXforms[i] * *rootXform : jointLocalXforms[i];
    }
    return true;
}

VtArray<TfToken> UsdSkelAnimQuery::GetJointOrder() const {
    VtArray<TfToken> joints;
    anim_.GetJointsAttr().Get(&joints);
    return joints;
}

// Needs all three channels: one that yields no value fails the whole call, and so do channels of
// different lengths. The matrices are in the animation's own joint order.
bool UsdSkelAnimQuery::ComputeJointLocalTransforms(VtArray<GfMatrix4d>* xforms, UsdTimeCode time) const {
    VtArray<GfVec3f> t;
    VtArray<GfQuatf> r;
    VtArray<GfVec3h> s;
    if (!anim_.GetTranslationsAttr().Get(&t, time) || !anim_.GetRotationsAttr().Get(&r, time) ||
        !anim_.GetScalesAttr().Get(&s, time))
        return false;
    return UsdSkelMakeTransforms(t, r, s, xforms);
}

bool UsdSkelAnimQuery::GetJointTransformTimeSamples(std::vector<double>* times) const {
    // Ordered as sample times are: with plain < a NaN time would count as
    // equal to every other time and swallow them.
    std::set<double, decltype(&SdfTimeSampleMap::Before)> all(&SdfTimeSampleMap::Before);
    for (const auto& attr : {anim_.GetTranslationsAttr(), anim_.GetRotationsAttr(), anim_.GetScalesAttr()}) {
        std::vector<double> t;
        if (attr) attr.GetTimeSamples(&t);
        // The set merges shared times: translations at 1, 2 and rotations at 2, 3 give 1, 2, 3.
        all.insert(t.begin(), t.end());
    }
    times->assign(all.begin(), all.end());
    return true;
}

// With one sample or none, the value is the same at every time.
bool UsdSkelAnimQuery::JointTransformsMightBeTimeVarying() const {
    std::vector<double> times;
    GetJointTransformTimeSamples(&times);
    return times.size() > 1;
}

// The joints must be read before the topology is built from them. Without a skeleton both stay
// empty.
UsdSkelSkeletonQuery::UsdSkelSkeletonQuery(const UsdSkelSkeleton& skel, const UsdSkelAnimQuery& anim)
    : skel_(skel), anim_(anim) {
    if (skel_) skel_.GetJointsAttr().Get(&joints_);
    topology_ = UsdSkelTopology(joints_);
}

bool UsdSkelSkeletonQuery::ComputeJointLocalTransforms(VtArray<GfMatrix4d>* xforms, UsdTimeCode time, bool atRest) const {
    if (!IsValid()) return false;
    VtArray<GfMatrix4d> rest;
    skel_.GetRestTransformsAttr().Get(&rest);
    // Compares counts, so a rest array of the wrong length takes the fallback just as a missing
    // one does.
    if (rest.size() != joints_.size()) {
        // Without rest transforms, the bind transforms give the local pose.
        VtArray<GfMatrix4d> bind;
        skel_.GetBindTransformsAttr().Get(&bind);
        if (bind.size() != joints_.size()) return false;
        rest.resize(bind.size());
        for (std::size_t i = 0; i < bind.size(); ++i) {
            int parent = topology_.GetParent(i);
            // Multiplying by the inverse of the parent's bind matrix removes the parent's part: a
            // parent at X = 1 and a child at X = 3 give a local offset of 2. Roots use identity,
            // and a parent matrix with no inverse leaves the child's bind matrix as it is.
            auto inverse = parent >= 0 ? GfInverse(bind[std::size_t(parent)]) : std::optional<GfMatrix4d>(GfMatrix4d(1.0));
            rest[i] = inverse ? bind[i] * *inverse : bind[i];
        }
    }
    *xforms = rest;
    // xforms already holds the rest pose, so joints the animation lacks keep it. If the animation
    // cannot be evaluated, the whole rest pose stands and the call still succeeds.
    if (atRest || !anim_) return true;
    VtArray<GfMatrix4d> animated;
    if (anim_.ComputeJointLocalTransforms(&animated, time))
        UsdSkelAnimMapper(anim_.GetJointOrder(), joints_).RemapTransforms(animated, xforms);
    return true;
}

bool UsdSkelSkeletonQuery::ComputeJointSkelTransforms(VtArray<GfMatrix4d>* xforms, UsdTimeCode time, bool atRest) const {
    VtArray<GfMatrix4d> local;
    return ComputeJointLocalTransforms(&local, time, atRest) && UsdSkelConcatJointTransforms(topology_, local, xforms);
}

// Returns the authored matrices without multiplying along the hierarchy; the parent's transform is
// already part of them, which is why the rest fallback divides it out.
bool UsdSkelSkeletonQuery::GetJointWorldBindTransforms(VtArray<GfMatrix4d>* xforms) const {
    return skel_.GetBindTransformsAttr().Get(xforms);
}

UsdSkelSkinningQuery::UsdSkelSkinningQuery(const UsdPrim& prim) : prim_(prim) {}

bool UsdSkelSkinningQuery::HasJointInfluences() const {
    UsdSkelBindingAPI api(prim_);
    return api.GetJointIndicesPrimvar().HasValue() && api.GetJointWeightsPrimvar().HasValue();
}

bool UsdSkelSkinningQuery::HasBlendShapes() const {
    VtArray<TfToken> shapes;
    return UsdSkelBindingAPI(prim_).GetBlendShapesAttr().Get(&shapes) && !shapes.empty();
}

int UsdSkelSkinningQuery::GetNumInfluencesPerComponent() const {
    UsdGeomPrimvar indices = UsdSkelBindingAPI(prim_).GetJointIndicesPrimvar();
    return indices ? indices.GetElementSize() : 1;
}

// Without joint indices the answer is "constant", so IsRigidlyDeformed is true for such a prim.
TfToken UsdSkelSkinningQuery::GetInterpolation() const {
    UsdGeomPrimvar indices = UsdSkelBindingAPI(prim_).GetJointIndicesPrimvar();
    return indices ? indices.GetInterpolation() : TfToken("constant");
}

// The default stays in place when the attribute is missing or gives no value.
TfToken UsdSkelSkinningQuery::GetSkinningMethod() const {
    TfToken method("classicLinear");
    UsdAttribute attr = UsdSkelBindingAPI(prim_).GetSkinningMethodAttr();
    if (attr) attr.Get(&method);
    return method;
}

bool UsdSkelSkinningQuery::GetJointOrder(VtArray<TfToken>* jointOrder) const {
    UsdAttribute attr = UsdSkelBindingAPI(prim_).GetJointsAttr();
    return attr && attr.HasAuthoredValue() && attr.Get(jointOrder);
}

// Index k pairs with weight k, hence the equal-size check. On failure the outputs may already have
// been written.
bool UsdSkelSkinningQuery::ComputeJointInfluences(VtArray<int>* indices, VtArray<float>* weights, UsdTimeCode time) const {
    UsdSkelBindingAPI api(prim_);
    return api.GetJointIndicesPrimvar().GetAttr().Get(indices, time) &&
           api.GetJointWeightsPrimvar().GetAttr().Get(weights, time) && indices->size() == weights->size();
}

// Influences that are not constant are passed through as read, without comparing their count to
// numPoints. With two influences per component, constant indices {3, 5} and three points give {3,
// 5, 3, 5, 3, 5}.
bool UsdSkelSkinningQuery::ComputeVaryingJointInfluences(std::size_t numPoints, VtArray<int>* indices,
                                                         VtArray<float>* weights, UsdTimeCode time) const {
    if (!ComputeJointInfluences(indices, weights, time)) return false;
    if (!IsRigidlyDeformed()) return true;
    // Clamped to at least 1, so a zero or negative element size never reaches the conversion to
    // unsigned.
    std::size_t n = std::size_t(std::max(1, GetNumInfluencesPerComponent()));
    if (indices->size() != n) return false;
    // Bounded by what the caller asked for, not by anything in the file.
    VtArray<int> all_indices;
    VtArray<float> all_weights;
    all_indices.reserve(numPoints * n);
    all_weights.reserve(numPoints * n);
    for (std::size_t p = 0; p < numPoints; ++p)
        for (std::size_t k = 0; k < n; ++k) {
            all_indices.push_back((*indices)[k]);
            all_weights.push_back((*weights)[k]);
        }
    *indices = std::move(all_indices);
    *weights = std::move(all_weights);
    return true;
}

GfMatrix4d UsdSkelSkinningQuery::GetGeomBindTransform(UsdTimeCode time) const {
    GfMatrix4d m(1.0);
    UsdAttribute attr = UsdSkelBindingAPI(prim_).GetGeomBindTransformAttr();
    if (attr) attr.Get(&m, time);
    return m;
}

bool UsdSkelCache::Populate(const UsdSkelRoot& root, Usd_PrimFlagsPredicate) { return bool(root); }

// The animation is looked up from the skeleton prim upwards, not from the prims it deforms. If
// none is found, the query gives the rest pose.
UsdSkelSkeletonQuery UsdSkelCache::GetSkelQuery(const UsdSkelSkeleton& skel) const {
    UsdPrim anim;
    UsdSkelBindingAPI(skel.GetPrim()).GetAnimationSource(&anim);
    return UsdSkelSkeletonQuery(skel, UsdSkelAnimQuery(UsdSkelAnimation(anim)));
}

bool UsdSkelCache::ComputeSkelBindings(const UsdSkelRoot& root, std::vector<UsdSkelBinding>* bindings,
                                       Usd_PrimFlagsPredicate predicate) const {
    bindings->clear();
    if (!root) return false;
    // A vector rather than a map keeps skeletons in the order the traversal first meets them, at
    // the price of a linear search per prim.
    std::vector<std::pair<SdfPath, std::vector<UsdSkelSkinningQuery>>> groups;
    for (const UsdPrim& prim : UsdPrimRange(root.GetPrim(), predicate)) {
        UsdSkelSkinningQuery query(prim);
        // A prim deformed by blend shapes alone is skinned by its skeleton too.
        if (!UsdGeomImageable(prim) || UsdSkelSkeleton(prim) || !(query.HasJointInfluences() || query.HasBlendShapes()))
            continue;
        UsdSkelSkeleton skel;
        // Prims with influences but no skeleton bound on them or above are left out, and the call
        // still returns true.
        if (!UsdSkelBindingAPI(prim).GetSkeleton(&skel)) continue;
        auto it = std::find_if(groups.begin(), groups.end(), [&](const auto& g) { return g.first == skel.GetPath(); });
        if (it == groups.end()) {
            groups.push_back({skel.GetPath(), {}});
            it = std::prev(groups.end());
        }
        it->second.push_back(query);
    }
    for (auto& [path, targets] : groups)
        bindings->emplace_back(UsdSkelSkeleton(root.GetPrim().GetStage()->GetPrimAtPath(path)), std::move(targets));
    return true;
}

}  // namespace tovel::usd
