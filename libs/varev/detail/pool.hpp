// Internal: fixed-size slot pool behind every varev handle.
//
// A handle id is (generation << 16) | slot index. Index 0 is never handed
// out and generations start at 1, so id 0 always means "no object". Freeing a
// slot bumps its generation, so every id that named the old object stops
// resolving: a stale handle is refused by lookup, never dereferenced.
#pragma once

#include <cstdint>
#include <vector>

namespace varev::detail {

constexpr uint32_t kSlotBits = 16;
constexpr uint32_t kSlotMask = (1u << kSlotBits) - 1;
constexpr uint32_t kMaxPoolSize = kSlotMask; // slot indices 1..65535

template <typename T>
class Pool {
public:
    // Pool of `size` usable slots, clamped to [1, kMaxPoolSize].
    void init(int size) {
        uint32_t n = size < 1 ? 1u : (static_cast<uint32_t>(size) > kMaxPoolSize ? kMaxPoolSize : uint32_t(size));
        slots_.assign(n + 1, Slot{});
        free_.clear();
        free_.reserve(n);
        for (uint32_t i = n; i >= 1; --i) free_.push_back(i);
    }

    void clear() {
        slots_.clear();
        free_.clear();
    }

    // A fresh default-constructed object; returns id 0 when the pool is exhausted.
    uint32_t alloc() {
        if (free_.empty()) return 0;
        uint32_t index = free_.back();
        free_.pop_back();
        Slot& slot = slots_[index];
        slot.live = true;
        slot.object = T{};
        return (slot.generation << kSlotBits) | index;
    }

    // The live object named by id, or nullptr for 0, stale and out-of-range ids.
    T* get(uint32_t id) {
        uint32_t index = id & kSlotMask;
        if (index == 0 || index >= slots_.size()) return nullptr;
        Slot& slot = slots_[index];
        if (!slot.live || slot.generation != (id >> kSlotBits)) return nullptr;
        return &slot.object;
    }

    void free(uint32_t id) {
        if (!get(id)) return;
        uint32_t index = id & kSlotMask;
        Slot& slot = slots_[index];
        slot.live = false;
        slot.object = T{};
        // Generation 0 would make the next id of slot 1 collide with nothing
        // useful but could make id 0 valid for index 0; skip it on wrap.
        slot.generation = (slot.generation + 1) & 0xFFFFu;
        if (slot.generation == 0) slot.generation = 1;
        free_.push_back(index);
    }

    // Ids of every live object, for shutdown sweeps.
    std::vector<uint32_t> live_ids() const {
        std::vector<uint32_t> ids;
        for (uint32_t i = 1; i < slots_.size(); ++i)
            if (slots_[i].live) ids.push_back((slots_[i].generation << kSlotBits) | i);
        return ids;
    }

    uint32_t capacity() const { return slots_.empty() ? 0 : uint32_t(slots_.size() - 1); }

private:
    struct Slot {
        uint32_t generation = 1;
        bool live = false;
        T object{};
    };
    std::vector<Slot> slots_;
    std::vector<uint32_t> free_;
};

} // namespace varev::detail
