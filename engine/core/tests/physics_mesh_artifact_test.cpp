/*
 * Pins down the byte layout of encoded physics meshes and the errors for bad input when encoding
 * and decoding. Small meshes are encoded with metadata from metadata_for, then compared byte by
 * byte, decoded again, or patched at a known offset so that decoding gives one exact message.
 * Those offsets follow the field order spelled out in the golden test and the length of the
 * backend text, so a change to either moves them.
 */
#include "engine/core/mesh/physics_mesh_artifact.hpp"

#include "engine/core/binary/binary_reader.hpp"
#include "engine/core/tests/expect_error.hpp"
#include "engine/core/tests/test_support.hpp"

namespace tovel {
namespace {

// Both are nonzero because the encoder refuses an empty id or a zero hash.
const StableAssetId kAsset{42};
constexpr std::uint64_t kHash = 7;

// The counts must equal those of the real geometry or encoding fails. The bounds fit the unit cube
// but are not compared with the vertices: the golden test encodes zero bounds around a real
// triangle.
PhysicsMeshArtifactMetadata metadata_for(std::uint32_t vertices, std::uint32_t triangles) {
    PhysicsMeshArtifactMetadata m;
    m.encoding = PhysicsMeshArtifactEncoding::portable_static_mesh_v1;
    m.artifact_version = 2;
    // DecoderRejections counts on this text being 11 characters long.
    m.backend_version = "bullet-3.24";
    m.vertex_count = vertices;
    m.triangle_count = triangles;
    m.bounds_center = {0.5f, 0.5f, 0.5f};
    m.bounds_dimensions = {1, 1, 1};
    return m;
}

struct Cube {
    std::vector<std::array<float, 3>> vertices;
    std::vector<std::uint32_t> indices;
    Cube() {
        // Bits 0, 1 and 2 of i are x, y and z. Vertex 5 is binary 101, so it sits at (1, 0, 1).
        for (int i = 0; i < 8; ++i) vertices.push_back({float(i & 1), float((i >> 1) & 1), float((i >> 2) & 1)});
        const std::uint32_t faces[6][4] = {{0, 1, 3, 2}, {4, 6, 7, 5}, {0, 4, 5, 1}, {2, 3, 7, 6}, {0, 2, 6, 4}, {1, 5, 7, 3}};
        for (const auto& f : faces) {
            // Splits each quad into two triangles from its first corner: {0, 1, 3, 2} gives 0, 1,
            // 3 and 0, 3, 2. Six faces make 12 triangles and 36 indices.
            for (std::uint32_t i : {f[0], f[1], f[2], f[0], f[2], f[3]}) indices.push_back(i);
        }
    }
};

// Writes the low byte first, so 35 becomes 0x23 followed by three zeros. The caller keeps at + 4
// within the buffer.
void put_u32(std::vector<std::byte>& bytes, std::size_t at, std::uint32_t value) {
    for (int i = 0; i < 4; ++i) bytes[at + i] = static_cast<std::byte>(value >> (8 * i));
}

TEST(PhysicsMeshArtifact, GoldenBytesOfOneTriangle) {
    PhysicsMeshArtifactMetadata m = metadata_for(3, 1);
    m.backend_version = "b";
    // Zero floats are zero bytes, so the expected bounds can be added below with a plain resize.
    m.bounds_center = {0, 0, 0};
    m.bounds_dimensions = {0, 0, 0};
    m.per_triangle_user_data = true;
    const std::vector<std::array<float, 3>> vertices = {{0, 0, 0}, {1, 0, 0}, {0, 1, 0}};
    const std::vector<std::uint32_t> indices = {0, 1, 2};
    const auto bytes = encode_physics_mesh_artifact(kAsset, kHash, m, vertices, indices);
    std::vector<std::byte> expected = test::bytes_of({'P', 'M', 'S', 'H', 2, 0, 0, 0});
    auto append = [&](std::initializer_list<int> values) {
        const auto more = test::bytes_of(values);
        expected.insert(expected.end(), more.begin(), more.end());
    };
    append({0, 0, 0, 0, 0, 0, 0, 0});                     // asset id, never stored
    append({7, 0, 0, 0, 0, 0, 0, 0});                     // source content hash
    append({2, 0, 0, 0, 2, 0, 0, 0, 1, 0, 0, 0, 'b'});   // encoding, version, backend
    append({3, 0, 0, 0, 1, 0, 0, 0});                     // vertex and triangle counts
    expected.resize(expected.size() + 24);                // bounds
    append({1, 3, 0, 0, 0});                              // user data flag, vertex count
    expected.resize(expected.size() + 12);                // (0, 0, 0)
    // 1.0f is 0x3f800000, stored low byte first.
    append({0, 0, 0x80, 0x3f, 0, 0, 0, 0, 0, 0, 0, 0});  // (1, 0, 0)
    append({0, 0, 0, 0, 0, 0, 0x80, 0x3f, 0, 0, 0, 0});  // (0, 1, 0)
    // The index count and then the indices 0, 1, 2. They end the artifact at 126 bytes, and the
    // comparison allows nothing after them.
    append({3, 0, 0, 0, 0, 0, 0, 0, 1, 0, 0, 0, 2, 0, 0, 0});
    EXPECT_EQ(bytes, expected);
}

TEST(PhysicsMeshArtifact, RoundTripAndIdentity) {
    const Cube cube;
    const auto m = metadata_for(8, 12);
    const auto bytes = encode_physics_mesh_artifact(kAsset, kHash, m, cube.vertices, cube.indices);
    for (std::size_t i = 8; i < 16; ++i) EXPECT_EQ(bytes[i], std::byte{0});
    EXPECT_TRUE(is_physics_mesh_artifact(bytes));
    const auto decoded = decode_physics_mesh_artifact(bytes, StableAssetId{999}, kHash);  // stored id 0 matches any
    // The result reports the stored id, not the 999 that was asked for.
    EXPECT_EQ(decoded.logical_asset_id, StableAssetId{});
    EXPECT_EQ(decoded.source_content_hash, kHash);
    EXPECT_EQ(decoded.metadata, m);
    EXPECT_EQ(decoded.vertices, cube.vertices);
    EXPECT_EQ(decoded.indices, cube.indices);
    // An expected hash of 0 turns the comparison off although 7 is stored, while the 8 in the next
    // call is compared and refused.
    EXPECT_NO_THROW((void)decode_physics_mesh_artifact(bytes, StableAssetId{}, 0));
    EXPECT_RUNTIME_ERROR((void)decode_physics_mesh_artifact(bytes, kAsset, 8),
                         "physics mesh artifact source content hash does not match");
    auto with_id = bytes;
    // The encoder leaves the id at zero, so a nonzero one has to be patched in. It is then
    // compared: 41 against the wanted 42.
    with_id[8] = std::byte{41};
    EXPECT_RUNTIME_ERROR((void)decode_physics_mesh_artifact(with_id, kAsset, kHash),
                         "physics mesh artifact belongs to a different logical asset");
}

TEST(PhysicsMeshArtifact, EncoderRefusals) {
    const Cube cube;
    const auto m = metadata_for(8, 12);
    // Four indices do not form whole triangles. The encoder reports this with the same message as
    // a missing id or hash.
    const std::vector<std::uint32_t> four = {0, 1, 2, 3};
    EXPECT_RUNTIME_ERROR((void)encode_physics_mesh_artifact(StableAssetId{}, kHash, m, cube.vertices, cube.indices),
                         "physics mesh artifact source identity is incomplete");
    EXPECT_RUNTIME_ERROR((void)encode_physics_mesh_artifact(kAsset, 0, m, cube.vertices, cube.indices),
                         "physics mesh artifact source identity is incomplete");
    EXPECT_RUNTIME_ERROR((void)encode_physics_mesh_artifact(kAsset, kHash, m, cube.vertices, four),
                         "physics mesh artifact source identity is incomplete");
    auto wrong = m;
    // 36 indices make 12 triangles, so 11 contradicts the geometry.
    wrong.triangle_count = 11;
    EXPECT_RUNTIME_ERROR((void)encode_physics_mesh_artifact(kAsset, kHash, wrong, cube.vertices, cube.indices),
                         "physics mesh artifact metadata does not match its geometry");
    wrong = m;
    wrong.encoding = PhysicsMeshArtifactEncoding::jolt_static_mesh_v1;
    EXPECT_RUNTIME_ERROR((void)encode_physics_mesh_artifact(kAsset, kHash, wrong, cube.vertices, cube.indices),
                         "physics mesh artifact metadata does not match its geometry");
    wrong = m;
    wrong.backend_version.clear();
    EXPECT_RUNTIME_ERROR((void)encode_physics_mesh_artifact(kAsset, kHash, wrong, cube.vertices, cube.indices),
                         "physics mesh artifact metadata is invalid");
    auto bad_indices = cube.indices;
    // Eight vertices are numbered 0 to 7, which makes 8 the smallest bad index.
    bad_indices[5] = 8;
    EXPECT_RUNTIME_ERROR((void)encode_physics_mesh_artifact(kAsset, kHash, m, cube.vertices, bad_indices),
                         "physics mesh artifact contains an out-of-range vertex index");
}

TEST(PhysicsMeshArtifact, DecoderRejections) {
    const Cube cube;
    const auto valid = encode_physics_mesh_artifact(kAsset, kHash, metadata_for(8, 12), cube.vertices, cube.indices);
    // Offsets: counts after the 11-byte backend text.
    const std::size_t backend_end = 32 + 4 + 11;
    // Two counts, six floats of bounds and the one-byte flag lie between the end of the text at 47
    // and the vertex list at 80. That list is a 4-byte count and 96 bytes of positions, so the
    // index list starts at 180 and its first index is at 184.
    const std::size_t vertex_list = backend_end + 8 + 24 + 1;
    const std::size_t index_list = vertex_list + 4 + 8 * 12;
    struct Case {
        const char* what;
        std::size_t at;
        std::uint32_t value;
        const char* message;
    };
    const Case cases[] = {
        {"version 1", 4, 1, "unsupported physics mesh artifact"},
        {"encoding 1", 24, 1, "physics mesh artifact metadata is invalid"},
        {"no triangles", backend_end + 4, 0, "physics mesh artifact metadata is invalid"},
        {"vertex count", vertex_list, 9, "physics mesh artifact vertex count does not match metadata"},
        {"index count", index_list, 35, "physics mesh artifact index count does not match metadata"},
        {"index 36 is the vertex count", index_list + 4, 8, "physics mesh artifact contains an out-of-range vertex index"},
    };
    for (const auto& c : cases) {
        // A fresh copy for each case, so that one field alone is wrong and the message can be tied
        // to it.
        auto bytes = valid;
        put_u32(bytes, c.at, c.value);
        SCOPED_TRACE(c.what);
        EXPECT_RUNTIME_ERROR((void)decode_physics_mesh_artifact(bytes, kAsset, kHash), c.message);
    }
    auto trailing = valid;
    // The data must end right after the last index, so even a single extra zero is refused.
    trailing.push_back(std::byte{0});
    EXPECT_RUNTIME_ERROR((void)decode_physics_mesh_artifact(trailing, kAsset, kHash), "physics mesh artifact payload is incomplete");
    // A wrong first index fails at once, even though later ones are fine.
    auto first_bad = valid;
    put_u32(first_bad, index_list + 4, 8);
    // The last index is cut off as well. Getting the range message rather than a read overrun
    // shows that the first index is checked before the missing end is noticed.
    first_bad.resize(first_bad.size() - 4);
    EXPECT_RUNTIME_ERROR((void)decode_physics_mesh_artifact(first_bad, kAsset, kHash),
                         "physics mesh artifact contains an out-of-range vertex index");
}

TEST(PhysicsMeshArtifact, Recognition) {
    const Cube cube;
    auto bytes = encode_physics_mesh_artifact(kAsset, kHash, metadata_for(8, 12), cube.vertices, cube.indices);
    // The marker and the version fill 8 bytes, so 7 are too few whatever they hold.
    EXPECT_FALSE(is_physics_mesh_artifact(std::span(bytes).first(7)));
    bytes[40] ^= std::byte{0xff};  // a damaged body is still recognised
    EXPECT_TRUE(is_physics_mesh_artifact(bytes));
    // Recognition covers the version too: with the marker intact, version 1 is still turned away.
    bytes[4] = std::byte{1};
    EXPECT_FALSE(is_physics_mesh_artifact(bytes));
}

TEST(PhysicsMeshArtifact, SurvivesTruncationAndFlips) {
    // Two triangles sharing an edge keep the swept artifact down to 160 bytes.
    const std::vector<std::array<float, 3>> vertices = {{0, 0, 0}, {1, 0, 0}, {0, 1, 0}, {1, 1, 0}};
    const std::vector<std::uint32_t> indices = {0, 1, 2, 2, 1, 3};
    // Decoding asks for id 42 and hash 7, so damage to either stored value can surface as a
    // mismatch, and cut input as kBinaryReadOverrun. A changed coordinate has no message of its
    // own in the list.
    test::sweep_truncations_and_flips(
        encode_physics_mesh_artifact(kAsset, kHash, metadata_for(4, 2), vertices, indices),
        [](std::span<const std::byte> b) { (void)decode_physics_mesh_artifact(b, kAsset, kHash); },
        {kBinaryReadOverrun, "unsupported physics mesh artifact", "physics mesh artifact metadata is invalid",
         "physics mesh artifact vertex count does not match metadata",
         "physics mesh artifact index count does not match metadata",
         "physics mesh artifact contains an out-of-range vertex index", "physics mesh artifact payload is incomplete",
         "physics mesh artifact belongs to a different logical asset",
         "physics mesh artifact source content hash does not match"});
}

}  // namespace
}  // namespace tovel
