#pragma once

// VtCounted<T>: one heap block holding a reference count and a T, pointed
// to by a single pointer. Values and arrays share their heap objects this
// way rather than through std::shared_ptr: the pointer is half the size and
// the block carries no weak count or deleter, which matters when a layer
// holds millions of values.
//
// The count is atomic: copies holding one block may live on different
// threads. Whoever sees the count at one may change the object in place
// (no other copy can see it).

#include <atomic>
#include <cstdint>
#include <utility>

namespace tovel::usd {

template <class T>
struct VtCounted {
    template <class... Args>
    explicit VtCounted(Args&&... args) : value(std::forward<Args>(args)...) {}

    template <class... Args>
    static VtCounted* make(Args&&... args) {
        return new VtCounted(std::forward<Args>(args)...);
    }
    static void retain(const VtCounted* counted) noexcept {
        if (counted) counted->refs.fetch_add(1, std::memory_order_relaxed);
    }
    static void release(const VtCounted* counted) noexcept {
        if (counted && counted->refs.fetch_sub(1, std::memory_order_acq_rel) == 1) delete counted;
    }
    bool unique() const noexcept { return refs.load(std::memory_order_acquire) == 1; }

    mutable std::atomic<std::uint32_t> refs{1};
    T value;
};

}  // namespace tovel::usd
