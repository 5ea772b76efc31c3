/*
 * Authors material bindings and works out which one applies to a prim. A binding is a relationship
 * whose name carries its purpose and whether it goes through a collection. ComputeBoundMaterial
 * has resolve() climb from the prim to the top, calling in_collection to test collection bindings.
 * GetBindingReads reports which other paths such a lookup depends on, so add_collection_holders
 * has to follow collections just as in_collection does; a change to one needs the same change in
 * the other.
 */
#include "libs/usd/usdShade/material_binding_api.hpp"

namespace tovel::usd {

const TfToken& UsdShadeMaterialBindingAPI::AllPurpose() {
    static const TfToken all;
    return all;
}

namespace {
// Purpose "preview" gives "material:binding:preview"; the all-purpose name has no last part.
TfToken binding_name(const TfToken& purpose) {
    return TfToken(purpose.IsEmpty() ? "material:binding" : "material:binding:" + purpose.GetString());
}
}  // namespace

UsdRelationship UsdShadeMaterialBindingAPI::GetDirectBindingRel(const TfToken& purpose) const {
    return prim_.GetRelationship(binding_name(purpose));
}

bool UsdShadeMaterialBindingAPI::Bind(const UsdShadeMaterial& material, const TfToken& strength,
                                      const TfToken& purpose) const {
    // Applied first because resolve skips prims without this API when legacy bindings are off. If
    // it fails, no relationship is written.
    if (!prim_.HasAPI(TfToken("MaterialBindingAPI")) && !prim_.ApplyAPI(TfToken("MaterialBindingAPI"))) return false;
    UsdRelationship rel = prim_.CreateRelationship(binding_name(purpose), false);
    if (!rel || !rel.SetTargets({material.GetPath()})) return false;
    if (strength != "weakerThanDescendants") rel.SetMetadata(TfToken("bindMaterialAs"), strength);
    return true;
}

bool UsdShadeMaterialBindingAPI::UnbindDirectBinding(const TfToken& purpose) const {
    UsdRelationship rel = prim_.CreateRelationship(binding_name(purpose), false);
    // The relationship stays but has no targets. resolve passes over such a binding, so one from
    // an ancestor can apply again.
    return rel && rel.SetTargets({});
}

bool UsdShadeMaterialBindingAPI::UnbindAllBindings() const {
    bool ok = true;
    // ClearTargets stands left of && so that it still runs for the remaining relationships after
    // one has failed.
    for (const auto& rel : prim_.GetAuthoredRelationships())
        if (rel.GetPath().GetName().rfind("material:binding", 0) == 0) ok = rel.ClearTargets(true) && ok;
    return ok;
}

namespace {

constexpr std::string_view kBindingPrefix = "material:binding";
constexpr std::string_view kCollectionBindingPrefix = "material:binding:collection:";
// How deep nested collections are followed, so that a cycle ends.
constexpr int kDeepestCollection = 8;

bool is_collection_binding(std::string_view name) { return name.starts_with(kCollectionBindingPrefix); }

// Where a binding's relationship names what it binds: a collection binding
// names its collection first, its material second.
std::size_t bound_at(bool is_collection) { return is_collection ? 1 : 0; }

// The prims holding the collection at `collection` and those it includes,
// as in_collection follows them.
void add_collection_holders(const UsdStageRefPtr& stage, const SdfPath& collection, SdfPathVector& out,
                            int depth = 0) {
    // The first collection has depth 0, so a chain is followed through at most nine collections.
    if (depth > kDeepestCollection || !collection.IsPropertyPath()) return;
    // Recorded before the prim is looked up, so a holder that does not exist yet is reported too.
    // A holder reached by two routes is listed twice.
    out.push_back(collection.GetPrimPath());
    const UsdPrim owner = stage->GetPrimAtPath(collection.GetPrimPath());
    if (!owner) return;
    SdfPathVector includes;
    const UsdRelationship rel = owner.GetRelationship(TfToken(collection.GetName() + ":includes"));
    if (!rel || !rel.GetTargets(&includes)) return;
    for (const SdfPath& target : includes) {
        if (target.IsPropertyPath() && target.GetName().starts_with("collection:")) {
            add_collection_holders(stage, target, out, depth + 1);
        }
    }
}

// Whether `path` is in the collection at `collection` ("/Prim.collection:name").
bool in_collection(const UsdStageRefPtr& stage, const SdfPath& collection, const SdfPath& path, int depth = 0) {
    if (depth > kDeepestCollection || !collection.IsPropertyPath()) return false;
    UsdPrim owner = stage->GetPrimAtPath(collection.GetPrimPath());
    if (!owner) return false;
    const std::string base = collection.GetName();  // "collection:name"
    TfToken rule("expandPrims");
    owner.GetAttribute(TfToken(base + ":expansionRule")).Get(&rule);
    auto targets = [&](const char* what) {
        SdfPathVector out;
        UsdRelationship rel = owner.GetRelationship(TfToken(base + ":" + what));
        if (rel) rel.GetTargets(&out);
        return out;
    };
    // The most specific include or exclude decides.
    std::size_t include_depth = 0, exclude_depth = 0;
    bool included = false;
    for (const auto& t : targets("includes")) {
        if (t.IsPropertyPath() && t.GetName().rfind("collection:", 0) == 0) {
            // A nested collection counts with depth 1, however deep the path it matched, so an
            // exclude of a prim path here can still take out something the nested collection
            // brought in.
            if (in_collection(stage, t, path, depth + 1)) included = true, include_depth = std::max<std::size_t>(include_depth, 1);
            continue;
        }
        // Under "explicitOnly" only the listed path itself matches; otherwise everything beneath
        // it does too.
        bool match = rule == "explicitOnly" ? path == t : path.HasPrefix(t);
        if (match) included = true, include_depth = std::max(include_depth, t.GetPathElementCount());
    }
    bool includeRoot = false;
    owner.GetAttribute(TfToken(base + ":includeRoot")).Get(&includeRoot);
    // Leaves include_depth at 0, so a matching exclude of a prim path outweighs it.
    if (includeRoot && rule != "explicitOnly") included = true;
    for (const auto& t : targets("excludes")) {
        bool match = rule == "explicitOnly" ? path == t : path.HasPrefix(t);
        if (match) exclude_depth = std::max(exclude_depth, t.GetPathElementCount());
    }
    // On equal depth the exclude wins. Including /World (1) and excluding /World/Props (2) leaves
    // out /World/Props/Cup; also including /World/Props/Cup (3) brings it back.
    return included && (exclude_depth == 0 || include_depth > exclude_depth);
}

// have is kept apart from material because a winning binding may lead to no valid material.
struct Found {
    UsdShadeMaterial material;
    UsdRelationship rel;
    bool have = false;
};

// The binding for exactly one purpose over `prim` and its ancestors.
Found resolve(const UsdPrim& prim, const TfToken& purpose, bool legacy) {
    Found found;
    auto stage = prim.GetStage();
    const std::string direct = std::string(kBindingPrefix) + (purpose.IsEmpty() ? "" : ":" + purpose.GetString());
    const std::string_view collection_prefix = kCollectionBindingPrefix;
    for (UsdPrim p = prim; p && !p.IsPseudoRoot(); p = p.GetParent()) {
        // Skips only this prim's bindings; the climb goes on to its parent.
        if (!legacy && !p.HasAPI(TfToken("MaterialBindingAPI"))) continue;
        // Collection bindings on a prim come before its direct binding.
        std::vector<UsdRelationship> candidates;
        // Names first: only a collection binding's name is made into a
        // property, since every prim read looks at each of its ancestors.
        for (const TfToken& token : p.GetPropertyNames()) {
            const std::string& name = token.GetString();
            if (name.rfind(collection_prefix, 0) != 0) continue;
            std::string rest = name.substr(collection_prefix.size());
            auto colon = rest.find(':');
            // "material:binding:collection:preview:metal" has purpose "preview", while
            // "material:binding:collection:metal" has no further colon and so is all-purpose.
            std::string rel_purpose = colon == std::string::npos ? "" : rest.substr(0, colon);
            if (rel_purpose != purpose.GetString()) continue;
            if (UsdRelationship rel = p.GetRelationship(token)) candidates.push_back(rel);
        }
        if (UsdRelationship rel = p.GetRelationship(TfToken(direct))) candidates.push_back(rel);
        for (const auto& rel : candidates) {
            SdfPathVector targets;
            rel.GetTargets(&targets);
            const bool is_collection = is_collection_binding(rel.GetPath().GetName());
            // A direct binding needs one target and a collection binding two; the size test comes
            // first so that targets[0] exists. Membership is tested for the prim being resolved,
            // not for the ancestor holding the binding.
            if (targets.size() <= bound_at(is_collection) ||
                (is_collection && !in_collection(stage, targets[0], prim.GetPath()))) {
                continue;
            }
            // A binding to something that is not a material on this stage
            // (say, under a deactivated prim) still wins; it binds nothing.
            TfToken strength;
            rel.GetMetadata(TfToken("bindMaterialAs"), &strength);
            // The climb starts at the prim, so the first hit is the nearest. A stronger binding
            // higher up replaces it, and the topmost one is left at the end. If /A binds Red as
            // stronger and /A/B binds Blue, /A/B/C gets Red; without that strength it gets Blue.
            if (!found.have || strength == "strongerThanDescendants") {
                found.material = UsdShadeMaterial(stage->GetPrimAtPath(targets[bound_at(is_collection)]));
                found.rel = rel;
                found.have = true;
            }
            // One usable binding per prim is enough, even if it did not replace the one found
            // lower down.
            break;
        }
    }
    return found;
}

}  // namespace

bool UsdShadeMaterialBindingAPI::IsBindingName(std::string_view name) { return name.starts_with(kBindingPrefix); }

// Covers this prim alone; a caller that wants everything a lookup depends on must also ask each
// ancestor.
UsdShadeMaterialBindingAPI::BindingReads UsdShadeMaterialBindingAPI::GetBindingReads() const {
    BindingReads reads;
    if (!prim_) return reads;
    for (const TfToken& token : prim_.GetPropertyNames()) {
        if (!IsBindingName(token.GetString())) continue;
        const UsdRelationship rel = prim_.GetRelationship(token);
        SdfPathVector targets;
        // The name alone does not make a property a relationship, so others are passed over.
        if (!rel || !rel.GetTargets(&targets)) continue;
        const bool is_collection = is_collection_binding(token.GetString());
        if (targets.size() <= bound_at(is_collection)) continue;
        reads.bound.push_back(targets[bound_at(is_collection)]);
        if (is_collection) add_collection_holders(prim_.GetStage(), targets[0], reads.collection_holders);
    }
    return reads;
}

UsdShadeMaterial UsdShadeMaterialBindingAPI::ComputeBoundMaterial(const TfToken& materialPurpose,
                                                                  UsdRelationship* bindingRel,
                                                                  bool supportLegacyBindings) const {
    // A binding for the purpose anywhere above wins over all-purpose ones.
    Found found = resolve(prim_, materialPurpose, supportLegacyBindings);
    // Tests have, not the material: a purpose binding that leads to no material still blocks the
    // all-purpose fallback.
    if (!found.have && !materialPurpose.IsEmpty()) found = resolve(prim_, AllPurpose(), supportLegacyBindings);
    if (bindingRel) *bindingRel = found.rel;
    return found.material;
}

}  // namespace tovel::usd
