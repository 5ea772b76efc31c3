// Hand-built payloads in each layout older than the one the encoder writes.

#include "engine/core/mesh/mesh_geometry_payload.hpp"

#include "engine/core/binary/binary_writer.hpp"
#include "engine/core/tests/expect_error.hpp"
#include "engine/core/tests/test_support.hpp"

#include <meshoptimizer.h>

#include <optional>

namespace tovel {
namespace {

// Marks the layout that starts straight with the vertex count. It is below zero so that every "v
// >= n" test fails for it, and so that it stays apart from version 0, which does carry a tag.
constexpr int kUntagged = -1;

// Single bits, combined freely in the flags word. kImplicit means the index count is written but
// no indices follow.
enum : std::uint32_t {
    kU16Indices = 1,
    kSkinned = 2,
    kU16Joints = 4,
    kQuantized = 8,
    kImplicit = 16,
    kCompressedVertices = 32,
    kCompressedIndices = 64,
};

// The flag bits each version knows; the rest are written but mean nothing.
std::uint32_t known_flags(int version, std::uint32_t flags) {
    if (version < 6) return 0;
    // Version 6 knows bits 1, 2 and 4, and version 7 adds 8 and 16. For version 6 with kQuantized
    // | kImplicit, 24 & 7 is 0, so the body uses float positions and explicit 32-bit indices
    // although the header still says 24.
    if (version == 6) return flags & 7u;
    if (version == 7) return flags & 31u;
    return flags;
}

// Describes one payload to build. The same Fixture goes to legacy_triangle for the bytes and to
// expected_triangle for the mesh they must decode to, so both must branch on version and flags in
// the same way.
struct Fixture {
    int version = kUntagged;
    std::uint32_t flags = 0;
    // Version 5 only: the value written as the first neighbour edge.
    std::uint32_t first_neighbor_edge = 255;
    // Used by version 10 only, as the frame count of its inline clip.
    std::uint32_t inline_clip_frames = 0;
};

// One triangle: (0,0,0), (1,0,0), (0,1,0), normal +Z, red, UV (0.5, 0.25),
// tangent +Y with negative handedness, joint 1 with full weight.
std::vector<std::byte> legacy_triangle(const Fixture& f) {
    const int v = f.version;
    const bool flags_known = v >= 6;
    const std::uint32_t flags = known_flags(v, f.flags);
    BinaryWriter out;
    if (v == kUntagged) {
        out.write_u32(3);
    } else {
        out.write_u32(0x4652474D);
        out.write_u32(static_cast<unsigned>(v));
        // Writes the raw flags, unmasked, so the decoder has to ignore the unknown bits by itself;
        // everything below uses the masked copy.
        if (flags_known) out.write_u32(f.flags);
        out.write_u32(3);
    }
    // Centre first, then dimensions. The block moves with the version: before the vertices from
    // version 7 on, after the indices in older layouts. Quantized positions depend on the bounds,
    // and they first appear in version 7.
    auto write_bounds = [&] {
        for (float c : {0.5f, 0.5f, 0.0f, 1.0f, 1.0f, 0.0f}) out.write_f32(c);
    };
    if (v >= 7) write_bounds();

    const float positions[3][3] = {{0, 0, 0}, {1, 0, 0}, {0, 1, 0}};
    BinaryWriter vertices;
    for (const auto& p : positions) {
        if (flags & kQuantized) {
            // Each coordinate is a 16-bit fraction of the bounds. With centre 0.5 and size 1, 0
            // decodes to 0 and 65535 to 1. The z size is 0, so z decodes to 0 for any stored
            // value.
            for (int k = 0; k < 3; ++k) vertices.write_u16(k == 2 ? 32768 : p[k] == 1.0f ? 65535 : 0);
        } else {
            for (float c : p) vertices.write_f32(c);
        }
        // Before version 6 there are no flags, and everything is full-width. Colour arrives with
        // version 2, UV and tangent with version 3, while joints and weights are always present.
        if (v < 6) {
            for (float c : {0.0f, 0.0f, 1.0f}) vertices.write_f32(c);
            if (v >= 2) {
                for (float c : {1.0f, 0.0f, 0.0f, 1.0f}) vertices.write_f32(c);
            }
            if (v >= 3) {
                for (float c : {0.5f, 0.25f, 0.0f, 1.0f, 0.0f, -1.0f}) vertices.write_f32(c);
            }
            for (std::uint32_t j : {1u, 0u, 0u, 0u}) vertices.write_u32(j);
            for (float w : {1.0f, 0.0f, 0.0f, 0.0f}) vertices.write_f32(w);
            continue;
        }
        for (unsigned short n : {0, 0, 32767, 0}) vertices.write_u16(n);  // normal and two skipped bytes
        for (unsigned char c : {255, 0, 0, 255}) vertices.write_u8(c);
        // Half floats: 0x3800 is 0.5 and 0x3400 is 0.25.
        vertices.write_u16(0x3800);
        vertices.write_u16(0x3400);
        // 0x8001 is -32767 as a signed 16-bit value, which decodes to a handedness of exactly -1.
        for (unsigned short t : {0, 32767, 0, 0x8001}) vertices.write_u16(t);
        // meshoptimizer needs a vertex size that is a multiple of 4. A quantized vertex takes 6 +
        // 8 + 4 + 4 + 8 = 30 bytes, so two bytes of padding bring it to 32. The skin data adds 12
        // or 20 bytes and keeps the multiple.
        if (flags & kCompressedVertices) vertices.write_u16(0);
        if (flags & kSkinned) {
            for (std::uint32_t j : {1u, 0u, 0u, 0u}) {
                if (flags & kU16Joints) {
                    vertices.write_u16(static_cast<unsigned short>(j));
                } else {
                    vertices.write_u32(j);
                }
            }
            for (unsigned char w : {255, 0, 0, 0}) vertices.write_u8(w);
        }
    }
    const auto vertex_bytes = vertices.bytes();
    if (flags & kCompressedVertices) {
        const std::size_t stride = vertex_bytes.size() / 3;
        // The buffer is first sized for the worst case, then cut to the length the encoder
        // returns. The index branch below does the same.
        std::vector<unsigned char> packed(meshopt_encodeVertexBufferBound(3, stride));
        packed.resize(meshopt_encodeVertexBuffer(packed.data(), packed.size(), vertex_bytes.data(), 3, stride));
        out.write_u32(static_cast<unsigned>(stride));
        out.write_bytes(std::as_bytes(std::span(packed)));
    } else {
        out.write_raw(vertex_bytes);
    }

    out.write_u32(3);
    const unsigned indices[] = {0, 1, 2};
    // Compression is tested first, so kU16Indices has no effect on the bytes when both bits are
    // set.
    if (flags & kCompressedIndices) {
        std::vector<unsigned char> packed(meshopt_encodeIndexBufferBound(3, 3));
        packed.resize(meshopt_encodeIndexBuffer(packed.data(), packed.size(), indices, 3));
        out.write_bytes(std::as_bytes(std::span(packed)));
    } else if (!(flags & kImplicit)) {
        for (unsigned i : indices) {
            if (flags & kU16Indices) {
                out.write_u16(static_cast<unsigned short>(i));
            } else {
                out.write_u32(i);
            }
        }
    }
    if (v < 7) write_bounds();

    out.write_u32(1);
    out.write_string("root");
    out.write_i32(-1);
    out.write_f32(1.0f);
    out.write_f32(2.0f);
    out.write_u32(2);
    for (int frame = 0; frame < 2; ++frame) {
        out.write_u32(1);
        // Indices 0, 5, 10 and 15 are the diagonal of a 4x4 matrix, so each frame holds one
        // identity matrix.
        for (int k = 0; k < 16; ++k) out.write_f32(k % 5 == 0 ? 1.0f : 0.0f);
    }
    // Tests for equality, not ">=": the inline clip list sits at this place in version 10 alone.
    if (v == 10) {
        out.write_u32(1);
        out.write_string("Run");
        out.write_u64(99);
        out.write_u32(0);
        out.write_u32(f.inline_clip_frames);
        out.write_f32(1.0f);
        out.write_f32(2.0f);
    }
    if (v >= 4) {
        out.write_u32(1);
        out.write_string("Mat");
        out.write_u64(5);
        out.write_string("m.mat");
        out.write_u32(1);
        for (unsigned x : {0u, 3u, 0u}) out.write_u32(x);
    }
    if (v >= 5) {
        out.write_u32(1);
        out.write_u32(1);  // one adjacency entry
        // These neighbours, and the edges of 255 below, equal the defaults of TriangleAdjacency,
        // which is why expected_triangle sets only the edge flags.
        for (int k = 0; k < 3; ++k) out.write_u32(0xffffffffu);
        // Three neighbour edges, then three edge flags. Version 5 stores each as a 32-bit word and
        // later versions as one byte, so only version 5 can carry a value above 255.
        const std::uint32_t small[6] = {f.first_neighbor_edge, 255, 255, 0, 16, 0};
        for (std::uint32_t s : small) {
            if (v == 5) {
                out.write_u32(s);
            } else {
                out.write_u8(static_cast<unsigned char>(s));
            }
        }
        out.write_u32(1);  // one patch node
        for (unsigned x : {0xffffffffu, 0u, 0u, 0u, 1u}) out.write_u32(x);
        // Area, radius, centroid and normal. The radius of -1 is deliberate input: the decoder
        // must raise it to 0.
        for (float x : {0.5f, -1.0f, 0.0f, 0.3f, 0.3f, 0.0f, 0.0f, 0.0f, 1.0f}) out.write_f32(x);
        out.write_u32(1);
        out.write_u32(0);
        out.write_u32(1);
        out.write_u32(0);
    }
    return out.bytes();
}

// Builds the mesh by hand instead of reading the payload back. Fields that a version does not
// store keep their constructed defaults, so those defaults are part of what is checked.
MeshGeometry expected_triangle(const Fixture& f) {
    const int v = f.version;
    const std::uint32_t flags = known_flags(v, f.flags);
    MeshGeometry mesh;
    const float positions[3][3] = {{0, 0, 0}, {1, 0, 0}, {0, 1, 0}};
    for (const auto& p : positions) {
        MeshVertex vertex;
        vertex.position = {p[0], p[1], p[2]};
        vertex.normal = {0, 0, 1};
        if (v >= 2) vertex.color = {1, 0, 0, 1};
        if (v >= 3) {
            vertex.uv = {0.5f, 0.25f};
            vertex.tangent = {0, 1, 0, -1};
        }
        if (v < 6 || (flags & kSkinned)) {
            // The joint index comes back as stored, although the payload lists a single joint.
            vertex.joints = {1, 0, 0, 0};
            vertex.weights = {1, 0, 0, 0};
        }
        mesh.vertices.push_back(vertex);
    }
    mesh.indices = {0, 1, 2};
    mesh.bounds_center = {0.5f, 0.5f, 0.0f};
    mesh.bounds_dimensions = {1.0f, 1.0f, 0.0f};
    mesh.joints = {{"root", -1}};
    mesh.animation_duration_seconds = 1.0f;
    mesh.animation_frames_per_second = 2.0f;
    std::array<float, 16> identity{};
    identity[0] = identity[5] = identity[10] = identity[15] = 1.0f;
    mesh.skinning_frames = {{{identity}}, {{identity}}};
    if (v == 10) mesh.animation_clips = {{"Run", 99, 0, f.inline_clip_frames, 1.0f, 2.0f}};
    if (v >= 4) {
        mesh.material_slots = {{"Mat", StableAssetId{5}, "m.mat"}};
    } else {
        // Layouts before version 4 store no slots or submeshes; the decoder has to supply this one
        // slot and a submesh over all three indices.
        mesh.material_slots = {{"Default Material", StableAssetId{}, ""}};
    }
    mesh.submeshes = {{0, 3, 0}};
    if (v >= 5) {
        TriangleAdjacency a;
        a.edge_flags = {0, 16, 0};
        mesh.surface_topology.adjacency = {a};
        SurfacePatchNode node;
        node.triangle_count = 1;
        node.area = 0.5f;
        node.radius = 0.0f;  // stored as -1, raised to 0
        node.centroid = {0.3f, 0.3f, 0.0f};
        node.normal = {0, 0, 1};
        mesh.surface_topology.patches = {node};
        mesh.surface_topology.patch_triangles = {0};
        mesh.surface_topology.triangle_patches = {0};
    }
    return mesh;
}

TEST(MeshGeometryLegacy, EveryOlderLayoutDecodes) {
    // Versions up to 5 need no flags. The later entries mix the bits so that 16-bit and 32-bit
    // joints, explicit, implicit and compressed indices, and raw and compressed vertices all
    // occur.
    const Fixture fixtures[] = {
        {kUntagged},
        {0},
        {1},
        {2},
        {3},
        {4},
        {5},
        {6, kU16Indices | kSkinned | kU16Joints},
        {6, kQuantized | kImplicit},  // bits version 6 does not know are ignored
        {7, kU16Indices | kSkinned | kQuantized | kImplicit},
        {7, 0},
        {8, kSkinned | kU16Joints | kQuantized | kCompressedVertices | kCompressedIndices},
        {8, kQuantized | kCompressedVertices | kU16Indices},
        {10, kSkinned | kQuantized | kImplicit},
    };
    for (const auto& f : fixtures) {
        SCOPED_TRACE(testing::Message() << "version " << f.version << " flags " << f.flags);
        // Signed 16-bit directions decode as n / 32767: exact for these values.
        EXPECT_EQ(decode_mesh_geometry_payload(legacy_triangle(f)), expected_triangle(f));
    }
}

TEST(MeshGeometryLegacy, Version10KeepsInlineClipsUnchecked) {
    Fixture f{10, kQuantized | kImplicit};
    f.inline_clip_frames = 0;  // would be refused in version 9
    // The fixture has two skinning frames, yet a clip of zero frames is returned as it is; at(0)
    // throws if the clip was dropped.
    EXPECT_EQ(decode_mesh_geometry_payload(legacy_triangle(f)).animation_clips.at(0).frame_count, 0u);
}

TEST(MeshGeometryLegacy, Version5ChecksWideAdjacencyBytes) {
    Fixture f{5};
    // Cut down to a byte, 256 would become 0 and pass for a real edge, so the range check has to
    // come before the narrowing.
    f.first_neighbor_edge = 256;
    EXPECT_RUNTIME_ERROR((void)decode_mesh_geometry_payload(legacy_triangle(f)), "mesh surface topology neighbor edge is invalid");
    f.first_neighbor_edge = 255;
    auto bytes = legacy_triangle(f);
    // The fifth small value (an edge flag, 16) sits 36 + 4 * 4 bytes before the
    // patch count at the end of the adjacency entry.
    const std::size_t topology_tail = 4 + 56 + 4 + 4 + 4 + 4;
    // The tail after the adjacency entry is 76 bytes. The last two of the six 32-bit values take
    // the 8 bytes before it, so the fifth starts 84 bytes from the end.
    const std::size_t edge_flag_at = bytes.size() - topology_tail - 8;
    ASSERT_EQ(bytes[edge_flag_at], std::byte{16});
    // Sets the second byte of the word, making it 272. Its low byte is still 16, a valid flag, so
    // only a check of the full 32-bit value notices.
    bytes[edge_flag_at + 1] = std::byte{1};  // 16 + 256
    EXPECT_RUNTIME_ERROR((void)decode_mesh_geometry_payload(bytes), "mesh surface topology edge flags are invalid");
}

TEST(MeshGeometryLegacy, OldestLayoutsSurviveTruncationAndFlips) {
    // One list serves all four fixtures, because a flipped bit in the version or flags word can
    // send a payload down the path of another layout, such as decompression for data that was
    // never compressed.
    const std::vector<std::string> errors = {
        "cooked binary read exceeded buffer",         "mesh geometry has unsupported payload version",
        "mesh geometry index is out of range",        "mesh geometry submesh is out of range",
        "mesh geometry has too many animation clips", "mesh surface topology has unsupported version",
        "mesh surface topology adjacency count does not match geometry",
        "mesh surface topology triangle reference is invalid",
        "mesh surface topology patch mapping does not match geometry",
        "mesh surface topology patch mapping is invalid",
        "mesh surface topology contains partial unavailable data",
        "mesh surface topology neighbor edge is invalid",
        "mesh surface topology edge flags are invalid",
        "mesh geometry packed vertex stride is invalid",
        "mesh geometry vertex decompression failed",
        "mesh geometry index decompression failed",
    };
    // Covers the untagged layout, the wide adjacency of version 5, both kinds of compression in
    // version 8, and the inline clips of version 10.
    for (const Fixture& f : {Fixture{kUntagged}, Fixture{5}, Fixture{8, kSkinned | kQuantized | kCompressedVertices | kCompressedIndices}, Fixture{10, kQuantized}}) {
        test::sweep_truncations_and_flips(legacy_triangle(f),
                                          [](std::span<const std::byte> b) { (void)decode_mesh_geometry_payload(b); },
                                          errors);
    }
}

}  // namespace
}  // namespace tovel
