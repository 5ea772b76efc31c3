#pragma once

// Converting a value to an attribute's type when it is set: numbers of the
// same shape (scalar to scalar, vec3 to vec3, matrix to matrix, arrays of
// them) convert; anything else is refused.

#include "libs/usd/sdf/value_type_name.hpp"

namespace tovel::usd {

// True with `out` holding `type`'s C++ type, or false (`out` untouched).
bool Usd_ConvertToType(const VtValue& value, const SdfValueTypeName& type, VtValue* out);

}  // namespace tovel::usd
