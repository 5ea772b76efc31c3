/*
 * Hands out entity slots and takes them back. versions_ and alive_ are indexed by slot, and free_
 * lists the dead slots, each once. Both destroy and clear empty the component pools and then
 * retire slots through release, while alive_count_ is left to the callers.
 */
#include "libs/ecs/registry.hpp"

namespace tovel::ecs {

namespace detail {

// Relaxed order is enough because the numbers only have to be distinct.
std::size_t next_type_slot() noexcept {
    static std::atomic<std::size_t> next{0};
    return next.fetch_add(1, std::memory_order_relaxed);
}

}  // namespace detail

entity registry::create() {
    std::uint32_t index;
    if (!free_.empty()) {
        index = free_.back();
        free_.pop_back();
    } else {
        if (versions_.size() >= null_index) {
            throw std::length_error("entity registry is full");
        }
        index = static_cast<std::uint32_t>(versions_.size());
        versions_.push_back(0);
        alive_.push_back(false);
    }
    alive_[index] = true;
    ++alive_count_;
    return make_entity(index, versions_[index]);
}

void registry::release(std::uint32_t index) {
    alive_[index] = false;
    versions_[index] = (versions_[index] + 1) & version_mask;
    free_.push_back(index);
}

void registry::destroy(entity e) {
    // Also keeps a second destroy from listing the slot twice, which would give two entities one
    // index.
    if (!valid(e)) {
        return;
    }
    for (const auto& pool : pools_) {
        // Slots are numbered across the process, so types not used in this registry leave null
        // gaps.
        if (pool) {
            pool->remove(e);
        }
    }
    const std::uint32_t index = to_index(e);
    release(index);
    --alive_count_;
}

void registry::clear() {
    for (const auto& pool : pools_) {
        if (pool) {
            pool->clear();
        }
    }
    // Freed highest index first so that the next creations reuse slots in
    // ascending order.
    for (std::uint32_t index = static_cast<std::uint32_t>(versions_.size()); index-- > 0;) {
        if (alive_[index]) {
            release(index);
        }
    }
    alive_count_ = 0;
}

}  // namespace tovel::ecs
