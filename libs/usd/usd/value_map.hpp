#pragma once

// Values as a stage shows them: asset paths resolved (or, for a flattened
// layer, anchored to the layer that authored them) and time codes moved by
// the offset from the authoring layer to the stage.

#include "libs/usd/sdf/layer.hpp"

namespace tovel::usd {

// `resolve`: fill in resolved paths; otherwise replace authored paths with
// their absolute, anchored form.
VtValue Usd_MapValueForStage(const VtValue& value, const SdfLayer& layer, const SdfLayerOffset& offset, bool resolve);
// Only the time codes (also in arrays and dictionaries) moved by `offset`.
VtValue Usd_MapTimeCodesForStage(const VtValue& value, const SdfLayerOffset& offset);

}  // namespace tovel::usd
