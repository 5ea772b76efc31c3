#pragma once

// The three render targets a viewport session draws into. Each colour image's
// pixels reach the editor through a POSIX shared-memory object
// "/tovel-viewport-<surface id>" that holds the frame as BGRA8 rows, top row
// first, `bytes_per_row` apart: after each frame the colour attachment is
// read back into that mapping (one copy; the read also waits for the GPU).

#include "apps/viewport/frames/surface_layout.hpp"
#include "libs/varev/gfx.h"

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

namespace tovel::viewport {

struct SurfaceBuffer {
    sg_image color_image{};
    sg_view color_view{};
    sg_image depth_image{};
    sg_view depth_view{};
    std::uint32_t surface_id = 0;
    std::uint64_t in_flight_frame = 0; // frame drawn here, not yet acknowledged; 0 = free
    int width = 0;
    int height = 0;
    std::size_t bytes_per_row = 0;
    int shm_fd = -1;
    void* mapping = nullptr;
    std::size_t mapping_size = 0;
};

// A side as the buffers take it: below 2 becomes 1; above the device's
// largest 2D image (at most kMaxSurfaceSide) becomes that.
int clamp_surface_side(std::int64_t side);

// Replaces `buffers` by three new ones of the (clamped) size; needs gfx set
// up. On any failure everything made here is destroyed and `buffers` is left
// as it was. The old buffers are destroyed only after the new ones exist.
bool rebuild_buffers(std::vector<SurfaceBuffer>& buffers, int width, int height);
// Frees the images and views, unmaps and unlinks the shared memory, zeroes every field.
void destroy_buffer(SurfaceBuffer& buffer);
// Copies the colour image into the mapping as BGRA8 rows, top row first.
bool read_back_surface(SurfaceBuffer& buffer);

} // namespace tovel::viewport
