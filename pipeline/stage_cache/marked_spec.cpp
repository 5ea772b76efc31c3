/*
 * Takes a copy of a spec's fields in which long children lists are replaced by marks, and later
 * rebuilds the lists or works out what changed in them. take leaves an empty value where each
 * marked list stood, and whole and list_changes look up the mark by field name to fill that gap.
 * Both need the spec as it is now, because a mark may have to read its names from the current
 * list.
 */
#include "pipeline/stage_cache/marked_spec.hpp"

#include "libs/usd/sdf/schema.hpp"

#include <algorithm>
#include <span>

namespace tovel {

using usd::SdfSpecData;
using usd::TfToken;
using usd::VtValue;

namespace {

// Below this many names a copy of a list costs less than its mark.
constexpr std::size_t kMarkedFrom = 64;

bool wide(const TfToken& field, const VtValue& value) {
    // A list of 63 names is held as it is; one of 64 is marked.
    return is_children_field(field) && children_names(&value).size() >= kMarkedFrom;
}

// The span only views the vector, which must outlive it.
std::span<const TfToken> span_of(const usd::TfTokenVector& names) { return {names.data(), names.size()}; }

}  // namespace

bool is_children_field(const TfToken& field) {
    const auto& keys = usd::SdfChildrenKeys();
    return field == keys.PrimChildren || field == keys.PropertyChildren || field == keys.VariantSetChildren ||
           field == keys.VariantChildren;
}

const usd::TfTokenVector& children_names(const VtValue* value) {
    // Static, so the reference returned for a null value or one of another type stays valid.
    static const usd::TfTokenVector none;
    return value != nullptr && value->IsHolding<usd::TfTokenVector>() ? value->UncheckedGet<usd::TfTokenVector>()
                                                                      : none;
}

bool MarkedSpec::has_wide_list(const SdfSpecData& spec) {
    return std::any_of(spec.fields.begin(), spec.fields.end(),
                       [](const auto& field) { return wide(field.first, field.second); });
}

MarkedSpec MarkedSpec::held(const SdfSpecData& spec) {
    MarkedSpec taken;
    taken.fields_ = spec;
    return taken;
}

MarkedSpec MarkedSpec::take(const usd::SdfLayerRefPtr& layer, const usd::SdfPath& path, const SdfSpecData& spec) {
    // With nothing to mark, the plain copy does, and marks_ stays empty.
    if (!has_wide_list(spec)) return held(spec);
    MarkedSpec taken;
    // A block of its own, not one shared with the layer's spec: sharing it
    // holds the lists as much as a copy of them does.
    taken.fields_ = SdfSpecData(spec.type());
    for (const auto& [field, value] : spec.fields) {
        if (!wide(field, value)) {
            taken.fields_.fields.append(field, value);
            continue;
        }
        // The placeholder keeps the field's position, so whole can give the fields back in their
        // recorded order, and lets list_changes see that the field existed.
        taken.fields_.fields.append(field, VtValue());
        taken.marks_.emplace_back(layer, path, field);
    }
    return taken;
}

// The pointer goes into marks_, so it lasts no longer than this object; null means the field's
// value is in fields_.
const usd::SdfChildrenMark* MarkedSpec::mark(const TfToken& field) const {
    for (const usd::SdfChildrenMark& mark : marks_) {
        if (mark.field() == field) return &mark;
    }
    return nullptr;
}

SdfSpecData MarkedSpec::whole(const SdfSpecData* now) const {
    if (marks_.empty()) return fields_;
    SdfSpecData out(fields_.type());
    for (const auto& [field, value] : fields_.fields) {
        const usd::SdfChildrenMark* marked = mark(field);
        if (marked == nullptr) {
            out.fields.append(field, value);
        } else if (marked->changed_otherwise() && marked->size() == children_names(&marked->held()).size()) {
            out.fields.append(field, marked->held());
        } else {
            const std::span<const TfToken> names = marked->names_then(now == nullptr ? nullptr : now->find(field));
            out.fields.append(field, VtValue(usd::TfTokenVector(names.begin(), names.end())));
        }
    }
    return out;
}

std::vector<std::pair<TfToken, ChildrenChange>> MarkedSpec::list_changes(const SdfSpecData* now) const {
    std::vector<TfToken> fields;
    for (const auto& [field, value] : fields_.fields) {
        if (is_children_field(field)) fields.push_back(field);
    }
    if (now != nullptr) {
        for (const auto& [field, value] : now->fields) {
            // Fields in both specs were collected above; this adds those that appeared since, so
            // no field is compared twice.
            if (is_children_field(field) && fields_.find(field) == nullptr) fields.push_back(field);
        }
    }
    std::vector<std::pair<TfToken, ChildrenChange>> changes;
    for (const TfToken& field : fields) {
        // Kept as a pointer because a missing field and an empty list both give zero names, and
        // the change is told which it was.
        const VtValue* listed = now == nullptr ? nullptr : now->find(field);
        const std::span<const TfToken> is = span_of(children_names(listed));
        const usd::SdfChildrenMark* marked = mark(field);
        ChildrenChange change =
            marked != nullptr && !marked->changed_otherwise()
                ? ChildrenChange::appended(marked->size(), marked->had_list(), is, listed != nullptr)
            : marked != nullptr
                ? ChildrenChange::between(marked->names_then(listed), marked->had_list(), is, listed != nullptr)
                : ChildrenChange::between(span_of(children_names(fields_.find(field))), fields_.find(field) != nullptr,
                                          is, listed != nullptr);
        if (change.changed()) changes.emplace_back(field, std::move(change));
    }
    return changes;
}

}  // namespace tovel
