/*
 * Collects the storages of a run-time view and tests entities against them, with the lead checked
 * apart from the rest.
 */
#include "libs/ecs/runtime_view.hpp"

namespace tovel::ecs {

runtime_view& runtime_view::iterate(const sparse_set& included) {
    included_.push_back(&included);
    if (!lead_ || included.size() < lead_->size()) {
        lead_ = &included;
    }
    return *this;
}

runtime_view& runtime_view::exclude(const sparse_set& excluded) {
    excluded_.push_back(&excluded);
    return *this;
}

// Expects `e` to come from the lead, which it skips: each reads `e` out of that storage, and
// contains asks it first.
bool runtime_view::matches_others(entity e) const noexcept {
    for (const sparse_set* set : included_) {
        if (set != lead_ && !set->contains(e)) {
            return false;
        }
    }
    for (const sparse_set* set : excluded_) {
        if (set->contains(e)) {
            return false;
        }
    }
    return true;
}

bool runtime_view::contains(entity e) const noexcept {
    return lead_ && lead_->contains(e) && matches_others(e);
}

}  // namespace tovel::ecs
