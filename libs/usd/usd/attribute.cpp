/*
 * Answers reads of attributes and relationships: types, values, sample times, connections and
 * targets. A read locks the weak stage handle, resolves the owning prim afresh, then either asks
 * Usd_FindValueSite for the strongest value opinion or walks the specs to compose a path list.
 * Samples are stored in layer time, so a query time goes through the inverse of the site's offset,
 * and reported times go through the offset itself. Where no opinion gives a value, the schema's
 * fallback takes its place. The last-error string, one per thread, is kept here too.
 */
#include <algorithm>
#include <cmath>
#include <stdexcept>

#include "libs/usd/sdf/schema.hpp"
#include "libs/usd/usd/error.hpp"
#include "libs/usd/usd/interpolation.hpp"
#include "libs/usd/usd/resolve.hpp"
#include "libs/usd/usd/stage.hpp"
#include "libs/usd/usd/value_map.hpp"
#include "libs/usd/usd/value_site.hpp"

namespace tovel::usd {

namespace {
// A message set on one thread is not seen on another. The edits in authoring.cpp set it when they
// refuse and do not clear it when they succeed, so test the returned result first and read the
// message after.
thread_local std::string t_last_error;

using Site = Usd_ValueSite;

// The strongest source of a value opinion for `time`.
bool find_value_site(const UsdStage::Resolved& r, const TfToken& name, bool default_time, Site* out) {
    return r.data && Usd_FindValueSite(*r.data, name, default_time, out);
}

// A dead stage throws, while a path with no composed prim gives a null r.data, so the callers can
// tell the two apart.
UsdStage::Resolved resolve_owner(const UsdStageWeakPtr& weak, const SdfPath& path) {
    auto s = weak.lock();
    if (!s) throw std::runtime_error("the stage of <" + path.GetString() + "> is gone");
    return s->Resolve(path.GetPrimPath());
}
}  // namespace

const std::string& UsdGetLastError() { return t_last_error; }
void UsdSetLastError(std::string message) { t_last_error = std::move(message); }
void UsdClearLastError() { t_last_error.clear(); }

namespace {
UsdPrimDefinition::Attribute schema_attribute(const UsdStage::Resolved& r, const TfToken& name) {
    if (!r.data || !r.data->definition) return {};
    return r.data->definition->GetAttributeDefinition(name);
}
}  // namespace

SdfValueTypeName UsdAttribute::GetTypeName() const {
    auto r = resolve_owner(stage_, path_);
    if (!r.data) return SdfValueTypeName();
    // The schema's type wins over an authored typeName; the authored one counts just for
    // attributes the schema does not define.
    if (auto def = schema_attribute(r, path_.GetNameToken())) return def.GetTypeName();
    VtValue v = Usd_ComposeField(*r.data, path_.GetNameToken(), SdfFieldKeys().TypeName);
    return v.IsHolding<TfToken>() ? SdfValueTypeName::Find(v.UncheckedGet<TfToken>().GetString()) : SdfValueTypeName();
}

SdfVariability UsdAttribute::GetVariability() const {
    auto r = resolve_owner(stage_, path_);
    if (!r.data) return SdfVariability::Varying;
    if (auto def = schema_attribute(r, path_.GetNameToken())) return def.GetVariability();
    return Usd_ComposeField(*r.data, path_.GetNameToken(), SdfFieldKeys().Variability)
        .GetWithDefault<SdfVariability>(SdfVariability::Varying);
}

UsdResolveInfo UsdAttribute::GetResolveInfo(UsdTimeCode time) const {
    UsdResolveInfo info;
    auto r = resolve_owner(stage_, path_);
    Site site;
    bool found = find_value_site(r, path_.GetNameToken(), time.IsDefault(), &site);
    // A blocked default is reported like a missing one, apart from the blocked flag. Blocks inside
    // time samples are not looked for here: the source then reads as samples, while Get at that
    // time gives the fallback.
    if (!found || (site.value && site.value->IsHolding<SdfValueBlock>())) {
        info.blocked = found;
        if (schema_attribute(r, path_.GetNameToken()).HasFallbackValue()) info.source = UsdResolveInfoSource::Fallback;
        return info;
    }
    info.layer = site.layer;
    info.specPath = site.path;
    info.offset = site.offset;
    if (site.samples) {
        info.source = site.fromClips() ? UsdResolveInfoSource::ValueClips : UsdResolveInfoSource::TimeSamples;
    } else {
        info.source = UsdResolveInfoSource::Default;
    }
    return info;
}

bool UsdAttribute::Get(VtValue* value, UsdTimeCode time) const {
    auto r = resolve_owner(stage_, path_);
    Site site;
    // When there is no fallback this returns false and leaves *value as the caller passed it.
    auto fallback = [&] {
        auto def = schema_attribute(r, path_.GetNameToken());
        if (!def.HasFallbackValue()) return false;
        *value = def.GetFallbackValue();
        return true;
    };
    if (!find_value_site(r, path_.GetNameToken(), time.IsDefault(), &site)) return fallback();
    if (site.value) {
        // The block is the strongest opinion, so weaker layers are not searched for another value;
        // the schema's fallback is next.
        if (site.value->IsHolding<SdfValueBlock>()) return fallback();
        *value = Usd_MapValueForStage(*site.value, *site.layer, site.offset, true);
        return true;
    }
    const SdfTimeSampleMap& samples = *site.samples;
    // Stage time to the layer's time.
    double t = site.offset.GetInverse() * time.GetValue();
    // Finds the first sample at or after t. With samples at 1 and 5, t = 0 takes the sample at 1,
    // t = 6 the one at 5, and t = 3 falls between them.
    auto upper = samples.lower_bound(t);
    // Points into the sample map or at blended, which is declared out here so that it outlives the
    // branch that fills it.
    const VtValue* result = nullptr;
    VtValue blended;
    if (upper != samples.end() && upper->first == t) {
        result = &upper->second;
    } else if (upper == samples.begin()) {
        result = &upper->second;  // before the first sample: it holds
    } else if (upper == samples.end()) {
        result = &std::prev(upper)->second;  // after the last: it holds
    } else {
        auto lower = std::prev(upper);
        // The earlier sample is the answer unless blending succeeds. It stays so for held
        // interpolation, for a block or an empty value on either side, and for types
        // Usd_InterpolateLinear turns down.
        result = &lower->second;
        auto s = stage_.lock();
        bool linear = s && s->GetInterpolationType() == UsdInterpolationTypeLinear;
        if (linear && !lower->second.IsHolding<SdfValueBlock>() && !upper->second.IsHolding<SdfValueBlock>() &&
            !lower->second.IsEmpty() && !upper->second.IsEmpty()) {
            // The share of the way from lower to upper: with samples at 1 and 5, t = 2 gives u =
            // 0.25.
            double u = (t - lower->first) / (upper->first - lower->first);
            if (Usd_InterpolateLinear(lower->second, upper->second, u, &blended)) result = &blended;
        }
    }
    // A sample written as None blocks the value at its time.
    if (!result || result->IsEmpty() || result->IsHolding<SdfValueBlock>()) return fallback();
    *value = Usd_MapValueForStage(*result, *site.layer, site.offset, true);
    return true;
}

bool UsdAttribute::GetTimeSamples(std::vector<double>* times) const {
    times->clear();
    auto r = resolve_owner(stage_, path_);
    Site site;
    // Asks for the strongest opinion of either kind. If that is a default value, the list stays
    // empty even when a weaker layer has samples. Having no samples is not a failure, so the
    // result is still true.
    if (!find_value_site(r, path_.GetNameToken(), false, &site) || !site.samples) return true;
    for (const auto& [t, v] : *site.samples) times->push_back(site.offset * t);
    // A negative scale reverses the times; the map's order also places a
    // NaN time, which < cannot (sorting with it scrambles the rest).
    std::sort(times->begin(), times->end(), SdfTimeSampleMap::Before);
    return true;
}

bool UsdAttribute::GetTimeSamplesInInterval(double start, double end, std::vector<double>* times) const {
    std::vector<double> all;
    GetTimeSamples(&all);
    times->clear();
    // Both ends are included: times 1, 5 and 10 in the interval 1 to 5 give 1 and 5. A start after
    // the end gives an empty list.
    for (double t : all)
        if (t >= start && t <= end) times->push_back(t);
    return true;
}

std::size_t UsdAttribute::GetNumTimeSamples() const {
    std::vector<double> times;
    GetTimeSamples(&times);
    return times.size();
}

bool UsdAttribute::GetBracketingTimeSamples(double time, double* lower, double* upper, bool* hasTimeSamples) const {
    std::vector<double> times;
    GetTimeSamples(&times);
    *hasTimeSamples = !times.empty();
    // Without samples, *lower and *upper are not written, so read *hasTimeSamples first.
    if (times.empty()) return true;
    // With times 1, 5 and 10: time 5 gives 5 and 5, time 7 gives 5 and 10, time 0 gives 1 and 1,
    // and time 12 gives 10 and 10.
    auto it = std::lower_bound(times.begin(), times.end(), time);
    if (it != times.end() && *it == time) {
        *lower = *upper = time;
    } else if (it == times.begin()) {
        *lower = *upper = times.front();
    } else if (it == times.end()) {
        *lower = *upper = times.back();
    } else {
        *lower = *std::prev(it);
        *upper = *it;
    }
    return true;
}

bool UsdAttribute::HasAuthoredValue() const {
    auto info = GetResolveInfo(UsdTimeCode::Default());
    if (info.HasAuthoredValue()) return true;
    // The query above was for the default time, so samples need a look of their own.
    return GetNumTimeSamples() > 0;
}
bool UsdAttribute::HasAuthoredValueOpinion() const {
    auto r = resolve_owner(stage_, path_);
    Site site;
    // The site's content is not examined, so a block counts as an opinion here.
    return find_value_site(r, path_.GetNameToken(), false, &site);
}
bool UsdAttribute::HasValue() const { return HasAuthoredValue() || HasFallbackValue(); }
bool UsdAttribute::HasFallbackValue() const {
    return schema_attribute(resolve_owner(stage_, path_), path_.GetNameToken()).HasFallbackValue();
}

namespace {
// A composed list of paths (targets or connections), mapped to the stage's namespace.
SdfPathVector composed_paths(const UsdStage::Resolved& r, const SdfPath& prop_path, const TfToken& field) {
    SdfPathVector out;
    if (!r.data) return out;
    struct Op {
        const SdfPathListOp* op;
        const PcpNode* node;
        SdfPath authored_prop;  // the property's path in the node's namespace
    };
    // Collected strongest first. The op pointers refer to values inside the layers' data, so no
    // layer may be edited before they have been applied.
    std::vector<Op> ops;
    Usd_ForEachSpec(*r.data, prop_path.GetNameToken(), [&](const Usd_SpecSite& site) {
        const VtValue* v = (*site.layer)->GetData().Get(site.path, field);
        if (v && v->IsHolding<SdfPathListOp>())
            ops.push_back({&v->UncheckedGet<SdfPathListOp>(), site.node, site.path.StripAllVariantSelections()});
        return true;
    });
    std::vector<SdfPath> items;
    // Applied from weakest to strongest, so that each op edits the result of the weaker ones: if a
    // weak layer prepends /A and a stronger one deletes it, the list ends up empty.
    for (auto it = ops.rbegin(); it != ops.rend(); ++it) {
        // Map each op's items into the root namespace before composing them.
        auto map_items = [&](const SdfPathVector& in) {
            SdfPathVector mapped;
            for (const auto& p : in) {
                // A relative path is anchored at the prim that owns the property: ../B.x authored
                // on /P/A means /P/B.x.
                SdfPath abs = p.IsAbsolutePath() ? p : p.MakeAbsolutePath(it->authored_prop.GetPrimPath());
                SdfPath m = it->node->mapToRoot.MapSourceToTarget(abs);
                // A path the arc does not map has no place in the root namespace and is dropped.
                if (m.IsEmpty()) continue;
                m = r.data->index->GetRootNode().layerStack->MapRelocated(m);
                mapped.push_back(r.ToStage(r.data->MapToStage(m)));
            }
            return mapped;
        };
        // Deleted and ordered items are mapped as well, since they are matched against items
        // already in stage namespace; a delete left in its source namespace would match nothing.
        SdfPathListOp op;
        const auto& src = *it->op;
        if (src.IsExplicit()) {
            op.SetExplicitItems(map_items(src.GetExplicitItems()));
        } else {
            op.SetAddedItems(map_items(src.GetAddedItems()));
            op.SetPrependedItems(map_items(src.GetPrependedItems()));
            op.SetAppendedItems(map_items(src.GetAppendedItems()));
            op.SetDeletedItems(map_items(src.GetDeletedItems()));
            op.SetOrderedItems(map_items(src.GetOrderedItems()));
        }
        op.ApplyOperations(items);
    }
    return items;
}
}  // namespace

bool UsdAttribute::GetConnections(SdfPathVector* sources) const {
    auto r = resolve_owner(stage_, path_);
    *sources = composed_paths(r, path_, SdfFieldKeys().ConnectionPaths);
    return true;
}

bool UsdAttribute::HasAuthoredConnections() const {
    SdfPathVector v;
    GetConnections(&v);
    return !v.empty();
}

bool UsdRelationship::GetTargets(SdfPathVector* targets) const {
    auto r = resolve_owner(stage_, path_);
    *targets = composed_paths(r, path_, SdfFieldKeys().TargetPaths);
    return true;
}

bool UsdRelationship::GetForwardedTargets(SdfPathVector* targets) const {
    targets->clear();
    std::vector<SdfPath> todo;
    GetTargets(&todo);
    // Starting with this relationship's own path stops a cycle that leads back here.
    std::set<SdfPath> seen{path_};
    auto s = stage_.lock();
    // Explicit queue: a chain of relationships of any length costs no call depth.
    for (std::size_t i = 0; i < todo.size(); ++i) {
        const SdfPath& t = todo[i];
        if (t.IsPropertyPath() && s) {
            UsdRelationship rel = s->GetRelationshipAtPath(t);
            if (rel) {
                // A relationship is expanded on its first visit and is not itself listed as a
                // target. From [/P.r, /A], where /P.r targets /B, the result is /A, then /B.
                if (seen.insert(t).second) {
                    SdfPathVector more;
                    rel.GetTargets(&more);
                    todo.insert(todo.end(), more.begin(), more.end());
                }
                continue;
            }
        }
        // Keeps the order of first arrival and drops repeats.
        if (std::find(targets->begin(), targets->end(), t) == targets->end()) targets->push_back(t);
    }
    return true;
}

bool UsdRelationship::HasAuthoredTargets() const {
    auto r = resolve_owner(stage_, path_);
    if (!r.data) return false;
    bool found = false;
    Usd_ForEachSpec(*r.data, path_.GetNameToken(), [&](const Usd_SpecSite& site) {
        // Looks for the field, not its items, so an authored empty list counts too. Returning
        // !found ends the walk at the first hit.
        found = (*site.layer)->HasField(site.path, SdfFieldKeys().TargetPaths);
        return !found;
    });
    return found;
}

}  // namespace tovel::usd
