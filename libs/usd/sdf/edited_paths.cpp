#include "libs/usd/sdf/edited_paths.hpp"

#include "libs/usd/sdf/schema.hpp"

#include <set>

namespace tovel::usd {

namespace {

bool children_list(const TfToken& field) {
    const auto& keys = SdfChildrenKeys();
    return field == keys.PrimChildren || field == keys.PropertyChildren || field == keys.VariantSetChildren ||
           field == keys.VariantChildren;
}

enum class Difference { none, children, fields };

// How what the two contents say at one path differs. Lists sharing a
// block, as a copied content's do, are found the same without reading a
// value.
Difference fields_difference(const SdfSpecData& was, const SdfSpecData& is) {
    if (was.fields.IsIdenticalTo(is.fields)) return Difference::none;
    Difference found = Difference::none;
    for (const auto& [name, value] : was.fields) {
        const VtValue* other = is.find(name);
        if (other && *other == value) continue;
        if (!children_list(name)) return Difference::fields;
        found = Difference::children;
    }
    for (const auto& [name, value] : is.fields) {
        if (was.find(name)) continue;
        if (!children_list(name)) return Difference::fields;
        found = Difference::children;
    }
    return found;
}

bool below_any(const SdfPath& path, const std::set<SdfPath>& tops) {
    for (SdfPath up = path.GetParentPath(); !up.IsEmpty(); up = up.GetParentPath()) {
        if (tops.contains(up)) return true;
        if (up.IsAbsoluteRootPath()) break;
    }
    return false;
}

}  // namespace

std::optional<std::vector<SdfEditedPath>> SdfEditedPathsBetween(const SdfLayerData& before,
                                                                const SdfLayerData& after, std::size_t most) {
    std::vector<SdfEditedPath> edited;
    std::set<SdfPath> went;
    for (const auto& [path, spec] : before.specs()) {
        const SdfSpecData* now = after.GetSpec(path);
        if (!now) {
            went.insert(path);
        } else if (now->type() != spec.type()) {
            edited.push_back({path, false});
        } else if (const Difference difference = fields_difference(spec, *now); difference != Difference::none) {
            edited.push_back({path, difference == Difference::children});
        }
        if (edited.size() + went.size() > most) return std::nullopt;
    }
    for (const auto& [path, spec] : after.specs()) {
        if (!before.HasSpec(path)) edited.push_back({path, false});
        if (edited.size() + went.size() > most) return std::nullopt;
    }
    for (const SdfPath& path : went) {
        if (!below_any(path, went)) edited.push_back({path, false});
    }
    return edited;
}

}  // namespace tovel::usd
