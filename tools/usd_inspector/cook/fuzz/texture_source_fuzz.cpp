// Texture cooking from image bytes: the first byte picks the cook settings,
// the rest is the image file. Failures are results, never exceptions.

#include "libs/fuzz/fuzz_target.hpp"
#include "tools/usd_inspector/cook/texture_cook.hpp"
#include "tools/usd_inspector/cook/tests/image_fixtures.hpp"

namespace tovel {

fuzz::Seeds fuzz::seeds() {
    std::vector<std::uint8_t> rgba(6 * 5 * 4);
    for (std::size_t i = 0; i < rgba.size(); ++i) rgba[i] = static_cast<std::uint8_t>(i * 37);
    Seeds out;
    std::uint8_t choice = 0;
    for (auto format : {test::ImageFormat::png, test::ImageFormat::bmp, test::ImageFormat::tga, test::ImageFormat::jpg}) {
        out.push_back(tagged(choice++, test::encode_image(format, 6, 5, rgba)));
    }
    return out;
}

}  // namespace tovel

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    if (size == 0) return 0;
    tovel::TextureCookSettings settings;
    settings.color_space = data[0] & 1;
    settings.usage = (data[0] >> 1) % 6;
    settings.alpha_mode = (data[0] & 0x10) ? 3 : 0;
    settings.mip_mode = (data[0] & 0x20) ? 2 : 0;
    settings.max_dimension = (data[0] & 0x40) ? 4 : 4096;
    std::string error;
    if (const auto image = tovel::cook_texture_image(tovel::fuzz::bytes_of(data + 1, size - 1), settings, &error)) {
        (void)tovel::texture_average_rgba(*image, settings);
    }
    return 0;
}
