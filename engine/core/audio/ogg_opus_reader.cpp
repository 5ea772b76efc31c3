/*
 * Checks Ogg Opus data held in memory and turns it into interleaved float samples at 48 kHz.
 * walk_stream is the path for whole files: it pulls pages out of libogg and packets out of pages,
 * fills the info and passes audio packets to an optional handler. inspect_ogg_opus runs it once;
 * decode_ogg_opus runs it twice, first to check and then to decode. Range decoding relies on the
 * page index from an earlier walk to pick a starting page, then decodes until it has enough
 * frames. Granule positions include the pre-skip, while callers' frame numbers do not.
 */
#include "engine/core/audio/ogg_opus.hpp"

#include "engine/core/audio/ogg_opus_internal.hpp"

#include <ogg/ogg.h>
#include <opus.h>

#include <algorithm>
#include <cstring>
#include <functional>
#include <limits>
#include <new>
#include <string_view>

namespace tovel {
namespace {

using ogg_opus_internal::report;

constexpr std::uint32_t kRate = 48000;
// Also the room offered to libopus for each packet. At 48 kHz, 0.120 s is 5760 frames; with less
// room a valid long packet would fail to decode.
constexpr std::size_t kMaxPacketFrames = 5760;  // 120 ms, the longest Opus packet
constexpr std::uint32_t kMaxComments = 4096;

// Owners of the libogg and libopus states, so every path releases them.
struct SyncState {
    ogg_sync_state state;
    SyncState() { ogg_sync_init(&state); }
    ~SyncState() { ogg_sync_clear(&state); }
    SyncState(const SyncState&) = delete;
    SyncState& operator=(const SyncState&) = delete;

    // Copies the input into libogg's buffer; false when libogg cannot take it.
    bool take(std::span<const std::byte> bytes) {
        // libogg counts in long, which is 32 bits wide on some platforms, so the size is checked
        // before the casts below can narrow it.
        if (bytes.size() > static_cast<std::uint64_t>(std::numeric_limits<long>::max())) return false;
        char* buffer = ogg_sync_buffer(&state, static_cast<long>(bytes.size()));
        if (buffer == nullptr) return false;
        std::memcpy(buffer, bytes.data(), bytes.size());
        return ogg_sync_wrote(&state, static_cast<long>(bytes.size())) == 0;
    }
};

struct StreamState {
    ogg_stream_state state{};
    // Set only once ogg_stream_init has succeeded, so the destructor never clears a state that was
    // not set up. The page loops also read it to recognise the first page, whose serial number the
    // stream is bound to.
    bool initialised = false;
    ~StreamState() {
        if (initialised) ogg_stream_clear(&state);
    }
    bool init(int serial) {
        initialised = ogg_stream_init(&state, serial) == 0;
        // A fresh state expects page 0 and reports a hole for any later first
        // page; after a reset it takes whatever page comes first, as a slice
        // starting mid-stream needs.
        return initialised && ogg_stream_reset(&state) == 0;
    }
};

// Owns one libopus decoder. Opus carries state from packet to packet, so a single instance must
// see the packets of a stream in order, including those whose output is later dropped.
struct Decoder {
    OpusDecoder* decoder = nullptr;
    ~Decoder() {
        if (decoder != nullptr) opus_decoder_destroy(decoder);
    }
    bool create(int channels) {
        int error = 0;
        decoder = opus_decoder_create(static_cast<opus_int32>(kRate), channels, &error);
        if (error != OPUS_OK && decoder != nullptr) {
            opus_decoder_destroy(decoder);
            decoder = nullptr;
        }
        return decoder != nullptr;
    }
    // Decoded frames appended to `out`, or a negative Opus error.
    int decode(const ogg_packet& packet, std::vector<float>& scratch, int channels) {
        if (packet.bytes > std::numeric_limits<opus_int32>::max()) return OPUS_INVALID_PACKET;
        // After the first call the size no longer changes, so one scratch vector serves all
        // packets without allocating again. Only the first frames * channels values are fresh
        // after a decode; the rest is left over from earlier packets.
        scratch.resize(kMaxPacketFrames * static_cast<std::size_t>(channels));
        return opus_decode_float(decoder, packet.packet, static_cast<opus_int32>(packet.bytes), scratch.data(),
                                 static_cast<int>(kMaxPacketFrames), 0);
    }
};

// Little-endian: the bytes 0x38 0x01 give 0x0138, which is 312. The caller must have checked that
// two bytes are there.
std::uint32_t le16(const unsigned char* p) { return p[0] | (p[1] << 8); }
std::uint32_t le32(const unsigned char* p) {
    // The casts come before the shifts because a byte of 0x80 or more shifted left by 24 would not
    // fit in a signed int.
    return static_cast<std::uint32_t>(p[0]) | (static_cast<std::uint32_t>(p[1]) << 8) |
           (static_cast<std::uint32_t>(p[2]) << 16) | (static_cast<std::uint32_t>(p[3]) << 24);
}

bool starts_with(const unsigned char* data, long size, std::string_view prefix) {
    // The size test must come first, as it keeps memcmp from reading past the end of a short
    // packet.
    return size >= static_cast<long>(prefix.size()) && std::memcmp(data, prefix.data(), prefix.size()) == 0;
}

// A loop point: nothing but decimal digits, at least one, fitting in 64 bits.
bool parse_frame_number(std::string_view text, std::uint64_t& out) {
    if (text.empty()) return false;
    std::uint64_t value = 0;
    for (char c : text) {
        if (c < '0' || c > '9') return false;
        const std::uint64_t digit = static_cast<std::uint64_t>(c - '0');
        // Tests for overflow before multiplying. With value 1844674407370955161, a digit 5 passes
        // and gives exactly the 64-bit maximum, while a digit 6 lowers the bound to ...160 and is
        // refused.
        if (value > (std::numeric_limits<std::uint64_t>::max() - digit) / 10) return false;
        value = value * 10 + digit;
    }
    // Written only on success, so a rejected number leaves the caller's value as it was.
    out = value;
    return true;
}

bool parse_opus_head(const ogg_packet& packet, OggOpusInfo& info, std::string* error) {
    const unsigned char* p = packet.packet;
    if (packet.bytes < 19 || !starts_with(p, packet.bytes, "OpusHead")) {
        return report(error, "missing or truncated OpusHead packet");
    }
    // Only version 1 with one or two channels and mapping family 0 gets through. The decoding code
    // counts on this, since it creates a plain mono or stereo decoder from info.channels.
    if (p[8] != 1 || (p[9] != 1 && p[9] != 2) || p[18] != 0) {
        return report(error, "unsupported OpusHead version, channels, or mapping family");
    }
    info.channels = p[9];
    info.pre_skip_frames = le16(p + 10);
    // The gain is signed, so the 16 bits are reinterpreted: 0xFF00 becomes -256 rather than 65280.
    info.output_gain_q8 = static_cast<std::int16_t>(le16(p + 16));
    info.channel_mapping_family = p[18];
    // The input rate stored in the header is not read. Opus is decoded at 48 kHz here whatever the
    // source was, and all frame counts and granule positions are in that unit.
    info.sample_rate = kRate;
    return true;
}

// Returns false with a message for the named faults, and false without one
// for a comment that runs past the packet or a loop number that is not one.
bool parse_opus_tags(const ogg_packet& packet, OggOpusInfo& info, std::string* error) {
    const unsigned char* p = packet.packet;
    const std::uint64_t size = static_cast<std::uint64_t>(packet.bytes);
    if (packet.bytes < 16 || !starts_with(p, packet.bytes, "OpusTags")) {
        return report(error, "missing or truncated OpusTags packet");
    }
    const std::uint64_t vendor_length = le32(p + 8);
    // The 16-byte minimum above keeps size - 12 from wrapping. Lengths are compared with the space
    // that remains, not added to a position first, and `at` never exceeds `size` from here on, so
    // each later `size - at` is valid too.
    if (vendor_length > size - 12) return report(error, "invalid OpusTags vendor length");
    std::uint64_t at = 12 + vendor_length;
    if (size - at < 4) return report(error, "truncated OpusTags comment count");
    const std::uint32_t count = le32(p + at);
    at += 4;
    // Caps the loop below before any comment is read, as the count comes straight from the packet.
    if (count > kMaxComments) return report(error, "excessive OpusTags comment count");
    info.vendor.assign(reinterpret_cast<const char*>(p + 12), static_cast<std::size_t>(vendor_length));
    for (std::uint32_t i = 0; i < count; ++i) {
        if (size - at < 4) return false;
        const std::uint64_t length = le32(p + at);
        at += 4;
        if (length > size - at) return false;
        const std::string_view comment(reinterpret_cast<const char*>(p + at), static_cast<std::size_t>(length));
        at += length;
        constexpr std::string_view kStart = "LOOPSTART=";
        constexpr std::string_view kEnd = "LOOPEND=";
        // The match is case-sensitive and must start the comment. If a tag occurs twice, the later
        // one wins.
        if (comment.starts_with(kStart)) {
            if (!parse_frame_number(comment.substr(kStart.size()), info.loop_start_frame)) return false;
        } else if (comment.starts_with(kEnd)) {
            if (!parse_frame_number(comment.substr(kEnd.size()), info.loop_end_frame)) return false;
        }
    }
    // A start equal to or beyond the end means no loop, not an error: LOOPSTART=500 with
    // LOOPEND=200 leaves has_loop false. Whether the end lies within the audio is checked by
    // walk_stream, once the length is known.
    info.has_loop = info.loop_start_frame < info.loop_end_frame;
    return true;
}

using AudioPacketHandler = std::function<bool(const ogg_packet&, std::uint32_t duration)>;

// Walks every page and packet of a whole file, filling `info`, and hands each
// audio packet to `on_audio` (which may stop the walk by returning false).
bool walk_stream(std::span<const std::byte> bytes, OggOpusInfo& info, std::string* error,
                 const AudioPacketHandler& on_audio) {
    // Clears whatever the caller's info held, so page entries and loop points of an earlier file
    // cannot mix with this one. On failure the info may be partly filled.
    info = OggOpusInfo{};
    if (bytes.empty() || bytes.size() > static_cast<std::uint64_t>(std::numeric_limits<std::int64_t>::max())) {
        return report(error, "empty or oversized Ogg Opus payload");
    }
    SyncState sync;
    if (!sync.take(bytes)) return false;
    StreamState stream;
    int serial = 0;
    bool have_head = false;
    bool have_tags = false;
    bool seen_end = false;
    std::int64_t final_granule = -1;
    std::uint64_t offset = 0;
    std::uint64_t total_duration = 0;
    std::uint32_t common_duration = 0;
    bool durations_agree = true;
    std::uint64_t audio_packets = 0;

    ogg_page page;
    for (;;) {
        const int result = ogg_sync_pageout(&sync.state, &page);
        // All input was handed over at once, so a request for more data means the end. A cut-off
        // last page also ends the loop here, and the completeness check below then decides.
        if (result == 0) break;
        if (result < 0) return report(error, "Ogg checksum or synchronization failure");
        if (!stream.initialised) {
            serial = ogg_page_serialno(&page);
            // Binds the stream to the serial number of the first page. A page with another number
            // is refused below, whether it follows this stream or is interleaved with it.
            if (!stream.init(serial)) return false;
        } else if (ogg_page_serialno(&page) != serial) {
            return report(error, "chained Ogg streams are not supported");
        }
        if (ogg_stream_pagein(&stream.state, &page) != 0) {
            return report(error, "Ogg checksum or synchronization failure");
        }
        ++info.ogg_page_count;
        const std::int64_t granule = ogg_page_granulepos(&page);
        // A granule position of -1 means that no packet ends on the page. Such a page gives no
        // position to seek by and is left out of the index, though its bytes still count in
        // `offset`.
        if (granule >= 0) info.page_index.push_back({offset, static_cast<std::uint64_t>(granule)});
        // Adding up page sizes gives true byte offsets only because any skipped bytes make
        // ogg_sync_pageout report an error, which ends the walk.
        offset += static_cast<std::uint64_t>(page.header_len) + static_cast<std::uint64_t>(page.body_len);
        if (ogg_page_eos(&page)) {
            seen_end = true;
            final_granule = granule;
        }

        ogg_packet packet;
        for (;;) {
            const int got = ogg_stream_packetout(&stream.state, &packet);
            // No complete packet is left on this page. One that continues on the next page stays
            // buffered in the stream state and comes out after that page is added.
            if (got == 0) break;
            // A hole: a page is missing from the middle of the stream.
            if (got < 0) return report(error, "Ogg checksum or synchronization failure");
            if (!have_head) {
                if (!parse_opus_head(packet, info, error)) return false;
                have_head = true;
            } else if (!have_tags) {
                if (!parse_opus_tags(packet, info, error)) return false;
                have_tags = true;
            } else {
                // The size is a long but libopus takes 32 bits, so a larger one is turned into an
                // error code instead of being narrowed. Error codes are negative, and the test
                // below catches them together with empty packets.
                const int duration = packet.bytes > std::numeric_limits<opus_int32>::max()
                                         ? OPUS_INVALID_PACKET
                                         : opus_packet_get_nb_samples(packet.packet,
                                                                      static_cast<opus_int32>(packet.bytes),
                                                                      static_cast<opus_int32>(kRate));
                if (duration < 1) return report(error, "invalid Opus audio packet duration");
                const auto frames = static_cast<std::uint32_t>(duration);
                total_duration += frames;
                if (audio_packets == 0) {
                    common_duration = frames;
                } else if (frames != common_duration) {
                    durations_agree = false;
                }
                ++audio_packets;
                // The packet points into the stream state's memory, which the next page may
                // overwrite, so a handler must use it before returning. When a handler stops the
                // walk, no message is set here; the handler's owner has to supply it.
                if (on_audio && !on_audio(packet, frames)) return false;
            }
        }
    }

    // Both headers and a last page with a usable position are required. The pre-skip comparison
    // also keeps the frame_count subtraction below from wrapping.
    if (!have_head || !have_tags || !seen_end || final_granule < 0 ||
        static_cast<std::uint64_t>(final_granule) < info.pre_skip_frames) {
        return report(error, "incomplete Ogg Opus stream");
    }
    info.final_granule_position = static_cast<std::uint64_t>(final_granule);
    // Zero stands for mixed durations or no audio: packets of 960 frames throughout give 960, and
    // a single one of 480 among them gives 0.
    info.packet_duration_frames = (durations_agree && audio_packets > 0) ? common_duration : 0;
    const std::uint64_t final_position = info.final_granule_position;
    // The frames that the last packet decodes beyond the declared end. With 51 packets of 960
    // frames, a final position of 48312 and a pre-skip of 312, the total is 48960, the trim is 648
    // and frame_count is 48000.
    info.end_trim_frames = total_duration > final_position
                               ? static_cast<std::uint32_t>(std::min<std::uint64_t>(total_duration - final_position,
                                                                                     0xffffffffu))
                               : 0;
    info.frame_count = final_position - info.pre_skip_frames;
    // The loop end may equal frame_count but not pass it. A stream holding nothing beyond its
    // pre-skip is refused as well.
    if (info.frame_count == 0 || (info.has_loop && info.frame_count < info.loop_end_frame)) {
        return report(error, "invalid Ogg Opus duration or loop range");
    }
    return true;
}

}  // namespace

bool is_ogg_opus(std::span<const std::byte> bytes) {
    if (bytes.size() < 36 || std::memcmp(bytes.data(), "OggS", 4) != 0) return false;
    // A cheap look at the first 512 bytes at most. It checks neither page checksums nor the header
    // fields, so a true result does not promise that the other functions will accept the data.
    const std::string_view head(reinterpret_cast<const char*>(bytes.data()), std::min<std::size_t>(bytes.size(), 512));
    return head.find("OpusHead") != std::string_view::npos;
}

bool inspect_ogg_opus(std::span<const std::byte> bytes, OggOpusInfo& info, std::string* error) {
    if (!walk_stream(bytes, info, error, nullptr)) return false;
    // Integer microseconds, split so that no product overflows.
    const std::uint64_t seconds = info.frame_count / 48000;
    // For 72,000 frames this is 1 whole second plus 24,000 frames, or 1,500,000 microseconds. A
    // file of 24,000 bytes then measures 128,000 bits per second, container overhead included.
    const std::uint64_t duration_us = seconds * 1000000 + (info.frame_count % 48000) * 1000000 / 48000;
    if (duration_us == 0) {
        info.measured_bitrate = 0;
    } else {
        const unsigned __int128 bitrate = static_cast<unsigned __int128>(bytes.size()) * 8000000u / duration_us;
        info.measured_bitrate = static_cast<std::uint32_t>(std::min<unsigned __int128>(bitrate, 0xffffffffu));
    }
    return true;
}

std::shared_ptr<DecodedAudioClip> decode_ogg_opus(std::span<const std::byte> bytes, OggOpusInfo* info_out,
                                                  std::string* error) {
    try {
        // First pass: validate the whole stream and learn its final granule
        // position, which bounds how much decoding may produce.
        OggOpusInfo info;
        if (!walk_stream(bytes, info, error, nullptr)) return nullptr;
        // One packet of slack past the final position, because the last packet normally runs
        // beyond the point where the audio ends.
        const std::uint64_t decode_limit = info.final_granule_position + kMaxPacketFrames;
        const int channels = static_cast<int>(info.channels);

        Decoder decoder;
        std::vector<float> scratch;
        std::vector<float> decoded;
        std::uint64_t decoded_frames = 0;
        // Set by the handler, since walk_stream returns plain false when a handler stops it. It is
        // tested before `walked` so that the message reaches the caller.
        const char* decode_error = nullptr;
        OggOpusInfo second_pass;
        const bool walked = walk_stream(bytes, second_pass, error, [&](const ogg_packet& packet, std::uint32_t) {
            if (decoder.decoder == nullptr && !decoder.create(channels)) {
                decode_error = "invalid Opus audio packet";
                return false;
            }
            const int frames = decoder.decode(packet, scratch, channels);
            if (frames < 0) {
                decode_error = "invalid Opus audio packet";
                return false;
            }
            // A stream whose packets run far past its declared end would
            // otherwise decode without bound.
            if (decoded_frames + static_cast<std::uint64_t>(frames) > decode_limit) {
                decode_error = "decoded Opus samples do not cover the declared granule range";
                return false;
            }
            decoded.insert(decoded.end(), scratch.begin(), scratch.begin() + static_cast<std::ptrdiff_t>(frames) * channels);
            decoded_frames += static_cast<std::uint64_t>(frames);
            return true;
        });
        // The comma operator drops the false from report and returns the null pointer. The range
        // functions use the same form with an empty vector.
        if (decode_error != nullptr) return report(error, decode_error), nullptr;
        if (!walked) return nullptr;
        if (decoded_frames < std::uint64_t{info.pre_skip_frames} + info.frame_count) {
            return report(error, "decoded Opus samples do not cover the declared granule range"), nullptr;
        }

        auto clip = std::make_shared<DecodedAudioClip>();
        clip->sample_rate = kRate;
        clip->channels = channels;
        // Samples are interleaved, so frame positions are multiplied by the channel count.
        // Starting after the pre-skip and taking frame_count frames removes both the decoder's
        // lead-in and the end trim.
        const auto first = static_cast<std::ptrdiff_t>(info.pre_skip_frames) * channels;
        const auto count = static_cast<std::ptrdiff_t>(info.frame_count) * channels;
        clip->samples.assign(decoded.begin() + first, decoded.begin() + first + count);
        clip->has_loop = info.has_loop;
        clip->loop_start_frame = info.loop_start_frame;
        clip->loop_end_frame = info.loop_end_frame;
        // Kept after the last use of `info`, because the move empties its vendor string and page
        // index.
        if (info_out != nullptr) *info_out = std::move(info);
        return clip;
    } catch (const std::exception& e) {
        report(error, e.what());
        return nullptr;
    }
}

std::vector<float> decode_ogg_opus_range(std::span<const std::byte> bytes, const OggOpusInfo& info,
                                         std::uint64_t first_frame, std::uint64_t frame_count, std::string* error) {
    if (info.page_index.empty()) return report(error, "Ogg Opus artifact has no seek-page index"), std::vector<float>{};
    // Converts the frame number to a granule position, stopping at the 64-bit maximum instead of
    // wrapping.
    const std::uint64_t with_skip = first_frame + std::min<std::uint64_t>(info.pre_skip_frames,
                                                                          ~0ull - first_frame);
    const std::uint64_t target = with_skip > info.seek_preroll_frames ? with_skip - info.seek_preroll_frames : 0;
    // Finds the first page that ends after the target; the page before it ends at or before the
    // target, so its position is where decoding starts. With pre-skip 312, preroll 3840 and
    // first_frame 60000 the target is 56472. If pages end at 48000 and 96000, the second is chosen
    // and start_granule is 48000.
    const auto entry = std::find_if(info.page_index.begin(), info.page_index.end(),
                                    [&](const OggOpusPageIndexEntry& e) { return e.granule_position > target; });
    // Also keeps the offset within `bytes`, which subspan below requires.
    if (entry == info.page_index.end() || entry->byte_offset >= bytes.size()) {
        return report(error, "Ogg Opus seek-page index does not cover requested frame"), std::vector<float>{};
    }
    const std::uint64_t start_granule = entry == info.page_index.begin() ? 0 : std::prev(entry)->granule_position;
    return decode_ogg_opus_page_slice(bytes.subspan(static_cast<std::size_t>(entry->byte_offset)), info, start_granule,
                                      first_frame, frame_count, error);
}

std::vector<float> decode_ogg_opus_page_slice(std::span<const std::byte> slice, const OggOpusInfo& info,
                                              std::uint64_t slice_start_granule, std::uint64_t first_frame,
                                              std::uint64_t frame_count, std::string* error) {
    try {
        const std::uint64_t channels = info.channels;
        // An empty request is an error, so a successful result holds at least one frame and an
        // empty vector means failure. Some failures below return it without setting a message.
        if ((channels != 1 && channels != 2) || frame_count == 0 || first_frame >= info.frame_count) {
            return report(error, "invalid Ogg Opus decode range"), std::vector<float>{};
        }
        // first_frame < frame_count, and frame_count + pre-skip is a granule
        // position, so this sum cannot wrap for a sound info describes.
        const std::uint64_t skipped_start = first_frame + info.pre_skip_frames;
        if (skipped_start < slice_start_granule || slice.empty()) {
            return report(error, "Ogg Opus page slice begins after the requested frame"), std::vector<float>{};
        }
        Decoder decoder;
        if (!decoder.create(static_cast<int>(channels))) {
            return report(error, "create Opus range decoder failed"), std::vector<float>{};
        }
        // A request reaching past the end is shortened to the frames that exist.
        const std::uint64_t wanted = std::min(info.frame_count - first_frame, frame_count);
        const std::uint64_t to_drop = skipped_start - slice_start_granule;
        if (to_drop > ~0ull - wanted) return {};
        // Everything from the slice start is decoded, then the lead-in dropped. With first_frame
        // 60000, pre-skip 312, slice start 48000 and 1000 frames wanted, to_drop is 12312 and
        // needed is 13312, or 14 packets of 960 frames.
        const std::uint64_t needed = to_drop + wanted;
        if (needed > ~0ull / channels) return {};

        // Reserve once: what is needed plus one packet, but never more than
        // the slice could decode to (each packet is at least a byte).
        const std::uint64_t slice_limit = static_cast<std::uint64_t>(slice.size()) * kMaxPacketFrames;
        std::vector<float> decoded;
        decoded.reserve(static_cast<std::size_t>((std::min(needed, slice_limit) + kMaxPacketFrames) * channels));

        SyncState sync;
        if (!sync.take(slice)) return {};
        StreamState stream;
        int serial = 0;
        std::vector<float> scratch;
        std::uint64_t decoded_frames = 0;
        bool decoded_any = false;
        ogg_page page;
        while (decoded_frames < needed) {
            const int result = ogg_sync_pageout(&sync.state, &page);
            if (result == 0) break;
            if (result < 0) {
                return report(error, "Ogg page slice checksum or synchronization failure"), std::vector<float>{};
            }
            if (!stream.initialised) {
                serial = ogg_page_serialno(&page);
                // A page that opens with the tail of an earlier packet is refused, because the
                // start of that packet is not in the slice and slice_start_granule would not match
                // the first frame decoded.
                if (ogg_page_continued(&page) || !stream.init(serial)) {
                    return report(error, "Ogg page slice does not begin at a packet boundary"), std::vector<float>{};
                }
            } else if (ogg_page_serialno(&page) != serial) {
                return {};
            }
            if (ogg_stream_pagein(&stream.state, &page) != 0) return {};
            ogg_packet packet;
            while (decoded_frames < needed) {
                const int got = ogg_stream_packetout(&stream.state, &packet);
                if (got == 0) break;
                if (got < 0) {
                    return report(error, "Ogg page slice checksum or synchronization failure"), std::vector<float>{};
                }
                // A slice from the start of the file carries the two header packets. They are
                // recognised by content, as a slice can begin anywhere, and they add nothing to
                // decoded_frames.
                if (starts_with(packet.packet, packet.bytes, "OpusHead") ||
                    starts_with(packet.packet, packet.bytes, "OpusTags")) {
                    continue;
                }
                const int frames = decoder.decode(packet, scratch, static_cast<int>(channels));
                if (frames < 0) return report(error, "Opus page-slice packet decode failed"), std::vector<float>{};
                decoded_any = true;
                decoded.insert(decoded.end(), scratch.begin(),
                               scratch.begin() + static_cast<std::ptrdiff_t>(frames * channels));
                decoded_frames += static_cast<std::uint64_t>(frames);
            }
        }
        if (!decoded_any) return report(error, "Ogg page slice contains no audio packets"), std::vector<float>{};
        if (decoded_frames < needed) {
            return report(error, "decoded Opus range does not cover requested audible frames"), std::vector<float>{};
        }
        // The last packet may have gone past `needed`, so both ends are cut here.
        const auto begin = decoded.begin() + static_cast<std::ptrdiff_t>(to_drop * channels);
        return std::vector<float>(begin, begin + static_cast<std::ptrdiff_t>(wanted * channels));
    } catch (const std::exception& e) {
        // Allocation failures included: this path must never throw.
        report(error, e.what());
        return {};
    }
}

}  // namespace tovel
