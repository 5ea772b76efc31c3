/*
 * Converts derived artifact descriptors, including the metadata for textures, audio, GPU meshes
 * and physics meshes. fill_descriptor and descriptor_from handle the common fields and then pick
 * one helper by the metadata that is held. Ids and some enums travel as decimal text and encodings
 * as names; text that cannot be read becomes 0 or unknown instead of failing the descriptor. The
 * scene conversion calls the detail functions for each asset, while to_proto and from_proto at the
 * end serve a descriptor on its own. Only to_proto adds the UTF-8 check.
 */
#include "client/wire/convert_internal.hpp"

#include "client/wire/convert_support.hpp"
#include "client/wire/proto_convert.hpp"

#include <cmath>
#include <string>
#include <type_traits>
#include <variant>

namespace tovel::transport {

namespace v1 = protocol::v1;
using detail::fill_vec3;
using detail::parse_asset_id;
using detail::vec3_from;

namespace {

// Writes no sign, padding or separators, which is the form parse_asset_id reads back to the same
// value.
std::string decimal(std::uint64_t value) { return std::to_string(value); }

// The constraint limits this overload to enums and leaves plain integers to the one above. The
// cast is needed because a scoped enum does not convert to a number by itself.
template <class Enum>
requires std::is_enum_v<Enum> std::string decimal(Enum value) {
    return std::to_string(static_cast<std::underlying_type_t<Enum>>(value));
}

// The low 32 bits of a decimal text, as the record's 32-bit fields keep them.
std::uint32_t low32(std::string_view text) { return static_cast<std::uint32_t>(parse_asset_id(text)); }

// There is no default label, so a compiler can warn when a state is added without a case. A value
// outside the enumerators falls out of the switch and is sent as UNKNOWN, which record_state reads
// as cooking.
v1::DerivedArtifactState wire_state(DerivedArtifactState state) {
    switch (state) {
        case DerivedArtifactState::ready:
            return v1::DERIVED_ARTIFACT_STATE_READY;
        case DerivedArtifactState::cooking:
            return v1::DERIVED_ARTIFACT_STATE_COOKING;
        case DerivedArtifactState::failed:
            return v1::DERIVED_ARTIFACT_STATE_FAILED;
    }
    return v1::DERIVED_ARTIFACT_STATE_UNKNOWN;
}

// Only READY and FAILED are final; an unknown state (or a number from a newer
// peer) is treated as still being produced.
DerivedArtifactState record_state(int state) {
    // The state comes in as an int, so a number without an enumerator can be compared without
    // first being cast to the record's enum.
    if (state == v1::DERIVED_ARTIFACT_STATE_READY) return DerivedArtifactState::ready;
    if (state == v1::DERIVED_ARTIFACT_STATE_FAILED) return DerivedArtifactState::failed;
    return DerivedArtifactState::cooking;
}

// The encoding is sent by name, but colour space, semantic and alpha mode are sent as numbers in
// text form. Renumbering those enums would therefore change what a peer reads.
void fill_texture(const TextureArtifactMetadata& in, v1::TextureArtifactMetadata& out) {
    out.set_width(in.width);
    out.set_height(in.height);
    out.set_mip_count(in.mip_count);
    out.set_pixel_format(std::string(to_string(in.encoding)));
    out.set_color_space(decimal(static_cast<std::uint64_t>(in.color_space)));
    out.set_semantic(decimal(in.semantic));
    out.set_alpha_mode(decimal(in.alpha_mode));
    out.set_block_width(in.block_width);
    out.set_block_height(in.block_height);
    out.set_bytes_per_block(in.bytes_per_block);
    out.set_hdr(in.hdr);
    out.set_maximum_dimension(in.maximum_dimension);
    out.set_supercompression_scheme(in.supercompression_scheme);
    out.set_range_addressable(in.range_addressable);
    // The levels keep their order, and their offsets and sizes are not checked against each other
    // or against mip_count.
    for (const auto& level : in.levels) {
        auto* l = out.add_levels();
        l->set_level(level.level);
        l->set_width(level.width);
        l->set_height(level.height);
        l->set_byte_offset(level.byte_offset);
        l->set_byte_size(level.byte_size);
        l->set_decoded_size(level.decoded_size);
    }
    // No values at all means that there is no average. Opaque black is still sent as the four
    // values 0, 0, 0, 1, so the two cases stay apart.
    if (in.average_rgba) {
        for (float v : *in.average_rgba) out.add_average_rgba(v);
    }
}

TextureArtifactMetadata texture_from(const v1::TextureArtifactMetadata& in) {
    TextureArtifactMetadata out;
    out.width = in.width();
    out.height = in.height();
    out.mip_count = in.mip_count();
    // An encoding name that is not recognised becomes unknown, and the remaining fields are still
    // read.
    out.encoding = texture_encoding_from_string(in.pixel_format()).value_or(TextureArtifactEncoding::unknown);
    // Text that is not a number gives 0, and a larger number keeps only its low half: "4294967298"
    // reads as 2.
    out.color_space = low32(in.color_space());
    // The number is cast without a range check, so the enum can hold a value that has no
    // enumerator. Code that switches on it must allow for that.
    out.semantic = static_cast<TextureArtifactSemantic>(low32(in.semantic()));
    out.alpha_mode = static_cast<TextureArtifactAlphaMode>(low32(in.alpha_mode()));
    out.block_width = in.block_width();
    out.block_height = in.block_height();
    out.bytes_per_block = in.bytes_per_block();
    out.hdr = in.hdr();
    out.maximum_dimension = in.maximum_dimension();
    out.supercompression_scheme = in.supercompression_scheme();
    out.range_addressable = in.range_addressable();
    out.levels.reserve(static_cast<std::size_t>(in.levels_size()));
    for (const auto& l : in.levels()) {
        // The values are matched to the record's members by position. Reordering the members
        // there, or the values here, could still compile and would swap sizes and offsets
        // silently.
        out.levels.push_back(
            {l.level(), l.width(), l.height(), l.byte_offset(), l.byte_size(), l.decoded_size()});
    }
    // An average colour is all or nothing: exactly four finite values in 0..1.
    if (in.average_rgba_size() == 4) {
        std::array<float, 4> rgba{};
        bool usable = true;
        for (int i = 0; i < 4; ++i) {
            const float v = in.average_rgba(i);
            // One bad channel spoils the whole colour: 0.2, 0.4, 1.2, 1 leaves average_rgba as it
            // was, rather than clamping the third value.
            usable = usable && std::isfinite(v) && v >= 0.0f && v <= 1.0f;
            rgba[static_cast<std::size_t>(i)] = v;
        }
        if (usable) out.average_rgba = rgba;
    }
    return out;
}

// Writes each field regardless of its value, which the reader relies on because it takes a zero as
// a real zero.
void fill_audio(const AudioArtifactMetadata& in, v1::AudioArtifactMetadata& out) {
    out.set_encoding(std::string(to_string(in.encoding)));
    out.set_codec(in.codec);
    out.set_container(in.container);
    out.set_sample_rate(in.sample_rate);
    out.set_channels(in.channels);
    out.set_channel_mapping(in.channel_mapping);
    out.set_frame_count(in.frame_count);
    out.set_duration_microseconds(in.duration_microseconds);
    out.set_packet_duration_frames(in.packet_duration_frames);
    out.set_target_bitrate(in.target_bitrate);
    out.set_measured_bitrate(in.measured_bitrate);
    out.set_pre_skip_frames(in.pre_skip_frames);
    out.set_end_trim_frames(in.end_trim_frames);
    out.set_seek_preroll_frames(in.seek_preroll_frames);
    out.set_ogg_page_count(in.ogg_page_count);
    out.set_final_granule_position(in.final_granule_position);
    out.set_output_gain_q8(in.output_gain_q8);
    // Seek points are sent in the order of the record. They are neither sorted nor checked for
    // rising offsets.
    for (const auto& point : in.seek_index) {
        auto* p = out.add_seek_index();
        p->set_byte_offset(point.byte_offset);
        p->set_granule_position(point.granule_position);
    }
    out.set_vbr(in.vbr);
    // The loop frames are sent even when has_loop is false, so a reader has to look at the flag
    // before it uses them.
    out.set_has_loop(in.has_loop);
    out.set_loop_start_frame(in.loop_start_frame);
    out.set_loop_end_frame(in.loop_end_frame);
    out.set_encoded_download_size(in.encoded_download_size);
    out.set_decoded_working_set_size(in.decoded_working_set_size);
    out.set_encoder_name(in.encoder_name);
    out.set_encoder_version(in.encoder_version);
}

// Every field is taken as sent, zero and false included, so none of the
// record's own defaults survive; only the two names fall back.
AudioArtifactMetadata audio_from(const v1::AudioArtifactMetadata& in) {
    AudioArtifactMetadata out;
    out.encoding = audio_encoding_from_string(in.encoding()).value_or(AudioArtifactEncoding::unknown);
    // Only an empty name falls back, so a record with an empty codec comes back as "opus". Any
    // other name is kept even if nothing here knows it.
    out.codec = in.codec().empty() ? "opus" : in.codec();
    out.container = in.container().empty() ? "ogg" : in.container();
    out.sample_rate = in.sample_rate();
    out.channels = in.channels();
    out.channel_mapping = in.channel_mapping();
    out.frame_count = in.frame_count();
    out.duration_microseconds = in.duration_microseconds();
    out.packet_duration_frames = in.packet_duration_frames();
    out.target_bitrate = in.target_bitrate();
    out.measured_bitrate = in.measured_bitrate();
    out.pre_skip_frames = in.pre_skip_frames();
    out.end_trim_frames = in.end_trim_frames();
    out.seek_preroll_frames = in.seek_preroll_frames();
    out.ogg_page_count = in.ogg_page_count();
    out.final_granule_position = in.final_granule_position();
    out.output_gain_q8 = in.output_gain_q8();
    out.seek_index.reserve(static_cast<std::size_t>(in.seek_index_size()));
    // Byte offset comes first and granule position second, by position in the record's type; the
    // two must not change places.
    for (const auto& p : in.seek_index()) out.seek_index.push_back({p.byte_offset(), p.granule_position()});
    out.vbr = in.vbr();
    out.has_loop = in.has_loop();
    out.loop_start_frame = in.loop_start_frame();
    out.loop_end_frame = in.loop_end_frame();
    out.encoded_download_size = in.encoded_download_size();
    out.decoded_working_set_size = in.decoded_working_set_size();
    out.encoder_name = in.encoder_name();
    out.encoder_version = in.encoder_version();
    return out;
}

// Counts, strides and format numbers are copied as they are. None is derived from the chunks, so
// the producer has to keep them consistent.
void fill_gpu_mesh(const GpuMeshArtifactMetadata& in, v1::GpuMeshArtifactMetadata& out) {
    out.set_encoding(std::string(to_string(in.encoding)));
    out.set_artifact_version(in.artifact_version);
    out.set_vertex_layout_version(in.vertex_layout_version);
    out.set_index_format(in.index_format);
    out.set_vertex_stride(in.vertex_stride);
    out.set_skin_stride(in.skin_stride);
    out.set_vertex_count(in.vertex_count);
    out.set_index_count(in.index_count);
    out.set_joint_count(in.joint_count);
    out.set_animation_frame_count(in.animation_frame_count);
    out.set_lod_count(in.lod_count);
    fill_vec3(*out.mutable_bounds_center(), in.bounds_center);
    fill_vec3(*out.mutable_bounds_dimensions(), in.bounds_dimensions);
    out.set_animation_duration_seconds(in.animation_duration_seconds);
    // A chunk only describes a range of the artifact by offset and size. The bytes themselves are
    // not part of this metadata.
    for (const auto& chunk : in.chunks) {
        auto* c = out.add_chunks();
        c->set_kind(chunk.kind);
        c->set_lod(chunk.lod);
        c->set_byte_offset(chunk.byte_offset);
        c->set_byte_size(chunk.byte_size);
        c->set_decoded_size(chunk.decoded_size);
        c->set_alignment(chunk.alignment);
    }
}

// The versions are copied without being compared with a supported one, so a descriptor of another
// layout version still reads successfully.
GpuMeshArtifactMetadata gpu_mesh_from(const v1::GpuMeshArtifactMetadata& in) {
    GpuMeshArtifactMetadata out;
    out.encoding = gpu_mesh_encoding_from_string(in.encoding()).value_or(GpuMeshArtifactEncoding::unknown);
    out.artifact_version = in.artifact_version();
    out.vertex_layout_version = in.vertex_layout_version();
    out.index_format = in.index_format();
    out.vertex_stride = in.vertex_stride();
    out.skin_stride = in.skin_stride();
    out.vertex_count = in.vertex_count();
    out.index_count = in.index_count();
    out.joint_count = in.joint_count();
    out.animation_frame_count = in.animation_frame_count();
    out.lod_count = in.lod_count();
    // Bounds left out of the message read as zero, which cannot be told from a mesh whose bounds
    // really are zero.
    out.bounds_center = vec3_from(in.bounds_center());
    out.bounds_dimensions = vec3_from(in.bounds_dimensions());
    out.animation_duration_seconds = in.animation_duration_seconds();
    out.chunks.reserve(static_cast<std::size_t>(in.chunks_size()));
    for (const auto& c : in.chunks()) {
        // Filled by position like the texture levels, so the six values must follow the member
        // order of the record's chunk type.
        out.chunks.push_back(
            {c.kind(), c.lod(), c.byte_offset(), c.byte_size(), c.decoded_size(), c.alignment()});
    }
    return out;
}

// This metadata has no lists of its own, so apart from the two bounds each field is a single
// value.
void fill_physics_mesh(const PhysicsMeshArtifactMetadata& in, v1::PhysicsMeshArtifactMetadata& out) {
    out.set_encoding(std::string(to_string(in.encoding)));
    out.set_artifact_version(in.artifact_version);
    out.set_backend_version(in.backend_version);
    out.set_vertex_count(in.vertex_count);
    out.set_triangle_count(in.triangle_count);
    fill_vec3(*out.mutable_bounds_center(), in.bounds_center);
    fill_vec3(*out.mutable_bounds_dimensions(), in.bounds_dimensions);
    out.set_per_triangle_user_data(in.per_triangle_user_data);
}

PhysicsMeshArtifactMetadata physics_mesh_from(const v1::PhysicsMeshArtifactMetadata& in) {
    PhysicsMeshArtifactMetadata out;
    // As with the other kinds, an unrecognised name gives unknown and the descriptor is kept.
    out.encoding =
        physics_mesh_encoding_from_string(in.encoding()).value_or(PhysicsMeshArtifactEncoding::unknown);
    out.artifact_version = in.artifact_version();
    out.backend_version = in.backend_version();
    out.vertex_count = in.vertex_count();
    out.triangle_count = in.triangle_count();
    out.bounds_center = vec3_from(in.bounds_center());
    out.bounds_dimensions = vec3_from(in.bounds_dimensions());
    out.per_triangle_user_data = in.per_triangle_user_data();
    return out;
}

}  // namespace

namespace detail {

// The cast carries the number over, so both enums must agree on 1 to 7. An eighth kind would
// travel as unknown until the limit is raised here and in record_asset_kind.
v1::AssetKind wire_asset_kind(AssetKind kind) {
    const auto number = static_cast<std::uint32_t>(kind);
    return number >= 1 && number <= 7 ? static_cast<v1::AssetKind>(number) : v1::ASSET_KIND_UNKNOWN;
}

// Testing the raw int first keeps a kind such as 9 from a newer peer out of the record's enum.
AssetKind record_asset_kind(int kind) {
    return kind >= 1 && kind <= 7 ? static_cast<AssetKind>(kind) : AssetKind::unknown;
}

// Expects a freshly created message. The requirements and dependencies are appended and not
// cleared first, so filling the same message twice would list them twice.
void fill_descriptor(const DerivedArtifactDescriptor& in, v1::DerivedArtifactDescriptor& out) {
    // The id is text in a descriptor, unlike the numeric id of the asset that carries it, which is
    // why the reader needs parse_asset_id here.
    out.set_logical_asset_id(decimal(in.logical_asset_id.value));
    out.set_asset_kind(wire_asset_kind(in.asset_kind));
    out.set_artifact_id(in.artifact_id);
    out.set_representation(in.representation);
    out.set_recipe_key(in.recipe_key);
    out.set_producer(in.producer);
    out.set_producer_version(in.producer_version);
    for (const auto& requirement : in.runtime_requirements) out.add_runtime_requirements(requirement);
    out.set_quality_profile(in.quality_profile);
    out.set_content_hash(in.content_hash);
    out.set_content_key(in.content_key);
    out.set_content_url(in.content_url);
    out.set_download_size(in.download_size);
    out.set_runtime_resident_size(in.runtime_resident_size);
    out.set_state(wire_state(in.state));
    for (const auto& dependency : in.dependencies) {
        auto* d = out.add_dependencies();
        d->set_logical_asset_id(decimal(dependency.logical_asset_id.value));
        d->set_artifact_id(dependency.artifact_id);
        d->set_content_key(dependency.content_key);
    }
    // The branch is chosen at compile time for each type in the variant. A type that matches none
    // of the four writes nothing and reads back as no metadata, so a new kind needs a branch here
    // and a case in descriptor_from.
    std::visit(
        [&out](const auto& metadata) {
            using Metadata = std::decay_t<decltype(metadata)>;
            if constexpr (std::is_same_v<Metadata, TextureArtifactMetadata>) {
                // Calling the mutable accessor selects this kind in the message even if each field
                // keeps its default, so default metadata still comes back as a texture.
                fill_texture(metadata, *out.mutable_texture());
            } else if constexpr (std::is_same_v<Metadata, AudioArtifactMetadata>) {
                fill_audio(metadata, *out.mutable_audio());
            } else if constexpr (std::is_same_v<Metadata, GpuMeshArtifactMetadata>) {
                fill_gpu_mesh(metadata, *out.mutable_gpu_mesh());
            } else if constexpr (std::is_same_v<Metadata, PhysicsMeshArtifactMetadata>) {
                fill_physics_mesh(metadata, *out.mutable_physics_mesh());
            }
        },
        in.metadata);
    out.set_diagnostic(in.diagnostic);
    out.set_attempt_count(in.attempt_count);
    out.set_created_unix_ms(in.created_unix_ms);
    out.set_updated_unix_ms(in.updated_unix_ms);
    out.set_production_key(in.production_key);
    out.set_source_generation(in.source_generation);
    out.set_usage_semantic(in.usage_semantic);
}

// Builds a complete record from any message and reports no error. Malformed parts show up only as
// zeros, unknown values or the cooking state.
DerivedArtifactDescriptor descriptor_from(const v1::DerivedArtifactDescriptor& in) {
    DerivedArtifactDescriptor out;
    // A malformed id reads as asset 0, so a caller that needs a real asset has to test for 0.
    out.logical_asset_id = StableAssetId{parse_asset_id(in.logical_asset_id())};
    out.asset_kind = record_asset_kind(in.asset_kind());
    out.source_generation = in.source_generation();
    out.usage_semantic = in.usage_semantic();
    out.artifact_id = in.artifact_id();
    out.representation = in.representation();
    out.recipe_key = in.recipe_key();
    out.production_key = in.production_key();
    out.producer = in.producer();
    out.producer_version = in.producer_version();
    out.runtime_requirements.assign(in.runtime_requirements().begin(), in.runtime_requirements().end());
    out.quality_profile = in.quality_profile();
    out.content_hash = in.content_hash();
    out.content_key = in.content_key();
    out.content_url = in.content_url();
    out.download_size = in.download_size();
    out.runtime_resident_size = in.runtime_resident_size();
    out.state = record_state(in.state());
    out.dependencies.reserve(static_cast<std::size_t>(in.dependencies_size()));
    // A dependency with an unreadable id is kept with id 0, as its artifact id and content key may
    // still be filled.
    for (const auto& d : in.dependencies()) {
        out.dependencies.push_back(
            {StableAssetId{parse_asset_id(d.logical_asset_id())}, d.artifact_id(), d.content_key()});
    }
    // The case that is set alone decides the type of the metadata. It is not compared with
    // asset_kind, so the two can disagree in the record.
    switch (in.metadata_case()) {
        case v1::DerivedArtifactDescriptor::kTexture:
            out.metadata = texture_from(in.texture());
            break;
        case v1::DerivedArtifactDescriptor::kAudio:
            out.metadata = audio_from(in.audio());
            break;
        case v1::DerivedArtifactDescriptor::kGpuMesh:
            out.metadata = gpu_mesh_from(in.gpu_mesh());
            break;
        case v1::DerivedArtifactDescriptor::kPhysicsMesh:
            out.metadata = physics_mesh_from(in.physics_mesh());
            break;
        // Leaves the record's metadata as it was default-constructed.
        case v1::DerivedArtifactDescriptor::METADATA_NOT_SET:
            break;
    }
    out.diagnostic = in.diagnostic();
    out.attempt_count = in.attempt_count();
    out.created_unix_ms = in.created_unix_ms();
    out.updated_unix_ms = in.updated_unix_ms();
    return out;
}

}  // namespace detail

v1::DerivedArtifactDescriptor to_proto(const DerivedArtifactDescriptor& record) {
    v1::DerivedArtifactDescriptor message;
    detail::fill_descriptor(record, message);
    // fill_descriptor leaves this check to its caller, and here the descriptor is the whole
    // message. Malformed text in any string field makes the call throw.
    detail::require_valid_utf8(message);
    return message;
}

// Gives the same result as reading the descriptor inside an asset, because both go through
// descriptor_from.
DerivedArtifactDescriptor from_proto(const v1::DerivedArtifactDescriptor& message) {
    return detail::descriptor_from(message);
}

}  // namespace tovel::transport
