// The "VTXF" texture image and "VFNT" font payloads, chosen by the first byte.

#include "engine/core/font/cooked_font_payload.hpp"
#include "engine/core/texture/texture_image_payload.hpp"
#include "libs/fuzz/fuzz_target.hpp"

namespace tovel {
namespace {

constexpr fuzz::Decoder decoders[] = {
    [](std::span<const std::byte> in) { (void)decode_texture_image_payload(in); },
    [](std::span<const std::byte> in) { (void)decode_cooked_font_payload(in); },
};

}  // namespace

fuzz::Seeds fuzz::seeds() {
    TextureImage image;
    image.width = 4;
    image.height = 2;
    image.mip_count = 3;
    image.color_space = TextureColorSpace::srgb;
    image.pixels.resize(texture_mip_chain_size(4, 2, 3, 1u << 20), std::byte{0x7f});

    // Level 0 alone, as a cook asked for no mips writes it, at odd sizes.
    TextureImage single;
    single.width = 3;
    single.height = 5;
    single.mip_count = 1;
    single.pixels.resize(3 * 5 * 4, std::byte{0x40});

    CookedFont font;
    font.atlas_width = 8;
    font.atlas_height = 4;
    font.pixel_size = 32;
    font.ascent = 24;
    font.descent = -8;
    font.sdf_on_edge = 0.5f;
    font.sdf_distance_scale = 16;
    font.glyphs = {{'A', 20, 1, 22, 4, 4, 0, 0, 4, 4}, {'V', 19, 0, 22, 4, 4, 4, 0, 4, 4}};
    font.kerning_pairs = {{'A', 'V', -2}};
    font.atlas.resize(32, std::byte{0x80});
    return {tagged(0, encode_texture_image_payload(image)), tagged(0, encode_texture_image_payload(single)),
            tagged(1, encode_cooked_font_payload(font))};
}

}  // namespace tovel

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    tovel::fuzz::run_chosen(tovel::decoders, data, size);
    return 0;
}
