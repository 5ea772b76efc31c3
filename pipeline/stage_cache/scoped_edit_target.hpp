#pragma once

// ScopedEditTarget: points a stage's edit target at one layer for the length
// of a block and restores the earlier target on every way out of it. The
// layer is the one the identifier names (see layer_for_identifier), or the
// stage's root layer, with the edit target left alone, when it names none.
// A null stage makes the scope inert.

#include "libs/usd/usd/stage.hpp"

#include <string>

namespace tovel {

class ScopedEditTarget {
public:
    ScopedEditTarget(usd::UsdStageRefPtr stage, const std::string& layer_identifier);
    ~ScopedEditTarget();
    ScopedEditTarget(const ScopedEditTarget&) = delete;
    ScopedEditTarget& operator=(const ScopedEditTarget&) = delete;

    usd::UsdStageRefPtr stage;
    usd::UsdEditTarget previous;
    usd::SdfLayerHandle layer;
};

}  // namespace tovel
