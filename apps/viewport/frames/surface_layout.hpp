#pragma once

// Where a viewport frame lives and how its bytes are laid out: the POSIX
// shared-memory object "/tovel-viewport-<surface id>" holds BGRA8 rows, top
// row first, `surface_bytes_per_row(width)` apart. The renderer writes it,
// the editor and the tests read it; both sides use these functions only.

#include <cstddef>
#include <cstdint>
#include <string>

namespace tovel::viewport {

// The largest side a surface may have; an `open` asking for more is clamped
// (4,294,967,295 pixels asked for gigabytes of shared memory).
inline constexpr int kMaxSurfaceSide = 16384;

// width × 4 rounded up to a multiple of 16 (a width below 1 counts as 1).
std::size_t surface_bytes_per_row(int width);
// "/tovel-viewport-<id in decimal>".
std::string surface_shm_name(std::uint32_t surface_id);

} // namespace tovel::viewport
