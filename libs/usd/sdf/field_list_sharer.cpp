#include "libs/usd/sdf/field_list_sharer.hpp"

namespace tovel::usd {

void SdfFieldListSharer::Share(SdfFieldList& list) {
    if (list.empty() || list.size() > kMaxFields) return;
    if (slots_.empty()) slots_.resize(kSlots);
    SdfFieldList& seen = slots_[list.IdentityHash() & (kSlots - 1)];
    if (seen.IsIdenticalTo(list)) list.ShareFieldsOf(seen);
    else seen = list;
}

}  // namespace tovel::usd
