#pragma once

// Reading a KTX2 texture container from memory.
//
// `read_ktx2` checks the whole container before it hands anything back: every
// region lies inside the bytes, the level index agrees with the dimensions,
// and supercompressed levels expand to exactly their recorded length. The
// result keeps the levels inflated, level 0 first, so a caller can upload
// them without knowing how the file stored them.

#include <array>
#include <cstddef>
#include <cstdint>
#include <span>
#include <string>
#include <vector>

#include "libs/ktx/ktx2_result.hpp"

namespace tovel::ktx {

inline constexpr std::uint32_t kSupercompressionNone = 0;
inline constexpr std::uint32_t kSupercompressionBasisLz = 1;
inline constexpr std::uint32_t kSupercompressionZstd = 2;
inline constexpr std::uint32_t kSupercompressionZlib = 3;

inline constexpr std::uint32_t kColorModelEtc1s = 163;
inline constexpr std::uint32_t kColorModelUastc = 166;
inline constexpr std::uint32_t kTransferSrgb = 2;

// Inflated image data is refused beyond this many bytes: a hostile header
// can claim any size, and the reader allocates only what it has checked.
inline constexpr std::uint64_t kMaxImageBytes = std::uint64_t{1} << 30;

// One entry of the file's level index, as stored.
struct Ktx2LevelIndex {
  std::uint64_t byte_offset = 0;
  std::uint64_t byte_length = 0;
  std::uint64_t uncompressed_byte_length = 0;
};

// The basic block of the data format descriptor, the only block the reader
// interprets; the raw words are kept for anything else.
struct Ktx2DataFormat {
  std::uint32_t color_model = 0;
  std::uint32_t color_primaries = 0;
  std::uint32_t transfer_function = 0;
  std::uint32_t flags = 0;
  std::array<std::uint8_t, 4> texel_block_dimensions{};  // stored minus one
  std::array<std::uint8_t, 8> bytes_planes{};
  std::uint32_t sample_count = 0;
  std::vector<std::uint32_t> words;  // the whole descriptor, total size first
};

struct Ktx2KeyValue {
  std::string key;
  std::vector<std::byte> value;  // as stored, including any terminating NUL
};

// Where one inflated level sits in `Ktx2Texture::image_data`.
struct Ktx2ImageLevel {
  std::uint64_t offset = 0;
  std::uint64_t size = 0;  // all layers, faces and depth slices of the level
};

struct Ktx2Texture {
  std::uint32_t vk_format = 0;
  std::uint32_t type_size = 0;
  std::uint32_t pixel_width = 0;
  std::uint32_t pixel_height = 0;
  std::uint32_t pixel_depth = 0;
  std::uint32_t layer_count = 0;
  std::uint32_t face_count = 0;
  std::uint32_t level_count = 0;  // as stored: 0 asks the reader to build mips
  std::uint32_t supercompression_scheme = 0;
  std::vector<Ktx2LevelIndex> level_index;  // level 0 first
  Ktx2DataFormat data_format;
  std::vector<Ktx2KeyValue> key_values;
  std::vector<std::byte> supercompression_global_data;
  // Inflated levels, level 0 first. Empty for Basis-LZ, whose levels only a
  // transcoder can read.
  std::vector<std::byte> image_data;
  std::vector<Ktx2ImageLevel> levels;

  // Basis Universal payloads (UASTC or ETC1S) are not GPU formats.
  [[nodiscard]] bool needs_transcoding() const noexcept;
  [[nodiscard]] bool is_array() const noexcept { return layer_count > 0; }
  [[nodiscard]] bool is_cubemap() const noexcept { return face_count == 6; }
  // 1, 2 or 3, from which dimensions are present.
  [[nodiscard]] std::uint32_t dimensions() const noexcept;
  // Byte offset in `image_data` of one image (one layer, one face, all depth
  // slices) of a level.
  [[nodiscard]] Ktx2Result image_offset(std::uint32_t level, std::uint32_t layer, std::uint32_t face,
                                        std::uint64_t& out_offset) const noexcept;
  // Bytes of one image of a level; 0 for a level that does not exist.
  [[nodiscard]] std::uint64_t image_size(std::uint32_t level) const noexcept;
};

// Reads the container and inflates its levels. On failure `out_texture` is
// left empty, never half filled.
[[nodiscard]] Ktx2Result read_ktx2(std::span<const std::byte> bytes, Ktx2Texture& out_texture);

// Bytes one level of a Vulkan block or pixel format takes for the given size
// (one layer, one face, one depth slice), or 0 when the reader does not know
// the format.
[[nodiscard]] std::uint64_t ktx2_level_byte_size(std::uint32_t vk_format, std::uint32_t width,
                                                 std::uint32_t height) noexcept;

}  // namespace tovel::ktx
