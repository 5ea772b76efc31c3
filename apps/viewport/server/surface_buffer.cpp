/*
 * Builds and tears down a session's render targets, each a colour and a depth image paired with a
 * shared-memory mapping for the colour pixels. Construction fills a SurfaceBuffer step by step and
 * destroy_buffer releases just the parts that are set, so the same function cleans up finished and
 * half-made buffers. Each shared-memory id is also kept in the live-surface table from creation to
 * unlink, which lets a terminating signal remove the name.
 */
#include "apps/viewport/server/surface_buffer.hpp"

#include "apps/viewport/server/live_surfaces.hpp"

#include <fcntl.h>
#include <sys/mman.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <mutex>
#include <random>

namespace tovel::viewport {

namespace {

std::uint32_t random_surface_id() {
    static std::mutex mutex;
    static std::mt19937 generator{std::random_device{}()};
    const std::lock_guard<std::mutex> lock(mutex);
    // Zero is drawn again because the live-surface table uses it to mark a free slot.
    std::uint32_t id = 0;
    while (id == 0) id = static_cast<std::uint32_t>(generator());
    return id;
}

// A fresh object of `size` bytes under a random id; EEXIST draws again.
bool create_shared_memory(SurfaceBuffer& buffer, std::size_t size) {
    for (int attempt = 0; attempt < 64; ++attempt) {
        const std::uint32_t id = random_surface_id();
        const std::string name = surface_shm_name(id);
        // O_EXCL turns a name already in use into EEXIST instead of opening somebody else's
        // object.
        const int fd = ::shm_open(name.c_str(), O_CREAT | O_EXCL | O_RDWR | O_CLOEXEC, 0600);
        if (fd < 0) {
            if (errno == EEXIST) continue;
            return false;
        }
        // From here a terminating signal can find the id. The failure paths below therefore unlink
        // first and forget second: the other way round, a signal between the two would leave the
        // name behind.
        note_live_surface(id);
        // shm_open's mode is filtered by the umask; the object is the user's alone either way.
        ::fchmod(fd, 0600);
        // The pages are reserved now: on a full /dev/shm a sparse object
        // would fault (SIGBUS) at the frame's first write instead.
        if (::ftruncate(fd, static_cast<off_t>(size)) != 0 ||
            ::posix_fallocate(fd, 0, static_cast<off_t>(size)) != 0) {
            ::close(fd);
            ::shm_unlink(name.c_str());
            forget_live_surface(id);
            return false;
        }
        void* mapping = ::mmap(nullptr, size, PROT_READ | PROT_WRITE, MAP_SHARED, fd, 0);
        if (mapping == MAP_FAILED) {
            ::close(fd);
            ::shm_unlink(name.c_str());
            forget_live_surface(id);
            return false;
        }
        // The buffer takes ownership only after every step has succeeded. Until then its shm_fd is
        // -1 and its mapping null, so destroy_buffer does not release again what a failure path
        // has already released.
        buffer.surface_id = id;
        buffer.shm_fd = fd;
        buffer.mapping = mapping;
        buffer.mapping_size = size;
        return true;
    }
    return false;
}

// One attachment image of the buffer's size and its attachment view; false
// when either was not made (what was made is left for destroy_buffer).
bool make_attachment(int width, int height, bool depth, const char* label, const char* view_label, sg_image& image,
                     sg_view& view) {
    sg_image_desc desc{};
    desc.usage.color_attachment = !depth;
    desc.usage.depth_stencil_attachment = depth;
    desc.width = width;
    desc.height = height;
    desc.pixel_format = depth ? SG_PIXELFORMAT_DEPTH_STENCIL : SG_PIXELFORMAT_BGRA8;
    desc.sample_count = 1;
    desc.label = label;
    image = sg_make_image(&desc);
    if (sg_query_image_state(image) != SG_RESOURCESTATE_VALID) return false;
    sg_view_desc view_desc{};
    (depth ? view_desc.depth_stencil_attachment : view_desc.color_attachment).image = image;
    view_desc.label = view_label;
    view = sg_make_view(&view_desc);
    return sg_query_view_state(view) == SG_RESOURCESTATE_VALID;
}

bool make_buffer(SurfaceBuffer& buffer, int width, int height) {
    buffer.width = width;
    buffer.height = height;
    buffer.bytes_per_row = surface_bytes_per_row(width);
    // The row length is stored first because it sizes the object here and is the stride of the
    // later read-back; both must use the same value.
    if (!create_shared_memory(buffer, buffer.bytes_per_row * static_cast<std::size_t>(height))) return false;
    return make_attachment(width, height, false, "viewport-surface-color", "viewport-surface-color-view",
                           buffer.color_image, buffer.color_view) &&
           make_attachment(width, height, true, "viewport-depth", "viewport-depth-view", buffer.depth_image,
                           buffer.depth_view);
}

} // namespace

// The device limit can be asked for only once gfx is set up; before that kMaxSurfaceSide alone
// applies. Clamping is done in 64 bits, ahead of the narrowing, so 4294967297 becomes the largest
// side and not 1.
int clamp_surface_side(std::int64_t side) {
    int largest = kMaxSurfaceSide;
    if (sg_isvalid()) {
        const int device = sg_query_limits().max_image_size_2d;
        if (device > 0) largest = std::min(largest, device);
    }
    return static_cast<int>(std::clamp<std::int64_t>(side, 1, largest));
}

bool rebuild_buffers(std::vector<SurfaceBuffer>& buffers, int width, int height) {
    width = clamp_surface_side(width);
    height = clamp_surface_side(height);
    std::vector<SurfaceBuffer> fresh(3);
    for (SurfaceBuffer& buffer : fresh) {
        if (!make_buffer(buffer, width, height)) {
            // Buffers after the failing one still hold their defaults, for which destroy_buffer
            // frees nothing.
            for (SurfaceBuffer& made : fresh) destroy_buffer(made);
            return false;
        }
    }
    // The swap leaves the old set in fresh for destruction. The new buffers have new surface ids
    // and in_flight_frame 0, so all three start out free.
    fresh.swap(buffers);
    for (SurfaceBuffer& old : fresh) destroy_buffer(old);
    return true;
}

void destroy_buffer(SurfaceBuffer& buffer) {
    // Views go before the images they refer to.
    if (buffer.color_view.id != 0) sg_destroy_view(buffer.color_view);
    if (buffer.depth_view.id != 0) sg_destroy_view(buffer.depth_view);
    if (buffer.color_image.id != 0) sg_destroy_image(buffer.color_image);
    if (buffer.depth_image.id != 0) sg_destroy_image(buffer.depth_image);
    if (buffer.mapping != nullptr) ::munmap(buffer.mapping, buffer.mapping_size);
    if (buffer.shm_fd >= 0) {
        ::close(buffer.shm_fd);
        ::shm_unlink(surface_shm_name(buffer.surface_id).c_str());
        forget_live_surface(buffer.surface_id);
    }
    // Back at the defaults, the buffer can be passed in again without a double close or unmap.
    buffer = SurfaceBuffer{};
}

bool read_back_surface(SurfaceBuffer& buffer) {
    if (buffer.mapping == nullptr || buffer.color_image.id == 0) return false;
    // Straight into the mapping with the padded row length: one copy, and
    // the read waits for the GPU to finish the frame.
    return sg_read_image_rows(buffer.color_image, buffer.mapping, buffer.mapping_size, buffer.bytes_per_row);
}

} // namespace tovel::viewport
