/*
 * Writes a mesh to the "MGRF" payload and reads payloads of versions 0 to 10 back. Encoding checks
 * the mesh first, picks the layout flags, packs vertices into fixed-size records, may reorder them
 * and the indices for the GPU, then compresses and appends the sections in a fixed order. Decoding
 * follows that order and lets version and flags decide which layout a section has, so a change on
 * one side needs its counterpart on the other. Both sides share the validation functions near the
 * top, and failures are thrown as exceptions.
 */
#include "engine/core/mesh/mesh_geometry_payload.hpp"

#include "engine/core/binary/binary_reader.hpp"
#include "engine/core/binary/binary_writer.hpp"
#include "engine/core/mesh/meshopt_limits.hpp"
#include "engine/core/binary/quantization.hpp"

#include <meshoptimizer.h>

#include <algorithm>
#include <cmath>
#include <numeric>
#include <stdexcept>

namespace tovel {
namespace {

namespace q = quantization;

constexpr std::uint32_t kMagic = 0x4652474D;    // "MGRF"
constexpr std::uint32_t kClipTag = 0x50494C43;  // "CLIP"
// The encoder writes this version, while the decoder also accepts version 10. The two differ in
// where clips are stored: version 10 has them right after the skeleton, version 9 behind a tag at
// the end.
constexpr std::uint32_t kWrittenVersion = 9;
constexpr std::uint32_t kNewestVersion = 10;
constexpr std::uint64_t kMaxClips = 4096;
constexpr std::uint64_t kCountLimit = 0x100000000ull;

// These bits are stored in the payload, so their values are part of the format and renumbering
// them would misread existing data.
enum Flag : std::uint32_t {
    kU16Indices = 1,
    kSkinned = 2,
    kU16Joints = 4,
    kQuantizedPositions = 8,
    kImplicitIndices = 16,
    kCompressedVertices = 32,
    kCompressedIndices = 64,
    kIndexSequence = 128,
    kPackedNormals = 256,
};

constexpr const char* kTooLarge = "mesh geometry is too large to encode";
constexpr const char* kStrideInconsistent = "mesh geometry packed vertex stride is inconsistent";
constexpr const char* kVertexCompressionFailed = "mesh geometry vertex compression failed";
constexpr const char* kIndexCompressionFailed = "mesh geometry index compression failed";
constexpr const char* kFrameTooLarge = "mesh animation frame is too large to encode";
constexpr const char* kTooManyClips = "mesh geometry has too many animation clips";
constexpr const char* kClipInvalid = "mesh geometry animation clip is invalid";
constexpr const char* kUnsupportedVersion = "mesh geometry has unsupported payload version";
constexpr const char* kStrideInvalid = "mesh geometry packed vertex stride is invalid";
constexpr const char* kVertexDecompressionFailed = "mesh geometry vertex decompression failed";
constexpr const char* kVertexTrailingBytes = "mesh geometry packed vertex data has trailing bytes";
constexpr const char* kIndexDecompressionFailed = "mesh geometry index decompression failed";
constexpr const char* kIndexOutOfRange = "mesh geometry index is out of range";
constexpr const char* kSubmeshOutOfRange = "mesh geometry submesh is out of range";
constexpr const char* kClipVersion = "mesh animation clip metadata has unsupported version";
constexpr const char* kTopologyVersion = "mesh surface topology has unsupported version";
constexpr const char* kAdjacencyCount = "mesh surface topology adjacency count does not match geometry";
constexpr const char* kPatchTriangle = "mesh surface topology triangle reference is invalid";
constexpr const char* kPatchMappingCount = "mesh surface topology patch mapping does not match geometry";
constexpr const char* kPatchMapping = "mesh surface topology patch mapping is invalid";
constexpr const char* kPartialTopology = "mesh surface topology contains partial unavailable data";
constexpr const char* kNeighborEdge = "mesh surface topology neighbor edge is invalid";
constexpr const char* kEdgeFlags = "mesh surface topology edge flags are invalid";

[[noreturn]] void fail(const char* message) { throw std::runtime_error(message); }

const unsigned char* uchar(const std::byte* data) { return reinterpret_cast<const unsigned char*>(data); }

// A flag bit set in a version that did not know it means nothing.
std::uint32_t honoured_flags(std::uint32_t version, std::uint32_t flags) {
    // A version 7 payload with flags 40 keeps only 8: quantised positions are known from version
    // 7, compressed vertices (32) only from version 8.
    std::uint32_t known = 0;
    if (version >= 6) known |= kU16Indices | kSkinned | kU16Joints;
    if (version >= 7) known |= kQuantizedPositions | kImplicitIndices;
    if (version >= 8) known |= kCompressedVertices | kCompressedIndices | kIndexSequence;
    if (version >= 9) known |= kPackedNormals;
    return flags & known;
}

// The stride of a compressed vertex stream; its positions are always quantised.
std::uint32_t compressed_stride(std::uint32_t flags) {
    // The 24 bytes are position 6, normal 4, colour 4, uv 4, tangent 4 and padding 2. Without
    // packed normals, normal and tangent take 8 each, which gives 32. Skinning adds four joints
    // and four weight bytes, so packed normals with 16-bit joints come to 24 + 8 + 4 = 36.
    const std::uint32_t base = (flags & kPackedNormals) ? 24 : 32;
    if (!(flags & kSkinned)) return base;
    return base + ((flags & kU16Joints) ? 8 : 16) + 4;
}

// ---- shared validation: the encoder refuses exactly what the decoder refuses

bool clip_is_valid(const MeshAnimationClip& clip, std::uint64_t skinning_frame_count) {
    if (clip.name.empty() || clip.clip_id == 0 || clip.frame_count == 0) return false;
    // Widened before adding: a first frame of 0xFFFFFFFF with 2 frames would wrap to 1 in 32 bits
    // and pass.
    if (std::uint64_t{clip.first_frame} + clip.frame_count > skinning_frame_count) return false;
    // Negative zero passes: it is not below zero.
    if (!std::isfinite(clip.duration_seconds) || clip.duration_seconds < 0.0f) return false;
    return std::isfinite(clip.frames_per_second) && clip.frames_per_second > 0.0f;
}

void check_indices(std::span<const std::uint32_t> indices, std::uint64_t vertex_count) {
    for (std::uint32_t index : indices) {
        if (index >= vertex_count) fail(kIndexOutOfRange);
    }
}

// A submesh may end exactly at index_count. Its slot must exist even when it draws nothing, so any
// submesh in a mesh without slots is refused.
void check_submeshes(std::span<const MeshSubmesh> submeshes, std::uint64_t index_count, std::uint64_t slot_count) {
    for (const auto& submesh : submeshes) {
        if (std::uint64_t{submesh.first_index} + submesh.index_count > index_count ||
            submesh.material_slot >= slot_count) {
            fail(kSubmeshOutOfRange);
        }
    }
}

// A topology is either absent, with all four lists empty, or complete, with one adjacency entry
// and one patch mapping per triangle. Encoder and decoder both call this, so neither lets a
// half-filled one through.
void check_topology(const MeshSurfaceTopology& topology, std::uint64_t triangle_count) {
    if (topology.version != 1) fail(kTopologyVersion);
    if (!topology.adjacency.empty() && topology.adjacency.size() != triangle_count) fail(kAdjacencyCount);
    for (std::uint32_t triangle : topology.patch_triangles) {
        if (triangle >= triangle_count) fail(kPatchTriangle);
    }
    if (topology.adjacency.empty()) {
        if (!topology.patches.empty() || !topology.patch_triangles.empty() || !topology.triangle_patches.empty()) {
            fail(kPartialTopology);
        }
        return;
    }
    if (topology.triangle_patches.size() != triangle_count) fail(kPatchMappingCount);
    for (std::uint32_t patch : topology.triangle_patches) {
        if (patch >= topology.patches.size()) fail(kPatchMapping);
    }
}

// ---- encoding

std::uint32_t pack_10bit(float value) {
    // Signed 10-bit value in two's complement: 1 becomes 511, -1 becomes -511 and is stored as
    // 513. Halves round away from zero, so -0.5 gives -255.5, then -256, stored as 768.
    const long v = std::lround(q::clamp(value, -1.0f, 1.0f) * 511.0f);
    return static_cast<std::uint32_t>(v) & 0x3ffu;
}

// X takes bits 0 to 9, Y 10 to 19 and Z 20 to 29. Bit 30 carries the tangent's handedness; for
// normals it is set and ignored on reading.
std::uint32_t pack_direction(float x, float y, float z, bool bit30) {
    return pack_10bit(x) | (pack_10bit(y) << 10) | (pack_10bit(z) << 20) | (bit30 ? 1u << 30 : 0u);
}

std::uint16_t quantize_position(float p, float center, float size) {
    // Maps the position to 0..1 across the bounds. With centre 0 and size 2, 0.5 becomes 0.75 and
    // is stored as 49151. A flat axis has no extent to divide by and takes 0.5, which decodes to
    // the centre or next to it. Positions outside the bounds are clamped to their faces, so the
    // bounds must enclose the mesh.
    const float t = size > 1e-12f ? (p - (center - size / 2.0f)) / size : 0.5f;
    return static_cast<std::uint16_t>(std::lround(static_cast<double>(q::clamp(t, 0.0f, 1.0f)) * 65535.0));
}

// Writes one record of exactly compressed_stride(flags) bytes in the order read_vertex expects for
// packed normals. A field added here has to be added in both.
void pack_vertex(BinaryWriter& out, const MeshVertex& v, const MeshGeometry& mesh, std::uint32_t flags) {
    for (int axis = 0; axis < 3; ++axis) {
        out.write_u16(quantize_position(v.position[axis], mesh.bounds_center[axis], mesh.bounds_dimensions[axis]));
    }
    out.write_u32(pack_direction(v.normal[0], v.normal[1], v.normal[2], true));
    for (float c : v.color) out.write_u8(q::unorm8(c));
    out.write_u16(q::half_from_float(v.uv[0]));
    out.write_u16(q::half_from_float(v.uv[1]));
    // Only the sign of W survives; 0 counts as positive.
    out.write_u32(pack_direction(v.tangent[0], v.tangent[1], v.tangent[2], !(v.tangent[3] < 0.0f)));
    // Fills the record from 22 to 24 bytes, since the vertex codec needs a stride that is a
    // multiple of 4.
    out.write_u16(0);
    if (flags & kSkinned) {
        for (std::uint32_t joint : v.joints) {
            if (flags & kU16Joints) {
                out.write_u16(static_cast<unsigned short>(joint));
            } else {
                out.write_u32(joint);
            }
        }
        for (float w : v.weights) out.write_u8(q::unorm8(w));
    }
}

bool ranges_are_disjoint(std::span<const MeshSubmesh> submeshes) {
    std::vector<std::pair<std::uint64_t, std::uint64_t>> ranges;
    for (const auto& s : submeshes) {
        // Empty ranges share no index with others and are left out; one starting at 3 would
        // otherwise count as overlapping 0 to 6.
        if (s.index_count > 0) ranges.emplace_back(s.first_index, std::uint64_t{s.first_index} + s.index_count);
    }
    // After sorting by start, an overlap always shows up between some pair of neighbours, so one
    // pass is enough. Ends are exclusive: 0 to 6 and 6 to 12 are disjoint.
    std::sort(ranges.begin(), ranges.end());
    for (std::size_t i = 1; i < ranges.size(); ++i) {
        if (ranges[i].first < ranges[i - 1].second) return false;
    }
    return true;
}

// Reorders triangles for the vertex cache and vertices for fetch locality.
// Per-submesh reordering keeps each submesh's triangles inside its range; it
// is only safe when no two ranges share indices.
void optimize_for_gpu(const MeshGeometry& mesh, std::vector<std::uint32_t>& indices,
                      std::vector<std::byte>& packed, std::uint32_t stride) {
    const std::size_t vertex_count = mesh.vertices.size();
    std::vector<std::uint32_t> scratch;
    // Copying back into the same positions leaves the rest of the index list and the submesh
    // bounds untouched.
    auto optimize_range = [&](std::size_t first, std::size_t count) {
        scratch.resize(count);
        meshopt_optimizeVertexCache(scratch.data(), indices.data() + first, count, vertex_count);
        std::copy(scratch.begin(), scratch.end(), indices.begin() + static_cast<std::ptrdiff_t>(first));
    };
    // Without submeshes the whole list is one range. With overlapping ranges this step is left
    // out, because reordering one submesh would move triangles in or out of another; the vertex
    // reordering below still runs.
    if (mesh.submeshes.empty()) {
        if (indices.size() % 3 == 0) optimize_range(0, indices.size());
    } else if (ranges_are_disjoint(mesh.submeshes)) {
        for (const auto& s : mesh.submeshes) {
            if (s.index_count > 0 && s.index_count % 3 == 0 &&
                std::uint64_t{s.first_index} + s.index_count <= indices.size()) {
                optimize_range(s.first_index, s.index_count);
            }
        }
    }
    // The fetch optimiser only takes whole triangles.
    if (indices.size() % 3 != 0) return;
    std::vector<std::byte> fetched(packed.size());
    std::vector<std::uint32_t> remapped = indices;
    const std::size_t used = meshopt_optimizeVertexFetch(fetched.data(), remapped.data(), remapped.size(),
                                                         packed.data(), vertex_count, stride);
    // Unreferenced vertices would be dropped; keep the original order then.
    if (used == vertex_count) {
        // Indices now refer to the new vertex order, so both must be replaced together. The count
        // matters because the header stores the mesh's own vertex count: with 100 vertices of
        // which 98 are used, the result would hold two too few.
        packed = std::move(fetched);
        indices = std::move(remapped);
    }
}

std::vector<std::byte> compress_vertices(const std::vector<std::byte>& packed, std::size_t count,
                                         std::uint32_t stride) {
    // The buffer is sized for the worst case and cut to the real length afterwards; a returned
    // size of 0 is the codec's failure signal.
    std::vector<std::byte> out(meshopt_encodeVertexBufferBound(count, stride));
    const std::size_t size = meshopt_encodeVertexBuffer(reinterpret_cast<unsigned char*>(out.data()), out.size(),
                                                        packed.data(), count, stride);
    if (size == 0) fail(kVertexCompressionFailed);
    out.resize(size);
    return out;
}

// The sequence codec takes any count and keeps each index in place, the other works on whole
// triangles. The choice must agree with kIndexSequence in the flags, since the decoder picks its
// codec from there.
std::vector<std::byte> compress_indices(const std::vector<std::uint32_t>& indices, std::size_t vertex_count,
                                        bool sequence) {
    const std::size_t bound = sequence ? meshopt_encodeIndexSequenceBound(indices.size(), vertex_count)
                                       : meshopt_encodeIndexBufferBound(indices.size(), vertex_count);
    std::vector<std::byte> out(bound);
    auto* buffer = reinterpret_cast<unsigned char*>(out.data());
    const std::size_t size = sequence ? meshopt_encodeIndexSequence(buffer, bound, indices.data(), indices.size())
                                      : meshopt_encodeIndexBuffer(buffer, bound, indices.data(), indices.size());
    if (size == 0) fail(kIndexCompressionFailed);
    out.resize(size);
    return out;
}

// Four counted lists behind a version, with 18 bytes per adjacency entry and 56 per patch node.
// These are the sizes read_topology assumes from version 6 on. An empty topology takes five words,
// 20 bytes.
void write_topology(BinaryWriter& out, const MeshSurfaceTopology& topology) {
    out.write_u32(topology.version);
    out.write_u32(static_cast<unsigned>(topology.adjacency.size()));
    for (const auto& a : topology.adjacency) {
        for (std::uint32_t n : a.neighbor) out.write_u32(n);
        for (std::uint8_t e : a.neighbor_edge) out.write_u8(e);
        for (std::uint8_t f : a.edge_flags) out.write_u8(f);
    }
    out.write_u32(static_cast<unsigned>(topology.patches.size()));
    for (const auto& p : topology.patches) {
        for (std::uint32_t v : {p.parent, p.first_child, p.child_count, p.first_triangle, p.triangle_count}) {
            out.write_u32(v);
        }
        for (float v : {p.area, p.radius, p.max_normal_angle}) out.write_f32(v);
        for (float v : p.centroid) out.write_f32(v);
        for (float v : p.normal) out.write_f32(v);
    }
    out.write_u32(static_cast<unsigned>(topology.patch_triangles.size()));
    for (std::uint32_t t : topology.patch_triangles) out.write_u32(t);
    out.write_u32(static_cast<unsigned>(topology.triangle_patches.size()));
    for (std::uint32_t p : topology.triangle_patches) out.write_u32(p);
}

void write_clip_fields(BinaryWriter& out, const MeshAnimationClip& clip) {
    out.write_string(clip.name);
    out.write_u64(clip.clip_id);
    out.write_u32(clip.first_frame);
    out.write_u32(clip.frame_count);
    out.write_f32(clip.duration_seconds);
    out.write_f32(clip.frames_per_second);
}

float not_negative(float value) { return value < 0.0f ? 0.0f : value; }

// Runs before the first byte is written. The count checks make the later casts to 32 bits
// lossless, and the index and submesh checks let optimize_for_gpu pass the data to meshopt, which
// requires indices below the vertex count.
void check_encodable(const MeshGeometry& mesh, bool include_surface_topology) {
    const auto& topology = mesh.surface_topology;
    for (std::size_t count : {mesh.vertices.size(), mesh.indices.size(), mesh.joints.size(),
                              mesh.skinning_frames.size(), mesh.animation_clips.size(), mesh.material_slots.size(),
                              mesh.submeshes.size(), topology.adjacency.size(), topology.patches.size(),
                              topology.patch_triangles.size(), topology.triangle_patches.size()}) {
        if (count >= kCountLimit) fail(kTooLarge);
    }
    for (const auto& frame : mesh.skinning_frames) {
        if (frame.joint_matrices.size() >= kCountLimit) fail(kFrameTooLarge);
    }
    if (mesh.animation_clips.size() > kMaxClips) fail(kTooManyClips);
    for (const auto& clip : mesh.animation_clips) {
        if (!clip_is_valid(clip, mesh.skinning_frames.size())) fail(kClipInvalid);
    }
    check_indices(mesh.indices, mesh.vertices.size());
    check_submeshes(mesh.submeshes, mesh.indices.size(), mesh.material_slots.size());
    if (include_surface_topology) check_topology(topology, mesh.triangle_count());
}

// ---- decoding

struct VertexFormat {
    std::uint32_t version = 0;
    std::uint32_t flags = 0;
    // Set by read_vertices once the records come from a decompressed block. Only those have the
    // two padding bytes.
    bool compressed = false;
    std::array<float, 3> low{};   // centre - size / 2
    std::array<float, 3> size{};
};

float unpack_10bit(std::uint32_t bits) {
    int v = static_cast<int>(bits & 0x3ffu);
    // Restores the sign: 513 becomes -511 and then -1. The code 512 would give slightly less than
    // -1, so the result is limited.
    if (v >= 512) v -= 1024;
    return std::max(static_cast<float>(v) / 511.0f, -1.0f);
}

float unpack_snorm16(std::uint16_t bits) {
    return std::max(static_cast<float>(static_cast<std::int16_t>(bits)) / 32767.0f, -1.0f);
}

void read_floats(BinaryReader& in, std::span<float> out) {
    for (float& v : out) v = in.read_f32();
}

// Three layouts share this function. Versions below 6 store plain floats, later ones use 16-bit
// normals and tangents or, with kPackedNormals, 10-bit ones. Fields a layout lacks keep the
// MeshVertex defaults, such as white colour.
MeshVertex read_vertex(BinaryReader& in, const VertexFormat& format) {
    MeshVertex v;
    const std::uint32_t version = format.version;
    const std::uint32_t flags = format.flags;
    if (flags & kQuantizedPositions) {
        for (int axis = 0; axis < 3; ++axis) {
            const float t = static_cast<float>(in.read_u16()) / 65535.0f;
            // The stored 49151 from a centre of 0 and a size of 2 returns as about 0.49999. Inside
            // the bounds the loss is at most half a step of size / 65535, apart from float
            // rounding.
            v.position[axis] = format.low[axis] + t * format.size[axis];
        }
    } else {
        read_floats(in, v.position);
    }

    if (version < 6) {
        // Versions 0 and 1 hold only position and normal ahead of the skin data; colour is present
        // from version 2 on, uv and tangent from version 3.
        read_floats(in, v.normal);
        if (version >= 2) read_floats(in, v.color);
        if (version >= 3) {
            read_floats(in, v.uv);
            read_floats(in, v.tangent);
        }
        // The oldest layouts always carried skin data, but a payload may end
        // right after the last vertex's normal.
        if (in.remaining() > 0) {
            for (auto& j : v.joints) j = in.read_u32();
            read_floats(in, v.weights);
        }
        return v;
    }

    if (flags & kPackedNormals) {
        const std::uint32_t n = in.read_u32();
        v.normal = {unpack_10bit(n), unpack_10bit(n >> 10), unpack_10bit(n >> 20)};
    } else {
        for (float& c : v.normal) c = unpack_snorm16(in.read_u16());
        (void)in.read_u16();
    }
    for (float& c : v.color) c = static_cast<float>(in.read_u8()) / 255.0f;
    for (float& c : v.uv) c = q::float_from_half(in.read_u16());
    if (flags & kPackedNormals) {
        const std::uint32_t t = in.read_u32();
        v.tangent = {unpack_10bit(t), unpack_10bit(t >> 10), unpack_10bit(t >> 20), (t & (1u << 30)) ? 1.0f : -1.0f};
    } else {
        for (float& c : v.tangent) c = unpack_snorm16(in.read_u16());
    }
    // Skipping this word only for compressed records matters: an uncompressed vertex has no
    // padding, and reading one would shift all that follows by two bytes.
    if (format.compressed) (void)in.read_u16();
    if (flags & kSkinned) {
        for (auto& j : v.joints) j = (flags & kU16Joints) ? in.read_u16() : in.read_u32();
        for (float& w : v.weights) w = static_cast<float>(in.read_u8()) / 255.0f;
    }
    return v;
}

std::vector<MeshVertex> read_vertices(BinaryReader& in, std::uint32_t vertex_count, VertexFormat format) {
    std::vector<MeshVertex> vertices;
    if (!(format.flags & kCompressedVertices)) {
        // Every layout spends at least 12 bytes on a vertex.
        vertices.reserve(static_cast<std::size_t>(std::min<std::uint64_t>(vertex_count, in.max_items(12))));
        for (std::uint32_t i = 0; i < vertex_count; ++i) vertices.push_back(read_vertex(in, format));
        return vertices;
    }
    const std::uint32_t stride = in.read_u32();
    // The stride follows from the flags, so the stored one is only a cross-check. Quantised
    // positions are demanded because the compressed strides count 6 bytes for them, not 12.
    if (stride != compressed_stride(format.flags) || !(format.flags & kQuantizedPositions)) fail(kStrideInvalid);
    const auto block = in.read_bytes_view();
    const std::uint64_t decoded_size = std::uint64_t{vertex_count} * stride;
    if (!meshopt_limits::vertex_stream_can_hold(block.size(), decoded_size)) fail(kVertexDecompressionFailed);
    std::vector<std::byte> decoded(static_cast<std::size_t>(decoded_size));
    if (meshopt_decodeVertexBuffer(decoded.data(), vertex_count, stride, uchar(block.data()), block.size()) != 0) {
        fail(kVertexDecompressionFailed);
    }
    format.compressed = true;
    BinaryReader packed(decoded);
    vertices.reserve(vertex_count);
    for (std::uint32_t i = 0; i < vertex_count; ++i) vertices.push_back(read_vertex(packed, format));
    if (packed.remaining() != 0) fail(kVertexTrailingBytes);
    return vertices;
}

std::vector<std::uint32_t> read_indices(BinaryReader& in, std::uint32_t flags, std::uint64_t vertex_count) {
    const std::uint32_t count = in.read_u32();
    std::vector<std::uint32_t> indices;
    if (flags & kImplicitIndices) {
        // 0..count-1 must all be below the vertex count; testing that first
        // keeps a corrupt count from allocating.
        if (count > vertex_count) fail(kIndexOutOfRange);
        indices.resize(count);
        std::iota(indices.begin(), indices.end(), 0u);
        return indices;
    }
    if (flags & kCompressedIndices) {
        const bool sequence = (flags & kIndexSequence) != 0;
        const auto block = in.read_bytes_view();
        // The triangle codec works on groups of three, so another count is refused before it is
        // called; the sequence codec has no such limit.
        if (!meshopt_limits::index_stream_can_hold(block.size(), count) || (!sequence && count % 3 != 0)) {
            fail(kIndexDecompressionFailed);
        }
        indices.resize(count);
        const int result =
            sequence ? meshopt_decodeIndexSequence(indices.data(), count, 4, uchar(block.data()), block.size())
                     : meshopt_decodeIndexBuffer(indices.data(), count, 4, uchar(block.data()), block.size());
        if (result != 0) fail(kIndexDecompressionFailed);
    } else {
        const unsigned width = (flags & kU16Indices) ? 2 : 4;
        // Makes sure that the bytes are there before the list is sized, so a count of 4 billion in
        // a short payload does not allocate 16 GB.
        in.require(std::uint64_t{count} * width);
        indices.resize(count);
        for (auto& index : indices) index = width == 2 ? in.read_u16() : in.read_u32();
    }
    // The codec accepts a well-formed stream whatever its index values are, so the range still has
    // to be tested.
    check_indices(indices, vertex_count);
    return indices;
}

// Braces guarantee evaluation from left to right, so X, Y and Z come in stream order. Function
// arguments would give no such guarantee.
std::array<float, 3> read_vec3(BinaryReader& in) { return {in.read_f32(), in.read_f32(), in.read_f32()}; }

void read_bounds(BinaryReader& in, MeshGeometry& mesh) {
    mesh.bounds_center = read_vec3(in);
    mesh.bounds_dimensions = read_vec3(in);
    for (float& d : mesh.bounds_dimensions) d = not_negative(d);
}

template <class T, class ReadOne>
std::vector<T> read_list(BinaryReader& in, std::uint64_t minimum_item_size, ReadOne read_one) {
    // minimum_item_size limits only the reservation, to what the remaining bytes could hold. The
    // loop still asks for all count items and relies on read_one to fail when the data runs out.
    const std::uint32_t count = in.read_u32();
    std::vector<T> items;
    items.reserve(static_cast<std::size_t>(std::min<std::uint64_t>(count, in.max_items(minimum_item_size))));
    for (std::uint32_t i = 0; i < count; ++i) items.push_back(read_one());
    return items;
}

void read_skeleton(BinaryReader& in, MeshGeometry& mesh) {
    mesh.joints = read_list<MeshSkeletonJoint>(in, 8, [&] {
        MeshSkeletonJoint joint;
        joint.name = in.read_string();
        joint.parent = in.read_i32();
        return joint;
    });
    mesh.animation_duration_seconds = not_negative(in.read_f32());
    mesh.animation_frames_per_second = not_negative(in.read_f32());
    mesh.skinning_frames = read_list<MeshSkinningFrame>(in, 4, [&] {
        MeshSkinningFrame frame;
        frame.joint_matrices = read_list<std::array<float, 16>>(in, 64, [&] {
            std::array<float, 16> matrix;
            read_floats(in, matrix);
            return matrix;
        });
        return frame;
    });
}

MeshAnimationClip read_clip_fields(BinaryReader& in) {
    MeshAnimationClip clip;
    clip.name = in.read_string();
    clip.clip_id = in.read_u64();
    clip.first_frame = in.read_u32();
    clip.frame_count = in.read_u32();
    clip.duration_seconds = in.read_f32();
    clip.frames_per_second = in.read_f32();
    return clip;
}

// name (4) + id (8) + four 32-bit fields.
constexpr std::uint64_t kMinimumClipSize = 28;

std::vector<MeshAnimationClip> read_clip_list(BinaryReader& in) {
    const std::uint32_t count = in.read_u32();
    if (count > kMaxClips) fail(kTooManyClips);
    std::vector<MeshAnimationClip> clips;
    clips.reserve(static_cast<std::size_t>(std::min<std::uint64_t>(count, in.max_items(kMinimumClipSize))));
    for (std::uint32_t i = 0; i < count; ++i) clips.push_back(read_clip_fields(in));
    return clips;
}

void read_topology(BinaryReader& in, std::uint32_t version, MeshGeometry& mesh) {
    MeshSurfaceTopology& topology = mesh.surface_topology;
    topology.version = in.read_u32();
    if (topology.version != 1) fail(kTopologyVersion);
    // Derived from the indices or vertices, so both must have been read before this function is
    // called.
    const std::uint64_t triangle_count = mesh.triangle_count();
    const bool wide_entries = version == 5;  // six u32 instead of six bytes
    // An entry is three 4-byte neighbours plus six small values: 12 + 6 x 4 = 36 bytes in version
    // 5, 12 + 6 = 18 otherwise.
    topology.adjacency = read_list<TriangleAdjacency>(in, wide_entries ? 36 : 18, [&] {
        TriangleAdjacency a;
        for (auto& n : a.neighbor) n = in.read_u32();
        if (wide_entries) {
            for (auto& e : a.neighbor_edge) {
                const std::uint32_t value = in.read_u32();
                // Refused because the cast would quietly turn 256 into 0, a valid edge number.
                if (value > 255) fail(kNeighborEdge);
                e = static_cast<std::uint8_t>(value);
            }
            for (auto& f : a.edge_flags) {
                const std::uint32_t value = in.read_u32();
                if (value > 255) fail(kEdgeFlags);
                f = static_cast<std::uint8_t>(value);
            }
        } else {
            for (auto& e : a.neighbor_edge) e = in.read_u8();
            for (auto& f : a.edge_flags) f = in.read_u8();
        }
        return a;
    });
    if (!topology.adjacency.empty() && topology.adjacency.size() != triangle_count) fail(kAdjacencyCount);
    topology.patches = read_list<SurfacePatchNode>(in, 56, [&] {
        SurfacePatchNode p;
        p.parent = in.read_u32();
        p.first_child = in.read_u32();
        p.child_count = in.read_u32();
        p.first_triangle = in.read_u32();
        p.triangle_count = in.read_u32();
        p.area = not_negative(in.read_f32());
        p.radius = not_negative(in.read_f32());
        p.max_normal_angle = not_negative(in.read_f32());
        p.centroid = read_vec3(in);
        p.normal = read_vec3(in);
        return p;
    });
    auto read_u32_list = [&] { return read_list<std::uint32_t>(in, 4, [&] { return in.read_u32(); }); };
    topology.patch_triangles = read_u32_list();
    topology.triangle_patches = read_u32_list();
    check_topology(topology, triangle_count);
}

}  // namespace

std::vector<std::byte> encode_mesh_geometry_payload(const MeshGeometry& mesh, bool include_surface_topology) {
    check_encodable(mesh, include_surface_topology);
    const std::size_t vertex_count = mesh.vertices.size();

    // Weights alone are enough: a mesh without a skeleton of its own keeps its skin data if any
    // vertex has a positive weight.
    bool skinned = !mesh.joints.empty();
    // One joint index of 65536 or more switches all vertices to 32-bit joints, because the stride
    // is the same for every record.
    bool joints_fit_u16 = true;
    for (const auto& v : mesh.vertices) {
        for (float w : v.weights) skinned = skinned || w > 0.0f;
        for (std::uint32_t j : v.joints) joints_fit_u16 = joints_fit_u16 && j < 65536;
    }

    std::uint32_t flags = kQuantizedPositions | kPackedNormals;
    if (skinned) flags |= kSkinned | (joints_fit_u16 ? kU16Joints : 0u);
    // True when the indices simply count up as 0, 1, 2, so only their number needs storing. An
    // empty mesh qualifies as well. Vertices without any indices do not, and then a count of 0 is
    // written.
    bool implicit = mesh.indices.size() == vertex_count;
    for (std::size_t i = 0; implicit && i < mesh.indices.size(); ++i) implicit = mesh.indices[i] == i;
    if (implicit) {
        flags |= kImplicitIndices;
    } else if (!mesh.indices.empty()) {
        // The triangle codec may rotate a triangle's corners, which would
        // renumber the edges the surface topology refers to; the sequence
        // codec keeps every index where it was.
        const bool keep_exact_order = include_surface_topology || mesh.indices.size() % 3 != 0;
        flags |= kCompressedIndices | (keep_exact_order ? kIndexSequence : 0u);
    }
    if (std::all_of(mesh.indices.begin(), mesh.indices.end(), [](std::uint32_t i) { return i < 65536; })) {
        flags |= kU16Indices;
    }
    if (vertex_count > 0) flags |= kCompressedVertices;

    const std::uint32_t stride = compressed_stride(flags);
    BinaryWriter packer;
    for (const auto& v : mesh.vertices) pack_vertex(packer, v, mesh, flags);
    std::vector<std::byte> packed = std::move(packer).take();
    // Catches pack_vertex and compressed_stride drifting apart, which would make the codec read
    // records at wrong offsets.
    if (packed.size() != vertex_count * stride) fail(kStrideInconsistent);

    std::vector<std::uint32_t> indices = mesh.indices;
    // A topology refers to triangles by number, so reordering is left out when it is stored.
    // Implicit indices are left alone too, since shuffling them would break the 0, 1, 2 order the
    // flag promises.
    if (!include_surface_topology && (flags & kCompressedIndices)) optimize_for_gpu(mesh, indices, packed, stride);

    BinaryWriter out;
    out.write_u32(kMagic);
    out.write_u32(kWrittenVersion);
    out.write_u32(flags);
    out.write_u32(static_cast<unsigned>(vertex_count));
    // The bounds precede the vertices because the decoder needs them to restore quantised
    // positions.
    for (float c : mesh.bounds_center) out.write_f32(c);
    for (float d : mesh.bounds_dimensions) out.write_f32(d);
    if (vertex_count > 0) {
        out.write_u32(stride);
        out.write_bytes(compress_vertices(packed, vertex_count, stride));
    }
    out.write_u32(static_cast<unsigned>(indices.size()));
    if (flags & kCompressedIndices) {
        out.write_bytes(compress_indices(indices, vertex_count, (flags & kIndexSequence) != 0));
    } else if (!(flags & kImplicitIndices)) {
        for (std::uint32_t index : indices) {
            if (flags & kU16Indices) {
                out.write_u16(static_cast<unsigned short>(index));
            } else {
                out.write_u32(index);
            }
        }
    }

    // Written even when there are no joints: sections are found by position, so a missing one
    // would shift all later reads.
    out.write_u32(static_cast<unsigned>(mesh.joints.size()));
    for (const auto& joint : mesh.joints) {
        out.write_string(joint.name);
        out.write_i32(joint.parent < 0 ? -1 : joint.parent);
    }
    out.write_f32(not_negative(mesh.animation_duration_seconds));
    out.write_f32(not_negative(mesh.animation_frames_per_second));
    out.write_u32(static_cast<unsigned>(mesh.skinning_frames.size()));
    for (const auto& frame : mesh.skinning_frames) {
        out.write_u32(static_cast<unsigned>(frame.joint_matrices.size()));
        for (const auto& matrix : frame.joint_matrices) {
            for (float value : matrix) out.write_f32(value);
        }
    }

    out.write_u32(static_cast<unsigned>(mesh.material_slots.size()));
    for (const auto& slot : mesh.material_slots) {
        out.write_string(slot.name);
        out.write_u64(slot.material_id.value);
        out.write_string(slot.material_path);
    }
    out.write_u32(static_cast<unsigned>(mesh.submeshes.size()));
    for (const auto& submesh : mesh.submeshes) {
        out.write_u32(submesh.first_index);
        out.write_u32(submesh.index_count);
        out.write_u32(submesh.material_slot);
    }

    // Clips without a topology cost an extra 20 bytes. Without that block the decoder would take
    // the clip tag for the topology version and refuse the payload.
    const bool has_clips = !mesh.animation_clips.empty();
    if (include_surface_topology) {
        write_topology(out, mesh.surface_topology);
    } else if (has_clips) {
        // The clip section must come after a topology block; an empty one.
        write_topology(out, MeshSurfaceTopology{});
    }
    if (has_clips) {
        out.write_u32(kClipTag);
        out.write_u32(1);
        out.write_u32(static_cast<unsigned>(mesh.animation_clips.size()));
        for (const auto& clip : mesh.animation_clips) write_clip_fields(out, clip);
    }
    return std::move(out).take();
}

MeshGeometry decode_mesh_geometry_payload(std::span<const std::byte> bytes) {
    BinaryReader in(bytes);
    MeshGeometry mesh;

    const std::uint32_t first = in.read_u32();
    // An untagged payload stays at version 0 with no flags, which selects the plain float layout
    // and 32-bit indices.
    const bool tagged = first == kMagic;
    std::uint32_t version = 0;
    std::uint32_t flags = 0;
    std::uint32_t vertex_count = first;  // untagged: the payload starts with the vertex count
    if (tagged) {
        version = in.read_u32();
        if (version > kNewestVersion) fail(kUnsupportedVersion);
        if (version >= 6) flags = honoured_flags(version, in.read_u32());
        vertex_count = in.read_u32();
    }
    // From version 7 the bounds sit in the header; earlier ones put them after
    // the indices, so quantised positions cannot occur there.
    if (version >= 7) read_bounds(in, mesh);

    VertexFormat format;
    format.version = version;
    format.flags = flags;
    for (int axis = 0; axis < 3; ++axis) {
        format.size[axis] = mesh.bounds_dimensions[axis];
        format.low[axis] = mesh.bounds_center[axis] - format.size[axis] / 2.0f;
    }
    mesh.vertices = read_vertices(in, vertex_count, format);
    mesh.indices = read_indices(in, flags, mesh.vertices.size());
    if (version < 7) read_bounds(in, mesh);

    // From here on the data may end before any of the guarded blocks, and what they would have
    // filled keeps its defaults.
    if (in.remaining() > 0) read_skeleton(in, mesh);
    if (version == 10 && in.remaining() > 0) mesh.animation_clips = read_clip_list(in);
    if (tagged && version >= 4 && in.remaining() > 0) {
        mesh.material_slots = read_list<MeshMaterialSlot>(in, 16, [&] {
            MeshMaterialSlot slot;
            slot.name = in.read_string();
            slot.material_id = StableAssetId{in.read_u64()};
            slot.material_path = in.read_string();
            return slot;
        });
        mesh.submeshes = read_list<MeshSubmesh>(in, 12, [&] {
            MeshSubmesh s;
            s.first_index = in.read_u32();
            s.index_count = in.read_u32();
            s.material_slot = in.read_u32();
            return s;
        });
        // Has to wait until slots and submeshes are both read, and comes before the default slot
        // is added below.
        check_submeshes(mesh.submeshes, mesh.indices.size(), mesh.material_slots.size());
    }
    if (tagged && version >= 5 && in.remaining() > 0) read_topology(in, version, mesh);
    // The tag is read only if version and remaining bytes allow it. Any other word is passed over
    // without an error, along with what follows it.
    if (version == 9 && in.remaining() > 0 && in.read_u32() == kClipTag) {
        if (in.read_u32() != 1) fail(kClipVersion);
        mesh.animation_clips = read_clip_list(in);
        for (const auto& clip : mesh.animation_clips) {
            if (!clip_is_valid(clip, mesh.skinning_frames.size())) fail(kClipInvalid);
        }
    }

    // The slot has to be added before the submesh test below, which needs one to point to. Because
    // of these defaults a decoded mesh may hold more than the encoded one did.
    if (!mesh.vertices.empty() && mesh.material_slots.empty()) {
        mesh.material_slots.push_back({"Default Material", StableAssetId{}, ""});
    }
    if (!mesh.indices.empty() && !mesh.material_slots.empty() && mesh.submeshes.empty()) {
        // One submesh over everything: 36 indices give first 0, count 36, slot 0. Meshes without
        // indices get none.
        mesh.submeshes.push_back({0, static_cast<std::uint32_t>(mesh.indices.size()), 0});
    }
    return mesh;
}

}  // namespace tovel
