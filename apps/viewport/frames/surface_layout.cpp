/*
 * Works out a surface's row pitch and shared-memory name.
 */
#include "apps/viewport/frames/surface_layout.hpp"

#include <algorithm>

namespace tovel::viewport {

std::size_t surface_bytes_per_row(int width) {
    // Width 5: 20 + 15 = 35, and clearing the low four bits gives 32.
    return (static_cast<std::size_t>(std::max(width, 1)) * 4 + 15) & ~static_cast<std::size_t>(15);
}

std::string surface_shm_name(std::uint32_t surface_id) { return "/tovel-viewport-" + std::to_string(surface_id); }

} // namespace tovel::viewport
