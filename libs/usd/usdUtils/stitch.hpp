#pragma once

// UsdUtilsStitchLayers: merges `weakLayer` into `strongLayer`, so that the
// one layer composes as the two stacked did. Opinions the strong layer has
// win; whatever only the weak layer has is copied in; time samples of the
// same attribute are combined, the strong layer's winning at equal times;
// list-valued fields (references, API schemas, targets) compose into one op;
// an over defines nothing, so a prim the weak layer defines stays defined;
// children stand in the order composition gave them.

#include "libs/usd/sdf/layer.hpp"

namespace tovel::usd {

void UsdUtilsStitchLayers(const SdfLayerHandle& strongLayer, const SdfLayerHandle& weakLayer);

}  // namespace tovel::usd
