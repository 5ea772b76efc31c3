#pragma once

#include <cstddef>
#include <span>

#include "libs/ktx/ktx2_result.hpp"

namespace tovel::ktx::detail {

// Inflates `input` into exactly `output.size()` bytes. Any other length, a
// corrupt stream or bytes left over after the stream is a failure; the
// caller sized `output` from a checked, capped level length.
[[nodiscard]] Ktx2Result inflate_zstd(std::span<const std::byte> input, std::span<std::byte> output);
[[nodiscard]] Ktx2Result inflate_zlib(std::span<const std::byte> input, std::span<std::byte> output);

// Largest output a stream of `compressed` bytes can legitimately expand to;
// a recorded length above it is a lie told to make the reader allocate.
[[nodiscard]] std::uint64_t zstd_max_expansion(std::uint64_t compressed) noexcept;
[[nodiscard]] std::uint64_t zlib_max_expansion(std::uint64_t compressed) noexcept;

}  // namespace tovel::ktx::detail
