#pragma once

// The pieces every record of the inspector is written from. A record is one
// JSON object on one line, without spaces, keys in a fixed order; the writers
// append to a string so a record is complete in memory before any byte of it
// reaches standard output.

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

namespace tovel {

// Appends `text` as a JSON string with its quotes. Escaping is the shared
// `append_json_escaped`; a byte that does not belong to a well-formed UTF-8
// sequence is written as \ufffd (one per bad byte), so the line stays valid
// for strict readers whatever the scene held.
void append_record_string(std::string& out, std::string_view text);

// "true" or "false".
void append_record_bool(std::string& out, bool value);

void append_record_unsigned(std::string& out, std::uint64_t value);
void append_record_signed(std::string& out, std::int64_t value);

// As a standard stream writes a float with default settings: at most six
// significant digits, the shorter of fixed and exponent form (1, 0.15,
// 1e-07). A value that is not finite has no JSON form and is written null.
void append_record_float(std::string& out, float value);
// `[a,b,...]` of `count` floats, each as append_record_float writes it.
void append_record_float_array(std::string& out, const float* values, std::size_t count);

// `"key":` with the key escaped like any string.
void append_record_key(std::string& out, std::string_view key);

// `"key":"value"` as the next member of the object being written: preceded
// by "," unless it is the object's first member.
void append_record_member(std::string& out, std::string_view key, std::string_view value);

// `"key":true` or `"key":false`, with the same comma rule.
void append_record_bool_member(std::string& out, std::string_view key, bool value);

// {"accepted":false,"message":...} without the line feed.
[[nodiscard]] std::string refusal_record(std::string_view message);

}  // namespace tovel
