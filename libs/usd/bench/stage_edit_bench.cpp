// One attribute edit and the read after it on a stage of 10,000 prims: the
// stage must not recompose for a value edit, nor for the empty overs an edit
// in a fresh layer adds above prims it already composed.
//
//   build/libs/usd/bench/tovel_usd_bench --benchmark_filter=StageEdit

#include <benchmark/benchmark.h>

#include <string>

#include "libs/usd/usd/stage.hpp"

namespace tovel::usd::bench {
namespace {

constexpr int kPrims = 10000;

// A root whose strongest sublayer is empty, over a base of kPrims prims.
struct EditScene {
    SdfLayerRefPtr edit = SdfLayer::CreateAnonymous("edit.usda");
    SdfLayerRefPtr base = SdfLayer::CreateAnonymous("base.usda");
    SdfLayerRefPtr root = SdfLayer::CreateAnonymous("root.usda");
    UsdStageRefPtr stage;

    EditScene() {
        std::string text = "#usda 1.0\ndef Xform \"World\"\n{\n";
        for (int i = 0; i < kPrims; ++i)
            text += "    def Xform \"P" + std::to_string(i) + "\" { double3 translation = (0, 0, 0) }\n";
        text += "}\n";
        base->ImportFromString(text);
        root->SetSubLayerPaths({edit->GetIdentifier(), base->GetIdentifier()});
        stage = UsdStage::Open(root);
        stage->SetEditTarget(UsdEditTarget(edit));
    }
};

GfVec3d read_back(const UsdAttribute& attr) {
    GfVec3d v;
    attr.Get(&v);
    return v;
}

// The same attribute over and over: a value edit each time.
void StageEditSameAttribute(benchmark::State& state) {
    EditScene scene;
    UsdAttribute attr = scene.stage->GetAttributeAtPath(SdfPath("/World/P5000.translation"));
    double x = 0;
    for (auto _ : state) {
        attr.Set(GfVec3d(x += 1, 0, 0));
        benchmark::DoNotOptimize(read_back(attr));
    }
}
BENCHMARK(StageEditSameAttribute);

// A different prim each time: the edit layer gains overs for it first.
void StageEditNewPrimEachTime(benchmark::State& state) {
    EditScene scene;
    int i = 0;
    for (auto _ : state) {
        UsdAttribute attr =
            scene.stage->GetAttributeAtPath(SdfPath("/World/P" + std::to_string(i++ % kPrims) + ".translation"));
        attr.Set(GfVec3d(i, 0, 0));
        benchmark::DoNotOptimize(read_back(attr));
    }
}
BENCHMARK(StageEditNewPrimEachTime)->Iterations(1000);

}  // namespace
}  // namespace tovel::usd::bench
