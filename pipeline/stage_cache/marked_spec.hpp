#pragma once

// A spec's fields as a record takes them before an edit, with each wide
// children list marked (SdfChildrenMark) instead of held: holding a list
// the layer holds makes the layer's next append to it copy all of it, and a
// wide parent gains a child at a time. What the record needs of a list it
// reads back through the mark: the list as it was, or (cheaper) what the
// edit changed of it.

#include "libs/usd/sdf/children_mark.hpp"
#include "libs/usd/sdf/layer.hpp"
#include "pipeline/stage_cache/children_change.hpp"

#include <utility>
#include <vector>

namespace tovel {

// The children fields of a spec: primChildren, properties,
// variantSetChildren, variantChildren.
[[nodiscard]] bool is_children_field(const usd::TfToken& field);
// The names a children field holds (none for a missing field), without a
// copy.
[[nodiscard]] const usd::TfTokenVector& children_names(const usd::VtValue* value);

class MarkedSpec {
public:
    MarkedSpec() = default;
    // The fields of `spec`, the spec at `path` of `layer` now.
    [[nodiscard]] static MarkedSpec take(const usd::SdfLayerRefPtr& layer, const usd::SdfPath& path,
                                         const usd::SdfSpecData& spec);
    // The fields as they are, every list held: for an image that lives no
    // longer than the layer stays unedited.
    [[nodiscard]] static MarkedSpec held(const usd::SdfSpecData& spec);
    // Whether a spec has a list wide enough to be marked.
    [[nodiscard]] static bool has_wide_list(const usd::SdfSpecData& spec);

    // The fields as taken; a marked list's field holds an empty value.
    [[nodiscard]] const usd::SdfSpecData& fields() const { return fields_; }
    [[nodiscard]] const usd::SdfChildrenMark* mark(const usd::TfToken& field) const;
    [[nodiscard]] bool marked() const { return !marks_.empty(); }

    // The spec as taken, each marked list read back from `now` (the layer's
    // spec at the path now, null when gone); a copy of each.
    [[nodiscard]] usd::SdfSpecData whole(const usd::SdfSpecData* now) const;
    // What became of each children list between the taking and `now`: of
    // a list only appended to since, the appended names alone.
    [[nodiscard]] std::vector<std::pair<usd::TfToken, ChildrenChange>> list_changes(
        const usd::SdfSpecData* now) const;

private:
    usd::SdfSpecData fields_;
    std::vector<usd::SdfChildrenMark> marks_;
};

}  // namespace tovel
