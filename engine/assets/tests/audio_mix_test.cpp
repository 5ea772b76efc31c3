/*
 * Checks the mixing maths on small blocks: distance gain and panning, the final limiter, and the
 * mixing of one voice with its fades, underruns and loop seam. The voice tests set up an
 * AudioPlaybackVoice, mix it into an interleaved buffer and compare single samples as well as the
 * position and gain the call leaves in the voice. Most clips hold a constant 1.0, so an output
 * sample directly shows the gain applied to it. Sample indices are written as channels * frame +
 * channel.
 */
#include "engine/assets/audio_mix.hpp"
#include "engine/core/audio/decoded_audio_clip.hpp"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <memory>
#include <vector>

namespace tovel::runtime {
namespace {

constexpr float kNaN = std::numeric_limits<float>::quiet_NaN();
constexpr float kInf = std::numeric_limits<float>::infinity();

std::shared_ptr<DecodedAudioClip> constant_clip(std::uint64_t frames, int channels, float value) {
    auto clip = std::make_shared<DecodedAudioClip>();
    clip->channels = channels;
    clip->samples.assign(frames * static_cast<std::uint64_t>(channels), value);
    return clip;
}

// A clip whose frames from `first_missing` on are not there yet.
class PartialSource final : public AudioSampleSource {
public:
    // Frames below `first_missing` read as 1.0 and later ones report a miss. Requests are ignored,
    // so more data arrives only when a test raises `first_missing_`.
    PartialSource(std::uint64_t frames, std::uint64_t first_missing) : frames_(frames), first_missing_(first_missing) {}
    std::uint32_t audio_sample_rate() const override { return 48000; }
    std::uint32_t audio_channels() const override { return 1; }
    std::uint64_t audio_frame_count() const override { return frames_; }
    bool audio_has_loop() const override { return false; }
    std::uint64_t audio_loop_start_frame() const override { return 0; }
    std::uint64_t audio_loop_end_frame() const override { return 0; }
    bool audio_sample_at(std::uint64_t frame, int, float& out) const override {
        out = 0.0f;
        if (frame >= first_missing_ || frame >= frames_) return false;
        out = 1.0f;
        return true;
    }
    void request_audio_frames(std::uint64_t, std::uint64_t, bool) const override {}
    std::uint64_t frames_;
    std::uint64_t first_missing_;
};

TEST(AudioSpatialMix, DistanceAndPanTable) {
    struct Case {
        const char* name;
        float source[3];
        float min_distance;
        float max_distance;
        // Compared within 0.01. At distance 2 in a range of 1 to 11 a straight line would give
        // 0.9, so the expected 0.98 demands a curve that falls slowly near the minimum distance.
        float gain;
        // The centred value 0.70710678 is the square root of 0.5, so left² + right² stays 1 as it
        // does at full left or right. A source at the listener has no direction and counts as
        // centred.
        float left;
        float right;
    };
    const float listener[3] = {0, 0, 0};
    const float right_axis[3] = {1, 0, 0};
    const Case cases[] = {
        {"at minimum distance", {0, 0, -1}, 1, 11, 1.0f, 0.70710678f, 0.70710678f},
        {"at maximum distance", {0, 0, -11}, 1, 11, 0.0f, 0.70710678f, 0.70710678f},
        {"halfway", {0, 0, -6}, 1, 11, 0.5f, 0.70710678f, 0.70710678f},
        {"full right", {2, 0, 0}, 1, 11, 0.98f, 0.0f, 1.0f},
        {"full left", {-2, 0, 0}, 1, 11, 0.98f, 1.0f, 0.0f},
        {"at the listener", {0, 0, 0}, 1, 11, 1.0f, 0.70710678f, 0.70710678f},
        {"non-finite distances fall back to 1 and 50", {0, 0, -25.5f}, kNaN, kInf, 0.5f, 0.70710678f, 0.70710678f},
        {"NaN position is silent and centred", {kNaN, 0, 0}, 1, 11, 0.0f, 0.70710678f, 0.70710678f},
        {"infinite position is silent and centred", {0, kInf, 0}, 1, 11, 0.0f, 0.70710678f, 0.70710678f},
    };
    for (const Case& c : cases) {
        const AudioSpatialMix mix = calculate_audio_spatial_mix(c.source, listener, right_axis, c.min_distance,
                                                                c.max_distance);
        EXPECT_NEAR(mix.distance_gain, c.gain, 0.01f) << c.name;
        EXPECT_NEAR(mix.left, c.left, 1e-5f) << c.name;
        EXPECT_NEAR(mix.right, c.right, 1e-5f) << c.name;
    }
}

// Samples up to 0.98 pass unchanged, louder ones are squeezed below full scale with their sign and
// order kept, and non-finite ones become 0.
TEST(AudioMixLimiter, SampleTable) {
    std::vector<float> block = {0.5f, -0.5f, 1.5f, -1.5f, kNaN, kInf, 0.98f, 100.0f};
    const AudioMixPeaks peaks = finalize_audio_mix(block);
    EXPECT_EQ(block[0], 0.5f);
    EXPECT_EQ(block[1], -0.5f);
    EXPECT_GT(block[2], 0.98f);
    EXPECT_LT(block[2], 1.0f);
    EXPECT_EQ(block[3], -block[2]);
    EXPECT_EQ(block[4], 0.0f);
    EXPECT_EQ(block[5], 0.0f);
    EXPECT_EQ(block[6], 0.98f);
    // Allows exactly 1.0, unlike the check for 1.5, because a very loud sample may round up to
    // full scale.
    EXPECT_LE(block[7], 1.0f);
    EXPECT_GT(block[7], block[2]);
    // The infinite sample does not count towards the peak; otherwise it would hide the 100.0.
    EXPECT_EQ(peaks.peak_before, 100.0f);
    EXPECT_EQ(peaks.peak_after, block[7]);
}

TEST(AudioVoiceMix, FadesInOverThreeMillisecondsThenPlaysAtGain) {
    AudioPlaybackVoice voice;
    voice.source = constant_clip(48000, 1, 1.0f);
    voice.target_gain = 0.5f;
    std::vector<float> out(2 * 1024, 0.0f);
    const AudioVoiceMixResult result = mix_audio_voice(out, 2, 48000, voice);
    EXPECT_TRUE(result.audible);
    EXPECT_TRUE(result.keep_playing);
    EXPECT_EQ(result.underrun_frames, 0u);
    EXPECT_EQ(out[0], 0.0f); // nothing elapsed yet
    // Three milliseconds at 48 kHz are 144 frames, so frame 72 has half of the target gain: 0.5 *
    // 72 / 144 = 0.25.
    EXPECT_NEAR(out[2 * 72], 0.25f, 0.01f); // halfway through the fade-in
    EXPECT_NEAR(out[2 * 144], 0.5f, 1e-4f);
    EXPECT_NEAR(out[2 * 144 + 1], 0.5f, 1e-4f);
    EXPECT_DOUBLE_EQ(voice.position, 1024.0);
}

TEST(AudioVoiceMix, GainChangesAreSmoothedOverFiveMilliseconds) {
    AudioPlaybackVoice voice;
    voice.source = constant_clip(48000, 1, 1.0f);
    voice.elapsed = 1.0; // past the fade-in
    voice.current_gain = 1.0f;
    voice.target_gain = 0.0f;
    // 240 mono frames are 5 ms at 48 kHz, one time constant of the smoothing. The gain therefore
    // drops from 1 to exp(-1), about 0.37, and does not reach 0 within the block.
    std::vector<float> out(240, 0.0f);
    mix_audio_voice(out, 1, 48000, voice);
    EXPECT_NEAR(voice.current_gain, std::exp(-1.0f), 1e-3f);
    EXPECT_LT(out[239], out[0]);
}

TEST(AudioVoiceMix, StopFadesOutOverThreeMillisecondsAndEnds) {
    AudioPlaybackVoice voice;
    voice.source = constant_clip(48000, 1, 1.0f);
    voice.elapsed = 1.0;
    voice.loop = true;
    stop_audio_voice_smoothly(voice);
    stop_audio_voice_smoothly(voice); // a second request does not restart the fade
    std::vector<float> out(1024, 0.0f);
    const AudioVoiceMixResult result = mix_audio_voice(out, 1, 48000, voice);
    // The 144-frame fade ends inside this 1024-frame block, so the voice finishes in the same call
    // even though it is set to loop.
    EXPECT_FALSE(result.keep_playing);
    EXPECT_NEAR(out[0], 1.0f, 1e-3f);
    EXPECT_NEAR(out[72], 0.5f, 0.02f);
    EXPECT_EQ(out[200], 0.0f);
}

TEST(AudioVoiceMix, NonLoopingVoiceEndsAtTheLastFrame) {
    AudioPlaybackVoice voice;
    voice.source = constant_clip(100, 2, 1.0f);
    std::vector<float> out(2 * 256, 0.0f);
    const AudioVoiceMixResult result = mix_audio_voice(out, 2, 48000, voice);
    // The clip runs out after 100 of the 256 frames; the rest of the block is left untouched and
    // the position stops at the clip's length.
    EXPECT_FALSE(result.keep_playing);
    EXPECT_DOUBLE_EQ(voice.position, 100.0);
    EXPECT_EQ(out[2 * 150], 0.0f);
}

TEST(AudioVoiceMix, MissingSamplesCountUnderrunsWithoutAdvancing) {
    AudioPlaybackVoice voice;
    auto source = std::make_shared<PartialSource>(48000, 500);
    voice.source = source;
    std::vector<float> out(1024, 0.0f);
    const AudioVoiceMixResult first = mix_audio_voice(out, 1, 48000, voice);
    EXPECT_TRUE(first.keep_playing);
    // Frame 499 interpolates towards the missing frame 500.
    EXPECT_EQ(first.underrun_frames, 1024u - 499u);
    // Start underruns count only while a voice has not played anything yet; this one had already
    // played 499 frames.
    EXPECT_EQ(first.start_underrun_frames, 0u);
    EXPECT_DOUBLE_EQ(voice.position, 499.0);
    EXPECT_EQ(out[700], 0.0f);

    AudioPlaybackVoice starving;
    starving.source = std::make_shared<PartialSource>(48000, 0);
    std::vector<float> silent(256, 0.0f);
    const AudioVoiceMixResult second = mix_audio_voice(silent, 1, 48000, starving);
    EXPECT_EQ(second.underrun_frames, 256u);
    EXPECT_EQ(second.start_underrun_frames, 256u);
    EXPECT_DOUBLE_EQ(starving.position, 0.0);
    // Time does not pass for a voice that is still waiting, so its fade-in is not used up in
    // silence and begins with the first real sample.
    EXPECT_DOUBLE_EQ(starving.elapsed, 0.0);

    source->first_missing_ = 48000; // the data arrives: the voice resumes where it waited
    std::vector<float> resumed(64, 0.0f);
    // The voice shares this source object, so it sees the raised limit without being set up again.
    // 64 frames on from 499 gives 563.
    EXPECT_EQ(mix_audio_voice(resumed, 1, 48000, voice).underrun_frames, 0u);
    EXPECT_DOUBLE_EQ(voice.position, 499.0 + 64.0);
}

TEST(AudioVoiceMix, NonFiniteParametersMixSilenceNotNaN) {
    for (float bad : {kNaN, kInf, -kInf}) {
        AudioPlaybackVoice voice;
        voice.source = constant_clip(48000, 1, 1.0f);
        voice.spatial = true;
        voice.target_gain = bad;
        voice.target_left = bad;
        voice.target_right = bad;
        // The buffer starts at 0.25 because mixing adds to what is there. Finding exactly 0.25
        // afterwards shows that the voice added nothing, which a zeroed buffer could not tell
        // apart from an overwrite with silence.
        std::vector<float> out(2 * 512, 0.25f);
        mix_audio_voice(out, 2, 48000, voice);
        for (float sample : out) ASSERT_EQ(sample, 0.25f);
    }
}

TEST(AudioVoiceMix, SpatialVoiceFeedsTheMeanOfLeftAndRightToFurtherChannels) {
    AudioPlaybackVoice voice;
    voice.source = constant_clip(48000, 2, 1.0f);
    voice.elapsed = 1.0;
    voice.spatial = true;
    voice.target_left = 1.0f;
    voice.target_right = 0.5f;
    std::vector<float> out(3 * 16, 0.0f);
    mix_audio_voice(out, 3, 48000, voice);
    EXPECT_NEAR(out[3 * 8 + 0], 1.0f, 1e-5f);
    EXPECT_NEAR(out[3 * 8 + 1], 0.5f, 1e-5f);
    // The third channel gets (1.0 + 0.5) / 2 = 0.75.
    EXPECT_NEAR(out[3 * 8 + 2], 0.75f, 1e-5f);
}

TEST(AudioVoiceMix, LoopWrapsPastTheCrossfadeAndBlendsTheSeam) {
    // A ramp 0..999 makes the seam blend visible: just before the loop end the
    // output moves towards the values at the loop start.
    auto clip = std::make_shared<DecodedAudioClip>();
    clip->channels = 1;
    // Each sample is its frame number / 1000, so an output value tells which frame it was read
    // from.
    for (int i = 0; i < 1000; ++i) clip->samples.push_back(static_cast<float>(i) / 1000.0f);
    clip->has_loop = true;
    clip->loop_start_frame = 100;
    clip->loop_end_frame = 900;
    AudioPlaybackVoice voice;
    voice.source = clip;
    voice.loop = true;
    voice.elapsed = 1.0;
    voice.position = 850.0;
    std::vector<float> out(400, 0.0f);
    const AudioVoiceMixResult result = mix_audio_voice(out, 1, 48000, voice);
    EXPECT_TRUE(result.keep_playing);
    // The crossfade is 240 frames (5 ms at 48 kHz), capped to a quarter of the loop (200).
    // Window 700..900: at 850 the blend is 0.75 towards frame 250.
    EXPECT_NEAR(out[0], 0.85f * 0.25f + 0.25f * 0.75f, 1e-4f);
    // Frame 899 is the last before the seam, with a blend of 199 / 200 = 0.995 towards frame 299.
    // The result, about 0.302, leads into the 0.300 that follows.
    EXPECT_NEAR(out[49], 0.899f * 0.005f + 0.299f * 0.995f, 1e-4f); // seam is continuous
    // After the wrap the voice continues from loop start + crossfade.
    EXPECT_NEAR(out[50], 0.300f, 1e-4f);
    // 50 frames reach the loop end at 900. The wrap goes to 300 rather than 100, since frames 100
    // to 299 were already heard in the blend, and the remaining 350 frames end at 650.
    EXPECT_DOUBLE_EQ(voice.position, 300.0 + 350.0);
}

TEST(AudioVoiceMix, RefusesUnusableBlocks) {
    AudioPlaybackVoice voice;
    voice.source = constant_clip(100, 1, 1.0f);
    std::vector<float> odd(5, 0.0f);
    // Five samples do not divide into stereo frames.
    EXPECT_FALSE(mix_audio_voice(odd, 2, 48000, voice).keep_playing);
    std::vector<float> wide(17, 0.0f);
    // 17 samples make one whole frame here, so it is the channel count itself that is refused.
    EXPECT_FALSE(mix_audio_voice(wide, 17, 48000, voice).keep_playing);
    EXPECT_FALSE(mix_audio_voice(odd, 1, 0, voice).keep_playing);
    AudioPlaybackVoice empty;
    EXPECT_FALSE(mix_audio_voice(odd, 1, 48000, empty).keep_playing);
    // A refused block leaves the voice where it was, so a later valid block still plays from the
    // start.
    EXPECT_DOUBLE_EQ(voice.position, 0.0);
}

} // namespace
} // namespace tovel::runtime
