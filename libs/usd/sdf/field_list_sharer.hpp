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
// The table is direct-mapped and bounded, so memory stays small whatever
// the file. It starts small and doubles whenever two lists would meet in one
// slot, up to its bound; only then does a list take over the slot its hash
// picks, and lists that recur (the ones worth sharing) keep finding their
// slot filled. A stage of a thousand small layers reads a sharer per layer,
// and one set up at its full size each time cost more than reading the
// layer.

#include <cstddef>
#include <vector>

#include "libs/usd/sdf/layer_data.hpp"

namespace tovel::usd {

class SdfFieldListSharer {
public:
    static constexpr std::size_t kMinSlots = 64;
    static constexpr std::size_t kMaxSlots = std::size_t(1) << 14;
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
    // Doubles the table, each remembered list moving to the slot its hash
    // picks there (two lists apart in the smaller table stay apart).
    void Grow();

    std::vector<Slot> slots_;
};

}  // namespace tovel::usd
