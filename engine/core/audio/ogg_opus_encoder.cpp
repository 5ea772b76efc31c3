/*
 * Turns decoded float samples into a complete Ogg Opus file in memory. The input is checked, an
 * Opus encoder and an Ogg stream are set up, two header packets are written, and the sound follows
 * in fixed-size packets whose finished pages are appended to the output. The encoder's look-ahead
 * ties these steps together: it is stored as the pre-skip, lengthens the run of packets and sets
 * the last granule position. The finished bytes are inspected before they are returned, and a
 * failure at any step gives an empty vector.
 */
#include "engine/core/audio/ogg_opus_encoder.hpp"

#include "engine/core/binary/binary_writer.hpp"
#include "engine/core/audio/ogg_opus_internal.hpp"
#include "engine/core/binary/quantization.hpp"

#include <ogg/ogg.h>
#include <opus.h>

#include <algorithm>

namespace tovel {
namespace {

using ogg_opus_internal::report;

constexpr std::uint32_t kRate = 48000;
constexpr std::uint64_t kPacketFrames = 960;
constexpr int kSerialNumber = 0x56524E31;  // "VRN1", most significant byte first
constexpr const char* kVendor = "Vorn Engine Opus 1.5.2";
// Both the size of the packet buffer and the limit given to opus_encode_float, so the two must
// stay equal.
constexpr int kMaxPacketBytes = 4000;

// Destroys the Opus encoder on every early return; the pointer stays null until creation succeeds.
struct Encoder {
    OpusEncoder* encoder = nullptr;
    ~Encoder() {
        if (encoder != nullptr) opus_encoder_destroy(encoder);
    }
};

struct Stream {
    ogg_stream_state state{};
    // Set only after ogg_stream_init succeeds, so a stream that was never set up is not cleared.
    bool initialised = false;
    ~Stream() {
        if (initialised) ogg_stream_clear(&state);
    }
};

// Hands one packet to libogg and appends the pages it releases; `end_page`
// forces the packet to end a page.
bool write_packet(Stream& stream, std::vector<std::byte>& out, const unsigned char* data, long size,
                  std::int64_t granule, std::int64_t packet_number, bool first, bool last, bool end_page) {
    ogg_packet packet{};
    packet.packet = const_cast<unsigned char*>(data);  // libogg copies; it never writes through this
    packet.bytes = size;
    packet.b_o_s = first ? 1 : 0;
    packet.e_o_s = last ? 1 : 0;
    packet.granulepos = granule;
    packet.packetno = packet_number;
    if (ogg_stream_packetin(&stream.state, &packet) != 0) return false;
    ogg_page page;
    // One call can release several pages, or none when libogg is still gathering packets. A flush
    // also pushes out packets waiting from earlier calls.
    while ((end_page ? ogg_stream_flush(&stream.state, &page) : ogg_stream_pageout(&stream.state, &page)) != 0) {
        if (page.header_len < 0 || page.body_len < 0) return false;
        const auto* header = reinterpret_cast<const std::byte*>(page.header);
        const auto* body = reinterpret_cast<const std::byte*>(page.body);
        // The page points into libogg's own buffers, so its bytes are copied out before the next
        // call on the stream.
        out.insert(out.end(), header, header + page.header_len);
        out.insert(out.end(), body, body + page.body_len);
    }
    return true;
}

std::vector<std::byte> identification_header(int channels, int pre_skip) {
    BinaryWriter out;
    // The length 8 leaves out the literal's terminating zero. The fields after it follow the fixed
    // order of the Opus header, starting with version 1.
    out.write_raw(std::as_bytes(std::span("OpusHead", 8)));
    out.write_u8(1);
    out.write_u8(static_cast<unsigned char>(channels));
    // The cast loses nothing, since encode_ogg_opus refuses a look-ahead above 0xffff.
    out.write_u16(static_cast<unsigned short>(pre_skip));
    out.write_u32(kRate);
    out.write_u16(0);  // output gain
    out.write_u8(0);   // mapping family
    return std::move(out).take();
}

std::vector<std::byte> comment_header(const OggOpusEncodeSettings& settings) {
    BinaryWriter out;
    out.write_raw(std::as_bytes(std::span("OpusTags", 8)));
    out.write_string(kVendor);
    // The count of comments must equal the number of strings written after it: two for a loop,
    // none otherwise.
    out.write_u32(settings.has_loop ? 2 : 0);
    if (settings.has_loop) {
        out.write_string("LOOPSTART=" + std::to_string(settings.loop_start_frame));
        out.write_string("LOOPEND=" + std::to_string(settings.loop_end_frame));
    }
    return std::move(out).take();
}

const unsigned char* uchar(const std::vector<std::byte>& bytes) {
    return reinterpret_cast<const unsigned char*>(bytes.data());
}

}  // namespace

std::vector<std::byte> encode_ogg_opus(const DecodedAudioClip& clip, const OggOpusEncodeSettings& settings,
                                       OggOpusInfo* info_out, std::string* error, std::stop_token stop) {
    const int channels = clip.channels;
    // The channel test stands before the remainder, so a channel count of 0 is refused before it
    // could divide.
    if (clip.sample_rate != kRate || (channels != 1 && channels != 2) || clip.samples.empty() ||
        clip.samples.size() % static_cast<std::size_t>(channels) != 0 || settings.frame_size != kPacketFrames ||
        settings.complexity > 10) {
        report(error, "Opus input must be non-empty 48 kHz mono/stereo with 20 ms packets");
        return {};
    }
    const std::uint64_t frames = clip.samples.size() / static_cast<std::size_t>(channels);
    // An empty loop is refused, while an end equal to the frame count, just past the last frame,
    // is accepted.
    if (settings.has_loop &&
        !(settings.loop_start_frame < settings.loop_end_frame && settings.loop_end_frame <= frames)) {
        report(error, "invalid audio loop range");
        return {};
    }

    Encoder encoder;
    int create_error = OPUS_OK;
    encoder.encoder = opus_encoder_create(static_cast<opus_int32>(kRate), channels, OPUS_APPLICATION_AUDIO,
                                          &create_error);
    if (encoder.encoder == nullptr || create_error != OPUS_OK) {
        report(error, "could not create Opus encoder");
        return {};
    }
    // Multiplied in 64 bits, since a large 32-bit rate times two channels could wrap. The default
    // gives 64000 * 2 = 128000 for stereo.
    const std::uint64_t total_bitrate = std::uint64_t{settings.bitrate_per_channel} * static_cast<std::uint64_t>(channels);
    OpusEncoder* e = encoder.encoder;
    // Opus takes the bit rate as an int; larger requests ask for its maximum.
    const opus_int32 bitrate = static_cast<opus_int32>(std::min<std::uint64_t>(total_bitrate, 0x7fffffff));
    if (opus_encoder_ctl(e, OPUS_SET_BITRATE(bitrate)) != OPUS_OK ||
        opus_encoder_ctl(e, OPUS_SET_VBR(settings.vbr ? 1 : 0)) != OPUS_OK ||
        opus_encoder_ctl(e, OPUS_SET_COMPLEXITY(static_cast<opus_int32>(settings.complexity))) != OPUS_OK ||
        opus_encoder_ctl(e, OPUS_SET_DTX(0)) != OPUS_OK || opus_encoder_ctl(e, OPUS_SET_INBAND_FEC(0)) != OPUS_OK ||
        opus_encoder_ctl(e, OPUS_SET_SIGNAL(OPUS_SIGNAL_MUSIC)) != OPUS_OK) {
        report(error, "could not configure Opus encoder");
        return {};
    }
    opus_int32 lookahead = -1;
    if (opus_encoder_ctl(e, OPUS_GET_LOOKAHEAD(&lookahead)) != OPUS_OK || lookahead < 0 || lookahead > 0xffff) {
        report(error, "could not query Opus encoder lookahead");
        return {};
    }
    const auto lookahead_frames = static_cast<std::uint64_t>(lookahead);

    Stream stream;
    if (ogg_stream_init(&stream.state, kSerialNumber) != 0) return {};
    stream.initialised = true;

    std::vector<std::byte> out;
    const auto head = identification_header(channels, lookahead);
    const auto tags = comment_header(settings);
    // Each header is flushed onto a page of its own, so sound starts on a fresh page. The headers
    // take packet numbers 0 and 1 and granule 0.
    if (!write_packet(stream, out, uchar(head), static_cast<long>(head.size()), 0, 0, true, false, true) ||
        !write_packet(stream, out, uchar(tags), static_cast<long>(tags.size()), 0, 1, false, false, true)) {
        report(error, "could not write Ogg Opus headers");
        return {};
    }

    // Enough packets to cover the encoder's look-ahead as well as the sound.
    const std::uint64_t end_granule = frames + lookahead_frames;
    // Rounded up to whole packets. With 48000 frames and a look-ahead of 312, end_granule is 48312
    // and 51 packets are needed, which hold 48960 frames.
    const std::uint64_t packet_count = (end_granule + kPacketFrames - 1) / kPacketFrames;
    std::vector<float> buffer(kPacketFrames * static_cast<std::size_t>(channels));
    std::vector<unsigned char> packet(kMaxPacketBytes);
    for (std::uint64_t i = 0; i < packet_count; ++i) {
        // Pages written so far are dropped with `out`; a cancelled run returns no partial file.
        if (stop.stop_requested()) {
            report(error, "cancelled");
            return {};
        }
        // Clears the previous packet's samples, so whatever the clip does not fill is silence.
        std::fill(buffer.begin(), buffer.end(), 0.0f);
        const std::uint64_t first = i * kPacketFrames;
        // The comparison guards the unsigned subtraction: a packet lying wholly in the look-ahead
        // starts at or past the end and takes no samples.
        const std::uint64_t available = first < frames ? std::min(kPacketFrames, frames - first) : 0;
        for (std::uint64_t s = 0; s < available * static_cast<std::uint64_t>(channels); ++s) {
            buffer[s] = quantization::clamp(clip.samples[first * static_cast<std::uint64_t>(channels) + s], -1.0f, 1.0f);
        }
        const opus_int32 size = opus_encode_float(e, buffer.data(), static_cast<int>(kPacketFrames), packet.data(),
                                                  kMaxPacketBytes);
        if (size < 1) {
            report(error, "Opus packet encoding failed");
            return {};
        }
        const bool last = i + 1 == packet_count;
        // The last packet states where the sound ends, not where the packet does, so a decoder can
        // cut the padding. In the example above it is 48312 instead of 48960, and taking off the
        // pre-skip of 312 leaves the 48000 input frames.
        const std::uint64_t granule = last ? end_granule : kPacketFrames * (i + 1);
        // Four packets make 3840 frames, or 80 ms, per page; the last page may be shorter.
        const bool end_page = last || (i + 1) % 4 == 0;
        // Packet numbers go on from the two headers, so the first sound packet is number 2.
        if (!write_packet(stream, out, packet.data(), size, static_cast<std::int64_t>(granule),
                          static_cast<std::int64_t>(i + 2), false, last, end_page)) {
            report(error, "could not write Ogg Opus packet");
            return {};
        }
    }

    OggOpusInfo info;
    // Reading the file back checks it and fills most of `info`; the fields set below come from the
    // encoder's own values.
    if (!inspect_ogg_opus(out, info, error)) return {};
    info.vbr = settings.vbr;
    info.target_bitrate = static_cast<std::uint32_t>(std::min<std::uint64_t>(total_bitrate, 0xffffffffu));
    // The padding after the sound, 48960 - 48312 = 648 in the example. Rounding up keeps it below
    // 960, so it fits in 32 bits.
    info.end_trim_frames = static_cast<std::uint32_t>(kPacketFrames * packet_count - end_granule);
    if (info_out != nullptr) *info_out = std::move(info);
    return out;
}

}  // namespace tovel
