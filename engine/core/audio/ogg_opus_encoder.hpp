#pragma once

#include "engine/core/audio/decoded_audio_clip.hpp"
#include "engine/core/audio/ogg_opus.hpp"

#include <cstddef>
#include <cstdint>
#include <stop_token>
#include <string>
#include <vector>

namespace tovel {

struct OggOpusEncodeSettings {
    // The encoder aims at this times the channel count, in bits per second.
    std::uint32_t bitrate_per_channel = 64000;
    std::uint32_t frame_size = 960;  // frames per packet; only 960 (20 ms) is accepted
    std::uint32_t complexity = 10;   // 0..10
    bool vbr = true;
    bool has_loop = false;
    std::uint64_t loop_start_frame = 0;
    std::uint64_t loop_end_frame = 0;
};

// Writes `clip` (48 kHz, mono or stereo) as an Ogg Opus file that
// decode_ogg_opus reads back with the same frame count: 20 ms packets, a page
// ended after every fourth packet, loop points as comments. Samples are
// limited to -1..1 (NaN becomes 0).
//
// Returns the file and moves its inspected parameters into `*info`; on failure
// returns nothing, leaves `*info` alone and stores the message in `*error`.
// A stop request is honoured between packets with the message "cancelled".
[[nodiscard]] std::vector<std::byte> encode_ogg_opus(const DecodedAudioClip& clip,
                                                     const OggOpusEncodeSettings& settings, OggOpusInfo* info,
                                                     std::string* error, std::stop_token stop = {});

}  // namespace tovel
