#pragma once

// The frames of a viewport's surfaces, read through mappings kept from one
// frame to the next. Reading the object anew for every frame costs the
// kernel's page copy on top of the copy the reader makes; a kept mapping
// costs one memcpy.
//
// Each object passes the checks of open_checked_frame_object when it is
// mapped, and again for every frame before a byte is read: the name is opened
// and checked afresh, and the kept mapping serves only while the name still
// leads to the same object (device and inode) of the same size, for the same
// geometry. Otherwise it is remapped, or dropped when the object no longer
// passes (removed, shrunk, changed hands), so a frame never reads past the
// end of a shrunk object through a stale mapping.
//
// The trap left: a writer of the same user that shrinks the object while a
// frame is being copied makes the copy fault (SIGBUS). The writer is the
// editor's own viewport child, which only ever grows objects it creates.

#include "apps/viewport/frames/shared_frame.hpp"

#include <cstddef>
#include <cstdint>
#include <vector>

namespace tovel::viewport {

class SharedFrameMappings {
public:
    // At most `capacity` objects stay mapped (the viewport draws into a small
    // ring of surfaces); the one used least recently is unmapped first, and
    // mapping a frame of a new geometry unmaps those of any other.
    explicit SharedFrameMappings(std::size_t capacity = 4);
    ~SharedFrameMappings();
    SharedFrameMappings(const SharedFrameMappings&) = delete;
    SharedFrameMappings& operator=(const SharedFrameMappings&) = delete;

    // Checks the frame `surface_id` of `width` × `height` pixels and sets
    // `out_bytes` to its mapped rows (surface_bytes_per_row(width) apart),
    // valid until the next call or clear(). On failure the surface's
    // mapping is gone and `out_bytes` is null. Checking before the reader
    // allocates keeps a bogus frame message from costing a large allocation.
    [[nodiscard]] SharedFrameError map(std::uint32_t surface_id, std::uint32_t width, std::uint32_t height,
                                       const std::uint8_t*& out_bytes);

    // map, then the rows copied into `destination`, whose rows are
    // `destination_row_bytes` apart (at least width × 4). On failure nothing
    // is written.
    [[nodiscard]] SharedFrameError copy(std::uint32_t surface_id, std::uint32_t width, std::uint32_t height,
                                        std::uint8_t* destination, std::size_t destination_row_bytes);

    // Unmaps everything (the surfaces changed hands, or the view closes).
    void clear();
    // Copies `height` rows of `width` pixels from mapped rows to `destination`.
    static void copy_rows(const std::uint8_t* bytes, std::uint32_t width, std::uint32_t height, std::uint8_t* destination,
                          std::size_t destination_row_bytes);
    [[nodiscard]] std::size_t mapped_count() const { return mappings_.size(); }
    // Whether a mapping of `surface_id` is kept.
    [[nodiscard]] bool maps(std::uint32_t surface_id) const {
        for (const Mapping& mapping : mappings_) {
            if (mapping.surface_id == surface_id) return true;
        }
        return false;
    }

private:
    struct Mapping {
        std::uint32_t surface_id = 0;
        std::uint32_t width = 0;
        std::uint32_t height = 0;
        std::uint64_t device = 0;
        std::uint64_t inode = 0;
        std::uint64_t object_size = 0;
        const std::uint8_t* bytes = nullptr;
        std::size_t mapped_bytes = 0;
        std::uint64_t last_used = 0;
    };

    void unmap(std::size_t index);

    std::size_t capacity_;
    std::uint64_t uses_ = 0;
    std::vector<Mapping> mappings_;
};

} // namespace tovel::viewport
