#pragma once

// UsdUtilsStitchLayers: merges `weakLayer` into `strongLayer`. Opinions the
// strong layer has win; whatever only the weak layer has is copied in; time
// samples of the same attribute are combined, the strong layer's winning at
// equal times.

#include "libs/usd/sdf/layer.hpp"

namespace tovel::usd {

void UsdUtilsStitchLayers(const SdfLayerHandle& strongLayer, const SdfLayerHandle& weakLayer);

}  // namespace tovel::usd
