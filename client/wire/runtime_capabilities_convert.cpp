/*
 * Converts a runtime capability record to its protobuf message and back, working through the same
 * groups in both directions: texture, mesh, shader, audio and limits. The writer fills the whole
 * message first and checks its texts last, so a refusal by exception hands nothing to the caller.
 * The reader starts from a default-constructed record and overwrites it, which is what lets a
 * value that was not sent fall back to the record's own default. Both directions use one name
 * table for the graphics API, so number and text stay in step.
 */
#include "client/wire/convert_support.hpp"
#include "client/wire/proto_convert.hpp"

#include <array>
#include <string_view>

namespace tovel::transport {

namespace v1 = protocol::v1;

namespace {

// Indexed by the record's graphics API number.
constexpr std::array<std::string_view, 6> kGraphicsApiNames = {"unknown", "metal",  "webgpu",
                                                               "d3d11",   "opengl", "gles3"};

// Limits a peer leaves at 0 mean "not stated", so the record's default stays.
std::uint32_t or_default(std::uint32_t sent, std::uint32_t fallback) { return sent != 0 ? sent : fallback; }

}  // namespace

v1::RuntimeCapabilities to_proto(const RuntimeCapabilities& record) {
    v1::RuntimeCapabilities message;
    // A number without a name leaves the field unset rather than inventing one.
    if (record.graphics_api < kGraphicsApiNames.size()) {
        // Number 2 goes out as "webgpu". Number 6 is one past the last index, 5, and would read
        // beyond the table without the bound; the unset field it leaves is read back as 0.
        message.set_graphics_api(std::string(kGraphicsApiNames[record.graphics_api]));
    }
    message.set_cpu_architecture(record.cpu_architecture);
    message.set_session_id(record.session_id);

    // Calling mutable_texture() is what marks the sub-message present, so a group holding only
    // false and 0 still travels as an empty message. The groups below rely on the same effect.
    auto& texture = *message.mutable_texture();
    texture.set_rgba8(record.texture.rgba8);
    texture.set_bc7(record.texture.bc7);
    texture.set_bc5(record.texture.bc5);
    texture.set_bc4(record.texture.bc4);
    texture.set_etc2(record.texture.etc2);
    texture.set_eac(record.texture.eac);
    texture.set_astc_4x4(record.texture.astc_4x4);
    texture.set_astc_6x6(record.texture.astc_6x6);
    texture.set_basis_uastc_transcode(record.texture.basis_uastc_transcode);
    texture.set_max_dimension_2d(record.texture.max_dimension_2d);
    texture.set_max_mip_count(record.texture.max_mip_count);

    auto& mesh = *message.mutable_mesh();
    mesh.set_uint32_indices(record.mesh.uint32_indices);
    mesh.set_half_float_vertices(record.mesh.half_float_vertices);
    mesh.set_mesh_shaders(record.mesh.mesh_shaders);
    mesh.set_max_vertex_attributes(record.mesh.max_vertex_attributes);
    mesh.set_normalized_vertex_formats(record.mesh.normalized_vertex_formats);
    mesh.set_max_vertex_stride(record.mesh.max_vertex_stride);

    auto& shader = *message.mutable_shader();
    for (const auto& format : record.shader.formats) shader.add_formats(format);
    // The record holds a single level while the wire holds a list. An empty level adds no element,
    // so the reader finds an empty list and not a list with one empty string.
    if (!record.shader.feature_level.empty()) shader.add_feature_levels(record.shader.feature_level);
    for (const auto& feature : record.shader.features) shader.add_features(feature);

    auto& audio = *message.mutable_audio();
    for (const auto& codec : record.audio.codecs) audio.add_codecs(codec);
    audio.set_max_channels(record.audio.max_channels);
    audio.set_max_sample_rate(record.audio.max_sample_rate);
    audio.set_preferred_sample_rate(record.audio.preferred_sample_rate);

    auto& limits = *message.mutable_limits();
    limits.set_texture_resident_bytes(record.limits.texture_resident_bytes);
    limits.set_mesh_resident_bytes(record.limits.mesh_resident_bytes);
    limits.set_total_resident_bytes(record.limits.total_resident_bytes);
    limits.set_max_single_artifact_bytes(record.limits.max_single_artifact_bytes);

    // Keep this after the last setter: it inspects the message as it stands, so a text set later
    // would go out unchecked. It throws, and the return is then never reached.
    detail::require_valid_utf8(message);
    return message;
}

RuntimeCapabilities from_proto(const v1::RuntimeCapabilities& message) {
    RuntimeCapabilities record;
    record.session_id = message.session_id();
    // Set explicitly so that a text matching no name ends at 0, whatever number the record starts
    // with.
    record.graphics_api = 0;
    // Exact match, case included; "unknown" and every other text read as 0.
    for (std::uint32_t api = 1; api < kGraphicsApiNames.size(); ++api) {
        // The names are all different, so at most one index matches and the loop needs no early
        // exit; "d3d11" gives 3.
        if (message.graphics_api() == kGraphicsApiNames[api]) record.graphics_api = api;
    }
    record.cpu_architecture = message.cpu_architecture();

    // An absent sub-message reads as its default instance: every flag false,
    // also where the record's own default is true.
    const auto& texture = message.texture();
    record.texture.rgba8 = texture.rgba8();
    record.texture.bc7 = texture.bc7();
    record.texture.bc5 = texture.bc5();
    record.texture.bc4 = texture.bc4();
    record.texture.etc2 = texture.etc2();
    record.texture.eac = texture.eac();
    record.texture.astc_4x4 = texture.astc_4x4();
    record.texture.astc_6x6 = texture.astc_6x6();
    record.texture.basis_uastc_transcode = texture.basis_uastc_transcode();
    // The right-hand side still sees the default here, because the field has not been assigned
    // yet. A sent 4096 replaces it, a sent 0 or an absent sub-message keeps it.
    record.texture.max_dimension_2d = or_default(texture.max_dimension_2d(), record.texture.max_dimension_2d);
    record.texture.max_mip_count = or_default(texture.max_mip_count(), record.texture.max_mip_count);

    const auto& mesh = message.mesh();
    record.mesh.uint32_indices = mesh.uint32_indices();
    record.mesh.half_float_vertices = mesh.half_float_vertices();
    record.mesh.mesh_shaders = mesh.mesh_shaders();
    record.mesh.normalized_vertex_formats = mesh.normalized_vertex_formats();
    record.mesh.max_vertex_attributes =
        or_default(mesh.max_vertex_attributes(), record.mesh.max_vertex_attributes);
    record.mesh.max_vertex_stride = or_default(mesh.max_vertex_stride(), record.mesh.max_vertex_stride);

    const auto& shader = message.shader();
    // assign replaces the whole list, so an empty list from the peer also clears anything the
    // record started with.
    record.shader.formats.assign(shader.formats().begin(), shader.formats().end());
    record.shader.features.assign(shader.features().begin(), shader.features().end());
    // Just the first level is kept, matching the single one the writer adds; further levels are
    // dropped. The size test is needed because index 0 is invalid on an empty list, and it leaves
    // the record's default in place.
    if (shader.feature_levels_size() > 0) record.shader.feature_level = shader.feature_levels(0);

    const auto& audio = message.audio();
    record.audio.codecs.assign(audio.codecs().begin(), audio.codecs().end());
    record.audio.max_channels = or_default(audio.max_channels(), record.audio.max_channels);
    record.audio.max_sample_rate = or_default(audio.max_sample_rate(), record.audio.max_sample_rate);
    record.audio.preferred_sample_rate =
        or_default(audio.preferred_sample_rate(), record.audio.preferred_sample_rate);

    const auto& limits = message.limits();
    record.limits.texture_resident_bytes = limits.texture_resident_bytes();
    record.limits.mesh_resident_bytes = limits.mesh_resident_bytes();
    record.limits.total_resident_bytes = limits.total_resident_bytes();
    record.limits.max_single_artifact_bytes = limits.max_single_artifact_bytes();
    return record;
}

}  // namespace tovel::transport
