#pragma once

// Helpers shared by the record <-> message conversions of this folder and of
// the transport (client/transport). Not for use elsewhere.

#include <google/protobuf/message.h>
#include <google/protobuf/repeated_field.h>

#include <array>
#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

namespace tovel::transport::detail {

// True when `text` is well-formed UTF-8 as the protobuf parser demands it: no
// overlong forms, no surrogate code points, nothing above U+10FFFF, no cut-off
// sequence at the end.
[[nodiscard]] bool is_valid_utf8(std::string_view text);

// Walks every string field that is set in `message` and its sub-messages and
// throws std::runtime_error("<full field name> is not valid UTF-8") for the
// first one that is not. A peer's parser rejects such a message as a whole, so
// it must never be sent; `bytes` fields are opaque and not looked at.
void require_valid_utf8(const google::protobuf::Message& message);

// Opaque bytes as the text of a protobuf `bytes` field, and back.
[[nodiscard]] std::string bytes_text(const std::vector<std::byte>& bytes);
[[nodiscard]] std::vector<std::byte> bytes_from(const std::string& text);

// Unsigned decimal text to a 64-bit value: leading zeros are allowed, the whole
// text must be digits and fit in 64 bits; anything else (empty text, a sign,
// blanks, letters, overflow) gives 0.
[[nodiscard]] std::uint64_t parse_asset_id(std::string_view text);

// Replaces the field's contents with exactly the three values.
void fill_vec3(google::protobuf::RepeatedField<float>& out, const std::array<float, 3>& values);

// The first min(n, 3) values of `in` over `defaults`; further values are ignored.
[[nodiscard]] std::array<float, 3> vec3_from(const google::protobuf::RepeatedField<float>& in,
                                             std::array<float, 3> defaults = {});

}  // namespace tovel::transport::detail
