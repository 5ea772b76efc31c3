#include "tools/usd_inspector/inspector/tests/inspector_run_support.hpp"
#include "tools/usd_inspector/summary/inspection_summary.hpp"

#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include <fstream>
#include <map>
#include <set>
#include <sstream>

namespace tovel {
namespace {

using nlohmann::json;
using testing_support::fresh_folder;
using testing_support::run_inspector;

// The bundled sample, copied into `folder` so that the run's cache never
// lands in the source tree; returns the copy's path.
std::filesystem::path copy_sample(const std::string& folder) {
    const auto copy = fresh_folder(folder) / "Garden.tovelproject";
    std::filesystem::copy(std::filesystem::path(TOVEL_SAMPLES_DIR) / "Garden.tovelproject", copy,
                          std::filesystem::copy_options::recursive);
    return copy;
}

// Inspected from inside its own folder as the README runs it.
TEST(SampleProjectTest, TheBundledSampleReportsItsLayersAndPrims) {
    const auto copy = copy_sample("sample");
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

    std::map<std::string, json> assets;
    for (const json& asset : report["assets"]) assets[asset["kind"]] = asset;
    ASSERT_TRUE(assets.contains("script"));
    EXPECT_EQ(assets["script"]["scriptProperties"][0]["name"], "speed");
    EXPECT_EQ(assets["script"]["scriptProperties"][0]["value"], "45");
    ASSERT_TRUE(assets.contains("material"));
    EXPECT_EQ(assets["material"]["baseColorTexture"], (copy / "Textures" / "checker.png").string());
    ASSERT_TRUE(assets.contains("mesh"));
    EXPECT_EQ(assets["mesh"]["path"], "/World/Ground");
    EXPECT_EQ(assets["mesh"]["boundsDimensions"], (json{8, 0.001, 8}));
    ASSERT_EQ(assets["mesh"]["materialSlots"].size(), 1u);
    EXPECT_EQ(assets["mesh"]["materialSlots"][0]["material"], "/World/Looks/Checker");
    // A second run is served from the cook cache: the mesh record is the same.
    const auto again = run_inspector({copy.string()}, copy);
    ASSERT_EQ(again.status, 0);
    const json again_report = json::parse(again.out);
    for (const json& asset : again_report["assets"]) {
        if (asset["kind"] == "mesh") {
            EXPECT_EQ(asset, assets["mesh"]);
        }
    }

    std::map<std::string, std::vector<std::string>> component_types;
    for (const json& prim : report["prims"]) {
        for (const json& component : prim["components"]) component_types[prim["path"]].push_back(component["label"]);
    }
    using Types = std::vector<std::string>;
    EXPECT_EQ(component_types["/World/Crate"], (Types{"Transform", "RenderShape"}));
    EXPECT_EQ(component_types["/World/Ground"], (Types{"Transform", "MeshAsset", "MaterialBinding"}));
    EXPECT_EQ(component_types["/World/Spinner"], (Types{"RenderShape", "Script: scripts.Spin", "Transform"}));
    EXPECT_EQ(component_types["/World/Sun"], (Types{"Transform", "Light"}));
    EXPECT_EQ(component_types["/World/MainCamera"], (Types{"Transform", "Camera"}));
}

// A tint on the ground's checker texture (its scale, as the editor writes a
// colour set on the textured material) is the material's base colour in the
// report the editor's inspector reads; the texture stays.
TEST(SampleProjectTest, ATintOnTheGroundsTextureIsItsMaterialsBaseColour) {
    const auto copy = copy_sample("tint");
    const std::filesystem::path lighting = copy / "Scenes" / "Lighting.usda";
    std::string text;
    {
        std::ifstream in(lighting, std::ios::binary);
        std::ostringstream read;
        read << in.rdbuf();
        text = read.str();
    }
    const std::string world = "over \"World\"\n{\n";
    const std::size_t at = text.find(world);
    ASSERT_NE(at, std::string::npos) << text;
    text.insert(at + world.size(), "    over \"Looks\"\n    {\n        over \"Checker\"\n        {\n"
                                   "            over \"Texture\"\n            {\n"
                                   "                float4 inputs:scale = (1, 0.125, 0.125, 1)\n"
                                   "            }\n        }\n    }\n");
    std::ofstream(lighting, std::ios::binary | std::ios::trunc) << text;
    const auto run = run_inspector({copy.string()}, copy);
    ASSERT_EQ(run.status, 0) << run.err << run.out;
    const json report = json::parse(run.out);
    const json* material = nullptr;
    for (const json& asset : report["assets"]) {
        if (asset["kind"] == "material") material = &asset;
    }
    ASSERT_NE(material, nullptr) << run.out;
    EXPECT_EQ((*material)["baseColor"], (json{1, 0.125, 0.125, 1}));
    EXPECT_EQ((*material)["baseColorTexture"], (copy / "Textures" / "checker.png").string());
}

// The summary scripts/run-sample prints is tested on a recorded record of
// this sample. Here it reads a live one: the same summary, or the record's
// shape or the sample changed and the recording is stale.
TEST(SampleProjectTest, TheLiveRecordSummarizesAsTheRecordedOne) {
    const auto copy = copy_sample("summary");
    const auto run = run_inspector({copy.string()}, copy);
    ASSERT_EQ(run.status, 0) << run.err << run.out;
    std::ifstream in(std::filesystem::path(TOVEL_INSPECTION_FIXTURES) / "garden-inspection.json", std::ios::binary);
    std::ostringstream recorded;
    recorded << in.rdbuf();
    EXPECT_EQ(summarize_inspection(run.out, copy),
              summarize_inspection(recorded.str(), "/checkout/samples/Garden.tovelproject"));
}

}  // namespace
}  // namespace tovel
