#pragma once

// The seek index of a streamed sound as the host passes it: entries
// "byte offset:granule position" in decimal, separated by ",".

#include "engine/core/audio/ogg_opus.hpp"

#include <string_view>
#include <vector>

namespace tovel::runtime {

// A trailing "," is accepted and an empty text is an empty index; any
// malformed entry (no ":", a non-digit, an empty number, a value above
// 2^64 - 1) makes the whole index empty.
[[nodiscard]] std::vector<OggOpusPageIndexEntry> parse_audio_seek_index(std::string_view text);

} // namespace tovel::runtime
