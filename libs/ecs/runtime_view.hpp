#pragma once

#include "libs/ecs/match_iterator.hpp"
#include "libs/ecs/sparse_set.hpp"

#include <algorithm>
#include <cstddef>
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

    using iterator = detail::match_iterator<runtime_view>;

    // The storage walked, or null for a view with nothing included.
    [[nodiscard]] const sparse_set* leading() const noexcept { return lead_; }

    [[nodiscard]] iterator begin() const { return iterator(this, size_hint()); }
    [[nodiscard]] iterator end() const { return iterator(this, 0); }

private:
    [[nodiscard]] bool matches_others(entity e) const noexcept;

    const sparse_set* lead_ = nullptr;
    std::vector<const sparse_set*> included_;
    std::vector<const sparse_set*> excluded_;
};

}  // namespace tovel::ecs
