/*
 * Tests the cooked texture payload from both ends: fixed bytes and round trips for good images,
 * and exact error texts for bad ones. image_of() builds images for the encoder, while
 * raw_payload() writes the fields directly, so the decoder can be given headers and pixel counts
 * that the encoder refuses.
 */
#include "engine/core/texture/texture_image_payload.hpp"

#include "engine/core/binary/binary_reader.hpp"
#include "engine/core/binary/binary_writer.hpp"
#include "engine/core/tests/expect_error.hpp"
#include "engine/core/tests/test_support.hpp"

namespace tovel {
namespace {

TextureImage image_of(std::uint32_t w, std::uint32_t h, std::uint32_t mips, std::size_t pixel_bytes) {
    TextureImage image{w, h, mips, TextureColorSpace::srgb, std::vector<std::byte>(pixel_bytes)};
    // The values step by 7 modulo 256, so the 28 bytes used here are all different and a shifted
    // or swapped pixel shows up.
    for (std::size_t i = 0; i < pixel_bytes; ++i) image.pixels[i] = static_cast<std::byte>(i * 7);
    return image;
}

std::vector<std::byte> raw_payload(std::uint32_t w, std::uint32_t h, std::uint32_t mips, std::uint32_t space,
                                   std::size_t pixel_bytes) {
    BinaryWriter out;
    // Six four-byte fields make a 24-byte header; the byte count of the pixel block follows it.
    for (std::uint32_t v : {0x46585456u, 1u, w, h, mips, space}) out.write_u32(v);
    out.write_bytes(std::vector<std::byte>(pixel_bytes));
    return out.bytes();
}

TEST(TextureImagePayload, GoldenBytesOfOnePixel) {
    const TextureImage image{1, 1, 1, TextureColorSpace::srgb, test::bytes_of({1, 2, 3, 4})};
    const auto bytes = encode_texture_image_payload(image);
    EXPECT_EQ(bytes, test::bytes_of({'V', 'T', 'X', 'F', 1, 0, 0, 0, 1, 0, 0, 0, 1, 0, 0, 0, 1, 0, 0, 0, 1, 0, 0, 0,
                                     4, 0, 0, 0, 1, 2, 3, 4}));
    EXPECT_EQ(decode_texture_image_payload(bytes), image);
}

TEST(TextureImagePayload, ChainSizes) {
    struct Case {
        std::uint32_t w, h, mips;
        std::uint64_t bytes;
    };
    // Each level takes 4 bytes a pixel and halves both sides, rounding down but not below 1. So
    // 3x2 gives 24 bytes, then 1x1 gives 4, together 28.
    const Case cases[] = {
        {3, 2, 2, 28},  // 3x2 then 1x1
        {1, 1, 3, 12},
        {4, 4, 3, 64 + 16 + 4},
        {8, 1, 4, 32 + 16 + 8 + 4},
        {2, 2, 0xffffffffu, 16 + 4ull * 0xfffffffeu},  // a corrupt count still ends at once
    };
    for (const auto& c : cases) {
        EXPECT_EQ(texture_mip_chain_size(c.w, c.h, c.mips, ~0ull >> 1), c.bytes) << c.w << "x" << c.h << "x" << c.mips;
    }
    // A sum above the limit comes back as limit + 1, so the caller can tell that it is too large:
    // limit 100 gives 101.
    EXPECT_EQ(texture_mip_chain_size(0xffffffffu, 0xffffffffu, 1, 0xffffffffu), 0x100000000ull);
    EXPECT_EQ(texture_mip_chain_size(2, 2, 0xffffffffu, 100), 101u);
}

TEST(TextureImagePayload, RoundTripsAChain) {
    const TextureImage image = image_of(3, 2, 2, 28);
    EXPECT_EQ(decode_texture_image_payload(encode_texture_image_payload(image)), image);
}

TEST(TextureImagePayload, EncoderRefusesBadChains) {
    // One byte short, one byte over, zero width and zero levels. With no levels an empty pixel
    // block would match the computed size, so comparing sizes is not enough.
    for (const auto& image : {image_of(3, 2, 2, 27), image_of(3, 2, 2, 29), image_of(0, 2, 1, 0),
                              image_of(2, 2, 0, 0)}) {
        EXPECT_RUNTIME_ERROR((void)encode_texture_image_payload(image), "texture image contains invalid RGBA8 mip data");
    }
}

TEST(TextureImagePayload, DecoderRejections) {
    struct Case {
        std::vector<std::byte> bytes;
        const char* message;
    };
    auto wrong_version = raw_payload(1, 1, 1, 0, 4);
    // Byte 4 is the low byte of the version, straight after the magic.
    wrong_version[4] = std::byte{2};
    auto trailing = raw_payload(1, 1, 1, 0, 4);
    trailing.push_back(std::byte{0});
    // A colour space of 2 fails before the (absent) pixel block is read.
    auto no_pixels = raw_payload(1, 1, 1, 2, 0);
    // Cuts off the pixel count too, so reading it before testing the colour space would give an
    // overrun error instead.
    no_pixels.resize(24);
    const Case cases[] = {
        {wrong_version, "unsupported cooked texture payload"},
        {test::bytes_of({'V', 'T', 'X', 'G', 1, 0, 0, 0}), "unsupported cooked texture payload"},
        {no_pixels, "cooked texture has an invalid color space"},
        {raw_payload(3, 2, 2, 0, 27), "cooked texture has invalid dimensions"},
        {raw_payload(3, 2, 2, 0, 29), "cooked texture has invalid dimensions"},
        {raw_payload(0, 1, 1, 0, 0), "cooked texture has invalid dimensions"},
        {raw_payload(1, 1, 0, 1, 0), "cooked texture has invalid dimensions"},
        {trailing, "cooked texture contains trailing data"},
    };
    for (const auto& c : cases) EXPECT_RUNTIME_ERROR((void)decode_texture_image_payload(c.bytes), c.message);
}

TEST(TextureImagePayload, SurvivesTruncationAndFlips) {
    // Flipping a pixel byte leaves a valid payload, which the sweep accepts.
    test::sweep_truncations_and_flips(
        encode_texture_image_payload(image_of(3, 2, 2, 28)),
        [](std::span<const std::byte> b) { (void)decode_texture_image_payload(b); },
        {kBinaryReadOverrun, "unsupported cooked texture payload", "cooked texture has an invalid color space",
         "cooked texture has invalid dimensions", "cooked texture contains trailing data"});
}

}  // namespace
}  // namespace tovel
