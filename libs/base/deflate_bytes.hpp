#pragma once

// zlib's deflate over a whole buffer at once, in the gzip wrapper (HTTP's
// "gzip" coding) or in zlib's own (HTTP's "deflate").

#include <optional>
#include <string>
#include <string_view>

namespace tovel {

enum class DeflateWrapper { gzip, zlib };

// `bytes` deflated at `level` (1 fastest ... 9 smallest); none when zlib
// fails or the input is 4 GiB or more (zlib counts a call's input in 32 bits).
[[nodiscard]] std::optional<std::string> deflate_bytes(std::string_view bytes, int level, DeflateWrapper wrapper);

}  // namespace tovel
