#pragma once

// The write of a merge down: the content a merge brings (the upper layer's
// opinions, merged_upper_content) stitched into the lower layer, each place
// it writes recorded in the operation's journal first.

#include "libs/usd/sdf/layer.hpp"
#include "libs/usd/usd/stage.hpp"
#include "pipeline/stage_cache/edit_journal.hpp"

#include <optional>
#include <string>
#include <vector>

namespace tovel {

// The lower layer ends holding `content` stitched over its own opinions
// (UsdUtilsStitchLayers of a copy of `content` with it). In place,
// the merge reads and writes the specs `content` holds and the lists naming
// them, and the journal records those specs alone (a new one as absent
// under the first spec the lower layer has), so a merge of a small layer
// into a large one costs the small one's size. Where the two hold a spec as
// different kinds the lower layer takes the whole stitched content instead,
// its root prims recorded whole.
void merge_into_lower(EditJournal& journal, const usd::SdfLayerRefPtr& lower, const usd::SdfLayerRefPtr& content);

// Where a merge down of the layer `identifier` names on `stage` would write:
// the lower layer, and the paths of the specs the merged content holds
// (sorted; the layer's own metadata aside), which are the specs the merge
// sets values of or makes there. Nothing when there is no such merge.
struct MergeDownPlaces {
    usd::SdfLayerRefPtr lower;
    std::vector<usd::SdfPath> paths;
};
[[nodiscard]] std::optional<MergeDownPlaces> merge_down_places(const usd::UsdStageRefPtr& stage,
                                                               const std::string& identifier);

}  // namespace tovel
