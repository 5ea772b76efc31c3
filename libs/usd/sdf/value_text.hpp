#pragma once

// Text forms of values, as the .usda format writes them.
//
// Floating-point numbers use the shortest text that reads back to the same
// value ("0.1", "1e-07"), and "inf", "-inf", "nan" for the special values.

#include <string>
#include <string_view>

#include "libs/usd/vt/value.hpp"

namespace tovel::usd {

std::string SdfFormatDouble(double value);
std::string SdfFormatFloat(float value);
// A quoted string literal with the escapes the text reader understands.
std::string SdfQuoteString(std::string_view text);
// "@path@", or "@@@path@@@" when the path holds '@'.
std::string SdfQuoteAssetPath(std::string_view path);

// Appends the value's text form. Returns false for a type the text format
// has no form for (nothing is appended then). Dictionaries are written on
// one line here; the layer writer lays them out itself.
bool SdfAppendValueText(std::string& out, const VtValue& value);

// The text form of any value, for messages and tests.
std::string TfStringify(const VtValue& value);

}  // namespace tovel::usd
