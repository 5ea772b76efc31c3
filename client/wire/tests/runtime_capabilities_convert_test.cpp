/*
 * Checks how the runtime capabilities record crosses the wire in both directions. One builder
 * supplies a filled record for the round trip and the UTF-8 test; the others start from a default
 * record or a bare message. Together they pin which absent values read as zero and which keep the
 * record's default, how the graphics API number maps to a name, and that writing creates all five
 * sub-messages.
 */
#include "client/wire/proto_convert.hpp"

#include <gtest/gtest.h>

#include <stdexcept>
#include <string>

namespace {

namespace v1 = tovel::protocol::v1;
using tovel::transport::from_proto;
using tovel::transport::to_proto;

// Values mostly differ from the record's defaults, such as a 2D limit of 16384 against 4096, so a
// field dropped by either converter makes the round trip unequal.
tovel::RuntimeCapabilities stated_capabilities() {
    tovel::RuntimeCapabilities c;
    c.session_id = "instance-7";
    c.graphics_api = 4;
    c.texture.rgba8 = true;
    c.texture.bc7 = true;
    c.texture.bc5 = true;
    c.texture.bc4 = true;
    c.texture.basis_uastc_transcode = false;
    c.texture.max_dimension_2d = 16384;
    c.texture.max_mip_count = 15;
    c.mesh.mesh_shaders = true;
    c.mesh.max_vertex_attributes = 6;
    c.mesh.max_vertex_stride = 80;
    c.shader.formats = {"glsl-450", "spirv"};
    c.shader.features = {"storage-buffers"};
    c.shader.feature_level = "4.5";
    c.audio.codecs = {"ogg-opus"};
    c.audio.max_channels = 8;
    c.audio.max_sample_rate = 48000;
    c.audio.preferred_sample_rate = 44100;
    c.cpu_architecture = "x86_64";
    // Four different budgets, so that swapping two of them is noticed.
    c.limits = {1, 2, 3, 4};
    return c;
}

TEST(RuntimeCapabilitiesConvert, RoundTripsThroughTheWire) {
    const auto record = stated_capabilities();
    v1::RuntimeCapabilities received;
    ASSERT_TRUE(received.ParseFromString(to_proto(record).SerializeAsString()));
    EXPECT_EQ(from_proto(received), record);

    // A new record survives too, its true flags included.
    EXPECT_EQ(from_proto(to_proto(tovel::RuntimeCapabilities{})), tovel::RuntimeCapabilities{});
}

// Pins the mapping between the engine's graphics API numbers and the wire names, first writing,
// then reading.
TEST(RuntimeCapabilitiesConvert, GraphicsApiNames) {
    const struct {
        std::uint32_t api;
        bool written;
        const char* name;
    } writes[] = {
        {0, true, "unknown"}, {1, true, "metal"}, {2, true, "webgpu"}, {3, true, "d3d11"},
        {4, true, "opengl"},  {5, true, "gles3"}, {6, false, ""},      {9, false, ""},
    };
    for (const auto& w : writes) {
        tovel::RuntimeCapabilities record;
        record.graphics_api = w.api;
        const auto message = to_proto(record);
        EXPECT_EQ(message.graphics_api(), w.name) << w.api;
        // Presence shows on the wire: an unset string is not written at all.
        const bool on_wire = message.GetReflection()->HasField(
            message, v1::RuntimeCapabilities::descriptor()->FindFieldByNumber(1));
        EXPECT_EQ(on_wire, w.written) << w.api;
    }

    // Reading needs an exact match: other capitals, a trailing blank or an unlisted name all give
    // 0, with no error.
    const struct {
        const char* name;
        std::uint32_t api;
    } reads[] = {
        {"metal", 1}, {"webgpu", 2}, {"d3d11", 3},   {"opengl", 4}, {"gles3", 5},
        {"Metal", 0}, {"vulkan", 0}, {"unknown", 0}, {"", 0},       {"opengl ", 0},
    };
    for (const auto& r : reads) {
        v1::RuntimeCapabilities message;
        message.set_graphics_api(r.name);
        EXPECT_EQ(from_proto(message).graphics_api, r.api) << '"' << r.name << '"';
    }
}

// Reads an entirely empty message, then one with a few fields set. Flags and budgets follow the
// message even when it is silent, while a limit of 0 counts as not stated.
TEST(RuntimeCapabilitiesConvert, AbsentPartsReadAsZeroesOverTheRecordDefaults) {
    const tovel::RuntimeCapabilities record = from_proto(v1::RuntimeCapabilities{});
    // Flags a peer does not send are false, also rgba8 and the mesh flags
    // whose record default is true.
    EXPECT_FALSE(record.texture.rgba8);
    EXPECT_FALSE(record.mesh.uint32_indices);
    EXPECT_FALSE(record.mesh.normalized_vertex_formats);
    EXPECT_FALSE(record.mesh.half_float_vertices);
    // Limits a peer leaves at 0 keep the record's defaults.
    EXPECT_EQ(record.texture.max_dimension_2d, 4096u);
    EXPECT_EQ(record.texture.max_mip_count, 16u);
    EXPECT_EQ(record.mesh.max_vertex_attributes, 16u);
    EXPECT_EQ(record.mesh.max_vertex_stride, 256u);
    EXPECT_EQ(record.audio.max_channels, 2u);
    EXPECT_EQ(record.audio.max_sample_rate, 192000u);
    EXPECT_EQ(record.audio.preferred_sample_rate, 48000u);
    // Budgets of 0 mean 0.
    EXPECT_EQ(record.limits, tovel::RuntimeResourceLimits{});
    EXPECT_EQ(record.graphics_api, 0u);

    // A limit that is sent replaces the default, here 44100 for 192000. The wire has a list of
    // feature levels but the record holds one, so the first entry wins and "second" is dropped.
    v1::RuntimeCapabilities message;
    message.mutable_audio()->set_max_sample_rate(44100);
    message.mutable_shader()->add_feature_levels("first");
    message.mutable_shader()->add_feature_levels("second");
    const auto partial = from_proto(message);
    EXPECT_EQ(partial.audio.max_sample_rate, 44100u);
    EXPECT_EQ(partial.shader.feature_level, "first");
}

// Peers can rely on the five sub-messages being present, even for a record with nothing to say in
// one of them.
TEST(RuntimeCapabilitiesConvert, WritingAlwaysCreatesTheFiveParts) {
    tovel::RuntimeCapabilities record;
    record.texture = {};
    // The reset above restores the record's defaults, and these three are not zero (true, 4096 and
    // 16). They have to be cleared by hand for the texture part to serialize to 0 bytes.
    record.texture.rgba8 = false;
    record.texture.max_dimension_2d = 0;
    record.texture.max_mip_count = 0;
    record.shader.feature_level.clear();
    const auto message = to_proto(record);
    EXPECT_TRUE(message.has_texture());
    EXPECT_TRUE(message.has_mesh());
    EXPECT_TRUE(message.has_shader());
    EXPECT_TRUE(message.has_audio());
    EXPECT_TRUE(message.has_limits());
    EXPECT_EQ(message.shader().feature_levels_size(), 0) << "an empty feature level writes no entry";
    // An all-zero texture part still travels as a present, empty sub-message.
    v1::RuntimeCapabilities received;
    ASSERT_TRUE(received.ParseFromString(message.SerializeAsString()));
    EXPECT_TRUE(received.has_texture());
    EXPECT_EQ(received.texture().ByteSizeLong(), 0u);
}

// Checks that entries of a repeated text are validated too, and that the error names the message
// and field.
TEST(RuntimeCapabilitiesConvert, RefusesTextsThatAreNotUtf8) {
    auto record = stated_capabilities();
    // These three bytes follow the UTF-8 bit pattern but decode to U+D800, half of a surrogate
    // pair, which UTF-8 forbids. A check of lead and continuation bytes alone would let them
    // through.
    record.audio.codecs.push_back(std::string("\xED\xA0\x80", 3));  // a surrogate
    EXPECT_THROW((void)to_proto(record), std::runtime_error);
    // Converts again to read the message, which EXPECT_THROW does not hand out. Should nothing be
    // thrown, the line above has already failed the test.
    try {
        (void)to_proto(record);
    } catch (const std::runtime_error& error) {
        EXPECT_STREQ(error.what(), "tovel.protocol.v1.AudioRuntimeCapabilities.codecs is not valid UTF-8");
    }
}

}  // namespace
