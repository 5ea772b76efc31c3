#pragma once

// UsdPrimRange: a depth-first, pre-order walk of prims that pass a
// predicate. A prim that fails the predicate is skipped with its subtree.
// The walk keeps its own stack, so deep namespaces cost no call depth.

#include <vector>

#include "libs/usd/usd/object.hpp"

namespace tovel::usd {

class UsdPrimRange {
public:
    UsdPrimRange() = default;
    explicit UsdPrimRange(const UsdPrim& start, const Usd_PrimFlagsPredicate& predicate = UsdPrimDefaultPredicate);
    // Every prim of the stage but the pseudo-root.
    static UsdPrimRange Stage(const UsdStageRefPtr& stage,
                              const Usd_PrimFlagsPredicate& predicate = UsdPrimDefaultPredicate);
    static UsdPrimRange AllPrims(const UsdPrim& start) { return UsdPrimRange(start, UsdPrimAllPrimsPredicate); }

    class iterator {
    public:
        using value_type = UsdPrim;
        using difference_type = std::ptrdiff_t;
        using reference = const UsdPrim&;
        using pointer = const UsdPrim*;
        using iterator_category = std::forward_iterator_tag;

        iterator() = default;
        const UsdPrim& operator*() const { return stack_.back(); }
        const UsdPrim* operator->() const { return &stack_.back(); }
        iterator& operator++();
        bool operator==(const iterator& o) const {
            return stack_.size() == o.stack_.size() && (stack_.empty() || stack_.back().GetPath() == o.stack_.back().GetPath());
        }
        // The current prim's descendants are not visited.
        void PruneChildren() { prune_ = true; }

    private:
        friend class UsdPrimRange;
        std::vector<UsdPrim> stack_;  // pending prims, next on top
        Usd_PrimFlagsPredicate predicate_;
        bool prune_ = false;
    };

    iterator begin() const { return begin_; }
    iterator end() const { return iterator(); }
    bool empty() const { return begin_ == end(); }

private:
    iterator begin_;
};

}  // namespace tovel::usd
