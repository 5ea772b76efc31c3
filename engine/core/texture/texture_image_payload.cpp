/*
 * Converts between a `TextureImage` and a flat payload of six 32-bit header fields followed by the
 * pixel block. Encoder and decoder both measure the chain with `texture_mip_chain_size` and
 * compare it with the pixel bytes at hand. The two functions must write and read the fields in the
 * same order.
 */
#include "engine/core/texture/texture_image_payload.hpp"

#include "engine/core/binary/binary_reader.hpp"
#include "engine/core/binary/binary_writer.hpp"

#include <algorithm>
#include <stdexcept>

namespace tovel {
namespace {

constexpr std::uint32_t kMagic = 0x46585456;  // "VTXF"
constexpr std::uint32_t kVersion = 1;
constexpr std::uint64_t kBlockLimit = 0xffffffffull;

}  // namespace

// Keeps `total` at or below `limit`, so `limit - total` cannot wrap. A 4 x 2 image with 3 levels
// takes 32 + 8 + 4 = 44 bytes; with a limit of 40 the second level just fits and the third returns
// 41.
std::uint64_t texture_mip_chain_size(std::uint32_t width, std::uint32_t height, std::uint32_t mip_count,
                                     std::uint64_t limit) {
    std::uint64_t total = 0;
    std::uint64_t w = width;
    std::uint64_t h = height;
    for (std::uint32_t level = 0; level < mip_count; ++level) {
        // w * h fits in 64 bits (both are below 2^32); times 4 might not.
        const std::uint64_t pixels = w * h;
        if (pixels > (limit - total) / 4) return limit + 1;
        total += pixels * 4;
        // Once both sides reach 1 every further level adds 4 bytes; finish
        // without looping over a corrupt count of billions of levels.
        if (w == 1 && h == 1) {
            const std::uint64_t rest = std::uint64_t{mip_count} - level - 1;
            // `rest` is below 2^32, so `rest * 4` cannot overflow. A 1 x 1 image with 5 levels
            // gives 4 + 4 * 4 = 20.
            return rest * 4 > limit - total ? limit + 1 : total + rest * 4;
        }
        w = std::max<std::uint64_t>(1, w / 2);
        h = std::max<std::uint64_t>(1, h / 2);
    }
    return total;
}

std::vector<std::byte> encode_texture_image_payload(const TextureImage& image) {
    if (image.mip_count == 0 || image.width == 0 || image.height == 0 ||
        texture_mip_chain_size(image.width, image.height, image.mip_count, kBlockLimit - 1) != image.pixels.size()) {
        throw std::runtime_error("texture image contains invalid RGBA8 mip data");
    }
    BinaryWriter out;
    out.write_u32(kMagic);
    out.write_u32(kVersion);
    out.write_u32(image.width);
    out.write_u32(image.height);
    out.write_u32(image.mip_count);
    out.write_u32(static_cast<unsigned>(image.color_space));
    out.write_bytes(image.pixels);
    return std::move(out).take();
}

TextureImage decode_texture_image_payload(std::span<const std::byte> bytes) {
    BinaryReader in(bytes);
    if (in.read_u32() != kMagic || in.read_u32() != kVersion) {
        throw std::runtime_error("unsupported cooked texture payload");
    }
    TextureImage image;
    image.width = in.read_u32();
    image.height = in.read_u32();
    image.mip_count = in.read_u32();
    const std::uint32_t color_space = in.read_u32();
    if (color_space >= 2) throw std::runtime_error("cooked texture has an invalid color space");
    image.color_space = static_cast<TextureColorSpace>(color_space);
    const auto pixels = in.read_bytes_view();
    // The block's own size serves as the limit: a chain that is too long comes back as size + 1
    // and cannot match.
    if (image.width == 0 || image.height == 0 || image.mip_count == 0 ||
        texture_mip_chain_size(image.width, image.height, image.mip_count, pixels.size()) != pixels.size()) {
        throw std::runtime_error("cooked texture has invalid dimensions");
    }
    if (in.remaining() != 0) throw std::runtime_error("cooked texture contains trailing data");
    // The pixels are copied only once every check has passed.
    image.pixels.assign(pixels.begin(), pixels.end());
    return image;
}

}  // namespace tovel
