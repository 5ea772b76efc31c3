/*
 * A field counts 32 bytes, plus the text length for a std::string: "mesh" gives 36, an array 32.
 */
#include "pipeline/stage_cache/recorded_field_bytes.hpp"

#include <string>

namespace tovel {

std::size_t recorded_field_bytes(const usd::VtValue& value) {
    constexpr std::size_t kFieldSlot = 32;
    return kFieldSlot + (value.IsHolding<std::string>() ? value.UncheckedGet<std::string>().size() : 0);
}

}  // namespace tovel
