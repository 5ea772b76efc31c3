// tovel_usd_compose_bench: times our flatten of generated composed scenes of
// the same prim count over different numbers of layers, and prints the time
// for each layer count and their ratio to the first. The work timed is what
// tovel_usd_flatten does: open with every payload loaded, flatten, write the
// text file. Beside it, the time to only read the same layer files: for each
// layer count past the first, the flatten time each added layer adds over
// the reading time it adds. Composition whose cost per layer is that of
// reading it stays near 1; a fixed set-up per layer shows as more.
//
//   tovel_usd_compose_bench [--prims N] [--layers L1,L2,...] [--runs R]
//   tovel_usd_compose_bench --write <folder> <prims> <layers>
//
// The second form only writes a scene (for timing another tool on it; see
// README.md). Scenes go under TOVEL_USD_BENCH_DIR, else the system temp
// folder. Prints one JSON line {"error":...} and exits 1 on failure.

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <sstream>
#include <string>
#include <vector>

#include "libs/base/json_escape.hpp"
#include "libs/usd/bench/composed_scene.hpp"
#include "libs/usd/sdf/layer.hpp"
#include "libs/usd/usd/prim_range.hpp"
#include "libs/usd/usd/stage.hpp"

namespace {

namespace fs = std::filesystem;
using tovel::usd::bench::ComposedScene;

int fail(const std::string& message) {
    std::printf("{\"error\":\"%s\"}\n", tovel::json_escape(message).c_str());
    return 1;
}

fs::path bench_dir() {
    if (const char* env = std::getenv("TOVEL_USD_BENCH_DIR"); env && *env) return env;
    return fs::temp_directory_path() / "tovel_usd_bench";
}

// Open, flatten and write: seconds of wall time.
double flatten_once(const ComposedScene& scene, const fs::path& out) {
    using namespace tovel::usd;
    auto start = std::chrono::steady_clock::now();
    UsdStageRefPtr stage = UsdStage::Open(scene.root.string(), UsdStage::LoadAll);
    if (!stage) throw std::runtime_error(UsdStage::GetOpenError());
    if (!stage->Export(out.string())) throw std::runtime_error("cannot write " + out.string());
    return std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
}

// Reads every layer file of the scene, each on its own and dropped at once
// (no stage, no composition): seconds of wall time.
double read_layers_once(const fs::path& folder) {
    using namespace tovel::usd;
    std::vector<fs::path> files;
    for (const fs::directory_entry& entry : fs::recursive_directory_iterator(folder)) {
        if (entry.path().extension() == ".usda" && entry.path().filename() != "flat.usda") files.push_back(entry.path());
    }
    auto start = std::chrono::steady_clock::now();
    for (const fs::path& file : files) {
        SdfLayerRefPtr layer = SdfLayer::OpenOrThrow(file.string());
        (void)layer;
    }
    return std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
}

double median_of(std::vector<double> times) {
    std::sort(times.begin(), times.end());
    return times[times.size() / 2];
}

std::size_t composed_prims(const ComposedScene& scene) {
    using namespace tovel::usd;
    UsdStageRefPtr stage = UsdStage::Open(scene.root.string(), UsdStage::LoadAll);
    if (!stage) throw std::runtime_error(UsdStage::GetOpenError());
    std::size_t count = 0;
    for (const UsdPrim& prim : UsdPrimRange::Stage(stage, UsdPrimAllPrimsPredicate)) {
        (void)prim;
        ++count;
    }
    return count;
}

}  // namespace

int main(int argc, char** argv) try {
    std::vector<std::string> args(argv + 1, argv + argc);
    if (!args.empty() && args[0] == "--write") {
        if (args.size() != 4) return fail("usage: tovel_usd_compose_bench --write <folder> <prims> <layers>");
        ComposedScene scene =
            tovel::usd::bench::write_composed_scene(args[1], std::stoul(args[2]), std::stoul(args[3]));
        std::printf("%s: %zu prims over %zu layers\n", scene.root.string().c_str(), scene.prims, scene.layers);
        return 0;
    }
    std::size_t prims = 12825, runs = 5;
    std::vector<std::size_t> layer_counts{43, 203};
    for (std::size_t i = 0; i + 1 < args.size(); i += 2) {
        if (args[i] == "--prims") prims = std::stoul(args[i + 1]);
        else if (args[i] == "--runs") runs = std::max<std::size_t>(1, std::stoul(args[i + 1]));
        else if (args[i] == "--layers") {
            layer_counts.clear();
            std::stringstream list(args[i + 1]);
            for (std::string item; std::getline(list, item, ',');) layer_counts.push_back(std::stoul(item));
        } else {
            return fail("unknown argument " + args[i]);
        }
    }
    double first = 0;
    double first_read = 0;
    std::size_t first_layers = 0;
    for (std::size_t layers : layer_counts) {
        fs::path folder = bench_dir() / ("composed_" + std::to_string(prims) + "_" + std::to_string(layers));
        ComposedScene scene = tovel::usd::bench::write_composed_scene(folder, prims, layers);
        std::size_t counted = composed_prims(scene);
        if (counted != scene.prims)
            return fail("the scene composes to " + std::to_string(counted) + " prims, not " + std::to_string(scene.prims));
        std::vector<double> times;
        std::vector<double> read_times;
        flatten_once(scene, folder / "flat.usda");  // warm the file cache
        for (std::size_t r = 0; r < runs; ++r) {
            times.push_back(flatten_once(scene, folder / "flat.usda"));
            read_times.push_back(read_layers_once(folder));
        }
        const double median = median_of(times);
        const double read = median_of(read_times);
        if (first == 0) {
            first = median;
            first_read = read;
            first_layers = scene.layers;
        }
        std::printf("%zu prims over %zu layers: %.3f s (median of %zu, min %.3f s), %.2f times the first;"
                    " reading the layers alone %.3f s\n",
                    scene.prims, scene.layers, median, runs, *std::min_element(times.begin(), times.end()),
                    median / first, read);
        if (scene.layers > first_layers) {
            const double added = static_cast<double>(scene.layers - first_layers);
            const double flatten_per_layer = (median - first) / added;
            const double read_per_layer = (read - first_read) / added;
            std::printf("  each layer past the first %zu: flatten +%.3f ms, reading +%.3f ms, ratio %.2f\n",
                        first_layers, 1000 * flatten_per_layer, 1000 * read_per_layer,
                        read_per_layer > 0 ? flatten_per_layer / read_per_layer : 0.0);
        }
        std::fflush(stdout);
    }
    return 0;
} catch (const std::exception& e) {
    return fail(e.what());
}
