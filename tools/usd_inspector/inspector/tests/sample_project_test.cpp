#include "tools/usd_inspector/inspector/tests/inspector_run_support.hpp"

#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include <set>

namespace tovel {
namespace {

using nlohmann::json;
using testing_support::fresh_folder;
using testing_support::run_inspector;

// The bundled sample, copied so that the run's cache never lands in the
// source tree, inspected from inside its own folder as the README runs it.
TEST(SampleProjectTest, TheBundledSampleReportsItsLayersAndPrims) {
    const auto copy = fresh_folder("sample") / "Garden.tovelproject";
    std::filesystem::copy(std::filesystem::path(TOVEL_SAMPLES_DIR) / "Garden.tovelproject", copy,
                          std::filesystem::copy_options::recursive);
    const auto run = run_inspector({copy.string()}, copy);
    ASSERT_EQ(run.status, 0) << run.err << run.out;
    const json report = json::parse(run.out);
    EXPECT_EQ(report["sceneUri"], (copy / "Scenes" / "Main.usda").string());
    ASSERT_EQ(report["layers"].size(), 2u);
    EXPECT_EQ(report["layers"][1]["name"], "Lighting.usda");
    std::set<std::string> paths;
    for (const json& prim : report["prims"]) paths.insert(prim["path"]);
    for (const char* expected : {"/World/Crate", "/World/Ground", "/World/Spinner", "/World/Sun", "/World/MainCamera",
                                 "/World/Looks/Checker"}) {
        EXPECT_TRUE(paths.contains(expected)) << expected;
    }
    EXPECT_FALSE(paths.contains("/World/TovelAssets/Spin"));
    EXPECT_FALSE(paths.contains("/World/Spinner/TovelComponents"));
}

}  // namespace
}  // namespace tovel
