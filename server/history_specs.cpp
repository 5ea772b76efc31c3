#include "server/history_specs.hpp"

#include "libs/usd/sdf/schema.hpp"
#include "pipeline/stage_cache/layer_subtree.hpp"
#include "pipeline/stage_cache/recorded_field_bytes.hpp"
#include "server/keys_added.hpp"

#include <algorithm>
#include <set>
#include <span>

namespace tovel::server {

namespace {

using usd::SdfPath;
using usd::SdfSpecData;
using usd::TfToken;
using usd::VtValue;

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

// The list as the value holds it: a wide parent's list is read at every
// step below it, and a copy would cost the step all its siblings.
const usd::TfTokenVector& names_of(const VtValue* value) { return children_names(value); }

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

std::span<const TfToken> span_of(const usd::TfTokenVector& names) { return {names.data(), names.size()}; }

// The spec without its children lists: each field stays, in its place, as
// an empty value (field order is what the writer reproduces).
SdfSpecData without_lists(const SdfSpecData& spec) {
    SdfSpecData out(spec.type());
    for (const auto& [field, value] : spec.fields) out.fields.append(field, is_children_field(field) ? VtValue() : value);
    return out;
}

// Whether a field of a kept spec differs between the step's two images:
// a children list by its change, anything else by its value.
bool field_changed(const CoveredStep::Entry& entry, const TfToken& field) {
    if (is_children_field(field)) return entry.list(field) != nullptr;
    return !same_value(entry.before->find(field), entry.after->find(field));
}

// The fields of a kept spec the step changed, in the order the images hold
// them.
std::vector<TfToken> changed_fields(const CoveredStep::Entry& entry) {
    std::vector<TfToken> out;
    for (const auto& [field, value] : entry.before->fields) {
        if (field_changed(entry, field)) out.push_back(field);
    }
    for (const auto& [field, value] : entry.after->fields) {
        if (entry.before->find(field) == nullptr && field_changed(entry, field)) out.push_back(field);
    }
    return out;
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
    const VtValue* listed = field_of(listing.layer->GetData().GetSpec(listing.top), children);
    const usd::TfTokenVector& now = names_of(listed);
    std::vector<TfToken> added;
    const MarkedSpec* was = before.taken(listing.layer.get(), listing.top);
    const usd::SdfChildrenMark* mark = was == nullptr ? nullptr : was->mark(children);
    if (mark != nullptr && !mark->changed_otherwise()) {
        // Only appended to: the new names are the ones past the marked.
        added.assign(now.begin() + static_cast<std::ptrdiff_t>(std::min(mark->size(), now.size())), now.end());
    } else {
        const std::span<const TfToken> names =
            mark != nullptr ? mark->names_then(listed)
                            : span_of(names_of(field_of(was == nullptr ? nullptr : &was->fields(), children)));
        const usd::TfTokenVector listed_before(names.begin(), names.end());
        const auto same = [](const TfToken& name) -> const TfToken& { return name; };
        added = keys_added<TfToken, usd::TfTokenHash>(listed_before, now, same);
    }
    for (const TfToken& name : added) places.push_back({listing.layer, listing.top.AppendChild(name)});
    return places;
}

CoveredSpecs CoveredSpecs::take(const std::vector<CoveredPlace>& places) { return take(places, false); }

CoveredSpecs CoveredSpecs::take_before(const std::vector<CoveredPlace>& places) { return take(places, true); }

CoveredSpecs CoveredSpecs::take(const std::vector<CoveredPlace>& places, bool marking) {
    CoveredSpecs taken;
    for (const CoveredPlace& place : places) {
        if (!place.layer) continue;
        const usd::SdfLayerData& data = place.layer->GetData();
        if (place.listing) {
            if (const SdfSpecData* spec = data.GetSpec(place.top)) taken.add(place.layer, place.top, *spec, marking);
            continue;
        }
        const SdfPath lister = place.top.IsEmpty() ? SdfPath::AbsoluteRootPath() : place.top.GetParentPath();
        if (const SdfSpecData* spec = data.GetSpec(lister)) taken.add(place.layer, lister, *spec, marking);
        if (place.top.IsEmpty()) continue;
        for (const auto& [path, spec] : subtree_specs(data, place.top)) taken.add(place.layer, path, *spec, marking);
    }
    return taken;
}

void CoveredSpecs::add(const usd::SdfLayerRefPtr& layer, const SdfPath& path, const SdfSpecData& spec, bool marking) {
    specs_[{layer.get(), path}] = marking ? MarkedSpec::take(layer, path, spec) : MarkedSpec::held(spec);
}

const MarkedSpec* CoveredSpecs::taken(const usd::SdfLayer* layer, const SdfPath& path) const {
    const auto found = specs_.find({layer, path});
    return found == specs_.end() ? nullptr : &found->second;
}

const ChildrenChange* CoveredStep::Entry::list(const TfToken& field) const {
    for (const auto& [name, change] : lists) {
        if (name == field) return &change;
    }
    return nullptr;
}

CoveredStep CoveredStep::record(const CoveredSpecs& before, const CoveredSpecs& after) {
    CoveredStep step;
    for (const CoveredSpecs::Key& key : keys_of(before, after)) {
        const MarkedSpec* was = before.taken(key.first, key.second);
        const SdfSpecData* left = after.find(key.first, key.second);
        Entry& entry = step.entries_[key];
        if (was == nullptr || left == nullptr || was->fields().type() != left->type()) {
            // Made, removed or remade: the step's own, kept whole, the lists
            // marked before read back as they were.
            if (left != nullptr) entry.after = *left;
            if (was != nullptr) entry.before = was->whole(left);
            continue;
        }
        entry.lists = was->list_changes(left);
        entry.before = without_lists(was->fields());
        entry.after = without_lists(*left);
    }
    return step;
}

const CoveredStep::Entry* CoveredStep::find(const usd::SdfLayer* layer, const SdfPath& path) const {
    const auto found = entries_.find({layer, path});
    return found == entries_.end() ? nullptr : &found->second;
}

const SdfSpecData* CoveredSpecs::find(const usd::SdfLayer* layer, const SdfPath& path) const {
    const MarkedSpec* spec = taken(layer, path);
    return spec == nullptr ? nullptr : &spec->fields();
}

std::size_t CoveredSpecs::bytes() const {
    std::size_t bytes = sizeof(CoveredSpecs);
    for (const auto& [key, spec] : specs_) {
        bytes += sizeof(key) + sizeof(spec) + key.second.GetString().size();
        for (const auto& [field, value] : spec.fields().fields) bytes += recorded_field_bytes(value);
        if (spec.marked()) bytes += sizeof(usd::SdfChildrenMarkState);
    }
    return bytes;
}

std::size_t CoveredStep::bytes() const {
    std::size_t bytes = sizeof(CoveredStep);
    const auto spec_bytes = [](const std::optional<SdfSpecData>& spec) {
        std::size_t held = sizeof(spec);
        if (!spec) return held;
        for (const auto& [field, value] : spec->fields) {
            held += recorded_field_bytes(value);
            // A made or removed spec's list is the step's alone: the layer
            // no longer shares it, or soon will not.
            if (is_children_field(field)) held += names_of(&value).size() * sizeof(TfToken);
        }
        return held;
    };
    for (const auto& [key, entry] : entries_) {
        bytes += sizeof(key) + key.second.GetString().size() + spec_bytes(entry.before) + spec_bytes(entry.after);
        for (const auto& [field, change] : entry.lists) bytes += change.bytes();
    }
    return bytes;
}

std::optional<std::string> changed_since(const CoveredStep& step, const CoveredSpecs& now) {
    for (const auto& [key, entry] : step.entries()) {
        const SdfSpecData* left = entry.after ? &*entry.after : nullptr;
        const SdfSpecData* is = now.find(key.first, key.second);
        if (!entry.kept()) {
            // Made, removed or remade by the step: taking that back is right
            // only while the spec is all as the step left it.
            if (!same_spec(left, is)) return describe(key.second, nullptr);
            continue;
        }
        // A spec the step did not change is another's to remove or remake:
        // that refuses nothing (walking the subtree found it, the step never
        // touched it).
        const std::vector<TfToken> changed = changed_fields(entry);
        if (changed.empty()) continue;
        if (is == nullptr || is->type() != left->type()) return describe(key.second, nullptr);
        for (const TfToken& field : changed) {
            if (is_children_field(field)) continue;  // merged, see ChildrenChange::taken_back
            if (!same_value(field_of(left, field), field_of(is, field))) return describe(key.second, &field);
        }
    }
    return std::nullopt;
}

std::optional<std::string> changed_since(const CoveredSpecs& before, const CoveredSpecs& after,
                                         const CoveredSpecs& now) {
    return changed_since(CoveredStep::record(before, after), now);
}

void take_back(const std::vector<CoveredPlace>& places, const CoveredStep& step) {
    // The children lists nobody changed since the step go back as they were,
    // order and all: a child the step removed and made again (a copy over an
    // inactive prim) is listed last, and merging the names alone would keep
    // it there. Only a list whose change moved a name can tell the two
    // apart; it is looked at before the specs below change the lists.
    std::map<std::pair<CoveredStep::Key, TfToken>, usd::TfTokenVector> untouched_lists;
    for (const auto& [key, entry] : step.entries()) {
        const usd::SdfLayer* layer = layer_for(places, key.first);
        const SdfSpecData* is = layer == nullptr ? nullptr : layer->GetData().GetSpec(key.second);
        if (!entry.kept() || is == nullptr) continue;
        for (const auto& [field, change] : entry.lists) {
            const VtValue* value = is->find(field);
            if (value == nullptr || !change.left_as_is(span_of(names_of(value)))) continue;
            untouched_lists[{key, field}] = change.before_from(span_of(names_of(value)));
        }
    }
    // Specs the step made go first, children before their parents.
    std::vector<CoveredStep::Key> made;
    std::vector<CoveredStep::Key> removed;
    for (const auto& [key, entry] : step.entries()) {
        if (entry.kept()) continue;
        if (entry.after) made.push_back(key);
        if (entry.before) removed.push_back(key);
    }
    auto depth = [](const CoveredStep::Key& key) { return key.second.GetPathElementCount(); };
    std::stable_sort(made.begin(), made.end(), [&](const auto& a, const auto& b) { return depth(a) > depth(b); });
    for (const CoveredStep::Key& key : made) {
        usd::SdfLayer* layer = layer_for(places, key.first);
        if (layer != nullptr && layer->HasSpec(key.second)) layer->DeleteSpec(key.second);
    }
    // Specs the step removed come back, parents before their children. A
    // variant hangs off its variant set, which the depth alone does not put
    // first: a spec whose parent is not back yet waits for the next pass.
    std::stable_sort(removed.begin(), removed.end(), [&](const auto& a, const auto& b) { return depth(a) < depth(b); });
    for (bool made_one = true; made_one && !removed.empty();) {
        made_one = false;
        std::erase_if(removed, [&](const CoveredStep::Key& key) {
            usd::SdfLayer* layer = layer_for(places, key.first);
            const SdfSpecData& was = *step.find(key.first, key.second)->before;
            if (layer == nullptr || layer->HasSpec(key.second)) return true;
            if (!layer->CreateSpec(key.second, was.type())) return false;
            for (const auto& [field, value] : was.fields) layer->SetField(key.second, field, value);
            made_one = true;
            return true;
        });
    }
    // Fields the step changed on specs that stayed.
    for (const auto& [key, entry] : step.entries()) {
        usd::SdfLayer* layer = layer_for(places, key.first);
        if (!entry.kept() || layer == nullptr || !layer->HasSpec(key.second)) continue;
        for (const TfToken& field : changed_fields(entry)) {
            if (const ChildrenChange* change = entry.list(field)) {
                const auto untouched = untouched_lists.find({key, field});
                const usd::TfTokenVector merged =
                    untouched != untouched_lists.end()
                        ? untouched->second
                        : change->taken_back(span_of(names_of(layer->GetData().GetSpec(key.second)->find(field))));
                if (merged.empty()) {
                    layer->EraseField(key.second, field);
                } else {
                    layer->SetField(key.second, field, VtValue(merged));
                }
                continue;
            }
            const VtValue* old_value = entry.before->find(field);
            if (old_value == nullptr) {
                layer->EraseField(key.second, field);
            } else {
                layer->SetField(key.second, field, *old_value);
            }
        }
    }
}

void take_back(const std::vector<CoveredPlace>& places, const CoveredSpecs& before, const CoveredSpecs& after) {
    take_back(places, CoveredStep::record(before, after));
}

}  // namespace tovel::server
