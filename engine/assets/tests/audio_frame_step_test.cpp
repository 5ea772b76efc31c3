/*
 * Runs the per-frame audio sync against a small world, sound cache and listener, and checks which
 * voices appear, which are kept and which move to the retiring list. Each test fills the state,
 * calls step() and reads what that step left in the output state. Where a voice has to end, the
 * test clears its alive flag itself, and the following step reacts to it.
 */
#include "engine/assets/audio_frame_step.hpp"
#include "engine/core/audio/decoded_audio_clip.hpp"
#include "engine/world/tests/world_test_support.hpp"

#include <gtest/gtest.h>

namespace tovel::runtime {
namespace {

class AudioFrameStepTest : public ::testing::Test {
protected:
    AudioFrameStepTest() {
        sounds_.clock = [] { return std::int64_t{0}; };
        listener_.position = {0, 0, 0};
        listener_.target = {0, 0, -1};
        listener_.up = {0, 1, 0};
        add_sound(StableAssetId{1});
        add_sound(StableAssetId{2});
    }
    // Adds only the record, so the sound has no samples until make_available caches a clip for the
    // same id.
    void add_sound(StableAssetId id) {
        CookedAssetBlob blob;
        blob.asset_id = id;
        blob.kind = AssetKind::sound;
        blob.content_hash = id.value * 100;
        state_.world.assets[id] = blob;
    }
    void make_available(StableAssetId id) {
        auto clip = std::make_shared<DecodedAudioClip>();
        clip->channels = 1;
        clip->samples.assign(4800, 0.5f);
        // The first value repeats the content hash from add_sound, 100 for sound 1, so the cached
        // clip matches the record. A change to one formula needs the same change in the other.
        sounds_.cache[id] = {id.value * 100, clip, 1};
    }
    void add_entity_source(std::uint64_t entity, StableAssetId asset, bool spatial, float x) {
        const StableEntityId id{entity};
        state_.world.entity_registry.set_component(id, test::record_of(test::transform_at(x, 0, 0)));
        AudioSource audio;
        audio.asset_id = asset;
        audio.volume = 0.8f;
        audio.spatial = spatial;
        // With a range of 1 to 11, a source at x = 6 is exactly halfway: (11 - 6) / (11 - 1) =
        // 0.5.
        audio.min_distance = 1.0f;
        audio.max_distance = 11.0f;
        state_.world.entity_registry.set_component(
            id, {component_type_id_of<AudioSource>(), encode_audio_source_payload(audio)});
    }
    void step() { sync_audio_output_locked(state_, sounds_, output_, listener_, true); }

    RuntimeAppState state_;
    SoundResidency sounds_;
    AudioOutputState output_;
    CameraView listener_;
};

TEST_F(AudioFrameStepTest, EntitySourcesBecomeVoicesAndLeaveByFadingOut) {
    make_available(StableAssetId{1});
    add_entity_source(10, StableAssetId{1}, true, 6.0f); // to the right, halfway out
    add_entity_source(11, StableAssetId{2}, false, 0.0f); // still loading
    // The request is swallowed, so sound 2 never arrives and entity 11 stays without a voice.
    state_.callbacks.fetch_sound_artifact = [](std::uint64_t, std::uint64_t, const std::string&) {};
    step();
    EXPECT_TRUE(output_.output_enabled);
    // Both entities are counted as sources, although only one has a clip to play.
    EXPECT_EQ(output_.audio_source_count, 2u);
    ASSERT_EQ(output_.voices_by_entity.size(), 1u);
    const OutputAudioVoicePtr voice = output_.voices_by_entity[10];
    EXPECT_NEAR(voice->gain.load(), 0.8f * 0.5f, 1e-3f);
    // The listener looks down -z with +y up, so +x is its right and a source there leaves the left
    // side silent.
    EXPECT_NEAR(voice->left.load(), 0.0f, 1e-3f);
    EXPECT_NEAR(voice->right.load(), 1.0f, 1e-3f);
    EXPECT_TRUE(voice->spatial.load());
    EXPECT_EQ(output_.slots[output_.current_slot.load()].voice_count, 1u);

    step();
    EXPECT_EQ(output_.voices_by_entity[10], voice); // same asset and source: kept

    state_.world.entity_registry.remove_component(StableEntityId{10}, component_type_id_of<AudioSource>());
    step();
    EXPECT_TRUE(output_.voices_by_entity.empty());
    // The voice leaves the entity map at once but is held in the retiring list, with a stop
    // requested, until it is no longer alive.
    ASSERT_EQ(output_.retiring_voices.size(), 1u);
    EXPECT_TRUE(voice->stop_requested.load());
    voice->alive.store(false); // the producer finished the fade
    step();
    EXPECT_TRUE(output_.retiring_voices.empty());
}

TEST_F(AudioFrameStepTest, OneShotsWaitForTheirSourceAndLoopsFollowTheirKeys) {
    state_.callbacks.fetch_sound_artifact = [](std::uint64_t, std::uint64_t, const std::string&) {};
    state_.one_shot_sounds.push_back({StableAssetId{1}, 0.5f});
    state_.script_sound_channels["wind"] = {StableAssetId{2}, 0.3f};
    step();
    // A one-shot whose sound is not cached yet stays queued for a later step instead of being
    // dropped.
    EXPECT_EQ(state_.one_shot_sounds.size(), 1u);
    EXPECT_TRUE(output_.one_shot_voices.empty());
    EXPECT_TRUE(output_.loop_voices.empty());

    make_available(StableAssetId{1});
    make_available(StableAssetId{2});
    step();
    EXPECT_TRUE(state_.one_shot_sounds.empty());
    ASSERT_EQ(output_.one_shot_voices.size(), 1u);
    ASSERT_EQ(output_.loop_voices.count("wind"), 1u);
    EXPECT_TRUE(output_.loop_voices["wind"]->loop.load());
    EXPECT_NEAR(output_.loop_voices["wind"]->gain.load(), 0.3f, 1e-6f);

    state_.script_sound_channels.clear();
    step();
    EXPECT_TRUE(output_.loop_voices.empty());
    EXPECT_EQ(output_.retiring_voices.size(), 1u);

    // step() still passes true as its last argument, so the stopped simulation alone turns the
    // output off.
    state_.simulation_playing = false;
    step();
    EXPECT_FALSE(output_.output_enabled);
}

TEST_F(AudioFrameStepTest, FinishedOneShotsDoNotCountAgainstTheVoiceLimit) {
    // 64 one-shots were started; all but the oldest have ended since the last
    // frame. A new one must not retire the oldest, which is still playing.
    make_available(StableAssetId{1});
    for (std::size_t i = 0; i < kOneShotVoiceLimit; ++i) state_.one_shot_sounds.push_back({StableAssetId{1}, 0.5f});
    step();
    ASSERT_EQ(output_.one_shot_voices.size(), kOneShotVoiceLimit);
    const OutputAudioVoicePtr oldest = output_.one_shot_voices.front();
    // Starts at 1 so that the oldest voice, at index 0, stays alive.
    for (std::size_t i = 1; i < kOneShotVoiceLimit; ++i) output_.one_shot_voices[i]->alive.store(false);

    state_.one_shot_sounds.push_back({StableAssetId{1}, 0.5f});
    step();
    EXPECT_FALSE(oldest->stop_requested.load());
    // 64 voices less the 63 finished ones, plus the new one, leaves 2. Finished voices must be
    // removed before the limit is applied, or the oldest would be retired to make room.
    ASSERT_EQ(output_.one_shot_voices.size(), 2u);
    EXPECT_EQ(output_.one_shot_voices.front(), oldest);
    EXPECT_TRUE(output_.retiring_voices.empty());
}

} // namespace
} // namespace tovel::runtime
