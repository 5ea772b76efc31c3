/*
 * Looks up one sample in the interleaved buffer after checking its range: in stereo, frame 3,
 * channel 1 is samples[7].
 */
#include "engine/core/audio/decoded_audio_clip.hpp"

namespace tovel {

bool DecodedAudioClip::audio_sample_at(std::uint64_t frame, int channel, float& out) const {
    if (channels <= 0 || channel < 0 || channel >= channels || frame >= audio_frame_count()) {
        out = 0.0f;
        return false;
    }
    out = samples[frame * static_cast<std::uint64_t>(channels) + static_cast<std::uint64_t>(channel)];
    return true;
}

}  // namespace tovel
