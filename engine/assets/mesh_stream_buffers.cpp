#include "engine/assets/mesh_stream_buffers.hpp"

#include <algorithm>

namespace tovel::runtime {

MeshStreamBufferPool::MeshStreamBufferPool(std::size_t buffer_limit, std::uint64_t byte_limit)
    : buffer_limit_(buffer_limit), byte_limit_(byte_limit) {}

std::vector<std::byte> MeshStreamBufferPool::take(std::size_t size) {
    {
        std::lock_guard lock(mutex_);
        // Pooled buffers keep their last size, so one at least `size` long
        // shrinks to it without writing a byte.
        const auto fit = std::lower_bound(buffers_.begin(), buffers_.end(), size,
                                          [](const std::vector<std::byte>& b, std::size_t n) { return b.size() < n; });
        if (fit != buffers_.end()) {
            std::vector<std::byte> buffer = std::move(*fit);
            buffers_.erase(fit);
            bytes_ -= buffer.capacity();
            buffer.resize(size);
            return buffer;
        }
    }
    return std::vector<std::byte>(size);
}

void MeshStreamBufferPool::give_back(std::vector<std::byte> buffer) {
    if (buffer.empty()) return;
    std::lock_guard lock(mutex_);
    if (buffers_.size() >= buffer_limit_ || buffer.capacity() > byte_limit_ - std::min(bytes_, byte_limit_)) return;
    bytes_ += buffer.capacity();
    const auto at = std::upper_bound(buffers_.begin(), buffers_.end(), buffer.size(),
                                     [](std::size_t n, const std::vector<std::byte>& b) { return n < b.size(); });
    buffers_.insert(at, std::move(buffer));
}

std::shared_ptr<std::vector<std::byte>> MeshStreamBufferPool::share(std::vector<std::byte> buffer) {
    return std::shared_ptr<std::vector<std::byte>>(new std::vector<std::byte>(std::move(buffer)),
                                                   [this](std::vector<std::byte>* owned) {
                                                       give_back(std::move(*owned));
                                                       delete owned;
                                                   });
}

std::size_t MeshStreamBufferPool::pooled_buffers() {
    std::lock_guard lock(mutex_);
    return buffers_.size();
}

std::uint64_t MeshStreamBufferPool::pooled_bytes() {
    std::lock_guard lock(mutex_);
    return bytes_;
}

MeshStreamBufferPool& mesh_stream_buffers() {
    // 512 buffers and 256 MiB: the streams of a scene's worth of meshes
    // decoded between two upload steps.
    static auto* pool = new MeshStreamBufferPool(512, 256ull << 20);
    return *pool;
}

} // namespace tovel::runtime
