#pragma once

// Reading a frame another process left in shared memory. The object is
// checked before it is mapped: opened read-only without following a link, a
// regular object owned by this process's effective user, the size given by
// the frame message (each side 1..kMaxSurfaceSide) no larger than the object.
// Only then are exactly that many bytes read, once, into the caller's
// buffer; nothing stays mapped, so a writer that shrinks or replaces the
// object can never fault the reader.

#include <cstddef>
#include <cstdint>
#include <optional>
#include <vector>

namespace tovel::viewport {

enum class SharedFrameError {
    none,
    bad_size,     // width or height missing, 0 or above kMaxSurfaceSide
    missing,      // no such object (or it is a link)
    not_regular,  // not a regular shared-memory object
    foreign,      // owned by another user
    too_small,    // fewer bytes than rows × height
    read_failed,  // the object came up short while it was read
};

// An open, checked frame object: the descriptor (owned by the caller) and
// what fstat said of it when every check passed.
struct CheckedFrameObject {
    int fd = -1;
    std::uint64_t device = 0;
    std::uint64_t inode = 0;
    std::uint64_t size = 0;
};

// The bytes a frame of `width` × `height` occupies in its object, or 0 when a
// side is 0 or above kMaxSurfaceSide.
std::size_t shared_frame_bytes(std::uint32_t width, std::uint32_t height);

// Opens the object of `surface_id` read-only and checks it for a frame of
// `required_bytes` (see the file comment). On success `out_object.fd` is an
// open descriptor the caller closes; on failure nothing stays open.
SharedFrameError open_checked_frame_object(std::uint32_t surface_id, std::size_t required_bytes,
                                           CheckedFrameObject& out_object);

// Copies the frame `surface_id` of `width` × `height` pixels into
// `destination`, whose rows are `destination_row_bytes` apart (at least
// width × 4). Returns none on success.
SharedFrameError copy_shared_frame(std::uint32_t surface_id, std::uint32_t width, std::uint32_t height,
                                   std::uint8_t* destination, std::size_t destination_row_bytes);

struct Bgra {
    int b = 0, g = 0, r = 0;
    bool operator==(const Bgra&) const = default;
};

// A frame copied out of shared memory, rows as the writer laid them out.
class SharedFrame {
public:
    // None when the frame fails any check of copy_shared_frame.
    static std::optional<SharedFrame> read(std::uint64_t surface_id, int width, int height);
    [[nodiscard]] Bgra pixel(int x, int y) const;

private:
    std::vector<std::uint8_t> bytes_;
    std::size_t row_ = 0;
};

} // namespace tovel::viewport
