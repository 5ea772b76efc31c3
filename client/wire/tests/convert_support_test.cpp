/*
 * Exercises the three helpers the converters rest on: the UTF-8 test for one text, the check that
 * walks a whole message and names the offending field, and the parser for decimal asset ids. The
 * UTF-8 cases are run against protobuf's own parser as well, so the helper and the library must
 * give the same verdict on the same bytes. The tests share no state and can run in any order.
 */
#include "client/wire/convert_support.hpp"

#include "protocol/tovel_runtime.pb.h"

#include <gtest/gtest.h>

#include <initializer_list>
#include <stdexcept>
#include <string>

namespace {

namespace v1 = tovel::protocol::v1;
using tovel::transport::detail::is_valid_utf8;
using tovel::transport::detail::parse_asset_id;
using tovel::transport::detail::require_valid_utf8;

// Takes ints because byte values above 0x7F may not fit a char in a braced list, and builds by
// push_back so that a 0x00 becomes part of the text instead of ending it.
std::string text(std::initializer_list<int> bytes) {
    std::string out;
    for (int b : bytes) out.push_back(static_cast<char>(b));
    return out;
}

// The check must agree with the peer's parser exactly: refusing less lets a
// message through that the peer drops whole; refusing more blocks good text.
TEST(ConvertSupport, Utf8CheckAgreesWithTheWireParser) {
    // Several cases sit on either side of a limit: ED 9F BF is accepted and ED A0 80 refused, F4
    // 8F BF BF accepted and F4 90 80 80 refused. The range allowed for the second byte therefore
    // depends on the lead byte.
    const struct {
        const char* what;
        std::string bytes;
        bool valid;
    } cases[] = {
        {"empty", "", true},
        {"ascii with NUL", text({'a', 0x00, 'b'}), true},
        {"two-byte e acute", text({0xC3, 0xA9}), true},
        {"three-byte euro", text({0xE2, 0x82, 0xAC}), true},
        {"four-byte emoji", text({0xF0, 0x9F, 0x98, 0x80}), true},
        {"last code point U+10FFFF", text({0xF4, 0x8F, 0xBF, 0xBF}), true},
        {"U+D7FF just below the surrogates", text({0xED, 0x9F, 0xBF}), true},
        {"U+E000 just above the surrogates", text({0xEE, 0x80, 0x80}), true},
        {"lone continuation byte", text({0x80}), false},
        {"overlong two-byte NUL", text({0xC0, 0x80}), false},
        {"overlong two-byte C1", text({0xC1, 0xBF}), false},
        {"overlong three-byte", text({0xE0, 0x9F, 0xBF}), false},
        {"overlong four-byte", text({0xF0, 0x8F, 0xBF, 0xBF}), false},
        {"surrogate U+D800", text({0xED, 0xA0, 0x80}), false},
        {"above U+10FFFF", text({0xF4, 0x90, 0x80, 0x80}), false},
        {"lead byte F5", text({0xF5, 0x80, 0x80, 0x80}), false},
        {"byte FF", text({0xFF}), false},
        {"cut-off three-byte sequence at the end", text({'a', 0xE2, 0x82}), false},
        {"lead byte followed by ASCII", text({0xC3, 0x28}), false},
        {"bad second continuation", text({0xE2, 0x82, 0x28}), false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        EXPECT_EQ(is_valid_utf8(c.bytes), c.valid);
        // The same text as field 4 (entity_path) of a CookedEntity on the wire.
        std::string wire = text({0x22, static_cast<int>(c.bytes.size())}) + c.bytes;
        // The tag 0x22 is field number 4 times 8 plus wire type 2, which is 34. The length is
        // written as a single byte, which is a valid varint only below 128; the longest case has 4
        // bytes.
        v1::CookedEntity parsed;
        EXPECT_EQ(parsed.ParseFromString(wire), c.valid);
    }
}

TEST(ConvertSupport, RequireValidUtf8NamesTheFirstBadField) {
    v1::CookedSceneSnapshot snapshot;
    auto* asset = snapshot.add_assets();
    asset->set_compressed_payload(text({0xFF, 0xFE}));  // bytes: never checked
    asset->set_name("ok");
    EXPECT_NO_THROW(require_valid_utf8(snapshot));

    auto* descriptor = asset->add_representations();
    // A good element precedes the bad one, so a check that stopped at the first element of a
    // repeated field would not throw.
    descriptor->add_runtime_requirements("mesh.index-u32");
    descriptor->add_runtime_requirements(text({'x', 0xC0, 0x80}));
    try {
        require_valid_utf8(snapshot);
        FAIL() << "invalid UTF-8 in a nested repeated string went through";
    } catch (const std::runtime_error& error) {
        // The name is that of the message type directly holding the field, without the path from
        // the snapshot or the element's index.
        EXPECT_STREQ(error.what(),
                     "tovel.protocol.v1.DerivedArtifactDescriptor.runtime_requirements is not valid UTF-8");
    }
}

TEST(ConvertSupport, ParseAssetIdTakesOnlyPlainUnsignedDecimals) {
    // Unchecked arithmetic would wrap 18446744073709551616 to 0 and still match; the 21-digit case
    // would wrap to 12776324570088369205, so it is the one that shows overflow being detected.
    // Length alone cannot decide it, since the largest value with five leading zeros is valid at
    // 25 characters.
    const struct {
        const char* text;
        std::uint64_t value;
    } cases[] = {
        {"", 0},
        {"0", 0},
        {"000", 0},
        {"1", 1},
        {"42", 42},
        {"0042", 42},
        {"000123", 123},
        {"18446744073709551615", 18446744073709551615ull},
        {"0000018446744073709551615", 18446744073709551615ull},
        {"18446744073709551616", 0},
        {"123456789012345678901", 0},
        {"42x", 0},
        {"12a", 0},
        {"x42", 0},
        {" 42", 0},
        {"42 ", 0},
        {"-1", 0},
        {"+1", 0},
        {"0x10", 0},
        {"4 2", 0},
    };
    // A refused text and a real "0" both give 0, so the result does not tell a caller which one it
    // was.
    for (const auto& c : cases) EXPECT_EQ(parse_asset_id(c.text), c.value) << '"' << c.text << '"';
}

}  // namespace
