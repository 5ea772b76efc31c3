/*
 * Checks the zlib layer around cooked asset payloads: what is compressed comes back byte for byte,
 * and a stream that disagrees with its declared size is refused. Compression takes plain bytes,
 * while decompression takes a CookedAssetBlob and relies on its uncompressed_size as well as the
 * stream. Tests therefore build a valid blob and then damage one of the two. Size claims are
 * checked against a cap and against the greatest ratio deflate can reach.
 */
#include "engine/core/binary/cooked_asset_compression.hpp"
#include "engine/core/tests/test_support.hpp"

#include <zlib.h>

#include <functional>

namespace tovel {
namespace {

using test::bytes_of;
using test::error_of;

// Every kind of failure gives this one text, so callers cannot tell a wrong size from a broken
// stream.
constexpr const char* kInflateFailed = "zlib failed to decompress cooked asset payload";

// Starts from a fixed seed, so the same size always gives the same bytes and a failure can be
// repeated.
std::vector<std::byte> sample_payload(std::size_t size) {
    std::vector<std::byte> out(size);
    std::uint32_t state = 12345;
    for (auto& b : out) {
        // The multiplication is meant to wrap modulo 2^32, which is well defined for unsigned
        // integers.
        state = state * 1103515245u + 12345u;
        // Mostly repetitive with some noise, like real cooked data.
        b = static_cast<std::byte>((state >> 24) % 7 == 0 ? (state >> 16) : (out.size() & 0xff));
    }
    return out;
}

// Gives a blob whose sizes agree with its payload. Tests that damage the payload afterwards leave
// compressed_size as it was.
CookedAssetBlob blob_of(std::span<const std::byte> payload) {
    CookedAssetBlob blob;
    blob.compressed_payload = compress_cooked_asset_payload(payload);
    blob.compressed_size = blob.compressed_payload.size();
    blob.uncompressed_size = payload.size();
    return blob;
}

TEST(CookedAssetCompression, RoundTripsAsAFastZlibStream) {
    for (std::size_t size : {1u, 2u, 1000u, 1u << 20}) {
        const auto payload = sample_payload(size);
        const auto blob = blob_of(payload);
        // This has to be an ASSERT, since the next two checks index the first two bytes.
        ASSERT_GE(blob.compressed_payload.size(), 2u);
        // A zlib header (RFC 1950) whose level field says "fastest".
        EXPECT_EQ(blob.compressed_payload[0], std::byte{0x78});
        EXPECT_EQ(blob.compressed_payload[1], std::byte{0x01});
        EXPECT_EQ(decompress_cooked_asset_payload(blob), payload) << size;
    }
}

TEST(CookedAssetCompression, EmptyPayloadsNeedNoZlib) {
    // Empty input gives no stream at all, not even a zlib header, and decompression has to treat a
    // declared size of zero the same way.
    EXPECT_TRUE(compress_cooked_asset_payload({}).empty());
    CookedAssetBlob blob;
    blob.compressed_payload = bytes_of({0xde, 0xad});  // not a stream; never looked at
    EXPECT_TRUE(decompress_cooked_asset_payload(blob).empty());
}

TEST(CookedAssetCompression, InflatedLengthMustMatchExactly) {
    const auto payload = sample_payload(5000);
    struct Case {
        const char* name;
        std::function<void(CookedAssetBlob&)> change;
    };
    // One byte more means the stream ends too early, one byte less means it does not fit the
    // output. Breaking the last byte leaves all 5000 bytes correct and damages just the trailing
    // checksum, so a matching length alone is not enough.
    const std::vector<Case> cases = {
        {"one byte more declared", [](CookedAssetBlob& b) { b.uncompressed_size += 1; }},
        {"one byte less declared", [](CookedAssetBlob& b) { b.uncompressed_size -= 1; }},
        {"stream cut short", [](CookedAssetBlob& b) { b.compressed_payload.resize(b.compressed_payload.size() / 2); }},
        {"not a zlib stream", [](CookedAssetBlob& b) { b.compressed_payload = bytes_of({1, 2, 3, 4, 5, 6, 7, 8}); }},
        {"empty stream", [](CookedAssetBlob& b) { b.compressed_payload.clear(); }},
        {"checksum broken", [](CookedAssetBlob& b) { b.compressed_payload.back() ^= std::byte{1}; }},
    };
    for (const auto& c : cases) {
        // Compressed anew for each case, so the changes do not add up.
        auto blob = blob_of(payload);
        c.change(blob);
        EXPECT_EQ(error_of([&] { (void)decompress_cooked_asset_payload(blob); }), kInflateFailed) << c.name;
    }
}

TEST(CookedAssetCompression, DeclaredSizesTheStreamCannotBackAreRefusedBeforeAllocating) {
    // Sizes that would cost gigabytes if trusted: beyond the cap, or beyond
    // what a stream this short could ever inflate to. Refused without trying.
    CookedAssetBlob blob = blob_of(sample_payload(100));
    // Deflate cannot expand beyond about 1032 to 1. For a stream of n bytes the last size is 1032
    // × (n + 1), one byte's worth too many: with 60 bytes that is 62952, against a ceiling of
    // 61920.
    for (std::uint64_t size : {kMaxCookedAssetPayloadBytes + 1, std::uint64_t{1} << 40, ~std::uint64_t{0},
                               std::uint64_t{blob.compressed_payload.size()} * 1032 + 1032}) {
        blob.uncompressed_size = size;
        EXPECT_EQ(error_of([&] { (void)decompress_cooked_asset_payload(blob); }), kInflateFailed) << size;
    }
}

// Guards the ratio bound from the other side: set below what deflate really reaches, it would
// refuse valid streams. At 1032 to 1 these 16777216 zeros need at least 16257 compressed bytes.
TEST(CookedAssetCompression, BestCompressionFromOtherProducersStillFitsTheRatioBound) {
    // 16 MiB of zeros at zlib's strongest level: the densest stream there is.
    const std::vector<std::byte> zeros(16u << 20);
    // An upper limit for the buffer. compress2 then overwrites length with the size it really
    // used.
    uLongf length = compressBound(static_cast<uLong>(zeros.size()));
    CookedAssetBlob blob;
    blob.compressed_payload.resize(length);
    ASSERT_EQ(compress2(reinterpret_cast<Bytef*>(blob.compressed_payload.data()), &length,
                        reinterpret_cast<const Bytef*>(zeros.data()), static_cast<uLong>(zeros.size()), 9),
              Z_OK);
    // Without this cut the stream would keep the oversized buffer, its apparent ratio would be
    // near 1, and the bound would not be tested.
    blob.compressed_payload.resize(length);
    blob.uncompressed_size = zeros.size();
    EXPECT_EQ(decompress_cooked_asset_payload(blob), zeros);
}

TEST(CookedAssetCompression, CutAndFlippedStreamsInflateOrFailWithTheFixedText) {
    const auto payload = sample_payload(300);
    const auto blob = blob_of(payload);
    test::sweep_truncations_and_flips(
        blob.compressed_payload,
        [&](std::span<const std::byte> stream) {
            // The copy keeps the declared size of 300, so a damaged stream must either still
            // inflate to that length or fail with the fixed text.
            CookedAssetBlob damaged = blob;
            damaged.compressed_payload.assign(stream.begin(), stream.end());
            (void)decompress_cooked_asset_payload(damaged);
        },
        {kInflateFailed});
}

}  // namespace
}  // namespace tovel
