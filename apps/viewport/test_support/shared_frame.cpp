/*
 * Copies a rendered frame out of POSIX shared memory, so its pixels can still be examined after
 * the surface is redrawn or removed.
 */
#include "apps/viewport/test_support/shared_frame.hpp"

#include <fcntl.h>
#include <sys/mman.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstring>
#include <string>

namespace tovel::viewport::test {

std::optional<SharedFrame> SharedFrame::read(std::uint64_t surface_id, int width, int height) {
    SharedFrame frame;
    // Width 5 needs 20 bytes and gets a 32-byte row; width 4 stays at 16.
    frame.row_ = (static_cast<std::size_t>(width) * 4 + 15) & ~static_cast<std::size_t>(15);
    const std::size_t size = frame.row_ * static_cast<std::size_t>(height);
    const int fd = ::shm_open(("/tovel-viewport-" + std::to_string(surface_id)).c_str(), O_RDONLY, 0);
    if (fd < 0) return std::nullopt;
    struct stat info {};
    // Touching mapped pages past the object's end would raise SIGBUS, so a short object is refused
    // before mapping.
    if (::fstat(fd, &info) != 0 || static_cast<std::size_t>(info.st_size) < size) {
        ::close(fd);
        return std::nullopt;
    }
    void* view = ::mmap(nullptr, size, PROT_READ, MAP_SHARED, fd, 0);
    ::close(fd);
    if (view == MAP_FAILED) return std::nullopt;
    frame.bytes_.resize(size);
    std::memcpy(frame.bytes_.data(), view, size);
    ::munmap(view, size);
    return frame;
}

Bgra SharedFrame::pixel(int x, int y) const {
    // Rows lie row_ bytes apart, padding included; x and y must be inside the size given to read.
    const std::uint8_t* p = bytes_.data() + static_cast<std::size_t>(y) * row_ + static_cast<std::size_t>(x) * 4;
    return Bgra{p[0], p[1], p[2]};
}

} // namespace tovel::viewport::test
