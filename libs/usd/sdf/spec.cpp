/*
 * Implements the spec handles' creation, traversal and removal, plus building prims by path and
 * copying whole subtrees. Creation follows one pattern: derive the path from the owner, ask the
 * layer to create the spec, then write the fields, returning an invalid handle if a step before
 * the writes fails. Traversal reads a list of child names from a field and turns each name into a
 * path and a new handle. Copying takes a snapshot of the source, prepares the destination's
 * parents, and replays the specs with their inner paths remapped.
 */
#include "libs/usd/sdf/spec.hpp"

#include <algorithm>

namespace tovel::usd {

// ---- properties ----------------------------------------------------------------

SdfPrimSpec SdfPropertySpec::GetOwner() const {
    if (!layer_) return {};
    return layer_->GetPrimAtPath(path_.GetParentPath());
}

// Reads the whole map, changes one entry and writes the whole map back, so filling in many samples
// one by one copies the map each time; build the map and set the field once instead. A sample
// already at exactly this time is replaced.
void SdfPropertySpec::SetTimeSample(double time, const VtValue& value) const {
    auto samples = GetTimeSampleMap();
    samples[time] = value;
    SetField(SdfFieldKeys().TimeSamples, samples);
}

SdfValueTypeName SdfAttributeSpec::GetTypeName() const {
    return SdfValueTypeName::Find(GetFieldAs<TfToken>(SdfFieldKeys().TypeName).GetString());
}

namespace {

// An empty path stands for each kind of refusal: a dormant owner, the pseudo-root, which takes no
// properties here, a name that gives no valid path, or a name already in use by an attribute or a
// relationship, since both share one path form.
SdfPath new_property_path(const SdfPrimSpec& owner, const std::string& name) {
    if (!owner || owner.IsPseudoRoot() || !owner.GetLayer()) return {};
    SdfPath path = owner.GetPath().AppendProperty(TfToken(name));
    if (path.IsEmpty() || owner.GetLayer()->HasSpec(path)) return {};
    return path;
}

}  // namespace

SdfAttributeSpec SdfAttributeSpec::New(const SdfPrimSpec& owner, const std::string& name, const SdfValueTypeName& type,
                                       SdfVariability variability, bool custom) {
    SdfPath path = new_property_path(owner, name);
    // The type is checked before CreateSpec so that an invalid one leaves the layer untouched.
    if (path.IsEmpty() || !type) return {};
    const auto& layer = owner.GetLayer();
    if (!layer->CreateSpec(path, SdfSpecType::Attribute)) return {};
    layer->SetField(path, SdfFieldKeys().TypeName, type.GetAsToken());
    // Custom and variability are written only when they differ from what the getters fall back to,
    // false and Varying, so a plain attribute gets just its type name field.
    if (custom) layer->SetField(path, SdfFieldKeys().Custom, true);
    if (variability != SdfVariability::Varying) layer->SetField(path, SdfFieldKeys().Variability, variability);
    return SdfAttributeSpec(layer, path);
}

SdfRelationshipSpec SdfRelationshipSpec::New(const SdfPrimSpec& owner, const std::string& name, bool custom,
                                             SdfVariability variability) {
    SdfPath path = new_property_path(owner, name);
    if (path.IsEmpty()) return {};
    const auto& layer = owner.GetLayer();
    if (!layer->CreateSpec(path, SdfSpecType::Relationship)) return {};
    if (custom) layer->SetField(path, SdfFieldKeys().Custom, true);
    if (variability != SdfVariability::Uniform) layer->SetField(path, SdfFieldKeys().Variability, variability);
    return SdfRelationshipSpec(layer, path);
}

// ---- variants ------------------------------------------------------------------------

SdfVariantSetSpec SdfVariantSetSpec::New(const SdfPrimSpec& owner, const std::string& name) {
    if (!owner || owner.IsPseudoRoot()) return {};
    // GetVariantSets and SdfCreatePrimInLayer build a set's path in this same form; the three must
    // agree or sets are not found.
    SdfPath path = owner.GetPath().AppendVariantSelection(name, "");
    const auto& layer = owner.GetLayer();
    if (path.IsEmpty() || !layer->CreateSpec(path, SdfSpecType::VariantSet)) return {};
    return SdfVariantSetSpec(layer, path);
}

std::vector<std::string> SdfVariantSetSpec::GetVariantNames() const {
    std::vector<std::string> out;
    for (const auto& name : GetFieldAs<TfTokenVector>(SdfChildrenKeys().VariantChildren)) out.push_back(name.GetString());
    return out;
}

std::vector<SdfVariantSpec> SdfVariantSetSpec::GetVariants() const {
    std::vector<SdfVariantSpec> out;
    // The set's own path is swapped for one with the variant filled in: set v on /A with variants
    // x and y gives /A{v=x} and /A{v=y}. The names are taken from the children list without a
    // HasSpec check, unlike in GetNameChildren.
    for (const auto& name : GetVariantNames())
        out.emplace_back(layer_, path_.GetParentPath().AppendVariantSelection(GetName(), name));
    return out;
}

void SdfVariantSetSpec::RemoveVariant(const SdfVariantSpec& variant) const {
    // The layer is compared because the variant's path could equally name a spec in this layer.
    if (layer_ && variant.GetLayer() == layer_) layer_->DeleteSpec(variant.GetPath());
}

SdfVariantSpec SdfVariantSpec::New(const SdfVariantSetSpec& owner, const std::string& name) {
    if (!owner) return {};
    // Steps back to the prim before appending, so the new selection takes the place of the set's
    // path instead of nesting inside it.
    SdfPath path = owner.GetPath().GetParentPath().AppendVariantSelection(owner.GetName(), name);
    const auto& layer = owner.GetLayer();
    if (path.IsEmpty() || !layer->CreateSpec(path, SdfSpecType::Variant)) return {};
    return SdfVariantSpec(layer, path);
}

// ---- prims -----------------------------------------------------------------------------

SdfPrimSpec SdfPrimSpec::New(const SdfPrimSpec& parent, const std::string& name, SdfSpecifier specifier,
                             const std::string& type_name) {
    // A dormant parent is refused here; the pseudo-root is a valid parent and yields a root prim.
    if (!parent) return {};
    SdfPath path = parent.GetPath().AppendChild(TfToken(name));
    const auto& layer = parent.GetLayer();
    if (path.IsEmpty() || !layer->CreateSpec(path, SdfSpecType::Prim)) return {};
    // The specifier is stored even when it is Over, although GetSpecifier would fall back to that.
    layer->SetField(path, SdfFieldKeys().Specifier, specifier);
    if (!type_name.empty()) layer->SetField(path, SdfFieldKeys().TypeName, TfToken(type_name));
    return SdfPrimSpec(layer, path);
}

SdfPrimSpec SdfPrimSpec::New(const SdfLayerHandle& layer, const std::string& name, SdfSpecifier specifier,
                             const std::string& type_name) {
    if (!layer) return {};
    // A root prim is simply a child of the pseudo-root, so the other overload does all the checks.
    return New(layer->GetPseudoRoot(), name, specifier, type_name);
}

void SdfPrimSpec::SetTypeName(const std::string& type) const {
    // An empty name removes the opinion rather than storing an empty token, which HasField would
    // still report.
    if (type.empty()) ClearField(SdfFieldKeys().TypeName);
    else SetField(SdfFieldKeys().TypeName, TfToken(type));
}

SdfPrimSpec SdfPrimSpec::GetNameParent() const {
    if (!layer_ || IsPseudoRoot()) return {};
    return layer_->GetPrimAtPath(path_.GetParentPath());
}

std::vector<SdfPrimSpec> SdfPrimSpec::GetNameChildren() const {
    std::vector<SdfPrimSpec> out;
    // Without a layer the name list comes back empty, so the body, which uses layer_ unchecked,
    // does not run. The result keeps the order of the stored list and leaves out names that have
    // no spec.
    for (const auto& name : GetNameChildrenNames()) {
        SdfPath child = path_.AppendChild(name);
        if (layer_->HasSpec(child)) out.emplace_back(layer_, child);
    }
    return out;
}

bool SdfPrimSpec::RemoveNameChild(const SdfPrimSpec& child) const {
    // Only a live, direct child in the same layer is accepted: /A can remove /A/B but not /A/B/C.
    if (!layer_ || !child || child.GetLayer() != layer_ || child.GetPath().GetParentPath() != path_) return false;
    return layer_->DeleteSpec(child.GetPath());
}

std::vector<SdfPropertySpec> SdfPrimSpec::GetProperties() const {
    std::vector<SdfPropertySpec> out;
    // Attributes and relationships come out mixed, in stored order; GetAttributes and
    // GetRelationships filter this result by spec type and so keep that order.
    for (const auto& name : GetFieldAs<TfTokenVector>(SdfChildrenKeys().PropertyChildren)) {
        SdfPath property = path_.AppendProperty(name);
        if (layer_->HasSpec(property)) out.emplace_back(layer_, property);
    }
    return out;
}

std::vector<SdfAttributeSpec> SdfPrimSpec::GetAttributes() const {
    std::vector<SdfAttributeSpec> out;
    for (const auto& property : GetProperties())
        if (property.GetSpecType() == SdfSpecType::Attribute) out.emplace_back(layer_, property.GetPath());
    return out;
}

std::vector<SdfRelationshipSpec> SdfPrimSpec::GetRelationships() const {
    std::vector<SdfRelationshipSpec> out;
    for (const auto& property : GetProperties())
        if (property.GetSpecType() == SdfSpecType::Relationship) out.emplace_back(layer_, property.GetPath());
    return out;
}

SdfPropertySpec SdfPrimSpec::GetPropertyAtPath(const SdfPath& relative) const {
    if (!layer_) return {};
    // The path is resolved against this prim, so ".size" asked of /A finds /A.size.
    return layer_->GetPropertyAtPath(relative.MakeAbsolutePath(path_));
}

SdfAttributeSpec SdfPrimSpec::GetAttributeAtPath(const SdfPath& relative) const {
    if (!layer_) return {};
    return layer_->GetAttributeAtPath(relative.MakeAbsolutePath(path_));
}

bool SdfPrimSpec::RemoveProperty(const SdfPropertySpec& property) const {
    if (!layer_ || !property || property.GetLayer() != layer_ || property.GetPath().GetParentPath() != path_) return false;
    return layer_->DeleteSpec(property.GetPath());
}

void SdfPrimSpec::SetVariantSelection(const std::string& set, const std::string& selection) const {
    // Works on a copy of the map and writes it back whole, so selections for other sets are kept.
    auto selections = GetVariantSelections();
    if (selection.empty()) selections.erase(set);
    else selections[set] = selection;
    // Once the last selection is gone, an empty VtValue is passed instead of an empty map: with
    // only v=x stored, clearing v takes this branch.
    SetField(SdfFieldKeys().VariantSelection, selections.empty() ? VtValue() : VtValue(selections));
}

std::vector<SdfVariantSetSpec> SdfPrimSpec::GetVariantSets() const {
    std::vector<SdfVariantSetSpec> out;
    for (const auto& name : GetFieldAs<TfTokenVector>(SdfChildrenKeys().VariantSetChildren)) {
        SdfPath set = path_.AppendVariantSelection(name.GetString(), "");
        if (layer_->HasSpec(set)) out.emplace_back(layer_, set);
    }
    return out;
}

// ---- free functions ----------------------------------------------------------------------

SdfPrimSpec SdfCreatePrimInLayer(const SdfLayerHandle& layer, const SdfPath& path) {
    if (!layer || path.IsEmpty() || !path.IsAbsolutePath()) return {};
    // Properties and target paths are refused before anything is created.
    if (!path.IsAbsoluteRootOrPrimPath() && !path.IsPrimVariantSelectionPath()) return {};
    SdfPath current = SdfPath::AbsoluteRootPath();
    // Prefixes run from the root down, so a parent exists before its child is created: /A/B{v=x}
    // visits /A, /A/B and /A/B{v=x}. Specs already present are passed over with their fields
    // unchanged, so an existing def stays a def.
    for (const auto& prefix : path.GetPrefixes()) {
        if (!layer->HasSpec(prefix)) {
            if (prefix.IsPrimVariantSelectionPath()) {
                // A variant's prefix names both set and variant, but the set has a spec of its own
                // that is not among the prefixes. It must be created first, as the variant's
                // parent.
                auto [set, variant] = prefix.GetVariantSelection();
                SdfPath set_path = prefix.GetParentPath().AppendVariantSelection(set, "");
                if (!layer->HasSpec(set_path)) layer->CreateSpec(set_path, SdfSpecType::VariantSet);
                if (!layer->CreateSpec(prefix, SdfSpecType::Variant)) return {};
            } else {
                if (!layer->CreateSpec(prefix, SdfSpecType::Prim)) return {};
                // Over adds no definition of its own, so an ancestor made only to hold something
                // deeper does not define a prim.
                layer->SetField(prefix, SdfFieldKeys().Specifier, SdfSpecifier::Over);
            }
        }
        current = prefix;
    }
    return layer->GetPrimAtPath(current);
}

namespace {

// With from /A and to /C, /A/B becomes /C/B and /D stays. Prefixes match by whole elements, so /AB
// is not touched.
SdfPath remap(const SdfPath& path, const SdfPath& from, const SdfPath& to) {
    return path.HasPrefix(from) ? path.ReplacePrefix(from, to) : path;
}

template <class T, class F>
SdfListOp<T> remap_list_op(const SdfListOp<T>& op, F&& f) {
    SdfListOp<T> out;
    // An explicit op is rebuilt even when it has no items: an explicit empty list replaces weaker
    // opinions, and dropping it to a default op would lose that meaning.
    if (op.IsExplicit()) {
        std::vector<T> items;
        for (const auto& item : op.GetExplicitItems()) items.push_back(f(item));
        out.SetExplicitItems(items);
        return out;
    }
    for (auto type : {SdfListOpType::Added, SdfListOpType::Prepended, SdfListOpType::Appended, SdfListOpType::Deleted,
                      SdfListOpType::Ordered}) {
        std::vector<T> items;
        for (const auto& item : op.GetItems(type)) items.push_back(f(item));
        // Empty lists are left unset, so the result carries just the kinds of edit that have
        // items.
        if (!items.empty()) out.SetItems(type, items);
    }
    return out;
}

// Paths in a copied value that point into the copied subtree follow the copy.
VtValue remap_value(const VtValue& value, const SdfPath& from, const SdfPath& to) {
    auto path_fn = [&](const SdfPath& p) { return remap(p, from, to); };
    if (value.IsHolding<SdfPathListOp>()) return remap_list_op(value.UncheckedGet<SdfPathListOp>(), path_fn);
    if (value.IsHolding<SdfReferenceListOp>())
        return remap_list_op(value.UncheckedGet<SdfReferenceListOp>(), [&](SdfReference r) {
            // With an asset path, the prim path belongs to another layer's namespace, where this
            // copy moves nothing.
            if (r.assetPath.empty()) r.primPath = path_fn(r.primPath);
            return r;
        });
    if (value.IsHolding<SdfPayloadListOp>())
        return remap_list_op(value.UncheckedGet<SdfPayloadListOp>(), [&](SdfPayload p) {
            if (p.assetPath.empty()) p.primPath = path_fn(p.primPath);
            return p;
        });
    return value;
}

}  // namespace

bool SdfCopySpec(const SdfLayerHandle& src_layer, const SdfPath& src_path, const SdfLayerHandle& dst_layer,
                 const SdfPath& dst_path) {
    if (!src_layer || !dst_layer || !src_layer->HasSpec(src_path) || dst_path.IsEmpty()) return false;
    SdfSpecType type = src_layer->GetSpecType(src_path);
    // Snapshot the source first: source and destination may be the same layer.
    std::vector<std::pair<SdfPath, SdfSpecData>> copied;
    // Variant specs ("/A{v=x}") have their prim as a prefix, so they come along.
    const SdfLayerData& source = src_layer->GetData();
    for (const SdfPath& path : source.SpecsAtOrBelow(src_path)) copied.emplace_back(path, *source.GetSpec(path));
    // Create the destination's parents as overs.
    if (type == SdfSpecType::Prim) {
        if (!dst_path.IsAbsoluteRootOrPrimPath() && !dst_path.IsPrimVariantSelectionPath()) return false;
        // A root prim's parent is the pseudo-root, so there is nothing to create; deeper
        // destinations get their ancestors first.
        if (!dst_path.GetParentPath().IsAbsoluteRootPath() && !SdfCreatePrimInLayer(dst_layer, dst_path.GetParentPath()))
            return false;
    } else if (type == SdfSpecType::Attribute || type == SdfSpecType::Relationship) {
        if (!dst_path.IsPrimPropertyPath()) return false;
        if (!SdfCreatePrimInLayer(dst_layer, dst_path.GetPrimPath())) return false;
    } else if (type == SdfSpecType::PseudoRoot) {
        if (!dst_path.IsAbsoluteRootPath()) return false;
    }
    // Clears the destination so that no old fields or children survive beside the copy. The
    // pseudo-root is exempt, so copying a root onto a root merges into what is already there.
    if (dst_layer->HasSpec(dst_path) && !dst_path.IsAbsoluteRootPath()) dst_layer->DeleteSpec(dst_path);
    // Parents before children, so each CreateSpec finds its parent; a
    // variant set before its variants, which have the same depth.
    std::sort(copied.begin(), copied.end(), [](const auto& a, const auto& b) {
        auto rank = [](const auto& entry) {
            // The pair compares depth first: a variant set at depth 2 ranks (2, 0), its variants
            // (2, 1), and a prim inside one of them follows at depth 3.
            return std::pair(entry.first.GetPathElementCount(), entry.second.type() == SdfSpecType::Variant ? 1 : 0);
        };
        return rank(a) < rank(b);
    });
    for (const auto& [path, spec] : copied) {
        // Copying /A to /C/D sends /A/B.x to /C/D/B.x.
        SdfPath target = path.ReplacePrefix(src_path, dst_path);
        if (target.IsEmpty()) continue;
        // The spec may already exist, as when merging into a pseudo-root; then its fields are
        // written over. If creation fails, this spec's fields are skipped and the loop goes on.
        if (!dst_layer->HasSpec(target) && !dst_layer->CreateSpec(target, spec.type())) continue;
        for (const auto& [field, value] : spec.fields)
            dst_layer->SetField(target, field, remap_value(value, src_path, dst_path));
    }
    // Reports only whether the top spec of the copy exists; a descendant that was skipped does not
    // make this false.
    return dst_layer->HasSpec(dst_path);
}

}  // namespace tovel::usd
