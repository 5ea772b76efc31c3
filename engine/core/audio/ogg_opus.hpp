#pragma once

#include "engine/core/audio/decoded_audio_clip.hpp"

#include <cstddef>
#include <cstdint>
#include <memory>
#include <span>
#include <string>
#include <vector>

namespace tovel {

// Reading Ogg Opus sound files (RFC 7845) with optional loop points carried
// in "LOOPSTART=" and "LOOPEND=" comments. Every rate is 48 kHz and every
// frame count and granule position counts 48 kHz frames.
//
// None of these functions throws: failures are reported through the optional
// `error` string and an empty, null or false result. Some malformed comment
// headers fail without a message; `error` is then left as it was.

struct OggOpusPageIndexEntry {
    std::uint64_t byte_offset = 0;       // of the page's first byte in the file
    std::uint64_t granule_position = 0;

    friend bool operator==(const OggOpusPageIndexEntry&, const OggOpusPageIndexEntry&) = default;
};

struct OggOpusInfo {
    std::uint32_t sample_rate = 48000;
    std::uint32_t channels = 0;
    std::uint64_t frame_count = 0;  // audible frames: final granule minus pre-skip
    // Frames per audio packet when all agree, else 0.
    std::uint32_t packet_duration_frames = 960;
    std::uint32_t target_bitrate = 0;    // set by the encoder only
    std::uint32_t measured_bitrate = 0;  // set by inspection only
    std::uint32_t pre_skip_frames = 0;
    std::uint32_t end_trim_frames = 0;  // decoded frames beyond the final granule
    std::uint32_t seek_preroll_frames = 3840;
    std::uint32_t ogg_page_count = 0;
    std::uint64_t final_granule_position = 0;
    std::int32_t output_gain_q8 = 0;
    std::uint8_t channel_mapping_family = 0;
    std::string vendor;
    bool vbr = true;  // set by the encoder only
    bool has_loop = false;
    std::uint64_t loop_start_frame = 0;
    std::uint64_t loop_end_frame = 0;
    // Every page whose granule position is not negative, in file order.
    std::vector<OggOpusPageIndexEntry> page_index;

    friend bool operator==(const OggOpusInfo&, const OggOpusInfo&) = default;
};

// At least 36 bytes, starting "OggS", with "OpusHead" inside the first 512.
[[nodiscard]] bool is_ogg_opus(std::span<const std::byte> bytes);

// True when `bytes` is one complete, valid Ogg Opus stream. On failure `info`
// keeps what was read before the failure.
bool inspect_ogg_opus(std::span<const std::byte> bytes, OggOpusInfo& info, std::string* error);

// Decodes every audible frame. On failure returns null and leaves `*info`
// untouched.
[[nodiscard]] std::shared_ptr<DecodedAudioClip> decode_ogg_opus(std::span<const std::byte> bytes, OggOpusInfo* info,
                                                                std::string* error);

// `frame_count` audible frames from `first_frame` (fewer at the end), decoded
// from the page before the seek pre-roll found through `info.page_index`.
[[nodiscard]] std::vector<float> decode_ogg_opus_range(std::span<const std::byte> bytes, const OggOpusInfo& info,
                                                       std::uint64_t first_frame, std::uint64_t frame_count,
                                                       std::string* error);

// Decodes from `slice`, which starts at a page boundary whose preceding
// granule position is `slice_start_granule`. Returns exactly
// min(frame_count, info.frame_count - first_frame) frames, interleaved, or
// nothing and a message.
[[nodiscard]] std::vector<float> decode_ogg_opus_page_slice(std::span<const std::byte> slice, const OggOpusInfo& info,
                                                            std::uint64_t slice_start_granule,
                                                            std::uint64_t first_frame, std::uint64_t frame_count,
                                                            std::string* error);

}  // namespace tovel
