/*
 * Checks the path from render items to a ray tracing backend. surface_gi_scene_for_items builds a
 * scene of geometries and instances, GpuScene compares each scene with what it holds and returns
 * the difference, and SurfaceGi passes that on when its mode is on. A recording backend stands in
 * for a real one and writes down what it receives, so the tests can count deltas and releases.
 */
#include "engine/core/mesh/mesh_geometry.hpp"
#include "engine/render/gi/surface_gi.hpp"
#include "engine/render/gi/surface_gi_scene.hpp"

#include <gtest/gtest.h>

#include <limits>

namespace tovel::render {
namespace {

// Kept outside the backend because SurfaceGi takes ownership of that. It must be declared before
// the SurfaceGi that uses it, so that it is destroyed later and the backend's reference stays
// valid.
struct Recorded {
    std::vector<GpuSceneDelta> deltas;
    int releases = 0;
    int frames = 0;
};

class RecordingBackend final : public RayTracingBackend {
public:
    explicit RecordingBackend(Recorded& out) : out_(out) {}
    NativeRayTracingApi api() const override { return NativeRayTracingApi::metalrt; }
    // Reports itself available so that SurfaceGi syncs scenes and opens frames; the null backend
    // test shows what happens otherwise.
    bool available() const override { return true; }
    void sync_scene(const GpuSceneDelta& delta) override { out_.deltas.push_back(delta); }
    void begin_frame(const RayTracingFrameContext&) override { ++out_.frames; }
    void end_frame() override {}
    void release_scene() override { ++out_.releases; }
    RayTracingStats stats() const override { return {true, false, 0, 0, 0, 0}; }

private:
    Recorded& out_;
};

// Two entities refer to geometry 7, so a first update should carry the geometry once and the
// instances twice.
RenderScene two_instances_of_one_mesh(const std::shared_ptr<const MeshGeometry>& mesh) {
    RenderScene scene;
    scene.scene_revision = 4;
    scene.geometries.push_back({7, 70, mesh, false});
    RenderInstance a;
    a.entity_id = 1;
    a.geometry_id = 7;
    a.transform[15] = 1.0f;
    RenderInstance b = a;
    b.entity_id = 2;
    scene.instances = {a, b};
    return scene;
}

TEST(GpuScene, SendsOnlyWhatChangedAndRemovesWhatLeft) {
    const auto mesh = std::make_shared<const MeshGeometry>();
    GpuScene gpu;
    RenderScene scene = two_instances_of_one_mesh(mesh);
    GpuSceneDelta first = gpu.update(scene);
    EXPECT_EQ(first.geometry_updates.size(), 1u);
    EXPECT_EQ(first.instance_updates.size(), 2u);
    // The same scene again yields an empty delta, since update remembers what it sent before.
    EXPECT_TRUE(gpu.update(scene).empty());

    scene.instances[1].transform[12] = 3.0f;
    const GpuSceneDelta moved = gpu.update(scene);
    EXPECT_TRUE(moved.geometry_updates.empty());
    ASSERT_EQ(moved.instance_updates.size(), 1u);
    EXPECT_EQ(moved.instance_updates[0].instance.entity_id, 2u);

    // NaN is unequal even to itself, so this instance looks changed on each update and is sent
    // again although nothing moved.
    scene.instances[0].transform[0] = std::numeric_limits<float>::quiet_NaN();
    EXPECT_EQ(gpu.update(scene).instance_updates.size(), 1u);
    EXPECT_EQ(gpu.update(scene).instance_updates.size(), 1u) << "NaN never compares equal";

    scene.instances.pop_back();
    scene.geometries.push_back({0, 1, mesh, false});  // ignored: no id
    scene.geometries.push_back({9, 1, nullptr, false}); // ignored: no mesh data
    // Entity 1 still holds the NaN and is resent in this delta as well, so the list is not just
    // the removal. The checks look at the last entry because removals follow updates.
    const GpuSceneDelta removed = gpu.update(scene);
    ASSERT_FALSE(removed.instance_updates.empty());
    EXPECT_TRUE(removed.instance_updates.back().removed);
    EXPECT_EQ(removed.instance_updates.back().instance.entity_id, 2u);
    // Neither extra geometry was taken in: one has id 0, the other no mesh.
    EXPECT_EQ(gpu.geometry_count(), 1u);
}

TEST(SurfaceGi, ModeOffReleasesAndResendsEverythingWhenTurnedOnAgain) {
    Recorded recorded;
    SurfaceGi gi(std::make_unique<RecordingBackend>(recorded));
    const auto mesh = std::make_shared<const MeshGeometry>();
    const RenderScene scene = two_instances_of_one_mesh(mesh);
    gi.sync_scene(scene);
    EXPECT_TRUE(recorded.deltas.empty()) << "mode off syncs nothing";
    gi.set_mode(GlobalIlluminationMode::medium);
    gi.sync_scene(scene);
    // The second sync finds nothing changed, and an empty delta is not passed to the backend, so
    // one is recorded.
    gi.sync_scene(scene);
    EXPECT_EQ(recorded.deltas.size(), 1u);
    gi.begin_frame({1, 4});
    EXPECT_TRUE(gi.frame_open());
    // Turning the mode off also closes the frame still open and makes the backend drop its scene.
    gi.set_mode(GlobalIlluminationMode::off);
    EXPECT_FALSE(gi.frame_open());
    EXPECT_EQ(recorded.releases, 1);
    gi.set_mode(GlobalIlluminationMode::medium);
    gi.sync_scene(scene);
    ASSERT_EQ(recorded.deltas.size(), 2u);
    // The scene is the same as before, but the release also cleared what had been remembered as
    // sent. If it did not, this delta would be empty and the backend would be left without a
    // scene.
    EXPECT_EQ(recorded.deltas[1].instance_updates.size(), 2u);
    EXPECT_EQ(gi.budget().primary_rays, 131072u);
}

TEST(SurfaceGi, NullBackendReportsNothingAvailable) {
    SurfaceGi gi;
    gi.set_mode(GlobalIlluminationMode::high);
    gi.begin_frame({1, 1});
    EXPECT_FALSE(gi.frame_open());
    // The mode reported is the requested one, so it reads high even though no provider is
    // available and nothing is active.
    EXPECT_EQ(gi.diagnostics_json(),
              "{\"mode\":\"high\",\"providerApi\":\"none\",\"providerAvailable\":false,\"active\":false,"
              "\"retainedGeometries\":0,\"retainedInstances\":0,\"residentBytes\":0,\"encodedCommands\":0,"
              "\"primaryRays\":0,\"secondaryRays\":0}");
    // A value outside the enum is named off and does not fail.
    EXPECT_STREQ(global_illumination_mode_name(static_cast<GlobalIlluminationMode>(9)), "off");
    EXPECT_EQ(surface_gi_budget(GlobalIlluminationMode::off).bytes, 0u);
    EXPECT_EQ(surface_gi_budget(GlobalIlluminationMode::automatic).bytes, 100663296u);
}

} // namespace
} // namespace tovel::render

namespace tovel::runtime {
namespace {

TEST(SurfaceGiScene, SharesOneGeometryPerMeshAndSkipsItemsWithoutEntityOrMesh) {
    const auto mesh = std::make_shared<MeshGeometry>();
    // The entity number doubles as the x position, so a transform can be traced back to its item.
    const auto item = [&](std::uint64_t entity, std::uint64_t asset, std::uint64_t hash, bool with_mesh) {
        RenderItem i;
        i.entity_id = StableEntityId{entity};
        i.mesh_asset_id = StableAssetId{asset};
        i.mesh_content_hash = hash;
        if (with_mesh) i.mesh_geometry = mesh;
        i.position = {static_cast<float>(entity), 0, 0};
        return i;
    };
    const std::vector<RenderItem> items = {
        item(1, 40, 7, true), item(2, 40, 7, true), // one geometry, two instances
        item(0, 41, 8, true),                       // no entity
        item(3, 0, 9, true),                        // geometry id from the content hash
        item(4, 0, 0, true),                        // no geometry id
        item(5, 42, 10, false),                     // no CPU mesh data (a primitive or loading)
    };
    // All the items with mesh data share one mesh object, yet two geometries result: they are
    // keyed by asset id, or by content hash when the asset id is 0, and not by pointer.
    const render::RenderScene scene = surface_gi_scene_for_items(items, 12);
    EXPECT_EQ(scene.scene_revision, 12u);
    // Only 40 and 9 remain. Asset 41 is absent as well, because an item without an entity adds
    // neither an instance nor a geometry.
    ASSERT_EQ(scene.geometries.size(), 2u);
    EXPECT_EQ(scene.geometries[0].geometry_id, 40u);
    EXPECT_EQ(scene.geometries[1].geometry_id, 9u);
    ASSERT_EQ(scene.instances.size(), 3u);
    EXPECT_EQ(scene.instances[1].entity_id, 2u);
    EXPECT_EQ(scene.instances[1].geometry_id, 40u);
    EXPECT_EQ(scene.instances[1].transform[12], 2.0f); // translation column
}

} // namespace
} // namespace tovel::runtime
