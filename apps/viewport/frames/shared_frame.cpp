/*
 * Copies a frame out of a POSIX shared-memory object into ordinary memory. The geometry gives the
 * byte count, the object is opened and checked against it, and the bytes are then read through the
 * same descriptor that was checked, so rebinding the name in between cannot swap the object.
 * SharedFrame adds a buffer of its own on top of that copy.
 */
#include "apps/viewport/frames/shared_frame.hpp"

#include "apps/viewport/frames/surface_layout.hpp"

#include <fcntl.h>
#include <sys/mman.h>  // shm_open
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <limits>
#include <utility>

namespace tovel::viewport {
namespace {

// Closes its descriptor on whichever return path is taken; a negative fd means there is nothing to
// close.
struct Descriptor {
    int fd = -1;
    ~Descriptor() {
        if (fd >= 0) ::close(fd);
    }
};

} // namespace

// Padding counts in every row, the last one too: 3 × 2 pixels need 12 bytes a row, padded to 16,
// so 32 in all. A result of 0 is what open_checked_frame_object refuses as bad_size.
std::size_t shared_frame_bytes(std::uint32_t width, std::uint32_t height) {
    if (width < 1 || height < 1 || width > static_cast<std::uint32_t>(kMaxSurfaceSide) ||
        height > static_cast<std::uint32_t>(kMaxSurfaceSide)) {
        return 0;
    }
    // Both sides are at most 16384, so the product stays far below 64 bits.
    return surface_bytes_per_row(static_cast<int>(width)) * height;
}

SharedFrameError open_checked_frame_object(std::uint32_t surface_id, std::size_t required_bytes,
                                           CheckedFrameObject& out_object) {
    // Reset first, so after a failure the caller finds fd at -1 and not a number left from an
    // earlier call. The reset closes nothing.
    out_object = CheckedFrameObject{};
    if (required_bytes == 0) return SharedFrameError::bad_size;
    Descriptor object;
    // O_NONBLOCK: a pipe left under the frame's name would otherwise block
    // the open until some writer came along; it is refused below instead.
    object.fd = ::shm_open(surface_shm_name(surface_id).c_str(), O_RDONLY | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC, 0);
    if (object.fd < 0) return SharedFrameError::missing;
    // The checks ask the open descriptor, not the name, so they describe the very object the
    // caller will use.
    struct stat info {};
    if (::fstat(object.fd, &info) != 0 || !S_ISREG(info.st_mode)) return SharedFrameError::not_regular;
    if (info.st_uid != ::geteuid()) return SharedFrameError::foreign;
    // The sign is tested before the cast, since a negative size would become a huge unsigned one
    // and pass. An object larger than the frame is accepted.
    if (info.st_size < 0 || static_cast<std::uint64_t>(info.st_size) < required_bytes) return SharedFrameError::too_small;
    out_object.device = static_cast<std::uint64_t>(info.st_dev);
    out_object.inode = static_cast<std::uint64_t>(info.st_ino);
    out_object.size = static_cast<std::uint64_t>(info.st_size);
    // Ownership moves to the caller here: leaving -1 behind keeps the destructor from closing the
    // descriptor just handed out.
    out_object.fd = std::exchange(object.fd, -1);
    return SharedFrameError::none;
}

SharedFrameError copy_shared_frame(std::uint32_t surface_id, std::uint32_t width, std::uint32_t height,
                                   std::uint8_t* destination, std::size_t destination_row_bytes) {
    const std::size_t size = shared_frame_bytes(width, height);
    if (size == 0) return SharedFrameError::bad_size;
    const std::size_t row = surface_bytes_per_row(static_cast<int>(width));
    const std::size_t pixels = static_cast<std::size_t>(width) * 4;
    CheckedFrameObject checked;
    if (const SharedFrameError error = open_checked_frame_object(surface_id, size, checked);
        error != SharedFrameError::none) {
        return error;
    }
    // Takes over the checked descriptor, so each return below closes it.
    Descriptor object;
    object.fd = checked.fd;
    // Read, not mapped: the bytes are copied once, straight from the object
    // into the destination, and a writer that shrinks the object meanwhile
    // makes the read come up short instead of faulting this process.
    const auto readAll = [&](std::uint8_t* into, std::size_t count, std::size_t offset) {
        // pread may deliver less than asked, so the loop goes on from where it stopped. A return
        // of 0 is the end of the object and counts as a failure.
        while (count > 0) {
            const ssize_t got = ::pread(object.fd, into, count, static_cast<off_t>(offset));
            if (got < 0 && errno == EINTR) continue;
            if (got <= 0) return false;
            into += got;
            offset += static_cast<std::size_t>(got);
            count -= static_cast<std::size_t>(got);
        }
        return true;
    };
    // With equal pitches one read covers the whole frame, padding included, so the destination
    // must hold all `size` bytes.
    if (destination_row_bytes == row) {
        if (!readAll(destination, size, 0)) return SharedFrameError::read_failed;
    } else {
        // Otherwise only the pixels are copied: for width 3, 12 bytes from offsets 0, 16, 32 and
        // so on. A failure partway leaves the earlier rows written.
        for (std::uint32_t y = 0; y < height; ++y) {
            if (!readAll(destination + y * destination_row_bytes, pixels, y * row)) return SharedFrameError::read_failed;
        }
    }
    return SharedFrameError::none;
}

std::optional<SharedFrame> SharedFrame::read(std::uint64_t surface_id, int width, int height) {
    // Tested before the casts below: an id of 2^32 + 5 would otherwise be narrowed to 5 and read
    // another surface.
    if (surface_id > std::numeric_limits<std::uint32_t>::max() || width < 1 || height < 1 ||
        width > kMaxSurfaceSide || height > kMaxSurfaceSide) {
        return std::nullopt;
    }
    SharedFrame frame;
    frame.row_ = surface_bytes_per_row(width);
    frame.bytes_.resize(frame.row_ * static_cast<std::size_t>(height));
    if (copy_shared_frame(static_cast<std::uint32_t>(surface_id), static_cast<std::uint32_t>(width),
                          static_cast<std::uint32_t>(height), frame.bytes_.data(),
                          frame.row_) != SharedFrameError::none) {
        return std::nullopt;
    }
    return frame;
}

// x and y are not checked and must lie inside the frame. At width 3, pixel (1, 1) starts at byte
// 16 + 4 = 20.
Bgra SharedFrame::pixel(int x, int y) const {
    const std::uint8_t* p = bytes_.data() + static_cast<std::size_t>(y) * row_ + static_cast<std::size_t>(x) * 4;
    return Bgra{p[0], p[1], p[2]};
}

} // namespace tovel::viewport
