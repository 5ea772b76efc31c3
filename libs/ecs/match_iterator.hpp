#pragma once

#include "libs/ecs/sparse_set.hpp"

#include <algorithm>
#include <cstddef>
#include <iterator>

namespace tovel::ecs::detail {

// Walks a view's leading storage from its last member to its first and stops
// at members the view contains. `View` provides `leading()` (the storage, or
// null for an empty view) and `contains(entity)`.
//
// Like the views' `each`, it reads the storage by position at every step, so
// additions elsewhere and removal of the current entity are safe.
template <class View>
class match_iterator {
public:
    using iterator_category = std::input_iterator_tag;
    using value_type = entity;
    using difference_type = std::ptrdiff_t;
    using pointer = const entity*;
    using reference = entity;

    match_iterator() = default;
    match_iterator(const View* view, std::size_t position) : view_(view), position_(position) { settle(); }

    entity operator*() const { return view_->leading()->at(position_ - 1); }
    match_iterator& operator++() {
        --position_;
        settle();
        return *this;
    }
    void operator++(int) { ++*this; }
    friend bool operator==(const match_iterator& a, const match_iterator& b) { return a.position_ == b.position_; }

private:
    // Moves to the next match at or below the cursor; position 0 is the end.
    void settle() {
        const sparse_set* lead = view_ ? view_->leading() : nullptr;
        if (!lead) {
            position_ = 0;
            return;
        }
        position_ = std::min(position_, lead->size());
        while (position_ != 0 && !view_->contains(lead->at(position_ - 1))) {
            --position_;
        }
    }

    const View* view_ = nullptr;
    std::size_t position_ = 0;
};

}  // namespace tovel::ecs::detail
