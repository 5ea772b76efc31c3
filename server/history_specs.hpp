#pragma once

// What one undo or redo step of a shared scene changed, spec by spec and
// field by field, so that taking it back touches exactly that and nothing a
// later edit of someone else made.
//
// A step covers places: a prim's subtree in a layer (with the spec that
// lists the prim), or a layer's own metadata. Their specs are taken before
// the step and after it. Taking the step back compares them as they stand
// now: every field the step changed must still hold what the step left
// there, else another edit changed it since and the whole step is refused
// (naming the prim and property), changing nothing. Otherwise exactly the
// changed fields go back; the children lists of a spec give back only the
// names the step added or removed, so a child another edit added since
// stays.
//
// A recorded step (CoveredStep) keeps the children lists of the specs it
// kept as what it changed of them (ChildrenChange), never as lists: a wide
// parent gains a child at a time, and a step holding its list would make
// the layer's next append copy it, the step's end free it and its budget
// miss it. The image before the step marks a wide list (SdfChildrenMark)
// instead of holding it, so the step's own appends do not copy it either.

#include "libs/usd/sdf/layer.hpp"
#include "libs/usd/sdf/layer_data.hpp"
#include "libs/usd/sdf/path.hpp"
#include "pipeline/stage_cache/children_change.hpp"
#include "pipeline/stage_cache/marked_spec.hpp"

#include <cstddef>
#include <map>
#include <optional>
#include <string>
#include <utility>
#include <vector>

namespace tovel::server {

// One covered place. An empty `top` is the layer's own metadata. A listing
// place is the spec at `top` alone, without its subtree: a parent whose
// children list a step changes, when its other children are no part of it.
struct CoveredPlace {
    usd::SdfLayerRefPtr layer;
    usd::SdfPath top;
    bool listing = false;
};

// The places covering a prim at `path` of `layer` (its highest ancestor
// without a spec yet, since the step may make them), or the layer metadata
// for an empty path. Taken once, before the step.
[[nodiscard]] CoveredPlace cover_place(const usd::SdfLayerRefPtr& layer, const usd::SdfPath& path);

// The place covering the children list of the prim at `path` of `layer`: its
// spec alone when the layer has one (a step that adds or removes a child then
// costs that child, not its siblings), else cover_place's. Taken before the
// step; the children the step adds are covered after it by
// cover_new_children.
[[nodiscard]] CoveredPlace cover_listing(const usd::SdfLayerRefPtr& layer, const usd::SdfPath& path);

// The covered specs as they stand: absent specs have no entry.
class CoveredSpecs {
public:
    static CoveredSpecs take(const std::vector<CoveredPlace>& places);
    // The same, before a step: a wide children list is marked, not held,
    // and its field holds an empty value; the step recorded from this image
    // (CoveredStep::record) reads it back. Keep it no longer than the step.
    static CoveredSpecs take_before(const std::vector<CoveredPlace>& places);

    [[nodiscard]] const usd::SdfSpecData* find(const usd::SdfLayer* layer, const usd::SdfPath& path) const;
    // The spec as taken, with the marks of the lists take_before left out.
    [[nodiscard]] const MarkedSpec* taken(const usd::SdfLayer* layer, const usd::SdfPath& path) const;
    // Roughly what the specs hold, in bytes (paths, fields and strings).
    [[nodiscard]] std::size_t bytes() const;

    using Key = std::pair<const usd::SdfLayer*, usd::SdfPath>;
    [[nodiscard]] const std::map<Key, MarkedSpec>& specs() const { return specs_; }

private:
    static CoveredSpecs take(const std::vector<CoveredPlace>& places, bool marking);
    void add(const usd::SdfLayerRefPtr& layer, const usd::SdfPath& path, const usd::SdfSpecData& spec, bool marking);

    std::map<Key, MarkedSpec> specs_;
};

// A step as the history keeps it: the covered specs before and after it,
// where the specs it kept (there before and after, of one type) hold their
// children fields as empty values and the change of each list stands
// beside them.
class CoveredStep {
public:
    using Key = CoveredSpecs::Key;
    struct Entry {
        std::optional<usd::SdfSpecData> before;
        std::optional<usd::SdfSpecData> after;
        // Of a kept spec: each children list the step changed.
        std::vector<std::pair<usd::TfToken, ChildrenChange>> lists;

        [[nodiscard]] bool kept() const { return before && after && before->type() == after->type(); }
        [[nodiscard]] const ChildrenChange* list(const usd::TfToken& field) const;
    };

    // The step from `before` (take or take_before) to `after` (take, right
    // after the step): nothing of either's lists is held past it.
    static CoveredStep record(const CoveredSpecs& before, const CoveredSpecs& after);

    [[nodiscard]] const std::map<Key, Entry>& entries() const { return entries_; }
    [[nodiscard]] const Entry* find(const usd::SdfLayer* layer, const usd::SdfPath& path) const;
    // Roughly what the step holds, in bytes (paths, fields, strings and the
    // names of the lists' changes).
    [[nodiscard]] std::size_t bytes() const;

private:
    std::map<Key, Entry> entries_;
};

// The subtrees of the children a listing place's spec lists now that it did
// not list in `before` (the covered specs taken before the step): no spec was
// there, so they are the step's own. None for another place. A marked list
// costs the names added since, not a walk of the list.
[[nodiscard]] std::vector<CoveredPlace> cover_new_children(const CoveredSpecs& before, const CoveredPlace& listing);

// The first change of the step (`before` to `after`) that `now` no longer
// holds, as a text naming the prim and the property (or the spec); none
// when the step can be taken back.
[[nodiscard]] std::optional<std::string> changed_since(const CoveredStep& step, const CoveredSpecs& now);
[[nodiscard]] std::optional<std::string> changed_since(const CoveredSpecs& before, const CoveredSpecs& after,
                                                       const CoveredSpecs& now);

// Takes the step back on the layers: what it changed goes back to `before`.
// Call only when changed_since found nothing.
void take_back(const std::vector<CoveredPlace>& places, const CoveredStep& step);
void take_back(const std::vector<CoveredPlace>& places, const CoveredSpecs& before, const CoveredSpecs& after);

}  // namespace tovel::server
