#pragma once

// Text forms of values, as the .usda format writes them.
//
// Floating-point numbers use the shortest text that reads back to the same
// value ("0.1", "1e-07"), and "inf", "-inf", "nan" for the special values.

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "libs/usd/sdf/value_type_name.hpp"
#include "libs/usd/vt/value.hpp"

namespace tovel::usd {

std::string SdfFormatDouble(double value);
std::string SdfFormatFloat(float value);
void SdfAppendDouble(std::string& out, double value);
// A quoted string literal with the escapes the text reader understands.
std::string SdfQuoteString(std::string_view text);
void SdfAppendQuotedString(std::string& out, std::string_view text);
// "@path@", or "@@@path@@@" when the path holds '@'.
std::string SdfQuoteAssetPath(std::string_view path);
void SdfAppendQuotedAssetPath(std::string& out, std::string_view path);

// The value types the text writers tell apart. A VtValue's type test
// compares type names, so a writer asks for this once per value instead of
// testing it against type after type.
enum class SdfTextValueKind : std::uint8_t {
    Other,  // no text form
    Typed,  // a type with a value type name (scalar or VtArray)
    Block, Dictionary, Path, PathVector, TokenVector, StringVector, DoubleVector, LayerOffsetVector,
    Reference, ReferenceVector, PayloadVector, IntVector, UIntVector, Int64Vector, UInt64Vector, Payload,
    TokenListOp, StringListOp, PathListOp, ReferenceListOp, PayloadListOp, IntListOp, Int64ListOp, UIntListOp,
    UInt64ListOp, Specifier, Variability, Permission, VariantSelectionMap, Relocates, TimeSampleMap,
};
struct SdfTextValueType {
    SdfTextValueKind kind = SdfTextValueKind::Other;
    // For Typed: the plain name of the value's C++ type, its kind, and
    // whether it is an array of that kind.
    SdfValueTypeName name{};
    SdfValueKind value_kind = SdfValueKind::Invalid;
    bool array = false;

    bool is(SdfValueKind scalar) const { return kind == SdfTextValueKind::Typed && value_kind == scalar && !array; }
};
// Cheap after the first value of each type (a per-thread cache).
SdfTextValueType SdfTextTypeOf(const VtValue& value);

// Appends the value's text form. Returns false for a type the text format
// has no form for (nothing is appended then). Dictionaries are written on
// one line here; the layer writer lays them out itself.
bool SdfAppendValueText(std::string& out, const VtValue& value);
// "[a, b]": the items of a list edit, as SdfAppendValueText writes them.
void SdfAppendItemsText(std::string& out, const std::vector<TfToken>& items);
void SdfAppendItemsText(std::string& out, const std::vector<std::string>& items);
void SdfAppendItemsText(std::string& out, const std::vector<SdfPath>& items);
void SdfAppendItemsText(std::string& out, const std::vector<SdfReference>& items);
void SdfAppendItemsText(std::string& out, const std::vector<SdfPayload>& items);

// The text form of any value, for messages and tests.
std::string TfStringify(const VtValue& value);

}  // namespace tovel::usd
