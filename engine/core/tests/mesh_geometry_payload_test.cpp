/*
 * Pins down the mesh geometry payload by encoding small generated meshes, decoding the bytes and
 * comparing the result, and by patching bytes at known offsets to see how the decoder answers. The
 * second argument of the encoder runs through the whole suite: true writes the surface topology
 * and keeps index order, while false drops the topology and lets triangles be reordered. Tests
 * that compare indices directly therefore mostly encode with true, and those using false compare
 * triangles or positions instead. Patched offsets depend on a fixed layout of version at 4, flags
 * at 8, vertex count at 12, bounds at 16 and vertex stride at 40.
 */
#include "engine/core/mesh/mesh_geometry_payload.hpp"

#include "engine/core/binary/binary_reader.hpp"
#include "engine/core/binary/binary_writer.hpp"
#include "engine/core/tests/expect_error.hpp"
#include "engine/core/tests/mesh_geometry_test_support.hpp"
#include "engine/core/tests/test_support.hpp"
#include "engine/core/binary/quantization.hpp"

#include <algorithm>
#include <array>
#include <cmath>
#include <cstring>
#include <limits>
#include <set>

namespace tovel {
namespace {

// Messages handed to the corruption sweeps at the end of the suite. A new decoder error that
// damaged bytes can trigger belongs here as well, and a reworded message has to change both here
// and in the test that expects it.
const std::vector<std::string> kDecoderErrors = {
    "cooked binary read exceeded buffer",
    "mesh geometry has unsupported payload version",
    "mesh geometry packed vertex stride is invalid",
    "mesh geometry vertex decompression failed",
    "mesh geometry packed vertex data has trailing bytes",
    "mesh geometry index decompression failed",
    "mesh geometry index is out of range",
    "mesh geometry submesh is out of range",
    "mesh animation clip metadata has unsupported version",
    "mesh geometry has too many animation clips",
    "mesh geometry animation clip is invalid",
    "mesh surface topology has unsupported version",
    "mesh surface topology adjacency count does not match geometry",
    "mesh surface topology triangle reference is invalid",
    "mesh surface topology patch mapping does not match geometry",
    "mesh surface topology patch mapping is invalid",
    "mesh surface topology contains partial unavailable data",
    "mesh surface topology neighbor edge is invalid",
    "mesh surface topology edge flags are invalid",
};

// Reads through BinaryReader rather than a cast, so the offset need not be aligned. The offset
// must not lie beyond the end of the buffer, because subspan has that as a precondition.
std::uint32_t u32_at(const std::vector<std::byte>& bytes, std::size_t at) {
    BinaryReader in(std::span<const std::byte>(bytes).subspan(at));
    return in.read_u32();
}

// Overwrites four existing bytes, lowest byte first, and never grows the buffer. The caller must
// keep at + 4 within the size, as nothing here checks it.
void put_u32(std::vector<std::byte>& bytes, std::size_t at, std::uint32_t value) {
    for (int i = 0; i < 4; ++i) bytes[at + i] = static_cast<std::byte>(value >> (8 * i));
}

// Vertices survive quantisation within these tolerances: 1/65535 of the
// bounds for positions, 1/511 for directions, 1/255 for colours and weights,
// half precision for UVs.
void expect_vertices_near(const std::vector<MeshVertex>& actual, const std::vector<MeshVertex>& expected,
                          const MeshGeometry& mesh) {
    // A fatal assertion leaves only this helper, not the calling test, but it keeps the loop from
    // indexing past the end of the shorter vector.
    ASSERT_EQ(actual.size(), expected.size());
    for (std::size_t i = 0; i < actual.size(); ++i) {
        const auto& a = actual[i];
        const auto& e = expected[i];
        for (int k = 0; k < 3; ++k) {
            // The allowance is one full 16-bit step of that axis, so it scales with the mesh: an
            // extent of 3 gives about 0.000046. The added constant covers float rounding and keeps
            // the tolerance above zero for a flat axis.
            EXPECT_NEAR(a.position[k], e.position[k], mesh.bounds_dimensions[k] / 65535.0f + 1e-5f) << i;
            EXPECT_NEAR(a.normal[k], e.normal[k], 1.0f / 511.0f) << i;
            EXPECT_NEAR(a.tangent[k], e.tangent[k], 1.0f / 511.0f) << i;
        }
        // Only the sign of the fourth tangent component is expected back, so zero counts as
        // positive and the decoded value is exactly 1 or -1.
        EXPECT_EQ(a.tangent[3], e.tangent[3] < 0 ? -1.0f : 1.0f) << i;
        for (int k = 0; k < 4; ++k) {
            // Rounding to the nearest of 255 steps is off by at most half a step, hence 0.5 / 255
            // plus a little float slack.
            EXPECT_NEAR(a.color[k], e.color[k], 0.5f / 255.0f + 1e-6f) << i;
            EXPECT_NEAR(a.weights[k], e.weights[k], 0.5f / 255.0f + 1e-6f) << i;
        }
        // An absolute tolerance suits the 0 to 1 range of the grid's UVs. Half floats get coarser
        // with magnitude, so large UVs would need a wider one.
        for (int k = 0; k < 2; ++k) EXPECT_NEAR(a.uv[k], e.uv[k], 1e-3f) << i;
        EXPECT_EQ(a.joints, e.joints) << i;
    }
}

// Takes the mesh by value and returns the decorated copy. The topology is made up to exercise the
// fields and is not derived from the geometry, so it suits storage tests but not tests of
// adjacency itself.
MeshGeometry with_topology(MeshGeometry mesh) {
    auto& t = mesh.surface_topology;
    const std::uint32_t triangles = static_cast<std::uint32_t>(mesh.triangle_count());
    for (std::uint32_t i = 0; i < triangles; ++i) {
        TriangleAdjacency a;
        // Flipping the lowest bit pairs triangles 0 with 1, 2 with 3 and so on, which are the two
        // halves of one grid quad. The second slot holds the no-neighbour case, where
        // invalid_surface_index goes with edge 255.
        a.neighbor = {i ^ 1u, invalid_surface_index, 7};
        a.neighbor_edge = {2, 255, 0};
        a.edge_flags = {0, 16, 1};
        t.adjacency.push_back(a);
        t.patch_triangles.push_back(i);
        // The values are positions in the patches array built below, where 1 is the left child and
        // 2 the right. With 18 triangles, 0 to 8 map to patch 1 and 9 to 17 to patch 2.
        t.triangle_patches.push_back(i < triangles / 2 ? 1 : 2);
    }
    SurfacePatchNode root;
    root.child_count = 2;
    root.first_child = 1;
    root.triangle_count = triangles;
    root.area = 4.0f;
    root.centroid = {1, 2, 3};
    // Both children start as copies of the root, so only the fields that differ are assigned
    // afterwards.
    SurfacePatchNode left = root, right = root;
    left.parent = right.parent = 0;
    left.triangle_count = triangles / 2;
    right.first_triangle = triangles / 2;
    // The right child takes the remainder rather than another half, so an odd triangle count is
    // still fully covered.
    right.triangle_count = triangles - triangles / 2;
    right.normal = {0, 0, 1};
    // The order matters: the root's first_child of 1, the children's parent of 0 and the numbers
    // in triangle_patches all refer to positions in this list.
    t.patches = {root, left, right};
    return mesh;
}

// Compares against literal bytes instead of a round trip, so a layout change made to encoder and
// decoder together still fails here.
TEST(MeshGeometryPayload, EmptyMeshGoldenBytes) {
    const auto bytes = encode_mesh_geometry_payload(MeshGeometry{}, false);
    std::vector<std::byte> expected = test::bytes_of({'M', 'G', 'R', 'F', 9, 0, 0, 0, 0x19, 0x01, 0, 0, 0, 0, 0, 0});
    // The bytes added by resize are zero, so everything after the 16-byte header is expected to be
    // zero. The total is 16 + 52 = 68 bytes; with no vertices there is no stride or vertex stream
    // between the bounds and the index count.
    expected.resize(expected.size() + 24 + 4 + 4 + 8 + 4 + 4 + 4);  // bounds, index, joint, rates, frame, slot, submesh counts
    EXPECT_EQ(bytes, expected);
    const MeshGeometry back = decode_mesh_geometry_payload(bytes);
    EXPECT_EQ(back, MeshGeometry{});  // in particular no default material slot
}

// Adjacency and patches name triangles by number, so they stay meaningful only if the encoder
// leaves the index order alone. That is why indices are compared exactly here, while vertices are
// compared within the quantisation tolerances.
TEST(MeshGeometryPayload, RoundTripWithTopologyKeepsOrder) {
    MeshGeometry mesh = with_topology(test::grid_mesh(3));
    // A 3 x 3 grid has 18 triangles and 54 indices, and 24 + 30 covers them all without overlap.
    mesh.submeshes = {{0, 24, 0}, {24, 30, 0}};
    const auto bytes = encode_mesh_geometry_payload(mesh, true);
    // u16 indices, quantised, compressed streams with the order-keeping
    // sequence codec, packed normals.
    EXPECT_EQ(u32_at(bytes, 8), 0x1e9u);
    const MeshGeometry back = decode_mesh_geometry_payload(bytes);
    expect_vertices_near(back.vertices, mesh.vertices, mesh);
    EXPECT_EQ(back.indices, mesh.indices);
    EXPECT_EQ(back.surface_topology, mesh.surface_topology);
    EXPECT_EQ(back.submeshes, mesh.submeshes);
    EXPECT_EQ(back.material_slots, mesh.material_slots);
    EXPECT_EQ(back.bounds_center, mesh.bounds_center);
    EXPECT_EQ(back.bounds_dimensions, mesh.bounds_dimensions);
    // Decoding is deterministic, so re-encoding the result is a fixed point.
    EXPECT_EQ(encode_mesh_geometry_payload(back, true), encode_mesh_geometry_payload(back, true));
}

// Each triangle as its three quantised positions, rotated so the smallest
// comes first: reordering may permute triangles and rotate their corners but
// must keep every triangle and its winding.
std::multiset<std::array<std::array<long, 3>, 3>> triangles_of(const MeshGeometry& mesh, std::uint32_t first,
                                                                 std::uint32_t count) {
    std::multiset<std::array<std::array<long, 3>, 3>> out;
    // Steps by whole triangles, so the count must be a multiple of three and first + count must
    // stay within the index list.
    for (std::uint32_t i = first; i < first + count; i += 3) {
        std::array<std::array<long, 3>, 3> t;
        for (int c = 0; c < 3; ++c) {
            const auto& p = mesh.vertices[mesh.indices[i + c]].position;
            // Rounding to integers absorbs the quantisation error so that triangles compare
            // exactly. Grid x and y are whole numbers and sit far from a rounding boundary at a
            // scale of 1000. The sine heights can fall anywhere, so z uses a coarser scale, which
            // makes it less likely that a tiny error tips one over a boundary.
            t[c] = {std::lround(p[0] * 1000), std::lround(p[1] * 1000), std::lround(p[2] * 100)};
        }
        // Rotation keeps the cyclic order and with it the winding: corners 2, 0, 1 become 0, 1, 2,
        // while the flipped triangle 0, 2, 1 stays different. Sorting the corners would hide a
        // flipped triangle.
        std::rotate(t.begin(), std::min_element(t.begin(), t.end()), t.end());
        // A multiset keeps duplicates, so a triangle that was lost or written twice shows up as a
        // difference.
        out.insert(t);
    }
    return out;
}

TEST(MeshGeometryPayload, ReorderingKeepsEverySubmeshsTriangles) {
    MeshGeometry mesh = test::grid_mesh(8);  // 384 indices
    // The first submesh uses slot 1, and the encoder refuses a submesh whose material slot does
    // not exist, so a second slot is needed.
    mesh.material_slots.push_back({"Trim", StableAssetId{5}, "trim.mat"});
    mesh.submeshes = {{0, 192, 1}, {192, 192, 0}};
    const MeshGeometry back = decode_mesh_geometry_payload(encode_mesh_geometry_payload(mesh, false));
    // The ranges must come back unchanged, as the loop below uses the original ranges to read the
    // decoded mesh. This makes sure that triangles move only inside their own submesh.
    ASSERT_EQ(back.submeshes, mesh.submeshes);
    EXPECT_TRUE(back.surface_topology.adjacency.empty());
    for (const auto& s : mesh.submeshes) {
        EXPECT_EQ(triangles_of(back, s.first_index, s.index_count), triangles_of(mesh, s.first_index, s.index_count));
    }
}

TEST(MeshGeometryPayload, OverlappingSubmeshesAreNotReorderedApart) {
    MeshGeometry mesh = test::grid_mesh(4);  // 96 indices
    // Indices 30 to 59 belong to both ranges. Reordering either range by itself could carry a
    // shared triangle out of the other one, so each range is checked for its full set of
    // triangles.
    mesh.submeshes = {{0, 60, 0}, {30, 66, 0}};
    const MeshGeometry back = decode_mesh_geometry_payload(encode_mesh_geometry_payload(mesh, false));
    for (const auto& s : mesh.submeshes) {
        EXPECT_EQ(triangles_of(back, s.first_index, s.index_count), triangles_of(mesh, s.first_index, s.index_count));
    }
}

TEST(MeshGeometryPayload, JointWidthFollowsTheLargestJoint) {
    // Each pair is a joint offset and the expected vertex stride. add_skin also uses offset + 1,
    // so 65534 reaches 65535, the last value that fits 16 bits, while 65535 reaches 65536 and
    // needs the wide form. Four joints at two extra bytes each explain the step from 36 to 44.
    const std::pair<std::uint32_t, std::uint32_t> cases[] = {{0, 36}, {65534, 36}, {65535, 44}, {70000, 44}};
    for (auto [offset, stride] : cases) {
        MeshGeometry mesh = test::grid_mesh(2);
        test::add_skin(mesh, 4, offset);
        const auto bytes = encode_mesh_geometry_payload(mesh, true);
        // Flag bit 4 marks the narrow joint form and has to agree with the stride stored in the
        // payload.
        EXPECT_EQ((u32_at(bytes, 8) & 4) != 0, stride == 36) << offset;
        EXPECT_EQ(u32_at(bytes, 40), stride) << offset;  // after the 16-byte header and bounds
        const MeshGeometry back = decode_mesh_geometry_payload(bytes);
        expect_vertices_near(back.vertices, mesh.vertices, mesh);
        EXPECT_EQ(back.joints, mesh.joints);
        EXPECT_EQ(back.skinning_frames, mesh.skinning_frames);
        EXPECT_EQ(back.animation_clips, mesh.animation_clips);
        EXPECT_EQ(back.animation_frames_per_second, 30.0f);
    }
}

TEST(MeshGeometryPayload, ClipsRoundTripWithoutTopology) {
    MeshGeometry mesh = test::grid_mesh(2);
    test::add_skin(mesh, 6);
    // Clips are stored independently of the topology flag: encoding with false drops the topology
    // but must not take the clips with it.
    const MeshGeometry back = decode_mesh_geometry_payload(encode_mesh_geometry_payload(mesh, false));
    EXPECT_EQ(back.animation_clips, mesh.animation_clips);
    EXPECT_EQ(back.surface_topology, MeshSurfaceTopology{});
}

TEST(MeshGeometryPayload, InvalidClipsFailOnBothSides) {
    MeshGeometry valid = test::grid_mesh(1);
    test::add_skin(valid, 4);
    const float inf = std::numeric_limits<float>::infinity();
    const float nan = std::numeric_limits<float>::quiet_NaN();
    struct Case {
        const char* what;
        // A plain function pointer is enough because the lambdas capture nothing. That is also why
        // infinity and NaN arrive as arguments instead of being captured.
        void (*spoil)(MeshAnimationClip&, float, float);
    };
    // With four frames the last clip starts at frame 2 and has 2 frames. One frame more ends at 5,
    // past the 4 available. A first frame of 0xffffffff plus 2 would wrap to 1 in 32-bit
    // arithmetic and look valid, so the range check has to withstand overflow.
    const Case cases[] = {
        {"empty name", [](MeshAnimationClip& c, float, float) { c.name.clear(); }},
        {"zero id", [](MeshAnimationClip& c, float, float) { c.clip_id = 0; }},
        {"no frames", [](MeshAnimationClip& c, float, float) { c.frame_count = 0; }},
        {"past the frames", [](MeshAnimationClip& c, float, float) { c.frame_count += 1; }},
        {"first frame overflow", [](MeshAnimationClip& c, float, float) { c.first_frame = 0xffffffffu; }},
        {"negative duration", [](MeshAnimationClip& c, float, float) { c.duration_seconds = -1.0f; }},
        {"infinite duration", [](MeshAnimationClip& c, float i, float) { c.duration_seconds = i; }},
        {"NaN duration", [](MeshAnimationClip& c, float, float n) { c.duration_seconds = n; }},
        {"zero rate", [](MeshAnimationClip& c, float, float) { c.frames_per_second = 0.0f; }},
        {"NaN rate", [](MeshAnimationClip& c, float, float n) { c.frames_per_second = n; }},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        // Every case starts from a fresh valid mesh, so exactly one field is wrong when the
        // encoder runs.
        MeshGeometry mesh = valid;
        c.spoil(mesh.animation_clips.back(), inf, nan);
        EXPECT_RUNTIME_ERROR((void)encode_mesh_geometry_payload(mesh, false), "mesh geometry animation clip is invalid");
    }
    // The decoder applies the same rules: spoil the last clip's rate in the bytes.
    auto bytes = encode_mesh_geometry_payload(valid, false);
    // The last clip's rate is the final field of the payload, so it occupies the last four bytes.
    put_u32(bytes, bytes.size() - 4, 0);
    EXPECT_RUNTIME_ERROR((void)decode_mesh_geometry_payload(bytes), "mesh geometry animation clip is invalid");
    // The rate is restored first, so the next failure can come only from the frame count, which
    // sits before the duration and the rate.
    put_u32(bytes, bytes.size() - 4, 0x41f00000);  // 30.0 again
    put_u32(bytes, bytes.size() - 12, 3);          // frame count 3 from frame 2 of 4
    EXPECT_RUNTIME_ERROR((void)decode_mesh_geometry_payload(bytes), "mesh geometry animation clip is invalid");

    MeshGeometry negative_zero = valid;
    // Negative zero compares equal to zero, so it passes a check for negative durations even
    // though its sign bit is set.
    negative_zero.animation_clips[0].duration_seconds = -0.0f;
    EXPECT_NO_THROW((void)encode_mesh_geometry_payload(negative_zero, false));

    MeshGeometry too_many = valid;
    // Copies of a valid clip leave the count as the only thing to object to; 4097 is already too
    // many.
    too_many.animation_clips.assign(4097, valid.animation_clips[0]);
    EXPECT_RUNTIME_ERROR((void)encode_mesh_geometry_payload(too_many, false), "mesh geometry has too many animation clips");
}

TEST(MeshGeometryPayload, ClipSectionVersionAndUnknownTags) {
    MeshGeometry mesh = test::grid_mesh(1);
    test::add_skin(mesh, 2);
    auto bytes = encode_mesh_geometry_payload(mesh, false);
    // Find the clip tag: it follows the empty topology block.
    const std::size_t clip_section = bytes.size() - (4 + 4 + 4 + 2 * (4 + 4 + 8 + 16));
    // The clip section is counted back from the end: 12 bytes of tag, version and count, then two
    // clips of 32 bytes each, made of a name length, four letters, an 8-byte id and 16 bytes of
    // fields, 76 in all. Clip names of another length would move the tag, and this assertion stops
    // the test before wrong bytes are patched.
    ASSERT_EQ(u32_at(bytes, clip_section), 0x50494C43u);
    put_u32(bytes, clip_section + 4, 2);
    EXPECT_RUNTIME_ERROR((void)decode_mesh_geometry_payload(bytes), "mesh animation clip metadata has unsupported version");
    // The unsupported version from the previous step is still in place, so this also shows that
    // the tag is examined before the version.
    put_u32(bytes, clip_section, 0x58585858);  // "XXXX": not a clip section, decoding ends there
    const MeshGeometry back = decode_mesh_geometry_payload(bytes);
    EXPECT_TRUE(back.animation_clips.empty());
    // Skinning frames are stored ahead of the clip section, so they survive when decoding stops at
    // the unknown tag.
    EXPECT_EQ(back.skinning_frames, mesh.skinning_frames);
}

TEST(MeshGeometryPayload, IndexModes) {
    MeshGeometry implicit = test::grid_mesh(1);
    // The indices simply count up through the four vertices, so the decoder can regenerate them
    // from a count alone.
    implicit.indices = {0, 1, 2, 3};
    auto bytes = encode_mesh_geometry_payload(implicit, false);
    EXPECT_EQ(u32_at(bytes, 8) & 0xf0, 0x10u | 0x20u);  // implicit, no index stream
    EXPECT_EQ(decode_mesh_geometry_payload(bytes).indices, implicit.indices);

    MeshGeometry strip = test::grid_mesh(1);
    strip.indices = {3, 1, 2, 0};  // four indices: not whole triangles
    bytes = encode_mesh_geometry_payload(strip, false);
    // Bits 0xc0 are also set in the order-keeping round trip above. They appear here although
    // reordering is allowed, because four indices cannot be treated as a triangle list.
    EXPECT_EQ(u32_at(bytes, 8) & 0xc0, 0xc0u);
    const MeshGeometry back = decode_mesh_geometry_payload(bytes);
    ASSERT_EQ(back.indices.size(), 4u);
    for (std::size_t i = 0; i < 4; ++i) {
        // Without order keeping the vertices may be renumbered, so raw indices need not match.
        // Each index is followed to its position and compared with the same mesh encoded with
        // true. Both sides went through the same quantisation, so the comparison can be exact.
        EXPECT_EQ(back.vertices[back.indices[i]].position, decode_mesh_geometry_payload(encode_mesh_geometry_payload(strip, true)).vertices[strip.indices[i]].position);
    }

    MeshGeometry wide = test::grid_mesh(1);
    // Index 69999 does not fit 16 bits, so flag bit 1, which marks 16-bit indices, must be clear.
    // Encoding with true keeps the vertex numbering so the indices can be compared directly.
    wide.vertices.resize(70000, wide.vertices[0]);
    wide.indices = {0, 1, 69999};
    bytes = encode_mesh_geometry_payload(wide, true);
    EXPECT_EQ(u32_at(bytes, 8) & 1, 0u);
    EXPECT_EQ(decode_mesh_geometry_payload(bytes).indices, wide.indices);
}

TEST(MeshGeometryPayload, QuantisationEdgeCases) {
    MeshGeometry mesh;
    // The box has no width in x and runs from -1 to 1 in y and z, while the vertices lie outside
    // it or are NaN. Each expected value below follows from how the packer handles one such input.
    mesh.bounds_center = {5.0f, 0.0f, 0.0f};
    mesh.bounds_dimensions = {0.0f, 2.0f, 2.0f};
    MeshVertex v;
    v.position = {123.0f, std::numeric_limits<float>::quiet_NaN(), 7.0f};
    v.normal = {2.0f, -3.0f, 0.5f};
    v.uv = {1.9999999f, 70000.0f};
    MeshVertex w = v;
    w.uv = {std::numeric_limits<float>::quiet_NaN(), -2.0f};
    w.color = {std::numeric_limits<float>::quiet_NaN(), 2.0f, -1.0f, 0.5f};
    mesh.vertices = {v, w};
    const MeshGeometry back = decode_mesh_geometry_payload(encode_mesh_geometry_payload(mesh, true));
    const auto& a = back.vertices[0];
    EXPECT_EQ(a.position[0], 5.0f);   // zero extent: every value sits on the centre
    EXPECT_EQ(a.position[1], -1.0f);  // NaN packs as the low end
    EXPECT_EQ(a.position[2], 1.0f);   // clamped to the bounds
    EXPECT_EQ(a.normal[0], 1.0f);
    EXPECT_EQ(a.normal[1], -1.0f);
    // 0.5 x 511 is 255.5, which rounds up to 256. The components above come from 2 and -3, which
    // are clamped separately rather than by normalising the vector.
    EXPECT_NEAR(a.normal[2], 256.0f / 511.0f, 1e-7f);
    // Half floats just below 2 are about 0.001 apart, so 1.9999999 rounds up to 2. The other
    // coordinate, 70000, exceeds the largest finite half of 65504 and becomes infinity.
    EXPECT_EQ(a.uv[0], 2.0f);
    EXPECT_EQ(a.uv[1], std::numeric_limits<float>::infinity());
    const auto& b = back.vertices[1];
    // NaN does not stay NaN in a UV: it packs as positive infinity.
    EXPECT_EQ(b.uv[0], std::numeric_limits<float>::infinity());
    EXPECT_EQ(b.uv[1], -2.0f);
    // Colours clamp to 0 to 1, with NaN going to 0. The last channel is 0.5 x 255 = 127.5, which
    // rounds up to 128.
    EXPECT_EQ(b.color, (std::array<float, 4>{0.0f, 1.0f, 0.0f, 128.0f / 255.0f}));
}

TEST(MeshGeometryPayload, HalfFloatConversion) {
    // Covers the borders of the format. 0.49999 and 1.9999 round up across a power of two, so the
    // carry must reach the exponent. 65504 is the largest finite half, and 65520, midway to 65536,
    // already becomes infinity. 1e-8 is less than half the smallest subnormal and vanishes,
    // keeping its sign. 0x1p-24 and 0x1p-14 are the smallest subnormal and the smallest normal
    // value.
    const std::pair<float, std::uint16_t> cases[] = {
        {0.5f, 0x3800},      {1.0f, 0x3c00},     {2.0f, 0x4000},       {-2.0f, 0xc000},
        {0.49999f, 0x3800},  {1.9999f, 0x4000},  {1.9999999f, 0x4000}, {70000.0f, 0x7c00},
        {65520.0f, 0x7c00},  {65504.0f, 0x7bff}, {1e-8f, 0x0000},      {-1e-8f, 0x8000},
        {0x1p-24f, 0x0001},  {0x1p-14f, 0x0400}, {-0.0f, 0x8000},
        {std::numeric_limits<float>::quiet_NaN(), 0x7c00}, {-std::numeric_limits<float>::infinity(), 0xfc00},
    };
    for (auto [value, half] : cases) {
        EXPECT_EQ(quantization::half_from_float(value), half) << value;
    }
    // Starts from bit patterns, so widening to float and back must be lossless, including for the
    // smallest and largest subnormals. Comparing bits also tells negative zero from zero, which
    // comparing floats would not.
    for (std::uint16_t half : {0x3800, 0xc000, 0x0001, 0x03ff, 0x7bff, 0x8000}) {
        EXPECT_EQ(quantization::half_from_float(quantization::float_from_half(half)), half) << half;
    }
}

TEST(MeshGeometryPayload, EncoderRefusesWhatTheDecoderRefuses) {
    MeshGeometry bad_index = test::grid_mesh(1);
    // A 1 x 1 grid has vertices 0 to 3, so 4 is the first index out of range.
    bad_index.indices[2] = 4;
    EXPECT_RUNTIME_ERROR((void)encode_mesh_geometry_payload(bad_index, false), "mesh geometry index is out of range");

    MeshGeometry bad_submesh = test::grid_mesh(1);
    // Starting at 3 with 4 indices ends at 7, past the 6 in the mesh. The second variant has a
    // good range but names slot 1 when only slot 0 exists; both give the same message.
    bad_submesh.submeshes = {{3, 4, 0}};
    EXPECT_RUNTIME_ERROR((void)encode_mesh_geometry_payload(bad_submesh, false), "mesh geometry submesh is out of range");
    bad_submesh.submeshes = {{0, 6, 1}};
    EXPECT_RUNTIME_ERROR((void)encode_mesh_geometry_payload(bad_submesh, false), "mesh geometry submesh is out of range");

    const MeshGeometry topo = with_topology(test::grid_mesh(1));
    struct Case {
        void (*spoil)(MeshSurfaceTopology&);
        const char* message;
    };
    // The mesh has two triangles and three patches, so triangle 2 and patch 3 are each the first
    // invalid number. Removing one adjacency entry is a count mismatch, whereas clearing them all
    // while the patches remain is reported as partial data.
    const Case cases[] = {
        {[](MeshSurfaceTopology& t) { t.version = 2; }, "mesh surface topology has unsupported version"},
        {[](MeshSurfaceTopology& t) { t.adjacency.pop_back(); }, "mesh surface topology adjacency count does not match geometry"},
        {[](MeshSurfaceTopology& t) { t.patch_triangles[0] = 2; }, "mesh surface topology triangle reference is invalid"},
        {[](MeshSurfaceTopology& t) { t.triangle_patches.pop_back(); }, "mesh surface topology patch mapping does not match geometry"},
        {[](MeshSurfaceTopology& t) { t.triangle_patches[0] = 3; }, "mesh surface topology patch mapping is invalid"},
        {[](MeshSurfaceTopology& t) { t.adjacency.clear(); }, "mesh surface topology contains partial unavailable data"},
    };
    for (const auto& c : cases) {
        MeshGeometry mesh = topo;
        c.spoil(mesh.surface_topology);
        EXPECT_RUNTIME_ERROR((void)encode_mesh_geometry_payload(mesh, true), c.message);
        // Without the topology flag the topology is dropped, so nothing to refuse.
        EXPECT_NO_THROW((void)encode_mesh_geometry_payload(mesh, false));
    }
}

TEST(MeshGeometryPayload, DecoderRejections) {
    auto bytes = encode_mesh_geometry_payload(test::grid_mesh(2), true);
    auto version11 = bytes;
    // The version is the second word of the header, right after the four magic bytes.
    put_u32(version11, 4, 11);
    EXPECT_RUNTIME_ERROR((void)decode_mesh_geometry_payload(version11), "mesh geometry has unsupported payload version");

    auto bad_stride = bytes;
    // This unskinned mesh has a stride of 36, so 28 disagrees with the layout that the flags
    // announce.
    put_u32(bad_stride, 40, 28);
    EXPECT_RUNTIME_ERROR((void)decode_mesh_geometry_payload(bad_stride), "mesh geometry packed vertex stride is invalid");

    // A huge vertex count against a small stream is refused before anything
    // the size of count x stride is allocated.
    auto huge = bytes;
    put_u32(huge, 12, 0xfffffff0u);
    EXPECT_RUNTIME_ERROR((void)decode_mesh_geometry_payload(huge), "mesh geometry vertex decompression failed");

    // Implicit indices beyond the vertices.
    MeshGeometry implicit = test::grid_mesh(1);
    implicit.indices = {0, 1, 2, 3};
    auto implicit_bytes = encode_mesh_geometry_payload(implicit, true);
    // At offset 40 come the stride, the byte size of the compressed vertex stream and then the
    // stream itself. Adding that size to 48 gives the index count.
    const std::size_t index_count_at = 40 + 4 + 4 + u32_at(implicit_bytes, 44);
    ASSERT_EQ(u32_at(implicit_bytes, index_count_at), 4u);
    // Implicit indices have no stream whose size could contradict the count, so the count itself
    // must be checked against the four vertices.
    put_u32(implicit_bytes, index_count_at, 0xffffffffu);
    EXPECT_RUNTIME_ERROR((void)decode_mesh_geometry_payload(implicit_bytes), "mesh geometry index is out of range");
}

TEST(MeshGeometryPayload, PayloadEndingAfterSubmeshesHasEmptyTopology) {
    MeshGeometry mesh = test::grid_mesh(1);
    // With neither topology nor clips nothing follows the submeshes, and the topology must keep
    // its default values, including version 1.
    const MeshGeometry back = decode_mesh_geometry_payload(encode_mesh_geometry_payload(mesh, false));
    EXPECT_EQ(back.surface_topology.version, 1u);
    EXPECT_TRUE(back.surface_topology.patches.empty());
    // A mesh with indices and a slot but no submesh gets one over everything.
    EXPECT_EQ(back.submeshes, (std::vector<MeshSubmesh>{{0, 6, 0}}));
}

TEST(MeshGeometryPayload, SurvivesTruncationAndFlips) {
    // A mesh with topology, skin, clips and a submesh puts many kinds of section in the path of
    // the damage, while a single quad keeps the payload small.
    MeshGeometry mesh = with_topology(test::grid_mesh(1));
    test::add_skin(mesh, 2);
    mesh.submeshes = {{0, 6, 0}};
    // The decoded mesh is thrown away because a damaged payload may still decode; what counts is
    // how decoding ends.
    test::sweep_truncations_and_flips(encode_mesh_geometry_payload(mesh, true),
                                      [](std::span<const std::byte> b) { (void)decode_mesh_geometry_payload(b); },
                                      kDecoderErrors);
    // The second payload takes another route: four indices that are not whole triangles, with no
    // topology, skin or clips after them.
    MeshGeometry strip = test::grid_mesh(1);
    strip.indices = {3, 1, 2, 0};
    test::sweep_truncations_and_flips(encode_mesh_geometry_payload(strip, false),
                                      [](std::span<const std::byte> b) { (void)decode_mesh_geometry_payload(b); },
                                      kDecoderErrors);
}

}  // namespace
}  // namespace tovel
