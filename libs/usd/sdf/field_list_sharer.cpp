#include "libs/usd/sdf/field_list_sharer.hpp"

#include <utility>

namespace tovel::usd {

void SdfFieldListSharer::Share(SdfFieldList& list) {
    if (list.empty() || list.size() > kMaxFields) return;
    // Kept at most half full until the bound, so that recurring lists seldom
    // push each other out.
    if (slots_.size() < kMaxSlots && 2 * offered_ >= slots_.size()) Grow();
    ++offered_;
    const std::size_t hash = list.IdentityHash();
    Slot& seen = slots_[hash & (slots_.size() - 1)];
    if (seen.hash == hash && seen.list.IsIdenticalTo(list)) {
        list.ShareFieldsOf(seen.list);
    } else {
        seen.hash = hash;
        seen.list = list;
    }
}

void SdfFieldListSharer::Grow() {
    std::vector<Slot> grown(slots_.empty() ? kMinSlots : 2 * slots_.size());
    for (Slot& slot : slots_) {
        if (!slot.list.empty()) grown[slot.hash & (grown.size() - 1)] = std::move(slot);
    }
    slots_ = std::move(grown);
}

}  // namespace tovel::usd
