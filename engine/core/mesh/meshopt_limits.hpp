#pragma once

#include <cstdint>

// Bounds on what the meshoptimizer decoders can produce from a stream of a
// given size. Decoders test a declared output size against these before
// allocating it, so a corrupt count cannot demand gigabytes from a few bytes.

namespace tovel::meshopt_limits {

// The vertex codec spends at least two header bits per group of 16 values of
// every byte column, so its output is never more than 64 times its input.
[[nodiscard]] constexpr bool vertex_stream_can_hold(std::uint64_t encoded_size, std::uint64_t decoded_size) {
    return decoded_size / 64 <= encoded_size;
}

// Both index codecs spend at least one byte per triangle (the buffer codec)
// or per index (the sequence codec).
[[nodiscard]] constexpr bool index_stream_can_hold(std::uint64_t encoded_size, std::uint64_t index_count) {
    return index_count / 3 <= encoded_size;
}

}  // namespace tovel::meshopt_limits
