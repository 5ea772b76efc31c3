/*
 * Builds test inputs in memory: sines for the encoder, and complete streams made of a header
 * packet, a tags packet and real Opus packets. simple_stream creates the packets and numbers their
 * granules, then ogg_stream puts them into pages through libogg, so page checksums match even
 * where the contents are wrong. A test can also damage one packet and call ogg_stream itself.
 * Header values are written unchecked.
 */
#pragma once

// Sound fixtures for the Ogg Opus tests: sines, and hand-built Ogg streams
// whose headers and packets a test controls.

#include "engine/core/binary/binary_writer.hpp"
#include "engine/core/audio/decoded_audio_clip.hpp"

#include <ogg/ogg.h>
#include <opus.h>

#include <cmath>
#include <numbers>
#include <stdexcept>
#include <string>
#include <vector>

namespace tovel::test {

inline DecodedAudioClip sine_clip(std::uint64_t frames, int channels, float frequency = 440.0f) {
    DecodedAudioClip clip;
    clip.channels = channels;
    for (std::uint64_t f = 0; f < frames; ++f) {
        for (int c = 0; c < channels; ++c) {
            // Channel c plays c + 1 times the base frequency, 440 and 880 Hz in stereo, so the
            // channels differ.
            const float phase = 2.0f * std::numbers::pi_v<float> * frequency * (c + 1) * static_cast<float>(f) / 48000.0f;
            clip.samples.push_back(0.5f * std::sin(phase));
        }
    }
    return clip;
}

// The defaults give a header that inspection accepts. Tests fill this by position, as in {1, 3,
// 312, 0}, so the field order matters.
struct OpusHeadFields {
    int version = 1;
    int channels = 1;
    int pre_skip = 312;
    int mapping_family = 0;
};

// Writes 8 + 1 + 1 + 2 + 4 + 2 + 1 = 19 bytes. Values are cut to their field's width, so version
// 257 would be written as 1.
inline std::vector<unsigned char> opus_head(const OpusHeadFields& h) {
    BinaryWriter out;
    // The explicit 8 leaves out the literal's closing null.
    out.write_raw(std::as_bytes(std::span("OpusHead", 8)));
    out.write_u8(static_cast<unsigned char>(h.version));
    out.write_u8(static_cast<unsigned char>(h.channels));
    out.write_u16(static_cast<unsigned short>(h.pre_skip));
    out.write_u32(48000);
    out.write_u16(0);
    out.write_u8(static_cast<unsigned char>(h.mapping_family));
    const auto bytes = out.bytes();
    const auto* p = reinterpret_cast<const unsigned char*>(bytes.data());
    return {p, p + bytes.size()};
}

// Tests patch the result by offset. With the default vendor its length is at 8, its text at 12 and
// the comment count at 16; a longer vendor moves the count.
inline std::vector<unsigned char> opus_tags(const std::vector<std::string>& comments, const std::string& vendor = "test") {
    BinaryWriter out;
    out.write_raw(std::as_bytes(std::span("OpusTags", 8)));
    out.write_string(vendor);
    out.write_u32(static_cast<unsigned>(comments.size()));
    for (const auto& c : comments) out.write_string(c);
    const auto bytes = out.bytes();
    const auto* p = reinterpret_cast<const unsigned char*>(bytes.data());
    return {p, p + bytes.size()};
}

// Real Opus packets of `frame_size` frames of a quiet tone.
inline std::vector<std::vector<unsigned char>> opus_packets(int channels, int frame_size, int count) {
    int error = 0;
    OpusEncoder* encoder = opus_encoder_create(48000, channels, OPUS_APPLICATION_AUDIO, &error);
    if (encoder == nullptr) throw std::runtime_error("test encoder");
    std::vector<std::vector<unsigned char>> packets;
    std::vector<float> pcm(static_cast<std::size_t>(frame_size * channels));
    for (int i = 0; i < count; ++i) {
        // Adding i * pcm.size() carries the wave on across packets: the second mono packet of 960
        // starts at sample 960 without a jump.
        for (std::size_t s = 0; s < pcm.size(); ++s) pcm[s] = 0.2f * std::sin(0.05f * static_cast<float>(s + i * pcm.size()));
        std::vector<unsigned char> packet(4000);
        const int size = opus_encode_float(encoder, pcm.data(), frame_size, packet.data(), 4000);
        // A negative size is an Opus error code, as for a frame size the codec does not support.
        if (size < 1) throw std::runtime_error("test encode");
        packet.resize(static_cast<std::size_t>(size));
        packets.push_back(std::move(packet));
    }
    opus_encoder_destroy(encoder);
    return packets;
}

// Also filled by position. The granule is the position reached at the end of the packet, not at
// its start.
struct OggPacketSpec {
    std::vector<unsigned char> bytes;
    std::int64_t granule = 0;
    bool end_of_stream = false;
    bool flush = true;  // end the page after this packet
};

// An Ogg stream of the given packets, one page per flushed group.
inline std::vector<std::byte> ogg_stream(const std::vector<OggPacketSpec>& packets, int serial = 1234) {
    ogg_stream_state stream;
    ogg_stream_init(&stream, serial);
    std::vector<std::byte> out;
    // A page only points into libogg's own buffers, so both parts are copied before the next call
    // on the stream.
    auto append = [&](const ogg_page& page) {
        const auto* h = reinterpret_cast<const std::byte*>(page.header);
        const auto* b = reinterpret_cast<const std::byte*>(page.body);
        out.insert(out.end(), h, h + page.header_len);
        out.insert(out.end(), b, b + page.body_len);
    };
    for (std::size_t i = 0; i < packets.size(); ++i) {
        ogg_packet packet{};
        // libogg copies these bytes in ogg_stream_packetin and does not write to them, so dropping
        // const has no effect on the spec.
        packet.packet = const_cast<unsigned char*>(packets[i].bytes.data());
        packet.bytes = static_cast<long>(packets[i].bytes.size());
        packet.b_o_s = i == 0;
        packet.e_o_s = packets[i].end_of_stream;
        packet.granulepos = packets[i].granule;
        packet.packetno = static_cast<ogg_int64_t>(i);
        ogg_stream_packetin(&stream, &packet);
        ogg_page page;
        // One packet can fill several pages, hence the loop.
        if (packets[i].flush) {
            while (ogg_stream_flush(&stream, &page) != 0) append(page);
        }
    }
    // Picks up packets still waiting when the last one did not ask for a flush.
    ogg_page page;
    while (ogg_stream_flush(&stream, &page) != 0) append(page);
    ogg_stream_clear(&stream);
    return out;
}

// Headers plus `count` packets of `frame_size` frames, granules counted from 0,
// the last one ending the stream at `final_granule` (or the sum when negative).
inline std::vector<std::byte> simple_stream(const OpusHeadFields& head, const std::vector<std::string>& comments,
                                            int frame_size, int count, std::int64_t final_granule = -1,
                                            bool end_of_stream = true) {
    std::vector<OggPacketSpec> specs;
    specs.push_back({opus_head(head), 0});
    specs.push_back({opus_tags(comments), 0});
    // Opus encoders take one or two channels, so a head that claims 3 still gets mono packets.
    const auto packets = opus_packets(head.channels == 2 ? 2 : 1, frame_size, count);
    std::int64_t granule = 0;
    for (int i = 0; i < count; ++i) {
        granule += frame_size;
        const bool last = i + 1 == count;
        // A page ends after every fourth packet and after the last: fifty packets make twelve
        // pages of four and one of two. Only the last granule is replaced.
        specs.push_back({packets[static_cast<std::size_t>(i)], last && final_granule >= 0 ? final_granule : granule,
                         last && end_of_stream, (i + 1) % 4 == 0 || last});
    }
    return ogg_stream(specs);
}

}  // namespace tovel::test
