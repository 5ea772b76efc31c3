#pragma once

// The image and font libraries are prebuilt, so the sanitizers do not see
// their reads. A copy that ends exactly where an inaccessible page begins
// makes any read past the end of the input fault instead.

#include <sys/mman.h>
#include <unistd.h>

#include <cstddef>
#include <cstring>
#include <span>
#include <stdexcept>

namespace tovel::test {

class GuardedBytes {
public:
    explicit GuardedBytes(std::span<const std::byte> bytes) : size_(bytes.size()) {
        const auto page = static_cast<std::size_t>(::sysconf(_SC_PAGESIZE));
        const std::size_t data_pages = (size_ + page - 1) / page;
        mapped_size_ = (data_pages + 1) * page;
        void* base = ::mmap(nullptr, mapped_size_, PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS, -1, 0);
        if (base == MAP_FAILED) throw std::runtime_error("mmap failed");
        base_ = static_cast<std::byte*>(base);
        if (::mprotect(base_ + data_pages * page, page, PROT_NONE) != 0) throw std::runtime_error("mprotect failed");
        data_ = base_ + data_pages * page - size_;
        if (size_ > 0) std::memcpy(data_, bytes.data(), size_);
    }
    ~GuardedBytes() { ::munmap(base_, mapped_size_); }
    GuardedBytes(const GuardedBytes&) = delete;
    GuardedBytes& operator=(const GuardedBytes&) = delete;

    [[nodiscard]] std::span<const std::byte> span() const { return {data_, size_}; }

private:
    std::byte* base_ = nullptr;
    std::byte* data_ = nullptr;
    std::size_t size_ = 0;
    std::size_t mapped_size_ = 0;
};

}  // namespace tovel::test
