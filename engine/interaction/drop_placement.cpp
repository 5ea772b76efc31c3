#include "engine/interaction/drop_placement.hpp"

#include <cmath>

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
    float half_extent = 0.0f;
    float centre_along = 0.0f;
    for (std::size_t i = 0; i < 3; ++i) {
        half_extent += std::fabs(n[i]) * b.dimensions[i];
        centre_along += n[i] * b.centre[i];
    }
    return 0.5f * half_extent - centre_along;
}

std::string drop_sibling_parent_path(std::string_view path) {
    const std::size_t slash = path.rfind('/');
    if (slash == std::string_view::npos || slash == 0) return "/World";
    return std::string(path.substr(0, slash));
}

}  // namespace tovel::runtime
