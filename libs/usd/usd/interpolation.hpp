#pragma once

// Linear interpolation between two time samples of the same type. Floating
// scalars, vectors, matrices and quaternions (spherically) blend; arrays
// of them blend element by element when the lengths agree. Anything else
// holds the earlier sample.

#include "libs/usd/vt/value.hpp"

namespace tovel::usd {

// `u` in [0, 1]. False (and `out` untouched) when the type does not blend
// or `u` is not finite.
bool Usd_InterpolateLinear(const VtValue& lower, const VtValue& upper, double u, VtValue* out);

}  // namespace tovel::usd
