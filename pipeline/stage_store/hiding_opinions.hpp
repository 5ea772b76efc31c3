#pragma once

// What an edit written to a sublayer must not lose to: the root layer is
// stronger than every layer of its stack, and its opinion of a property the
// edit set would go on being the one the stage composes.

#include "pipeline/stage_store/operation_frame.hpp"

#include <vector>

namespace tovel {

// For each attribute at `properties` that the edit layer now holds a value
// or a connection of, the root layer's value or connection of it goes; the
// rest of the root's spec (its metadata, its time samples) stays. The root's
// prims are recorded first, so the operation rolls back and undoes whole.
// True when the root changed: the operation then saves it after the edit
// layer, so a failed edit-layer save loses nothing.
[[nodiscard]] bool clear_hiding_root_opinions(OperationFrame& frame, const std::vector<usd::SdfPath>& properties);

}  // namespace tovel
