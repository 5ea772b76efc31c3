/*
 * Exercises the life of an audio voice, from being put in the shared output state to being
 * dropped. Publishing makes a snapshot of the state's voices current in one of its slots, and
 * mixing reads that snapshot. A voice that has to go moves to the retiring list with its stop flag
 * set, and its alive flag falls once it is finished or dropped. Most tests publish and mix by hand
 * on the test thread; the last one lets a producer feed a real or dummy device.
 */
#include "engine/assets/audio_output.hpp"
#include "engine/core/audio/decoded_audio_clip.hpp"
#include "libs/varev/audio.h"

#include <gtest/gtest.h>

namespace tovel::runtime {
namespace {

// A constant 0.5 signal gives mixed output a known level, and with one channel the sample count
// equals the frame count.
std::shared_ptr<DecodedAudioClip> clip(std::uint64_t frames) {
    auto c = std::make_shared<DecodedAudioClip>();
    c->channels = 1;
    c->samples.assign(frames, 0.5f);
    return c;
}

OutputAudioVoicePtr voice_over(std::shared_ptr<const AudioSampleSource> source) {
    return make_output_audio_voice(1, std::move(source), 1.0f, false, false, 1.0f, 1.0f);
}

// The slot index is read at the time of the call, so call this again after each publish instead of
// keeping the reference.
const AudioSnapshotSlot& current(const AudioOutputState& state) { return state.slots[state.current_slot.load()]; }

TEST(AudioOutput, SnapshotHoldsAtMost256VoicesAndRetiresTheRest) {
    AudioOutputState state;
    state.output_enabled = true;
    const auto source = clip(100);
    for (std::uint64_t e = 0; e < 300; ++e) state.voices_by_entity[e] = voice_over(source);
    publish_audio_output_snapshot(state);
    EXPECT_EQ(current(state).voice_count, 256u);
    EXPECT_EQ(state.voices_by_entity.size(), 256u);
    ASSERT_EQ(state.retiring_voices.size(), 44u);
    for (const auto& voice : state.retiring_voices) EXPECT_TRUE(voice->stop_requested.load());
    // Copying the pointers keeps the 44 voices reachable after the second publish has emptied the
    // list.
    const auto left_out = state.retiring_voices;
    publish_audio_output_snapshot(state); // still no room: the retiring ones are dropped
    EXPECT_TRUE(state.retiring_voices.empty());
    for (const auto& voice : left_out) EXPECT_FALSE(voice->alive.load());
    EXPECT_EQ(current(state).voice_count, 256u);
}

TEST(AudioOutput, OneShotsAndWaitingRequestsAreBounded) {
    AudioOutputState state;
    const auto source = clip(100);
    std::vector<OutputAudioVoicePtr> started;
    for (int i = 0; i < 65; ++i) {
        started.push_back(voice_over(source));
        start_one_shot_voice(state, started.back());
    }
    EXPECT_EQ(state.one_shot_voices.size(), 64u);
    ASSERT_EQ(state.retiring_voices.size(), 1u);
    EXPECT_EQ(state.retiring_voices[0], started[0]); // the oldest goes
    EXPECT_TRUE(started[0]->stop_requested.load());

    std::vector<OneShotSound> queue;
    int accepted = 0;
    // The queue refuses requests once it holds 64, so the last 36 return false. Requests for the
    // same asset are not merged, or the size would stay at 1.
    for (int i = 0; i < 100; ++i) accepted += queue_one_shot_sound(queue, {StableAssetId{7}, 1.0f}) ? 1 : 0;
    EXPECT_EQ(accepted, 64);
    EXPECT_EQ(queue.size(), 64u);
}

TEST(AudioOutput, UpdateKeepsTheVoiceForTheSameSourceAndReplacesOtherwise) {
    AudioOutputState state;
    const auto first = clip(100);
    OutputAudioVoicePtr voice;
    update_output_audio_voice(state, voice, 5, first, 0.5f, true, false, 1.0f, 1.0f);
    // This raw pointer can still be read at the end of the test because the retiring list then
    // holds the voice.
    const OutputAudioVoice* original = voice.get();
    update_output_audio_voice(state, voice, 5, first, 0.25f, true, true, 0.2f, 0.8f);
    EXPECT_EQ(voice.get(), original);
    EXPECT_EQ(voice->gain.load(), 0.25f);
    EXPECT_TRUE(voice->spatial.load());
    EXPECT_TRUE(state.retiring_voices.empty());
    // The new clip has the same samples but is another object: the source pointer decides whether
    // a voice is kept, not its content.
    update_output_audio_voice(state, voice, 5, clip(100), 0.25f, true, false, 1.0f, 1.0f);
    EXPECT_NE(voice.get(), original);
    ASSERT_EQ(state.retiring_voices.size(), 1u);
    EXPECT_EQ(state.retiring_voices[0].get(), original);
    EXPECT_TRUE(original->stop_requested.load());
}

TEST(AudioOutput, SlotsBeingReadAreNeverRewritten) {
    AudioOutputState state;
    state.output_enabled = true;
    publish_audio_output_snapshot(state);
    const std::uint32_t now = state.current_slot.load();
    // A non-zero reader count marks a slot as in use. With the current slot excluded too,
    // publishing has nowhere to write, so the new voice has to wait. If now is 1, slots 2 and 0
    // are held, and the last publish lands in slot 0.
    state.slots[(now + 1) % 3].readers.store(1);
    state.slots[(now + 2) % 3].readers.store(1);
    state.voices_by_entity[1] = voice_over(clip(10));
    publish_audio_output_snapshot(state);
    EXPECT_EQ(state.current_slot.load(), now);
    EXPECT_EQ(current(state).voice_count, 0u);
    state.slots[(now + 2) % 3].readers.store(0);
    publish_audio_output_snapshot(state);
    EXPECT_EQ(state.current_slot.load(), (now + 2) % 3);
    EXPECT_EQ(current(state).voice_count, 1u);
}

TEST(AudioOutput, MixedBlockFadesOutAStoppedVoiceAndClearsItsAliveFlag) {
    AudioOutputState state;
    state.output_enabled = true;
    auto voice = make_output_audio_voice(1, clip(48000), 1.0f, true, false, 1.0f, 1.0f);
    voice->playback.elapsed = 1.0;
    state.loop_voices["hum"] = voice;
    publish_audio_output_snapshot(state);
    // Room for 256 interleaved stereo frames, so index 2 * n is the first channel of frame n.
    std::vector<float> block(2 * 256);
    AudioProducer::mix_snapshot_block(state, block, 2, 48000);
    EXPECT_NEAR(block[2 * 100], 0.5f, 1e-3f);
    EXPECT_TRUE(voice->alive.load());
    retire_audio_output(state);
    EXPECT_TRUE(voice->stop_requested.load());
    // Retiring only asks the voice to stop; this mix finishes it. The fade must be over by frame
    // 200, about 4.2 ms at 48 kHz.
    AudioProducer::mix_snapshot_block(state, block, 2, 48000);
    EXPECT_FALSE(voice->alive.load());
    EXPECT_EQ(block[2 * 200], 0.0f);
    publish_audio_output_snapshot(state);
    // The main thread drops finished voices from the retiring list.
    std::erase_if(state.retiring_voices, [](const auto& v) { return !v->alive.load(); });
    EXPECT_TRUE(state.retiring_voices.empty());
}

TEST(AudioOutput, ProducerFeedsTheDeviceAndStopsJoined) {
    saudio_desc desc{};
    desc.sample_rate = 48000;
    desc.num_channels = 2;
    desc.buffer_frames = 1024;
    saudio_setup(&desc);
    ASSERT_TRUE(saudio_isvalid()) << "SDL_AUDIODRIVER=dummy gives a device";
    AudioOutputState state;
    state.output_enabled = true;
    // The device may run at another rate than the one asked for, so the state takes the actual
    // one.
    state.output_sample_rate = static_cast<std::uint32_t>(saudio_sample_rate());
    auto voice = voice_over(clip(2400));
    start_one_shot_voice(state, voice);
    publish_audio_output_snapshot(state);
    {
        // The inner scope ends the producer before the device is shut down and before the state it
        // refers to goes away.
        AudioProducer producer(state);
        ASSERT_TRUE(producer.start());
        // Both conditions are needed: the voice can be mixed to its end before its last frames
        // have been pushed to the device.
        producer.wait_until([&] { return !voice->alive.load() && producer.frames_pushed() >= 2400; });
        EXPECT_FALSE(voice->alive.load());
        producer.stop();
        EXPECT_FALSE(producer.running());
    }
    saudio_shutdown();
}

} // namespace
} // namespace tovel::runtime
