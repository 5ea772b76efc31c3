/*
 * Checks how store URIs are recognised, looked up and turned into source assets, and what the
 * payloads of those assets decode to. The material and mesh tests go the whole way from URI to
 * decoded payload, so they depend on the payload decoders as well as on the catalog.
 */
#include "pipeline/catalog/store_catalog.hpp"

#include "engine/core/mesh/mesh_geometry_payload.hpp"

#include <gtest/gtest.h>

namespace tovel {
namespace {

TEST(StoreCatalogTest, UrisMatchExactlyAndOnlyMaterialsAndMeshesBecomeAssets) {
    EXPECT_TRUE(is_store_uri("tovel-store://"));
    EXPECT_FALSE(is_store_uri("tovel-store:/"));
    EXPECT_FALSE(is_store_uri("TOVEL-STORE://x"));
    EXPECT_EQ(store_catalog().size(), 21u);
    // A trailing slash or a capital letter is enough to miss an item.
    EXPECT_FALSE(store_catalog_item("tovel-store://mesh/beveled-crate/"));
    EXPECT_FALSE(store_catalog_item("tovel-store://Mesh/beveled-crate"));
    // Textures, sounds and scripts give no source asset, and neither does an unknown name.
    for (const char* uri : {"tovel-store://texture/neon-trim", "tovel-store://audio/soft-impact",
                            "tovel-store://script/FpsController", "tovel-store://nothing"}) {
        EXPECT_FALSE(store_source_asset(uri)) << uri;
    }
    const auto moss = store_source_asset("tovel-store://material/moss-ceramic");
    ASSERT_TRUE(moss);
    EXPECT_EQ(moss->kind, AssetKind::material);
    const Material material = decode_material_payload(moss->payload);
    EXPECT_EQ(material.shader_model, "lit");
    EXPECT_EQ(material.name, "tovel-store://material/moss-ceramic");
    EXPECT_FLOAT_EQ(material.roughness, 0.72f);
}

TEST(StoreCatalogTest, MeshItemsAreBoxesOfTheirSize) {
    const auto crate = store_source_asset("tovel-store://mesh/beveled-crate");
    ASSERT_TRUE(crate);
    EXPECT_EQ(crate->kind, AssetKind::mesh);
    EXPECT_EQ(crate->id, make_stable_asset_id("tovel-store://mesh/beveled-crate"));
    const MeshGeometry box = decode_mesh_geometry_payload(crate->payload);
    // Six faces with four corners of their own give 24 vertices, and two triangles a face give 36
    // indices. Corners are not shared between faces, because each face needs its own normal.
    ASSERT_EQ(box.vertices.size(), 24u);
    EXPECT_EQ(box.indices.size(), 36u);
    // Starting from zero finds the true ends because the box spans the origin; the width checked
    // is 0.82.
    float low = 0;
    float high = 0;
    for (const MeshVertex& v : box.vertices) {
        low = std::min(low, v.position[0]);
        high = std::max(high, v.position[0]);
    }
    EXPECT_FLOAT_EQ(low, -0.41f);
    EXPECT_FLOAT_EQ(high, 0.41f);
    // Each face winds counter-clockwise seen from outside: the cross product
    // of its first two edges points along its normal.
    const MeshGeometry raw = make_store_box_geometry({2, 2, 2});
    // Vertices come in runs of four per face, so face 2 starts at vertex 8.
    for (std::size_t face = 0; face < 6; ++face) {
        const auto& a = raw.vertices[face * 4].position;
        const auto& b = raw.vertices[face * 4 + 1].position;
        const auto& c = raw.vertices[face * 4 + 2].position;
        const std::array<float, 3> u{b[0] - a[0], b[1] - a[1], b[2] - a[2]};
        const std::array<float, 3> w{c[0] - a[0], c[1] - a[1], c[2] - a[2]};
        const std::array<float, 3> n{u[1] * w[2] - u[2] * w[1], u[2] * w[0] - u[0] * w[2], u[0] * w[1] - u[1] * w[0]};
        const auto& normal = raw.vertices[face * 4].normal;
        EXPECT_GT(n[0] * normal[0] + n[1] * normal[1] + n[2] * normal[2], 0.0f) << face;
    }
}

}  // namespace
}  // namespace tovel
