/*
 * Each value is expanded into the paths it names, and an ordered set holds one entry for each pair
 * of named path and holding field. Add and Remove run the same expansion with insert and erase, so
 * erasing finds exactly the entries that the same value produced. FieldsNamingAtOrBelow then scans
 * a single run of that set and reduces it to distinct sites in path order.
 */
#include "libs/usd/sdf/path_field_index.hpp"

#include <algorithm>

#include "libs/usd/sdf/list_op.hpp"
#include "libs/usd/sdf/schema.hpp"

namespace tovel::usd {

namespace {

constexpr SdfListOpType kListTypes[] = {SdfListOpType::Explicit, SdfListOpType::Added,    SdfListOpType::Deleted,
                                        SdfListOpType::Ordered,  SdfListOpType::Prepended, SdfListOpType::Appended};

// `path` and, for a target path, the paths inside it: the namespace editor
// rewrites a target path whose target or owner moves.
template <class F>
void for_each_named(const SdfPath& path, F& fn) {
    // Also catches the empty result of a relative path that could not be anchored, so such a path
    // files nothing.
    if (path.IsEmpty()) return;
    fn(path);
    // Each step recurses into a strictly shorter path, so this ends: /A.rel[/B.x[/C]] yields
    // itself, then /B.x[/C], /C, /B.x and /A.rel.
    if (path.IsTargetPath()) {
        for_each_named(path.GetTargetPath(), fn);
        for_each_named(path.GetParentPath(), fn);
    }
}

template <class Arc, class F>
void for_each_internal_arc_path(const SdfListOp<Arc>& op, F& fn) {
    for (SdfListOpType type : kListTypes)
        for (const Arc& arc : op.GetItems(type))
            if (arc.assetPath.empty()) for_each_named(arc.primPath, fn);
}

// Every path `value` (held by `field` of the spec at `spec`) names.
template <class F>
void for_each_named_path(const SdfPath& spec, const TfToken& field, const VtValue& value, F&& fn) {
    const auto& keys = SdfFieldKeys();
    if (value.IsHolding<SdfPathListOp>()) {
        // Relative paths are resolved from the prim, not the property: "../B" held by /A/P.rel
        // becomes /A/B.
        const SdfPath anchor = spec.GetPrimPath();
        for (SdfListOpType type : kListTypes)
            for (const SdfPath& path : value.UncheckedGet<SdfPathListOp>().GetItems(type))
                for_each_named(path.IsAbsolutePath() ? path : path.MakeAbsolutePath(anchor), fn);
    } else if (value.IsHolding<SdfReferenceListOp>() && field == keys.References) {
        for_each_internal_arc_path(value.UncheckedGet<SdfReferenceListOp>(), fn);
    } else if (value.IsHolding<SdfPayloadListOp>() && field == keys.Payload) {
        for_each_internal_arc_path(value.UncheckedGet<SdfPayloadListOp>(), fn);
    }
}

}  // namespace

// Hashes decide first and the full comparison breaks a hash tie, so two different sites never
// count as the same entry. The order among sites is therefore arbitrary, and queries must sort
// again.
bool SdfPathFieldIndex::EntryLess::operator()(const Entry& a, const Entry& b) const {
    if (a.named != b.named) return a.named < b.named;
    if (a.site.spec != b.site.spec) {
        const std::size_t ha = a.site.spec.Hash(), hb = b.site.spec.Hash();
        return ha != hb ? ha < hb : a.site.spec < b.site.spec;
    }
    const std::size_t ha = a.site.field.Hash(), hb = b.site.field.Hash();
    return ha != hb ? ha < hb : a.site.field < b.site.field;
}

// Accepts the same type and field pairs as for_each_named_path; change both together.
bool SdfPathFieldIndex::Follows(const TfToken& field, const VtValue& value) {
    const auto& keys = SdfFieldKeys();
    return value.IsHolding<SdfPathListOp>() || (value.IsHolding<SdfReferenceListOp>() && field == keys.References) ||
           (value.IsHolding<SdfPayloadListOp>() && field == keys.Payload);
}

void SdfPathFieldIndex::Add(const SdfPath& spec, const TfToken& field, const VtValue& value) {
    for_each_named_path(spec, field, value, [&](const SdfPath& named) { entries_.insert({named, {spec, field}}); });
}

void SdfPathFieldIndex::Remove(const SdfPath& spec, const TfToken& field, const VtValue& value) {
    for_each_named_path(spec, field, value, [&](const SdfPath& named) { entries_.erase({named, {spec, field}}); });
}

std::vector<SdfPathFieldIndex::Site> SdfPathFieldIndex::FieldsNamingAtOrBelow(const SdfPath& path) const {
    std::vector<Site> sites;
    if (path.IsEmpty()) return sites;
    // Entries under the path are contiguous, so the first one without the prefix ends the scan.
    for (auto it = entries_.lower_bound(path); it != entries_.end(); ++it) {
        if (!it->named.HasPrefix(path)) break;
        sites.push_back(it->site);
    }
    // A relationship targeting /A/B and /A/C turns up twice when asked about /A; sorting puts
    // equal sites side by side, as unique needs.
    std::sort(sites.begin(), sites.end(), [](const Site& a, const Site& b) {
        if (a.spec != b.spec) return a.spec < b.spec;
        return a.field < b.field;
    });
    sites.erase(std::unique(sites.begin(), sites.end()), sites.end());
    return sites;
}

}  // namespace tovel::usd
