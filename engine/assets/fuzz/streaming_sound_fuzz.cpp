// What the host hands over for a streamed sound: the seek index text, the
// stream parameters, and the byte ranges fetched from the download.
//
// First byte 0: the rest is a seek index text; what it accepts must print
// back and read again the same. First byte 1: a whole streamed sound,
//   u8 channels, u8 has_loop, u16 pre-skip, u16 seek pre-roll,
//   u64 frame count, u64 loop start, u64 loop end   (little-endian),
//   the seek index text up to "\n", then the downloaded file,
// played through a page cache whose worker passes run here, with range
// fetches answered at once from the file.

#include "engine/assets/audio_seek_index.hpp"
#include "engine/assets/streaming_ogg_opus_source.hpp"
#include "engine/core/audio/ogg_opus_encoder.hpp"
#include "engine/core/tests/ogg_opus_test_support.hpp"
#include "libs/fuzz/fuzz_target.hpp"

#include <charconv>
#include <cmath>
#include <cstring>

namespace tovel {
namespace {

constexpr std::size_t kHeaderBytes = 1 + 1 + 2 + 2 + 8 + 8 + 8;

std::string seek_index_text(const std::vector<OggOpusPageIndexEntry>& index) {
    std::string text;
    char number[24];
    for (const OggOpusPageIndexEntry& entry : index) {
        text.append(number, std::to_chars(number, number + sizeof number, entry.byte_offset).ptr);
        text += ':';
        text.append(number, std::to_chars(number, number + sizeof number, entry.granule_position).ptr);
        text += ',';
    }
    return text;
}

template <class T>
T read_le(const std::byte*& at) {
    T value = 0;
    for (std::size_t i = 0; i < sizeof(T); ++i) value |= static_cast<T>(static_cast<T>(at[i]) << (8 * i));
    at += sizeof(T);
    return value;
}

void parse_index(std::span<const std::byte> bytes) {
    const std::string_view text(reinterpret_cast<const char*>(bytes.data()), bytes.size());
    const std::vector<OggOpusPageIndexEntry> index = runtime::parse_audio_seek_index(text);
    fuzz::require(runtime::parse_audio_seek_index(seek_index_text(index)) == index, "seek index does not read back");
}

void play(std::span<const std::byte> bytes) {
    if (bytes.size() < kHeaderBytes) return;
    const std::byte* at = bytes.data();
    runtime::StreamingOggOpusArtifact artifact;
    OggOpusInfo& info = artifact.info;
    info.channels = read_le<std::uint8_t>(at);
    info.has_loop = (read_le<std::uint8_t>(at) & 1) != 0;
    info.pre_skip_frames = read_le<std::uint16_t>(at);
    info.seek_preroll_frames = read_le<std::uint16_t>(at);
    info.frame_count = read_le<std::uint64_t>(at);
    info.loop_start_frame = read_le<std::uint64_t>(at);
    info.loop_end_frame = read_le<std::uint64_t>(at);
    const std::span<const std::byte> rest = bytes.subspan(kHeaderBytes);
    const std::string_view text(reinterpret_cast<const char*>(rest.data()), rest.size());
    const std::size_t newline = text.find('\n');
    if (newline == std::string_view::npos) return;
    info.page_index = runtime::parse_audio_seek_index(text.substr(0, newline));
    const std::vector<std::byte> file(rest.begin() + static_cast<std::ptrdiff_t>(newline) + 1, rest.end());
    artifact.download_size = file.size();
    artifact.content_url = "fuzz:";
    artifact.fetch_range = [&file](std::uint64_t offset, std::uint64_t length, runtime::AudioRangeCompletion done) {
        if (offset > file.size() || length > file.size() - offset) {
            done({});
            return;
        }
        const auto first = file.begin() + static_cast<std::ptrdiff_t>(offset);
        done(std::vector<std::byte>(first, first + static_cast<std::ptrdiff_t>(length)));
    };

    runtime::SharedAudioPageCache cache(32ull << 20, [] { return std::int64_t{0}; }, false);
    const std::shared_ptr<const AudioSampleSource> source = cache.make_source("fuzz", std::move(artifact));
    if (!source) return;
    const auto run_passes = [&] {
        for (int pass = 0; pass < 32 && cache.run_worker_pass(); ++pass) {
        }
    };
    run_passes();
    const std::uint64_t frames = source->audio_frame_count();
    const std::uint32_t channels = source->audio_channels();
    fuzz::require(channels <= 2, "more than two channels");
    // A few frames spread over the sound, each read twice: the first miss
    // asks for its page, the passes between fetch and decode it.
    bool heard = false;
    for (int round = 0; round < 2; ++round) {
        for (std::uint64_t step = 0; step < 4 && frames > 0; ++step) {
            const std::uint64_t frame = frames / 4 * step;
            for (std::uint32_t channel = 0; channel < channels; ++channel) {
                float sample = 1.0f;
                const bool hit = source->audio_sample_at(frame, static_cast<int>(channel), sample);
                fuzz::require(hit ? std::isfinite(sample) : sample == 0.0f, "sample out of contract");
                heard = heard || hit;
            }
        }
        run_passes();
    }
    float outside = 1.0f;
    fuzz::require(!source->audio_sample_at(frames, 0, outside) && outside == 0.0f, "a frame past the end was heard");
    fuzz::require(heard || !fuzz::seeds_must_decode, "a seed played nothing");
}

}  // namespace

fuzz::Seeds fuzz::seeds() {
    fuzz::Seeds out;
    out.push_back(fuzz::tagged(0, fuzz::bytes_of("0:0,4096:960,9000:20160,")));
    for (const int channels : {1, 2}) {
        const DecodedAudioClip clip = test::sine_clip(40000, channels);
        OggOpusEncodeSettings settings;
        if (channels == 2) {
            settings.has_loop = true;
            settings.loop_start_frame = 960;
            settings.loop_end_frame = 38400;
        }
        std::string error;
        const std::vector<std::byte> file = encode_ogg_opus(clip, settings, nullptr, &error);
        OggOpusInfo info;
        fuzz::require(inspect_ogg_opus(file, info, &error), "the encoder's own stream does not inspect");
        std::vector<std::byte> input(kHeaderBytes);
        std::byte* at = input.data();
        const auto put = [&at](std::uint64_t value, std::size_t size) {
            for (std::size_t i = 0; i < size; ++i) *at++ = static_cast<std::byte>(value >> (8 * i));
        };
        put(info.channels, 1);
        put(info.has_loop ? 1 : 0, 1);
        put(info.pre_skip_frames, 2);
        put(info.seek_preroll_frames, 2);
        put(info.frame_count, 8);
        put(info.loop_start_frame, 8);
        put(info.loop_end_frame, 8);
        const std::vector<std::byte> index = fuzz::bytes_of(seek_index_text(info.page_index));
        input.insert(input.end(), index.begin(), index.end());
        input.push_back(std::byte{'\n'});
        input.insert(input.end(), file.begin(), file.end());
        out.push_back(fuzz::tagged(1, input));
        out.push_back(fuzz::tagged(0, index));
    }
    return out;
}

}  // namespace tovel

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    static constexpr tovel::fuzz::Decoder decoders[] = {tovel::parse_index, tovel::play};
    tovel::fuzz::run_chosen(decoders, data, size);
    return 0;
}
