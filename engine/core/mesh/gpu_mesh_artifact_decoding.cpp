/*
 * Turns the bytes of a GPU mesh artifact, either whole or as a fragment of header plus chunk
 * ranges, into the separate streams a renderer uploads, and builds such fragments. Each decoding
 * route parses the header, compares its identity with the caller's expectation and hands the chunk
 * table to assign_streams; the routes differ in the lambda that tells where a chunk's bytes are.
 * Chunks are decoded one at a time against the header counts, and the finished set is checked as a
 * whole before it is returned.
 */
#include "engine/core/mesh/gpu_mesh_artifact_decoding.hpp"

#include "engine/core/binary/binary_reader.hpp"
#include "engine/core/binary/binary_writer.hpp"
#include "engine/core/mesh/gpu_mesh_artifact_internal.hpp"
#include "engine/core/mesh/meshopt_limits.hpp"

#include <meshoptimizer.h>

#include <algorithm>
#include <cstring>
#include <optional>

namespace tovel {
namespace {

using namespace gpu_mesh_artifact_internal;

constexpr std::uint64_t kMaxRanges = 64;

// A chunk's bytes: a view into the whole artifact or into a range.
struct RangeView {
    std::uint64_t byte_offset = 0;
    std::span<const std::byte> bytes;
};

// Gives no value when a * b would wrap in 64 bits. The limit is tested by division before
// multiplying: with b = 64 the largest accepted a is 2^58 - 1, and a zero b skips the division.
std::optional<std::uint64_t> checked_product(std::uint64_t a, std::uint64_t b) {
    if (b != 0 && a > ~0ull / b) return std::nullopt;
    return a * b;
}

// The id is compared only when both sides have one, so an artifact without an id passes any
// expectation. The hash is stricter: once the caller gives a nonzero hash, a header holding 0 is a
// mismatch.
void validate_expected_identity(const GpuMeshArtifactHeader& header, StableAssetId expected_id,
                                std::uint64_t expected_hash) {
    if (expected_id.is_set() && header.logical_asset_id.is_set() && header.logical_asset_id != expected_id) {
        fail("GPU mesh artifact belongs to a different logical asset");
    }
    if (expected_hash != 0 && header.source_content_hash != expected_hash) {
        fail("GPU mesh artifact source content hash does not match");
    }
}

// The size test guards the meshopt calls that follow, which write through a bare pointer and rely
// on the buffer holding the full decoded size. A shorter buffer from the caller's allocator would
// be overrun.
std::vector<std::byte> new_buffer(const GpuMeshStreamAllocator& allocate, std::uint64_t size) {
    if (!allocate) return std::vector<std::byte>(static_cast<std::size_t>(size));
    std::vector<std::byte> out = allocate(static_cast<std::size_t>(size));
    if (out.size() != size) fail("GPU mesh artifact stream buffer has the wrong size");
    return out;
}

// Decodes the chunk held at `chunk.byte_offset` of `input`. Every declared
// size is checked against the header counts and against what the encoded
// bytes could possibly expand to before the output is allocated.
std::vector<std::byte> decode_chunk(std::span<const std::byte> input, const EncodedChunk& chunk,
                                    const GpuMeshArtifactHeader& header, const GpuMeshStreamAllocator& allocate) {
    const GpuMeshArtifactChunkMetadata& m = chunk.metadata;
    // The size is compared with what is left after the offset because adding the two could wrap:
    // offset 10 with size 2^64 - 5 sums to 5 and would look valid.
    if (m.byte_offset > input.size() || m.byte_size > input.size() - m.byte_offset) {
        fail("GPU mesh artifact chunk range is invalid");
    }
    const auto encoded = input.subspan(static_cast<std::size_t>(m.byte_offset), static_cast<std::size_t>(m.byte_size));
    const auto* data = reinterpret_cast<const unsigned char*>(encoded.data());
    switch (chunk.codec) {
        case codec_index: {
            constexpr const char* kFailed = "GPU mesh index chunk failed meshopt validation";
            // The triangle codec only ever holds whole triangles.
            if (m.decoded_size != std::uint64_t{header.index_count} * 4 || header.index_count % 3 != 0 ||
                !meshopt_limits::index_stream_can_hold(encoded.size(), header.index_count)) {
                fail(kFailed);
            }
            std::vector<std::byte> out = new_buffer(allocate, m.decoded_size);
            if (meshopt_decodeIndexBuffer(out.data(), header.index_count, 4, data, encoded.size()) != 0) fail(kFailed);
            return out;
        }
        case codec_vertex: {
            constexpr const char* kFailed = "GPU mesh vertex chunk failed meshopt validation";
            std::uint64_t count = header.vertex_count;
            std::uint64_t stride = header.vertex_stride;
            if (m.kind == gpu_mesh_chunk_skin) {
                stride = header.skin_stride;
            } else if (m.kind == gpu_mesh_chunk_animation_frames) {
                // One element is one joint's matrix, sixteen floats or 64 bytes: 20 joints over 30
                // frames give 600 elements and 38400 bytes. The count is widened first so that the
                // product is formed in 64 bits.
                count = std::uint64_t{header.joint_count} * header.animation_frame_count;
                stride = 64;
            }
            const auto size = checked_product(count, stride);
            // The codec handles strides that are multiples of 4 up to 256.
            if (stride == 0 || stride > 256 || stride % 4 != 0 || !size || *size != m.decoded_size ||
                !meshopt_limits::vertex_stream_can_hold(encoded.size(), *size)) {
                fail(kFailed);
            }
            std::vector<std::byte> out = new_buffer(allocate, *size);
            if (meshopt_decodeVertexBuffer(out.data(), count, stride, data, encoded.size()) != 0) fail(kFailed);
            return out;
        }
        // Raw bytes are copied into a new vector, so the result does not depend on the input
        // staying alive. The allocator is not asked for this codec.
        case codec_raw:
            if (m.byte_size != m.decoded_size) fail("GPU mesh raw chunk size is inconsistent");
            return {encoded.begin(), encoded.end()};
        default:
            fail("GPU mesh artifact uses an unsupported chunk codec");
    }
}

std::vector<MeshAnimationClip> decode_animation_clips(std::span<const std::byte> bytes, std::uint32_t frames) {
    BinaryReader in(bytes);
    const std::uint32_t count = in.read_u32();
    if (count > kMaxClips) fail("GPU mesh artifact has too many animation clips");
    std::vector<MeshAnimationClip> clips;
    clips.reserve(std::min<std::uint64_t>(count, in.max_items(28)));
    for (std::uint32_t i = 0; i < count; ++i) {
        MeshAnimationClip clip;
        clip.name = in.read_string();
        clip.clip_id = in.read_u64();
        clip.first_frame = in.read_u32();
        clip.frame_count = in.read_u32();
        clip.duration_seconds = in.read_f32();
        clip.frames_per_second = in.read_f32();
        if (!clip_is_valid(clip, frames)) fail("GPU mesh artifact animation clip metadata is invalid");
        clips.push_back(std::move(clip));
    }
    if (in.remaining() != 0) fail("GPU mesh artifact animation clip metadata has trailing data");
    return clips;
}

void validate_decoded_streams(const DecodedGpuMeshArtifact& out) {
    const GpuMeshArtifactHeader& h = out.header;
    const auto frames_size = checked_product(std::uint64_t{h.joint_count} * h.animation_frame_count, 64);
    // This is also what catches an absent chunk: its stream is still empty and misses the size the
    // header calls for. Skin is required only with joints and animation frames only with a nonzero
    // frame count, so static meshes pass without either.
    const bool sizes_match =
        out.vertices.size() == std::uint64_t{h.vertex_count} * h.vertex_stride &&
        out.indices.size() == std::uint64_t{h.index_count} * 4 &&
        (h.joint_count == 0 || out.skin.size() == std::uint64_t{h.vertex_count} * h.skin_stride) &&
        (h.animation_frame_count == 0 || (frames_size && out.animation_frames.size() == *frames_size));
    if (!sizes_match) fail("GPU mesh artifact decoded stream sizes are inconsistent");
    // A branch-free maximum: this pass runs over every index of every mesh
    // the runtime loads, and vectorises where a per-index test does not.
    const std::size_t index_count = out.indices.size() / 4;
    std::uint32_t largest = 0;
    for (std::size_t i = 0; i < index_count; ++i) {
        std::uint32_t index;
        // Copied out because reading a byte buffer through a cast uint32_t pointer would break the
        // aliasing rules.
        std::memcpy(&index, out.indices.data() + i * 4, 4);
        largest = std::max(largest, index);
    }
    // Checking the largest index covers them all. The count test is needed because largest stays 0
    // for an empty stream, which would fail a mesh with zero vertices.
    if (index_count > 0 && largest >= h.vertex_count) fail("GPU mesh artifact contains an out-of-range index");
}

// Decodes every chunk of the table, in table order, from wherever
// `locate` says its bytes are; a later chunk of a kind replaces an earlier one.
template <class Locate>
DecodedGpuMeshArtifact assign_streams(ParsedArtifact parsed, Locate locate, const GpuMeshStreamAllocator& allocate = {}) {
    DecodedGpuMeshArtifact out;
    for (const EncodedChunk& chunk : parsed.chunks) {
        // The returned chunk carries an offset relative to the returned input, and this may differ
        // from the table's offset. The two must be used as a pair.
        const auto [input, local] = locate(chunk);
        std::vector<std::byte> decoded = decode_chunk(input, local, parsed.header, allocate);
        // Every decoded chunk adds to both sums, including clip metadata, unknown kinds and a
        // stream that a later duplicate replaces, so the sums can exceed the sizes of the returned
        // streams.
        out.upload_bytes += decoded.size();
        out.copied_bytes += decoded.size();
        switch (chunk.metadata.kind) {
            case gpu_mesh_chunk_vertices: out.vertices = std::move(decoded); break;
            case gpu_mesh_chunk_indices: out.indices = std::move(decoded); break;
            case gpu_mesh_chunk_skin: out.skin = std::move(decoded); break;
            case gpu_mesh_chunk_animation_frames: out.animation_frames = std::move(decoded); break;
            case gpu_mesh_chunk_animation_clips:
                // The clips go into parsed.header, which decode_chunk still reads for later
                // chunks; that is why the header is moved out only after the loop.
                parsed.header.animation_clips = decode_animation_clips(decoded, parsed.header.animation_frame_count);
                break;
            default: break;  // kinds this reader does not know are counted and dropped
        }
    }
    out.header = std::move(parsed.header);
    validate_decoded_streams(out);
    return out;
}

DecodedGpuMeshArtifact decode_from_ranges(std::span<const std::byte> header_bytes, std::span<const RangeView> ranges,
                                          StableAssetId expected_id, std::uint64_t expected_hash,
                                          const GpuMeshStreamAllocator& allocate = {}) {
    ParsedArtifact parsed = parse_header(header_bytes, false);
    validate_expected_identity(parsed.header, expected_id, expected_hash);
    return assign_streams(std::move(parsed), [&](const EncodedChunk& chunk) {
        // Offset and size must both match exactly. A larger range that merely contains the chunk
        // does not count.
        const auto match = std::find_if(ranges.begin(), ranges.end(), [&](const RangeView& r) {
            return r.byte_offset == chunk.metadata.byte_offset && r.bytes.size() == chunk.metadata.byte_size;
        });
        if (match == ranges.end()) fail("GPU mesh artifact fragment is missing a required chunk");
        EncodedChunk local = chunk;
        // The range begins at the chunk's first byte. A chunk at offset 4096 with 500 bytes is
        // therefore read from 0 to 500 of its range; keeping 4096 would fail the bounds test in
        // decode_chunk.
        local.metadata.byte_offset = 0;
        return std::pair{match->bytes, local};
    }, allocate);
}

// The views borrow the bytes of the given ranges, so those must stay alive and unchanged while the
// views are in use.
std::vector<RangeView> views_of(std::span<const GpuMeshArtifactRange> ranges) {
    std::vector<RangeView> views;
    views.reserve(ranges.size());
    for (const auto& r : ranges) views.push_back({r.byte_offset, r.bytes});
    return views;
}

}  // namespace

DecodedGpuMeshArtifact decode_gpu_mesh_artifact(std::span<const std::byte> bytes, StableAssetId expected_id,
                                                std::uint64_t expected_hash, const GpuMeshStreamAllocator& allocate) {
    // The first four bytes choose the route. Input that is too short or has another magic goes on
    // to parse_header as a whole artifact.
    if (bytes.size() >= 4 && std::memcmp(bytes.data(), "VGMF", 4) == 0) {
        BinaryReader in(bytes);
        (void)in.read_u32();
        if (in.read_u32() != 1) fail("unsupported GPU mesh artifact fragment");
        const std::uint64_t header_length = in.read_u64();
        if (header_length == 0 || header_length > bytes.size()) fail("GPU mesh artifact fragment header is invalid");
        const auto header = in.read_bytes_view();
        // The length is stored twice, once as this u64 and once by the byte block itself, and both
        // must agree. The same pairing is used for each range below.
        if (header.size() != header_length) fail("GPU mesh artifact fragment header size is inconsistent");
        const std::uint32_t range_count = in.read_u32();
        if (range_count == 0 || range_count > kMaxRanges) fail("GPU mesh artifact fragment range count is invalid");
        std::vector<RangeView> ranges;
        for (std::uint32_t i = 0; i < range_count; ++i) {
            RangeView range;
            range.byte_offset = in.read_u64();
            const std::uint64_t length = in.read_u64();
            if (length > bytes.size()) fail("GPU mesh artifact fragment range is invalid");
            range.bytes = in.read_bytes_view();
            if (range.bytes.size() != length) fail("GPU mesh artifact fragment range size is inconsistent");
            ranges.push_back(range);
        }
        return decode_from_ranges(header, ranges, expected_id, expected_hash, allocate);
    }
    ParsedArtifact parsed = parse_header(bytes, true);
    validate_expected_identity(parsed.header, expected_id, expected_hash);
    return assign_streams(
        std::move(parsed), [&](const EncodedChunk& chunk) { return std::pair{bytes, chunk}; }, allocate);
}

DecodedGpuMeshArtifact decode_gpu_mesh_artifact_ranges(std::span<const std::byte> header_bytes,
                                                       std::span<const GpuMeshArtifactRange> ranges,
                                                       StableAssetId expected_id, std::uint64_t expected_hash) {
    const auto views = views_of(ranges);
    return decode_from_ranges(header_bytes, views, expected_id, expected_hash);
}

std::vector<std::byte> encode_gpu_mesh_artifact_fragment(std::span<const std::byte> header_bytes,
                                                         std::span<const GpuMeshArtifactRange> ranges) {
    if (header_bytes.empty() || ranges.empty() || ranges.size() > kMaxRanges) {
        fail("GPU mesh artifact fragment is incomplete");
    }
    const ParsedArtifact parsed = parse_header(header_bytes, false);
    for (const auto& range : ranges) {
        if (range.bytes.empty()) fail("GPU mesh artifact fragment contains an empty range");
    }
    // A fragment the decoder would refuse is refused here, with its words.
    for (const auto& chunk : parsed.chunks) {
        // This is the same match that decode_from_ranges makes, so the two conditions must change
        // together.
        const bool present = std::any_of(ranges.begin(), ranges.end(), [&](const GpuMeshArtifactRange& r) {
            return r.byte_offset == chunk.metadata.byte_offset && r.bytes.size() == chunk.metadata.byte_size;
        });
        if (!present) fail("GPU mesh artifact fragment is missing a required chunk");
    }
    // The order of these writes is what decode_gpu_mesh_artifact reads back. Ranges keep the
    // caller's order, which is free because the decoder finds them by offset and size.
    BinaryWriter out;
    out.write_u32(kFragmentMagic);
    out.write_u32(1);
    out.write_u64(header_bytes.size());
    out.write_bytes(header_bytes);
    out.write_u32(static_cast<unsigned>(ranges.size()));
    for (const auto& range : ranges) {
        out.write_u64(range.byte_offset);
        out.write_u64(range.bytes.size());
        out.write_bytes(range.bytes);
    }
    return std::move(out).take();
}

}  // namespace tovel
