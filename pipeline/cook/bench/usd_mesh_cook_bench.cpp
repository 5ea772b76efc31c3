// A USD model of about 1,000,000 triangles (a quad grid with normals, st,
// display colour and two material subsets) cooked end to end through the
// mesh producer, against the sum of its stages timed alone in the same run
// (composition, compilation, encoding with topology, publishing with the side
// files), and a warm call (cache hit with its decode check) against the cold
// one. Goals: cold <= 1.15 x the stage sum; warm <= 0.25 x cold.

#include "pipeline/cook/cook_cache.hpp"
#include "pipeline/cook/cook_generation.hpp"
#include "pipeline/cook/cook_recipes.hpp"
#include "pipeline/cook/composed_materials.hpp"
#include "pipeline/cook/composed_mesh_compiler.hpp"
#include "pipeline/cook/composed_usd_model.hpp"
#include "pipeline/cook/mesh_asset_cook.hpp"
#include "pipeline/cook/model_dependencies.hpp"

#include "engine/core/mesh/mesh_geometry_payload.hpp"

#include <benchmark/benchmark.h>
#include <stdlib.h>

#include <chrono>
#include <filesystem>
#include <fstream>
#include <string>

namespace {

using namespace tovel;
namespace fs = std::filesystem;
using Clock = std::chrono::steady_clock;

constexpr int kSide = 708;  // 708 x 708 quads: 1,002,528 triangles

// Writes the model as USD text. The arrays are gathered in separate strings while the loops run
// and joined afterwards, because each must be written as one unbroken list. There are 709 x 709
// points, one more per side than quads, all in the plane y = 0.
std::string grid_model() {
    std::string text = "#usda 1.0\n(\n    defaultPrim = \"Grid\"\n)\ndef Xform \"Grid\"\n{\n    def Mesh \"Surface\"\n    {\n";
    std::string points = "        point3f[] points = [";
    std::string st = "        texCoord2f[] primvars:st = [";
    for (int y = 0; y <= kSide; ++y) {
        for (int x = 0; x <= kSide; ++x) {
            const bool first = x == 0 && y == 0;
            points += (first ? "(" : ", (") + std::to_string(x) + ", 0, " + std::to_string(y) + ")";
            // The cast to double avoids an integer division that would give 0 for each x below
            // 708; the coordinates run from 0 to 1 across the grid.
            st += (first ? "(" : ", (") + std::to_string(x / double(kSide)) + ", " + std::to_string(y / double(kSide)) + ")";
        }
    }
    std::string counts = "        int[] faceVertexCounts = [";
    std::string indices = "        int[] faceVertexIndices = [";
    // Both lists start with their opening bracket, so a length of 1 below means that no face has
    // been added yet and no comma is due. The closing bracket is added when the subsets are
    // written.
    std::string even = "[", odd = "[";
    for (int y = 0; y < kSide; ++y) {
        for (int x = 0; x < kSide; ++x) {
            const int face = y * kSide + x;
            // A row holds kSide + 1 points, so the point stride is 709 while the face stride is
            // 708. The quad at x = 1, y = 1 is face 709 with a = 710 and corners 710, 1419, 1420,
            // 711. This winding faces +Y, in agreement with the constant normal written below.
            const int a = y * (kSide + 1) + x;
            counts += face == 0 ? "4" : ", 4";
            indices += (face == 0 ? "" : ", ") + std::to_string(a) + ", " + std::to_string(a + kSide + 1) + ", " +
                       std::to_string(a + kSide + 2) + ", " + std::to_string(a + 1);
            // Since kSide is even, a face's parity equals the parity of its x, so the subsets form
            // alternating columns of 250,632 faces each. Neighbouring faces in a row therefore use
            // different materials.
            std::string& list = face % 2 == 0 ? even : odd;
            list += (list.size() == 1 ? "" : ", ") + std::to_string(face);
        }
    }
    text += points + "]\n" + counts + "]\n" + indices + "]\n";
    text += "        normal3f[] normals = [(0, 1, 0)] (\n            interpolation = \"constant\"\n        )\n";
    text += st + "] (\n            interpolation = \"vertex\"\n        )\n";
    text += "        color3f[] primvars:displayColor = [(0.8, 0.7, 0.6)]\n";
    for (const auto& [name, list] : {std::pair{"Even", even + "]"}, std::pair{"Odd", odd + "]"}}) {
        text += std::string("        def GeomSubset \"") + name + "\" (\n            prepend apiSchemas = [\"MaterialBindingAPI\"]\n        )\n        {\n"
                "            uniform token elementType = \"face\"\n            int[] indices = " + list +
                "\n            rel material:binding = </Grid/Looks/" + name + ">\n        }\n";
    }
    text += "    }\n    def Scope \"Looks\"\n    {\n";
    // The Looks scope is a sibling of the mesh under Grid, and the material names must match the
    // subset names, since the bindings above point to /Grid/Looks/Even and /Grid/Looks/Odd.
    for (const char* name : {"Even", "Odd"}) {
        text += std::string("        def Material \"") + name + "\"\n        {\n            token outputs:surface.connect = </Grid/Looks/" +
                name + "/S.outputs:surface>\n            def Shader \"S\"\n            {\n"
                "                uniform token info:id = \"UsdPreviewSurface\"\n                token outputs:surface\n            }\n        }\n";
    }
    return text + "    }\n}\n";
}

// Owns a temporary project folder with the generated model in it, plus the source asset that the
// cook calls take. The destructor removes the whole temporary directory, so the paths are valid
// only while the fixture lives.
struct Fixture {
    Fixture() {
        std::string pattern = (fs::temp_directory_path() / "tovel-cook-bench-XXXXXX").string();
        // mkdtemp replaces the trailing X characters in place, so after the call the string names
        // the directory that was really created.
        if (!::mkdtemp(pattern.data())) std::abort();
        folder = fs::path(pattern) / "Bench.tovelproject";
        fs::create_directories(folder);
        file = folder / "grid.usda";
        // The stream is a temporary that closes at the end of this statement, so the whole text is
        // written before the next line looks at the file.
        std::ofstream(file) << grid_model();
        asset = *mesh_file_source_asset(file, "");
    }
    ~Fixture() {
        std::error_code error;
        // The project folder is one level below the temporary directory, so its parent is what has
        // to go. The error code overload keeps a failed removal from throwing out of the
        // destructor.
        fs::remove_all(folder.parent_path(), error);
    }
    // Makes the next cook a cold one. On the first round there may be no .derived folder yet,
    // which remove_all does not treat as an error.
    void clear_cache() const {
        std::error_code error;
        fs::remove_all(folder / ".derived", error);
    }
    fs::path folder, file;
    SourceAsset asset;
};

double seconds_since(Clock::time_point start) { return std::chrono::duration<double>(Clock::now() - start).count(); }

// Each round runs a cold call, a warm call and then the separate stages. The time the benchmark
// library reports covers all of this, including clearing the cache, so the comparison has to be
// read from the counters.
void BM_UsdMeshCookColdAgainstStagesAndWarm(benchmark::State& state) {
    // Being static, the fixture is built on the first entry and reused if the function is entered
    // again, so the large text file is written once per process.
    static Fixture fixture;
    double cold_total = 0, stage_total = 0, warm_total = 0;
    for (auto _ : state) {
        fixture.clear_cache();
        auto start = Clock::now();
        auto cold = cooked_mesh_payload_for_asset(fixture.asset, fixture.folder);
        cold_total += seconds_since(start);
        benchmark::DoNotOptimize(cold);

        // This call must follow the cold one with no clearing in between, as it depends on the
        // cache entry that call left.
        start = Clock::now();
        auto warm = cooked_mesh_payload_for_asset(fixture.asset, fixture.folder);
        warm_total += seconds_since(start);
        benchmark::DoNotOptimize(warm);

        // The stages start from an empty cache like the cold call; otherwise publishing would meet
        // the files already written above.
        fixture.clear_cache();
        start = Clock::now();
        auto model = compose_openusd_model_for_cook(fixture.asset);
        const double compose = seconds_since(start);
        start = Clock::now();
        ComposedMeshOptions options;
        options.material_owner = &fixture.asset;
        // The options hold plain pointers to the fixture's asset and to the model's transform, so
        // both must stay alive until the compile call returns.
        options.extra_transform = &model->root_transform;
        auto geometry = cook_composed_mesh_geometry(model->model_prim, options);
        const double compile = seconds_since(start);
        start = Clock::now();
        const auto bytes = encode_mesh_geometry_payload(*geometry, true);
        const double encode = seconds_since(start);
        start = Clock::now();
        // The publishing stage is timed as one block: dependency index, material assets, payload
        // file, manifest and generation.
        write_mesh_composition_dependency_index(fixture.asset, composed_usd_layer_dependencies(*model));
        write_cached_model_dependencies(fixture.asset, composed_usd_material_assets(*model, fixture.asset));
        const fs::path target = cooked_mesh_cache_path(fixture.asset);
        (void)cook::write_binary_file_atomically(target, bytes);
        write_cached_asset_manifest(target, bytes, &*geometry);
        publish_cached_asset_generation(fixture.asset, bytes, nullptr);
        const double publish = seconds_since(start);
        stage_total += compose + compile + encode + publish;
    }
    // The two times are averages per round. The ratios below divide totals directly, because the
    // round count would cancel out.
    state.counters["cold_s"] = cold_total / state.iterations();
    state.counters["stage_sum_s"] = stage_total / state.iterations();
    state.counters["cold_over_stages"] = cold_total / stage_total;   // goal <= 1.15
    state.counters["warm_over_cold"] = warm_total / cold_total;      // goal <= 0.25
}
// The count is fixed at two rounds instead of being chosen by the library, which keeps the run
// short for a model of this size.
BENCHMARK(BM_UsdMeshCookColdAgainstStagesAndWarm)->Unit(benchmark::kMillisecond)->Iterations(2);

}  // namespace
