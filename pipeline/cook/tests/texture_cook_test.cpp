/*
 * Encodes small pictures in memory, cooks them into RGBA mip chains and checks sizes, row order,
 * filtering and failure texts. Pixels of all levels lie in one buffer, largest level first, so the
 * helpers find a level by counting the texels of those before it. Some tests call the downsampling
 * or averaging step directly, to look at one rule without the rest of the cook. The later ones
 * feed empty, oversized, unreadable and damaged input, where a refusal must come with a text.
 */
#include "pipeline/cook/texture_cook.hpp"

#include "engine/core/tests/test_support.hpp"
#include "engine/core/texture/texture_image_payload.hpp"
#include "pipeline/cook/tests/guarded_bytes.hpp"
#include "pipeline/cook/tests/image_fixtures.hpp"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>

namespace tovel {
namespace {

using test::encode_image;
using test::ImageFormat;

struct Size {
    std::uint32_t width;
    std::uint32_t height;
    friend bool operator==(const Size&, const Size&) = default;
};

// Rebuilds the chain from the top size and the mip count alone. Each side halves rounding down and
// stops at 1, so 5 goes to 2 and then 1, and 3 goes straight to 1. A wrong `mip_count` shows up as
// a list of the wrong length.
std::vector<Size> level_sizes(const TextureImage& image) {
    std::vector<Size> sizes;
    std::uint32_t w = image.width;
    std::uint32_t h = image.height;
    for (std::uint32_t i = 0; i < image.mip_count; ++i) {
        sizes.push_back({w, h});
        w = w < 3 ? 1 : w / 2;
        h = h < 3 ? 1 : h / 2;
    }
    return sizes;
}

// The offset counts texels from the start of the whole chain, not of a level. In a 5 x 5 image the
// second level starts at 25. Nothing checks the range, so the caller must know that the level
// exists.
std::array<unsigned, 4> texel(const TextureImage& image, std::size_t offset_texels) {
    std::array<unsigned, 4> out{};
    for (int c = 0; c < 4; ++c) out[c] = std::to_integer<unsigned>(image.pixels[offset_texels * 4 + c]);
    return out;
}

TEST(TextureCook, MipChainsForOddAndLargeSizes) {
    struct Case {
        int width;
        int height;
        TextureCookSettings settings;
        std::vector<Size> levels;
    };
    TextureCookSettings single;
    // Keeps the top level alone, so 40 x 20 stays a single level.
    single.mip_mode = 2;
    TextureCookSettings zero_max;
    // Behaves like a limit of 1: both sides halve until a single texel is left.
    zero_max.max_dimension = 0;
    TextureCookSettings huge_max;
    // A setting above what the cook allows doesn't lift its own ceiling: 17000 is still halved
    // once, to 8500.
    huge_max.max_dimension = 100000;
    TextureCookSettings small_max;
    // The picture is halved until it fits, not scaled to exactly 8: 40 x 20 goes through 20 x 10
    // and 10 x 5 to 5 x 2.
    small_max.max_dimension = 8;
    const Case cases[] = {
        {1, 1, {}, {{1, 1}}},
        {2, 1, {}, {{2, 1}, {1, 1}}},
        {4, 1, {}, {{4, 1}, {2, 1}, {1, 1}}},
        {5, 5, {}, {{5, 5}, {2, 2}, {1, 1}}},
        {3, 8, {}, {{3, 8}, {1, 4}, {1, 2}, {1, 1}}},
        {8192, 2048, {}, {{4096, 1024}, {2048, 512}, {1024, 256}, {512, 128}, {256, 64}, {128, 32}, {64, 16},
                          {32, 8}, {16, 4}, {8, 2}, {4, 1}, {2, 1}, {1, 1}}},
        {40, 20, single, {{40, 20}}},
        {40, 20, zero_max, {{1, 1}}},
        {40, 20, small_max, {{5, 2}, {2, 1}, {1, 1}}},
        {17000, 1, huge_max, {{8500, 1}, {4250, 1}, {2125, 1}, {1062, 1}, {531, 1}, {265, 1}, {132, 1}, {66, 1},
                              {33, 1}, {16, 1}, {8, 1}, {4, 1}, {2, 1}, {1, 1}}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(std::to_string(c.width) + "x" + std::to_string(c.height));
        const auto file = encode_image(ImageFormat::bmp, c.width, c.height, test::solid(c.width, c.height, 9, 8, 7));
        // A successful cook must leave the caller's text alone, which a string that starts out
        // empty couldn't show.
        std::string error = "untouched";
        const auto image = cook_texture_image(file, c.settings, &error);
        ASSERT_TRUE(image) << error;
        EXPECT_EQ(error, "untouched");
        EXPECT_EQ(level_sizes(*image), c.levels);
        // Whatever the cook makes, the payload encoder accepts as a whole chain.
        EXPECT_NO_THROW((void)encode_texture_image_payload(*image));
        // The last texel of the buffer belongs to the smallest level. Averaging one solid colour
        // must return that colour, so rounding may not drift even over the 14 levels of the
        // longest chain.
        EXPECT_EQ(texel(*image, image->pixels.size() / 4 - 1), (std::array<unsigned, 4>{9, 8, 7, 255}));
    }
}

// Halving 5 gives 2, so the 2 x 2 level is built from the first four columns and the first four
// stored rows. Red is put only in the fifth of each; any red in texels 25 to 28 means the filter
// reached too far.
TEST(TextureCook, SecondLevelOfAFiveByFiveIgnoresTheLastColumnAndRow) {
    std::vector<std::uint8_t> rgba = test::solid(5, 5, 0, 0, 0);
    for (int i = 0; i < 5; ++i) {
        rgba[(i * 5 + 4) * 4] = 255;  // last column red
        rgba[i * 4] = 255;            // the file's top row, stored last, red
    }
    const auto image = cook_texture_image(encode_image(ImageFormat::png, 5, 5, rgba), TextureColorSpace::linear);
    ASSERT_TRUE(image);
    for (std::size_t t = 25; t < 29; ++t) EXPECT_EQ(texel(*image, t)[0], 0u) << t;
}

// With three texels to a row, the file's top-left texel moves to index 3, the start of the second
// stored row.
TEST(TextureCook, RowsAreStoredBottomUp) {
    std::vector<std::uint8_t> rgba = test::solid(3, 2, 0, 0, 0);
    rgba[0] = 200;  // the file's top-left texel
    const auto image = cook_texture_image(encode_image(ImageFormat::png, 3, 2, rgba), TextureColorSpace::linear);
    ASSERT_TRUE(image);
    EXPECT_EQ(texel(*image, 3)[0], 200u);  // first texel of the last stored row
    EXPECT_EQ(texel(*image, 0)[0], 0u);
}

TEST(TextureCook, BoxFilterAverages) {
    // A 2 x 2 checkerboard of black and white.
    const std::vector<std::uint8_t> checker{0, 0, 0, 255, 255, 255, 255, 255, 255, 255, 255, 255, 0, 0, 0, 255};
    // Four encoded normals whose components average to exactly 0.5: they cancel out.
    std::vector<std::uint8_t> normals(16);
    // Red, green and blue are each 255 in two of the four and 0 in the others, so no direction is
    // left to normalise.
    const std::array<std::array<std::uint8_t, 3>, 4> n{{{255, 0, 0}, {0, 255, 255}, {255, 255, 0}, {0, 0, 255}}};
    for (int i = 0; i < 4; ++i) {
        normals[i * 4] = n[i][0];
        normals[i * 4 + 1] = n[i][1];
        normals[i * 4 + 2] = n[i][2];
        normals[i * 4 + 3] = 255;
    }
    struct Case {
        const char* name;
        std::vector<std::uint8_t> texels;
        TextureCookSettings settings;
        std::array<unsigned, 4> expected;
    };
    TextureCookSettings srgb;
    srgb.color_space = 1;
    // Starts as a copy of `srgb`, so the flag stays set and only the usage differs.
    TextureCookSettings srgb_data = srgb;
    srgb_data.usage = 3;
    TextureCookSettings normal_map;
    normal_map.usage = 1;
    const Case cases[] = {
        {"sRGB averages in linear light", checker, srgb, {188, 188, 188, 255}},
        {"linear averages bytes", checker, {}, {128, 128, 128, 255}},
        {"data usage ignores the sRGB flag", checker, srgb_data, {128, 128, 128, 255}},
        {"cancelling normals fall back to +Z", normals, normal_map, {128, 128, 255, 255}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const auto image = cook_texture_image(encode_image(ImageFormat::png, 2, 2, c.texels), c.settings);
        ASSERT_TRUE(image);
        ASSERT_EQ(image->mip_count, 2u);
        // Index 4 is the one texel of the second level, after the four of the first. Half of full
        // light encodes to about 188 in sRGB, while the plain mean of the bytes, 127.5, rounds to
        // 128.
        EXPECT_EQ(texel(*image, 4), c.expected);
        // The result carries the flag from the settings even for data usage, where the averaging
        // itself ignored it.
        EXPECT_EQ(image->color_space, c.settings.color_space == 1 ? TextureColorSpace::srgb : TextureColorSpace::linear);
    }
}

TEST(TextureCook, NormalMapLevelIsRenormalised) {
    // Two +X and two +Z normals average to the unit vector between them.
    const std::vector<std::uint8_t> texels{255, 128, 128, 255, 128, 128, 255, 255,
                                           128, 128, 255, 255, 255, 128, 128, 255};
    TextureCookSettings normal_map;
    normal_map.usage = 1;
    // Returns the next level only, so 2 x 2 texels give four bytes.
    const auto next = downsample_rgba8(std::as_bytes(std::span(texels)), 2, 2, normal_map);
    ASSERT_EQ(next.size(), 4u);
    // (0.7071 + 1) / 2 * 255 = 217.7
    EXPECT_NEAR(std::to_integer<int>(next[0]), 218, 1);
    // One step of tolerance is needed because byte 128 decodes to slightly more than zero, which
    // tilts the inputs a little.
    EXPECT_NEAR(std::to_integer<int>(next[2]), 218, 1);
}

// Every 2 x 2 block holds two alphas of 0 and two of 200, averaging 100, which is below 128. The
// four results are all alike, so keeping coverage can only make all of them pass or none: 4 is
// expected, not 2.
TEST(TextureCook, AlphaCoverageIsKeptInSmallerLevels) {
    // Half the texels pass an alpha test at 0.5; a plain average would leave none passing.
    std::vector<std::uint8_t> texels;
    for (int y = 0; y < 4; ++y) {
        for (int x = 0; x < 4; ++x) texels.insert(texels.end(), {0, 0, 0, static_cast<std::uint8_t>(x % 2 ? 200 : 0)});
    }
    TextureCookSettings plain;
    TextureCookSettings coverage;
    coverage.alpha_mode = 3;
    auto passing = [](const std::vector<std::byte>& level) {
        int n = 0;
        for (std::size_t i = 3; i < level.size(); i += 4) n += std::to_integer<int>(level[i]) >= 128;
        return n;
    };
    EXPECT_EQ(passing(downsample_rgba8(std::as_bytes(std::span(texels)), 4, 4, plain)), 0);
    EXPECT_EQ(passing(downsample_rgba8(std::as_bytes(std::span(texels)), 4, 4, coverage)), 4);
}

// The white texel has alpha 0 yet counts in full, giving 0.5 for the colour: the mean isn't
// weighted by alpha.
TEST(TextureCook, AverageColour) {
    TextureImage image;
    image.width = 2;
    image.height = 1;
    image.mip_count = 1;
    image.pixels = test::bytes_of({0, 0, 0, 255, 255, 255, 255, 0});
    TextureCookSettings srgb;
    srgb.color_space = 1;
    const auto linear = texture_average_rgba(image, {});
    ASSERT_TRUE(linear);
    EXPECT_FLOAT_EQ((*linear)[0], 0.5f);
    EXPECT_FLOAT_EQ((*linear)[3], 0.5f);
    EXPECT_FLOAT_EQ((*texture_average_rgba(image, srgb))[0], 0.5f);  // in linear light, not re-encoded

    TextureCookSettings normal_map;
    normal_map.usage = 1;
    image.pixels = test::bytes_of({255, 0, 255, 255, 0, 255, 255, 255});  // +X+Z and -X+Z average to +Z
    EXPECT_EQ(*texture_average_rgba(image, normal_map), (std::array<float, 4>{0.5f, 0.5f, 1.0f, 1.0f}));
    image.pixels = test::bytes_of({255, 255, 255, 255, 0, 0, 0, 255});  // opposite normals cancel
    EXPECT_EQ(*texture_average_rgba(image, normal_map), (std::array<float, 4>{0.5f, 0.5f, 1.0f, 1.0f}));

    // A 2 x 1 image needs eight bytes. With seven, the function must return nothing instead of
    // averaging what is there.
    image.pixels.resize(7);
    EXPECT_FALSE(texture_average_rgba(image, {}));
    image.width = 0;
    EXPECT_FALSE(texture_average_rgba(image, {}));
}

// A PNG that is only a signature and a header chunk claiming the given size.
std::vector<std::byte> png_header_only(std::uint32_t width, std::uint32_t height) {
    std::vector<std::byte> out = test::bytes_of({0x89, 'P', 'N', 'G', 0x0d, 0x0a, 0x1a, 0x0a, 0, 0, 0, 13, 'I', 'H',
                                                 'D', 'R'});
    // PNG stores numbers with the highest byte first, hence the shift from 24 down to 0.
    for (std::uint32_t v : {width, height}) {
        for (int shift = 24; shift >= 0; shift -= 8) out.push_back(static_cast<std::byte>((v >> shift) & 0xff));
    }
    // Completes the 13 header bytes with 8 bits a channel, RGBA and three zero fields. The last
    // four zeros stand in the checksum's place and aren't computed.
    for (int b : {8, 6, 0, 0, 0, 0, 0, 0, 0}) out.push_back(static_cast<std::byte>(b));
    return out;
}

// 8192 x 8193 is 8192 pixels over 2^26 and must be refused for its size. 8192 x 8192 is exactly
// 2^26, so it gets past that check and fails later because no pixel data follows.
TEST(TextureCook, Failures) {
    struct Case {
        const char* name;
        std::vector<std::byte> bytes;
        std::string expected;  // empty: any library reason
    };
    const std::string text = "this is not a picture\n";
    const Case cases[] = {
        {"empty", {}, kTextureSourceEmptyOrTooLarge},
        {"text", {std::as_bytes(std::span(text)).begin(), std::as_bytes(std::span(text)).end()}, ""},
        {"more than 2^26 pixels, refused from the header", png_header_only(8192, 8193), kTextureTooLargeToCook},
        {"exactly 2^26 pixels passes the header check", png_header_only(8192, 8192), ""},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        std::string error;
        EXPECT_FALSE(cook_texture_image(c.bytes, TextureColorSpace::srgb, &error));
        if (c.expected.empty()) {
            EXPECT_FALSE(error.empty());
            // Keeps the row at the limit from passing for the wrong reason, a refusal for size.
            EXPECT_NE(error, kTextureTooLargeToCook);
        } else {
            EXPECT_EQ(error, c.expected);
        }
    }
}

TEST(TextureCook, FromFile) {
    // The process id keeps test processes running at the same time out of each other's folder.
    const auto dir = std::filesystem::temp_directory_path() / ("tovel_texture_cook_" + std::to_string(::getpid()));
    std::filesystem::create_directories(dir);
    const auto png = encode_image(ImageFormat::png, 4, 4, test::gradient(4, 4));
    // The stream is a temporary, so it is flushed and closed at the end of this statement, before
    // the cook opens the file.
    std::ofstream(dir / "a.png", std::ios::binary).write(reinterpret_cast<const char*>(png.data()),
                                                         static_cast<std::streamsize>(png.size()));
    std::ofstream(dir / "empty.png", std::ios::binary).close();
    std::string error;
    const auto image = cook_texture_image(dir / "a.png", TextureColorSpace::linear, &error);
    ASSERT_TRUE(image) << error;
    // Reading from disk must add nothing of its own: the result equals that of cooking the same
    // bytes from memory.
    EXPECT_EQ(*image, *cook_texture_image(png, TextureColorSpace::linear));
    std::filesystem::create_directories(dir / "folder.png");
    // An empty file, an absent one and a folder all give the same text, whereas empty bytes passed
    // in memory get a different one. Clearing the text each time keeps an earlier failure from
    // satisfying the check.
    for (const char* name : {"empty.png", "missing.png", "folder.png"}) {
        error.clear();
        EXPECT_FALSE(cook_texture_image(dir / name, TextureColorSpace::linear, &error));
        EXPECT_EQ(error, kTextureSourceUnreadable);
    }
    std::filesystem::remove_all(dir);
}

// Every cut and flip of real encoded files either cooks or fails with a text;
// a read past the end of the input faults on the guard page.
TEST(TextureCook, DamagedImagesFailCleanly) {
    for (ImageFormat format : {ImageFormat::png, ImageFormat::bmp, ImageFormat::tga, ImageFormat::jpg}) {
        SCOPED_TRACE(static_cast<int>(format));
        const auto file = encode_image(format, 7, 5, test::gradient(7, 5));
        // The undamaged file has to cook first; otherwise the sweep could pass with every input
        // refused.
        ASSERT_TRUE(cook_texture_image(file, TextureColorSpace::srgb));
        test::sweep_truncations_and_flips(
            file,
            [](std::span<const std::byte> bytes) {
                // The cook gets the guarded span, not `bytes`, since only there does a read past
                // the end fault.
                const test::GuardedBytes guarded(bytes);
                std::string error;
                const auto image = cook_texture_image(guarded.span(), TextureColorSpace::srgb, &error);
                if (image) {
                    // Some damage still decodes. Whatever comes out must then be a whole chain
                    // that the payload encoder takes.
                    EXPECT_NO_THROW((void)encode_texture_image_payload(*image));
                } else {
                    EXPECT_FALSE(error.empty());
                }
            },
            {});
    }
}

}  // namespace
}  // namespace tovel
