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

#include "libs/usd/sdf/layer.hpp"
#include "libs/usd/sdf/layer_data.hpp"
#include "libs/usd/sdf/path.hpp"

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

    [[nodiscard]] const usd::SdfSpecData* find(const usd::SdfLayer* layer, const usd::SdfPath& path) const;
    // Roughly what the specs hold, in bytes (paths, fields and strings).
    [[nodiscard]] std::size_t bytes() const;

    using Key = std::pair<const usd::SdfLayer*, usd::SdfPath>;
    [[nodiscard]] const std::map<Key, usd::SdfSpecData>& specs() const { return specs_; }

private:
    std::map<Key, usd::SdfSpecData> specs_;
};

// The subtrees of the children a listing place's spec lists now that it did
// not list in `before` (the covered specs taken before the step): no spec was
// there, so they are the step's own. None for another place.
[[nodiscard]] std::vector<CoveredPlace> cover_new_children(const CoveredSpecs& before, const CoveredPlace& listing);

// The first change of the step (`before` to `after`) that `now` no longer
// holds, as a text naming the prim and the property (or the spec); none
// when the step can be taken back.
[[nodiscard]] std::optional<std::string> changed_since(const CoveredSpecs& before, const CoveredSpecs& after,
                                                       const CoveredSpecs& now);

// Takes the step back on the layers: what it changed goes back to `before`.
// Call only when changed_since found nothing.
void take_back(const std::vector<CoveredPlace>& places, const CoveredSpecs& before, const CoveredSpecs& after);

}  // namespace tovel::server
