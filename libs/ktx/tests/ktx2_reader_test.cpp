#include <gtest/gtest.h>

#include <cstring>
#include <functional>
#include <set>

#include "libs/ktx/ktx2_texture.hpp"
#include "libs/ktx/tests/ktx2_test_files.hpp"

namespace tovel::ktx {
namespace {

using testing::Ktx2FileSpec;
using Bytes = std::vector<std::byte>;

// 8 x 4 RGBA8 with its full chain of four levels: 128, 32, 8 and 4 bytes.
std::vector<Bytes> rgba_levels() {
  return {testing::pattern_bytes(128, 1), testing::pattern_bytes(32, 2), testing::pattern_bytes(8, 3),
          testing::pattern_bytes(4, 4)};
}

Ktx2FileSpec rgba_spec(std::uint32_t scheme) {
  Ktx2FileSpec spec = testing::rgba_chain_spec(scheme);
  spec.key_values = {{"KTXorientation", std::string("rd\0", 3)}, {"KTXwriter", "test"}};
  return spec;
}

using testing::uastc_spec;

Ktx2FileSpec basis_lz_spec() {
  Ktx2FileSpec spec = uastc_spec();
  spec.color_model = kColorModelEtc1s;
  spec.scheme = kSupercompressionBasisLz;
  spec.stored_levels = {testing::pattern_bytes(21, 5)};
  spec.uncompressed_lengths = {0};
  spec.global_data = testing::pattern_bytes(40, 6);
  return spec;
}

Ktx2Texture read_ok(const Bytes& file) {
  Ktx2Texture texture;
  EXPECT_EQ(read_ktx2(file, texture), Ktx2Result::success);
  return texture;
}

TEST(Ktx2Reader, ReadsEveryLevelLevelZeroFirstWhateverTheSupercompression) {
  Bytes expected;
  for (const Bytes& level : rgba_levels()) expected.insert(expected.end(), level.begin(), level.end());
  for (std::uint32_t scheme : {kSupercompressionNone, kSupercompressionZstd, kSupercompressionZlib}) {
    SCOPED_TRACE(scheme);
    const Ktx2Texture texture = read_ok(testing::build_ktx2(rgba_spec(scheme)));
    EXPECT_EQ(texture.vk_format, 43u);
    EXPECT_EQ(texture.pixel_width, 8u);
    EXPECT_EQ(texture.pixel_height, 4u);
    EXPECT_EQ(texture.level_count, 4u);
    EXPECT_EQ(texture.supercompression_scheme, scheme);
    EXPECT_EQ(texture.dimensions(), 2u);
    EXPECT_FALSE(texture.is_array());
    EXPECT_FALSE(texture.is_cubemap());
    EXPECT_FALSE(texture.needs_transcoding());
    EXPECT_EQ(texture.data_format.transfer_function, kTransferSrgb);
    EXPECT_EQ(texture.data_format.sample_count, 1u);
    EXPECT_EQ(texture.image_data, expected);
    const std::uint64_t offsets[] = {0, 128, 160, 168};
    const std::uint64_t sizes[] = {128, 32, 8, 4};
    for (std::uint32_t level = 0; level < 4; ++level) {
      std::uint64_t offset = 99;
      EXPECT_EQ(texture.image_offset(level, 0, 0, offset), Ktx2Result::success);
      EXPECT_EQ(offset, offsets[level]);
      EXPECT_EQ(texture.image_size(level), sizes[level]);
    }
    ASSERT_EQ(texture.key_values.size(), 2u);
    EXPECT_EQ(texture.key_values[0].key, "KTXorientation");
    EXPECT_EQ(texture.key_values[0].value.size(), 3u);
    EXPECT_EQ(texture.key_values[1].key, "KTXwriter");
  }
}

TEST(Ktx2Reader, ImageQueriesOutsideTheTextureAreRefused) {
  const Ktx2Texture texture = read_ok(testing::build_ktx2(rgba_spec(kSupercompressionNone)));
  std::uint64_t offset = 0;
  EXPECT_EQ(texture.image_offset(4, 0, 0, offset), Ktx2Result::invalid_value);
  EXPECT_EQ(texture.image_offset(0, 1, 0, offset), Ktx2Result::invalid_value);
  EXPECT_EQ(texture.image_offset(0, 0, 1, offset), Ktx2Result::invalid_value);
  EXPECT_EQ(texture.image_size(4), 0u);
}

TEST(Ktx2Reader, ArraysAndCubeMapsLayOutImagesLayerThenFace) {
  Ktx2FileSpec spec;
  spec.width = 2;
  spec.height = 2;
  spec.layers = 2;
  spec.faces = 6;
  spec.stored_levels = {testing::pattern_bytes(2 * 6 * 16, 3)};
  spec.uncompressed_lengths = {2 * 6 * 16};
  const Ktx2Texture texture = read_ok(testing::build_ktx2(spec));
  EXPECT_TRUE(texture.is_array());
  EXPECT_TRUE(texture.is_cubemap());
  EXPECT_EQ(texture.image_size(0), 16u);
  std::uint64_t offset = 0;
  ASSERT_EQ(texture.image_offset(0, 1, 2, offset), Ktx2Result::success);
  EXPECT_EQ(offset, (1u * 6 + 2) * 16);
}

TEST(Ktx2Reader, BasisPayloadsAreReportedForTranscoding) {
  const Ktx2Texture uastc = read_ok(testing::build_ktx2(uastc_spec()));
  EXPECT_TRUE(uastc.needs_transcoding());
  EXPECT_EQ(uastc.image_data.size(), 64u);

  const Ktx2Texture basis = read_ok(testing::build_ktx2(basis_lz_spec()));
  EXPECT_TRUE(basis.needs_transcoding());
  EXPECT_TRUE(basis.image_data.empty());
  EXPECT_EQ(basis.supercompression_global_data.size(), 40u);
  std::uint64_t offset = 0;
  EXPECT_EQ(basis.image_offset(0, 0, 0, offset), Ktx2Result::no_image_data);
}

TEST(Ktx2Reader, LevelCountZeroReadsTheOneStoredLevel) {
  Ktx2FileSpec spec = rgba_spec(kSupercompressionNone);
  spec.stored_levels.resize(1);
  spec.uncompressed_lengths.resize(1);
  spec.level_count_zero = true;
  const Ktx2Texture texture = read_ok(testing::build_ktx2(spec));
  EXPECT_EQ(texture.level_count, 0u);
  EXPECT_EQ(texture.levels.size(), 1u);
}

void put_u32(Bytes& file, std::size_t at, std::uint32_t value) {
  for (int i = 0; i < 4; ++i) file[at + i] = static_cast<std::byte>((value >> (8 * i)) & 0xFF);
}
void put_u64(Bytes& file, std::size_t at, std::uint64_t value) {
  put_u32(file, at, static_cast<std::uint32_t>(value));
  put_u32(file, at + 4, static_cast<std::uint32_t>(value >> 32));
}

struct BadFileCase {
  const char* name;
  std::function<Bytes()> build;
  Ktx2Result expected;
};

Bytes plain() { return testing::build_ktx2(rgba_spec(kSupercompressionNone)); }
Bytes with(Ktx2FileSpec spec, const std::function<void(Ktx2FileSpec&)>& change) {
  change(spec);
  return testing::build_ktx2(spec);
}
Bytes patched(Bytes file, const std::function<void(Bytes&)>& change) {
  change(file);
  return file;
}

TEST(Ktx2Reader, BadFilesGiveTheirResult) {
  const auto rgba = rgba_spec(kSupercompressionNone);
  const auto zstd = rgba_spec(kSupercompressionZstd);
  const auto zlib = rgba_spec(kSupercompressionZlib);
  const BadFileCase cases[] = {
      {"empty", [] { return Bytes{}; }, Ktx2Result::not_ktx2},
      {"wrong identifier", [] { return patched(plain(), [](Bytes& f) { f[5] = std::byte{'1'}; }); },
       Ktx2Result::not_ktx2},
      {"identifier only", [] { return patched(plain(), [](Bytes& f) { f.resize(12); }); }, Ktx2Result::unexpected_end},
      {"zero width", [&] { return with(rgba, [](auto& s) { s.width = 0; }); }, Ktx2Result::file_data_error},
      {"depth without height", [&] { return with(rgba, [](auto& s) { s.height = 0, s.depth = 2; }); },
       Ktx2Result::file_data_error},
      {"three faces", [&] { return with(rgba, [](auto& s) { s.faces = 3; }); }, Ktx2Result::file_data_error},
      {"non-square cube", [&] { return with(rgba, [](auto& s) { s.faces = 6; }); }, Ktx2Result::file_data_error},
      {"unknown supercompression", [&] { return with(rgba, [](auto& s) { s.scheme = 4; }); },
       Ktx2Result::unsupported_feature},
      {"more levels than the chain", [] { return patched(plain(), [](Bytes& f) { put_u32(f, 40, 5); }); },
       Ktx2Result::file_data_error},
      {"level index past the end", [] { return patched(plain(), [](Bytes& f) { f.resize(100); }); },
       Ktx2Result::unexpected_end},
      {"descriptor inside the index", [] { return patched(plain(), [](Bytes& f) { put_u32(f, 48, 80); }); },
       Ktx2Result::file_data_error},
      {"descriptor past the end", [] { return patched(plain(), [](Bytes& f) { put_u32(f, 52, 0x10000); }); },
       Ktx2Result::unexpected_end},
      {"descriptor total disagrees", [] { return patched(plain(), [](Bytes& f) { put_u32(f, 176, 40); }); },
       Ktx2Result::file_data_error},
      {"descriptor of another vendor", [] { return patched(plain(), [](Bytes& f) { put_u32(f, 180, 1); }); },
       Ktx2Result::unsupported_feature},
      {"descriptor block too long", [] { return patched(plain(), [](Bytes& f) { put_u32(f, 184, 2u | (60u << 16)); }); },
       Ktx2Result::file_data_error},
      {"key/value inside the index", [] { return patched(plain(), [](Bytes& f) { put_u32(f, 56, 16); }); },
       Ktx2Result::file_data_error},
      {"key/value past the end", [] { return patched(plain(), [](Bytes& f) { put_u32(f, 60, 0x100000); }); },
       Ktx2Result::unexpected_end},
      {"empty value", [&] { return with(rgba, [](auto& s) { s.key_values = {{"abc", ""}}; }); },
       Ktx2Result::success},  // a control: only the key must be non-empty
      {"empty key", [&] { return with(rgba, [](auto& s) { s.key_values = {{"", "x"}}; }); },
       Ktx2Result::file_data_error},
      {"duplicate key", [&] { return with(rgba, [](auto& s) { s.key_values = {{"a", "1"}, {"a", "2"}}; }); },
       Ktx2Result::file_data_error},
      {"entry longer than the data", [] { return patched(plain(), [](Bytes& f) { put_u32(f, 220, 200); }); },
       Ktx2Result::file_data_error},
      {"global data without Basis-LZ", [&] { return with(rgba, [](auto& s) { s.global_data = {std::byte{1}}; }); },
       Ktx2Result::file_data_error},
      {"Basis-LZ without global data", [] { return with(basis_lz_spec(), [](auto& s) { s.global_data.clear(); }); },
       Ktx2Result::file_data_error},
      {"global data past the end", [] { return patched(testing::build_ktx2(basis_lz_spec()), [](Bytes& f) { put_u64(f, 72, 1u << 20); }); },
       Ktx2Result::unexpected_end},
      {"level inside the index", [] { return patched(plain(), [](Bytes& f) { put_u64(f, 80, 8); }); },
       Ktx2Result::file_data_error},
      {"level of zero bytes", [] { return patched(plain(), [](Bytes& f) { put_u64(f, 88, 0); }); },
       Ktx2Result::file_data_error},
      {"level past the end", [] { return patched(plain(), [](Bytes& f) { put_u64(f, 80, ~std::uint64_t{0} - 4); }); },
       Ktx2Result::unexpected_end},
      {"stored and uncompressed lengths differ", [] { return patched(plain(), [](Bytes& f) { put_u64(f, 96, 127); }); },
       Ktx2Result::file_data_error},
      {"level shorter than its size", [&] {
         return with(rgba, [](auto& s) { s.stored_levels[1].resize(28), s.uncompressed_lengths[1] = 28; });
       }, Ktx2Result::file_data_error},
      {"unknown format not a whole number of images", [] {
         Ktx2FileSpec s;
         s.vk_format = 109, s.layers = 2, s.stored_levels = {testing::pattern_bytes(33, 1)}, s.uncompressed_lengths = {33};
         return testing::build_ktx2(s);
       }, Ktx2Result::file_data_error},
      {"zstd expansion beyond what the stream allows", [&] {
         return with(zstd, [](auto& s) { s.uncompressed_lengths[0] = s.stored_levels[0].size() * 32768 + 1; });
       }, Ktx2Result::file_data_error},
      {"zlib expansion beyond what the stream allows", [&] {
         return with(zlib, [](auto& s) { s.uncompressed_lengths[0] = s.stored_levels[0].size() * 1040 + 1; });
       }, Ktx2Result::file_data_error},
      {"image data beyond the limit", [] {
         Ktx2FileSpec s;
         s.vk_format = 109, s.scheme = kSupercompressionZstd;
         s.stored_levels = {testing::pattern_bytes(40000, 1)}, s.uncompressed_lengths = {kMaxImageBytes + 16};
         return testing::build_ktx2(s);
       }, Ktx2Result::too_large},
      {"corrupt zstd stream", [&] { return with(zstd, [](auto& s) { s.stored_levels[0][0] ^= std::byte{0xFF}; }); },
       Ktx2Result::decompress_failed},
      {"zstd stream shorter than recorded", [&] {
         return with(zstd, [](auto& s) { s.stored_levels[0] = testing::zstd_compress(testing::pattern_bytes(100, 1)); });
       }, Ktx2Result::decompress_length},
      {"zstd stream longer than recorded", [&] {
         return with(zstd, [](auto& s) { s.stored_levels[0] = testing::zstd_compress(testing::pattern_bytes(200, 1)); });
       }, Ktx2Result::decompress_length},
      {"corrupt zlib stream", [&] { return with(zlib, [](auto& s) { s.stored_levels[0][0] ^= std::byte{0xFF}; }); },
       Ktx2Result::decompress_failed},
      {"zlib stream shorter than recorded", [&] {
         return with(zlib, [](auto& s) { s.stored_levels[0] = testing::zlib_compress(testing::pattern_bytes(100, 1)); });
       }, Ktx2Result::decompress_length},
      {"zlib stream longer than recorded", [&] {
         return with(zlib, [](auto& s) { s.stored_levels[0] = testing::zlib_compress(testing::pattern_bytes(200, 1)); });
       }, Ktx2Result::decompress_length},
      {"zlib stream with bytes after it", [&] {
         return with(zlib, [](auto& s) { s.stored_levels[0].push_back(std::byte{0}); });
       }, Ktx2Result::decompress_failed},
  };
  for (const BadFileCase& c : cases) {
    SCOPED_TRACE(c.name);
    Ktx2Texture texture;
    texture.pixel_width = 77;
    const Bytes file = c.build();
    EXPECT_EQ(read_ktx2(file, texture), c.expected);
    if (c.expected != Ktx2Result::success) {
      EXPECT_EQ(texture.pixel_width, 0u) << "a failed read leaves no partial texture";
      EXPECT_TRUE(texture.image_data.empty());
    }
  }
}

TEST(Ktx2Reader, EveryResultHasItsOwnText) {
  std::set<std::string> texts;
  for (std::uint32_t code = 0; code <= 9; ++code) {
    const std::string text = ktx2_error_string(static_cast<Ktx2Result>(code));
    EXPECT_NE(text, "unknown KTX2 result") << code;
    texts.insert(text);
  }
  EXPECT_EQ(texts.size(), 10u);
}

TEST(Ktx2Reader, LevelByteSizesFollowTheBlockGrid) {
  EXPECT_EQ(ktx2_level_byte_size(37, 1, 1), 4u);
  EXPECT_EQ(ktx2_level_byte_size(145, 6, 6), 64u);
  EXPECT_EQ(ktx2_level_byte_size(139, 5, 1), 16u);
  EXPECT_EQ(ktx2_level_byte_size(165, 7, 6), 32u);
  EXPECT_EQ(ktx2_level_byte_size(109, 4, 4), 0u);
  EXPECT_EQ(ktx2_level_byte_size(37, 0xFFFFFFFFu, 0xFFFFFFFFu), ~std::uint64_t{0}) << "saturates, never wraps";
}

// What a successful read must always hold, whatever bytes produced it.
void expect_consistent(const Ktx2Texture& texture) {
  std::uint64_t total = 0;
  for (const Ktx2ImageLevel& level : texture.levels) {
    EXPECT_EQ(level.offset, total);
    total += level.size;
  }
  EXPECT_EQ(total, texture.image_data.size());
}

std::vector<Bytes> valid_files() {
  return {testing::build_ktx2(rgba_spec(kSupercompressionNone)), testing::build_ktx2(rgba_spec(kSupercompressionZstd)),
          testing::build_ktx2(rgba_spec(kSupercompressionZlib)), testing::build_ktx2(uastc_spec()),
          testing::build_ktx2(basis_lz_spec())};
}

TEST(Ktx2Reader, EveryCutOfAValidFileFailsCleanly) {
  for (const Bytes& file : valid_files()) {
    for (std::size_t length = 0; length < file.size(); ++length) {
      // A copy of exactly `length` bytes, so the sanitizer sees any read past it.
      const Bytes cut(file.begin(), file.begin() + static_cast<std::ptrdiff_t>(length));
      Ktx2Texture texture;
      const Ktx2Result result = read_ktx2(cut, texture);
      EXPECT_NE(result, Ktx2Result::success) << "length " << length;
      EXPECT_NE(std::string(ktx2_error_string(result)), "unknown KTX2 result");
    }
  }
}

TEST(Ktx2Reader, FlippedBytesEitherReadOrFailWithAResult) {
  for (const Bytes& file : valid_files()) {
    for (std::size_t at = 0; at < file.size(); ++at) {
      for (std::uint8_t mask : {0x01, 0x80, 0xFF}) {
        Bytes flipped = file;
        flipped[at] ^= std::byte{mask};
        Ktx2Texture texture;
        const Ktx2Result result = read_ktx2(flipped, texture);
        if (result == Ktx2Result::success) {
          expect_consistent(texture);
        } else {
          EXPECT_NE(std::string(ktx2_error_string(result)), "unknown KTX2 result");
          EXPECT_TRUE(texture.image_data.empty());
        }
      }
    }
  }
}

}  // namespace
}  // namespace tovel::ktx
