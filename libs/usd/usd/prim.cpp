/*
 * Answers the read side of the handles and drives the depth-first walk of UsdPrimRange. The usual
 * query locks the stage, resolves the prim path to its composed data, then reads a flag or visits
 * specs from strongest to weakest with Usd_ForEachSpec, whose callback returns false to stop. An
 * empty property token in those calls means the prim itself. No composed data is kept in a handle,
 * so queries resolve afresh. With the stage gone, methods that go through data() or GetMetadata
 * throw, while the property-kind and proxy tests answer false.
 */
#include <algorithm>
#include <cctype>
#include <set>
#include <stdexcept>

#include "libs/usd/sdf/schema.hpp"
#include "libs/usd/usd/prim_range.hpp"
#include "libs/usd/usd/resolve.hpp"
#include "libs/usd/usd/stage.hpp"

namespace tovel::usd {

bool Usd_DictionaryLess(const TfToken& a, const TfToken& b) {
    // Case-insensitive, with runs of digits compared as numbers; ties fall
    // back to plain order so the result is strict.
    const std::string& x = a.GetString();
    const std::string& y = b.GetString();
    std::size_t i = 0, j = 0;
    while (i < x.size() && j < y.size()) {
        // The casts matter: isdigit and tolower are undefined for the negative values that a
        // signed char gives for non-ASCII bytes.
        if (std::isdigit((unsigned char)x[i]) && std::isdigit((unsigned char)y[j])) {
            std::size_t i2 = i, j2 = j;
            while (i2 < x.size() && x[i2] == '0') ++i2;
            while (j2 < y.size() && y[j2] == '0') ++j2;
            std::size_t ie = i2, je = j2;
            while (ie < x.size() && std::isdigit((unsigned char)x[ie])) ++ie;
            while (je < y.size() && std::isdigit((unsigned char)y[je])) ++je;
            // Leading zeros are skipped by now, so the run with more digits left is the larger
            // number, and no conversion can overflow. For `a2` and `a10` the lengths are 1 and 2,
            // so `a2` comes first.
            if (ie - i2 != je - j2) return ie - i2 < je - j2;
            // With equal lengths, comparing the digits as text gives the numeric order.
            int c = x.compare(i2, ie - i2, y, j2, je - j2);
            if (c != 0) return c < 0;
            i = ie, j = je;
            continue;
        }
        char cx = char(std::tolower((unsigned char)x[i])), cy = char(std::tolower((unsigned char)y[j]));
        if (cx != cy) return cx < cy;
        ++i, ++j;
    }
    // The loop ends when a name runs out, so a name that is the start of the other comes first:
    // `st` has 0 characters left and `st2` has 1.
    if ((x.size() - i) != (y.size() - j)) return x.size() - i < y.size() - j;
    // Reached by names that differ at most in case or leading zeros. `a01` and `a1` both read as
    // 1, and plain order puts `a01` first; otherwise a sort would treat them as equal and could
    // leave them either way round.
    return x < y;
}

namespace {
// GetTypeName returns a reference, so its invalid case needs a token that outlives the call.
const TfToken& empty_token() {
    static const TfToken empty;
    return empty;
}
}  // namespace

// ---- UsdObject ----

UsdStage& UsdObject::stage() const {
    auto s = stage_.lock();
    if (!s) throw std::runtime_error("the stage of <" + path_.GetString() + "> is gone");
    return *s;  // kept alive by its owner for the duration of the call
}

// The per-thread slot allows a reference to be returned without a name field in each handle, and
// keeps threads from overwriting each other's result. Within one thread, a reference taken from
// one handle changes when another handle's name is asked for.
const TfToken& UsdObject::name_token() const {
    static thread_local TfToken name;
    name = path_.GetNameToken();
    return name;
}

// Makes the narrower handle from the same pair and asks that. A property path passes for either
// kind of property; any other path gets the prim test.
bool UsdObject::IsValid() const {
    if (path_.IsPropertyPath()) return UsdProperty(stage_, path_).IsValid();
    return UsdPrim(stage_, path_).IsValid();
}

UsdPrim UsdObject::GetPrim() const { return UsdPrim(stage_, path_.GetPrimPath()); }

// A property path is split in two: its prim part finds the composed data and its name selects the
// property's specs. False means no prim or no opinion, and leaves `*value` untouched.
bool UsdObject::GetMetadata(const TfToken& key, VtValue* value) const {
    auto s = stage_.lock();
    if (!s) throw std::runtime_error("the stage of <" + path_.GetString() + "> is gone");
    auto r = s->Resolve(path_.GetPrimPath());
    if (!r.data) return false;
    TfToken prop = path_.IsPropertyPath() ? path_.GetNameToken() : TfToken();
    VtValue v = Usd_ComposeFieldAtStageTimes(*r.data, prop, key);
    if (v.IsEmpty()) return false;
    *value = v;
    return true;
}

bool UsdObject::HasAuthoredMetadata(const TfToken& key) const {
    VtValue v;
    return GetMetadata(key, &v);
}

// The result of GetMetadata can be ignored, as it leaves `d` empty when the field is absent or is
// not a dictionary. GetDocumentation relies on the same rule.
VtDictionary UsdObject::GetCustomData() const {
    VtDictionary d;
    GetMetadata(SdfFieldKeys().CustomData, &d);
    return d;
}

std::string UsdObject::GetDocumentation() const {
    std::string d;
    GetMetadata(SdfFieldKeys().Documentation, &d);
    return d;
}

VtDictionary UsdObject::GetAllAuthoredMetadata() const {
    VtDictionary out;
    auto s = stage_.lock();
    if (!s) throw std::runtime_error("the stage of <" + path_.GetString() + "> is gone");
    auto r = s->Resolve(path_.GetPrimPath());
    if (!r.data) return out;
    TfToken prop = path_.IsPropertyPath() ? path_.GetNameToken() : TfToken();
    // The names are gathered over all specs first, because a weaker spec may hold a field the
    // strongest lacks. The set then has each field composed once, however many specs name it.
    std::set<TfToken> fields;
    Usd_ForEachSpec(*r.data, prop, [&](const Usd_SpecSite& site) {
        for (const auto& f : (*site.layer)->ListFields(site.path)) fields.insert(f);
        return true;
    });
    for (const auto& f : fields) out[f.GetString()] = Usd_ComposeFieldAtStageTimes(*r.data, prop, f);
    return out;
}

// ---- UsdPrim ----

const Usd_PrimData* UsdPrim::data() const {
    auto s = stage_.lock();
    if (!s) {
        // A default-constructed handle never had a stage, so it gives null and its queries take
        // their fallbacks. A handle with a path is taken to have lost its stage, which is an
        // error.
        if (path_.IsEmpty()) return nullptr;
        throw std::runtime_error("the stage of <" + path_.GetString() + "> is gone");
    }
    // The pointer comes from the stage and the lock ends here, so use it at once and do not store
    // it.
    return s->Resolve(path_).data;
}

bool UsdPrim::IsValid() const {
    // Tested before data(), which would throw for a path whose stage is gone, where a validity
    // test has to answer false.
    if (path_.IsEmpty() || stage_.expired()) return false;
    return data() != nullptr;
}

// Each use defines one query: TOVEL_PRIM_FLAG(IsActive, active, false) makes IsActive return
// `d->active`, or false when no prim is at the path. They go through data(), so they throw once
// the stage is gone.
#define TOVEL_PRIM_FLAG(name, field, fallback) \
    bool UsdPrim::name() const {               \
        const Usd_PrimData* d = data();        \
        return d ? d->field : fallback;        \
    }
TOVEL_PRIM_FLAG(IsActive, active, false)
TOVEL_PRIM_FLAG(IsLoaded, loaded, false)
TOVEL_PRIM_FLAG(IsDefined, defined, false)
TOVEL_PRIM_FLAG(IsAbstract, abstract, false)
TOVEL_PRIM_FLAG(HasDefiningSpecifier, hasDefiningSpecifier, false)
TOVEL_PRIM_FLAG(IsModel, model, false)
TOVEL_PRIM_FLAG(IsGroup, group, false)
TOVEL_PRIM_FLAG(IsInstance, instance, false)
TOVEL_PRIM_FLAG(IsPrototype, prototype, false)
TOVEL_PRIM_FLAG(HasAuthoredPayloads, hasPayloads, false)
#undef TOVEL_PRIM_FLAG

bool UsdPrim::IsPathInPrototype(const SdfPath& path) {
    if (path.IsEmpty() || !path.IsAbsolutePath() || path.IsAbsoluteRootPath()) return false;
    // Climbs to the ancestor just below the root, after dropping any property part.
    // /__Prototype_1/Geom/Mesh is judged by `__Prototype_1`, while /World/__Prototype_1 is judged
    // by `World` and does not count.
    SdfPath top = path.GetPrimPath();
    while (!top.IsEmpty() && !top.GetParentPath().IsAbsoluteRootPath()) top = top.GetParentPath();
    return !top.IsEmpty() && top.GetName().starts_with(kPrototypeNamePrefix);
}

bool UsdPrim::IsInPrototype() const {
    auto s = stage_.lock();
    if (!s) return false;
    auto r = s->Resolve(path_);
    // A proxy is answered with the prototype's data, whose flag says it is in a prototype although
    // the path lies under an instance. The proxy test keeps such paths out.
    return r.data && r.data->inPrototype && !r.proxy;
}

const TfToken& UsdPrim::GetTypeName() const {
    const Usd_PrimData* d = data();
    return d ? d->typeName : empty_token();
}

SdfSpecifier UsdPrim::GetSpecifier() const {
    const Usd_PrimData* d = data();
    // Over, which defines nothing, also stands for a missing prim; use IsValid to tell the two
    // apart.
    return d ? d->specifier : SdfSpecifier::Over;
}

bool UsdPrim::IsInstanceProxy() const {
    auto s = stage_.lock();
    if (!s) return false;
    return s->Resolve(path_).proxy;
}

bool UsdPrim::IsInstanceable() const {
    // Stays false unless a bool is composed. HasAuthoredInstanceable tells an authored false from
    // no opinion.
    bool v = false;
    GetMetadata(SdfFieldKeys().Instanceable, &v);
    return v;
}

bool UsdPrim::HasAuthoredInstanceable() const { return HasAuthoredMetadata(SdfFieldKeys().Instanceable); }

UsdPrim UsdPrim::GetPrototype() const {
    const Usd_PrimData* d = data();
    if (!d || !d->prototypeData) return UsdPrim();
    return UsdPrim(stage_, d->prototypeData->path);
}

std::vector<UsdPrim> UsdPrim::GetInstances() const {
    std::vector<UsdPrim> out;
    const Usd_PrimData* d = data();
    // The flag marks the prototype itself, so a prim deeper inside one gets an empty list.
    if (!d || !d->prototype) return out;
    for (const SdfPath& path : GetStage()->GetInstancesOfPrototype(d->path)) out.emplace_back(stage_, path);
    return out;
}

namespace {
// Stops at the first spec that has the field. It tells that an opinion exists, not that an arc
// results from it, since the items are not composed.
bool has_list_field(const Usd_PrimData* d, const TfToken& field) {
    if (!d) return false;
    bool found = false;
    Usd_ForEachSpec(*d, TfToken(), [&](const Usd_SpecSite& site) {
        found = (*site.layer)->HasField(site.path, field);
        return !found;
    });
    return found;
}
}  // namespace

bool UsdPrim::HasAuthoredReferences() const { return has_list_field(data(), SdfFieldKeys().References); }
bool UsdPrim::HasAuthoredInherits() const { return has_list_field(data(), SdfFieldKeys().InheritPaths); }
bool UsdPrim::HasAuthoredSpecializes() const { return has_list_field(data(), SdfFieldKeys().Specializes); }
// Unlike the tests above, this composes the lists, so a set counts only if its name survives the
// edits.
bool UsdPrim::HasVariantSets() const { return !GetVariantSetNames().empty(); }

UsdPrim UsdPrim::GetParent() const {
    if (path_.IsEmpty() || path_.IsAbsoluteRootPath()) return UsdPrim();
    const Usd_PrimData* d = data();
    if (!d) return UsdPrim();
    if (d->prototype) return UsdPrim(stage_, SdfPath::AbsoluteRootPath());
    return UsdPrim(stage_, path_.GetParentPath());
}

// GetChildren, GetAllChildren and UsdPrimRange all get their children here. The predicate is
// matched against the children, not this prim. An invalid prim gives an empty list, while a lost
// stage throws.
std::vector<UsdPrim> UsdPrim::GetFilteredChildren(const Usd_PrimFlagsPredicate& predicate) const {
    std::vector<UsdPrim> out;
    auto s = stage_.lock();
    if (!s) throw std::runtime_error("the stage of <" + path_.GetString() + "> is gone");
    auto r = s->Resolve(path_);
    if (!r.data) return out;
    const Usd_PrimData* d = r.data;
    bool proxy = r.proxy;
    SdfPath base = path_;
    if (d->instance && d->prototypeData) {
        // An instance's children are its prototype's, seen through proxies.
        if (!predicate.IncludeInstanceProxies()) return out;
        // Only the source of the data changes; `base` stays the instance's path. If /Set/Tree is
        // an instance of /__Prototype_1, which has a child Trunk, the handle returned is
        // /Set/Tree/Trunk.
        d = d->prototypeData;
        proxy = true;
    }
    // Catches a prim that is itself a proxy but not an instance, which the block above passes
    // over.
    if (proxy && !predicate.IncludeInstanceProxies()) return out;
    // Off an instance proxy each child's stage path is the one it is kept
    // under: making it again would cost a path lookup per child, which a wide
    // parent pays on every listing.
    const bool own_paths = !proxy && d == r.data;
    for (const Usd_PrimData* child : d->children) {
        if (!predicate.Matches(child->Flags())) continue;
        out.emplace_back(stage_, own_paths ? child->path : base.AppendChild(child->path.GetNameToken()));
    }
    return out;
}

std::vector<UsdPrim> UsdPrim::GetChildren() const {
    // Without proxies the list would be empty for an instance or a prim below one, so they are
    // switched on for this call. A walk given the plain default predicate still does not enter
    // instances.
    auto pred = UsdPrimDefaultPredicate;
    if (IsInstanceProxy() || IsInstance()) pred = pred.WithInstanceProxies();
    return GetFilteredChildren(pred);
}

std::vector<UsdPrim> UsdPrim::GetAllChildren() const {
    auto pred = UsdPrimAllPrimsPredicate;
    if (IsInstanceProxy() || IsInstance()) pred = pred.WithInstanceProxies();
    return GetFilteredChildren(pred);
}

TfTokenVector UsdPrim::GetChildrenNames() const {
    TfTokenVector out;
    for (const auto& c : GetChildren()) out.push_back(c.GetPath().GetNameToken());
    return out;
}

TfTokenVector UsdPrim::GetAllChildrenNames() const {
    TfTokenVector out;
    for (const auto& c : GetAllChildren()) out.push_back(c.GetPath().GetNameToken());
    return out;
}

// Looks up one name and applies no predicate, so it can find a child that GetChildren filters out.
UsdPrim UsdPrim::GetChild(const TfToken& name) const {
    auto s = stage_.lock();
    if (!s) return UsdPrim();
    // The children of a prim that is neither an instance nor a proxy are in
    // the stage's table, which holds their paths: a child whose path no one
    // holds is not there, and asking for one costs no path made and dropped.
    // An instance's and a proxy's children are seen through a prototype.
    const UsdStage::Resolved here = s->Resolve(path_);
    const bool listed = here.data && !here.proxy && !here.data->instance;
    SdfPath p = listed ? path_.AppendChildIfHeld(name) : path_.AppendChild(name);
    if (p.IsEmpty()) return UsdPrim();
    return s->GetPrimAtPath(p);
}

UsdPrim UsdPrim::GetNextSibling() const {
    UsdPrim parent = GetParent();
    if (!parent) return UsdPrim();
    auto siblings = parent.GetChildren();
    // Writing `i + 1 < size` also covers an empty list, where `size - 1` would wrap around. A prim
    // that the default predicate hides is not in the list and so gets no next sibling.
    for (std::size_t i = 0; i + 1 < siblings.size(); ++i)
        if (siblings[i].GetPath() == path_) return siblings[i + 1];
    return UsdPrim();
}

namespace {

// Property names read in dictionary order, then as the strongest
// propertyOrder opinion reorders them.
void order_property_names(const Usd_PrimData& d, TfTokenVector& names) {
    std::sort(names.begin(), names.end(), Usd_DictionaryLess);
    VtValue order = Usd_ComposeField(d, TfToken(), SdfFieldKeys().PropertyOrder);
    if (!order.IsHolding<TfTokenVector>()) return;
    SdfTokenListOp op;
    // Borrows the list op's reordering. Ordered items only move names already in the list; they do
    // not add any.
    op.SetOrderedItems(order.UncheckedGet<TfTokenVector>());
    op.ApplyOperations(names);
}

}  // namespace

TfTokenVector UsdPrim::GetAuthoredPropertyNames() const {
    const Usd_PrimData* d = data();
    if (!d) return {};
    TfTokenVector names = Usd_ComposeNames(*d, SdfChildrenKeys().PropertyChildren, SdfFieldKeys().PropertyOrder);
    order_property_names(*d, names);
    return names;
}

TfTokenVector UsdPrim::GetPropertyNames() const {
    TfTokenVector names = GetAuthoredPropertyNames();
    const Usd_PrimData* d = data();
    if (d && d->definition) {
        // Keeps a schema property that is also authored from being listed twice.
        std::set<TfToken> seen(names.begin(), names.end());
        for (const auto& name : d->definition->GetPropertyNames())
            if (seen.insert(name).second) names.push_back(name);
        // The schema's names were added at the end, so the whole list is ordered again, which also
        // lets a propertyOrder opinion place them.
        order_property_names(*d, names);
    }
    return names;
}

std::vector<UsdProperty> UsdPrim::GetProperties() const {
    std::vector<UsdProperty> out;
    for (const auto& name : GetPropertyNames()) out.emplace_back(stage_, path_.AppendProperty(name));
    return out;
}

std::vector<UsdProperty> UsdPrim::GetAuthoredProperties() const {
    std::vector<UsdProperty> out;
    for (const auto& name : GetAuthoredPropertyNames()) out.emplace_back(stage_, path_.AppendProperty(name));
    return out;
}

// This and the three lists after it filter by kind. Is() looks at the strongest spec, so that one
// decides where layers disagree on what a name is.
std::vector<UsdAttribute> UsdPrim::GetAttributes() const {
    std::vector<UsdAttribute> out;
    for (const auto& p : GetProperties())
        if (p.Is(SdfSpecType::Attribute)) out.emplace_back(stage_, p.GetPath());
    return out;
}

std::vector<UsdAttribute> UsdPrim::GetAuthoredAttributes() const {
    std::vector<UsdAttribute> out;
    for (const auto& p : GetAuthoredProperties())
        if (p.Is(SdfSpecType::Attribute)) out.emplace_back(stage_, p.GetPath());
    return out;
}

std::vector<UsdRelationship> UsdPrim::GetRelationships() const {
    std::vector<UsdRelationship> out;
    for (const auto& p : GetProperties())
        if (p.Is(SdfSpecType::Relationship)) out.emplace_back(stage_, p.GetPath());
    return out;
}

std::vector<UsdRelationship> UsdPrim::GetAuthoredRelationships() const {
    std::vector<UsdRelationship> out;
    for (const auto& p : GetAuthoredProperties())
        if (p.Is(SdfSpecType::Relationship)) out.emplace_back(stage_, p.GetPath());
    return out;
}

// An empty path, from a name that cannot be appended here, becomes the default handle.
// GetAttribute and GetRelationship do the same.
UsdProperty UsdPrim::GetProperty(const TfToken& name) const {
    SdfPath p = path_.AppendProperty(name);
    return p.IsEmpty() ? UsdProperty() : UsdProperty(stage_, p);
}
UsdAttribute UsdPrim::GetAttribute(const TfToken& name) const {
    SdfPath p = path_.AppendProperty(name);
    return p.IsEmpty() ? UsdAttribute() : UsdAttribute(stage_, p);
}
UsdRelationship UsdPrim::GetRelationship(const TfToken& name) const {
    SdfPath p = path_.AppendProperty(name);
    return p.IsEmpty() ? UsdRelationship() : UsdRelationship(stage_, p);
}

TfTokenVector UsdPrim::GetAppliedSchemas() const {
    const Usd_PrimData* d = data();
    if (!d) return {};
    // A definition already carries its applied schemas, so the apiSchemas opinions are composed
    // only for a prim without one.
    if (d->definition) return d->definition->GetAppliedAPISchemas();
    return Usd_ComposeListField<TfToken>(*d, TfToken(), SdfFieldKeys().ApiSchemas);
}

bool UsdPrim::HasAPI(const TfToken& schema) const {
    auto applied = GetAppliedSchemas();
    return std::find(applied.begin(), applied.end(), schema) != applied.end();
}

std::vector<std::string> UsdPrim::GetVariantSetNames() const {
    const Usd_PrimData* d = data();
    if (!d) return {};
    // Each site composes its own list; a variant may add sets of its own
    // (nested variant sets), so the sites' lists join, strongest first,
    // rather than a stronger explicit list replacing a weaker site's.
    std::vector<std::string> out;
    // Points into the layers' data for the node being visited, strongest first, so no layer may be
    // edited before the flush.
    std::vector<const SdfListOp<std::string>*> ops;
    const PcpNode* node = nullptr;
    auto flush = [&] {
        std::vector<std::string> names;
        // Applied weakest first, so the stronger edits have the last word. If the stronger layer
        // prepends `look` and the weaker one prepends `lod`, the list goes from `lod` to `look,
        // lod`.
        for (auto it = ops.rbegin(); it != ops.rend(); ++it) (*it)->ApplyOperations(names);
        for (auto& name : names)
            if (std::find(out.begin(), out.end(), name) == out.end()) out.push_back(std::move(name));
        ops.clear();
    };
    Usd_ForEachSpec(*d, TfToken(), [&](const Usd_SpecSite& site) {
        // A change of node closes the previous group, which relies on the specs of one node being
        // visited together. The first flush finds nothing collected and adds nothing.
        if (site.node != node) flush(), node = site.node;
        const VtValue* v = (*site.layer)->GetData().Get(site.path, SdfFieldKeys().VariantSetNames);
        if (v && v->IsHolding<SdfListOp<std::string>>()) ops.push_back(&v->UncheckedGet<SdfListOp<std::string>>());
        return true;
    });
    // The last node has no successor to trigger its flush; without this its sets would be lost.
    flush();
    return out;
}

std::string UsdPrim::GetVariantSelection(const std::string& set) const {
    const Usd_PrimData* d = data();
    if (!d) return "";
    // The index knows which selection composition used, so it is asked before the authored map,
    // which answers only for a set with no applied selection.
    std::string applied = d->index->GetSelectionAppliedForVariantSet(set);
    if (!applied.empty()) return applied;
    VtValue v = Usd_ComposeField(*d, TfToken(), SdfFieldKeys().VariantSelection);
    if (v.IsHolding<SdfVariantSelectionMap>()) {
        const auto& map = v.UncheckedGet<SdfVariantSelectionMap>();
        if (auto it = map.find(set); it != map.end()) return it->second;
    }
    return "";
}

std::vector<std::string> UsdPrim::GetVariantNames(const std::string& set) const {
    std::vector<std::string> out;
    const Usd_PrimData* d = data();
    if (!d) return out;
    for (int n : d->nodes) {
        const PcpNode& node = d->index->GetNodes()[n];
        // Variant names are kept with the set, under the node's own path, because an arc can bring
        // the set in from a prim with another path.
        SdfPath set_path = node.path.AppendVariantSelection(set, "");
        for (const auto& layer : node.layerStack->GetLayers()) {
            const VtValue* v = layer->GetData().Get(set_path, SdfChildrenKeys().VariantChildren);
            if (!v || !v->IsHolding<TfTokenVector>()) continue;
            for (const auto& name : v->UncheckedGet<TfTokenVector>())
                if (std::find(out.begin(), out.end(), name.GetString()) == out.end()) out.push_back(name.GetString());
        }
    }
    // Plain string order, unlike that of property names: `v10` comes before `v2`. The order in
    // which layers listed them is lost, so strength cannot be read from the result.
    std::sort(out.begin(), out.end());
    return out;
}

const PcpPrimIndex& UsdPrim::GetPrimIndex() const {
    static const PcpPrimIndex empty;
    const Usd_PrimData* d = data();
    return d && d->index ? *d->index : empty;
}

std::vector<SdfPrimSpec> UsdPrim::GetPrimStack() const {
    std::vector<SdfPrimSpec> out;
    const Usd_PrimData* d = data();
    if (!d) return out;
    Usd_ForEachSpec(*d, TfToken(), [&](const Usd_SpecSite& site) {
        out.emplace_back(*site.layer, site.path);
        return true;
    });
    return out;
}

// ---- UsdProperty ----

namespace {
SdfSpecType property_spec_type(const UsdStage::Resolved& r, const TfToken& name) {
    SdfSpecType type = SdfSpecType::Unknown;
    if (!r.data) return type;
    Usd_ForEachSpec(*r.data, name, [&](const Usd_SpecSite& site) {
        // The first spec visited is the strongest and settles the kind, so the walk ends here even
        // if a weaker one disagrees.
        type = (*site.layer)->GetSpecType(site.path);
        return false;
    });
    // Reached without a spec, which is how a built-in property that no layer authors still has a
    // kind and a valid handle.
    if (type == SdfSpecType::Unknown && r.data->definition) type = r.data->definition->GetSpecType(name);
    return type;
}

// The kind of the prim's property `name` as its spec (or else the schema)
// has it, found without making the property's path: most names asked for
// are absent. Unknown when there is none, or the name cannot follow the path.
SdfSpecType prim_property_type(const UsdStageWeakPtr& stage, const SdfPath& prim, const TfToken& name) {
    auto s = stage.lock();
    // No property path is made here, so the name has to be checked explicitly before it is used to
    // look for specs.
    if (!s || prim.IsEmpty() || prim.IsAbsoluteRootPath() || !SdfPath::IsValidNamespacedIdentifier(name.GetString())) {
        return SdfSpecType::Unknown;
    }
    return property_spec_type(s->Resolve(prim), name);
}
}  // namespace

bool UsdPrim::HasProperty(const TfToken& name) const {
    return prim_property_type(stage_, path_, name) != SdfSpecType::Unknown;
}
bool UsdPrim::HasAttribute(const TfToken& name) const {
    return prim_property_type(stage_, path_, name) == SdfSpecType::Attribute;
}
bool UsdPrim::HasRelationship(const TfToken& name) const {
    return prim_property_type(stage_, path_, name) == SdfSpecType::Relationship;
}

bool UsdPrim::HasAuthoredProperty(const TfToken& name) const {
    auto s = stage_.lock();
    if (!s || path_.IsEmpty() || path_.IsAbsoluteRootPath()) return false;
    const UsdStage::Resolved r = s->Resolve(path_);
    if (!r.data) return false;
    bool found = false;
    // The assignment sets `found` and its negation returns false, which ends the walk at the first
    // spec. UsdProperty::IsAuthored uses the same form.
    Usd_ForEachSpec(*r.data, name, [&](const Usd_SpecSite&) { return !(found = true); });
    return found;
}

// A property known only to the schema passes; IsAuthored is the test for a spec.
bool UsdProperty::IsValid() const {
    auto s = stage_.lock();
    if (!s || !path_.IsPropertyPath()) return false;
    return property_spec_type(s->Resolve(path_.GetPrimPath()), path_.GetNameToken()) != SdfSpecType::Unknown;
}

bool UsdProperty::Is(SdfSpecType type) const {
    auto s = stage_.lock();
    if (!s || !path_.IsPropertyPath()) return false;
    return property_spec_type(s->Resolve(path_.GetPrimPath()), path_.GetNameToken()) == type;
}

bool UsdProperty::IsAuthored() const {
    auto s = stage_.lock();
    if (!s || !path_.IsPropertyPath()) return false;
    auto r = s->Resolve(path_.GetPrimPath());
    if (!r.data) return false;
    bool found = false;
    Usd_ForEachSpec(*r.data, path_.GetNameToken(), [&](const Usd_SpecSite&) { return !(found = true); });
    return found;
}

bool UsdProperty::IsCustom() const {
    auto s = stage_.lock();
    if (s) {
        // The schema outranks the authored field: a property in the prim's definition is not
        // custom, even if a layer marks it so.
        auto r = s->Resolve(path_.GetPrimPath());
        if (r.data && r.data->definition && r.data->definition->GetPropertyDefinition(path_.GetNameToken()))
            return false;
    }
    bool custom = false;
    // Also where a lost stage is reported: the block above is skipped quietly, then GetMetadata
    // throws.
    GetMetadata(SdfFieldKeys().Custom, &custom);
    return custom;
}

TfToken UsdProperty::GetBaseName() const {
    const std::string& name = path_.GetName();
    // The last colon is the split. In `primvars:st:indices` it is at 11, so the base name starts
    // at 12 and is `indices`.
    auto colon = name.rfind(':');
    return TfToken(colon == std::string::npos ? name : name.substr(colon + 1));
}

TfToken UsdProperty::GetNamespace() const {
    const std::string& name = path_.GetName();
    auto colon = name.rfind(':');
    // The other side of the same split: the first 11 characters, `primvars:st`. A name without a
    // colon has an empty namespace.
    return TfToken(colon == std::string::npos ? std::string() : name.substr(0, colon));
}

// Lists specs only, so a property that comes from the schema alone is valid yet has an empty
// stack.
std::vector<SdfPropertySpec> UsdProperty::GetPropertyStack(UsdTimeCode) const {
    std::vector<SdfPropertySpec> out;
    auto s = stage_.lock();
    if (!s) throw std::runtime_error("the stage of <" + path_.GetString() + "> is gone");
    auto r = s->Resolve(path_.GetPrimPath());
    if (!r.data) return out;
    Usd_ForEachSpec(*r.data, path_.GetNameToken(), [&](const Usd_SpecSite& site) {
        out.emplace_back(*site.layer, site.path);
        return true;
    });
    return out;
}

UsdAttribute UsdProperty::AsAttribute() const { return Is(SdfSpecType::Attribute) ? UsdAttribute(stage_, path_) : UsdAttribute(); }
UsdRelationship UsdProperty::AsRelationship() const {
    return Is(SdfSpecType::Relationship) ? UsdRelationship(stage_, path_) : UsdRelationship();
}

bool UsdAttribute::IsValid() const { return Is(SdfSpecType::Attribute); }
bool UsdRelationship::IsValid() const { return Is(SdfSpecType::Relationship); }

// ---- UsdPrimRange ----

UsdPrimRange::UsdPrimRange(const UsdPrim& start, const Usd_PrimFlagsPredicate& predicate) {
    begin_.predicate_ = predicate;
    // The start prim goes on without being matched against the predicate, which filters only what
    // is below it. An invalid start leaves the range empty.
    if (start) begin_.stack_.push_back(start);
}

UsdPrimRange UsdPrimRange::Stage(const UsdStageRefPtr& stage, const Usd_PrimFlagsPredicate& predicate) {
    UsdPrimRange range;
    range.begin_.predicate_ = predicate;
    // The pseudo-root is not visited itself; the walk begins with its matching children. The stage
    // must not be null.
    auto children = stage->GetPseudoRoot().GetFilteredChildren(predicate);
    // Pushed in reverse because the walk takes from the back: A, B, C are stacked as C, B, A, so A
    // is visited first.
    for (auto it = children.rbegin(); it != children.rend(); ++it) range.begin_.stack_.push_back(*it);
    return range;
}

UsdPrimRange::iterator& UsdPrimRange::iterator::operator++() {
    // Taken off before its children go on, so they land above its siblings and a subtree is
    // finished before the next sibling starts. The stack must not be empty, so do not advance past
    // the end.
    UsdPrim current = std::move(stack_.back());
    stack_.pop_back();
    if (!prune_) {
        // Children are listed when leaving a prim, not on reaching it, so the loop body can still
        // prune or change it first.
        auto children = current.GetFilteredChildren(predicate_);
        for (auto it = children.rbegin(); it != children.rend(); ++it) stack_.push_back(std::move(*it));
    }
    // A prune lasts for one step; left set, it would cut off the children of later prims too.
    prune_ = false;
    return *this;
}

}  // namespace tovel::usd
