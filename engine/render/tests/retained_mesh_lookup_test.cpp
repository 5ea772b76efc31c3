#include "engine/assets/mesh_cache.hpp"
#include "engine/render/geometry/retained_mesh_draws.hpp"

#include <gtest/gtest.h>

#include <string>

namespace tovel::runtime {
namespace {

// Uploaded buffers and the mesh cache are process-wide; each test starts and
// ends with both empty.
class RetainedMeshLookup : public ::testing::Test {
protected:
    RetainedMeshLookup() { clear(); }
    ~RetainedMeshLookup() override { clear(); }
    static void clear() {
        retained_mesh_buffers().clear();
        mesh_residency().mesh_cache.clear();
    }
    static void upload(const RetainedMeshKey& key, std::uint64_t content_hash) {
        RetainedMeshBuffer& buffer = retained_mesh_buffers()[key];
        buffer.content_hash = content_hash;
        buffer.vertex_buffer.id = 1;
        buffer.vertex_count = 3;
    }
    static void cache(std::uint64_t asset, std::uint64_t content_hash, std::string representation) {
        MeshCacheEntry& entry = mesh_residency().mesh_cache[StableAssetId{asset}];
        entry.content_hash = content_hash;
        entry.representation_identity = std::move(representation);
        entry.uploaded = true;
    }
    static RenderItem drawn(std::uint64_t asset, std::uint64_t content_hash) {
        RenderItem item;
        item.mesh_asset_id = StableAssetId{asset};
        item.mesh_content_hash = content_hash;
        item.mesh_geometry_ready = true;
        return item;
    }
};

// A mesh decoded from a fetched representation lives under that
// representation's key, shared by every content decoded from it; one
// decoded from its own payload lives under its content hash.
TEST_F(RetainedMeshLookup, ADrawnItemFindsTheBufferItsMeshWasUploadedTo) {
    upload(make_retained_mesh_key(0, 0, "representation"), 0x900);
    upload(make_retained_mesh_key(11, 0xB00, ""), 0xB00);
    cache(9, 0x900, "representation");  // uploaded it
    cache(10, 0xA00, "representation"); // another content of the same representation
    cache(11, 0xB00, "");
    const RetainedMeshBuffer* shared = &retained_mesh_buffers().at(make_retained_mesh_key(0, 0, "representation"));
    EXPECT_EQ(retained_mesh_buffer_for_item(drawn(9, 0x900)), shared);
    EXPECT_EQ(retained_mesh_buffer_for_item(drawn(10, 0xA00)), shared);
    EXPECT_EQ(retained_mesh_buffer_for_item(drawn(11, 0xB00)),
              &retained_mesh_buffers().at(make_retained_mesh_key(0, 0xB00, "")));
    EXPECT_EQ(retained_mesh_buffer_for_item(drawn(12, 0xC00)), nullptr);
}

} // namespace
} // namespace tovel::runtime
