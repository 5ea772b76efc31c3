/*
 * Converts lists of artifact descriptors to one binary manifest and back. Encoding writes a magic
 * number, a version and a count, then each descriptor's fields in a fixed order, with a kind
 * number in front of its metadata. Decoding walks the same order and branches on the version, so
 * it accepts layouts from version 1 on, while the writers hold only the newest layout. Both
 * directions share the check functions, and a failed check throws and abandons the whole list.
 * Fields carry no tags and records no lengths, so a reader and its writer must change together,
 * under a new version number.
 */
#include "engine/core/artifacts/derived_artifact_manifest.hpp"

#include "engine/core/binary/codec_support.hpp"

#include <algorithm>
#include <cmath>
#include <limits>
#include <stdexcept>
#include <string>

namespace tovel {
namespace {

// These limits are inclusive and apply in both directions, so the encoder cannot produce a list
// that the decoder then refuses for its count. Lowering one makes manifests already written with
// longer lists unreadable.
constexpr std::uint32_t kMaxDescriptors = 65536;
constexpr std::uint32_t kMaxRequirements = 16384;
constexpr std::uint32_t kMaxDependencies = 65536;
constexpr std::uint32_t kMaxTextureLevels = 32;
constexpr std::uint32_t kMaxSeekPoints = 65536;
constexpr std::uint32_t kMaxGpuMeshChunks = 64;

// The fewest bytes one element can occupy in any version. Reservations are
// capped by what the remaining input could hold at this size, so a count
// that passed its limit still cannot ask for more memory than the input backs.
constexpr std::uint64_t kMinDescriptorBytes = 100;
// An empty string still costs its 4-byte length, so a dependency takes at least 8 + 4 + 4 = 16
// bytes: an id and two empty strings.
constexpr std::uint64_t kStringBytes = 4;
constexpr std::uint64_t kDependencyBytes = 8 + 4 + 4;
// Three 32-bit and three 64-bit numbers, 36 bytes, matching the level loop in read_texture. If a
// later version adds a field to an element, keep the size of the smallest version here; a larger
// figure would make the reservation too small for older input and cost reallocations.
constexpr std::uint64_t kLevelBytes = 3 * 4 + 3 * 8;
constexpr std::uint64_t kSeekPointBytes = 8 + 8;
constexpr std::uint64_t kChunkBytes = 4 + 4 + 8 + 8 + 8 + 4;

// The check functions run in both directions, so a bad record gives the same text whether it is
// being read or written. The magic, version, unknown kind and trailing byte texts arise only while
// decoding.
constexpr const char* kInvalidMagic = "invalid derived artifact manifest magic";
constexpr const char* kUnsupportedVersion = "unsupported derived artifact manifest version";
constexpr const char* kInvalidAverage = "invalid texture average in derived artifact manifest";
constexpr const char* kInvalidTexture = "invalid texture metadata in derived artifact manifest";
constexpr const char* kInvalidAudio = "invalid audio metadata in derived artifact manifest";
constexpr const char* kGpuMeshNeedsVersion4 = "GPU mesh metadata requires manifest version 4";
constexpr const char* kInvalidGpuMesh = "invalid GPU mesh metadata in derived artifact manifest";
constexpr const char* kPhysicsMeshNeedsVersion8 = "physics mesh metadata requires manifest version 8";
constexpr const char* kInvalidPhysicsMesh = "invalid physics mesh metadata in derived artifact manifest";
constexpr const char* kUnknownMetadataKind = "unknown derived artifact metadata kind";
constexpr const char* kTrailingBytes = "derived artifact manifest contains trailing bytes";

// Unscoped on purpose of use: the names convert to the 32-bit numbers that read_metadata switches
// on and MetadataWriter writes. The numbers are part of the stored format, so a new kind takes the
// next free one and existing ones stay put.
enum MetadataKind : std::uint32_t { kNone = 0, kTexture = 1, kAudio = 2, kGpuMesh = 3, kPhysicsMesh = 4 };

template <class T>
void reserve_for(std::vector<T>& out, std::uint32_t count, const BinaryReader& in, std::uint64_t min_item_bytes) {
    // Only capacity is capped here, never the number of elements read. With 72 bytes left and 36
    // per level, a count of 32 reserves room for no more than 2 levels, and push_back grows the
    // vector if more do arrive.
    out.reserve(codec::bounded_reserve(in, count, min_item_bytes));
}

// --- Validation shared by the decoder and the encoder -----------------------

// -0.0 passes (it compares equal to 0); NaN fails every comparison.
void check_average_component(float value) {
    // Both ends of the range are allowed: 0.0 and 1.0 pass, 1.001 throws. Nothing is clamped, so a
    // slightly overshooting average has to be clamped before it reaches the encoder.
    if (!std::isfinite(value) || !(value >= 0.0f && value <= 1.0f)) throw std::runtime_error(kInvalidAverage);
}

// Unlike the checks for the other kinds, this one looks at neither the encoding nor the state: an
// unknown encoding passes, and a texture still cooking needs nonzero block values as well.
// Uncompressed texels also need them, for instance 1 by 1 blocks of 4 bytes for RGBA8.
void check_texture_blocks(const TextureArtifactMetadata& texture) {
    if (texture.block_width == 0 || texture.block_height == 0 || texture.bytes_per_block == 0) {
        throw std::runtime_error(kInvalidTexture);
    }
}

void check_audio(const AudioArtifactMetadata& audio) {
    // Channels and frames must be both zero or both nonzero, so a record with no audio yet is
    // legal while 2 channels with 0 frames is not. Loop frames count only when has_loop is set.
    // The end is exclusive: with 48000 frames a loop from 0 to 48000 passes, one ending at 48001
    // fails, and so does an empty loop whose start equals its end.
    const bool valid = audio.encoding != AudioArtifactEncoding::unknown && audio.sample_rate != 0 &&
                       audio.channels <= 2 && (audio.channels == 0) == (audio.frame_count == 0) &&
                       audio.packet_duration_frames != 0 && !audio.codec.empty() && !audio.container.empty() &&
                       (!audio.has_loop ||
                        (audio.loop_start_frame < audio.loop_end_frame && audio.loop_end_frame <= audio.frame_count));
    if (!valid) throw std::runtime_error(kInvalidAudio);
}

void check_gpu_mesh(const GpuMeshArtifactMetadata& mesh, DerivedArtifactState state) {
    // Only the enumerator unknown is refused; an encoding number without a name here still passes.
    // The layout fields are required in every state, even before there is geometry.
    bool valid = mesh.encoding != GpuMeshArtifactEncoding::unknown && mesh.artifact_version != 0 &&
                 mesh.vertex_layout_version != 0 && mesh.vertex_stride != 0 && mesh.lod_count != 0;
    // A mesh still cooking has no geometry yet; only a ready one must.
    if (state == DerivedArtifactState::ready) valid = valid && mesh.vertex_count != 0 && !mesh.chunks.empty();
    if (!valid) throw std::runtime_error(kInvalidGpuMesh);
}

void check_physics_mesh(const PhysicsMeshArtifactMetadata& mesh, DerivedArtifactState state) {
    bool valid = mesh.encoding != PhysicsMeshArtifactEncoding::unknown && mesh.artifact_version != 0 &&
                 !mesh.backend_version.empty();
    // As with GPU meshes, counts may be zero until the artifact is ready. A state number outside
    // the named ones is treated as not ready and gets the looser rule.
    if (state == DerivedArtifactState::ready) valid = valid && mesh.vertex_count != 0 && mesh.triangle_count != 0;
    if (!valid) throw std::runtime_error(kInvalidPhysicsMesh);
}

// --- Decoding ----------------------------------------------------------------

// frame_count * 1e6 / sample_rate without the 64-bit product overflowing;
// absurd lengths saturate instead of wrapping to a short duration.
std::uint64_t duration_microseconds(std::uint64_t frames, std::uint32_t sample_rate) {
    // read_audio calls this before check_audio has refused a zero rate. Returning 0 avoids the
    // division by zero and lets that check report the record.
    if (sample_rate == 0) return 0;
    constexpr std::uint64_t kMicro = 1000000;
    constexpr std::uint64_t kMax = std::numeric_limits<std::uint64_t>::max();
    // Whole seconds and the remainder are scaled apart so that neither product overflows. For
    // 72000 frames at 48000 per second, whole is 1 and rest is 24000, which gives 1000000 + 500000
    // = 1500000. The fraction of a microsecond is dropped.
    const std::uint64_t whole = frames / sample_rate;
    const std::uint64_t rest = frames % sample_rate;  // < 2^32, so rest * kMicro < 2^52
    if (whole > kMax / kMicro) return kMax;
    const std::uint64_t head = whole * kMicro;
    const std::uint64_t tail = rest * kMicro / sample_rate;
    // Compares against kMax - tail because head + tail could already have wrapped. The subtraction
    // cannot go below zero, since tail is less than one second, 1000000.
    return head > kMax - tail ? kMax : head + tail;
}

// The reads must stay in exactly this order, the one write_texture uses. Fields that came with
// later versions are read only from those versions on, since reading them from older input would
// consume the bytes of whatever follows.
TextureArtifactMetadata read_texture(BinaryReader& in, std::uint32_t version) {
    TextureArtifactMetadata t;
    t.width = in.read_u32();
    t.height = in.read_u32();
    t.mip_count = in.read_u32();
    // The enumeration has a fixed 32-bit underlying type, so the cast is defined for every number
    // read and encoding writes the same number back.
    t.encoding = static_cast<TextureArtifactEncoding>(in.read_u32());
    t.color_space = in.read_u32();
    t.semantic = static_cast<TextureArtifactSemantic>(in.read_u32());
    t.alpha_mode = static_cast<TextureArtifactAlphaMode>(in.read_u32());
    t.block_width = in.read_u32();
    t.block_height = in.read_u32();
    t.bytes_per_block = in.read_u32();
    t.hdr = codec::read_bool_u8(in);
    if (version >= 5) {
        t.maximum_dimension = in.read_u32();
        t.supercompression_scheme = in.read_u32();
        t.range_addressable = codec::read_bool_u8(in);
        // The count is checked before the vector reserves anything. Levels keep the order of the
        // input, and the number is not compared with mip_count.
        const auto count = read_derived_artifact_count(in, kMaxTextureLevels, "texture levels");
        reserve_for(t.levels, count, in, kLevelBytes);
        for (std::uint32_t i = 0; i < count; ++i) {
            TextureArtifactLevelMetadata level;
            level.level = in.read_u32();
            level.width = in.read_u32();
            level.height = in.read_u32();
            level.byte_offset = in.read_u64();
            level.byte_size = in.read_u64();
            level.decoded_size = in.read_u64();
            t.levels.push_back(level);
        }
    } else {
        // Before version 5 the field was not stored, so its meaning for 0 is filled in directly: a
        // 1024 by 512 texture gets 1024. The level list stays empty and the supercompression
        // scheme stays 0.
        t.maximum_dimension = std::max(t.width, t.height);
    }
    // The order of the operands matters: before version 7 there is no flag byte, and the short
    // circuit keeps it from being read. When the flag is false no floats follow, and average_rgba
    // stays empty.
    if (version >= 7 && codec::read_bool_u8(in)) {
        std::array<float, 4> average{};
        for (auto& value : average) {
            value = in.read_f32();
            check_average_component(value);
        }
        t.average_rgba = average;
    }
    // Checked last so that a record with several problems reports them in the order level count,
    // average, block size. write_texture makes its checks in the same order.
    check_texture_blocks(t);
    return t;
}

AudioArtifactMetadata read_audio(BinaryReader& in, std::uint32_t version) {
    AudioArtifactMetadata a;
    a.encoding = static_cast<AudioArtifactEncoding>(in.read_u32());
    a.sample_rate = in.read_u32();
    a.channels = in.read_u32();
    a.frame_count = in.read_u64();
    a.packet_duration_frames = in.read_u32();
    a.target_bitrate = in.read_u32();
    a.pre_skip_frames = in.read_u32();
    a.end_trim_frames = in.read_u32();
    a.seek_preroll_frames = in.read_u32();
    a.ogg_page_count = in.read_u32();
    a.vbr = codec::read_bool_u8(in);
    a.has_loop = codec::read_bool_u8(in);
    a.loop_start_frame = in.read_u64();
    a.loop_end_frame = in.read_u64();
    // Older records leave codec and container at their defaults, "opus" and "ogg", which
    // check_audio needs to be nonempty. Their seek index, gain and sizes also stay at the
    // defaults.
    if (version >= 3) {
        a.codec = in.read_string();
        a.container = in.read_string();
        a.channel_mapping = in.read_string();
        a.duration_microseconds = in.read_u64();
        a.measured_bitrate = in.read_u32();
        a.final_granule_position = in.read_u64();
        a.output_gain_q8 = in.read_i32();
        const auto count = read_derived_artifact_count(in, kMaxSeekPoints, "audio seek points");
        reserve_for(a.seek_index, count, in, kSeekPointBytes);
        for (std::uint32_t i = 0; i < count; ++i) {
            AudioArtifactSeekPoint point;
            point.byte_offset = in.read_u64();
            point.granule_position = in.read_u64();
            a.seek_index.push_back(point);
        }
        a.encoded_download_size = in.read_u64();
        a.decoded_working_set_size = in.read_u64();
        a.encoder_name = in.read_string();
        a.encoder_version = in.read_string();
    } else {
        // The two values that older records lack are derived from fields they do have, so callers
        // see them filled in for any version.
        a.duration_microseconds = duration_microseconds(a.frame_count, a.sample_rate);
        const std::uint64_t skip = a.pre_skip_frames;
        // An Ogg Opus granule position counts the pre-skip samples too, so 48000 audible frames
        // with a pre-skip of 312 end at 48312. The test subtracts from the maximum because the sum
        // itself could wrap; a sum that would not fit saturates.
        a.final_granule_position = a.frame_count > std::numeric_limits<std::uint64_t>::max() - skip
                                       ? std::numeric_limits<std::uint64_t>::max()
                                       : a.frame_count + skip;
    }
    // Has to come after the version branch, because codec and container are known only then.
    check_audio(a);
    return a;
}

// Takes the descriptor's state because the final check asks for vertices and chunks only from a
// ready mesh. No version is needed: read_metadata admits this kind from version 4 on, and the
// layout has not branched since.
GpuMeshArtifactMetadata read_gpu_mesh(BinaryReader& in, DerivedArtifactState state) {
    GpuMeshArtifactMetadata m;
    m.encoding = static_cast<GpuMeshArtifactEncoding>(in.read_u32());
    m.artifact_version = in.read_u32();
    m.vertex_layout_version = in.read_u32();
    m.index_format = in.read_u32();
    m.vertex_stride = in.read_u32();
    m.skin_stride = in.read_u32();
    m.vertex_count = in.read_u32();
    m.index_count = in.read_u32();
    m.joint_count = in.read_u32();
    m.animation_frame_count = in.read_u32();
    m.lod_count = in.read_u32();
    codec::read_f32s(in, m.bounds_center);
    codec::read_f32s(in, m.bounds_dimensions);
    m.animation_duration_seconds = in.read_f32();
    // At most 64 chunks, each 36 bytes: three 32-bit and three 64-bit numbers.
    const auto count = read_derived_artifact_count(in, kMaxGpuMeshChunks, "GPU mesh chunks");
    reserve_for(m.chunks, count, in, kChunkBytes);
    for (std::uint32_t i = 0; i < count; ++i) {
        GpuMeshArtifactChunkMetadata chunk;
        chunk.kind = in.read_u32();
        chunk.lod = in.read_u32();
        chunk.byte_offset = in.read_u64();
        chunk.byte_size = in.read_u64();
        chunk.decoded_size = in.read_u64();
        chunk.alignment = in.read_u32();
        m.chunks.push_back(chunk);
    }
    check_gpu_mesh(m, state);
    return m;
}

PhysicsMeshArtifactMetadata read_physics_mesh(BinaryReader& in, DerivedArtifactState state) {
    PhysicsMeshArtifactMetadata m;
    m.encoding = static_cast<PhysicsMeshArtifactEncoding>(in.read_u32());
    m.artifact_version = in.read_u32();
    m.backend_version = in.read_string();
    m.vertex_count = in.read_u32();
    m.triangle_count = in.read_u32();
    codec::read_f32s(in, m.bounds_center);
    codec::read_f32s(in, m.bounds_dimensions);
    m.per_triangle_user_data = codec::read_bool_u8(in);
    // Runs after the last field, so a record that fails has been read to its end. The exception
    // still ends the whole decode, and no later descriptor is tried.
    check_physics_mesh(m, state);
    return m;
}

DerivedArtifactMetadata read_metadata(BinaryReader& in, std::uint32_t version, DerivedArtifactState state) {
    // The kind number comes first and alone decides how the following bytes are read. Kind 0 has
    // no body.
    switch (in.read_u32()) {
        case kNone:
            return std::monostate{};
        case kTexture:
            return read_texture(in, version);
        case kAudio:
            return read_audio(in, version);
        case kGpuMesh:
            // The kind did not exist in earlier versions, so a 3 there is refused before any of
            // its body is read. Kind 4 is treated the same way below version 8.
            if (version < 4) throw std::runtime_error(kGpuMeshNeedsVersion4);
            return read_gpu_mesh(in, state);
        case kPhysicsMesh:
            if (version < 8) throw std::runtime_error(kPhysicsMeshNeedsVersion8);
            return read_physics_mesh(in, state);
        default:
            // Metadata has no stored length, so an unknown kind cannot be skipped: the start of
            // the next field would be unknown.
            throw std::runtime_error(kUnknownMetadataKind);
    }
}

DerivedArtifactDescriptor read_descriptor(BinaryReader& in, std::uint32_t version) {
    DerivedArtifactDescriptor d;
    d.logical_asset_id = StableAssetId{in.read_u64()};
    d.asset_kind = static_cast<AssetKind>(in.read_u32());
    d.artifact_id = in.read_string();
    d.representation = in.read_string();
    d.recipe_key = in.read_string();
    // This field sits in the middle of the record. Reading it from a version 5 manifest would take
    // the producer's text for the key and shift every later field; instead it stays empty.
    if (version >= 6) d.production_key = in.read_string();
    d.producer = in.read_string();
    d.producer_version = in.read_string();
    const auto requirement_count = read_derived_artifact_count(in, kMaxRequirements, "compatibility requirements");
    reserve_for(d.runtime_requirements, requirement_count, in, kStringBytes);
    for (std::uint32_t i = 0; i < requirement_count; ++i) d.runtime_requirements.push_back(in.read_string());
    d.quality_profile = in.read_string();
    d.content_hash = in.read_string();
    d.content_key = in.read_string();
    d.content_url = in.read_string();
    d.download_size = in.read_u64();
    d.runtime_resident_size = in.read_u64();
    // The state must be read before the metadata, whose mesh checks depend on it.
    d.state = static_cast<DerivedArtifactState>(in.read_u32());
    d.dependencies = read_derived_artifact_dependencies(in, "dependencies");
    d.metadata = read_metadata(in, version, d.state);
    d.diagnostic = in.read_string();
    d.attempt_count = in.read_u32();
    d.created_unix_ms = in.read_u64();
    d.updated_unix_ms = in.read_u64();
    // Appended at the end of the record. Older manifests leave the generation at 0, meaning none,
    // and the usage empty, meaning any.
    if (version >= 9) {
        d.source_generation = in.read_u64();
        d.usage_semantic = in.read_string();
    }
    return d;
}

// --- Encoding ----------------------------------------------------------------
// Each writer checks what the matching reader checks, in the reader's order,
// so a refused record fails with the same text its bytes would.

void write_texture(BinaryWriter& out, const TextureArtifactMetadata& t) {
    // All checks come before the first write of the body, so a refused texture adds nothing after
    // its kind number.
    check_derived_artifact_count(t.levels.size(), kMaxTextureLevels, "texture levels");
    if (t.average_rgba) {
        for (float value : *t.average_rgba) check_average_component(value);
    }
    check_texture_blocks(t);

    out.write_u32(t.width);
    out.write_u32(t.height);
    out.write_u32(t.mip_count);
    out.write_u32(static_cast<std::uint32_t>(t.encoding));
    out.write_u32(t.color_space);
    out.write_u32(static_cast<std::uint32_t>(t.semantic));
    out.write_u32(static_cast<std::uint32_t>(t.alpha_mode));
    out.write_u32(t.block_width);
    out.write_u32(t.block_height);
    out.write_u32(t.bytes_per_block);
    codec::write_bool_u8(out, t.hdr);
    out.write_u32(t.maximum_dimension);
    out.write_u32(t.supercompression_scheme);
    codec::write_bool_u8(out, t.range_addressable);
    // Written even when zero, since the reader expects a count in every record of the current
    // version. The presence flag of the average below is written unconditionally for the same
    // reason.
    codec::write_count(out, t.levels.size());
    for (const auto& level : t.levels) {
        out.write_u32(level.level);
        out.write_u32(level.width);
        out.write_u32(level.height);
        out.write_u64(level.byte_offset);
        out.write_u64(level.byte_size);
        out.write_u64(level.decoded_size);
    }
    codec::write_bool_u8(out, t.average_rgba.has_value());
    if (t.average_rgba) {
        for (float value : *t.average_rgba) out.write_f32(value);
    }
}

void write_audio(BinaryWriter& out, const AudioArtifactMetadata& a) {
    // The count is checked before the other rules because read_audio meets it first; a record that
    // breaks both fails with the count's text.
    check_derived_artifact_count(a.seek_index.size(), kMaxSeekPoints, "audio seek points");
    check_audio(a);

    out.write_u32(static_cast<std::uint32_t>(a.encoding));
    out.write_u32(a.sample_rate);
    out.write_u32(a.channels);
    out.write_u64(a.frame_count);
    out.write_u32(a.packet_duration_frames);
    out.write_u32(a.target_bitrate);
    out.write_u32(a.pre_skip_frames);
    out.write_u32(a.end_trim_frames);
    out.write_u32(a.seek_preroll_frames);
    out.write_u32(a.ogg_page_count);
    codec::write_bool_u8(out, a.vbr);
    codec::write_bool_u8(out, a.has_loop);
    out.write_u64(a.loop_start_frame);
    out.write_u64(a.loop_end_frame);
    out.write_string(a.codec);
    out.write_string(a.container);
    out.write_string(a.channel_mapping);
    out.write_u64(a.duration_microseconds);
    out.write_u32(a.measured_bitrate);
    out.write_u64(a.final_granule_position);
    out.write_i32(a.output_gain_q8);
    codec::write_count(out, a.seek_index.size());
    for (const auto& point : a.seek_index) {
        out.write_u64(point.byte_offset);
        out.write_u64(point.granule_position);
    }
    out.write_u64(a.encoded_download_size);
    out.write_u64(a.decoded_working_set_size);
    out.write_string(a.encoder_name);
    out.write_string(a.encoder_version);
}

void write_gpu_mesh(BinaryWriter& out, const GpuMeshArtifactMetadata& m, DerivedArtifactState state) {
    check_derived_artifact_count(m.chunks.size(), kMaxGpuMeshChunks, "GPU mesh chunks");
    check_gpu_mesh(m, state);

    out.write_u32(static_cast<std::uint32_t>(m.encoding));
    // The order of this list is the stored order and must match the reads in read_gpu_mesh. All
    // ten have the same type, so swapping two still compiles and silently exchanges their values.
    for (std::uint32_t value : {m.artifact_version, m.vertex_layout_version, m.index_format, m.vertex_stride,
                                m.skin_stride, m.vertex_count, m.index_count, m.joint_count,
                                m.animation_frame_count, m.lod_count}) {
        out.write_u32(value);
    }
    codec::write_f32s(out, m.bounds_center);
    codec::write_f32s(out, m.bounds_dimensions);
    out.write_f32(m.animation_duration_seconds);
    codec::write_count(out, m.chunks.size());
    for (const auto& chunk : m.chunks) {
        out.write_u32(chunk.kind);
        out.write_u32(chunk.lod);
        out.write_u64(chunk.byte_offset);
        out.write_u64(chunk.byte_size);
        out.write_u64(chunk.decoded_size);
        out.write_u32(chunk.alignment);
    }
}

void write_physics_mesh(BinaryWriter& out, const PhysicsMeshArtifactMetadata& m, DerivedArtifactState state) {
    // There are no lists here, so this one check covers all that read_physics_mesh can refuse by
    // rule.
    check_physics_mesh(m, state);

    out.write_u32(static_cast<std::uint32_t>(m.encoding));
    out.write_u32(m.artifact_version);
    out.write_string(m.backend_version);
    out.write_u32(m.vertex_count);
    out.write_u32(m.triangle_count);
    codec::write_f32s(out, m.bounds_center);
    codec::write_f32s(out, m.bounds_dimensions);
    codec::write_bool_u8(out, m.per_triangle_user_data);
}

// Visitor with one overload for each alternative of the variant; an alternative added without its
// overload fails to compile in std::visit. Each overload writes the kind number before the body,
// as read_metadata expects. It holds a reference to the writer, so it must not outlive it;
// write_descriptor uses it as a temporary.
struct MetadataWriter {
    BinaryWriter& out;
    DerivedArtifactState state;

    void operator()(const std::monostate&) const { out.write_u32(kNone); }
    void operator()(const TextureArtifactMetadata& t) const {
        out.write_u32(kTexture);
        write_texture(out, t);
    }
    void operator()(const AudioArtifactMetadata& a) const {
        out.write_u32(kAudio);
        write_audio(out, a);
    }
    void operator()(const GpuMeshArtifactMetadata& m) const {
        out.write_u32(kGpuMesh);
        write_gpu_mesh(out, m, state);
    }
    void operator()(const PhysicsMeshArtifactMetadata& m) const {
        out.write_u32(kPhysicsMesh);
        write_physics_mesh(out, m, state);
    }
};

// Always writes the newest layout, including the fields the reader takes only from versions 6 and
// 9 on. Metadata is checked only once the fields before it are written, so a throw can leave a
// partial record in the writer.
void write_descriptor(BinaryWriter& out, const DerivedArtifactDescriptor& d) {
    check_derived_artifact_count(d.runtime_requirements.size(), kMaxRequirements, "compatibility requirements");
    // Checked before writing anything, in the order the reader meets them.
    check_derived_artifact_count(d.dependencies.size(), kMaxDependencies, "dependencies");

    out.write_u64(d.logical_asset_id.value);
    out.write_u32(static_cast<std::uint32_t>(d.asset_kind));
    out.write_string(d.artifact_id);
    out.write_string(d.representation);
    out.write_string(d.recipe_key);
    out.write_string(d.production_key);
    out.write_string(d.producer);
    out.write_string(d.producer_version);
    codec::write_count(out, d.runtime_requirements.size());
    for (const auto& requirement : d.runtime_requirements) out.write_string(requirement);
    out.write_string(d.quality_profile);
    out.write_string(d.content_hash);
    out.write_string(d.content_key);
    out.write_string(d.content_url);
    out.write_u64(d.download_size);
    out.write_u64(d.runtime_resident_size);
    out.write_u32(static_cast<std::uint32_t>(d.state));
    // Repeats the count check made above, which cannot fail here; the function needs it for
    // callers that come to it directly.
    write_derived_artifact_dependencies(out, d.dependencies, "dependencies");
    // The state goes along because the mesh checks need it, just as read_descriptor passes it to
    // read_metadata.
    std::visit(MetadataWriter{out, d.state}, d.metadata);
    out.write_string(d.diagnostic);
    out.write_u32(d.attempt_count);
    out.write_u64(d.created_unix_ms);
    out.write_u64(d.updated_unix_ms);
    out.write_u64(d.source_generation);
    out.write_string(d.usage_semantic);
}

}  // namespace

void check_derived_artifact_count(std::uint64_t count, std::uint32_t limit, std::string_view words) {
    // The count arrives as 64 bits so that a vector's size is compared before it is narrowed. Cut
    // to 32 bits first, 4294967297 would look like 1 and pass. A count equal to the limit is
    // accepted.
    if (count > limit) {
        throw std::runtime_error("derived artifact manifest contains too many " + std::string(words));
    }
}

std::uint32_t read_derived_artifact_count(BinaryReader& in, std::uint32_t limit, std::string_view words) {
    // Reading and checking in one place means callers get a count they may pass straight to
    // reserve_for.
    const std::uint32_t count = in.read_u32();
    check_derived_artifact_count(count, limit, words);
    return count;
}

std::vector<DerivedArtifactDependency> read_derived_artifact_dependencies(BinaryReader& in, std::string_view words) {
    const auto count = read_derived_artifact_count(in, kMaxDependencies, words);
    std::vector<DerivedArtifactDependency> dependencies;
    // Order and duplicates are kept as stored; neither the ids nor the keys are checked.
    reserve_for(dependencies, count, in, kDependencyBytes);
    for (std::uint32_t i = 0; i < count; ++i) {
        DerivedArtifactDependency dependency;
        dependency.logical_asset_id = StableAssetId{in.read_u64()};
        dependency.artifact_id = in.read_string();
        dependency.content_key = in.read_string();
        dependencies.push_back(std::move(dependency));
    }
    return dependencies;
}

void write_derived_artifact_dependencies(BinaryWriter& out, const std::vector<DerivedArtifactDependency>& dependencies,
                                         std::string_view words) {
    check_derived_artifact_count(dependencies.size(), kMaxDependencies, words);
    codec::write_count(out, dependencies.size());
    for (const auto& dependency : dependencies) {
        out.write_u64(dependency.logical_asset_id.value);
        out.write_string(dependency.artifact_id);
        out.write_string(dependency.content_key);
    }
}

std::vector<std::byte> encode_derived_artifact_manifest(std::span<const DerivedArtifactDescriptor> descriptors) {
    // An empty list is valid and gives 12 bytes: magic, version and a count of 0.
    check_derived_artifact_count(descriptors.size(), kMaxDescriptors, "artifacts");
    BinaryWriter out;
    out.write_u32(kDerivedArtifactManifestMagic);
    out.write_u32(kDerivedArtifactManifestVersion);
    codec::write_count(out, descriptors.size());
    // The writer is local, so if one descriptor is refused the exception discards everything
    // written so far and the caller gets no partial manifest.
    for (const auto& descriptor : descriptors) write_descriptor(out, descriptor);
    return std::move(out).take();
}

std::vector<DerivedArtifactDescriptor> decode_derived_artifact_manifest(std::span<const std::byte> bytes) {
    BinaryReader in(bytes);
    // The magic is tested before the version, so unrelated data is reported as such and not as an
    // unsupported version.
    if (in.read_u32() != kDerivedArtifactManifestMagic) throw std::runtime_error(kInvalidMagic);
    const std::uint32_t version = in.read_u32();
    // Version 0 and anything newer than the current version are refused. Version 2 is read exactly
    // like version 1; the first difference is at version 3.
    if (version < 1 || version > kDerivedArtifactManifestVersion) throw std::runtime_error(kUnsupportedVersion);
    const auto count = read_derived_artifact_count(in, kMaxDescriptors, "artifacts");
    std::vector<DerivedArtifactDescriptor> descriptors;
    reserve_for(descriptors, count, in, kMinDescriptorBytes);
    for (std::uint32_t i = 0; i < count; ++i) descriptors.push_back(read_descriptor(in, version));
    // Every descriptor must have used up exactly its own bytes. Anything left over means that the
    // count or the layout does not fit the data, so the whole list is refused although each record
    // was read.
    if (in.remaining() != 0) throw std::runtime_error(kTrailingBytes);
    return descriptors;
}

}  // namespace tovel
