#include "engine/interaction/drop_placement.hpp"

#include <algorithm>
#include <cmath>
#include <limits>

namespace tovel::runtime {

VarevDropBounds effective_drop_bounds(const VarevDropBounds& bounds) {
    VarevDropBounds out;
    for (std::size_t i = 0; i < 3; ++i) {
        const float d = bounds.dimensions[i];
        out.dimensions[i] = std::isfinite(d) && d > 0.0001f ? d : 0.75f;
        const float c = bounds.centre[i];
        out.centre[i] = std::isfinite(c) ? c : 0.0f;
    }
    return out;
}

float drop_placement_offset(Vec3 n, const VarevDropBounds& bounds) {
    const VarevDropBounds b = effective_drop_bounds(bounds);
    // In double and clamped: the host's bounds may be finite yet so large
    // that the float sums overflow, and inf - inf would place the asset at NaN.
    double half_extent = 0.0;
    double centre_along = 0.0;
    for (std::size_t i = 0; i < 3; ++i) {
        half_extent += std::fabs(static_cast<double>(n[i])) * b.dimensions[i];
        centre_along += static_cast<double>(n[i]) * b.centre[i];
    }
    const double offset = 0.5 * half_extent - centre_along;
    constexpr double kLargest = std::numeric_limits<float>::max();
    return static_cast<float>(std::isnan(offset) ? 0.0 : std::clamp(offset, -kLargest, kLargest));
}

std::string drop_sibling_parent_path(std::string_view path) {
    const std::size_t slash = path.rfind('/');
    if (slash == std::string_view::npos || slash == 0) return "/World";
    return std::string(path.substr(0, slash));
}

}  // namespace tovel::runtime
