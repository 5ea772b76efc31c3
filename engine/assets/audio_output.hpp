#pragma once

// The voices the runtime plays and how they reach the producer thread: the
// main thread (state mutex held) creates, updates and retires voices and
// publishes the live ones to a three-slot snapshot ring; the producer pins
// the current slot with a reader count, mixes it and pushes the block to the
// audio device. Voice parameters cross threads through individual atomics.

#include "engine/assets/audio_mix.hpp"
#include "engine/render/state/runtime_app_state.hpp"

#include <array>
#include <atomic>
#include <condition_variable>
#include <cstdint>
#include <deque>
#include <map>
#include <memory>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

namespace tovel::runtime {

struct OutputAudioVoice {
    std::uint64_t asset = 0;
    std::uint64_t content_hash = 0;
    AudioPlaybackVoice playback; // producer thread only after creation
    std::atomic<float> gain{1.0f};
    std::atomic<float> left{1.0f};
    std::atomic<float> right{1.0f};
    std::atomic<bool> spatial{false};
    std::atomic<bool> loop{false};
    std::atomic<bool> stop_requested{false};
    std::atomic<bool> alive{true};
};

using OutputAudioVoicePtr = std::shared_ptr<OutputAudioVoice>;

[[nodiscard]] OutputAudioVoicePtr make_output_audio_voice(std::uint64_t asset,
                                                          std::shared_ptr<const AudioSampleSource> source, float gain,
                                                          bool loop, bool spatial, float left, float right);

inline constexpr std::size_t kAudioSnapshotVoiceLimit = 256;
inline constexpr std::size_t kOneShotVoiceLimit = 64;
inline constexpr std::size_t kPendingOneShotLimit = 64;

struct AudioSnapshotSlot {
    std::atomic<std::int32_t> readers{0};
    std::uint8_t output_enabled = 0;
    std::int32_t output_sample_rate = 48000;
    std::int32_t source_count = 0;
    std::int32_t playing_count = 0;
    std::uint64_t voice_count = 0;
    std::array<std::atomic<OutputAudioVoice*>, kAudioSnapshotVoiceLimit> voices{};
    std::vector<OutputAudioVoicePtr> keep_alive;
};

struct AudioOutputState {
    bool output_enabled = false;
    std::uint32_t output_sample_rate = 48000;
    std::uint32_t audio_source_count = 0;
    std::uint32_t playing_source_count = 0;
    std::map<std::uint64_t, OutputAudioVoicePtr> voices_by_entity;
    std::deque<OutputAudioVoicePtr> one_shot_voices;
    std::map<std::string, OutputAudioVoicePtr> loop_voices;
    std::vector<OutputAudioVoicePtr> retiring_voices;
    std::array<AudioSnapshotSlot, 3> slots;
    std::atomic<std::uint32_t> current_slot{0};
    std::uint64_t voices_left_out = 0; // diagnostics: voices that did not fit a snapshot
};

// The renderer's audio output.
[[nodiscard]] AudioOutputState& audio_output();

// Requests the stop (3 ms fade in the producer) and moves the voice to the
// retiring list.
void retire_audio_voice(AudioOutputState& state, OutputAudioVoicePtr voice);

// Keeps `voice` when it plays the same asset from the same source (its
// published parameters are updated), else retires it and makes a new one.
void update_output_audio_voice(AudioOutputState& state, OutputAudioVoicePtr& voice, std::uint64_t asset,
                               const std::shared_ptr<const AudioSampleSource>& source, float gain, bool loop,
                               bool spatial, float left, float right);

// Queues a one-shot waiting for its source; beyond 64 waiting the request is
// dropped (false), so a script asking every frame for a sound that never
// loads cannot grow the queue without bound.
bool queue_one_shot_sound(std::vector<OneShotSound>& queue, OneShotSound sound);

// Starts a one-shot; at most 64 play at once, the oldest retiring first.
void start_one_shot_voice(AudioOutputState& state, OutputAudioVoicePtr voice);

// Publishes the live voices (entity voices, one-shots, loops, retiring) to a
// free slot; voices beyond 256 are retired, and retiring ones left out dropped,
// so nothing outlives the producer's sight.
void publish_audio_output_snapshot(AudioOutputState& state);
// Drops every voice at once, disables output and publishes.
void clear_audio_output(AudioOutputState& state);
// Fades every voice out when output is enabled, else drops them; publishes.
void retire_audio_output(AudioOutputState& state);

// The producer thread over varev audio. `start` does nothing when the device
// is not valid.
class AudioProducer {
public:
    explicit AudioProducer(AudioOutputState& state) : state_(state) {}
    ~AudioProducer() { stop(); }
    bool start();
    void stop();
    [[nodiscard]] bool running() const { return thread_.joinable(); }
    // Blocks until `done` holds, re-checked after every pushed block.
    template <typename Done>
    void wait_until(Done done) {
        std::unique_lock lock(mutex_);
        condition_.wait(lock, [&] { return done() || stop_.load(); });
    }
    [[nodiscard]] std::uint64_t frames_pushed() const { return frames_pushed_.load(); }

    // One block mixed from the current snapshot into `out` (frames x channels);
    // returns whether reads were allowed. The producer's body calls it.
    // `voices_out`, when given, receives how many voices the snapshot held.
    static bool mix_snapshot_block(AudioOutputState& state, std::vector<float>& out, int channels, int sample_rate,
                                   std::uint64_t* voices_out = nullptr);

private:
    void run();
    AudioOutputState& state_;
    std::thread thread_;
    std::atomic<bool> stop_{false};
    std::atomic<std::uint64_t> frames_pushed_{0};
    std::mutex mutex_;
    std::condition_variable condition_;
};

} // namespace tovel::runtime
