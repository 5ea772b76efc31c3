#include "engine/assets/audio_output.hpp"

#include "engine/assets/streaming_ogg_opus_source.hpp"
#include "libs/varev/audio.h"

#include <algorithm>
#include <chrono>

namespace tovel::runtime {

OutputAudioVoicePtr make_output_audio_voice(std::uint64_t asset, std::shared_ptr<const AudioSampleSource> source,
                                            float gain, bool loop, bool spatial, float left, float right) {
    auto voice = std::make_shared<OutputAudioVoice>();
    voice->asset = asset;
    voice->playback.source = std::move(source);
    voice->playback.target_gain = gain;
    voice->playback.target_left = left;
    voice->playback.target_right = right;
    voice->playback.loop = loop;
    voice->playback.spatial = spatial;
    voice->gain.store(gain);
    voice->left.store(left);
    voice->right.store(right);
    voice->spatial.store(spatial);
    voice->loop.store(loop);
    return voice;
}

AudioOutputState& audio_output() {
    static AudioOutputState state;
    return state;
}

void retire_audio_voice(AudioOutputState& state, OutputAudioVoicePtr voice) {
    if (!voice) return;
    voice->stop_requested.store(true);
    state.retiring_voices.push_back(std::move(voice));
}

void update_output_audio_voice(AudioOutputState& state, OutputAudioVoicePtr& voice, std::uint64_t asset,
                               const std::shared_ptr<const AudioSampleSource>& source, float gain, bool loop,
                               bool spatial, float left, float right) {
    if (voice && voice->asset == asset && voice->playback.source == source) {
        voice->gain.store(gain);
        voice->loop.store(loop);
        voice->spatial.store(spatial);
        voice->left.store(left);
        voice->right.store(right);
        return;
    }
    retire_audio_voice(state, std::move(voice));
    voice = make_output_audio_voice(asset, source, gain, loop, spatial, left, right);
}

bool queue_one_shot_sound(std::vector<OneShotSound>& queue, OneShotSound sound) {
    if (queue.size() >= kPendingOneShotLimit) return false;
    queue.push_back(sound);
    return true;
}

void start_one_shot_voice(AudioOutputState& state, OutputAudioVoicePtr voice) {
    while (state.one_shot_voices.size() >= kOneShotVoiceLimit) {
        retire_audio_voice(state, std::move(state.one_shot_voices.front()));
        state.one_shot_voices.pop_front();
    }
    state.one_shot_voices.push_back(std::move(voice));
}

void publish_audio_output_snapshot(AudioOutputState& state) {
    const std::uint32_t current = state.current_slot.load(std::memory_order_acquire);
    AudioSnapshotSlot* slot = nullptr;
    std::uint32_t chosen = 0;
    for (const std::uint32_t candidate : {(current + 1) % 3, (current + 2) % 3}) {
        if (candidate != current && state.slots[candidate].readers.load(std::memory_order_acquire) == 0) {
            slot = &state.slots[candidate];
            chosen = candidate;
            break;
        }
    }
    if (slot == nullptr) return;
    for (auto& pointer : slot->voices) pointer.store(nullptr, std::memory_order_relaxed);
    slot->keep_alive.clear();
    slot->output_enabled = state.output_enabled ? 1 : 0;
    slot->output_sample_rate = static_cast<std::int32_t>(state.output_sample_rate);
    slot->source_count = static_cast<std::int32_t>(state.audio_source_count);
    slot->playing_count = static_cast<std::int32_t>(state.playing_source_count);

    std::vector<OutputAudioVoicePtr> overflow;
    auto offer = [&](const OutputAudioVoicePtr& voice) {
        if (!voice || !voice->alive.load()) return true;
        if (slot->keep_alive.size() >= kAudioSnapshotVoiceLimit) return false;
        slot->voices[slot->keep_alive.size()].store(voice.get(), std::memory_order_relaxed);
        slot->keep_alive.push_back(voice);
        return true;
    };
    // A voice the producer never sees would never end: retire what does not fit.
    for (auto it = state.voices_by_entity.begin(); it != state.voices_by_entity.end();) {
        if (offer(it->second)) {
            ++it;
        } else {
            overflow.push_back(std::move(it->second));
            it = state.voices_by_entity.erase(it);
        }
    }
    for (auto it = state.one_shot_voices.begin(); it != state.one_shot_voices.end();) {
        if (offer(*it)) {
            ++it;
        } else {
            overflow.push_back(std::move(*it));
            it = state.one_shot_voices.erase(it);
        }
    }
    for (auto it = state.loop_voices.begin(); it != state.loop_voices.end();) {
        if (offer(it->second)) {
            ++it;
        } else {
            overflow.push_back(std::move(it->second));
            it = state.loop_voices.erase(it);
        }
    }
    std::erase_if(state.retiring_voices, [&](const OutputAudioVoicePtr& voice) {
        if (offer(voice)) return false;
        voice->alive.store(false);
        return true;
    });
    state.voices_left_out += overflow.size();
    for (auto& voice : overflow) retire_audio_voice(state, std::move(voice));
    slot->voice_count = slot->keep_alive.size();
    state.current_slot.store(chosen, std::memory_order_release);
}

void clear_audio_output(AudioOutputState& state) {
    state.voices_by_entity.clear();
    state.one_shot_voices.clear();
    state.loop_voices.clear();
    state.retiring_voices.clear();
    state.output_enabled = false;
    state.audio_source_count = 0;
    state.playing_source_count = 0;
    publish_audio_output_snapshot(state);
}

void retire_audio_output(AudioOutputState& state) {
    if (state.output_enabled) {
        for (auto& [entity, voice] : state.voices_by_entity) retire_audio_voice(state, std::move(voice));
        for (auto& voice : state.one_shot_voices) retire_audio_voice(state, std::move(voice));
        for (auto& [key, voice] : state.loop_voices) retire_audio_voice(state, std::move(voice));
    } else {
        state.retiring_voices.clear();
    }
    state.voices_by_entity.clear();
    state.one_shot_voices.clear();
    state.loop_voices.clear();
    state.audio_source_count = 0;
    state.playing_source_count = 0;
    publish_audio_output_snapshot(state);
}

bool AudioProducer::mix_snapshot_block(AudioOutputState& state, std::vector<float>& out, int channels,
                                       int sample_rate, std::uint64_t* voices_out) {
    std::fill(out.begin(), out.end(), 0.0f);
    if (voices_out != nullptr) *voices_out = 0;
    AudioSnapshotSlot* pinned = nullptr;
    for (int attempt = 0; attempt < 3 && pinned == nullptr; ++attempt) {
        AudioSnapshotSlot& slot = state.slots[state.current_slot.load(std::memory_order_acquire)];
        slot.readers.fetch_add(1, std::memory_order_acq_rel);
        if (&state.slots[state.current_slot.load(std::memory_order_acquire)] == &slot) {
            pinned = &slot;
        } else {
            slot.readers.fetch_sub(1, std::memory_order_acq_rel);
        }
    }
    if (pinned == nullptr) return true;
    if (voices_out != nullptr) *voices_out = pinned->voice_count;
    const bool allowed = begin_streaming_audio_realtime_read();
    std::uint64_t underruns = 0;
    std::uint64_t start_underruns = 0;
    std::uint64_t seam_underruns = 0;
    if (pinned->output_enabled != 0 && allowed) {
        for (std::uint64_t i = 0; i < pinned->voice_count; ++i) {
            OutputAudioVoice* voice = pinned->voices[i].load(std::memory_order_relaxed);
            if (voice == nullptr || !voice->alive.load()) continue;
            AudioPlaybackVoice& playback = voice->playback;
            playback.target_gain = voice->gain.load();
            playback.target_left = voice->left.load();
            playback.target_right = voice->right.load();
            playback.spatial = voice->spatial.load();
            playback.loop = voice->loop.load();
            if (voice->stop_requested.load() && !playback.stopping) stop_audio_voice_smoothly(playback);
            const AudioVoiceMixResult result = mix_audio_voice(out, channels, sample_rate, playback);
            underruns += result.underrun_frames;
            start_underruns += result.start_underrun_frames;
            seam_underruns += result.loop_seam_underrun_frames;
            if (!result.keep_playing) voice->alive.store(false);
        }
        finalize_audio_mix(out);
    }
    record_streaming_audio_mix_metrics(underruns, start_underruns, seam_underruns,
                                       pinned->voice_count > 0 && pinned->output_enabled != 0 && !allowed);
    end_streaming_audio_realtime_read();
    pinned->readers.fetch_sub(1, std::memory_order_acq_rel);
    return allowed;
}

bool AudioProducer::start() {
    if (thread_.joinable() || !saudio_isvalid()) return false;
    stop_.store(false);
    thread_ = std::thread([this] { run(); });
    return true;
}

void AudioProducer::stop() {
    stop_.store(true, std::memory_order_release);
    {
        // Taken once so a producer between its stop check and its wait
        // cannot miss the wake-up below.
        std::lock_guard lock(mutex_);
    }
    condition_.notify_all();
    if (thread_.joinable()) thread_.join();
}

void AudioProducer::run() {
    const int channels = std::max(1, saudio_channels());
    const int sample_rate = std::max(1, saudio_sample_rate());
    // While something plays, a full device is looked at again after 1 ms, so
    // parameter changes and new voices reach it at once. With no voice at all
    // the queue holds only silence, longer than a quarter of the device
    // buffer; waking every millisecond to top it up kept an idle editor busy.
    const auto silent_wait = std::chrono::microseconds(
        std::max<std::int64_t>(1000, std::int64_t{saudio_buffer_frames()} * 250000 / sample_rate));
    std::vector<float> block;
    std::uint64_t voices = 0;
    while (!stop_.load(std::memory_order_acquire)) {
        const int expected = saudio_expect();
        int pushed = 0;
        if (expected >= 1) {
            const int frames = std::min(expected, 1024);
            block.assign(static_cast<std::size_t>(frames) * static_cast<std::size_t>(channels), 0.0f);
            mix_snapshot_block(state_, block, channels, sample_rate, &voices);
            pushed = saudio_push(block.data(), frames);
            frames_pushed_.fetch_add(static_cast<std::uint64_t>(std::max(pushed, 0)));
            {
                std::lock_guard lock(mutex_);
            }
            condition_.notify_all();
        }
        if (pushed < 1) {
            if (voices == 0 && expected < 1) {
                std::unique_lock lock(mutex_);
                condition_.wait_for(lock, silent_wait, [&] { return stop_.load(std::memory_order_acquire); });
            } else {
                std::this_thread::sleep_for(std::chrono::milliseconds(1));
            }
        }
    }
}

} // namespace tovel::runtime
