#pragma once

#include "libs/ecs/entity.hpp"

#include <cstddef>
#include <cstdint>
#include <memory>
#include <vector>

namespace tovel::ecs {

// The set of entities that own one component type, without the components.
//
// `packed` holds the members densely; `sparse` maps an entity's slot index to
// its position in `packed`, in pages so that a registry with a few high
// indices does not pay for the whole range. The dense order is observable
// (views and queries iterate it, and scripts see which match comes first), so
// it follows fixed rules:
//   - adding an entity appends it;
//   - removing one moves the last member into the hole;
//   - replacing a component (in a storage) keeps its place.
//
// Storages derive from this class and keep their components at the same
// positions; `swap_and_pop` is the one hook through which a removal reaches
// them.
class sparse_set {
public:
    using size_type = std::size_t;
    static constexpr size_type npos = ~size_type{0};

    sparse_set() = default;
    virtual ~sparse_set() = default;
    sparse_set(const sparse_set&) = delete;
    sparse_set& operator=(const sparse_set&) = delete;

    [[nodiscard]] size_type size() const noexcept { return packed_.size(); }
    [[nodiscard]] bool empty() const noexcept { return packed_.empty(); }

    // The members in dense order. The pointer is invalidated by any insertion;
    // positions stay meaningful until the next removal.
    [[nodiscard]] const entity* data() const noexcept { return packed_.data(); }
    [[nodiscard]] entity at(size_type position) const noexcept { return packed_[position]; }

    // Position of `e` in the dense order, or npos. A handle whose version
    // differs from the member's is not found.
    [[nodiscard]] size_type find(entity e) const noexcept {
        const std::uint32_t index = to_index(e);
        const size_type page = index / sparse_page_size;
        if (page >= sparse_.size() || !sparse_[page]) {
            return npos;
        }
        const std::uint32_t position = sparse_[page][index % sparse_page_size];
        return position != absent && packed_[position] == e ? position : npos;
    }

    [[nodiscard]] bool contains(entity e) const noexcept { return find(e) != npos; }

    // `find` with a guess: storages filled in the same order keep their
    // members at the same positions, and views check that first.
    [[nodiscard]] size_type find_near(entity e, size_type guess) const noexcept {
        return guess < packed_.size() && packed_[guess] == e ? guess : find(e);
    }

    // Removes `e` when it is a member; the last member takes its place.
    // Returns whether anything was removed.
    bool remove(entity e);

    // Removes every member, keeping the allocated pages.
    void clear();

    // Counts the removals (and clears) so far. Positions of members below a
    // position change only through a removal, which lets a view walk a run of
    // positions without checking each member again while this stays the same.
    [[nodiscard]] std::size_t removals() const noexcept { return removals_; }

protected:
    // Appends `e`; it must not be a member. Returns its position.
    size_type push_back(entity e);

    // Called by `remove` before the bookkeeping: the derived storage moves its
    // element at `last` into `hole` (when they differ) and destroys the one at
    // `last`. Must not throw.
    virtual void swap_and_pop(size_type hole, size_type last) noexcept = 0;

    // Called by `clear` before the members are forgotten.
    virtual void clear_elements() noexcept = 0;

private:
    static constexpr size_type sparse_page_size = 4096;
    static constexpr std::uint32_t absent = ~std::uint32_t{0};

    std::uint32_t& sparse_slot(std::uint32_t index);

    std::vector<entity> packed_;
    std::vector<std::unique_ptr<std::uint32_t[]>> sparse_;
    std::size_t removals_ = 0;
};

}  // namespace tovel::ecs
