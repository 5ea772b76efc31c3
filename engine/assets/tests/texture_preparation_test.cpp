/*
 * Checks the step that turns texture bytes into a pixel buffer, a GPU format and a table of mip
 * levels. One entry point takes both KTX2 files and "TXFR" fragments, while a second takes legacy
 * images with plain consecutive levels. The tests build inputs in memory, vary one property at a
 * time and compare the exact failure text, so those texts are part of the contract. The fragment
 * writer is tested against a fixed header and then read back. A last sweep cuts and flips bytes to
 * show that damaged input ends in a known text.
 */
#include <gtest/gtest.h>

#include <functional>
#include <stdexcept>
#include <string>

#include "engine/assets/texture_preparation.hpp"
#include "libs/ktx/ktx2_texture.hpp"
#include "libs/ktx/tests/ktx2_test_files.hpp"

namespace tovel::runtime {
namespace {

using Bytes = std::vector<std::byte>;
using ktx::testing::Ktx2FileSpec;

// Turns a throw into text that can be compared. Only std::runtime_error is caught: another
// exception type escapes and fails the test, which the sweep over damaged inputs depends on. "no
// failure" marks a normal return.
std::string failure_of(const std::function<void()>& action) {
    try {
        action();
    } catch (const std::runtime_error& error) {
        return error.what();
    }
    return "no failure";
}

// Default capabilities carry no block formats but still accept RGBA8, the baseline that needs no
// flag.
TextureRuntimeCapabilities rgba_only() { return {}; }

TextureRuntimeCapabilities everything() {
    TextureRuntimeCapabilities c;
    // Sets the block formats only. Basis UASTC transcoding stays off and the size and mip limits
    // keep their defaults, and the rejection tests rely on both.
    c.astc_4x4 = c.astc_6x6 = c.bc7 = c.bc5 = c.bc4 = c.etc2 = c.eac = true;
    return c;
}

Ktx2FileSpec rgba_ktx() { return ktx::testing::rgba_chain_spec(ktx::kSupercompressionZstd); }

PreparedTextureArtifact prepare(const Bytes& bytes, const TextureRuntimeCapabilities& caps = rgba_only()) {
    // The metadata is left at its defaults, so format and dimensions in the result must come from
    // the bytes themselves.
    return prepare_texture_artifact(bytes, TextureArtifactMetadata{}, caps);
}

TEST(TexturePreparation, Ktx2LevelsBecomeTheMipTable) {
    const PreparedTextureArtifact out = prepare(ktx::testing::build_ktx2(rgba_ktx()));
    EXPECT_EQ(out.width, 8u);
    EXPECT_EQ(out.height, 4u);
    EXPECT_EQ(out.format, TextureGpuFormat::rgba8_srgb);
    // Each row is width, height, offset and size at 4 bytes per pixel. 8 x 4 takes 128 bytes, so
    // level 1 starts at 128; its 32 bytes put level 2 at 160, and 8 more put level 3 at 168. The
    // height stops at 1 while the width goes on halving.
    const std::vector<PreparedTextureLevel> expected = {{8, 4, 0, 128}, {4, 2, 128, 32}, {2, 1, 160, 8}, {1, 1, 168, 4}};
    EXPECT_EQ(out.levels, expected);
    // 168 + 4 gives 172. The assertion stops the test here on a mismatch, since the next check
    // indexes into the buffer.
    ASSERT_EQ(out.pixels.size(), 172u);
    // The file was Zstandard-compressed, so finding the plain pattern of level 2 at its table
    // offset shows that levels are both unpacked and placed correctly.
    EXPECT_EQ(Bytes(out.pixels.begin() + 160, out.pixels.begin() + 168), ktx::testing::pattern_bytes(8, 3));
}

TEST(TexturePreparation, Ktx2BlockFormatsNeedTheirCapability) {
    Ktx2FileSpec spec;
    spec.vk_format = 145;  // BC7 unorm
    spec.width = 8;
    spec.height = 8;
    // BC7 stores 16 bytes per 4 x 4 block; 8 x 8 pixels are four blocks, hence 64 bytes.
    spec.stored_levels = {ktx::testing::pattern_bytes(64, 1)};
    spec.uncompressed_lengths = {64};
    const Bytes file = ktx::testing::build_ktx2(spec);
    EXPECT_EQ(prepare(file, everything()).format, TextureGpuFormat::bc7_unorm);
    // The same file now fails with only the capabilities changed, so the refusal is about the
    // device and not about the data.
    EXPECT_EQ(failure_of([&] { (void)prepare(file); }), "KTX2 GPU format is not supported by this runtime");
}

// Applies one change to a fresh copy of the valid spec. A change that alters the amount of data
// must also update the lengths and the compressed levels, or the file would be wrong in a second
// way and might fail with another text.
Bytes ktx_with(const std::function<void(Ktx2FileSpec&)>& change) {
    Ktx2FileSpec spec = rgba_ktx();
    change(spec);
    return ktx::testing::build_ktx2(spec);
}

Ktx2FileSpec uastc() { return ktx::testing::uastc_spec(); }

TEST(TexturePreparation, Ktx2RejectionsCarryTheirTexts) {
    TextureRuntimeCapabilities small = rgba_only();
    // The valid file is 8 x 4 with four levels, so a limit of 4 pixels fails on the width alone
    // and a limit of 3 mips on the count alone.
    small.max_dimension_2d = 4;
    TextureRuntimeCapabilities few_mips = rgba_only();
    few_mips.max_mip_count = 3;
    TextureRuntimeCapabilities transcoder = rgba_only();
    // Claiming a transcoder gets UASTC past the capability check, so the failure then comes from
    // the transcoding step with its own text.
    transcoder.basis_uastc_transcode = true;
    const Bytes valid = ktx::testing::build_ktx2(rgba_ktx());
    struct Case {
        const char* name;
        Bytes file;
        TextureRuntimeCapabilities caps;
        const char* text;
    };
    const Case cases[] = {
        {"empty", {}, rgba_only(), "KTX2 artifact is empty"},
        {"not KTX2", ktx::testing::pattern_bytes(100, 0), rgba_only(), "parse KTX2 artifact: data is not a KTX2 file"},
        {"truncated", Bytes(valid.begin(), valid.end() - 1), rgba_only(),
         "parse KTX2 artifact: KTX2 data ends unexpectedly"},
        {"array", ktx_with([](auto& s) {
             s.layers = 2;
             // Two layers double each level's bytes. Lengths and stored data are rebuilt together
             // so that the layer count is the only reason to refuse the file.
             for (auto& l : s.uncompressed_lengths) l *= 2;
             for (std::size_t i = 0; i < s.stored_levels.size(); ++i) {
                 s.stored_levels[i] = ktx::testing::zstd_compress(ktx::testing::pattern_bytes(s.uncompressed_lengths[i], 1));
             }
         }), rgba_only(), "KTX2 artifact is not a supported 2D texture"},
        {"one-dimensional", ktx_with([](auto& s) {
             // A height of 0 is how KTX2 marks a one-dimensional texture. The single level left is
             // 8 pixels of 4 bytes, 32 in all.
             s.height = 0;
             s.stored_levels.resize(1);
             s.uncompressed_lengths = {32};
             s.stored_levels[0] = ktx::testing::zstd_compress(ktx::testing::pattern_bytes(32, 1));
         }), rgba_only(), "KTX2 artifact is not a supported 2D texture"},
        {"cube map", ktx_with([](auto& s) {
             // Cube faces must be square, so the height is raised to match the width of 8. Six
             // faces of 8 x 8 x 4 bytes make 1536.
             s.height = 8, s.faces = 6;
             s.stored_levels.resize(1);
             s.uncompressed_lengths = {8 * 8 * 4 * 6};
             s.stored_levels[0] = ktx::testing::zstd_compress(ktx::testing::pattern_bytes(8 * 8 * 4 * 6, 1));
         }), rgba_only(), "KTX2 artifact is not a supported 2D texture"},
        {"level count zero", ktx_with([](auto& s) {
             // A level count of 0 in KTX2 asks the loader to generate the mips. One stored level
             // remains, so only the count in the header is unusual.
             s.stored_levels.resize(1), s.uncompressed_lengths.resize(1), s.level_count_zero = true;
         }), rgba_only(), "KTX2 artifact is not a supported 2D texture"},
        {"wider than the device", valid, small, "KTX2 artifact exceeds runtime texture limits"},
        {"more mips than the device", valid, few_mips, "KTX2 artifact exceeds runtime texture limits"},
        {"UASTC", ktx::testing::build_ktx2(uastc()), everything(), "runtime does not support Basis UASTC transcoding"},
        {"UASTC with a transcoder claimed", ktx::testing::build_ktx2(uastc()), transcoder,
         "transcode KTX2 Basis representation: KTX2 feature is not supported"},
        {"unknown Vulkan format", ktx_with([](auto& s) { s.vk_format = 109; }), everything(),
         "KTX2 GPU format is not supported by this runtime"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(failure_of([&] { (void)prepare(c.file, c.caps); }), c.text);
    }
}

TEST(TexturePreparation, CheckKtxPrefixesTheContext) {
    EXPECT_NO_THROW(check_ktx(ktx::Ktx2Result::success, "anything"));
    // The caller's context comes first, then a colon and the text for the result code. The sweep
    // at the end recognises parse errors by this prefix.
    EXPECT_EQ(failure_of([] { check_ktx(ktx::Ktx2Result::decompress_failed, "parse KTX2 artifact"); }),
              "parse KTX2 artifact: KTX2 supercompressed level is corrupt");
}

// A range-addressable BC7 artifact of 1024 x 1024 with three levels.
TextureArtifactMetadata bc7_manifest() {
    TextureArtifactMetadata m;
    m.width = 1024;
    m.height = 1024;
    m.mip_count = 3;
    m.encoding = TextureArtifactEncoding::ktx2_bc7;
    m.color_space = 1;
    m.semantic = TextureArtifactSemantic::color;
    m.range_addressable = true;
    // BC7 takes 16 bytes for 16 pixels, one byte per pixel, so a level's size equals its width
    // times its height.
    m.levels = {{0, 1024, 1024, 0, 1024 * 1024, 1024 * 1024},
                {1, 512, 512, 0, 512 * 512, 512 * 512},
                {2, 256, 256, 0, 256 * 256, 256 * 256}};
    return m;
}

TEST(TextureFragment, EncodesLevelsInAscendingOrderWithGoldenHeader) {
    TextureArtifactMetadata m;
    m.encoding = TextureArtifactEncoding::ktx2_rgba8;
    m.color_space = 1;
    m.semantic = TextureArtifactSemantic::ui;
    m.range_addressable = true;
    m.levels = {{0, 2, 2, 0, 16, 16}, {1, 1, 1, 16, 4, 4}};
    const Bytes level0 = ktx::testing::pattern_bytes(16, 1);
    const Bytes level1 = ktx::testing::pattern_bytes(4, 2);
    // The ranges are passed with level 1 first on purpose: the writer must sort them, because the
    // format has no level numbers and a reader can only go by position.
    const TextureArtifactRange ranges[] = {{1, level1}, {0, level0}};
    const Bytes fragment = encode_texture_artifact_fragment(m, ranges);
    // Fields are little-endian 32-bit words: magic, version, encoding, colour space, semantic,
    // first width, first height and level count, 32 bytes together. Each level then adds width,
    // height and a 64-bit size, 16 bytes, so two levels bring the header to 64.
    const std::uint8_t header[] = {'T', 'X', 'F', 'R', 1, 0, 0, 0, 9, 0, 0, 0, 1, 0, 0, 0, 6, 0, 0, 0,
                                   2,   0,   0,   0,   2, 0, 0, 0, 2, 0, 0, 0,  // first level 2 x 2, two levels
                                   2,   0,   0,   0,   2, 0, 0, 0, 16, 0, 0, 0, 0, 0, 0, 0,
                                   1,   0,   0,   0,   1, 0, 0, 0, 4, 0, 0, 0, 0, 0, 0, 0};
    // The payload is 16 + 4 = 20 bytes with no padding between levels. The assertion also guards
    // the indexing below.
    ASSERT_EQ(fragment.size(), sizeof(header) + 20);
    for (std::size_t i = 0; i < sizeof(header); ++i) EXPECT_EQ(fragment[i], std::byte{header[i]}) << i;
    EXPECT_EQ(Bytes(fragment.begin() + sizeof(header), fragment.begin() + sizeof(header) + 16), level0);

    // Reading the fragment back ties writer and reader together. The sRGB format follows from the
    // encoding and colour space in the header, as prepare() passes no manifest.
    const PreparedTextureArtifact out = prepare(fragment);
    EXPECT_EQ(out.format, TextureGpuFormat::rgba8_srgb);
    const std::vector<PreparedTextureLevel> expected = {{2, 2, 0, 16}, {1, 1, 16, 4}};
    EXPECT_EQ(out.levels, expected);
}

TEST(TextureFragment, WriterRefusesWhatTheManifestDoesNotAllow) {
    const Bytes level1(512 * 512);
    const TextureArtifactRange good[] = {{1, level1}};
    TextureArtifactMetadata plain = bc7_manifest();
    plain.range_addressable = false;
    TextureArtifactMetadata supercompressed = bc7_manifest();
    supercompressed.supercompression_scheme = 2;
    const Bytes short_level(100);
    const TextureArtifactRange wrong_size[] = {{1, short_level}};
    // The bytes have the right size for level 1, but the manifest ends at level 2, so the unknown
    // index alone causes the refusal.
    const TextureArtifactRange missing_level[] = {{5, level1}};
    EXPECT_EQ(failure_of([&] { (void)encode_texture_artifact_fragment(plain, good); }),
              "texture artifact does not support native range fragments");
    EXPECT_EQ(failure_of([&] { (void)encode_texture_artifact_fragment(supercompressed, good); }),
              "texture artifact does not support native range fragments");
    // An empty range list is refused with the same text as an unsuitable artifact, so no fragment
    // without levels is written.
    EXPECT_EQ(failure_of([&] { (void)encode_texture_artifact_fragment(bc7_manifest(), {}); }),
              "texture artifact does not support native range fragments");
    EXPECT_EQ(failure_of([&] { (void)encode_texture_artifact_fragment(bc7_manifest(), wrong_size); }),
              "texture artifact range does not match manifest");
    EXPECT_EQ(failure_of([&] { (void)encode_texture_artifact_fragment(bc7_manifest(), missing_level); }),
              "texture artifact range does not match manifest");
}

void put_u32(Bytes& b, std::size_t at, std::uint32_t v) {
    // Writes the low byte first whatever the host's byte order. The caller must make sure that
    // four bytes exist at the offset.
    for (int i = 0; i < 4; ++i) b[at + i] = static_cast<std::byte>((v >> (8 * i)) & 0xFF);
}

// A fragment by hand: header fields, then (width, height, size) per level and
// `data` bytes of payload.
Bytes fragment(std::uint32_t encoding, std::uint32_t color_space, std::uint32_t semantic,
               std::vector<std::array<std::uint32_t, 3>> table, std::size_t data) {
    // The buffer starts out zeroed, so the upper half of each 64-bit level size is 0 unless a test
    // patches it. Nothing is validated here, which lets tests describe broken fragments.
    Bytes b(32 + 16 * table.size() + data);
    const char magic[] = "TXFR";
    // The literal also holds a terminating zero; the loop copies just the four letters.
    for (int i = 0; i < 4; ++i) b[i] = static_cast<std::byte>(magic[i]);
    put_u32(b, 4, 1);
    put_u32(b, 8, encoding);
    put_u32(b, 12, color_space);
    put_u32(b, 16, semantic);
    // With an empty table the header still says 4 x 4, so the "no levels" case fails on its level
    // count and not on a zero width.
    put_u32(b, 20, table.empty() ? 4 : table[0][0]);
    put_u32(b, 24, table.empty() ? 4 : table[0][1]);
    put_u32(b, 28, static_cast<std::uint32_t>(table.size()));
    for (std::size_t i = 0; i < table.size(); ++i) {
        put_u32(b, 32 + 16 * i, table[i][0]);
        put_u32(b, 36 + 16 * i, table[i][1]);
        put_u32(b, 40 + 16 * i, table[i][2]);
    }
    return b;
}

TEST(TextureFragment, FormatsFollowEncodingColourSpaceAndSemantic) {
    struct Case {
        std::uint32_t encoding, color_space, semantic;
        TextureGpuFormat expected;
    };
    // Colour space matters only where an sRGB variant exists: encoding 5 with colour space 1 stays
    // BC5 unorm. Encoding 8 splits on the semantic, giving two channels for 1 and one channel for
    // 0.
    const Case cases[] = {
        {2, 0, 0, TextureGpuFormat::astc_4x4_unorm}, {2, 1, 0, TextureGpuFormat::astc_4x4_srgb},
        {4, 1, 0, TextureGpuFormat::bc7_srgb},       {5, 1, 1, TextureGpuFormat::bc5_unorm},
        {7, 1, 0, TextureGpuFormat::etc2_rgba8_srgb}, {8, 0, 1, TextureGpuFormat::eac_rg11_unorm},
        {8, 0, 0, TextureGpuFormat::eac_r11_unorm},  {10, 0, 0, TextureGpuFormat::rgba8_unorm},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.encoding);
        const bool eight_byte_blocks = c.expected == TextureGpuFormat::eac_r11_unorm;
        // A 4 x 4 level is a single block: 8 bytes for EAC R11, 16 for the other block formats.
        // RGBA8 needs 4 x 4 x 4 = 64.
        const std::uint32_t size = eight_byte_blocks ? 8 : (c.expected == TextureGpuFormat::rgba8_unorm ? 64 : 16);
        EXPECT_EQ(prepare(fragment(c.encoding, c.color_space, c.semantic, {{4, 4, size}}, size), everything()).format,
                  c.expected);
    }
    // 6 x 6 BC7 needs 2 x 2 blocks; ASTC 6x6 one block.
    EXPECT_NO_THROW((void)prepare(fragment(4, 0, 0, {{6, 6, 64}}, 64), everything()));
    EXPECT_NO_THROW((void)prepare(fragment(3, 0, 0, {{6, 6, 16}}, 16), everything()));
    // Runs with default capabilities, since RGBA8 must work on a device without block formats.
    EXPECT_NO_THROW((void)prepare(fragment(9, 0, 0, {{1, 1, 4}}, 4)));
}

TEST(TextureFragment, RejectionsCarryTheirTexts) {
    TextureRuntimeCapabilities few_mips = everything();
    few_mips.max_mip_count = 1;
    Bytes bad_version = fragment(9, 0, 0, {{1, 1, 4}}, 4);
    put_u32(bad_version, 4, 2);
    Bytes zero_width = fragment(9, 0, 0, {{1, 1, 4}}, 4);
    put_u32(zero_width, 20, 0);
    Bytes wide = fragment(9, 0, 0, {{1, 1, 4}}, 4);
    // Only the header's width changes, so it also disagrees with the table. The expected text
    // shows that the limits are checked before the levels.
    put_u32(wide, 20, 8192);
    const Bytes valid = fragment(4, 0, 0, {{1024, 1024, 1024 * 1024}, {512, 512, 512 * 512}}, 1024 * 1024 + 512 * 512);
    // 4 x (2^32 - 1)^2 wraps in 64 bits; the table's size is the wrapped value.
    TextureRuntimeCapabilities huge_device = everything();
    // Raises the limit so that the dimensions pass and the size calculation is reached.
    huge_device.max_dimension_2d = 0xFFFFFFFFu;
    // The product keeps 2^64 - 2^35 + 4, so the low word is 4 and the high word 0xFFFFFFF8. A
    // reader that multiplied without an overflow check would find the table's size correct and
    // accept the level.
    const std::uint64_t wrapped = std::uint64_t{0xFFFFFFFFu} * 0xFFFFFFFFu * 4;
    Bytes huge_rgba = fragment(9, 0, 0, {{0xFFFFFFFFu, 0xFFFFFFFFu, 0}}, 0);
    // The helper writes only the low half of a size, so both halves of the first entry are
    // patched, at 32 + 8 and 32 + 12.
    put_u32(huge_rgba, 40, static_cast<std::uint32_t>(wrapped));
    put_u32(huge_rgba, 44, static_cast<std::uint32_t>(wrapped >> 32));
    Bytes table_cut = fragment(4, 0, 0, {{8, 8, 64}, {4, 4, 16}}, 0);
    // 40 bytes keep the whole header but only half of the first 16-byte entry, so the cut falls
    // inside the table.
    table_cut.resize(40);
    struct Case {
        const char* name;
        Bytes bytes;
        TextureRuntimeCapabilities caps;
        const char* text;
    };
    // Some cases fix the order of checks. "level 1 of 511 x 512" has no payload at all, yet must
    // report an invalid level, so the whole table is checked before the payload length. "wrong
    // byte size" gives 48 bytes where 6 x 6 BC7 needs four blocks, 64 bytes.
    const Case cases[] = {
        {"short header", Bytes(valid.begin(), valid.begin() + 31), everything(), "texture fragment is truncated"},
        {"version 2", bad_version, everything(), "invalid texture artifact fragment"},
        {"zero width", zero_width, everything(), "texture fragment dimensions exceed runtime limits"},
        {"no levels", fragment(9, 0, 0, {}, 0), everything(), "texture fragment dimensions exceed runtime limits"},
        {"too wide", wide, everything(), "texture fragment dimensions exceed runtime limits"},
        {"too many levels", valid, few_mips, "texture fragment dimensions exceed runtime limits"},
        {"UASTC", fragment(1, 0, 0, {{4, 4, 16}}, 16), everything(), "texture fragment GPU format is unsupported"},
        {"unknown encoding", fragment(11, 0, 0, {{4, 4, 16}}, 16), everything(), "texture fragment GPU format is unsupported"},
        {"missing capability", valid, rgba_only(), "texture fragment GPU format is unsupported"},
        {"level 1 of 511 x 512", fragment(4, 0, 0, {{1024, 1024, 1024 * 1024}, {511, 512, 512 * 512}}, 0), everything(),
         "texture fragment level is invalid"},
        {"wrong byte size", fragment(4, 0, 0, {{6, 6, 48}}, 48), everything(), "texture fragment level is invalid"},
        {"zero byte size", fragment(9, 0, 0, {{1, 1, 0}}, 0), everything(), "texture fragment level is invalid"},
        {"table cut", table_cut, everything(), "texture fragment is truncated"},
        {"level cut", Bytes(valid.begin(), valid.end() - 1), everything(), "texture fragment is truncated"},
        {"level of 2^32 - 1 square RGBA8", huge_rgba, huge_device, "texture fragment level is invalid"},
        {"trailing byte", fragment(9, 0, 0, {{1, 1, 4}}, 5), everything(), "texture fragment contains trailing bytes"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(failure_of([&] { (void)prepare(c.bytes, c.caps); }), c.text);
    }
    // The unchanged fragment must be accepted, otherwise the cases derived from it would prove
    // nothing.
    EXPECT_NO_THROW((void)prepare(valid, everything()));
}

// Lists the texts that damaged input may produce. A new failure text in the reader has to be added
// here, or the sweep below fails. "no failure" is left out, so a caller that allows success must
// say so itself.
bool documented(const std::string& text) {
    static const char* const texts[] = {
        "texture fragment is truncated", "invalid texture artifact fragment",
        "texture fragment dimensions exceed runtime limits", "texture fragment GPU format is unsupported",
        "texture fragment level is invalid", "texture fragment contains trailing bytes", "KTX2 artifact is empty",
        "KTX2 artifact is not a supported 2D texture", "KTX2 artifact exceeds runtime texture limits",
        "runtime does not support Basis UASTC transcoding", "KTX2 GPU format is not supported by this runtime",
    };
    for (const char* t : texts) {
        if (text == t) return true;
    }
    // Searching from position 0 and comparing with 0 tests for the prefix, so any parser detail
    // after the colon is accepted.
    return text.rfind("parse KTX2 artifact: ", 0) == 0;
}

TEST(TexturePreparation, CutAndFlippedInputsReadOrFailWithADocumentedText) {
    // One input per format. The fragment's payload is 64 + 16 = 80 bytes, matching its table, so
    // both start out valid.
    const std::vector<Bytes> inputs = {ktx::testing::build_ktx2(rgba_ktx()), fragment(4, 1, 0, {{8, 8, 64}, {4, 4, 16}}, 80)};
    for (const Bytes& input : inputs) {
        // Runs over each proper prefix, from the empty input to one byte short. A shortened file
        // must never read successfully, hence no allowance for "no failure".
        for (std::size_t length = 0; length < input.size(); ++length) {
            const Bytes cut(input.begin(), input.begin() + static_cast<std::ptrdiff_t>(length));
            const std::string text = failure_of([&] { (void)prepare(cut, everything()); });
            EXPECT_TRUE(documented(text)) << length << ": " << text;
        }
        for (std::size_t at = 0; at < input.size(); ++at) {
            Bytes flipped = input;
            // Inverts all eight bits of one byte. A hit in raw pixel data can go unnoticed, so
            // success is allowed here, but an unlisted text or another exception type is not.
            flipped[at] ^= std::byte{0xFF};
            const std::string text = failure_of([&] { (void)prepare(flipped, everything()); });
            EXPECT_TRUE(text == "no failure" || documented(text)) << at << ": " << text;
        }
    }
}

TEST(LegacyTexturePreparation, LevelsAreConsecutiveAndTheBytesMoved) {
    // Three levels at 4 bytes per pixel: 4 x 2 gives 32, 2 x 1 gives 8, and 1 x 1 gives 4 because
    // the height does not fall below 1.
    TextureImage image{4, 2, 3, TextureColorSpace::srgb, ktx::testing::pattern_bytes(32 + 8 + 4, 1)};
    const PreparedTextureArtifact out = prepare_legacy_texture_artifact(std::move(image));
    EXPECT_EQ(out.format, TextureGpuFormat::rgba8_srgb);
    const std::vector<PreparedTextureLevel> expected = {{4, 2, 0, 32}, {2, 1, 32, 8}, {1, 1, 40, 4}};
    EXPECT_EQ(out.levels, expected);
    EXPECT_EQ(out.pixels.size(), 44u);

    struct Case {
        TextureImage image;
        const char* text;
    };
    // The sizes sit right at the edges. Two levels of a 2 x 2 image need 16 + 4 = 20 bytes, so 19
    // is one short, while 17 is one too many for a single level. With 2^32 - 1 levels, the first
    // three use 16 + 4 + 4 = 24 bytes and the fourth finds none left, so the huge count ends
    // quickly.
    const Case cases[] = {
        {{0, 2, 1, TextureColorSpace::linear, Bytes(8)}, "legacy texture payload is empty"},
        {{2, 2, 0, TextureColorSpace::linear, Bytes(16)}, "legacy texture payload is empty"},
        {{2, 2, 1, TextureColorSpace::linear, {}}, "legacy texture payload is empty"},
        {{2, 2, 2, TextureColorSpace::linear, Bytes(19)}, "legacy texture mip exceeds payload bytes"},
        {{2, 2, 1, TextureColorSpace::linear, Bytes(17)}, "legacy texture payload has trailing bytes"},
        {{2, 2, 0xFFFFFFFFu, TextureColorSpace::linear, Bytes(24)}, "legacy texture mip exceeds payload bytes"},
        // 2^31 x 2^31 x 4 bytes wraps to 0 in 64 bits.
        {{0x80000000u, 0x80000000u, 1, TextureColorSpace::linear, Bytes(4)}, "legacy texture mip exceeds payload bytes"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.text);
        EXPECT_EQ(failure_of([&] { (void)prepare_legacy_texture_artifact(c.image); }), c.text);
    }
    TextureImage linear{1, 1, 1, TextureColorSpace::linear, Bytes(4)};
    // The format depends on the colour space alone here: linear gives unorm, where the first image
    // gave sRGB.
    EXPECT_EQ(prepare_legacy_texture_artifact(std::move(linear)).format, TextureGpuFormat::rgba8_unorm);
}

}  // namespace
}  // namespace tovel::runtime
