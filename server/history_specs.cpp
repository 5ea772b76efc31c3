#include "server/history_specs.hpp"

#include "libs/usd/sdf/schema.hpp"
#include "pipeline/stage_cache/layer_subtree.hpp"
#include "pipeline/stage_cache/recorded_field_bytes.hpp"
#include "server/keys_added.hpp"

#include <algorithm>
#include <set>

namespace tovel::server {

namespace {

using usd::SdfPath;
using usd::SdfSpecData;
using usd::TfToken;
using usd::VtValue;

bool is_children_field(const TfToken& field) {
    const auto& keys = usd::SdfChildrenKeys();
    return field == keys.PrimChildren || field == keys.PropertyChildren || field == keys.VariantSetChildren ||
           field == keys.VariantChildren;
}

const VtValue* field_of(const SdfSpecData* spec, const TfToken& field) {
    return spec == nullptr ? nullptr : spec->find(field);
}

bool same_value(const VtValue* a, const VtValue* b) {
    if (a == nullptr || b == nullptr) return a == b;
    return *a == *b;
}

bool same_spec(const SdfSpecData* a, const SdfSpecData* b) {
    if (a == nullptr || b == nullptr) return a == b;
    if (a->type() != b->type() || a->fields.size() != b->fields.size()) return false;
    for (const auto& [field, value] : a->fields) {
        if (!same_value(&value, b->find(field))) return false;
    }
    return true;
}

// The fields of two versions of one spec that differ.
std::vector<TfToken> differing_fields(const SdfSpecData& a, const SdfSpecData& b) {
    std::vector<TfToken> out;
    for (const auto& [field, value] : a.fields) {
        if (!same_value(&value, b.find(field))) out.push_back(field);
    }
    for (const auto& [field, value] : b.fields) {
        if (a.find(field) == nullptr) out.push_back(field);
    }
    return out;
}

// The list as the value holds it: a wide parent's list is read at every
// step below it, and a copy would cost the step all its siblings.
const usd::TfTokenVector& names_of(const VtValue* value) {
    static const usd::TfTokenVector none;
    return value != nullptr && value->IsHolding<usd::TfTokenVector>() ? value->UncheckedGet<usd::TfTokenVector>()
                                                                      : none;
}

// "size of /World/Box" for a property's field, "typeName of /World/Box" for
// a prim's, "/World/Box" for a whole spec.
std::string describe(const SdfPath& path, const TfToken* field) {
    if (path.IsPropertyPath()) return path.GetName() + " of " + path.GetPrimPath().GetString();
    if (path.IsAbsoluteRootPath()) return field ? field->GetString() + " of the layer" : "the layer";
    return field ? field->GetString() + " of " + path.GetString() : path.GetString();
}

std::set<CoveredSpecs::Key> keys_of(const CoveredSpecs& a, const CoveredSpecs& b) {
    std::set<CoveredSpecs::Key> keys;
    for (const auto& [key, spec] : a.specs()) keys.insert(key);
    for (const auto& [key, spec] : b.specs()) keys.insert(key);
    return keys;
}

usd::SdfLayer* layer_for(const std::vector<CoveredPlace>& places, const usd::SdfLayer* raw) {
    for (const CoveredPlace& place : places) {
        if (place.layer.get() == raw) return place.layer.get();
    }
    return nullptr;
}

// The list the step left (`after`) brought back to `before`'s names while
// keeping what others did to it since (`now`): the names the step added go,
// the ones it removed come back at their old place.
usd::TfTokenVector children_taken_back(const usd::TfTokenVector& before, const usd::TfTokenVector& after,
                                       usd::TfTokenVector now) {
    auto holds = [](const usd::TfTokenVector& list, const TfToken& name) {
        return std::find(list.begin(), list.end(), name) != list.end();
    };
    // A name the step removed may be back already (remaking its spec lists
    // it last): it is put at its old place either way.
    std::erase_if(now, [&](const TfToken& name) { return holds(after, name) != holds(before, name); });
    for (std::size_t at = 0; at < before.size(); ++at) {
        const TfToken& name = before[at];
        if (holds(after, name)) continue;
        now.insert(now.begin() + static_cast<std::ptrdiff_t>(std::min(at, now.size())), name);
    }
    return now;
}

}  // namespace

CoveredPlace cover_place(const usd::SdfLayerRefPtr& layer, const SdfPath& path) {
    if (path.IsEmpty()) return {layer, SdfPath()};
    SdfPath top = path;
    while (!top.GetParentPath().IsAbsoluteRootPath() && !top.GetParentPath().IsEmpty() &&
           !layer->HasSpec(top.GetParentPath())) {
        top = top.GetParentPath();
    }
    return {layer, top};
}

CoveredPlace cover_listing(const usd::SdfLayerRefPtr& layer, const SdfPath& path) {
    if (!path.IsEmpty() && layer->HasSpec(path)) return {layer, path, true};
    return cover_place(layer, path);
}

std::vector<CoveredPlace> cover_new_children(const CoveredSpecs& before, const CoveredPlace& listing) {
    std::vector<CoveredPlace> places;
    if (!listing.listing || !listing.layer) return places;
    const TfToken& children = usd::SdfChildrenKeys().PrimChildren;
    const usd::TfTokenVector& was = names_of(field_of(before.find(listing.layer.get(), listing.top), children));
    const usd::TfTokenVector& now = names_of(field_of(listing.layer->GetData().GetSpec(listing.top), children));
    const auto same = [](const TfToken& name) -> const TfToken& { return name; };
    for (const TfToken& name : keys_added<TfToken, usd::TfTokenHash>(was, now, same)) {
        places.push_back({listing.layer, listing.top.AppendChild(name)});
    }
    return places;
}

CoveredSpecs CoveredSpecs::take(const std::vector<CoveredPlace>& places) {
    CoveredSpecs taken;
    for (const CoveredPlace& place : places) {
        if (!place.layer) continue;
        const usd::SdfLayerData& data = place.layer->GetData();
        if (place.listing) {
            if (const SdfSpecData* spec = data.GetSpec(place.top)) taken.specs_[{place.layer.get(), place.top}] = *spec;
            continue;
        }
        const SdfPath lister = place.top.IsEmpty() ? SdfPath::AbsoluteRootPath() : place.top.GetParentPath();
        if (const SdfSpecData* spec = data.GetSpec(lister)) taken.specs_[{place.layer.get(), lister}] = *spec;
        if (place.top.IsEmpty()) continue;
        for (const auto& [path, spec] : subtree_specs(data, place.top)) taken.specs_[{place.layer.get(), path}] = *spec;
    }
    return taken;
}

const SdfSpecData* CoveredSpecs::find(const usd::SdfLayer* layer, const SdfPath& path) const {
    const auto found = specs_.find({layer, path});
    return found == specs_.end() ? nullptr : &found->second;
}

std::size_t CoveredSpecs::bytes() const {
    std::size_t bytes = sizeof(CoveredSpecs);
    for (const auto& [key, spec] : specs_) {
        bytes += sizeof(key) + sizeof(spec) + key.second.GetString().size();
        for (const auto& [field, value] : spec.fields) bytes += recorded_field_bytes(value);
    }
    return bytes;
}

std::optional<std::string> changed_since(const CoveredSpecs& before, const CoveredSpecs& after,
                                         const CoveredSpecs& now) {
    for (const CoveredSpecs::Key& key : keys_of(before, after)) {
        const SdfSpecData* was = before.find(key.first, key.second);
        const SdfSpecData* left = after.find(key.first, key.second);
        const SdfSpecData* is = now.find(key.first, key.second);
        if (was == nullptr || left == nullptr || was->type() != left->type()) {
            // Made, removed or remade by the step: taking that back is right
            // only while the spec is all as the step left it.
            if (!same_spec(left, is)) return describe(key.second, nullptr);
            continue;
        }
        // A spec the step did not change is another's to remove or remake:
        // that refuses nothing (walking the subtree found it, the step never
        // touched it).
        const std::vector<TfToken> changed = differing_fields(*was, *left);
        if (changed.empty()) continue;
        if (is == nullptr || is->type() != left->type()) return describe(key.second, nullptr);
        for (const TfToken& field : changed) {
            if (is_children_field(field)) continue;  // merged, see children_taken_back
            if (!same_value(field_of(left, field), field_of(is, field))) return describe(key.second, &field);
        }
    }
    return std::nullopt;
}

void take_back(const std::vector<CoveredPlace>& places, const CoveredSpecs& before, const CoveredSpecs& after) {
    const std::set<CoveredSpecs::Key> keys = keys_of(before, after);
    // The children lists nobody changed since the step go back as they were,
    // order and all: a child the step removed and made again (a copy over an
    // inactive prim) is listed last, and merging the names alone would keep
    // it there. Looked at before the specs below change the lists.
    std::set<std::pair<CoveredSpecs::Key, TfToken>> untouched_lists;
    for (const CoveredSpecs::Key& key : keys) {
        const SdfSpecData* left = after.find(key.first, key.second);
        const usd::SdfLayer* layer = layer_for(places, key.first);
        const SdfSpecData* is = layer == nullptr ? nullptr : layer->GetData().GetSpec(key.second);
        if (left == nullptr || is == nullptr) continue;
        for (const auto& [field, value] : left->fields) {
            if (is_children_field(field) && same_value(&value, is->find(field))) untouched_lists.insert({key, field});
        }
    }
    // Specs the step made go first, children before their parents.
    std::vector<CoveredSpecs::Key> made;
    std::vector<CoveredSpecs::Key> removed;
    for (const CoveredSpecs::Key& key : keys) {
        const SdfSpecData* was = before.find(key.first, key.second);
        const SdfSpecData* left = after.find(key.first, key.second);
        const bool remade = was != nullptr && left != nullptr && was->type() != left->type();
        if (left != nullptr && (was == nullptr || remade)) made.push_back(key);
        if (was != nullptr && (left == nullptr || remade)) removed.push_back(key);
    }
    auto depth = [](const CoveredSpecs::Key& key) { return key.second.GetPathElementCount(); };
    std::stable_sort(made.begin(), made.end(), [&](const auto& a, const auto& b) { return depth(a) > depth(b); });
    for (const CoveredSpecs::Key& key : made) {
        usd::SdfLayer* layer = layer_for(places, key.first);
        if (layer != nullptr && layer->HasSpec(key.second)) layer->DeleteSpec(key.second);
    }
    // Specs the step removed come back, parents before their children. A
    // variant hangs off its variant set, which the depth alone does not put
    // first: a spec whose parent is not back yet waits for the next pass.
    std::stable_sort(removed.begin(), removed.end(), [&](const auto& a, const auto& b) { return depth(a) < depth(b); });
    for (bool made_one = true; made_one && !removed.empty();) {
        made_one = false;
        std::erase_if(removed, [&](const CoveredSpecs::Key& key) {
            usd::SdfLayer* layer = layer_for(places, key.first);
            const SdfSpecData* was = before.find(key.first, key.second);
            if (layer == nullptr || layer->HasSpec(key.second)) return true;
            if (!layer->CreateSpec(key.second, was->type())) return false;
            for (const auto& [field, value] : was->fields) layer->SetField(key.second, field, value);
            made_one = true;
            return true;
        });
    }
    // Fields the step changed on specs that stayed.
    for (const CoveredSpecs::Key& key : keys) {
        const SdfSpecData* was = before.find(key.first, key.second);
        const SdfSpecData* left = after.find(key.first, key.second);
        usd::SdfLayer* layer = layer_for(places, key.first);
        if (was == nullptr || left == nullptr || was->type() != left->type() || layer == nullptr ||
            !layer->HasSpec(key.second)) {
            continue;
        }
        for (const TfToken& field : differing_fields(*was, *left)) {
            const VtValue* old_value = was->find(field);
            if (is_children_field(field)) {
                const usd::TfTokenVector merged =
                    untouched_lists.contains({key, field})
                        ? names_of(old_value)
                        : children_taken_back(names_of(old_value), names_of(left->find(field)),
                                              names_of(layer->GetData().GetSpec(key.second)->find(field)));
                if (merged.empty()) {
                    layer->EraseField(key.second, field);
                } else {
                    layer->SetField(key.second, field, VtValue(merged));
                }
            } else if (old_value == nullptr) {
                layer->EraseField(key.second, field);
            } else {
                layer->SetField(key.second, field, *old_value);
            }
        }
    }
}

}  // namespace tovel::server
