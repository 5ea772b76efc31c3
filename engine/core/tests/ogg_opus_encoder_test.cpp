/*
 * Exercises the Ogg Opus encoder with generated sine clips: which input it refuses, how it
 * accounts for look-ahead and padding, and what survives decoding. Failures are reported through
 * an error string and an empty result rather than an exception, so encode_error folds both
 * outcomes into one comparable string. Lengths are built around 960 frames, which is one 20 ms
 * packet at 48 kHz.
 */
#include "engine/core/audio/ogg_opus_encoder.hpp"

#include "engine/core/tests/ogg_opus_test_support.hpp"

#include <gtest/gtest.h>

#include <limits>

namespace tovel {
namespace {

std::string encode_error(const DecodedAudioClip& clip, const OggOpusEncodeSettings& settings,
                         std::stop_token stop = {}) {
    std::string error;
    OggOpusInfo info;
    // A marker value that must survive a failed call, showing that the info is written only on
    // success.
    info.vendor = "untouched";
    const auto bytes = encode_ogg_opus(clip, settings, &info, &error, stop);
    EXPECT_EQ(info.vendor, bytes.empty() ? "untouched" : "Vorn Engine Opus 1.5.2");
    // Success gets its own text, so a failure that left the error empty cannot pass for it.
    return bytes.empty() ? error : "(ok)";
}

TEST(OggOpusEncoder, RefusesInputTheReaderCannotRepresent) {
    const std::string bad_input = "Opus input must be non-empty 48 kHz mono/stereo with 20 ms packets";
    auto clip_44k = test::sine_clip(960, 1);
    clip_44k.sample_rate = 44100;
    auto three_channels = test::sine_clip(960, 1);
    three_channels.channels = 3;
    // 2880 samples make 960 whole frames of three channels, so only the channel count is at fault.
    three_channels.samples.resize(960 * 3);
    auto odd_stereo = test::sine_clip(960, 2);
    // Leaves 1919 samples, which cannot be split into left and right pairs.
    odd_stereo.samples.pop_back();
    DecodedAudioClip empty;
    empty.channels = 1;
    OggOpusEncodeSettings half_packets;
    half_packets.frame_size = 480;
    OggOpusEncodeSettings too_complex;
    too_complex.complexity = 11;
    auto loop = [](std::uint64_t start, std::uint64_t end) {
        OggOpusEncodeSettings s;
        s.has_loop = true;
        s.loop_start_frame = start;
        s.loop_end_frame = end;
        return s;
    };
    const auto mono = test::sine_clip(960, 1);
    struct Case {
        const char* what;
        // Holds a reference, so the clips above must outlive the table.
        const DecodedAudioClip& clip;
        OggOpusEncodeSettings settings;
        std::string error;
    };
    const Case cases[] = {
        {"44.1 kHz", clip_44k, {}, bad_input},
        {"three channels", three_channels, {}, bad_input},
        {"odd stereo", odd_stereo, {}, bad_input},
        {"no samples", empty, {}, bad_input},
        {"480-frame packets", mono, half_packets, bad_input},
        {"complexity 11", mono, too_complex, bad_input},
        {"empty loop", mono, loop(100, 100), "invalid audio loop range"},
        {"loop past the end", mono, loop(0, 961), "invalid audio loop range"},
        {"loop to the end", mono, loop(0, 960), "(ok)"},
    };
    // The loop end is exclusive: 960 is accepted for a 960-frame clip, 961 is not, and a loop
    // whose start equals its end is empty.
    for (const auto& c : cases) EXPECT_EQ(encode_error(c.clip, c.settings), c.error) << c.what;
}

TEST(OggOpusEncoder, ExactlyOnePacketOfSound) {
    OggOpusInfo info;
    std::string error;
    const auto bytes = encode_ogg_opus(test::sine_clip(960, 1), {}, &info, &error);
    ASSERT_FALSE(bytes.empty()) << error;
    // The look-ahead pushes the sound into a second packet.
    const std::uint32_t lookahead = info.pre_skip_frames;
    ASSERT_GT(lookahead, 0u);
    // Below one packet, the look-ahead adds exactly one packet. With a look-ahead of 312, for
    // example, the sound ends at 1272 of the 1920 coded frames and 648 are trimmed.
    ASSERT_LT(lookahead, 960u);
    EXPECT_EQ(info.frame_count, 960u);
    EXPECT_EQ(info.final_granule_position, 960u + lookahead);
    EXPECT_EQ(info.end_trim_frames, 2 * 960 - (960 + lookahead));
    EXPECT_EQ(info.target_bitrate, 64000u);
    EXPECT_TRUE(info.vbr);
    EXPECT_GT(info.measured_bitrate, 0u);
    EXPECT_TRUE(is_ogg_opus(bytes));
}

TEST(OggOpusEncoder, LoopPointsAndPagingSurviveDecoding) {
    OggOpusEncodeSettings settings;
    settings.has_loop = true;
    settings.loop_start_frame = 4800;
    settings.loop_end_frame = 40000;
    settings.vbr = false;
    settings.bitrate_per_channel = 32000;
    OggOpusInfo info;
    std::string error;
    const auto bytes = encode_ogg_opus(test::sine_clip(40000, 2), settings, &info, &error);
    ASSERT_FALSE(bytes.empty()) << error;
    EXPECT_FALSE(info.vbr);
    // The setting is per channel, so stereo at 32000 gives 64000.
    EXPECT_EQ(info.target_bitrate, 64000u);
    EXPECT_TRUE(info.has_loop);
    // Pages end after every fourth packet: 80 ms of granule each.
    for (std::size_t p = 2; p + 1 < info.page_index.size(); ++p) {
        // Four packets of 960 frames make 3840. The check skips the first two pages, which carry
        // the Opus headers, and the last page, which ends where the sound does: 40000 frames are
        // not a whole number of packets.
        EXPECT_EQ(info.page_index[p].granule_position % 3840, 0u) << p;
    }
    OggOpusInfo decoded_info;
    const auto clip = decode_ogg_opus(bytes, &decoded_info, &error);
    ASSERT_NE(clip, nullptr) << error;
    // An exact length means that neither the look-ahead nor the padding of the last packet leaks
    // into the decoded clip.
    EXPECT_EQ(clip->audio_frame_count(), 40000u);
    EXPECT_TRUE(clip->audio_has_loop());
    EXPECT_EQ(clip->audio_loop_start_frame(), 4800u);
    EXPECT_EQ(clip->audio_loop_end_frame(), 40000u);
}

TEST(OggOpusEncoder, SamplesAreLimitedBeforeEncoding) {
    auto loud = test::sine_clip(1920, 1);
    auto limited = loud;
    loud.samples[10] = 1.5f;
    // The second clip holds by hand what limiting should produce: 1.5 becomes 1, -2 becomes -1 and
    // NaN becomes 0.
    limited.samples[10] = 1.0f;
    loud.samples[500] = -2.0f;
    limited.samples[500] = -1.0f;
    loud.samples[900] = std::numeric_limits<float>::quiet_NaN();
    limited.samples[900] = 0.0f;
    std::string error;
    const auto a = encode_ogg_opus(loud, {}, nullptr, &error);
    const auto b = encode_ogg_opus(limited, {}, nullptr, &error);
    ASSERT_FALSE(a.empty()) << error;
    // Compares whole files, so the encoder must also give identical bytes for identical samples.
    EXPECT_EQ(a, b);
}

TEST(OggOpusEncoder, StopsWhenAsked) {
    std::stop_source stop;
    // Stopping is requested before the call, so the result does not depend on timing.
    stop.request_stop();
    EXPECT_EQ(encode_error(test::sine_clip(4800, 1), {}, stop.get_token()), "cancelled");
}

}  // namespace
}  // namespace tovel
