// Texture cooking from image bytes: the first byte picks the cook settings,
// the rest is the image file. Failures are results, never exceptions.
//
// A few hundred bytes can declare an image of the cook's full pixel budget,
// which then takes seconds and hundreds of megabytes to decode and filter by
// design. Images past a quarter megapixel are left out here, so that every
// input costs milliseconds and a slow input means a fault.

#include "libs/fuzz/fuzz_target.hpp"
#include "pipeline/cook/texture_cook.hpp"
#include "pipeline/cook/tests/image_fixtures.hpp"

#include <stb_image.h>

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
    if (size < 2) return 0;
    int width = 0, height = 0, channels = 0;
    if (stbi_info_from_memory(data + 1, static_cast<int>(size - 1), &width, &height, &channels) != 0 &&
        static_cast<std::uint64_t>(width) * static_cast<std::uint64_t>(height) > (std::uint64_t{1} << 18)) {
        return 0;
    }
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
