#pragma once

#include "libs/ecs/sparse_set.hpp"

#include <algorithm>
#include <array>
#include <bit>
#include <memory>
#include <stdexcept>
#include <type_traits>
#include <utility>

namespace tovel::ecs {

// Builds a component from `args`: with a constructor when T has one that takes
// them, else as an aggregate with braces. Parenthesised aggregate
// initialisation would do both, but not every compiler of C++20 accepts it.
template <class T, class... Args>
T* construct_component_at(T* slot, Args&&... args) {
    if constexpr (std::is_constructible_v<T, Args&&...>) {
        return std::construct_at(slot, std::forward<Args>(args)...);
    } else {
        return ::new (static_cast<void*>(slot)) T{std::forward<Args>(args)...};
    }
}

template <class T, class... Args>
T make_component(Args&&... args) {
    if constexpr (std::is_constructible_v<T, Args&&...>) {
        return T(std::forward<Args>(args)...);
    } else {
        return T{std::forward<Args>(args)...};
    }
}

// The components of one type, at the same dense positions as the entities of
// the underlying sparse_set.
//
// Components live in pages that are never moved or reallocated, so a
// reference to a component stays valid while other entities gain or lose
// components, with one exception: removing an entity moves the last component
// into the freed place, so the address of that last component changes.
//
// Page k holds `first_page_capacity << k` components: a storage of a few
// components costs about a kilobyte, and a large one walks long runs of
// contiguous memory, which matters for views over a million entities far more
// than the small waste of the last, partly filled page.
//
// Empty types (tags) keep no elements at all; `get` hands out one shared
// instance so that views can treat them like any other component.
template <class T>
class storage final : public sparse_set {
    static_assert(!std::is_const_v<T> && !std::is_reference_v<T>, "storage holds plain value types");

public:
    using value_type = T;
    static constexpr bool is_tag = std::is_empty_v<T>;
    static constexpr size_type first_page_capacity = std::bit_floor(std::max<size_type>(1, 1024 / sizeof(T)));

    // First position of the page that holds `position`; tags have no pages
    // and count as one run.
    [[nodiscard]] static constexpr size_type page_start(size_type position) noexcept {
        if constexpr (is_tag) {
            return 0;
        } else {
            return (size_type{1} << top_bit(position)) - first_page_capacity;
        }
    }

    storage() = default;
    ~storage() override {
        clear_elements();
        release_pages();
    }

    // Adds a component built from `args`; `e` must not have one yet.
    template <class... Args>
    T& emplace(entity e, Args&&... args) {
        if (contains(e)) {
            throw std::invalid_argument("entity already has this component");
        }
        if constexpr (is_tag) {
            push_back(e);
            return tag_;
        } else {
            const size_type position = size();
            T* slot = slot_at(position);
            construct_component_at(slot, std::forward<Args>(args)...);
            try {
                push_back(e);
            } catch (...) {
                std::destroy_at(slot);
                throw;
            }
            return *slot;
        }
    }

    // Replaces the component of `e` with one built from `args`, keeping its
    // dense position, or adds one when `e` has none.
    template <class... Args>
    T& emplace_or_replace(entity e, Args&&... args) {
        const size_type position = find(e);
        if (position == npos) {
            return emplace(e, std::forward<Args>(args)...);
        }
        T& existing = element_at(position);
        if constexpr (!is_tag) {
            existing = make_component<T>(std::forward<Args>(args)...);
        }
        return existing;
    }

    [[nodiscard]] T& get(entity e) { return element_at(checked_find(e)); }
    [[nodiscard]] const T& get(entity e) const { return element_at(checked_find(e)); }

    [[nodiscard]] T* try_get(entity e) noexcept {
        const size_type position = find(e);
        return position == npos ? nullptr : &element_at(position);
    }
    [[nodiscard]] const T* try_get(entity e) const noexcept {
        const size_type position = find(e);
        return position == npos ? nullptr : &element_at(position);
    }

    // The component at a dense position; no check.
    [[nodiscard]] T& element_at(size_type position) noexcept {
        if constexpr (is_tag) {
            return tag_;
        } else {
            const unsigned top = top_bit(position);
            return pages_[top - first_page_shift][position + first_page_capacity - (size_type{1} << top)];
        }
    }
    [[nodiscard]] const T& element_at(size_type position) const noexcept {
        return const_cast<storage*>(this)->element_at(position);
    }

private:
    static constexpr unsigned first_page_shift = std::countr_zero(first_page_capacity);
    // Enough pages for every position a sparse_set can hold.
    static constexpr size_type max_pages = 64 - first_page_shift;

    // Index of the highest set bit of position + first_page_capacity: the page
    // of `position` is this minus first_page_shift.
    [[nodiscard]] static constexpr unsigned top_bit(size_type position) noexcept {
        return static_cast<unsigned>(std::bit_width(position + first_page_capacity)) - 1;
    }

    [[nodiscard]] static constexpr size_type page_capacity(size_type page) noexcept {
        return first_page_capacity << page;
    }

    size_type checked_find(entity e) const {
        const size_type position = find(e);
        if (position == npos) {
            throw std::out_of_range("entity has no such component");
        }
        return position;
    }

    // Memory for the element at `position`, allocating its page when needed.
    T* slot_at(size_type position) {
        const size_type page = top_bit(position) - first_page_shift;
        if (page == page_count_) {
            pages_[page] = allocator_.allocate(page_capacity(page));
            ++page_count_;
        }
        return &element_at(position);
    }

    void swap_and_pop(size_type hole, size_type last) noexcept override {
        if constexpr (!is_tag) {
            T& last_element = element_at(last);
            if (hole != last) {
                element_at(hole) = std::move(last_element);
            }
            std::destroy_at(&last_element);
        }
    }

    void clear_elements() noexcept override {
        if constexpr (!is_tag) {
            for (size_type position = 0; position < size(); ++position) {
                std::destroy_at(&element_at(position));
            }
        }
    }

    void release_pages() noexcept {
        for (size_type page = 0; page < page_count_; ++page) {
            allocator_.deallocate(pages_[page], page_capacity(page));
        }
        page_count_ = 0;
    }

    [[no_unique_address]] std::allocator<T> allocator_;
    std::array<T*, max_pages> pages_{};
    size_type page_count_ = 0;
    [[no_unique_address]] std::conditional_t<is_tag, T, char> tag_{};
};

}  // namespace tovel::ecs
