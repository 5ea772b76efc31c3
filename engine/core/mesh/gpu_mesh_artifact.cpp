/*
 * Writes a mesh as one binary artifact and reads its header back. Encoding checks the source,
 * builds one chunk per stream (vertices, indices, skin records, joint matrices, clips), then lays
 * the chunks out behind the header. encode_header and parse_header are mirror images: a field
 * added, moved or resized in one must change in the other. The validity helpers are shared too, so
 * the encoder refuses the submesh ranges that the reader would refuse. Chunk contents are not
 * decoded here; parse_header returns only their metadata.
 */
#include "engine/core/mesh/gpu_mesh_artifact.hpp"

#include "engine/core/binary/binary_reader.hpp"
#include "engine/core/binary/binary_writer.hpp"
#include "engine/core/mesh/gpu_mesh_artifact_internal.hpp"
#include "engine/core/binary/quantization.hpp"

#include <meshoptimizer.h>

#include <algorithm>
#include <cstring>
#include <stdexcept>

namespace tovel {

namespace gpu_mesh_artifact_internal {
namespace {

// encode_header writes this version as a literal 1, so the two have to change together.
constexpr std::uint32_t kFormatVersion = 1;
// The encoder emits at most five chunks, one per kind, so this limit matters only for bytes being
// read.
constexpr std::uint64_t kMaxChunks = 64;

}  // namespace

// The frame range is tested by subtraction, after first_frame <= frames, so a huge frame_count
// cannot wrap a sum. With 30 frames, first 20 and count 10 pass while count 11 fails. With no
// frames at all every clip fails, because frame_count must be nonzero.
bool clip_is_valid(const MeshAnimationClip& clip, std::uint32_t frames) {
    // Written so that a NaN duration or rate passes, as stored artifacts rely on.
    return !clip.name.empty() && clip.frame_count != 0 && clip.first_frame <= frames &&
           clip.frame_count <= frames - clip.first_frame && !(clip.duration_seconds <= 0.0f) &&
           !(clip.frames_per_second <= 0.0f);
}

// An empty submesh list passes. When there are no material slots, any slot number is accepted,
// since there is no table to index.
bool submeshes_are_valid(std::span<const GpuMeshSubmesh> submeshes, std::uint32_t index_count,
                         std::size_t material_slot_count) {
    return std::all_of(submeshes.begin(), submeshes.end(), [&](const GpuMeshSubmesh& s) {
        // The first test keeps the unsigned subtraction from wrapping. With 36 indices, first 30
        // and count 6 fit exactly, and count 7 is refused.
        return s.first_index <= index_count && s.index_count <= index_count - s.first_index &&
               (material_slot_count == 0 || s.material_slot < material_slot_count);
    });
}

// Reads the fields strictly in stored order, so nothing can be skipped or swapped. Count limits
// and chunk ranges are checked as they are read, the fixed layout values and submesh ranges once
// all tables are in. The returned chunks carry metadata and codec but no bytes.
ParsedArtifact parse_header(std::span<const std::byte> bytes, bool require_complete) {
    BinaryReader in(bytes);
    if (in.read_u32() != kArtifactMagic || in.read_u32() != kFormatVersion) {
        fail("unsupported GPU mesh artifact header");
    }
    ParsedArtifact parsed;
    GpuMeshArtifactHeader& h = parsed.header;
    h.header_size = in.read_u64();
    h.artifact_size = in.read_u64();
    h.logical_asset_id = StableAssetId{in.read_u64()};
    h.source_content_hash = in.read_u64();
    h.artifact_version = in.read_u32();
    h.vertex_layout_version = in.read_u32();
    h.index_format = in.read_u32();
    h.vertex_stride = in.read_u32();
    h.skin_stride = in.read_u32();
    h.vertex_count = in.read_u32();
    h.index_count = in.read_u32();
    h.joint_count = in.read_u32();
    h.animation_frame_count = in.read_u32();
    h.lod_count = in.read_u32();
    for (float& c : h.bounds_center) c = in.read_f32();
    for (float& d : h.bounds_dimensions) d = in.read_f32();
    h.animation_duration_seconds = in.read_f32();

    const std::uint32_t slot_count = in.read_u32();
    if (slot_count > kMaxMaterialSlots) fail("GPU mesh artifact has too many material slots");
    // The count comes from the input, so the reservation is capped by what max_items gives for
    // 16-byte items and not taken from the count alone.
    h.material_slots.reserve(std::min<std::uint64_t>(slot_count, in.max_items(16)));
    for (std::uint32_t i = 0; i < slot_count; ++i) {
        MeshMaterialSlot slot;
        slot.name = in.read_string();
        slot.material_id = StableAssetId{in.read_u64()};
        slot.material_path = in.read_string();
        h.material_slots.push_back(std::move(slot));
    }

    const std::uint32_t submesh_count = in.read_u32();
    if (submesh_count > kMaxSubmeshes) fail("GPU mesh artifact has too many submeshes");
    // Twelve is the stored size of a submesh: three 32-bit values.
    h.submeshes.reserve(std::min<std::uint64_t>(submesh_count, in.max_items(12)));
    for (std::uint32_t i = 0; i < submesh_count; ++i) {
        GpuMeshSubmesh s;
        s.first_index = in.read_u32();
        s.index_count = in.read_u32();
        s.material_slot = in.read_u32();
        h.submeshes.push_back(s);
    }

    const std::uint32_t chunk_count = in.read_u32();
    if (chunk_count == 0 || chunk_count > kMaxChunks) fail("GPU mesh artifact chunk count is invalid");
    for (std::uint32_t i = 0; i < chunk_count; ++i) {
        EncodedChunk chunk;
        GpuMeshArtifactChunkMetadata& m = chunk.metadata;
        m.kind = in.read_u32();
        m.lod = in.read_u32();
        chunk.codec = in.read_u32();
        m.alignment = in.read_u32();
        m.byte_offset = in.read_u64();
        m.byte_size = in.read_u64();
        m.decoded_size = in.read_u64();
        // The order matters: alignment is known to be nonzero before the modulo, and the offset to
        // be within the artifact before the subtraction. In a 1024-byte artifact, a chunk at 768
        // may hold up to 256 bytes. A header with lod_count 0 already fails here, as no lod is
        // below 0.
        const bool valid = m.alignment != 0 && m.lod < h.lod_count && m.byte_offset % m.alignment == 0 &&
                           m.byte_offset >= h.header_size && m.byte_offset <= h.artifact_size &&
                           m.byte_size <= h.artifact_size - m.byte_offset;
        if (!valid) fail("GPU mesh artifact chunk metadata is invalid");
        h.chunks.push_back(m);
        parsed.chunks.push_back(std::move(chunk));
    }

    // These are the only layouts accepted, so changing a stride or version in the encoder needs a
    // change here. The input must always cover header_size; only require_complete also ties its
    // length to artifact_size, which lets a caller pass just the front of an artifact.
    const bool compatible = h.artifact_version == 1 && h.vertex_layout_version == 2 && h.index_format == 1 &&
                            h.vertex_stride == 32 && (h.skin_stride == 0 || h.skin_stride == 16) &&
                            h.lod_count != 0 && h.artifact_size >= h.header_size && bytes.size() >= h.header_size &&
                            (!require_complete || bytes.size() == h.artifact_size);
    if (!compatible) fail("GPU mesh artifact metadata is incompatible or incomplete");
    if (!submeshes_are_valid(h.submeshes, h.index_count, h.material_slots.size())) {
        fail("GPU mesh artifact submesh range is invalid");
    }
    return parsed;
}

}  // namespace gpu_mesh_artifact_internal

namespace {

using namespace gpu_mesh_artifact_internal;
namespace q = quantization;

// Every chunk starts on a multiple of this, and it is also stored as each chunk's alignment, which
// parse_header tests offsets against.
constexpr std::uint64_t kAlignment = 256;

// The buffer starts at meshoptimizer's worst-case size and is cut to what was really written; a
// result of 0 means that encoding failed. Used for both the 32-byte vertices and the 16-byte skin
// records.
std::vector<std::byte> meshopt_encode_vertices(const void* data, std::size_t count, std::size_t stride) {
    std::vector<std::byte> out(meshopt_encodeVertexBufferBound(count, stride));
    const std::size_t size =
        meshopt_encodeVertexBuffer(reinterpret_cast<unsigned char*>(out.data()), out.size(), data, count, stride);
    if (size == 0) fail("meshopt failed to encode GPU vertex stream");
    out.resize(size);
    return out;
}

// Called twice per artifact: first to measure the header, then to write it with the final offsets
// and sizes. The chunk table comes from artifact.chunks, not from h.chunks, because the codec is
// kept only there.
std::vector<std::byte> encode_header(const ParsedArtifact& artifact) {
    const GpuMeshArtifactHeader& h = artifact.header;
    BinaryWriter out;
    out.write_u32(kArtifactMagic);
    out.write_u32(1);
    out.write_u64(h.header_size);
    out.write_u64(h.artifact_size);
    out.write_u64(h.logical_asset_id.value);
    out.write_u64(h.source_content_hash);
    // The order of these ten values is the order in which parse_header reads them.
    for (std::uint32_t v : {h.artifact_version, h.vertex_layout_version, h.index_format, h.vertex_stride,
                            h.skin_stride, h.vertex_count, h.index_count, h.joint_count, h.animation_frame_count,
                            h.lod_count}) {
        out.write_u32(v);
    }
    for (float c : h.bounds_center) out.write_f32(c);
    for (float d : h.bounds_dimensions) out.write_f32(d);
    out.write_f32(h.animation_duration_seconds);
    out.write_u32(static_cast<unsigned>(h.material_slots.size()));
    for (const auto& slot : h.material_slots) {
        out.write_string(slot.name);
        out.write_u64(slot.material_id.value);
        out.write_string(slot.material_path);
    }
    out.write_u32(static_cast<unsigned>(h.submeshes.size()));
    for (const auto& s : h.submeshes) {
        out.write_u32(s.first_index);
        out.write_u32(s.index_count);
        out.write_u32(s.material_slot);
    }
    out.write_u32(static_cast<unsigned>(artifact.chunks.size()));
    for (const auto& chunk : artifact.chunks) {
        const auto& m = chunk.metadata;
        out.write_u32(m.kind);
        out.write_u32(m.lod);
        out.write_u32(chunk.codec);
        out.write_u32(m.alignment);
        out.write_u64(m.byte_offset);
        out.write_u64(m.byte_size);
        out.write_u64(m.decoded_size);
    }
    return std::move(out).take();
}

// Rounds up to the next multiple of 256 and leaves exact multiples alone: 300 becomes 512, 256
// stays 256. The check comes first because the addition would otherwise wrap near the top of the
// 64-bit range.
std::uint64_t align_up(std::uint64_t value) {
    if (value > ~0ull - (kAlignment - 1)) fail("GPU mesh artifact offset overflow");
    return (value + kAlignment - 1) / kAlignment * kAlignment;
}

// byte_offset and byte_size are not set here; the layout loop in encode_gpu_mesh_artifact fills
// them once the header length is known. decoded_size is the length before compression, so for raw
// chunks it equals the number of bytes passed in.
EncodedChunk make_chunk(std::uint32_t kind, std::uint32_t codec, std::vector<std::byte> bytes,
                        std::uint64_t decoded_size) {
    EncodedChunk chunk;
    chunk.metadata.kind = kind;
    chunk.metadata.alignment = static_cast<std::uint32_t>(kAlignment);
    chunk.metadata.decoded_size = decoded_size;
    chunk.codec = codec;
    chunk.bytes = std::move(bytes);
    return chunk;
}

}  // namespace

std::array<std::byte, 32> pack_gpu_mesh_vertex(const MeshVertex& v) {
    // Zero-filling fixes the bytes that no field writes, 15 and 20 to 23, so equal vertices always
    // pack to equal bytes.
    std::array<std::byte, 32> out{};
    std::memcpy(out.data(), v.position.data(), 12);
    for (int k = 0; k < 3; ++k) out[12 + k] = static_cast<std::byte>(q::snorm8(v.normal[k]));
    for (int k = 0; k < 4; ++k) out[16 + k] = static_cast<std::byte>(q::unorm8(v.color[k]));
    for (int k = 0; k < 2; ++k) {
        const std::uint16_t half = q::half_from_float(v.uv[k]);
        // Low byte first: a coordinate of 1.0 is the half 0x3c00 and is stored as 00 3c.
        out[24 + 2 * k] = static_cast<std::byte>(half & 0xff);
        out[25 + 2 * k] = static_cast<std::byte>(half >> 8);
    }
    for (int k = 0; k < 4; ++k) out[28 + k] = static_cast<std::byte>(q::snorm8(v.tangent[k]));
    return out;
}

std::vector<std::byte> encode_gpu_mesh_artifact(StableAssetId logical_asset_id, std::uint64_t source_content_hash,
                                                const MeshGeometry& mesh) {
    const std::size_t vertex_count = mesh.vertices.size();
    const std::size_t index_count = mesh.indices.size();
    // The id and hash must be nonzero and there must be a vertex, but a mesh without indices is
    // allowed and simply gets no index chunk. The upper limits make the 32-bit casts below
    // lossless.
    if (!logical_asset_id.is_set() || source_content_hash == 0 || vertex_count == 0 || vertex_count > 0xffffffffu ||
        index_count > 0xffffffffu) {
        fail("GPU mesh artifact source is incomplete or too large");
    }
    for (std::uint32_t index : mesh.indices) {
        if (index >= vertex_count) fail("GPU mesh artifact source contains an out-of-range index");
    }

    ParsedArtifact artifact;
    GpuMeshArtifactHeader& h = artifact.header;
    h.logical_asset_id = logical_asset_id;
    h.source_content_hash = source_content_hash;
    h.vertex_count = static_cast<std::uint32_t>(vertex_count);
    h.index_count = static_cast<std::uint32_t>(index_count);
    // Joint and frame counts are clamped for the cast; a source that really exceeds 32 bits is
    // refused further down, before any chunk is built.
    h.joint_count = static_cast<std::uint32_t>(std::min<std::size_t>(mesh.joints.size(), 0xffffffffu));
    h.animation_frame_count = static_cast<std::uint32_t>(std::min<std::size_t>(mesh.skinning_frames.size(), 0xffffffffu));
    h.bounds_center = mesh.bounds_center;
    h.bounds_dimensions = mesh.bounds_dimensions;
    h.animation_duration_seconds = mesh.animation_duration_seconds;
    h.material_slots = mesh.material_slots;
    for (const auto& s : mesh.submeshes) h.submeshes.push_back({s.first_index, s.index_count, s.material_slot});

    // Refuse what the reader would refuse, with the reader's words.
    if (h.material_slots.size() > kMaxMaterialSlots) fail("GPU mesh artifact has too many material slots");
    if (h.submeshes.size() > kMaxSubmeshes) fail("GPU mesh artifact has too many submeshes");
    if (!submeshes_are_valid(h.submeshes, h.index_count, h.material_slots.size())) {
        fail("GPU mesh artifact submesh range is invalid");
    }
    if (mesh.joints.size() > 0xffffffffu || mesh.skinning_frames.size() > 0xffffffffu) {
        fail("GPU mesh artifact source is incomplete or too large");
    }

    std::vector<std::byte> packed(vertex_count * 32);
    for (std::size_t i = 0; i < vertex_count; ++i) {
        const auto vertex = pack_gpu_mesh_vertex(mesh.vertices[i]);
        std::memcpy(packed.data() + i * 32, vertex.data(), 32);
    }
    artifact.chunks.push_back(make_chunk(gpu_mesh_chunk_vertices, codec_vertex,
                                         meshopt_encode_vertices(packed.data(), vertex_count, 32),
                                         std::uint64_t{vertex_count} * 32));

    if (index_count > 0) {
        // The triangle codec takes whole triangles only, and so does its decoder.
        if (index_count % 3 != 0) fail("meshopt failed to encode GPU index stream");
        std::vector<std::byte> encoded(meshopt_encodeIndexBufferBound(index_count, vertex_count));
        const std::size_t size = meshopt_encodeIndexBuffer(reinterpret_cast<unsigned char*>(encoded.data()),
                                                           encoded.size(), mesh.indices.data(), index_count);
        if (size == 0) fail("meshopt failed to encode GPU index stream");
        encoded.resize(size);
        artifact.chunks.push_back(make_chunk(gpu_mesh_chunk_indices, codec_index, std::move(encoded),
                                             std::uint64_t{index_count} * 4));
    }

    // Skin data is written only when there are baked frames. Without them skin_stride stays 0 and
    // the vertices' joints and weights are left out, although joint_count is still stored.
    if (!mesh.skinning_frames.empty()) {
        h.skin_stride = 16;
        std::vector<std::byte> skin(vertex_count * 16);
        for (std::size_t i = 0; i < vertex_count; ++i) {
            const MeshVertex& v = mesh.vertices[i];
            std::byte* record = skin.data() + i * 16;
            for (int k = 0; k < 4; ++k) {
                // Each joint index takes two bytes, low byte first: 300 is stored as 2c 01.
                // Weights follow at bytes 8 to 11, and bytes 12 to 15 keep the vector's zeros.
                if (v.joints[k] > 65535) fail("GPU mesh skin joint index exceeds portable layout");
                record[2 * k] = static_cast<std::byte>(v.joints[k] & 0xff);
                record[2 * k + 1] = static_cast<std::byte>(v.joints[k] >> 8);
                record[8 + k] = static_cast<std::byte>(q::unorm8(v.weights[k]));
            }
        }
        artifact.chunks.push_back(make_chunk(gpu_mesh_chunk_skin, codec_vertex,
                                             meshopt_encode_vertices(skin.data(), vertex_count, 16),
                                             std::uint64_t{vertex_count} * 16));

        std::vector<std::byte> frames;
        frames.reserve(mesh.skinning_frames.size() * mesh.joints.size() * 64);
        for (const auto& frame : mesh.skinning_frames) {
            // The frames are stored back to back with no lengths of their own, so each must hold
            // exactly joint_count matrices for a position to be found by multiplication.
            if (frame.joint_matrices.size() != mesh.joints.size()) {
                fail("GPU mesh animation frame joint count is inconsistent");
            }
            for (const auto& matrix : frame.joint_matrices) {
                const auto* p = reinterpret_cast<const std::byte*>(matrix.data());
                frames.insert(frames.end(), p, p + 64);
            }
        }
        // Taken before the call, because moving the vector in the same argument list could leave
        // size() reading an emptied one.
        const std::uint64_t frame_bytes = frames.size();
        artifact.chunks.push_back(make_chunk(gpu_mesh_chunk_animation_frames, codec_raw, std::move(frames), frame_bytes));
    }

    if (!mesh.animation_clips.empty()) {
        if (mesh.animation_clips.size() > kMaxClips) fail("GPU mesh artifact has too many animation clips");
        BinaryWriter clips;
        clips.write_u32(static_cast<unsigned>(mesh.animation_clips.size()));
        for (const auto& clip : mesh.animation_clips) {
            // Clips are checked against the baked frames, so a mesh with clips but no skinning
            // frames is refused.
            if (!clip_is_valid(clip, h.animation_frame_count)) {
                fail("GPU mesh artifact animation clip metadata is invalid");
            }
            clips.write_string(clip.name);
            clips.write_u64(clip.clip_id);
            clips.write_u32(clip.first_frame);
            clips.write_u32(clip.frame_count);
            clips.write_f32(clip.duration_seconds);
            clips.write_f32(clip.frames_per_second);
        }
        std::vector<std::byte> bytes = std::move(clips).take();
        const std::uint64_t size = bytes.size();
        artifact.chunks.push_back(make_chunk(gpu_mesh_chunk_animation_clips, codec_raw, std::move(bytes), size));
    }
    // The header keeps its own copy of the chunk metadata, index for index, which the layout loop
    // below updates in step.
    for (const auto& chunk : artifact.chunks) h.chunks.push_back(chunk.metadata);

    // Every value still to be filled is fixed-width, so this length is final.
    const std::uint64_t header_length = encode_header(artifact).size();
    // Example: with no slots or submeshes and two chunks the header takes 200 bytes, so the first
    // chunk starts at 256. If that chunk is 300 bytes long it ends at 556, and the second starts
    // at 768.
    std::uint64_t offset = align_up(header_length);
    for (std::size_t i = 0; i < artifact.chunks.size(); ++i) {
        auto& m = artifact.chunks[i].metadata;
        m.byte_offset = offset;
        m.byte_size = artifact.chunks[i].bytes.size();
        if (m.byte_size > ~0ull - offset) fail("GPU mesh artifact offset overflow");
        offset = align_up(offset + m.byte_size);
        h.chunks[i] = m;
    }
    h.header_size = header_length;
    // The last offset was rounded up as well, so artifact_size includes the padding after the
    // final chunk. The output is padded the same way, which the reader's exact length check
    // depends on.
    h.artifact_size = offset;
    const std::vector<std::byte> header = encode_header(artifact);
    // The offsets were computed from the measured length, so a header of another size would make
    // every one of them wrong.
    if (header.size() != header_length) fail("GPU mesh artifact header size changed during finalization");

    std::vector<std::byte> out;
    out.reserve(static_cast<std::size_t>(h.artifact_size));
    out.insert(out.end(), header.begin(), header.end());
    out.resize(static_cast<std::size_t>(align_up(out.size())));
    for (const auto& chunk : artifact.chunks) {
        // Confirms that the bytes written so far end exactly where the header says this chunk
        // begins.
        if (out.size() != chunk.metadata.byte_offset) fail("GPU mesh artifact chunk alignment failed");
        out.insert(out.end(), chunk.bytes.begin(), chunk.bytes.end());
        out.resize(static_cast<std::size_t>(align_up(out.size())));
    }
    return out;
}

// The same checks as a full parse of the header, with the per-chunk codecs dropped from the
// result.
GpuMeshArtifactHeader inspect_gpu_mesh_artifact(std::span<const std::byte> bytes, bool require_complete) {
    return parse_header(bytes, require_complete).header;
}

bool is_gpu_mesh_artifact(std::span<const std::byte> bytes) {
    // Shorter input is answered with false before the comparison, which reads four bytes. A true
    // result covers the magic alone; the version and layout are checked by parse_header.
    if (bytes.size() < 4) return false;
    return std::memcmp(bytes.data(), "VGMA", 4) == 0 || std::memcmp(bytes.data(), "VGMF", 4) == 0;
}

}  // namespace tovel
