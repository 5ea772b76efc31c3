#pragma once

// Builds small KTX2 files byte by byte for the reader's tests, so every
// golden file is visible in the test that uses it.

#include <cstddef>
#include <cstdint>
#include <string>
#include <utility>
#include <vector>

namespace tovel::ktx::testing {

struct Ktx2FileSpec {
  std::uint32_t vk_format = 37;  // R8G8B8A8 unorm
  std::uint32_t type_size = 1;
  std::uint32_t width = 4;
  std::uint32_t height = 4;
  std::uint32_t depth = 0;
  std::uint32_t layers = 0;
  std::uint32_t faces = 1;
  std::uint32_t scheme = 0;
  std::uint32_t color_model = 1;  // RGBSDA
  std::uint32_t transfer = 1;     // linear
  // Level payloads as stored (already supercompressed when scheme says so),
  // level 0 first; the uncompressed lengths go beside them.
  std::vector<std::vector<std::byte>> stored_levels;
  std::vector<std::uint64_t> uncompressed_lengths;
  std::vector<std::pair<std::string, std::string>> key_values;
  std::vector<std::byte> global_data;
  bool level_count_zero = false;  // write 0 as the level count (one index entry)
};

// The file, laid out header, level index, descriptor, key/value data, global
// data, then the levels smallest first as writers usually place them.
std::vector<std::byte> build_ktx2(const Ktx2FileSpec& spec);

// Deterministic pixel bytes for one level.
std::vector<std::byte> pattern_bytes(std::size_t count, std::uint8_t seed);

// 8 x 4 RGBA8 sRGB with its full chain of four levels (128, 32, 8 and 4
// bytes, pattern seeds 1 to 4), stored with `scheme` (none, zstd or zlib).
Ktx2FileSpec rgba_chain_spec(std::uint32_t scheme);

// One 8 x 8 UASTC level of 64 bytes.
Ktx2FileSpec uastc_spec();

std::vector<std::byte> zstd_compress(const std::vector<std::byte>& bytes);
std::vector<std::byte> zlib_compress(const std::vector<std::byte>& bytes);

}  // namespace tovel::ktx::testing
