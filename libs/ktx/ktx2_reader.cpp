/*
 * Turns the bytes of a KTX2 container into a Ktx2Texture whose levels lie decompressed in one
 * contiguous buffer. read_ktx2 lets read_container fill a local texture and hands it over only on
 * success. read_container checks the header, then the data format, key/value and global data
 * regions, and then walks the level index twice: the first pass checks and sums the lengths, the
 * second fills the buffer allocated in between. The load helpers check no bounds, so a region has
 * to pass region_inside before anything in it is read.
 */
#include <algorithm>
#include <cstring>
#include <limits>

#include "libs/ktx/ktx2_supercompression.hpp"
#include "libs/ktx/ktx2_texture.hpp"

namespace tovel::ktx {

namespace {

constexpr std::array<std::uint8_t, 12> kIdentifier = {0xAB, 0x4B, 0x54, 0x58, 0x20, 0x32,
                                                      0x30, 0xBB, 0x0D, 0x0A, 0x1A, 0x0A};
constexpr std::uint64_t kHeaderBytes = 80;  // identifier, nine u32 fields, the index
// Three u64 values: offset, stored length and uncompressed length.
constexpr std::uint64_t kLevelEntryBytes = 24;
constexpr std::uint64_t kBasicBlockBytes = 24;
constexpr std::uint64_t kSampleBytes = 16;
constexpr std::uint64_t kSaturated = std::numeric_limits<std::uint64_t>::max();

// Reads little-endian whatever the host's byte order or the alignment: going from the highest byte
// down, 01 02 00 00 becomes 0x0201, or 513. The caller must already know that four bytes exist at
// `at`.
std::uint32_t load_u32(std::span<const std::byte> bytes, std::uint64_t at) {
  std::uint32_t value = 0;
  for (int i = 3; i >= 0; --i) value = (value << 8) | std::to_integer<std::uint32_t>(bytes[at + i]);
  return value;
}

std::uint64_t load_u64(std::span<const std::byte> bytes, std::uint64_t at) {
  return std::uint64_t{load_u32(bytes, at)} | (std::uint64_t{load_u32(bytes, at + 4)} << 32);
}

// Dividing first detects an overflow before it happens. A product that does not fit becomes the
// largest u64 instead of wrapping to a small, plausible size.
std::uint64_t saturating_multiply(std::uint64_t a, std::uint64_t b) {
  if (a != 0 && b > kSaturated / a) return kSaturated;
  return a * b;
}

// True when [offset, offset + length) lies inside `size` bytes; written so no
// sum can wrap.
bool region_inside(std::uint64_t offset, std::uint64_t length, std::uint64_t size) {
  return offset <= size && length <= size - offset;
}

// Halves the extent once per level but never goes below 1, so a base of 5 gives 5, 2, 1, 1.
// Shifting a 32-bit value by 32 or more is undefined, hence the separate case.
std::uint32_t level_extent(std::uint32_t base, std::uint32_t level) {
  const std::uint32_t shifted = level >= 32 ? 0 : base >> level;
  return std::max<std::uint32_t>(shifted, 1);
}

// Counts the halvings down to 1, plus the base level: 256 gives 9, 5 gives 3, and both 0 and 1
// give 1. No u32 gives more than 32.
std::uint32_t full_chain_levels(std::uint32_t largest) {
  std::uint32_t levels = 1;
  while (largest > 1) {
    largest >>= 1;
    ++levels;
  }
  return levels;
}

struct BlockFormat {
  std::uint32_t block_width;
  std::uint32_t block_height;
  std::uint32_t block_bytes;
};

// An unlisted format returns all zeros. block_level_bytes tests for that before it divides, and
// read_container then falls back to a looser size check.
BlockFormat block_format_of(std::uint32_t vk_format) {
  switch (vk_format) {
    case 37:   // R8G8B8A8 unorm
    case 43:   // R8G8B8A8 sRGB
      return {1, 1, 4};
    case 139:  // BC4 unorm
    case 140:  // BC4 snorm
    case 153:  // EAC R11 unorm
    case 154:  // EAC R11 snorm
      return {4, 4, 8};
    case 141:  // BC5 unorm
    case 142:  // BC5 snorm
    case 145:  // BC7 unorm
    case 146:  // BC7 sRGB
    case 151:  // ETC2 R8G8B8A8 unorm
    case 152:  // ETC2 R8G8B8A8 sRGB
    case 155:  // EAC R11G11 unorm
    case 156:  // EAC R11G11 snorm
    case 157:  // ASTC 4x4 unorm
    case 158:  // ASTC 4x4 sRGB
      return {4, 4, 16};
    case 165:  // ASTC 6x6 unorm
    case 166:  // ASTC 6x6 sRGB
      return {6, 6, 16};
    default:
      return {0, 0, 0};
  }
}

// Size of one image, rounded up to whole blocks: 10 x 5 texels in 4 x 4 blocks of 16 bytes take 3
// x 2 blocks, or 96 bytes. Widening before the addition keeps extents near the u32 limit from
// wrapping. A result of 0 for nonzero extents means the format is unknown.
std::uint64_t block_level_bytes(BlockFormat format, std::uint32_t width, std::uint32_t height) {
  if (format.block_bytes == 0) return 0;
  const std::uint64_t across = (std::uint64_t{width} + format.block_width - 1) / format.block_width;
  const std::uint64_t down = (std::uint64_t{height} + format.block_height - 1) / format.block_height;
  return saturating_multiply(across * down, format.block_bytes);
}

// The caller must have checked that the region lies inside `bytes`. The first test then guarantees
// 28 bytes, which covers the fixed reads up to offset + 27 and keeps `length - 4` from wrapping. A
// block with one sample has size 40 in a region of at least 44 bytes, and (40 - 24) / 16 gives the
// sample count 1.
Ktx2Result read_data_format(std::span<const std::byte> bytes, std::uint64_t offset, std::uint64_t length,
                            Ktx2DataFormat& out) {
  if (length < 4 + kBasicBlockBytes || length % 4 != 0) return Ktx2Result::file_data_error;
  if (load_u32(bytes, offset) != length) return Ktx2Result::file_data_error;
  const std::uint32_t kind = load_u32(bytes, offset + 4);
  // The two tests cover the low 17 bits (vendor) and the high 15 (descriptor type), so only an
  // all-zero word, the basic descriptor, is accepted.
  if ((kind & 0x1FFFFu) != 0 || (kind >> 17) != 0) return Ktx2Result::unsupported_feature;
  const std::uint32_t block_size = load_u32(bytes, offset + 8) >> 16;
  if (block_size < kBasicBlockBytes || block_size > length - 4 ||
      (block_size - kBasicBlockBytes) % kSampleBytes != 0) {
    return Ktx2Result::file_data_error;
  }
  const std::uint32_t model = load_u32(bytes, offset + 12);
  out.color_model = model & 0xFFu;
  out.color_primaries = (model >> 8) & 0xFFu;
  out.transfer_function = (model >> 16) & 0xFFu;
  out.flags = model >> 24;
  for (std::size_t i = 0; i < 4; ++i) {
    out.texel_block_dimensions[i] = std::to_integer<std::uint8_t>(bytes[offset + 16 + i]);
  }
  for (std::size_t i = 0; i < 8; ++i) out.bytes_planes[i] = std::to_integer<std::uint8_t>(bytes[offset + 20 + i]);
  out.sample_count = static_cast<std::uint32_t>((block_size - kBasicBlockBytes) / kSampleBytes);
  out.words.resize(length / 4);
  // Keeps the whole region, including the size word and anything after the first block, not just
  // the fields decoded above.
  for (std::size_t i = 0; i < out.words.size(); ++i) out.words[i] = load_u32(bytes, offset + 4 * i);
  return Ktx2Result::success;
}

// Positions count from the start of the region. Each entry is a u32 length followed by a key, a
// NUL and the value. Empty entries, empty or unterminated keys and repeated keys are refused.
Ktx2Result read_key_values(std::span<const std::byte> region, std::vector<Ktx2KeyValue>& out) {
  std::uint64_t at = 0;
  while (at < region.size()) {
    if (region.size() - at < 4) return Ktx2Result::file_data_error;
    const std::uint32_t entry = load_u32(region, at);
    at += 4;
    if (entry == 0 || entry > region.size() - at) return Ktx2Result::file_data_error;
    const auto pair = region.subspan(at, entry);
    const auto nul = std::find(pair.begin(), pair.end(), std::byte{0});
    if (nul == pair.begin() || nul == pair.end()) return Ktx2Result::file_data_error;
    Ktx2KeyValue value;
    value.key.assign(reinterpret_cast<const char*>(pair.data()), static_cast<std::size_t>(nul - pair.begin()));
    // The value is everything after the first NUL, kept byte for byte; it may be empty or hold
    // NULs of its own.
    value.value.assign(nul + 1, pair.end());
    for (const Ktx2KeyValue& seen : out) {
      if (seen.key == value.key) return Ktx2Result::file_data_error;
    }
    out.push_back(std::move(value));
    // Each value is padded to 4 bytes; the padding of the last one may fall
    // outside the region, so stepping past its end simply ends the loop.
    at += entry;
    // For a 14-byte entry at the start, `at` goes from 4 to 18 and then to 20. The outer % 4 turns
    // a padding of 4 into 0 when `at` is already aligned.
    at += (4 - at % 4) % 4;
  }
  return Ktx2Result::success;
}

// Needs at least one byte of input. Fields are stored in `t` as they are read, so after a failure
// `t` is only partly filled and must be dropped, as read_ktx2 does.
Ktx2Result read_container(std::span<const std::byte> bytes, Ktx2Texture& t) {
  const std::uint64_t size = bytes.size();
  // Compares only as many bytes as exist, so a file cut off after 5 correct identifier bytes
  // reports unexpected_end, while a wrong byte among them reports not_ktx2.
  const std::size_t id_checked = static_cast<std::size_t>(std::min<std::uint64_t>(size, kIdentifier.size()));
  if (std::memcmp(bytes.data(), kIdentifier.data(), id_checked) != 0) return Ktx2Result::not_ktx2;
  if (size < kHeaderBytes) return Ktx2Result::unexpected_end;

  t.vk_format = load_u32(bytes, 12);
  t.type_size = load_u32(bytes, 16);
  t.pixel_width = load_u32(bytes, 20);
  t.pixel_height = load_u32(bytes, 24);
  t.pixel_depth = load_u32(bytes, 28);
  t.layer_count = load_u32(bytes, 32);
  t.face_count = load_u32(bytes, 36);
  t.level_count = load_u32(bytes, 40);
  t.supercompression_scheme = load_u32(bytes, 44);

  // A height of 0 marks a 1D texture and a depth of 0 one without depth, so a depth without a
  // height is a contradiction.
  if (t.pixel_width == 0 || (t.pixel_depth != 0 && t.pixel_height == 0)) return Ktx2Result::file_data_error;
  if (t.face_count != 1 && t.face_count != 6) return Ktx2Result::file_data_error;
  if (t.face_count == 6 && (t.pixel_width != t.pixel_height || t.pixel_depth != 0)) {
    return Ktx2Result::file_data_error;
  }
  if (t.supercompression_scheme > kSupercompressionZlib) return Ktx2Result::unsupported_feature;
  const std::uint32_t largest = std::max({t.pixel_width, t.pixel_height, t.pixel_depth});
  // Besides refusing impossible chains, this holds the count to at most 32, which keeps the index
  // arithmetic and the per-level loops small.
  if (t.level_count > full_chain_levels(largest)) return Ktx2Result::file_data_error;

  // A level count of 0 still comes with one index entry, for the base level; `t.level_count`
  // itself stays 0.
  const std::uint32_t entries = std::max<std::uint32_t>(t.level_count, 1);
  const std::uint64_t index_end = kHeaderBytes + kLevelEntryBytes * entries;
  if (index_end > size) return Ktx2Result::unexpected_end;

  const std::uint64_t dfd_offset = load_u32(bytes, 48);
  const std::uint64_t dfd_length = load_u32(bytes, 52);
  const std::uint64_t kvd_offset = load_u32(bytes, 56);
  const std::uint64_t kvd_length = load_u32(bytes, 60);
  const std::uint64_t sgd_offset = load_u64(bytes, 64);
  const std::uint64_t sgd_length = load_u64(bytes, 72);

  if (dfd_offset < index_end) return Ktx2Result::file_data_error;
  if (!region_inside(dfd_offset, dfd_length, size)) return Ktx2Result::unexpected_end;
  if (const Ktx2Result r = read_data_format(bytes, dfd_offset, dfd_length, t.data_format); r != Ktx2Result::success) {
    return r;
  }

  if (kvd_length != 0) {
    if (kvd_offset < index_end) return Ktx2Result::file_data_error;
    if (!region_inside(kvd_offset, kvd_length, size)) return Ktx2Result::unexpected_end;
    if (const Ktx2Result r = read_key_values(bytes.subspan(kvd_offset, kvd_length), t.key_values);
        r != Ktx2Result::success) {
      return r;
    }
  }

  const bool basis_lz = t.supercompression_scheme == kSupercompressionBasisLz;
  // Global data must be present exactly when the scheme is Basis LZ; a missing block and a stray
  // one are both refused.
  if (basis_lz != (sgd_length != 0)) return Ktx2Result::file_data_error;
  if (sgd_length != 0) {
    if (sgd_offset < index_end) return Ktx2Result::file_data_error;
    if (!region_inside(sgd_offset, sgd_length, size)) return Ktx2Result::unexpected_end;
    const auto global = bytes.subspan(sgd_offset, sgd_length);
    t.supercompression_global_data.assign(global.begin(), global.end());
  }

  // UASTC stores no Vulkan format; its blocks are always 4 x 4 of 16 bytes.
  const BlockFormat format = (t.vk_format == 0 && t.data_format.color_model == kColorModelUastc)
                                 ? BlockFormat{4, 4, 16}
                                 : block_format_of(t.vk_format);
  const std::uint64_t images = std::uint64_t{std::max<std::uint32_t>(t.layer_count, 1)} * t.face_count;
  std::uint64_t total = 0;
  t.level_index.resize(entries);
  for (std::uint32_t level = 0; level < entries; ++level) {
    Ktx2LevelIndex& entry = t.level_index[level];
    const std::uint64_t at = kHeaderBytes + kLevelEntryBytes * level;
    entry.byte_offset = load_u64(bytes, at);
    entry.byte_length = load_u64(bytes, at + 8);
    entry.uncompressed_byte_length = load_u64(bytes, at + 16);
    if (entry.byte_length == 0 || entry.byte_offset < index_end) return Ktx2Result::file_data_error;
    if (!region_inside(entry.byte_offset, entry.byte_length, size)) return Ktx2Result::unexpected_end;
    // Basis LZ levels get only the bounds checks above, because their size and format rules differ
    // and nothing is decompressed here.
    if (basis_lz) continue;

    const std::uint64_t stored = entry.uncompressed_byte_length;
    switch (t.supercompression_scheme) {
      case kSupercompressionNone:
        if (stored != entry.byte_length) return Ktx2Result::file_data_error;
        break;
      case kSupercompressionZstd:
        // Refuses a recorded size that no real stream could reach, before memory is set aside for
        // it: 100 compressed bytes may claim at most 3,276,800.
        if (stored > detail::zstd_max_expansion(entry.byte_length)) return Ktx2Result::file_data_error;
        break;
      case kSupercompressionZlib:
        if (stored > detail::zlib_max_expansion(entry.byte_length)) return Ktx2Result::file_data_error;
        break;
    }
    const std::uint64_t slices = t.pixel_depth == 0 ? 1 : level_extent(t.pixel_depth, level);
    const std::uint64_t per_level_images = images * slices;
    const std::uint64_t image_bytes =
        block_level_bytes(format, level_extent(t.pixel_width, level), t.pixel_height == 0 ? 1 : level_extent(t.pixel_height, level));
    if (image_bytes != 0) {
      // For an 8 x 8 RGBA cube map, level 1 is 4 x 4 x 4 = 64 bytes per face, so the recorded
      // length must be 384.
      if (stored != saturating_multiply(image_bytes, per_level_images)) return Ktx2Result::file_data_error;
    } else if (stored == 0 || stored % per_level_images != 0) {
      return Ktx2Result::file_data_error;
    }
    // `total` never exceeds the limit, so this subtraction cannot wrap, whereas `total + stored`
    // could.
    if (stored > kMaxImageBytes - total) return Ktx2Result::too_large;
    total += stored;
  }
  // Returns with `levels` and `image_data` empty, so image_offset answers no_image_data for such a
  // texture.
  if (basis_lz) return Ktx2Result::success;

  // Every length below was checked against the file and capped above, so
  // this allocation is bounded by what the input can justify.
  t.image_data.resize(static_cast<std::size_t>(total));
  t.levels.resize(entries);
  // Levels are packed in index order without gaps, wherever they lie in the file. The KTX2 fuzz
  // target aborts if this tiling is broken.
  std::uint64_t cursor = 0;
  for (std::uint32_t level = 0; level < entries; ++level) {
    const Ktx2LevelIndex& entry = t.level_index[level];
    const auto source = bytes.subspan(entry.byte_offset, entry.byte_length);
    // The target is exactly the recorded length, and the inflate functions fail unless they fill
    // it completely.
    const auto target = std::span<std::byte>(t.image_data).subspan(cursor, entry.uncompressed_byte_length);
    Ktx2Result r = Ktx2Result::success;
    switch (t.supercompression_scheme) {
      case kSupercompressionNone: std::copy(source.begin(), source.end(), target.begin()); break;
      case kSupercompressionZstd: r = detail::inflate_zstd(source, target); break;
      case kSupercompressionZlib: r = detail::inflate_zlib(source, target); break;
    }
    if (r != Ktx2Result::success) return r;
    t.levels[level] = {cursor, entry.uncompressed_byte_length};
    cursor += entry.uncompressed_byte_length;
  }
  return Ktx2Result::success;
}

}  // namespace

// The scheme alone is not enough: UASTC blocks are also accepted uncompressed or under zstd and
// zlib.
bool Ktx2Texture::needs_transcoding() const noexcept {
  return data_format.color_model == kColorModelUastc || data_format.color_model == kColorModelEtc1s ||
         supercompression_scheme == kSupercompressionBasisLz;
}

std::uint32_t Ktx2Texture::dimensions() const noexcept {
  if (pixel_depth > 0) return 3;
  if (pixel_height > 0) return 2;
  return 1;
}

// Divides by layers and faces but not by depth, so for a 3D texture the result spans all slices of
// the level. A level that was not loaded gives 0.
std::uint64_t Ktx2Texture::image_size(std::uint32_t level) const noexcept {
  if (level >= levels.size()) return 0;
  return levels[level].size / (std::uint64_t{std::max<std::uint32_t>(layer_count, 1)} * face_count);
}

Ktx2Result Ktx2Texture::image_offset(std::uint32_t level, std::uint32_t layer, std::uint32_t face,
                                     std::uint64_t& out_offset) const noexcept {
  if (image_data.empty()) return Ktx2Result::no_image_data;
  if (level >= levels.size() || layer >= std::max<std::uint32_t>(layer_count, 1) || face >= face_count) {
    return Ktx2Result::invalid_value;
  }
  // Within a level, images are ordered by layer and then by face. In an 8 x 8 RGBA cube array of 2
  // layers, level 1 starts at 3072, and layer 1, face 2 is 8 images of 64 bytes further, at 3584.
  out_offset = levels[level].offset + (std::uint64_t{layer} * face_count + face) * image_size(level);
  return Ktx2Result::success;
}

// The output is reset first, so a failed read leaves an empty texture rather than an earlier or
// half-read one. Empty input is answered here because its data pointer may be null, which memcmp
// must not receive.
Ktx2Result read_ktx2(std::span<const std::byte> bytes, Ktx2Texture& out_texture) {
  out_texture = Ktx2Texture{};
  if (bytes.empty()) return Ktx2Result::not_ktx2;
  Ktx2Texture texture;
  const Ktx2Result result = read_container(bytes, texture);
  if (result == Ktx2Result::success) out_texture = std::move(texture);
  return result;
}

// Covers a single layer, face and depth slice, and gives 0 for a format that block_format_of does
// not list.
std::uint64_t ktx2_level_byte_size(std::uint32_t vk_format, std::uint32_t width, std::uint32_t height) noexcept {
  return block_level_bytes(block_format_of(vk_format), width, height);
}

}  // namespace tovel::ktx
