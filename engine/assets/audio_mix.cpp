#include "engine/assets/audio_mix.hpp"

#include "libs/base/finite_number.hpp"

#include <algorithm>
#include <cmath>
#include <numbers>

namespace tovel::runtime {
namespace {

constexpr double kRampSeconds = 0.003;
constexpr double kSmoothingSeconds = 0.005;

bool is_unset(float value) { return !std::isfinite(value) || value < 0.0f; }

bool all_finite(const float v[3]) { return std::isfinite(v[0]) && std::isfinite(v[1]) && std::isfinite(v[2]); }

// One channel linearly interpolated between floor(position) and the next
// frame, clamped to the last frame. `position` is already within the frames.
float interpolated_channel_sample(const AudioSampleSource& source, std::uint64_t frame_count, double position,
                                  int channel, bool& ok) {
    const auto first = static_cast<std::uint64_t>(position);
    const std::uint64_t second = std::min(first + 1, frame_count - 1);
    const double fraction = position - static_cast<double>(first);
    float a = 0.0f;
    float b = 0.0f;
    if (!source.audio_sample_at(first, channel, a)) ok = false;
    if (!source.audio_sample_at(second, channel, b)) ok = false;
    return static_cast<float>(a + (b - a) * fraction);
}

} // namespace

AudioSpatialMix calculate_audio_spatial_mix(const float source_position[3], const float listener_position[3],
                                            const float listener_right[3], float minimum_distance,
                                            float maximum_distance) {
    AudioSpatialMix mix;
    // A NaN position would otherwise turn the whole mixed block into NaN.
    if (!all_finite(source_position) || !all_finite(listener_position)) {
        mix.distance_gain = 0.0f;
        return mix;
    }
    const float d[3] = {source_position[0] - listener_position[0], source_position[1] - listener_position[1],
                        source_position[2] - listener_position[2]};
    const float distance = std::sqrt(std::max(d[0] * d[0] + d[1] * d[1] + d[2] * d[2], 0.0f));
    const float right_length = std::sqrt(listener_right[0] * listener_right[0] + listener_right[1] * listener_right[1] +
                                         listener_right[2] * listener_right[2]);
    float angle = std::numbers::pi_v<float> / 4.0f;
    if (distance > 0.0001f && right_length > 0.0001f) {
        const float p = (d[0] * listener_right[0] + d[1] * listener_right[1] + d[2] * listener_right[2]) /
                        (distance * right_length);
        if (std::isfinite(p)) {
            angle = p < -1.0f ? 0.0f : (std::min(p, 1.0f) + 1.0f) * std::numbers::pi_v<float> / 2.0f * 0.5f;
        }
    }
    mix.left = std::cos(angle);
    mix.right = std::sin(angle);

    const float near = std::max(std::isfinite(minimum_distance) ? minimum_distance : 1.0f, 0.01f);
    const float far = std::isfinite(maximum_distance) ? maximum_distance : 50.0f;
    const float t = std::clamp((distance - near) / (std::max(far, near + 0.01f) - near), 0.0f, 1.0f);
    mix.distance_gain = 1.0f - t * t * (3.0f - 2.0f * t);
    return mix;
}

float interpolated_mono_sample(const AudioSampleSource& source, std::uint64_t frame_count, double position,
                               bool& ok) {
    const std::uint32_t channels = source.audio_channels();
    if (frame_count == 0 || channels == 0) {
        ok = false;
        return 0.0f;
    }
    const double clamped = std::clamp(position, 0.0, static_cast<double>(frame_count - 1));
    float sum = 0.0f;
    for (std::uint32_t c = 0; c < channels; ++c) {
        sum += interpolated_channel_sample(source, frame_count, clamped, static_cast<int>(c), ok);
    }
    return sum / static_cast<float>(channels);
}

void stop_audio_voice_smoothly(AudioPlaybackVoice& voice) {
    if (voice.stopping) return;
    voice.stopping = true;
    voice.stop_fade_remaining = kRampSeconds;
}

AudioVoiceMixResult mix_audio_voice(std::span<float> out, int output_channels, int output_sample_rate,
                                    AudioPlaybackVoice& voice) {
    AudioVoiceMixResult result;
    const AudioSampleSource* source = voice.source.get();
    if (source == nullptr) return result;
    const std::uint64_t frame_count = source->audio_frame_count();
    const std::uint32_t source_channels = source->audio_channels();
    const std::uint32_t source_rate = source->audio_sample_rate();
    if (frame_count == 0 || source_channels == 0 || source_rate == 0 || output_sample_rate <= 0 || out.empty() ||
        output_channels < 1 || output_channels > 16 || out.size() % static_cast<std::size_t>(output_channels) != 0) {
        return result;
    }
    result.keep_playing = true;
    const std::size_t frames = out.size() / static_cast<std::size_t>(output_channels);
    const double rate = output_sample_rate;

    const float target_gain = std::clamp(finite_or_zero(voice.target_gain), 0.0f, 16.0f);
    const float target_left = std::clamp(finite_or_zero(voice.target_left), 0.0f, 1.0f);
    const float target_right = std::clamp(finite_or_zero(voice.target_right), 0.0f, 1.0f);
    if (is_unset(voice.current_gain)) voice.current_gain = target_gain;
    if (is_unset(voice.current_left)) voice.current_left = target_left;
    if (is_unset(voice.current_right)) voice.current_right = target_right;
    const double step = static_cast<double>(source_rate) / rate;
    const float smoothing = static_cast<float>(1.0 - std::exp(-1.0 / (rate * kSmoothingSeconds)));

    // A looping voice over a source without loop points loops the whole clip.
    std::uint64_t loop_first = 0;
    std::uint64_t loop_end = frame_count;
    if (voice.loop && source->audio_has_loop()) {
        loop_first = std::min(source->audio_loop_start_frame(), frame_count - 1);
        loop_end = std::min(source->audio_loop_end_frame(), frame_count);
        if (loop_end <= loop_first) loop_end = loop_first + 1;
    }
    const std::uint64_t crossfade_frames =
        voice.loop ? std::min<std::uint64_t>(frame_count / 4,
                                             static_cast<std::uint64_t>(std::ceil(source_rate * kSmoothingSeconds)))
                   : 0;
    const std::uint64_t crossfade = std::min((loop_end - loop_first) / 4, crossfade_frames);
    const double h = static_cast<double>(loop_end);
    const double f = static_cast<double>(loop_first);
    const double k = static_cast<double>(crossfade);

    {
        const std::uint64_t start =
            std::min(frame_count - 1, static_cast<std::uint64_t>(std::floor(std::max(voice.position, 0.0))));
        const auto urgent = static_cast<std::uint64_t>(std::ceil(step * static_cast<double>(frames))) + 2;
        source->request_audio_frames(start, urgent, true);
        const std::uint64_t ahead = std::max(static_cast<std::uint64_t>(std::ceil(source_rate * 2.0)), urgent);
        const std::uint64_t remaining = loop_end > start ? loop_end - start : 0;
        source->request_audio_frames(start, std::min(remaining, ahead), false);
        if (voice.loop) {
            if (remaining < ahead) {
                source->request_audio_frames(loop_first, std::min(loop_end - loop_first, ahead - remaining), false);
            }
            source->request_audio_frames(loop_first, std::max(crossfade + 2, urgent), false);
        }
    }

    for (std::size_t frame = 0; frame < frames; ++frame) {
        if (voice.position >= h) {
            if (!voice.loop) {
                voice.position = h;
                result.keep_playing = false;
                return result;
            }
            voice.position = std::fmod(voice.position - h, (h - f) - k) + f + k;
        }
        voice.current_gain += (target_gain - voice.current_gain) * smoothing;
        voice.current_left += (target_left - voice.current_left) * smoothing;
        voice.current_right += (target_right - voice.current_right) * smoothing;

        double envelope = std::clamp(voice.elapsed / kRampSeconds, 0.0, 1.0);
        if (!voice.loop) {
            envelope *= std::clamp(((h - voice.position) / source_rate) / kRampSeconds, 0.0, 1.0);
        }
        if (voice.stopping) envelope *= std::clamp(voice.stop_fade_remaining / kRampSeconds, 0.0, 1.0);

        const double position = std::max(voice.position, 0.0);
        const bool in_crossfade = crossfade > 0 && position >= h - k;
        const double blend = in_crossfade ? std::clamp((position - (h - k)) / k, 0.0, 1.0) : 0.0;
        const double seam_position = position + f - (h - k);
        bool ok = true;
        float* frame_out = out.data() + frame * static_cast<std::size_t>(output_channels);
        const float scale = static_cast<float>(envelope) * voice.current_gain;

        if (voice.spatial) {
            float sample = interpolated_mono_sample(*source, frame_count, position, ok);
            if (in_crossfade) {
                const float other = interpolated_mono_sample(*source, frame_count, seam_position, ok);
                sample = static_cast<float>(sample + (other - sample) * blend);
            }
            if (ok) {
                for (int c = 0; c < output_channels; ++c) {
                    float pan = 1.0f;
                    if (output_channels > 1) {
                        pan = c == 0   ? voice.current_left
                              : c == 1 ? voice.current_right
                                       : (voice.current_left + voice.current_right) * 0.5f;
                    }
                    frame_out[c] += sample * scale * pan;
                }
            }
        } else {
            float values[16];
            for (int c = 0; c < output_channels; ++c) {
                const int channel =
                    source_channels == 1 ? 0 : std::min(c, static_cast<int>(source_channels) - 1);
                float value = interpolated_channel_sample(*source, frame_count, std::min(position, h), channel, ok);
                if (in_crossfade) {
                    const float other = interpolated_channel_sample(*source, frame_count, seam_position, channel, ok);
                    value = static_cast<float>(value + (other - value) * blend);
                }
                values[c] = value;
            }
            if (ok) {
                for (int c = 0; c < output_channels; ++c) frame_out[c] += values[c] * scale;
            }
        }

        if (!ok) {
            ++result.underrun_frames;
            if (voice.elapsed <= 0.0) ++result.start_underrun_frames;
            if (in_crossfade) ++result.loop_seam_underrun_frames;
        } else {
            if (envelope > 0.0 && voice.current_gain > 0.0f) result.audible = true;
            voice.position += step;
            voice.elapsed += 1.0 / rate;
        }
        // The stop fade runs on while data is missing: a stopped voice whose
        // stream never arrives must still end.
        if (voice.stopping) {
            voice.stop_fade_remaining -= 1.0 / rate;
            if (voice.stop_fade_remaining <= 0.0) {
                result.keep_playing = false;
                return result;
            }
        }
    }
    return result;
}

AudioMixPeaks finalize_audio_mix(std::span<float> samples) {
    constexpr float knee = 0.98f;
    constexpr float width = 1.0f - 0.98f;
    AudioMixPeaks peaks;
    for (float& sample : samples) {
        if (!std::isfinite(sample)) {
            sample = 0.0f;
            continue;
        }
        const float magnitude = std::fabs(sample);
        peaks.peak_before = std::max(peaks.peak_before, magnitude);
        if (magnitude > knee) {
            const float limited = knee + width * (1.0f - 1.0f / ((magnitude - knee) / width + 1.0f));
            sample = std::copysign(limited, sample);
        }
        peaks.peak_after = std::max(peaks.peak_after, std::fabs(sample));
    }
    return peaks;
}

} // namespace tovel::runtime
