/*
 * Checks how Ogg Opus data is recognised, inspected and decoded, with streams from the engine's
 * encoder and streams built packet by packet, where a single field can be wrong. The OggOpusInfo
 * returned by encoding carries the page index that the range and page-slice decodes need, so those
 * tests encode first. Hand-built streams mostly go to inspection and are matched against exact
 * error texts. Two sweeps at the end damage valid bytes and list the messages that may result.
 * Positions count frames at 48 kHz, and granules include the pre-skip while frame numbers do not.
 */
#include "engine/core/audio/ogg_opus.hpp"

#include "engine/core/audio/ogg_opus_encoder.hpp"
#include "engine/core/tests/ogg_opus_test_support.hpp"
#include "engine/core/tests/test_support.hpp"

#include <algorithm>
#include <cmath>
#include <cstring>

namespace tovel {
namespace {

using test::OpusHeadFields;
using test::simple_stream;

// Folds an inspection into one string: "(ok)" on success, the message on failure, or "(untouched)"
// when the call fails without writing a message. `out` is filled after a failure too, so check the
// string before relying on its fields.
std::string inspect_error(const std::vector<std::byte>& bytes, OggOpusInfo* out = nullptr) {
    OggOpusInfo info;
    std::string error = "(untouched)";
    const bool ok = inspect_ogg_opus(bytes, info, &error);
    if (out != nullptr) *out = info;
    return ok ? "(ok)" : error;
}

// Fills `info` along with the bytes, since range and slice decoding need its page index. A failed
// encode is only recorded, because a fatal assertion cannot be used in a function that returns a
// value; the caller then gets an empty vector.
std::vector<std::byte> encoded_sine(std::uint64_t frames, int channels, OggOpusInfo& info,
                                    OggOpusEncodeSettings settings = {}) {
    std::string error;
    auto bytes = encode_ogg_opus(test::sine_clip(frames, channels), settings, &info, &error);
    EXPECT_FALSE(bytes.empty()) << error;
    return bytes;
}

TEST(OggOpus, RecognisesByMagicAndHeadWithin512Bytes) {
    // Everything except the two markers is zero, so the answer can depend only on their positions
    // and the total length. `total` must be at least `at` + 8.
    auto with_head_at = [](std::size_t at, std::size_t total) {
        std::vector<std::byte> bytes(total);
        std::memcpy(bytes.data(), "OggS", 4);
        std::memcpy(bytes.data() + at, "OpusHead", 8);
        return bytes;
    };
    // 504 + 8 = 512 puts the last letter of the head on the last byte of the window; 505 pushes it
    // one byte out.
    EXPECT_TRUE(is_ogg_opus(with_head_at(504, 600)));
    EXPECT_FALSE(is_ogg_opus(with_head_at(505, 600)));
    // An Ogg page header has 27 fixed bytes plus at least one segment size when it carries a
    // packet, so the first packet starts at 28 or later.
    EXPECT_TRUE(is_ogg_opus(with_head_at(28, 36)));
    EXPECT_FALSE(is_ogg_opus(with_head_at(27, 35)));
    auto not_ogg = with_head_at(28, 100);
    not_ogg[0] = std::byte{'o'};
    EXPECT_FALSE(is_ogg_opus(not_ogg));
}

TEST(OggOpus, InspectsWhatTheEncoderWrote) {
    OggOpusInfo info;
    const auto bytes = encoded_sine(960, 1, info);
    EXPECT_TRUE(is_ogg_opus(bytes));
    OggOpusInfo inspected;
    ASSERT_EQ(inspect_error(bytes, &inspected), "(ok)");
    EXPECT_EQ(inspected.channels, 1u);
    EXPECT_EQ(inspected.frame_count, 960u);
    EXPECT_EQ(inspected.pre_skip_frames, info.pre_skip_frames);
    // The granule counts the pre-skip as well as the sound. If the pre-skip were 312, it would be
    // 960 + 312 = 1272, which takes two packets of 960 and leaves 1920 - 1272 = 648 frames to
    // trim.
    EXPECT_EQ(inspected.final_granule_position, 960u + inspected.pre_skip_frames);
    EXPECT_EQ(inspected.packet_duration_frames, 960u);
    EXPECT_EQ(inspected.end_trim_frames, 2 * 960 - inspected.final_granule_position);
    EXPECT_EQ(inspected.ogg_page_count, 3u);  // two header pages, one audio page
    EXPECT_EQ(inspected.vendor, "Vorn Engine Opus 1.5.2");
    EXPECT_EQ(inspected.seek_preroll_frames, 3840u);
    // Entries 0 and 1 are the header pages, so entry 2 is the first audio page. The range and
    // slice tests rely on this.
    ASSERT_EQ(inspected.page_index.size(), 3u);
    EXPECT_EQ(inspected.page_index[0].byte_offset, 0u);
    EXPECT_EQ(inspected.page_index[2].granule_position, inspected.final_granule_position);
    // Measured over the audible 20 ms.
    EXPECT_EQ(inspected.measured_bitrate, bytes.size() * 8000000 / 20000);
}

TEST(OggOpus, HeaderFaults) {
    struct Case {
        const char* what;
        std::vector<std::byte> bytes;
        std::string error;
    };
    // Two packets of 960 frames less a pre-skip of 312 leave 1608 audible frames. A LOOPEND of
    // 1609 is therefore one too many, and a final granule of 312 leaves no sound at all. A granule
    // of 100 ends before the sound begins and gets a different message.
    std::vector<Case> cases = {
        {"version 2", simple_stream({2, 1, 312, 0}, {}, 960, 2), "unsupported OpusHead version, channels, or mapping family"},
        {"3 channels", simple_stream({1, 3, 312, 0}, {}, 960, 2), "unsupported OpusHead version, channels, or mapping family"},
        {"mapping 1", simple_stream({1, 1, 312, 1}, {}, 960, 2), "unsupported OpusHead version, channels, or mapping family"},
        {"no end of stream", simple_stream({}, {}, 960, 2, -1, false), "incomplete Ogg Opus stream"},
        {"granule at pre-skip", simple_stream({}, {}, 960, 2, 312), "invalid Ogg Opus duration or loop range"},
        {"granule below pre-skip", simple_stream({}, {}, 960, 2, 100), "incomplete Ogg Opus stream"},
        {"loop end past the sound", simple_stream({}, {"LOOPSTART=0", "LOOPEND=1609"}, 960, 2),
         "invalid Ogg Opus duration or loop range"},
        {"empty", {}, "empty or oversized Ogg Opus payload"},
    };
    auto short_head = test::opus_head({});
    // A full OpusHead has 19 bytes, so this cuts off only the mapping family.
    short_head.resize(18);
    cases.push_back({"short head", test::ogg_stream({{short_head}, {test::opus_tags({})}}), "missing or truncated OpusHead packet"});
    auto bad_vendor = test::opus_tags({});
    // Byte 8 is the low byte of the vendor length: 4 becomes 255, more than the packet holds.
    bad_vendor[8] = 0xff;
    cases.push_back({"vendor length", test::ogg_stream({{test::opus_head({})}, {bad_vendor}}), "invalid OpusTags vendor length"});
    auto no_count = test::opus_tags({}, "abcd");
    // Without comments the count is the last field, so half of its four bytes remain.
    no_count.resize(no_count.size() - 2);
    cases.push_back({"comment count", test::ogg_stream({{test::opus_head({})}, {no_count}}), "truncated OpusTags comment count"});
    auto many = test::opus_tags({});
    // The marker, the vendor length and the four letters of "test" take 8 + 4 + 4 bytes, which
    // puts the comment count at offset 16, low byte first.
    many[16] = std::uint8_t{0x01};
    many[17] = std::uint8_t{0x10};  // 4097
    cases.push_back({"too many comments", test::ogg_stream({{test::opus_head({})}, {many}}), "excessive OpusTags comment count"});
    cases.push_back({"no tags", test::ogg_stream({{test::opus_head({})}, {test::opus_head({})}}), "missing or truncated OpusTags packet"});
    cases.push_back({"empty audio packet", test::ogg_stream({{test::opus_head({})}, {test::opus_tags({})}, {{}, 960, true}}),
                     "invalid Opus audio packet duration"});
    auto chained = simple_stream({}, {}, 960, 2);
    // Another pair of headers under its own serial number, placed after the first stream has
    // ended.
    const auto second = test::ogg_stream({{test::opus_head({})}, {test::opus_tags({})}}, 99);
    chained.insert(chained.end(), second.begin(), second.end());
    cases.push_back({"chained", chained, "chained Ogg streams are not supported"});
    auto corrupt = simple_stream({}, {}, 960, 2);
    corrupt[corrupt.size() - 3] ^= std::byte{0x40};  // the last page's checksum no longer matches
    cases.push_back({"checksum", corrupt, "Ogg checksum or synchronization failure"});

    // Inspection and whole decoding must report the same message for the same bytes. A failed
    // decode must also leave the caller's info alone, which the vendor text shows.
    for (const auto& c : cases) {
        EXPECT_EQ(inspect_error(c.bytes), c.error) << c.what;
        std::string error;
        OggOpusInfo untouched;
        untouched.vendor = "keep";
        EXPECT_EQ(decode_ogg_opus(c.bytes, &untouched, &error), nullptr) << c.what;
        EXPECT_EQ(error, c.error) << c.what;
        EXPECT_EQ(untouched.vendor, "keep") << c.what;
    }
}

TEST(OggOpus, LoopComments) {
    struct Case {
        std::vector<std::string> comments;
        std::string result;
        bool has_loop = false;
        std::uint64_t start = 0, end = 0;
    };
    // The stream has 1608 audible frames, so the readable loop points are in range. A loop needs
    // its end beyond its start: 5 to 5 is stored but is no loop, nor is a start of 960 with the
    // end left at 0. Keys are case-sensitive, so "loopstart=10" is ignored and the start stays 0.
    // The last value is 2^64, one more than 64 bits can hold.
    const Case cases[] = {
        {{"LOOPSTART=480", "LOOPEND=960"}, "(ok)", true, 480, 960},
        {{"LOOPSTART=5", "LOOPEND=5"}, "(ok)", false, 5, 5},
        {{"loopstart=10", "LOOPEND=960"}, "(ok)", true, 0, 960},
        {{"LOOPEND=100", "LOOPEND=200", "TITLE=x"}, "(ok)", true, 0, 200},  // the later comment wins
        {{"LOOPSTART=00960"}, "(ok)", false, 960, 0},
        // Anything but plain digits makes the header invalid without a message.
        {{"LOOPSTART=+5"}, "(untouched)"},
        {{"LOOPSTART= 5"}, "(untouched)"},
        {{"LOOPSTART=5x"}, "(untouched)"},
        {{"LOOPEND="}, "(untouched)"},
        {{"LOOPEND=18446744073709551616"}, "(untouched)"},
    };
    for (const auto& c : cases) {
        OggOpusInfo info;
        EXPECT_EQ(inspect_error(simple_stream({}, c.comments, 960, 2), &info), c.result) << c.comments[0];
        if (c.result != "(ok)") continue;
        EXPECT_EQ(info.has_loop, c.has_loop) << c.comments[0];
        EXPECT_EQ(info.loop_start_frame, c.start) << c.comments[0];
        EXPECT_EQ(info.loop_end_frame, c.end) << c.comments[0];
    }
    // A comment running past the end of the packet is just as silent.
    auto runaway = test::opus_tags({"TITLE=abc"});
    // "TITLE=abc" is 9 bytes behind a 4-byte length, so 13 from the end is the low byte of that
    // length. It goes from 9 to 127, far past the packet's end.
    runaway[runaway.size() - 13] = 0x7f;
    EXPECT_EQ(inspect_error(test::ogg_stream({{test::opus_head({})}, {runaway}})), "(untouched)");
}

TEST(OggOpus, PacketDurations) {
    OggOpusInfo info;
    ASSERT_EQ(inspect_error(simple_stream({}, {}, 960, 3), &info), "(ok)");
    EXPECT_EQ(info.packet_duration_frames, 960u);
    ASSERT_EQ(inspect_error(simple_stream({}, {}, 480, 3), &info), "(ok)");
    EXPECT_EQ(info.packet_duration_frames, 480u);

    const auto long_packets = test::opus_packets(1, 960, 1);
    const auto short_packets = test::opus_packets(1, 480, 1);
    // A 20 ms packet and then a 10 ms one, so the granules are 960 and 960 + 480 = 1440.
    const auto mixed = test::ogg_stream({{test::opus_head({})},
                                         {test::opus_tags({})},
                                         {long_packets[0], 960},
                                         {short_packets[0], 1440, true}});
    ASSERT_EQ(inspect_error(mixed, &info), "(ok)");
    // Zero means that the packets share no single duration; code that divides by this field must
    // test for it first.
    EXPECT_EQ(info.packet_duration_frames, 0u);
    EXPECT_EQ(info.frame_count, 1440u - 312u);
}

TEST(OggOpus, WholeDecodeHonoursPreSkipAndEndTrim) {
    OggOpusInfo encoded_info;
    const auto clip_in = test::sine_clip(48000, 2);
    std::string error;
    const auto bytes = encode_ogg_opus(clip_in, {}, &encoded_info, &error);
    ASSERT_FALSE(bytes.empty()) << error;
    OggOpusInfo info;
    const auto clip = decode_ogg_opus(bytes, &info, &error);
    ASSERT_NE(clip, nullptr) << error;
    EXPECT_EQ(info.final_granule_position, 48000u + info.pre_skip_frames);
    EXPECT_EQ(clip->audio_frame_count(), 48000u);
    EXPECT_EQ(clip->audio_channels(), 2u);
    EXPECT_EQ(clip->audio_sample_rate(), 48000u);
    EXPECT_EQ(info.measured_bitrate, 0u);  // whole decoding does not measure
    // With the pre-skip dropped, the decoded sine lines up with the input:
    // the error at lag 0 is far below the error one sample off.
    auto error_at_lag = [&](int lag) {
        double sum = 0;
        // f * 2 picks the left sample of each stereo frame, so only that channel is compared.
        // Staying 1000 frames from both ends keeps f + lag inside the clip.
        for (std::size_t f = 1000; f < 47000; ++f) {
            const double d = clip->samples[f * 2] - clip_in.samples[(f + lag) * 2];
            sum += d * d;
        }
        return sum;
    };
    // The factor of 4 asks for a clear minimum at lag 0, which a pre-skip wrong by one frame would
    // move to a neighbour.
    EXPECT_LT(error_at_lag(0) * 4, error_at_lag(1));
    EXPECT_LT(error_at_lag(0) * 4, error_at_lag(-1));
}

TEST(OggOpus, WholeDecodeStopsAtPacketsFarPastTheEnd) {
    // Fifty packets of 960 frames, but the stream claims to end at 1272.
    const auto bytes = simple_stream({}, {}, 960, 50, 1272);
    OggOpusInfo info;
    EXPECT_EQ(inspect_error(bytes, &info), "(ok)");
    // 50 * 960 - 1272 = 46728 frames to trim. Inspection still accepts the stream and only
    // decoding refuses it, so "(ok)" does not promise that a decode will succeed.
    EXPECT_EQ(info.end_trim_frames, 50u * 960u - 1272u);
    std::string error;
    EXPECT_EQ(decode_ogg_opus(bytes, nullptr, &error), nullptr);
    EXPECT_EQ(error, "decoded Opus samples do not cover the declared granule range");
}

TEST(OggOpus, RangeAndSliceDecodesGiveExactFrameCounts) {
    OggOpusInfo info;
    // 96123 is not a multiple of 960, so the sound does not fill a whole number of packets.
    const std::uint64_t frames = 48000 * 2 + 123;
    const auto bytes = encoded_sine(frames, 2, info);
    std::string error;
    const auto whole = decode_ogg_opus(bytes, nullptr, &error);
    ASSERT_NE(whole, nullptr) << error;

    struct Case {
        std::uint64_t first, count, expected;
    };
    // A count that runs past the end is clipped: 100 frames from 96113 give the last 10. No case
    // starts at frame 0, because error_at_lag(1) reads one frame earlier and the unsigned index
    // would wrap.
    const Case cases[] = {
        {1, 100, 100}, {1, 16384, 16384}, {16384, 16384, 16384}, {50000, 7, 7}, {frames - 10, 100, 10},
        {frames - 1, 1, 1},
    };
    for (const auto& c : cases) {
        const auto range = decode_ogg_opus_range(bytes, info, c.first, c.count, &error);
        // Stereo samples are interleaved, hence twice the frames. The test must stop on a wrong
        // size, as a longer range would index past the whole clip near its end.
        ASSERT_EQ(range.size(), c.expected * 2) << c.first << ": " << error;
        // After the pre-roll the decoder has settled onto the same signal, at
        // the same position: one frame off would be a far worse match.
        auto error_at_lag = [&](std::uint64_t lag) {
            double sum = 0;
            for (std::size_t s = 0; s < range.size(); ++s) {
                const double d = range[s] - whole->samples[(c.first - lag) * 2 + s];
                sum += d * d;
            }
            return sum;
        };
        for (std::size_t s = 0; s < range.size(); ++s) {
            // Opus energy prediction restarts at the seek, so values differ a little.
            ASSERT_NEAR(range[s], whole->samples[c.first * 2 + s], 0.1f) << c.first << " sample " << s;
        }
        // A few samples are too little to tell a shift from coding differences, so short ranges
        // skip this.
        if (c.expected >= 100) {
            EXPECT_LT(error_at_lag(0) * 4, error_at_lag(1)) << c.first;
        }
    }
    // Every page of the index is a valid slice start for frames after it.
    for (std::size_t p = 1; p < info.page_index.size(); ++p) {
        // A slice decode must be told the granule reached before its first byte, which is where
        // the previous page ends. Less the pre-skip, that is the first audible frame the slice can
        // be asked for, or frame 0 while still inside the pre-skip. With a pre-skip of 312,
        // granule 48000 gives frame 47688.
        const std::uint64_t granule = info.page_index[p - 1].granule_position;
        const std::uint64_t first = granule > info.pre_skip_frames ? granule - info.pre_skip_frames : 0;
        if (first >= info.frame_count) break;
        const auto slice = std::span(bytes).subspan(info.page_index[p].byte_offset);
        const auto samples = decode_ogg_opus_page_slice(slice, info, granule, first, 2000, &error);
        EXPECT_EQ(samples.size(), std::min<std::uint64_t>(2000, info.frame_count - first) * 2) << p << ": " << error;
    }
}

TEST(OggOpus, RangeAndSliceFaults) {
    OggOpusInfo info;
    const auto bytes = encoded_sine(4800, 1, info);
    // Runs a range decode that must fail and return no samples, then gives back its message.
    // slice_error below does the same for page slices.
    auto range_error = [&](const OggOpusInfo& i, std::uint64_t first, std::uint64_t count) {
        std::string error;
        const auto out = decode_ogg_opus_range(bytes, i, first, count, &error);
        EXPECT_TRUE(out.empty());
        return error;
    };
    OggOpusInfo no_index = info;
    no_index.page_index.clear();
    EXPECT_EQ(range_error(no_index, 0, 10), "Ogg Opus artifact has no seek-page index");
    OggOpusInfo short_index = info;
    short_index.page_index.resize(2);  // header pages only, granule 0
    EXPECT_EQ(range_error(short_index, 4000, 10), "Ogg Opus seek-page index does not cover requested frame");
    // The 4800 frames are numbered 0 to 4799, so 4800 is the first start that is refused, even
    // though a count past the end would be clipped.
    EXPECT_EQ(range_error(info, 4800, 10), "invalid Ogg Opus decode range");
    EXPECT_EQ(range_error(info, 0, 0), "invalid Ogg Opus decode range");

    auto slice_error = [&](std::span<const std::byte> slice, std::uint64_t granule, std::uint64_t first,
                           std::uint64_t count = 100) {
        std::string error;
        EXPECT_TRUE(decode_ogg_opus_page_slice(slice, info, granule, first, count, &error).empty());
        return error;
    };
    const auto audio = std::span(bytes).subspan(info.page_index[2].byte_offset);
    // Granule 10000 claims that frame 0 has already gone by when the slice begins. An empty slice
    // gets the same message.
    EXPECT_EQ(slice_error(audio, 10000, 0), "Ogg Opus page slice begins after the requested frame");
    EXPECT_EQ(slice_error({}, 0, 0), "Ogg Opus page slice begins after the requested frame");
    EXPECT_EQ(slice_error(audio, 0, 4800), "invalid Ogg Opus decode range");
    const auto headers = std::span(bytes).first(info.page_index[2].byte_offset);
    // The pages before the first audio page are intact but hold nothing to decode, which is
    // reported differently from damage.
    EXPECT_EQ(slice_error(headers, 0, 0), "Ogg page slice contains no audio packets");
    // One missing byte leaves the last page incomplete, and asking for all 4800 frames makes the
    // loss show.
    EXPECT_EQ(slice_error(audio.first(audio.size() - 1), 0, 0, 4800), "decoded Opus range does not cover requested audible frames");
    auto garbage = std::vector<std::byte>(audio.begin(), audio.end());
    // Byte 30 lies beyond the 27 fixed header bytes, so the slice still begins with "OggS" and the
    // damage has to be found through the page's sizes or checksum.
    garbage[30] ^= std::byte{0xff};
    EXPECT_EQ(slice_error(garbage, 0, 0), "Ogg page slice checksum or synchronization failure");

    // A page that continues a packet from the page before it.
    const auto big = test::opus_packets(1, 960, 1)[0];
    // A page holds at most 255 segments of 255 bytes, 65025 in all, so 70000 bytes must continue
    // on a second page. The real packet copied to the front supplies a genuine first byte, which
    // is where Opus states its frame size.
    std::vector<unsigned char> huge(70000, 0);
    std::copy(big.begin(), big.end(), huge.begin());
    const auto spanning = test::ogg_stream({{test::opus_head({})}, {test::opus_tags({})}, {huge, 960, true}});
    OggOpusInfo spanning_info;
    inspect_error(spanning, &spanning_info);
    ASSERT_GE(spanning_info.ogg_page_count, 4u);
    // The third page starts the huge packet; the one after it continues it.
    std::size_t page_start = 0;
    for (int page = 0; page < 3; ++page) {
        // Byte 26 of a page is its segment count, the sizes start at byte 27, and their sum is the
        // body length. Stepping over three pages leaves page_start at the continuation.
        const std::size_t segments = static_cast<std::size_t>(spanning[page_start + 26]);
        std::size_t body = 0;
        for (std::size_t s = 0; s < segments; ++s) body += static_cast<std::size_t>(spanning[page_start + 27 + s]);
        page_start += 27 + segments + body;
    }
    std::string error;
    EXPECT_TRUE(decode_ogg_opus_page_slice(std::span(spanning).subspan(page_start), info, 0, 0, 10, &error).empty());
    EXPECT_EQ(error, "Ogg page slice does not begin at a packet boundary");
}

TEST(OggOpus, DecodedClipSampleAccess) {
    DecodedAudioClip clip;
    clip.channels = 2;
    clip.samples = {0.1f, 0.2f, 0.3f, 0.4f};
    float out = 9.0f;
    // Frame 1, channel 1 is sample 1 * 2 + 1 = 3.
    EXPECT_TRUE(clip.audio_sample_at(1, 1, out));
    EXPECT_EQ(out, 0.4f);
    // One channel too low, one too high, one frame past the last, and the largest frame number.
    // The call must also overwrite `out` with silence, so each pass first sets it to 9.
    const std::pair<std::uint64_t, int> outside[] = {{0, -1}, {0, 2}, {2, 0}, {~0ull, 0}};
    for (auto [frame, channel] : outside) {
        out = 9.0f;
        EXPECT_FALSE(clip.audio_sample_at(frame, channel, out)) << frame << "," << channel;
        EXPECT_EQ(out, 0.0f);
    }
    // The samples are still there, but without channels there are no frames, and the count must
    // not divide by zero.
    clip.channels = 0;
    EXPECT_EQ(clip.audio_frame_count(), 0u);
    EXPECT_FALSE(clip.audio_sample_at(0, 0, out));
    const AudioSampleSource& source = clip;
    source.request_audio_frames(0, 100, true);  // a no-op for a clip that holds every frame
    EXPECT_EQ(source.audio_channels(), 0u);
}

// The Ogg Opus functions report failures instead of throwing; turn a failure
// with a message into the exception the sweep checks.
void throw_on_error(bool ok, const std::string& error) {
    // A failure without a message passes quietly. Loop comments with bad digits fail that way, and
    // throwing an empty text would match no listed message.
    if (!ok && !error.empty()) throw std::runtime_error(error);
}

// What a whole decode may report for damaged bytes. A new refusal needs its text here too, or the
// sweep has nothing to match it with.
const std::vector<std::string> kReadErrors = {
    "empty or oversized Ogg Opus payload", "Ogg checksum or synchronization failure",
    "chained Ogg streams are not supported", "missing or truncated OpusHead packet",
    "unsupported OpusHead version, channels, or mapping family", "missing or truncated OpusTags packet",
    "invalid OpusTags vendor length", "truncated OpusTags comment count", "excessive OpusTags comment count",
    "invalid Opus audio packet duration", "incomplete Ogg Opus stream", "invalid Ogg Opus duration or loop range",
    "invalid Opus audio packet", "decoded Opus samples do not cover the declared granule range",
};

TEST(OggOpus, WholeDecodeSurvivesTruncationAndFlips) {
    OggOpusInfo info;
    OggOpusEncodeSettings settings;
    // The loop end of 1000 lies inside the 1920 encoded frames, and the low bitrate helps to keep
    // the swept stream short.
    settings.has_loop = true;
    settings.loop_end_frame = 1000;
    settings.bitrate_per_channel = 16000;
    const auto bytes = encoded_sine(1920, 1, info, settings);
    test::sweep_truncations_and_flips(
        bytes,
        [](std::span<const std::byte> b) {
            std::string error;
            OggOpusInfo out;
            throw_on_error(decode_ogg_opus(b, &out, &error) != nullptr, error);
        },
        kReadErrors);
}

TEST(OggOpus, PageSliceSurvivesTruncationAndFlips) {
    OggOpusInfo info;
    const auto bytes = encoded_sine(3840, 2, info);
    // Starts at the first audio page. Only these bytes are damaged, while `info` still describes
    // the intact stream.
    const std::vector<std::byte> slice(bytes.begin() + static_cast<std::ptrdiff_t>(info.page_index[2].byte_offset),
                                       bytes.end());
    test::sweep_truncations_and_flips(
        slice,
        [&](std::span<const std::byte> b) {
            std::string error;
            // Granule 0 fits the first audio page, and frames 100 to 3099 lie within the 3840
            // encoded ones.
            throw_on_error(!decode_ogg_opus_page_slice(b, info, 0, 100, 3000, &error).empty(), error);
        },
        {"Ogg Opus page slice begins after the requested frame", "Ogg page slice checksum or synchronization failure",
         "Ogg page slice does not begin at a packet boundary", "Opus page-slice packet decode failed",
         "Ogg page slice contains no audio packets", "decoded Opus range does not cover requested audible frames"});
}

}  // namespace
}  // namespace tovel
