/*
 * Checks that BinaryWriter and BinaryReader agree on one packed little-endian layout, in which
 * strings and blocks are led by a 32-bit byte count. Writer tests compare exact bytes, and reader
 * tests consume either the writer's output or short inputs made by hand. The failure rules are
 * checked as well: a read past the end throws one fixed text, and an oversized block is refused
 * before anything is written.
 */
#include "engine/core/binary/binary_reader.hpp"
#include "engine/core/binary/binary_writer.hpp"
#include "engine/core/tests/test_support.hpp"

#include <bit>
#include <cmath>
#include <cstring>
#include <limits>

namespace tovel {
namespace {

using test::bytes_of;

TEST(BinaryWriter, WritesLittleEndianPackedValues) {
    BinaryWriter out;
    out.write_u8(0xab);
    out.write_u16(0x1234);
    out.write_u32(1);
    out.write_u64(1);
    // In two's complement -2 is 0xfffffffe, so its low byte 0xfe comes first. The whole output is
    // 1 + 2 + 4 + 8 + 4 = 19 bytes, with no padding between values.
    out.write_i32(-2);
    EXPECT_EQ(out.bytes(), bytes_of({0xab, 0x34, 0x12, 1, 0, 0, 0, 1, 0, 0, 0, 0, 0, 0, 0, 0xfe, 0xff, 0xff, 0xff}));
}

TEST(BinaryWriter, EmptyStringAndBlockAreFourZeroBytes) {
    BinaryWriter out;
    out.write_string("");
    out.write_bytes({});
    EXPECT_EQ(out.bytes(), bytes_of({0, 0, 0, 0, 0, 0, 0, 0}));

    // The reader works on the caller's bytes and does not own them, so they are kept in a named
    // local that outlives it.
    const auto data = out.bytes();
    BinaryReader in(data);
    EXPECT_EQ(in.read_string(), "");
    EXPECT_TRUE(in.read_bytes().empty());
    EXPECT_EQ(in.remaining(), 0u);
}

TEST(BinaryWriter, StringKeepsEmbeddedNulAndBytesUnchanged) {
    // The explicit length is needed because building a string from the literal alone would stop at
    // the NUL after 'a'.
    const std::string text("a\0b\xff", 4);
    BinaryWriter out;
    out.write_string(text);
    const auto data = out.bytes();
    EXPECT_EQ(data, bytes_of({4, 0, 0, 0, 'a', 0, 'b', 0xff}));
    BinaryReader in(data);
    EXPECT_EQ(in.read_string(), text);
}

TEST(BinaryReader, ValuesRoundTrip) {
    BinaryWriter out;
    out.write_u8(200);
    out.write_u16(65535);
    out.write_u32(0xdeadbeef);
    out.write_u64(0x0123456789abcdefull);
    out.write_i32(std::numeric_limits<int>::min());
    const auto data = out.bytes();
    BinaryReader in(data);
    EXPECT_EQ(in.read_u8(), 200);
    EXPECT_EQ(in.read_u16(), 65535);
    EXPECT_EQ(in.read_u32(), 0xdeadbeefu);
    EXPECT_EQ(in.read_u64(), 0x0123456789abcdefull);
    EXPECT_EQ(in.read_i32(), std::numeric_limits<int>::min());
    EXPECT_EQ(in.remaining(), 0u);
}

TEST(BinaryReader, FloatsKeepTheirExactBits) {
    // The two bit_cast values are NaNs that differ in sign and payload, which a conversion through
    // another type could change.
    const float values[] = {0.0f, -0.0f, 1.5f, std::numeric_limits<float>::infinity(),
                            std::bit_cast<float>(0x7fc00001u), std::bit_cast<float>(0xffa00000u),
                            std::numeric_limits<float>::denorm_min()};
    BinaryWriter out;
    for (float v : values) out.write_f32(v);
    const auto data = out.bytes();
    BinaryReader in(data);
    for (float v : values) {
        // Bits are compared because == would fail for a correctly read NaN and would accept 0.0f
        // in place of -0.0f.
        EXPECT_EQ(std::bit_cast<std::uint32_t>(in.read_f32()), std::bit_cast<std::uint32_t>(v));
    }
}

struct OverrunCase {
    const char* name;
    std::vector<std::byte> input;
    std::function<void(BinaryReader&)> read;
    // A fixed-size value that does not fit moves nothing. A string or block has by then read its
    // count, which leaves the reader at 4.
    std::uint64_t position_after;  // where the reader stands after the failed read
};

TEST(BinaryReader, OverrunsThrowTheFixedTextAndKeepThePosition) {
    const std::vector<OverrunCase> cases = {
        {"u8 at end", {}, [](BinaryReader& r) { r.read_u8(); }, 0},
        {"u16 with one byte", bytes_of({1}), [](BinaryReader& r) { r.read_u16(); }, 0},
        {"u32 with three bytes", bytes_of({1, 2, 3}), [](BinaryReader& r) { r.read_u32(); }, 0},
        {"u64 with seven bytes", bytes_of({1, 2, 3, 4, 5, 6, 7}), [](BinaryReader& r) { r.read_u64(); }, 0},
        // The count is consumed even though the block does not fit.
        {"string longer than input", bytes_of({5, 0, 0, 0, 'a'}), [](BinaryReader& r) { r.read_string(); }, 4},
        {"largest string count", bytes_of({0xff, 0xff, 0xff, 0xff}), [](BinaryReader& r) { r.read_string(); }, 4},
        {"largest block count", bytes_of({0xff, 0xff, 0xff, 0xff, 1}), [](BinaryReader& r) { r.read_bytes(); }, 4},
        {"view past end", bytes_of({2, 0, 0, 0, 1}), [](BinaryReader& r) { r.read_bytes_view(); }, 4},
        {"require more than left", bytes_of({1, 2}), [](BinaryReader& r) { r.require(3); }, 0},
        {"require near 2^64", bytes_of({1}), [](BinaryReader& r) { r.require(~0ull); }, 0},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        BinaryReader in(c.input);
        // A try block is used rather than EXPECT_THROW so that the message and the position after
        // the failure can both be checked.
        try {
            c.read(in);
            ADD_FAILURE() << "no error";
        } catch (const std::runtime_error& error) {
            EXPECT_STREQ(error.what(), "cooked binary read exceeded buffer");
        }
        EXPECT_EQ(in.position(), c.position_after);
    }
}

TEST(BinaryReader, BytesViewPointsIntoTheInput) {
    const auto data = bytes_of({3, 0, 0, 0, 7, 8, 9, 10});
    BinaryReader in(data);
    const auto view = in.read_bytes_view();
    ASSERT_EQ(view.size(), 3u);
    // The block starts right after its four-byte count, and no copy is made, so the view is valid
    // no longer than the input.
    EXPECT_EQ(view.data(), data.data() + 4);
    EXPECT_EQ(in.remaining(), 1u);
    // Asking for exactly what is left succeeds; the limit is inclusive.
    in.require(1);
    // One remaining byte cannot hold an item of four bytes, so the bound rounds down to 0.
    EXPECT_EQ(in.max_items(4), 0u);
}

TEST(BinaryWriter, RefusesBlocksOfFourGibibytesWithoutWriting) {
    // A span over a fake address is enough: the length check comes before any read.
    const auto* fake = reinterpret_cast<const std::byte*>(alignof(std::max_align_t));
    // 2^32 is the first length a 32-bit count cannot express. The shift needs a 64-bit size_t.
    const std::span<const std::byte> huge(fake, std::size_t{1} << 32);
    BinaryWriter out;
    EXPECT_THROW(out.write_bytes(huge), std::length_error);
    // The count must not have gone out either, or the output would end in a header with no block
    // behind it.
    EXPECT_EQ(out.size(), 0u);
}

}  // namespace
}  // namespace tovel
