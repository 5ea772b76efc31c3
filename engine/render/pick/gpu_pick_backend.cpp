/*
 * Moves each pick rectangle through three queues: pending until the frame is committed, running
 * while the device copies it, and completed until a poll collects it. Enqueue fills the first, the
 * after-commit step empties it into the second, and the poll takes finished copies from the second
 * through the third into the caller's vector. A queued request ends as one result carrying its
 * request id, with ok false on failure, unless shutdown drops it first.
 */
#include "engine/render/pick/gpu_pick_backend.hpp"

#include <algorithm>
#include <deque>
#include <mutex>
#include <utility>

namespace tovel::runtime {

namespace {

// Holds the image by handle only, so the image must still exist when the after-commit step starts
// the copy.
struct PendingPickReadback {
    sg_image image{};
    std::uint64_t request_id = 0;
    std::int32_t x = 0;
    std::int32_t y = 0;
    std::int32_t width = 0;
    std::int32_t height = 0;
};

// The position is not needed once the copy has started; width and height stay because finish
// derives the expected byte count from them.
struct RunningPickReadback {
    sg_readback readback{};
    std::uint64_t request_id = 0;
    std::int32_t width = 0;
    std::int32_t height = 0;
};

std::mutex gpu_pick_mutex;
std::deque<PendingPickReadback> pending_gpu_picks;     // gpu_pick_mutex
std::deque<VarevGpuPickReadback> completed_gpu_picks;  // gpu_pick_mutex
std::vector<RunningPickReadback> running_gpu_picks;    // frame thread only

// Locks the mutex itself, so a caller must not already hold it.
void complete_gpu_pick(VarevGpuPickReadback result) {
    const std::lock_guard lock(gpu_pick_mutex);
    completed_gpu_picks.push_back(std::move(result));
}

// Sets only the id; the defaults supply zero size, no pixels and ok false.
VarevGpuPickReadback failed_pick(std::uint64_t request_id) {
    VarevGpuPickReadback result;
    result.request_id = request_id;
    return result;
}

// Takes the bytes of a ready copy; a size other than the rectangle's RGBA32F
// bytes (the device clamped or refused it) fails the pick rather than
// handing on a short or misread buffer.
VarevGpuPickReadback finish(const RunningPickReadback& running) {
    // A 4 x 2 rectangle gives 32 floats, or 128 bytes; widening before the multiplication keeps
    // large sizes from overflowing int.
    const std::size_t floats = static_cast<std::size_t>(running.width) * static_cast<std::size_t>(running.height) * 4;
    if (sg_query_readback_size(running.readback) != floats * sizeof(float)) {
        sg_discard_readback(running.readback);
        return failed_pick(running.request_id);
    }
    VarevGpuPickReadback result;
    result.request_id = running.request_id;
    result.pixels.resize(floats);
    if (!sg_finish_readback(running.readback, result.pixels.data(), floats * sizeof(float))) {
        return failed_pick(running.request_id);
    }
    result.width = running.width;
    result.height = running.height;
    result.ok = true;
    return result;
}

} // namespace

sg_image make_varev_gpu_pick_color_image(int width, int height) {
    sg_image_desc d{};
    d.usage.color_attachment = true;
    d.width = std::max(width, 1);
    d.height = std::max(height, 1);
    d.num_mipmaps = 1;
    d.pixel_format = SG_PIXELFORMAT_RGBA32F;
    d.sample_count = 1;
    d.label = "vorn-gpu-pick-color";
    return sg_make_image(&d);
}

void enqueue_varev_gpu_pick_readback(sg_image image, std::uint64_t request_id, int x, int y, int width, int height,
                                     int image_width, int image_height) {
    if (image.id == 0 || request_id == 0) return;
    x = std::max(x, 0);
    y = std::max(y, 0);
    // With an image 100 wide, x = 95 and width 10 leave 5 columns. At x = 120 the inner max turns
    // -20 into 0, which keeps the clamp bounds in order and makes the rectangle empty.
    width = std::clamp(width, 0, std::max(image_width - x, 0));
    height = std::clamp(height, 0, std::max(image_height - y, 0));
    if (width == 0 || height == 0) return;
    const std::lock_guard lock(gpu_pick_mutex);
    pending_gpu_picks.push_back({image, request_id, x, y, width, height});
}

void varev_gpu_pick_after_commit() {
    std::deque<PendingPickReadback> pending;
    {
        const std::lock_guard lock(gpu_pick_mutex);
        // Swapping under the lock keeps the device calls below outside it, and complete_gpu_pick
        // can then take the same mutex for a refused copy.
        pending.swap(pending_gpu_picks);
    }
    for (const PendingPickReadback& p : pending) {
        sg_readback_desc desc{};
        desc.image = p.image;
        desc.x = p.x;
        desc.y = p.y;
        desc.width = p.width;
        desc.height = p.height;
        const sg_readback readback = sg_begin_readback(&desc);
        if (readback.id == 0) {
            complete_gpu_pick(failed_pick(p.request_id));
            continue;
        }
        running_gpu_picks.push_back({readback, p.request_id, p.width, p.height});
    }
}

void poll_varev_gpu_pick_readbacks(std::vector<VarevGpuPickReadback>& out) {
    // Started copies finish in the order they were started; a later one that
    // is ready waits behind an earlier pending one so results stay in order.
    std::size_t done = 0;
    for (; done < running_gpu_picks.size(); ++done) {
        const RunningPickReadback& running = running_gpu_picks[done];
        const sg_readback_status status = sg_query_readback(running.readback);
        if (status == SG_READBACK_PENDING) break;
        // A status that is neither pending nor ready counts as failed. With ready, failed,
        // pending, ready the loop stops at done = 2, and the fourth waits for a later poll.
        complete_gpu_pick(status == SG_READBACK_READY ? finish(running) : failed_pick(running.request_id));
    }
    running_gpu_picks.erase(running_gpu_picks.begin(), running_gpu_picks.begin() + static_cast<std::ptrdiff_t>(done));
    // Locked only after the loop, because complete_gpu_pick takes this mutex for each result.
    const std::lock_guard lock(gpu_pick_mutex);
    for (VarevGpuPickReadback& result : completed_gpu_picks) out.push_back(std::move(result));
    completed_gpu_picks.clear();
}

void shutdown_varev_gpu_pick_backend() {
    // Running copies hold device readbacks, which must be discarded before their handles are
    // forgotten; the two queues need only clearing.
    for (const RunningPickReadback& running : running_gpu_picks) sg_discard_readback(running.readback);
    running_gpu_picks.clear();
    const std::lock_guard lock(gpu_pick_mutex);
    pending_gpu_picks.clear();
    completed_gpu_picks.clear();
}

} // namespace tovel::runtime
