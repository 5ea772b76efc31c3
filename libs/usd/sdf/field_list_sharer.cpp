#include "libs/usd/sdf/field_list_sharer.hpp"

namespace tovel::usd {

void SdfFieldListSharer::Share(SdfFieldList& list) {
    if (list.empty() || list.size() > kMaxFields) return;
    if (slots_.empty()) slots_.resize(kSlots);
    const std::size_t hash = list.IdentityHash();
    Slot& seen = slots_[hash & (kSlots - 1)];
    if (seen.hash == hash && seen.list.IsIdenticalTo(list)) {
        list.ShareFieldsOf(seen.list);
    } else {
        seen.hash = hash;
        seen.list = list;
    }
}

}  // namespace tovel::usd
