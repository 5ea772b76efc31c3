#pragma once

// Where two contents of one layer differ, told the way the layer's journal
// notes its edits (see SdfEditJournal), so that a layer whose content is
// replaced at once (read again from its file, given a new text, another
// layer's merged into it) can tell a reader what moved instead of sending it
// to read the layer again whole.

#include "libs/usd/sdf/edit_journal.hpp"
#include "libs/usd/sdf/layer_data.hpp"

#include <cstddef>
#include <optional>
#include <vector>

namespace tovel::usd {

// Told as the edits making the new content would have noted it: each path
// the new content says something at and the old did not, at that path; each
// path the old said something at and the new does not, only where nothing
// above it went too (deleting a prim takes what is below it along); and each
// path whose kind or fields differ, at that path: as a children-only edit when
// only its lists of children differ. None when more than `most` paths differ:
// the layer is read whole.
[[nodiscard]] std::optional<std::vector<SdfEditedPath>> SdfEditedPathsBetween(const SdfLayerData& before,
                                                                             const SdfLayerData& after,
                                                                             std::size_t most);

}  // namespace tovel::usd
