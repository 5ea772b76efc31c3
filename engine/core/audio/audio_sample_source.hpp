#pragma once

#include <cstdint>

namespace tovel {

// A source of sound samples the mixer reads, one sample at a time, from the
// audio thread. Sources are shared read-only through std::shared_ptr, so every
// operation is const and must be safe to call concurrently.
//
// ORDER: runtime sources override these in this slot order; keep it.
class AudioSampleSource {
public:
    virtual ~AudioSampleSource() = default;

    // Frames per second; 0 when the source is unusable.
    [[nodiscard]] virtual std::uint32_t audio_sample_rate() const = 0;
    // 1 or 2; 0 when the source is unusable.
    [[nodiscard]] virtual std::uint32_t audio_channels() const = 0;
    [[nodiscard]] virtual std::uint64_t audio_frame_count() const = 0;
    [[nodiscard]] virtual bool audio_has_loop() const = 0;
    [[nodiscard]] virtual std::uint64_t audio_loop_start_frame() const = 0;
    [[nodiscard]] virtual std::uint64_t audio_loop_end_frame() const = 0;
    // The sample, or false with `out` set to 0 when the frame or channel is out
    // of range or the sample is not available right now.
    virtual bool audio_sample_at(std::uint64_t frame, int channel, float& out) const = 0;
    // A hint that these frames will be read soon; a source that holds all its
    // frames ignores it.
    virtual void request_audio_frames(std::uint64_t first_frame, std::uint64_t frame_count, bool urgent) const = 0;

protected:
    AudioSampleSource() = default;
    AudioSampleSource(const AudioSampleSource&) = default;
    AudioSampleSource& operator=(const AudioSampleSource&) = default;
};

}  // namespace tovel
