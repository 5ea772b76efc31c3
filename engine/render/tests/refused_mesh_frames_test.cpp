// A mesh whose load the server refuses (its representation answered 404):
// the renderer gives the mesh up for that content and stops showing it as
// loading. Its proxy shell stands still and the viewport asks for no more
// frames, so a picture holding a refused mesh settles instead of pulsing on.

#include "engine/assets/mesh_cache.hpp"
#include "engine/assets/mesh_requests.hpp"
#include "engine/core/scene/cooked_scene_payloads.hpp"
#include "engine/interaction/free_camera.hpp"
#include "engine/render/state/runtime_app_state.hpp"
#include "engine/render/tests/render_gpu_fixture.hpp"
#include "engine/world/tests/world_test_support.hpp"

#include <mutex>
#include <string>
#include <vector>

namespace tovel::runtime::test {
namespace {

constexpr std::uint64_t kBox = 30;
constexpr std::uint64_t kMesh = 40;
constexpr std::uint64_t kMeshHash = 400;

// One entity drawing mesh 40, whose record carries its facts only: its
// bytes are the server's to give.
CookedSceneSnapshot scene_with_a_remote_mesh() {
    CookedSceneSnapshot snapshot;
    snapshot.revision = 1;
    MeshAsset mesh;
    mesh.asset_id = StableAssetId{kMesh};
    mesh.asset_path = "tovel-store://mesh/tall-marker";
    mesh.proxy_dimensions = {1.0f, 1.0f, 1.0f};
    snapshot.entities.push_back(tovel::test::cooked(
        kBox,
        {tovel::test::record_of(tovel::test::transform_at(0, 0, 0)),
         ComponentRecord{component_type_id_of<MeshAsset>(), encode_mesh_asset_payload(mesh)}},
        std::nullopt, "/World/Preview"));
    CookedAssetBlob record;
    record.asset_id = StableAssetId{kMesh};
    record.kind = AssetKind::mesh;
    record.content_hash = kMeshHash;
    record.uncompressed_size = 1000;
    record.dependency_generation_complete = true;
    snapshot.assets.push_back(record);
    return snapshot;
}

class RefusedMeshFrames : public RenderGpuTest {
protected:
    void SetUp() override {
        RenderGpuTest::SetUp();
        VarevRendererConfig config;
        config.tool_mode = true;
        config.simulation_playing = false;
        config.fetch_cooked_mesh = [this](std::uint64_t id, std::uint64_t hash, const std::string&) {
            std::lock_guard lock(mutex_);
            asked_.emplace_back(id, hash);
        };
        start_renderer(config);
        varev_renderer_set_free_camera({{0.0f, 0.0f, 0.0f}, 0.0f, 0.0f, 4.0f});
        ASSERT_TRUE(load(scene_with_a_remote_mesh()));
    }
    void TearDown() override {
        stop_renderer();
        renderer_state().tool_mode = false;
        RenderGpuTest::TearDown();
    }

    std::vector<std::pair<std::uint64_t, std::uint64_t>> asked() {
        std::lock_guard lock(mutex_);
        return asked_;
    }
    bool mesh_pending() {
        std::lock_guard lock(renderer_state().mutex);
        for (const RenderItem& item : renderer_state().render_items) {
            if (item.mesh_asset_id.value == kMesh) return item.mesh_pending;
        }
        return false;
    }

    std::mutex mutex_;
    std::vector<std::pair<std::uint64_t, std::uint64_t>> asked_;
};

TEST_F(RefusedMeshFrames, ARefusedMeshStopsShowingAsLoadingAndThePictureSettles) {
    for (int frame = 0; frame < 20 && asked().empty(); ++frame) draw_frame();
    ASSERT_EQ(asked().size(), 1u) << "the mesh is asked for";
    EXPECT_EQ(asked()[0], std::make_pair(kMesh, kMeshHash));
    EXPECT_TRUE(mesh_pending());

    // The host's answer to a refusal: no bytes.
    varev_renderer_complete_mesh_fetch(std::to_string(kMesh).c_str(), std::to_string(kMeshHash).c_str(), nullptr, 0);
    for (int frame = 0; frame < 20 && varev_renderer_frame_due(); ++frame) draw_frame(0.25f);
    EXPECT_FALSE(varev_renderer_frame_due()) << "a refused mesh keeps the viewport drawing";
    EXPECT_FALSE(mesh_pending());
    {
        std::lock_guard lock(renderer_state().mutex);
        EXPECT_EQ(mesh_residency().unavailable_mesh_assets[StableAssetId{kMesh}], kMeshHash);
    }

    // Frames a quarter of a second apart show the same shell.
    draw_frame(0.25f);
    const std::vector<std::uint8_t> first = read_frame("-first");
    draw_frame(0.25f);
    const std::vector<std::uint8_t> second = read_frame("-second");
    EXPECT_TRUE(first == second) << "the refused mesh's shell still pulses";
    EXPECT_EQ(asked().size(), 1u) << "refused content is not asked for again";
}

}  // namespace
}  // namespace tovel::runtime::test
