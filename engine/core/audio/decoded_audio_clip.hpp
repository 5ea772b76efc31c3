#pragma once

#include "engine/core/audio/audio_sample_source.hpp"

#include <cstdint>
#include <vector>

namespace tovel {

// A whole decoded sound: interleaved float samples of the audible frames.
// Shared through std::shared_ptr and never changed after decoding, so any
// number of threads may read it.
class DecodedAudioClip final : public AudioSampleSource {
public:
    std::uint32_t sample_rate = 48000;
    std::int32_t channels = 0;
    std::vector<float> samples;  // interleaved by channel
    bool has_loop = false;
    std::uint64_t loop_start_frame = 0;
    std::uint64_t loop_end_frame = 0;

    [[nodiscard]] std::uint32_t audio_sample_rate() const override { return sample_rate; }
    [[nodiscard]] std::uint32_t audio_channels() const override {
        return channels > 0 ? static_cast<std::uint32_t>(channels) : 0;
    }
    [[nodiscard]] std::uint64_t audio_frame_count() const override {
        return channels > 0 ? samples.size() / static_cast<std::uint64_t>(channels) : 0;
    }
    [[nodiscard]] bool audio_has_loop() const override { return has_loop; }
    [[nodiscard]] std::uint64_t audio_loop_start_frame() const override { return loop_start_frame; }
    [[nodiscard]] std::uint64_t audio_loop_end_frame() const override { return loop_end_frame; }
    bool audio_sample_at(std::uint64_t frame, int channel, float& out) const override;
    // Every frame is already here.
    void request_audio_frames(std::uint64_t, std::uint64_t, bool) const override {}
};

}  // namespace tovel
