/*
 * Serves frames from a short list of kept read-only mappings. Each request looks up the surface,
 * opens and checks its object again, and either reuses the entry or replaces it; a use counter
 * then marks the entry as the most recent. The pointers handed out lead straight into these
 * mappings, so they die with them. Nothing here locks, so calls on one instance must not overlap.
 */
#include "apps/viewport/frames/shared_frame_mappings.hpp"

#include "apps/viewport/frames/surface_layout.hpp"

#include <sys/mman.h>
#include <unistd.h>

#include <algorithm>
#include <cstring>

namespace tovel::viewport {

// At least 1, because map always adds its new entry after making room: with 0 it would look for
// the oldest entry of an empty list.
SharedFrameMappings::SharedFrameMappings(std::size_t capacity) : capacity_(std::max<std::size_t>(capacity, 1)) {}

SharedFrameMappings::~SharedFrameMappings() { clear(); }

// Removing from the back means no entry has to be shifted.
void SharedFrameMappings::clear() {
    while (!mappings_.empty()) unmap(mappings_.size() - 1);
}

// Later entries move down by one, so indexes above this one and references into the list are stale
// afterwards.
void SharedFrameMappings::unmap(std::size_t index) {
    const Mapping& mapping = mappings_[index];
    ::munmap(const_cast<std::uint8_t*>(mapping.bytes), mapping.mapped_bytes);
    mappings_.erase(mappings_.begin() + static_cast<std::ptrdiff_t>(index));
}

SharedFrameError SharedFrameMappings::map(std::uint32_t surface_id, std::uint32_t width, std::uint32_t height,
                                          const std::uint8_t*& out_bytes) {
    out_bytes = nullptr;
    const auto kept = std::find_if(mappings_.begin(), mappings_.end(),
                                   [surface_id](const Mapping& mapping) { return mapping.surface_id == surface_id; });
    // When nothing was found this equals mappings_.size(), which the tests below read as "no
    // entry".
    std::size_t index = static_cast<std::size_t>(kept - mappings_.begin());
    const std::size_t size = shared_frame_bytes(width, height);
    // The name is opened and checked for every frame, kept mapping or not:
    // only that sees an object removed, replaced, shrunk or given away since.
    CheckedFrameObject object;
    const SharedFrameError error = open_checked_frame_object(surface_id, size, object);
    if (error != SharedFrameError::none) {
        // An object that fails the check loses its old mapping too, so stale rows cannot be served
        // later.
        if (index < mappings_.size()) unmap(index);
        return error;
    }
    // Geometry is compared as well as size, since different frames can fill the same bytes: 3 × 4
    // and 4 × 4 both take 64.
    const bool same = index < mappings_.size() && mappings_[index].device == object.device &&
                      mappings_[index].inode == object.inode && mappings_[index].object_size == object.size &&
                      mappings_[index].width == width && mappings_[index].height == height;
    if (same) {
        ::close(object.fd);
    } else {
        // The old entry goes before the new mmap, so a failed mmap leaves no mapping of this
        // surface. From here `index` is out of date until it is set again after the push.
        if (index < mappings_.size()) unmap(index);
        void* bytes = ::mmap(nullptr, size, PROT_READ, MAP_SHARED, object.fd, 0);
        ::close(object.fd);  // the mapping keeps the object alive
        if (bytes == MAP_FAILED) return SharedFrameError::read_failed;
        // The writer makes a new ring of surfaces when the view's size
        // changes: mappings of another geometry would only hold memory.
        for (std::size_t other = mappings_.size(); other-- > 0;) {
            // Counting down is what makes removal during the walk work: only entries already
            // visited shift.
            if (mappings_[other].width != width || mappings_[other].height != height) unmap(other);
        }
        // Room is made before the push, so the list never exceeds the capacity. With capacity 2
        // and uses a, b, a, the stamps are a = 3 and b = 2, so a new surface pushes out b.
        if (mappings_.size() >= capacity_) {
            const auto oldest = std::min_element(mappings_.begin(), mappings_.end(), [](const Mapping& a, const Mapping& b) {
                return a.last_used < b.last_used;
            });
            unmap(static_cast<std::size_t>(oldest - mappings_.begin()));
        }
        mappings_.push_back(Mapping{.surface_id = surface_id,
                                    .width = width,
                                    .height = height,
                                    .device = object.device,
                                    .inode = object.inode,
                                    .object_size = object.size,
                                    .bytes = static_cast<const std::uint8_t*>(bytes),
                                    .mapped_bytes = size,
                                    .last_used = 0});
        index = mappings_.size() - 1;
    }
    Mapping& mapping = mappings_[index];
    // Counting up before the assignment gives each successful call a stamp of its own, above all
    // earlier ones.
    mapping.last_used = ++uses_;
    out_bytes = mapping.bytes;
    return SharedFrameError::none;
}

SharedFrameError SharedFrameMappings::copy(std::uint32_t surface_id, std::uint32_t width, std::uint32_t height,
                                           std::uint8_t* destination, std::size_t destination_row_bytes) {
    const std::uint8_t* bytes = nullptr;
    const SharedFrameError error = map(surface_id, width, height, bytes);
    if (error == SharedFrameError::none) copy_rows(bytes, width, height, destination, destination_row_bytes);
    return error;
}

void SharedFrameMappings::copy_rows(const std::uint8_t* bytes, std::uint32_t width, std::uint32_t height,
                                    std::uint8_t* destination, std::size_t destination_row_bytes) {
    const std::size_t row = surface_bytes_per_row(static_cast<int>(width));
    // Equal pitches allow one copy, padding included, so the destination needs row × height bytes.
    // Otherwise each row writes just its pixels and leaves the rest of the destination row
    // untouched.
    if (destination_row_bytes == row) {
        std::memcpy(destination, bytes, row * height);
        return;
    }
    const std::size_t pixels = static_cast<std::size_t>(width) * 4;
    for (std::uint32_t y = 0; y < height; ++y) {
        std::memcpy(destination + y * destination_row_bytes, bytes + y * row, pixels);
    }
}

} // namespace tovel::viewport
