#pragma once

// The entries of a root layer's sublayer list that layer operations name,
// and what a merge-down writes: the merge and the cycle check before it read
// the same pair of layers and the same merged content, so the check judges
// exactly what would be written.

#include "libs/usd/sdf/layer.hpp"

#include <cstddef>
#include <optional>
#include <string>
#include <vector>

namespace tovel {

struct SublayerEntry {
    std::size_t index = 0;
    std::string authored;
    std::string resolved;
    usd::SdfLayerRefPtr layer;  // null when it does not open
    // The times the root reads it at: its offset, its time code rate
    // stretched to the root's.
    usd::SdfLayerOffset offset;
};

// The entry of `sublayers` (the list of `root`) that `identifier` names as
// authored, as resolved, or by the layer's identifier.
[[nodiscard]] std::optional<SublayerEntry> find_sublayer_entry(const usd::SdfLayerHandle& root,
                                                               const std::vector<std::string>& sublayers,
                                                               const std::string& identifier);

// A layer of the list and the one listed below it, both open.
struct MergeDownPair {
    SublayerEntry upper;
    std::string lower_authored;
    usd::SdfLayerRefPtr lower;
    usd::SdfLayerOffset lower_offset;
    usd::SdfLayerHandle root;  // whose list holds both
};
[[nodiscard]] std::optional<MergeDownPair> merge_down_pair(const usd::SdfLayerHandle& root,
                                                           const std::vector<std::string>& sublayers,
                                                           const std::string& identifier);

// What a merge brings into the lower layer: the upper layer's opinions, in
// an anonymous layer, with those of the upper layer's own sublayers below
// them (a muted or missing one stays listed). Relative asset paths are
// rewritten for the lower layer's folder, and times for the lower layer's
// offset and time code rate, which it keeps, so they name the same files and
// times. The lower layer takes it stitched over its own opinions
// (merge_into_lower).
[[nodiscard]] usd::SdfLayerRefPtr merged_upper_content(const MergeDownPair& pair);

}  // namespace tovel
