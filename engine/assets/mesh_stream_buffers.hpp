#pragma once

// Recycled byte buffers for decoded mesh streams. A decoded mesh lives only
// until its streams are uploaded, then the cache lets them go; handing the
// next decode that memory back (already mapped, never re-zeroed) instead of a
// fresh allocation keeps the workers out of page faults and out of the
// allocator's locks, which otherwise dominate decoding on many threads.
//
// Any thread; one mutex guards the pool.

#include <cstddef>
#include <cstdint>
#include <memory>
#include <mutex>
#include <vector>

namespace tovel::runtime {

class MeshStreamBufferPool {
public:
    // At most `buffer_limit` buffers and `byte_limit` bytes of capacity kept.
    MeshStreamBufferPool(std::size_t buffer_limit, std::uint64_t byte_limit);

    // A buffer of exactly `size` bytes with unspecified contents: the smallest
    // pooled one that holds that many bytes, else a new one.
    [[nodiscard]] std::vector<std::byte> take(std::size_t size);
    // Keeps the buffer (contents untouched) unless the pool is full.
    void give_back(std::vector<std::byte> buffer);
    // Shares `buffer`; the last owner hands it back to this pool.
    [[nodiscard]] std::shared_ptr<std::vector<std::byte>> share(std::vector<std::byte> buffer);

    [[nodiscard]] std::size_t pooled_buffers();
    [[nodiscard]] std::uint64_t pooled_bytes();

private:
    std::mutex mutex_;
    std::vector<std::vector<std::byte>> buffers_; // by size, smallest first
    std::uint64_t bytes_ = 0;
    const std::size_t buffer_limit_;
    const std::uint64_t byte_limit_;
};

// The process-wide pool of decoded mesh streams (never destroyed, so streams
// released during static destruction still have somewhere to go).
[[nodiscard]] MeshStreamBufferPool& mesh_stream_buffers();

} // namespace tovel::runtime
