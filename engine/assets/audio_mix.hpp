#pragma once

// Mixing one voice into an output block, the stereo placement of a
// positioned sound and the soft limiter applied to each finished block.
//
// Producer thread only (the voice's playback state is private to it); the
// spatial mix is a pure function any thread may call.

#include "engine/core/audio/audio_sample_source.hpp"

#include <cstdint>
#include <memory>
#include <span>

namespace tovel::runtime {

// The mixer's private state of one playing voice. A current gain that is
// negative or not finite means "unset": the first block jumps to the target.
struct AudioPlaybackVoice {
    std::shared_ptr<const AudioSampleSource> source;
    double position = 0.0; // source frames, fractional
    double elapsed = 0.0;  // seconds of output produced
    float target_gain = 1.0f;
    float current_gain = -1.0f;
    float target_left = 1.0f;
    float target_right = 1.0f;
    float current_left = -1.0f;
    float current_right = -1.0f;
    bool spatial = false;
    bool loop = false;
    bool stopping = false;
    double stop_fade_remaining = 0.0;
};

struct AudioSpatialMix {
    float distance_gain = 1.0f;
    float left = 0.70710678f;
    float right = 0.70710678f;
};

// Equal-power pan along the listener's right axis and a smoothstep fall-off
// between the minimum and maximum distance. A non-finite position gives
// gain 0 and centred pans.
[[nodiscard]] AudioSpatialMix calculate_audio_spatial_mix(const float source_position[3],
                                                          const float listener_position[3],
                                                          const float listener_right[3], float minimum_distance,
                                                          float maximum_distance);

struct AudioVoiceMixResult {
    bool audible = false;
    bool keep_playing = false;
    std::uint64_t underrun_frames = 0;
    std::uint64_t start_underrun_frames = 0;
    std::uint64_t loop_seam_underrun_frames = 0;
};

// Adds the voice into `out` (interleaved, `output_channels` per frame) and
// advances it. Frames whose samples are not available yet are counted as
// underruns and leave the voice where it was, so it resumes when the data
// arrives.
AudioVoiceMixResult mix_audio_voice(std::span<float> out, int output_channels, int output_sample_rate,
                                    AudioPlaybackVoice& voice);

// The mean over the source's channels, linearly interpolated at `position`
// (clamped to the frames); `ok` becomes false when any read failed.
[[nodiscard]] float interpolated_mono_sample(const AudioSampleSource& source, std::uint64_t frame_count,
                                             double position, bool& ok);

// Starts the 3 ms fade-out unless the voice is already stopping.
void stop_audio_voice_smoothly(AudioPlaybackVoice& voice);

struct AudioMixPeaks {
    float peak_before = 0.0f;
    float peak_after = 0.0f;
};

// Soft limiter: non-finite samples become 0, magnitudes up to 0.98 pass,
// larger ones bend towards 1 without reaching it.
AudioMixPeaks finalize_audio_mix(std::span<float> samples);

} // namespace tovel::runtime
