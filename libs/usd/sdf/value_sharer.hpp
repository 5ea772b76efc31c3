#pragma once

// SdfValueSharer: lets equal values read from one file share one heap block.
//
// Layers repeat many small heap-held values verbatim: every prim of a kind
// lists the same property names, every transformable prim the same
// xformOpOrder, every relationship of a group the same targets. Values are
// immutable and copies share their block, so a reader that hands out a copy
// of the first equal value instead of a new one changes nothing a caller can
// see, only how often the bytes are held.
//
// Only values whose equality is exact identity of their items are shared
// (token and path lists, list ops of them, variant selections), never
// floating-point values (0 and -0 compare equal but are not the same
// value). Reference and payload list ops are shared when their layer
// offsets are the same bit for bit and no reference carries customData. Values longer than
// kMaxItems are left alone: hashing them would cost more than it saves. The
// table is bounded (cleared when full), so memory stays small whatever the
// file.

#include <cstddef>
#include <unordered_map>

#include "libs/usd/vt/value.hpp"

namespace tovel::usd {

class SdfValueSharer {
public:
    static constexpr std::size_t kMaxItems = 64;
    static constexpr std::size_t kMaxRemembered = std::size_t(1) << 16;

    // Replaces `value` by a copy of an earlier equal value when there was
    // one; remembers it otherwise.
    void Share(VtValue& value);

private:
    // By hash; a colliding unequal value takes the slot over.
    std::unordered_map<std::size_t, VtValue> seen_;
};

}  // namespace tovel::usd
