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
//
// A block small enough (a GfVec3d, a string, an array's vector) comes from
// the shared small-block pools rather than the general allocator: no
// header, no rounding, and still made and freed on any thread.

#include <atomic>
#include <cstddef>
#include <cstdint>
#include <new>
#include <utility>

#include "libs/usd/tf/block_pool.hpp"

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

    static void* operator new(std::size_t bytes) {
        // These take no alignment: a type aligned beyond the allocator's
        // default would be placed wrong.
        static_assert(alignof(VtCounted) <= __STDCPP_DEFAULT_NEW_ALIGNMENT__);
        if constexpr (pooled()) return TfAllocateSmallBlock(bytes);
        else return ::operator new(bytes);
    }
    static void operator delete(void* block, std::size_t bytes) noexcept {
        if constexpr (pooled()) TfFreeSmallBlock(block, bytes);
        else ::operator delete(block);
    }

    mutable std::atomic<std::uint32_t> refs{1};
    T value;

private:
    static constexpr bool pooled() {
        return sizeof(VtCounted) <= kTfSmallBlockMax && alignof(VtCounted) <= kTfSmallBlockAlign;
    }
};

}  // namespace tovel::usd
