#pragma once

// The readback side of GPU picking: the pick pass queues the rectangle of
// its colour image it wants back; after the frame's commit the copies start
// on the GPU (sg_begin_readback); later frames poll them and hand finished
// ones to the pick resolution. Results arrive one frame or more after the
// pick was drawn.
//
// Queueing takes gpu_pick_mutex and may happen on any thread; starting,
// polling and shutdown touch the graphics device and run on the frame thread.

#include "libs/varev/gfx.h"

#include <cstdint>
#include <vector>

namespace tovel::runtime {

struct VarevGpuPickReadback {
    std::uint64_t request_id = 0;
    std::int32_t width = 0;
    std::int32_t height = 0;
    // Four floats per pixel (token, depth, normal x, normal y), rows tightly
    // packed, top row first. Empty when the copy failed.
    std::vector<float> pixels;
    bool ok = false;
};

// A 2D RGBA32F colour-attachment image of max(width, 1) x max(height, 1).
[[nodiscard]] sg_image make_varev_gpu_pick_color_image(int width, int height);

// Queues a copy of (x, y, width, height) of `image` for after the commit.
// Nothing for a zero image or request id; x and y below 0 count as 0; the
// size is clamped to the image and an empty rectangle queues nothing.
void enqueue_varev_gpu_pick_readback(sg_image image, std::uint64_t request_id, int x, int y, int width, int height,
                                     int image_width, int image_height);

// Starts the queued copies; one the device refuses completes at once as failed.
void varev_gpu_pick_after_commit();

// Moves every finished readback, oldest first, to the end of `out`.
void poll_varev_gpu_pick_readbacks(std::vector<VarevGpuPickReadback>& out);

// Drops queued, running and finished readbacks.
void shutdown_varev_gpu_pick_backend();

} // namespace tovel::runtime
