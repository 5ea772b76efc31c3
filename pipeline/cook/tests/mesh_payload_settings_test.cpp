/*
 * Tests the step that takes an encoded mesh and an asset and returns the mesh with the asset's
 * material bindings and double-sided flag applied. Most tests build a small flat geometry and send
 * it through settle, which encodes it, applies the settings and decodes the result, so they
 * compare values that have been through the encoder. The last test works on the payload directly,
 * because it expects an exception.
 */
#include "pipeline/cook/mesh_payload_settings.hpp"

#include "engine/core/mesh/mesh_geometry_payload.hpp"
#include "pipeline/cook/tests/cook_test_support.hpp"

#include <gtest/gtest.h>

namespace tovel {
namespace {

// Lies in the y = 0 plane with its normal up, so a back copy is easy to recognise by its normal of
// -1 in y.
MeshVertex vertex(float x, float z) {
    MeshVertex v;
    v.position = {x, 0, z};
    v.normal = {0, 1, 0};
    v.tangent = {1, 0, 0, 1};
    return v;
}

MeshGeometry triangle_geometry() {
    MeshGeometry g;
    g.vertices = {vertex(0, 0), vertex(0, 1), vertex(1, 0)};
    g.indices = {0, 1, 2};
    g.bounds_center = {0.5f, 0, 0.5f};
    g.bounds_dimensions = {1, 0.001f, 1};
    return g;
}

MeshGeometry settle(const MeshGeometry& g, const SourceAsset& asset) {
    return decode_mesh_geometry_payload(mesh_payload_with_asset_settings(encode_mesh_geometry_payload(g, true), asset));
}

// Three bytes that do not decode come back unchanged when there is nothing to apply, and the same
// bytes throw once a setting forces a decode. An empty payload stays empty even with a setting.
TEST(MeshPayloadSettings, AssetWithoutSettingsGetsItsBytesBackUndecoded) {
    const std::vector<std::byte> not_a_mesh{std::byte{1}, std::byte{2}, std::byte{3}};
    EXPECT_EQ(mesh_payload_with_asset_settings(not_a_mesh, SourceAsset{}), not_a_mesh);
    SourceAsset double_sided;
    double_sided.double_sided = true;
    EXPECT_TRUE(mesh_payload_with_asset_settings({}, double_sided).empty());
    EXPECT_THROW((void)mesh_payload_with_asset_settings(not_a_mesh, double_sided), std::runtime_error);
}

TEST(MeshPayloadSettings, BindingsOverwriteOnlyTheSlotsTheyName) {
    MeshGeometry g = triangle_geometry();
    g.material_slots = {{"A", make_stable_asset_id("/old/a"), "/old/a"},
                        {"B", make_stable_asset_id("/old/b"), "/old/b"},
                        {"C", make_stable_asset_id("/old/c"), "/old/c"}};
    SourceAsset asset;
    // Two entries for three slots: a path replaces the binding, an empty string clears it, and the
    // third slot has no entry and keeps what the payload says.
    asset.material_slots = {"/World/Looks/Oak", ""};
    const auto settled = settle(g, asset);
    ASSERT_EQ(settled.material_slots.size(), 3u);
    EXPECT_EQ(settled.material_slots[0].material_path, "/World/Looks/Oak");
    EXPECT_EQ(settled.material_slots[0].material_id, make_stable_asset_id("/World/Looks/Oak"));
    EXPECT_EQ(settled.material_slots[1].material_path, "");
    EXPECT_EQ(settled.material_slots[1].material_id, StableAssetId{});
    EXPECT_EQ(settled.material_slots[2], g.material_slots[2]);
}

TEST(MeshPayloadSettings, DoubleSidedIndexedTriangle) {
    SourceAsset asset;
    asset.double_sided = true;
    const auto settled = settle(triangle_geometry(), asset);
    ASSERT_EQ(settled.vertices.size(), 6u);
    // The back copies are vertices 3 to 5. The back triangle is 0, 1, 2 moved up by 3 and
    // reversed, which turns its winding round.
    EXPECT_EQ(settled.indices, (std::vector<std::uint32_t>{0, 1, 2, 5, 4, 3}));
    for (int i = 3; i < 6; ++i) {
        EXPECT_NEAR(settled.vertices[i].normal[1], -1.0f, 1e-3);
        // The tangent's w is flipped along with the normal, so the back copy has a consistent
        // tangent frame of its own.
        EXPECT_EQ(settled.vertices[i].tangent[3], -1.0f);
        EXPECT_EQ(settled.vertices[i].position, settled.vertices[i - 3].position);
    }
    EXPECT_EQ(settled.bounds_center, triangle_geometry().bounds_center);
    EXPECT_EQ(settled.bounds_dimensions, triangle_geometry().bounds_dimensions);
    // Front and back share every edge by position but face away from each other.
    EXPECT_EQ(settled.surface_topology.adjacency.size(), 2u);
}

// Each submesh must stay one continuous range, so its back triangles go directly behind its front
// ones and the second submesh moves from 3 to 6.
TEST(MeshPayloadSettings, DoubleSidedSubmeshesKeepFrontThenBackPerSubmesh) {
    MeshGeometry g = triangle_geometry();
    g.vertices.push_back(vertex(1, 1));
    g.indices = {0, 1, 2, 2, 1, 3};
    g.material_slots = {{"A", {}, ""}, {"B", {}, ""}};
    g.submeshes = {{0, 3, 0}, {3, 3, 1}};
    SourceAsset asset;
    asset.double_sided = true;
    const auto settled = settle(g, asset);
    EXPECT_EQ(settled.submeshes, (std::vector<MeshSubmesh>{{0, 6, 0}, {6, 6, 1}}));
    // There are four vertices, so back copies start at 4. The triangle 2, 1, 3 reversed is 3, 1,
    // 2, and plus 4 that is 7, 5, 6.
    EXPECT_EQ(settled.indices, (std::vector<std::uint32_t>{0, 1, 2, 6, 5, 4, 2, 1, 3, 7, 5, 6}));
}

TEST(MeshPayloadSettings, DoubleSidedUnindexedLeavesAnIncompleteTripleAlone) {
    MeshGeometry g;
    // Seven different positions: two whole triangles and one vertex left over.
    for (int i = 0; i < 7; ++i) g.vertices.push_back(vertex(static_cast<float>(i % 3), static_cast<float>(i / 3)));
    g.bounds_dimensions = {2, 0.001f, 2};
    g.bounds_center = {1, 0, 1};
    SourceAsset asset;
    asset.double_sided = true;
    const auto settled = settle(g, asset);
    // 7 + 6 = 13: only the two whole triples get back copies.
    ASSERT_EQ(settled.vertices.size(), 13u);
    EXPECT_TRUE(settled.indices.empty());
    // Positions pass the encoder's quantisation, so back copies are compared with their fronts.
    EXPECT_EQ(settled.vertices[7].position, settled.vertices[2].position);
    EXPECT_EQ(settled.vertices[9].position, settled.vertices[0].position);
    EXPECT_EQ(settled.vertices[10].position, settled.vertices[5].position);
}

TEST(MeshPayloadSettings, OverlappingSubmeshesCannotDoubleIntoMoreThanTheBudget) {
    // Submeshes may share index ranges, and each one gets its own front and
    // back copy, so a small payload can ask for far more indices than it holds.
    MeshGeometry g = triangle_geometry();
    g.indices.clear();
    // 262144 triangles give 786432 indices, or 1572864 once doubled. They all use the same three
    // vertices, so it is the index count that passes the budget, not the vertex count.
    for (int t = 0; t < (1 << 18); ++t) g.indices.insert(g.indices.end(), {0, 1, 2});
    g.material_slots = {{"A", {}, ""}};
    const auto whole = static_cast<std::uint32_t>(g.indices.size());
    // 64 copies of the doubled list fill the budget exactly; one more is too many.
    g.submeshes.assign(65, MeshSubmesh{0, whole, 0});
    SourceAsset asset;
    asset.double_sided = true;
    const auto payload = encode_mesh_geometry_payload(g, true);
    // The message is compared as well, so a runtime_error from decoding the payload would not pass
    // for the budget check.
    try {
        (void)mesh_payload_with_asset_settings(payload, asset);
        FAIL() << "a doubled mesh past the budget was built";
    } catch (const std::runtime_error& e) {
        EXPECT_STREQ(e.what(), "double-sided mesh is too large to cook");
    }
}

}  // namespace
}  // namespace tovel
