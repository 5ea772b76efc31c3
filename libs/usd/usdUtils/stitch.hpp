#pragma once

// UsdUtilsStitchLayers: merges `weakLayer` into `strongLayer`. Opinions the
// strong layer has win; whatever only the weak layer has is copied in;
// list-valued fields (references, API schemas, targets) compose into one op;
// an over defines nothing, so a prim the weak layer defines stays defined;
// children stand in the order composition gave them; both layers'
// sublayers stay listed, the strong layer's first. Time samples of an
// attribute both layers give values are combined, the strong layer's
// winning at equal times; or, with `AsComposed`, taken as composition reads
// the two stacked: the weak layer's samples only where the strong layer
// gives the attribute no value at all (its default still answers for the
// default time where the strong layer has none).

#include "libs/usd/sdf/layer.hpp"

namespace tovel::usd {

enum class UsdUtilsStitchTimeSamples { Combined, AsComposed };

void UsdUtilsStitchLayers(const SdfLayerHandle& strongLayer, const SdfLayerHandle& weakLayer,
                          UsdUtilsStitchTimeSamples samples = UsdUtilsStitchTimeSamples::Combined);

// The same merge written into `weakLayer` in place: it ends holding what
// UsdUtilsStitchLayers leaves in a copy of `strongLayer` stitched with it,
// and only the strong layer's specs (and the lists naming them) are read or
// written, so a small strong layer costs its own size, not the weak one's.
// False, with nothing written, where the two hold a spec as different kinds.
bool UsdUtilsStitchIntoWeakLayer(const SdfLayerHandle& weakLayer, const SdfLayerHandle& strongLayer,
                                 UsdUtilsStitchTimeSamples samples = UsdUtilsStitchTimeSamples::Combined);

}  // namespace tovel::usd
