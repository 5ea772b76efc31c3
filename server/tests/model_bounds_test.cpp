// How the listing measures a layer while the served scenes' layers of the
// same files are edited and reloaded on other threads.

#include "libs/usd/sdf/layer.hpp"
#include "libs/usd/tests/temp_dir.hpp"
#include "libs/usd/usd/stage.hpp"
#include "server/model_bounds.hpp"

#include <gtest/gtest.h>

#include <atomic>
#include <string>
#include <thread>

namespace tovel::server {
namespace {

constexpr const char* kCrate = R"(#usda 1.0
(
    defaultPrim = "Crate"
)

def Xform "Crate"
{
    def Mesh "Body"
    {
        float3[] extent = [(-1, -1, -1), (1, 2, 3)]
    }
}
)";

const usd::VtArray<usd::GfVec3f> kGrownExtent{usd::GfVec3f(-5, -5, -5), usd::GfVec3f(5, 5, 5)};

void expect_on_disk_bounds(const std::optional<ModelBounds>& bounds) {
    ASSERT_TRUE(bounds.has_value());
    EXPECT_EQ(bounds->dimensions, (std::array<double, 3>{2, 3, 4}));
    EXPECT_EQ(bounds->center, (std::array<double, 3>{0, 0.5, 1}));
}

TEST(ModelBounds, TheFileIsMeasuredNotTheServedLayerOfIt) {
    usd::test::TempDir folder;
    const std::string file = folder.write("Crate.usda", kCrate);
    // A served scene holds the layer with an edit not yet saved.
    const usd::UsdStageRefPtr served = usd::UsdStage::Open(file);
    ASSERT_TRUE(served);
    ASSERT_TRUE(served->GetAttributeAtPath(usd::SdfPath("/Crate/Body.extent")).Set(kGrownExtent));

    expect_on_disk_bounds(measure_model_bounds(file));

    // The served layer is the one it was, edit and all.
    const usd::SdfLayerRefPtr held = usd::SdfLayer::Find(file);
    ASSERT_EQ(held, served->GetRootLayer());
    EXPECT_TRUE(held->IsDirty());
    usd::VtArray<usd::GfVec3f> extent;
    ASSERT_TRUE(served->GetAttributeAtPath(usd::SdfPath("/Crate/Body.extent")).Get(&extent));
    EXPECT_EQ(extent, kGrownExtent);
}

TEST(ModelBounds, MeasuringWhileTheServedLayerIsReloadedReadsWholeLayers) {
    usd::test::TempDir folder;
    const std::string file = folder.write("Crate.usda", kCrate);
    const usd::UsdStageRefPtr served = usd::UsdStage::Open(file);
    ASSERT_TRUE(served);
    const usd::SdfLayerHandle held = served->GetRootLayer();
    constexpr int kRounds = 2000;
    std::atomic<bool> measuring{false};
    std::thread reloads([&] {
        while (!measuring.load()) std::this_thread::yield();
        for (int round = 0; round < kRounds; ++round) usd::SdfLayer::ReloadLayers({held}, true);
    });
    measuring.store(true);
    for (int round = 0; round < kRounds; ++round) expect_on_disk_bounds(measure_model_bounds(file));
    reloads.join();
}

}  // namespace
}  // namespace tovel::server
