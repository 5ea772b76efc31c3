/*
 * Supplies the low-level steps under the record and message conversions: byte copies, decimal ids,
 * three-float vectors and the UTF-8 check. The reading helpers absorb bad input by returning zero
 * or the caller's defaults, while require_valid_utf8 throws. That check walks a finished message
 * by reflection and hands each string to is_valid_utf8, so it has to run after the last field is
 * set. No state is kept between calls.
 */
#include "client/wire/convert_support.hpp"

#include <google/protobuf/descriptor.h>

#include <algorithm>
#include <charconv>
#include <stdexcept>
#include <string>
#include <vector>

namespace tovel::transport::detail {

namespace pb = google::protobuf;

// The explicit length keeps zero bytes inside the payload; a conversion that stopped at a
// terminator would cut it short.
std::string bytes_text(const std::vector<std::byte>& bytes) {
    return std::string(reinterpret_cast<const char*>(bytes.data()), bytes.size());
}

std::vector<std::byte> bytes_from(const std::string& text) {
    const auto* first = reinterpret_cast<const std::byte*>(text.data());
    return std::vector<std::byte>(first, first + text.size());
}

// Each pass of the loop accepts one whole sequence and moves past it. The bytes 80 to C1 and F5 to
// FF cannot start a sequence, so they end in the last branch.
bool is_valid_utf8(std::string_view text) {
    const auto* bytes = reinterpret_cast<const unsigned char*>(text.data());
    const std::size_t size = text.size();
    std::size_t i = 0;
    while (i < size) {
        const unsigned char lead = bytes[i];
        if (lead < 0x80) {
            ++i;
            continue;
        }
        // The first continuation byte carries the range limits that rule out
        // overlong forms (E0, F0), surrogates (ED) and values past U+10FFFF (F4).
        std::size_t continuation = 0;
        unsigned char low = 0x80;
        unsigned char high = 0xBF;
        if (lead >= 0xC2 && lead <= 0xDF) {
            continuation = 1;
        } else if (lead == 0xE0) {
            continuation = 2;
            low = 0xA0;
        } else if (lead == 0xED) {
            continuation = 2;
            high = 0x9F;
        } else if (lead >= 0xE1 && lead <= 0xEF) {
            continuation = 2;
        } else if (lead == 0xF0) {
            continuation = 3;
            low = 0x90;
        } else if (lead >= 0xF1 && lead <= 0xF3) {
            continuation = 3;
        } else if (lead == 0xF4) {
            continuation = 3;
            high = 0x8F;
        } else {
            return false;
        }
        // The lead byte counts towards size - i. For E2 82 at the end of the text 2 bytes are left
        // and 2 continuations are needed, so the text is refused before bytes[i + 2] would be read
        // past the end.
        if (size - i <= continuation) return false;
        if (bytes[i + 1] < low || bytes[i + 1] > high) return false;
        // Starts at 2 because the first continuation byte was already held against its narrower
        // range.
        for (std::size_t k = 2; k <= continuation; ++k) {
            if (bytes[i + k] < 0x80 || bytes[i + k] > 0xBF) return false;
        }
        i += continuation + 1;
    }
    return true;
}

void require_valid_utf8(const pb::Message& message) {
    const pb::Reflection* reflection = message.GetReflection();
    std::vector<const pb::FieldDescriptor*> fields;
    // ListFields returns only fields that are set, in order of field number. Absent sub-messages
    // are therefore not entered, and the field named in the exception is the first in that order.
    reflection->ListFields(message, &fields);
    for (const pb::FieldDescriptor* field : fields) {
        if (field->type() == pb::FieldDescriptor::TYPE_STRING) {
            auto check = [&](const std::string& text) {
                if (!is_valid_utf8(text))
                    throw std::runtime_error(field->full_name() + " is not valid UTF-8");
            };
            if (field->is_repeated()) {
                const int count = reflection->FieldSize(message, field);
                for (int i = 0; i < count; ++i) {
                    // Reflection may return a reference into scratch instead of into the message,
                    // so scratch has to live until the check is done.
                    std::string scratch;
                    check(reflection->GetRepeatedStringReference(message, field, i, &scratch));
                }
            } else {
                std::string scratch;
                check(reflection->GetStringReference(message, field, &scratch));
            }
        } else if (field->type() == pb::FieldDescriptor::TYPE_MESSAGE) {
            // Recursion goes as deep as the messages are nested, so strings in a descriptor inside
            // an asset are reached from the snapshot.
            if (field->is_repeated()) {
                const int count = reflection->FieldSize(message, field);
                for (int i = 0; i < count; ++i)
                    require_valid_utf8(reflection->GetRepeatedMessage(message, field, i));
            } else {
                require_valid_utf8(reflection->GetMessage(message, field));
            }
        }
    }
}

// A caller cannot tell a malformed text from a real id 0, as both return 0 without an error.
std::uint64_t parse_asset_id(std::string_view text) {
    std::size_t start = 0;
    while (start < text.size() && text[start] == '0') ++start;
    const std::string_view digits = text.substr(start);
    if (digits.empty()) return 0;  // "" and all-zero texts alike
    std::uint64_t value = 0;
    const auto [end, error] = std::from_chars(digits.data(), digits.data() + digits.size(), value);
    // from_chars reports success for "42x" and stops at the x, so the end position must be
    // compared as well. 18446744073709551616 is one too large and fails through the error code.
    if (error != std::errc() || end != digits.data() + digits.size()) return 0;
    return value;
}

void fill_vec3(pb::RepeatedField<float>& out, const std::array<float, 3>& values) {
    out.Clear();
    out.Reserve(3);
    for (float v : values) out.Add(v);
}

// The defaults arrive by value and double as the result: {5, 6} over {1, 2, 3} gives {5, 6, 3}.
std::array<float, 3> vec3_from(const pb::RepeatedField<float>& in, std::array<float, 3> defaults) {
    const int taken = std::min(in.size(), 3);
    for (int i = 0; i < taken; ++i) defaults[static_cast<std::size_t>(i)] = in.Get(i);
    return defaults;
}

}  // namespace tovel::transport::detail
