/*
 * Keeps the dense member array and the paged index into it consistent through insertion, removal
 * and clearing. Derived storages are called before the members change, so they still see the old
 * size and positions.
 */
#include "libs/ecs/sparse_set.hpp"

#include <algorithm>
#include <limits>
#include <stdexcept>

namespace tovel::ecs {

// Index 5000 falls in page 1 at offset 904; pages skipped on the way stay null.
std::uint32_t& sparse_set::sparse_slot(std::uint32_t index) {
    const size_type page = index / sparse_page_size;
    if (page >= sparse_.size()) {
        sparse_.resize(page + 1);
    }
    if (!sparse_[page]) {
        auto fresh = std::make_unique<std::uint32_t[]>(sparse_page_size);
        // make_unique zeroes the page, and 0 is a real position.
        std::fill_n(fresh.get(), sparse_page_size, absent);
        sparse_[page] = std::move(fresh);
    }
    return sparse_[page][index % sparse_page_size];
}

sparse_set::size_type sparse_set::push_back(entity e) {
    if (to_index(e) == null_index) {
        throw std::invalid_argument("the null entity cannot join a storage");
    }
    // Positions are stored in 32 bits; the registry never hands out that many
    // entities, but a storage must not silently wrap.
    if (packed_.size() >= absent) {
        throw std::length_error("storage is full");
    }
    // The page is allocated before the append, so if either throws, the members are unchanged.
    std::uint32_t& slot = sparse_slot(to_index(e));
    packed_.push_back(e);
    slot = static_cast<std::uint32_t>(packed_.size() - 1);
    return packed_.size() - 1;
}

bool sparse_set::remove(entity e) {
    const size_type hole = find(e);
    if (hole == npos) {
        return false;
    }
    ++removals_;
    const size_type last = packed_.size() - 1;
    swap_and_pop(hole, last);
    // Removing A from A, B, C puts C at position 0, points C's slot there and leaves C, B.
    const entity moved = packed_[last];
    packed_[hole] = moved;
    sparse_[to_index(moved) / sparse_page_size][to_index(moved) % sparse_page_size] =
        static_cast<std::uint32_t>(hole);
    // After the move so that removing the last member itself ends absent.
    sparse_[to_index(e) / sparse_page_size][to_index(e) % sparse_page_size] = absent;
    packed_.pop_back();
    return true;
}

void sparse_set::clear() {
    ++removals_;
    // Must precede packed_.clear(), since storage destroys its elements by counting up to size().
    clear_elements();
    for (entity e : packed_) {
        sparse_[to_index(e) / sparse_page_size][to_index(e) % sparse_page_size] = absent;
    }
    packed_.clear();
}

}  // namespace tovel::ecs
