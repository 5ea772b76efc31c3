/*
 * Decodes an image held in memory or on disk, flips it to bottom-up rows, halves it until it fits
 * the size limit and appends the smaller levels. The path and colour-space overloads funnel into
 * the one that takes full settings, which does the work. downsample_rgba8 serves both the size
 * reduction and the level chain, so the same colour, normal and alpha rules hold in each.
 * texture_average_rgba decodes bytes by the same rules, but reads level 0 of a finished image.
 */
#include "pipeline/cook/texture_cook.hpp"

#include "pipeline/cook/source_file.hpp"

#include <stb_image.h>

#include <algorithm>
#include <cmath>
#include <cstring>
#include <memory>

namespace tovel {

namespace {

// The largest 32-bit signed value, because the decoder takes its length as an int.
constexpr std::uint64_t kMaxSourceBytes = 2147483647;
constexpr std::uint32_t kUsageNormalMap = 1;
constexpr std::uint32_t kAlphaModeCoverage = 3;
constexpr std::uint32_t kMipModeSingleLevel = 2;

// Lets a caller record the message and return the empty result in one statement; a null `error`
// just drops the text.
std::optional<TextureImage> fail(std::string* error, const char* message) {
    if (error != nullptr) *error = message;
    return std::nullopt;
}

bool is_data_usage(std::uint32_t usage) { return usage >= 2 && usage <= 5; }

// One table for every decode of an sRGB byte; built on first use.
const std::array<float, 256>& srgb_to_linear_table() {
    static const std::array<float, 256> table = [] {
        std::array<float, 256> t{};
        for (int i = 0; i < 256; ++i) {
            const double c = i / 255.0;
            // The standard sRGB curve: bytes 0 to 10 fall on the straight part (10 / 255 = 0.039),
            // higher ones on the power part. Byte 128 decodes to about 0.216.
            t[i] = static_cast<float>(c <= 0.04045 ? c / 12.92 : std::pow((c + 0.055) / 1.055, 2.4));
        }
        return t;
    }();
    return table;
}

// The inverse of the table, with 0.41666666 standing for 1 / 2.4. Averaging black and white in
// linear light gives 0.5, which encodes to byte 188 rather than 128.
float linear_to_srgb(float c) {
    c = std::clamp(c, 0.0f, 1.0f);
    return c <= 0.0031308f ? 12.92f * c : 1.055f * std::pow(c, 0.41666666f) - 0.055f;
}

std::byte to_byte(float value) {
    // NaN becomes 0 before the conversion.
    float scaled = std::round(value * 255.0f);
    if (!(scaled >= 0.0f)) scaled = 0.0f;
    // The upper limit is applied before the cast, since converting an out-of-range float such as
    // infinity to int is undefined.
    return static_cast<std::byte>(static_cast<int>(std::min(scaled, 255.0f)));
}

// Never returns 0, so repeated halving settles at 1: 5 becomes 2, and 3, 2 or 1 become 1.
std::uint32_t next_side(std::uint32_t side) { return side < 3 ? 1 : side / 2; }

float unit(std::byte b) { return static_cast<float>(std::to_integer<unsigned>(b)) / 255.0f; }

// Searches for one alpha scale that gives `output` at least the share of texels at or above half
// alpha that `input` has. With output alphas 100, 60, 20, 0 and a target of 0.5, the scale settles
// at 2.125, where 60 becomes 127.5 and rounds to 128.
void keep_alpha_coverage(std::span<const std::byte> input, std::vector<std::byte>& output) {
    const std::size_t in_texels = input.size() / 4;
    const std::size_t out_texels = output.size() / 4;
    std::size_t covered = 0;
    for (std::size_t i = 0; i < in_texels; ++i) covered += std::to_integer<unsigned>(input[4 * i + 3]) >= 128;
    const double target = in_texels == 0 ? 0.0 : static_cast<double>(covered) / static_cast<double>(in_texels);
    auto scaled_alpha = [&](float s, std::size_t i) {
        return std::min(1.0f, s * static_cast<float>(std::to_integer<unsigned>(output[4 * i + 3])) / 255.0f);
    };
    auto coverage = [&](float s) {
        if (out_texels == 0) return 0.0;
        std::size_t n = 0;
        for (std::size_t i = 0; i < out_texels; ++i) n += scaled_alpha(s, i) >= 0.5f;
        return static_cast<double>(n) / static_cast<double>(out_texels);
    };
    float lo = 0.0f;
    float hi = 4.0f;
    // Twelve halvings of the range 0 to 4 leave a step of about 0.001. `hi` holds the smallest
    // tried scale that reached the target, or 4 if none did.
    for (int step = 0; step < 12; ++step) {
        const float t = (lo + hi) * 0.5f;
        if (coverage(t) < target) lo = t;
        else hi = t;
    }
    // Alpha is written only after the search, because every trial must scale the averaged values,
    // not already scaled ones.
    for (std::size_t i = 0; i < out_texels; ++i) output[4 * i + 3] = to_byte(scaled_alpha(hi, i));
}

}  // namespace

std::vector<std::byte> downsample_rgba8(std::span<const std::byte> level, std::uint32_t width, std::uint32_t height,
                                        const TextureCookSettings& settings) {
    const std::uint32_t out_width = next_side(width);
    const std::uint32_t out_height = next_side(height);
    std::vector<std::byte> out(std::size_t{out_width} * out_height * 4);
    // Unusable input yields a zero-filled level of the expected size rather than an error.
    if (width == 0 || height == 0 || level.size() < std::size_t{width} * height * 4) return out;
    const auto& srgb = srgb_to_linear_table();
    const bool normal_map = settings.usage == kUsageNormalMap;
    // Only RGB is ever decoded from sRGB; alpha is averaged as stored.
    const bool srgb_colour = !normal_map && !is_data_usage(settings.usage) && settings.color_space == 1;
    for (std::uint32_t y = 0; y < out_height; ++y) {
        // The clamp matters for a side of 1: both entries become row 0, so that row counts twice
        // and the division by 4 below stays right.
        const std::array<std::uint32_t, 2> rows{std::min(2 * y, height - 1), std::min(2 * y + 1, height - 1)};
        for (std::uint32_t x = 0; x < out_width; ++x) {
            const std::array<std::uint32_t, 2> cols{std::min(2 * x, width - 1), std::min(2 * x + 1, width - 1)};
            std::array<float, 4> sum{0.0f, 0.0f, 0.0f, 0.0f};
            for (std::uint32_t row : rows) {
                for (std::uint32_t col : cols) {
                    const std::byte* texel = &level[(std::size_t{row} * width + col) * 4];
                    for (int c = 0; c < 3; ++c) {
                        sum[c] += srgb_colour ? srgb[std::to_integer<unsigned>(texel[c])] : unit(texel[c]);
                    }
                    sum[3] += unit(texel[3]);
                }
            }
            std::array<float, 4> value{sum[0] / 4.0f, sum[1] / 4.0f, sum[2] / 4.0f, sum[3] / 4.0f};
            // The mean of unit vectors is shorter than 1, so it is stretched back. Normals that
            // cancel out have no direction and become (0, 0, 1), stored as 0.5, 0.5, 1.
            if (normal_map) {
                const std::array<float, 3> n{2.0f * value[0] - 1.0f, 2.0f * value[1] - 1.0f, 2.0f * value[2] - 1.0f};
                const float len = std::sqrt(n[0] * n[0] + n[1] * n[1] + n[2] * n[2]);
                if (len > 1e-6f) {
                    for (int c = 0; c < 3; ++c) value[c] = (n[c] / len + 1.0f) * 0.5f;
                } else {
                    value[0] = 0.5f;
                    value[1] = 0.5f;
                    value[2] = 1.0f;
                }
            } else if (srgb_colour) {
                for (int c = 0; c < 3; ++c) value[c] = linear_to_srgb(value[c]);
            }
            std::byte* target = &out[(std::size_t{y} * out_width + x) * 4];
            for (int c = 0; c < 4; ++c) target[c] = to_byte(value[c]);
        }
    }
    // Coverage is matched to the level passed in, not to level 0, so it carries down the chain one
    // step at a time.
    if (settings.alpha_mode == kAlphaModeCoverage) keep_alpha_coverage(level.first(std::size_t{width} * height * 4), out);
    return out;
}

std::optional<TextureImage> cook_texture_image(const std::filesystem::path& path, TextureColorSpace color_space,
                                               std::string* error) {
    const auto bytes = read_source_file(path, 1, kMaxSourceBytes);
    if (!bytes) return fail(error, kTextureSourceUnreadable);
    return cook_texture_image(*bytes, color_space, error);
}

std::optional<TextureImage> cook_texture_image(std::span<const std::byte> bytes, TextureColorSpace color_space,
                                               std::string* error) {
    // Everything but the colour space keeps its default: colour usage, a full chain and a largest
    // side of 4096.
    TextureCookSettings settings;
    settings.color_space = static_cast<std::uint32_t>(color_space);
    return cook_texture_image(bytes, settings, error);
}

std::optional<TextureImage> cook_texture_image(std::span<const std::byte> bytes, const TextureCookSettings& settings,
                                               std::string* error) {
    if (bytes.empty() || bytes.size() > kMaxSourceBytes) return fail(error, kTextureSourceEmptyOrTooLarge);
    const auto* data = reinterpret_cast<const stbi_uc*>(bytes.data());
    const int length = static_cast<int>(bytes.size());
    // Has to run straight after the failing decoder call, because the reason it reads is whatever
    // the library recorded last.
    auto library_failure = [&] {
        const char* reason = stbi_failure_reason();
        return fail(error, reason != nullptr && reason[0] != '\0' ? reason : kTextureFormatNotSupported);
    };

    // The header alone says how much the decode would allocate; refuse a huge
    // picture before the decoder commits to it.
    int width = 0;
    int height = 0;
    int channels = 0;
    if (stbi_info_from_memory(data, length, &width, &height, &channels) == 0) return library_failure();
    if (width <= 0 || height <= 0) return fail(error, kTextureFormatNotSupported);
    // Multiplied in 64 bits, as 65536 x 65536 would wrap to 0 in 32. An image of 8192 x 8192 is
    // exactly at the limit and passes.
    if (static_cast<std::uint64_t>(width) * static_cast<std::uint64_t>(height) > kMaxTexturePixels) {
        return fail(error, kTextureTooLargeToCook);
    }

    std::unique_ptr<stbi_uc, void (*)(void*)> decoded(stbi_load_from_memory(data, length, &width, &height, &channels, 4),
                                                      stbi_image_free);
    if (!decoded) return library_failure();
    // The decode wrote both sizes again and the copy below relies on them, so the header checks
    // are repeated.
    if (width <= 0 || height <= 0) return fail(error, kTextureFormatNotSupported);
    if (static_cast<std::uint64_t>(width) * static_cast<std::uint64_t>(height) > kMaxTexturePixels) {
        return fail(error, kTextureTooLargeToCook);
    }

    auto w = static_cast<std::uint32_t>(width);
    auto h = static_cast<std::uint32_t>(height);
    const std::size_t row_bytes = std::size_t{w} * 4;
    std::vector<std::byte> level(row_bytes * h);
    // Stored bottom-up: the file's first row becomes the last stored row.
    for (std::uint32_t row = 0; row < h; ++row) {
        std::memcpy(&level[std::size_t{h - 1 - row} * row_bytes], decoded.get() + std::size_t{row} * row_bytes,
                    row_bytes);
    }
    // Frees the decoder's copy before the levels are built, which lowers peak memory.
    decoded.reset();

    const std::uint32_t max_side = std::clamp<std::uint32_t>(settings.max_dimension, 1, 16384);
    // Whole halvings only, never an exact fit: 5000 x 100 with a limit of 4096 becomes 2500 x 50.
    // The sizes change after the call, which needs those of its input.
    while (w > max_side || h > max_side) {
        level = downsample_rgba8(level, w, h, settings);
        w = next_side(w);
        h = next_side(h);
    }

    TextureImage image;
    image.width = w;
    image.height = h;
    image.mip_count = 1;
    image.color_space = settings.color_space == 1 ? TextureColorSpace::srgb : TextureColorSpace::linear;
    image.pixels = level;
    if (settings.mip_mode != kMipModeSingleLevel && (w > 1 || h >= 2)) {
        for (;;) {
            level = downsample_rgba8(level, w, h, settings);
            image.pixels.insert(image.pixels.end(), level.begin(), level.end());
            ++image.mip_count;
            // When both sides are below 4, the level just appended was 1 x 1. An 8 x 4 image
            // stores 8 x 4, 4 x 2, 2 x 1 and 1 x 1, so mip_count ends at 4.
            if (w < 4 && h < 4) break;
            w = next_side(w);
            h = next_side(h);
        }
    }
    return image;
}

std::optional<std::array<float, 4>> texture_average_rgba(const TextureImage& image,
                                                         const TextureCookSettings& settings) {
    const std::uint64_t texels = std::uint64_t{image.width} * image.height;
    // The bound keeps the offset 4 * i within 64 bits, and dividing the byte count avoids a
    // product that could overflow.
    if (image.width == 0 || image.height == 0 || texels >= (std::uint64_t{1} << 62) ||
        image.pixels.size() / 4 < texels) {
        return std::nullopt;
    }
    const auto& srgb = srgb_to_linear_table();
    const bool normal_map = settings.usage == kUsageNormalMap;
    // The settings decide the decoding here and image.color_space is not consulted, so pass the
    // settings the image was cooked with.
    const bool srgb_colour = !normal_map && !is_data_usage(settings.usage) && settings.color_space == 1;
    std::array<double, 4> sum{0.0, 0.0, 0.0, 0.0};
    for (std::uint64_t i = 0; i < texels; ++i) {
        const std::byte* texel = &image.pixels[4 * i];
        for (int c = 0; c < 3; ++c) {
            const unsigned b = std::to_integer<unsigned>(texel[c]);
            if (normal_map) sum[c] += b / 127.5 - 1.0;
            else if (srgb_colour) sum[c] += srgb[b];
            else sum[c] += b / 255.0;
        }
        sum[3] += std::to_integer<unsigned>(texel[3]) / 255.0;
    }
    const double n = static_cast<double>(texels);
    std::array<double, 4> mean{sum[0] / n, sum[1] / n, sum[2] / n, sum[3] / n};
    if (normal_map) {
        const double len = std::sqrt(mean[0] * mean[0] + mean[1] * mean[1] + mean[2] * mean[2]);
        // As in downsample_rgba8, the mean normal is brought back to unit length and returned in
        // the stored 0 to 1 form.
        if (len > 1e-12) {
            for (int c = 0; c < 3; ++c) mean[c] = (mean[c] / len + 1.0) * 0.5;
        } else {
            mean[0] = 0.5;
            mean[1] = 0.5;
            mean[2] = 1.0;
        }
    }
    return std::array<float, 4>{static_cast<float>(mean[0]), static_cast<float>(mean[1]),
                                static_cast<float>(mean[2]), static_cast<float>(mean[3])};
}

}  // namespace tovel
