#pragma once

// SdfFieldListSharer: lets identical field lists read from one file share
// one block.
//
// Many prim and property descriptions of a layer carry the very same
// fields: every xformOpOrder
// attribute has the same type name, variability and (through
// SdfValueSharer) the same token array block; every relationship of a
// group the same targets. A reader offers each description's list once it is
// complete, and a list identical to one seen shortly before takes over its
// block. Identity, not equality: the same names in the same order and, for
// every value, the same type and bits or the same heap block, so 0.0 never
// stands for -0.0 and two equal arrays built apart stay apart. A list
// edited later gets its own block again (SdfFieldList is copy on write).
//
// The table is direct-mapped and fixed in size: a list takes over the slot
// its hash picks, so memory stays small whatever the file, and lists that
// recur (the ones worth sharing) keep finding their slot filled.

#include <cstddef>
#include <vector>

#include "libs/usd/sdf/layer_data.hpp"

namespace tovel::usd {

class SdfFieldListSharer {
public:
    static constexpr std::size_t kSlots = std::size_t(1) << 14;
    // Longer lists are rare and rarely repeat: not worth hashing.
    static constexpr std::size_t kMaxFields = SdfFieldList::kIndexFrom;

    // Makes `list` share the block of an identical list offered before, or
    // remembers it for the lists to come.
    void Share(SdfFieldList& list);

private:
    struct Slot {
        std::size_t hash = 0;
        SdfFieldList list;
    };
    std::vector<Slot> slots_;
};

}  // namespace tovel::usd
