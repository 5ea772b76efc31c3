#pragma once

// What keeping one field of a spec costs a record that holds it (an edit
// journal, a history step): the one rule every byte budget of kept specs
// counts by.

#include "libs/usd/vt/value.hpp"

#include <cstddef>

namespace tovel {

// The field's slot, plus a string's text. Values are shared with the layer
// (copy on write), so arrays and the like cost the record nothing until the
// layer replaces them; the slot stands for them.
[[nodiscard]] std::size_t recorded_field_bytes(const usd::VtValue& value);

}  // namespace tovel
