#pragma once

// Helpers every host completion entry shares: ids and hashes arrive as
// decimal C strings, texts may be null, and the bytes are copied before the
// state lock is taken, so the host's buffer is free once the call returns.

#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

namespace tovel::runtime {

// Null, empty, non-digit or overflowing text reads as 0.
[[nodiscard]] std::uint64_t parse_host_decimal(const char* text);
// Milliseconds of the steady clock: what backoffs compare against unless a
// test hands in its own clock.
[[nodiscard]] std::int64_t steady_clock_milliseconds();
// Null reads as empty.
[[nodiscard]] std::string host_text(const char* text);
// A copy of the host's bytes; none when `bytes` is null, whatever the count
// says (a failed fetch), so a wild count never allocates.
[[nodiscard]] std::optional<std::vector<std::byte>> copy_host_bytes(const std::uint8_t* bytes, std::size_t count);

} // namespace tovel::runtime
