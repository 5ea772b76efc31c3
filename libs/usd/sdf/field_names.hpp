#pragma once

// SdfFieldNameIds: small numbers for the field names layers use all the
// time (SdfFieldKeys and SdfChildrenKeys), so a field list can keep two
// bytes per field for its name instead of an eight-byte token.
//
// The set is fixed when the program starts: input chooses field names, so a
// table that took in whatever a file names would either grow without bound
// or hold names past their last user. A name outside the set has no id;
// lists holding one keep full tokens instead.

#include <cstdint>

#include "libs/usd/tf/token.hpp"

namespace tovel::usd {

namespace SdfFieldNameIds {

inline constexpr std::uint16_t kNone = 0xffff;

// The id of `name`, or kNone.
std::uint16_t Find(const TfToken& name);
// The name of an id Find returned.
const TfToken& Name(std::uint16_t id);

}  // namespace SdfFieldNameIds

}  // namespace tovel::usd
