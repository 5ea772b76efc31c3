#include "libs/ktx/tests/ktx2_test_files.hpp"

#include <zlib.h>
#include <zstd.h>

#include <stdexcept>

namespace tovel::ktx::testing {

namespace {

void put_u32(std::vector<std::byte>& out, std::size_t at, std::uint32_t value) {
  for (int i = 0; i < 4; ++i) out[at + i] = static_cast<std::byte>((value >> (8 * i)) & 0xFF);
}

void put_u64(std::vector<std::byte>& out, std::size_t at, std::uint64_t value) {
  put_u32(out, at, static_cast<std::uint32_t>(value));
  put_u32(out, at + 4, static_cast<std::uint32_t>(value >> 32));
}

void pad_to(std::vector<std::byte>& out, std::size_t alignment) {
  while (out.size() % alignment != 0) out.push_back(std::byte{0});
}

}  // namespace

std::vector<std::byte> build_ktx2(const Ktx2FileSpec& spec) {
  const std::uint8_t identifier[12] = {0xAB, 0x4B, 0x54, 0x58, 0x20, 0x32, 0x30, 0xBB, 0x0D, 0x0A, 0x1A, 0x0A};
  const std::size_t levels = spec.stored_levels.size();
  std::vector<std::byte> out(80 + 24 * levels);
  for (std::size_t i = 0; i < 12; ++i) out[i] = std::byte{identifier[i]};
  put_u32(out, 12, spec.vk_format);
  put_u32(out, 16, spec.type_size);
  put_u32(out, 20, spec.width);
  put_u32(out, 24, spec.height);
  put_u32(out, 28, spec.depth);
  put_u32(out, 32, spec.layers);
  put_u32(out, 36, spec.faces);
  put_u32(out, 40, spec.level_count_zero ? 0 : static_cast<std::uint32_t>(levels));
  put_u32(out, 44, spec.scheme);

  // Data format descriptor: total size, then one basic block with one sample.
  const std::size_t dfd_offset = out.size();
  const std::uint32_t block_size = 24 + 16;
  out.resize(out.size() + 4 + block_size);
  put_u32(out, dfd_offset, 4 + block_size);
  put_u32(out, dfd_offset + 4, 0);
  put_u32(out, dfd_offset + 8, 2u | (block_size << 16));
  put_u32(out, dfd_offset + 12, spec.color_model | (1u << 8) | (spec.transfer << 16));
  put_u32(out, dfd_offset + 16, 0);
  put_u32(out, dfd_offset + 20, 4);
  put_u32(out, dfd_offset + 24, 0);
  put_u32(out, dfd_offset + 28, 0x0007001Fu);
  put_u32(out, 48, static_cast<std::uint32_t>(dfd_offset));
  put_u32(out, 52, 4 + block_size);

  const std::size_t kvd_offset = out.size();
  for (const auto& [key, value] : spec.key_values) {
    const std::size_t at = out.size();
    out.resize(at + 4);
    put_u32(out, at, static_cast<std::uint32_t>(key.size() + 1 + value.size()));
    for (char c : key) out.push_back(static_cast<std::byte>(c));
    out.push_back(std::byte{0});
    for (char c : value) out.push_back(static_cast<std::byte>(c));
    pad_to(out, 4);
  }
  put_u32(out, 56, spec.key_values.empty() ? 0 : static_cast<std::uint32_t>(kvd_offset));
  put_u32(out, 60, static_cast<std::uint32_t>(out.size() - kvd_offset));

  if (!spec.global_data.empty()) {
    pad_to(out, 8);
    put_u64(out, 64, out.size());
    put_u64(out, 72, spec.global_data.size());
    out.insert(out.end(), spec.global_data.begin(), spec.global_data.end());
  }

  for (std::size_t n = levels; n-- > 0;) {
    pad_to(out, 16);
    const std::size_t entry = 80 + 24 * n;
    put_u64(out, entry, out.size());
    put_u64(out, entry + 8, spec.stored_levels[n].size());
    put_u64(out, entry + 16, spec.uncompressed_lengths[n]);
    out.insert(out.end(), spec.stored_levels[n].begin(), spec.stored_levels[n].end());
  }
  return out;
}

std::vector<std::byte> pattern_bytes(std::size_t count, std::uint8_t seed) {
  std::vector<std::byte> out(count);
  for (std::size_t i = 0; i < count; ++i) out[i] = static_cast<std::byte>((i * 7 + seed) & 0xFF);
  return out;
}

Ktx2FileSpec rgba_chain_spec(std::uint32_t scheme) {
  Ktx2FileSpec spec;
  spec.vk_format = 43;
  spec.width = 8;
  spec.height = 4;
  spec.scheme = scheme;
  spec.transfer = 2;
  std::uint8_t seed = 0;
  for (std::size_t size : {128u, 32u, 8u, 4u}) {
    const std::vector<std::byte> level = pattern_bytes(size, ++seed);
    spec.stored_levels.push_back(scheme == 2 ? zstd_compress(level) : scheme == 3 ? zlib_compress(level) : level);
    spec.uncompressed_lengths.push_back(size);
  }
  return spec;
}

Ktx2FileSpec uastc_spec() {
  Ktx2FileSpec spec;
  spec.vk_format = 0;
  spec.width = 8;
  spec.height = 8;
  spec.color_model = 166;
  spec.stored_levels = {pattern_bytes(64, 9)};
  spec.uncompressed_lengths = {64};
  return spec;
}

std::vector<std::byte> zstd_compress(const std::vector<std::byte>& bytes) {
  std::vector<std::byte> out(ZSTD_compressBound(bytes.size()));
  const std::size_t written = ZSTD_compress(out.data(), out.size(), bytes.data(), bytes.size(), 3);
  if (ZSTD_isError(written)) throw std::runtime_error("zstd compression failed");
  out.resize(written);
  return out;
}

std::vector<std::byte> zlib_compress(const std::vector<std::byte>& bytes) {
  uLongf length = compressBound(static_cast<uLong>(bytes.size()));
  std::vector<std::byte> out(length);
  if (compress2(reinterpret_cast<Bytef*>(out.data()), &length, reinterpret_cast<const Bytef*>(bytes.data()),
                static_cast<uLong>(bytes.size()), 6) != Z_OK) {
    throw std::runtime_error("zlib compression failed");
  }
  out.resize(length);
  return out;
}

}  // namespace tovel::ktx::testing
