#pragma once

#include "libs/ecs/sparse_set.hpp"

#include <algorithm>
#include <cstddef>
#include <iterator>
#include <vector>

namespace tovel::ecs {

// A view over storages chosen at run time: the entities that are in every
// included storage and in no excluded one.
//
// The first included storage leads; a storage included later takes the lead
// when it is strictly smaller than the current leader at that moment. The
// leader's dense array is walked from its last member to its first, which is
// the order `each` and the iterators report, so the first match is that of
// the leader's most recently added member.
//
// The view holds pointers to the storages, never copies. Walking backwards by
// position makes it safe for the visitor to add or replace components in any
// storage, and to remove the entity being visited: a removal moves an already
// visited member into the hole, and additions land past the walk.
class runtime_view {
public:
    using size_type = std::size_t;

    runtime_view& iterate(const sparse_set& included);
    runtime_view& exclude(const sparse_set& excluded);

    // An upper bound of the matches: the size of the leading storage.
    [[nodiscard]] size_type size_hint() const noexcept { return lead_ ? lead_->size() : 0; }

    [[nodiscard]] bool contains(entity e) const noexcept;

    template <class Func>
    void each(Func func) const {
        if (!lead_) {
            return;
        }
        for (size_type position = lead_->size(); position != 0;) {
            // The visitor may have removed members behind the cursor.
            position = std::min(position, lead_->size());
            if (position == 0) {
                break;
            }
            --position;
            const entity e = lead_->at(position);
            if (matches_others(e)) {
                func(e);
            }
        }
    }

    class iterator {
    public:
        using iterator_category = std::input_iterator_tag;
        using value_type = entity;
        using difference_type = std::ptrdiff_t;
        using pointer = const entity*;
        using reference = entity;

        iterator() = default;
        entity operator*() const { return view_->lead_->at(position_ - 1); }
        iterator& operator++() {
            --position_;
            settle();
            return *this;
        }
        void operator++(int) { ++*this; }
        friend bool operator==(const iterator& a, const iterator& b) { return a.position_ == b.position_; }

    private:
        friend class runtime_view;
        iterator(const runtime_view* view, size_type position) : view_(view), position_(position) { settle(); }
        // Moves to the next match at or below the cursor; position 0 is the end.
        void settle() {
            if (!view_ || !view_->lead_) {
                position_ = 0;
                return;
            }
            position_ = std::min(position_, view_->lead_->size());
            while (position_ != 0 && !view_->matches_others(view_->lead_->at(position_ - 1))) {
                --position_;
            }
        }

        const runtime_view* view_ = nullptr;
        size_type position_ = 0;
    };

    [[nodiscard]] iterator begin() const { return iterator(this, size_hint()); }
    [[nodiscard]] iterator end() const { return iterator(this, 0); }

private:
    [[nodiscard]] bool matches_others(entity e) const noexcept;

    const sparse_set* lead_ = nullptr;
    std::vector<const sparse_set*> included_;
    std::vector<const sparse_set*> excluded_;
};

}  // namespace tovel::ecs
