#pragma once

// What an edit written to a sublayer must not lose to: the root layer is
// stronger than every layer of its stack, and its opinion of a property the
// edit set would go on being the one the stage composes.

#include "pipeline/stage_store/authored_fields.hpp"
#include "pipeline/stage_store/operation_frame.hpp"

namespace tovel {

// The root layer's value of each attribute of `authored.values` and its
// connections of each of `authored.connections` go; the rest of what the
// root says of those attributes (their metadata, their time samples) stays.
// The root's prims are recorded first, so the operation rolls back and
// undoes whole. Nothing when the edit layer is the root. True when the root
// changed: the operation then saves it after the edit layer, so a failed
// edit-layer save loses nothing.
[[nodiscard]] bool clear_hiding_root_opinions(OperationFrame& frame, const AuthoredFields& authored);

}  // namespace tovel
