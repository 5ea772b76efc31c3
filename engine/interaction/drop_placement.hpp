#pragma once

// The arithmetic of placing an asset dragged over the viewport: the bounds
// the host sends made usable, how far along the surface normal the object's
// origin goes so that its box rests on the surface, and the parent a dropped
// object joins (the sibling of the entity under the pointer).

#include "engine/render/state/drop_hover_state.hpp"

#include <string>
#include <string_view>

namespace tovel::runtime {

// Dimensions that are not finite or at most 0.0001 become 0.75; a centre
// component that is not finite becomes 0.
[[nodiscard]] VarevDropBounds effective_drop_bounds(const VarevDropBounds& bounds);

// 0.5 (|n.x| d.x + |n.y| d.y + |n.z| d.z) - dot(n, c) for the effective bounds.
[[nodiscard]] float drop_placement_offset(Vec3 unit_normal, const VarevDropBounds& bounds);

// The path before its last '/'; "/World" when that '/' leads the path, when
// there is none or when the path is empty.
[[nodiscard]] std::string drop_sibling_parent_path(std::string_view path);

}  // namespace tovel::runtime
