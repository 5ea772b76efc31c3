#include "libs/ktx/ktx2_supercompression.hpp"

#include <zlib.h>
#include <zstd.h>
#include <zstd_errors.h>

#include <cstdint>
#include <limits>

namespace tovel::ktx::detail {

Ktx2Result inflate_zstd(std::span<const std::byte> input, std::span<std::byte> output) {
  const std::size_t written = ZSTD_decompress(output.data(), output.size(), input.data(), input.size());
  if (ZSTD_isError(written)) {
    return ZSTD_getErrorCode(written) == ZSTD_error_dstSize_tooSmall ? Ktx2Result::decompress_length
                                                                      : Ktx2Result::decompress_failed;
  }
  return written == output.size() ? Ktx2Result::success : Ktx2Result::decompress_length;
}

Ktx2Result inflate_zlib(std::span<const std::byte> input, std::span<std::byte> output) {
  // zlib counts in uLong; both are 64-bit here, but a level capped at
  // kMaxImageBytes fits either way.
  uLongf written = static_cast<uLongf>(output.size());
  uLong consumed = static_cast<uLong>(input.size());
  const int status = uncompress2(reinterpret_cast<Bytef*>(output.data()), &written,
                                 reinterpret_cast<const Bytef*>(input.data()), &consumed);
  if (status == Z_BUF_ERROR && written == output.size()) return Ktx2Result::decompress_length;
  if (status != Z_OK) return Ktx2Result::decompress_failed;
  if (written != output.size()) return Ktx2Result::decompress_length;
  if (consumed != input.size()) return Ktx2Result::decompress_failed;
  return Ktx2Result::success;
}

namespace {

std::uint64_t saturating_multiply(std::uint64_t value, std::uint64_t factor) noexcept {
  if (value > std::numeric_limits<std::uint64_t>::max() / factor) return std::numeric_limits<std::uint64_t>::max();
  return value * factor;
}

}  // namespace

// A zstd RLE block spends 3 header bytes and 1 data byte on at most 128 KiB
// of output, the format's best ratio.
std::uint64_t zstd_max_expansion(std::uint64_t compressed) noexcept {
  return saturating_multiply(compressed, 32768);
}

// Deflate's best case is 258 bytes out per code of just over a quarter byte,
// a little above 1032:1.
std::uint64_t zlib_max_expansion(std::uint64_t compressed) noexcept {
  return saturating_multiply(compressed, 1040);
}

}  // namespace tovel::ktx::detail
