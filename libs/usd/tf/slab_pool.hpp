#pragma once

// TfSlabPool<T>: storage for many small objects of one type, carved from
// slabs of kSlabBytes. A layer of a few hundred thousand specs holds as many
// path nodes; from the general allocator each would also carry a header and
// round up to its size class, which here costs an eighth of the node again.
//
// A slot is found from its slab by address (slabs are aligned to their
// size), so freeing needs no lookup. A slab whose last slot is freed goes
// back to the system unless it is the only one with room, so dropping many
// objects gives their memory back while one object made and dropped over
// and over does not make and free a slab each time.
//
// Not locked: each caller guards its pool (the path node table uses one pool
// per shard, under the shard's lock). The pool must outlive its objects.

#include <cstddef>
#include <cstdint>
#include <new>

namespace tovel::usd {

template <class T>
class TfSlabPool {
public:
    static constexpr std::size_t kSlabBytes = 16384;

    TfSlabPool() = default;
    TfSlabPool(const TfSlabPool&) = delete;
    TfSlabPool& operator=(const TfSlabPool&) = delete;
    // Frees the slab kept for reuse; the pool's objects must be gone.
    ~TfSlabPool() {
        for (Slab* slab = open_; slab;) {
            Slab* next = slab->next;
            if (slab->used == 0) ::operator delete(slab, std::align_val_t(kSlabBytes));
            slab = next;
        }
    }

    // Uninitialised room for one T.
    void* allocate() {
        if (!open_) link(make_slab());
        Slab* slab = open_;
        void* slot;
        if (slab->free) {
            slot = slab->free;
            slab->free = slab->free->next;
        } else {
            slot = reinterpret_cast<unsigned char*>(slab) + kFirst + slab->fresh++ * kSlotBytes;
        }
        if (++slab->used == kSlots) unlink(slab);
        return slot;
    }
    // Gives back a slot from allocate() whose object is already destroyed.
    void deallocate(void* slot) noexcept {
        Slab* slab = slab_of(slot);
        auto* freed = static_cast<Free*>(slot);
        freed->next = slab->free;
        slab->free = freed;
        if (slab->used-- == kSlots) link(slab);
        if (slab->used == 0 && !(open_ == slab && !slab->next)) {
            unlink(slab);
            ::operator delete(slab, std::align_val_t(kSlabBytes));
            --slabs_;
        }
    }
    std::size_t slab_count() const { return slabs_; }
    // The pool a live slot of allocate() came from, found from the slot's
    // slab: a caller with several pools frees into the right one (under
    // that pool's guard) without a lookup of its own.
    static TfSlabPool* owner_of(const void* slot) noexcept { return slab_of(slot)->owner; }

private:
    struct Free {
        Free* next;
    };
    struct Slab {
        TfSlabPool* owner;
        Slab* prev = nullptr;  // the list of slabs with a free slot
        Slab* next = nullptr;
        Free* free = nullptr;  // slots given back
        std::uint32_t used = 0;
        std::uint32_t fresh = 0;  // slots [0, fresh) were handed out at least once
    };
    static constexpr std::size_t round_up(std::size_t n, std::size_t to) { return (n + to - 1) / to * to; }
    static constexpr std::size_t kAlign = alignof(T) > alignof(Free) ? alignof(T) : alignof(Free);
    static constexpr std::size_t kSlotBytes = round_up(sizeof(T) > sizeof(Free) ? sizeof(T) : sizeof(Free), kAlign);
    static constexpr std::size_t kFirst = round_up(sizeof(Slab), kAlign);
    static constexpr std::uint32_t kSlots = std::uint32_t((kSlabBytes - kFirst) / kSlotBytes);
    static_assert(kSlots >= 16, "slots this large want a larger slab");

    static Slab* slab_of(const void* slot) noexcept {
        return reinterpret_cast<Slab*>(reinterpret_cast<std::uintptr_t>(slot) & ~(kSlabBytes - 1));
    }
    Slab* make_slab() {
        ++slabs_;
        return new (::operator new(kSlabBytes, std::align_val_t(kSlabBytes))) Slab{this};
    }
    void link(Slab* slab) noexcept {
        slab->prev = nullptr;
        slab->next = open_;
        if (open_) open_->prev = slab;
        open_ = slab;
    }
    void unlink(Slab* slab) noexcept {
        if (slab->prev) slab->prev->next = slab->next;
        else open_ = slab->next;
        if (slab->next) slab->next->prev = slab->prev;
        slab->prev = slab->next = nullptr;
    }

    Slab* open_ = nullptr;  // slabs with a free slot, most recently opened first
    std::size_t slabs_ = 0;
};

}  // namespace tovel::usd
