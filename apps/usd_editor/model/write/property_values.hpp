#pragma once

// The text forms of component property values on the way from the
// inspector to the edit helper: number lists, their validity for a kind, the
// canonical text an edit carries, and the fields of a vector.
//
// Numbers are read and written without the process locale: a German
// desktop must not turn "1.5" into 1 or write "1,5" into a comma list.

#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace tovel::editor {

// Every character outside "0123456789+-.eE" separates; each piece that is
// one whole decimal number with a finite value is kept, in order ("+5" is 5;
// "1e", "1-2", "1.2.3" and "1e999" give nothing). Never fails.
std::vector<double> parseNumberList(std::string_view text);

// One whole decimal number ("inf", "nan", hex and surrounding text refused);
// none when the text is not that or the value is not finite.
std::optional<double> parseDecimalNumber(std::string_view text);

// On the trimmed text: "number", "vector2" and "vector3" need exactly 1, 2
// or 3 numbers; every other kind needs a non-empty text.
bool valueIsValid(std::string_view value, std::string_view kind);

// The numbers of the list in "%.6g" joined with "," for the numeric kinds;
// the trimmed text for every other kind.
std::string normalizedValue(std::string_view value, std::string_view kind);

// normalizedValue of a valid value, none for an invalid one: one reading
// of the text where a caller needs both answers.
std::optional<std::string> validNormalizedValue(std::string_view value, std::string_view kind);

// A number in "%.6g" (3 -> "3", 0.1234567 -> "0.123457", 1e-7 -> "1e-07").
std::string formatGeneral6(double value);
// A number in "%.4f" (12.5 -> "12.5000").
std::string formatFixed4(double value);

// The `count` texts of a vector's fields: the displayed text's comma pieces
// (trimmed, empty ones kept) when there are exactly `count`; else the
// stored value's numbers in "%.6g" when there are exactly `count`; else
// `count` times "0".
std::vector<std::string> vectorFieldTexts(std::string_view displayed, std::string_view stored, std::size_t count);

}  // namespace tovel::editor
