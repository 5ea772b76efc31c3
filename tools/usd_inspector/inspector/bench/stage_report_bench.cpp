// The report on a scene of 10,000 entity prims (three component prims each,
// one sublayer) against the floor any report pays: opening the same stage
// and visiting every prim, attribute and property stack. The report should
// stay within five times that floor.

#include "tools/usd_inspector/inspector/stage_report.hpp"

#include "libs/usd/usd/stage.hpp"

#include <benchmark/benchmark.h>

#include <filesystem>
#include <fstream>
#include <sstream>
#include <unistd.h>

namespace tovel {
namespace {

// Both benchmarks share this scene: the static's initialiser runs once, on the first call. The
// process id in the folder name keeps two runs at the same time from writing over each other's
// files.
const std::filesystem::path& generated_scene() {
    static const std::filesystem::path scene = [] {
        const auto folder = std::filesystem::temp_directory_path() / ("tovel-report-bench-" + std::to_string(::getpid()));
        std::filesystem::create_directories(folder);
        std::ofstream root(folder / "scene.usda");
        root << "#usda 1.0\n(\n    subLayers = [@edits.usda@]\n)\ndef Xform \"World\"\n{\n";
        std::ofstream edits(folder / "edits.usda");
        edits << "#usda 1.0\nover \"World\"\n{\n";
        // Each pass adds five prims: the entity, its TovelComponents parent and three components.
        // With World that makes 50,001 prims for the walk to visit.
        for (int i = 0; i < 10000; ++i) {
            const std::string name = "E" + std::to_string(i);
            root << "    def Xform \"" << name << "\"\n    {\n        custom bool tovel:entity = true\n"
                 << "        double3 xformOp:translate = (" << i << ", 0, 0)\n"
                 << "        uniform token[] xformOpOrder = [\"xformOp:translate\"]\n"
                 << "        def \"TovelComponents\"\n        {\n"
                 << "            def \"RenderShape\" { custom token tovel:shape = \"sphere\" }\n"
                 << "            def \"RigidBody\" { custom float tovel:mass = 2 }\n"
                 << "            def \"Script\" { custom string tovel:module = \"scripts.M\"\n"
                 << "                custom float tovel:prop:speed = 3 }\n        }\n    }\n";
            // Every tenth entity also gets an opinion in the sublayer, 1,000 in all. The root
            // layer is stronger, so E10 still composes to (10, 0, 0), but its prim stack and its
            // translate stack now hold two specs.
            if (i % 10 == 0) edits << "    over \"" << name << "\" { double3 xformOp:translate = (0, 1, 0) }\n";
        }
        root << "}\n";
        edits << "}\n";
        // The two streams close as the lambda returns, so both files are flushed to disk before a
        // caller can open the path.
        return folder / "scene.usda";
    }();
    return scene;
}

void visit_stage(benchmark::State& state) {
    const std::string path = generated_scene().string();
    for (auto _ : state) {
        // Opening sits inside the timed loop because composing the stage is part of the floor.
        const usd::UsdStageRefPtr stage = usd::UsdStage::Open(path, usd::UsdStage::LoadNone);
        std::size_t visited = 0;
        std::vector<usd::UsdPrim> stack = stage->GetPseudoRoot().GetAllChildren();
        while (!stack.empty()) {
            // Taken by value, since pop_back and the later push_back calls would leave a reference
            // dangling.
            const usd::UsdPrim prim = stack.back();
            stack.pop_back();
            visited += prim.GetPrimStack().size();
            for (const usd::UsdAttribute& attribute : prim.GetAttributes()) {
                usd::VtValue value;
                // The value is thrown away; resolving it is the cost being measured.
                attribute.Get(&value);
                visited += attribute.GetPropertyStack().size();
            }
            for (const usd::UsdPrim& child : prim.GetAllChildren()) stack.push_back(child);
        }
        benchmark::DoNotOptimize(visited);
    }
}

void stage_report(benchmark::State& state) {
    StageReportInput input;
    input.scene_path = generated_scene().string();
    input.no_asset_cook = true;
    for (auto _ : state) {
        // Fresh streams for each pass keep the output of one report from piling onto the next.
        std::ostringstream out;
        std::ostringstream err;
        PhaseTimer timer(false, err);
        benchmark::DoNotOptimize(run_stage_report(input, timer, out, err));
    }
}

// The pass count is fixed at three instead of being left to the library. Writing the scene happens
// before the timed loop, so it does not count.
BENCHMARK(visit_stage)->Unit(benchmark::kMillisecond)->Iterations(3);
BENCHMARK(stage_report)->Unit(benchmark::kMillisecond)->Iterations(3);

}  // namespace
}  // namespace tovel
