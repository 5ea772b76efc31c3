#include "libs/usd/sdf/field_list_sharer.hpp"

#include <utility>

namespace tovel::usd {

void SdfFieldListSharer::Share(SdfFieldList& list) {
    if (list.empty() || list.size() > kMaxFields) return;
    if (slots_.empty()) slots_.resize(kMinSlots);
    const std::size_t hash = list.IdentityHash();
    for (;;) {
        Slot& seen = slots_[hash & (slots_.size() - 1)];
        if (seen.list.empty()) {
            seen.hash = hash;
            seen.list = list;
            return;
        }
        if (seen.hash == hash && seen.list.IsIdenticalTo(list)) {
            list.ShareFieldsOf(seen.list);
            return;
        }
        // Below the bound a list never pushes out another: the table grows
        // until the two stand apart, so a list that recurs is found again
        // whatever came between (and whatever addresses the hashes saw).
        if (slots_.size() < kMaxSlots) {
            Grow();
            continue;
        }
        seen.hash = hash;
        seen.list = list;
        return;
    }
}

void SdfFieldListSharer::Grow() {
    std::vector<Slot> grown(2 * slots_.size());
    for (Slot& slot : slots_) {
        if (!slot.list.empty()) grown[slot.hash & (grown.size() - 1)] = std::move(slot);
    }
    slots_ = std::move(grown);
}

}  // namespace tovel::usd
