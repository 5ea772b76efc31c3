#pragma once

// A copy of a prim that composes as the prim does. Its opinions in every
// layer of the stage's own stack are merged into one (what a stronger layer
// says winning, as composition has it), so a copy keeps what the edit
// layer overrode (where it was moved, whether it is an instance) as well as
// what the layer defining it says. Relative asset paths are rewritten for
// the folder of the layer the copy is written to, and times for its offset
// in the stack and its time code rate, so they name the same files and
// times.

#include "libs/usd/sdf/layer.hpp"
#include "libs/usd/usd/stage.hpp"

namespace tovel {

// False, with nothing written, when no layer of the stack holds the prim
// (a prim that only its ancestors' arcs bring has nothing of its own to
// copy). A prim the local layers only override copies as that override,
// with its arcs.
[[nodiscard]] bool copy_local_opinions(const usd::UsdStageRefPtr& stage, const usd::SdfPath& source,
                                       const usd::SdfLayerHandle& target, const usd::SdfPath& destination);

}  // namespace tovel
