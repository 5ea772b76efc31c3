#include "libs/usd/bench/bench_inputs.hpp"

#include "libs/usd/bench/composed_scene.hpp"

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <map>
#include <mutex>
#include <random>
#include <sstream>
#include <stdexcept>

namespace tovel::usd::bench {
namespace fs = std::filesystem;

fs::path corpus_dir() {
    if (const char* env = std::getenv("TOVEL_USD_CORPUS"); env && *env) return env;
    return TOVEL_USD_CORPUS_DEFAULT;
}

fs::path work_dir() {
    fs::path dir;
    if (const char* env = std::getenv("TOVEL_USD_BENCH_DIR"); env && *env) dir = env;
    else dir = fs::temp_directory_path() / "tovel_usd_bench";
    fs::create_directories(dir);
    return dir;
}

namespace {

// The four largest corpus cases by flattened size, read from the manifest.
std::vector<std::pair<std::string, fs::path>> largest_cases() {
    std::vector<std::tuple<std::uintmax_t, std::string, fs::path>> found;
    std::ifstream manifest(corpus_dir() / "manifest.tsv");
    std::string line;
    std::getline(manifest, line);
    while (std::getline(manifest, line)) {
        std::vector<std::string> cells;
        std::stringstream row(line);
        std::string cell;
        while (std::getline(row, cell, '\t')) cells.push_back(cell);
        if (cells.size() < 6 || cells[5] != "0") continue;
        std::error_code ec;
        auto size = fs::file_size(corpus_dir() / "expected" / (cells[0] + ".flat.usda"), ec);
        if (ec) continue;
        found.emplace_back(size, cells[0], corpus_dir() / "cases" / cells[0] / cells[1]);
    }
    std::sort(found.begin(), found.end(), [](const auto& a, const auto& b) { return std::get<0>(a) > std::get<0>(b); });
    std::vector<std::pair<std::string, fs::path>> out;
    for (std::size_t i = 0; i < found.size() && i < 4; ++i) out.emplace_back(std::get<1>(found[i]), std::get<2>(found[i]));
    return out;
}

void run_gen_py(const fs::path& dir) {
    if (fs::exists(dir / "mesh1m.usda") && fs::exists(dir / "prims50k.usda")) return;
    std::string command = "python3 \"" + (corpus_dir() / "bench" / "gen.py").string() + "\" \"" + dir.string() + "\"";
    if (std::system(command.c_str()) != 0) throw std::runtime_error("cannot run " + command);
}

}  // namespace

std::vector<std::string> input_names() {
    std::vector<std::string> names = {"mesh1m.usda", "prims50k.usda", "prims50k.usdc", "scene.usda"};
    for (const auto& [name, root] : largest_cases()) names.push_back("corpus:" + name);
    return names;
}

BenchInput input(const std::string& name) {
    static std::mutex mutex;
    std::lock_guard lock(mutex);
    fs::path dir = work_dir();
    if (name == "mesh1m.usda" || name == "prims50k.usda") {
        run_gen_py(dir);
        return {name, dir / name};
    }
    if (name == "prims50k.usdc") return {name, corpus_dir() / "bench" / "prims50k.usdc"};
    if (name == "scene.usda") {
        fs::path root = dir / "scene" / "scene.usda";
        if (!fs::exists(root)) write_generated_scene(dir / "scene");
        return {name, root};
    }
    for (const auto& [case_name, root] : largest_cases())
        if (name == "corpus:" + case_name) return {name, root};
    throw std::runtime_error("no bench input " + name);
}

namespace {

std::string number(double value) {
    char buffer[32];
    std::snprintf(buffer, sizeof buffer, "%.6g", value);
    return buffer;
}

// One asset: a variant set choosing a colour and a size for a small shape.
std::string asset_layer(int index) {
    std::string s = "#usda 1.0\n(\n    defaultPrim = \"Asset\"\n)\n\n";
    s += "def Xform \"Asset\" (\n    kind = \"component\"\n    variants = {\n        string look = \"red\"\n    }\n"
         "    prepend variantSets = \"look\"\n)\n{\n";
    s += "    variantSet \"look\" = {\n";
    for (const char* look : {"red", "green"}) {
        s += std::string("        \"") + look + "\" {\n            over \"Shape\" {\n                color3f[] primvars:displayColor = [(" +
             (look[0] == 'r' ? "1, 0, 0" : "0, 1, 0") + ")]\n                double size = " + (look[0] == 'r' ? "1" : "2") +
             "\n            }\n        }\n";
    }
    s += "    }\n    def Cube \"Shape\"\n    {\n        double size = 1\n        float3[] extent = [(-0.5, -0.5, -0.5), (0.5, 0.5, 0.5)]\n"
         "        custom int assetIndex = " + std::to_string(index) + "\n    }\n}\n";
    return s;
}

// A grid mesh of 100 x 100 points, the points jittered.
std::string grid_mesh(int index, std::mt19937& random) {
    std::uniform_real_distribution<double> jitter(-0.01, 0.01);
    const int n = 100;
    std::string s = "        def Mesh \"Grid_" + std::to_string(index) + "\"\n        {\n            int[] faceVertexCounts = [";
    for (int i = 0; i < (n - 1) * (n - 1); ++i) s += i ? ", 4" : "4";
    s += "]\n            int[] faceVertexIndices = [";
    bool first = true;
    for (int y = 0; y < n - 1; ++y)
        for (int x = 0; x < n - 1; ++x) {
            int a = y * n + x;
            for (int v : {a, a + 1, a + n + 1, a + n}) {
                if (!first) s += ", ";
                first = false;
                s += std::to_string(v);
            }
        }
    s += "]\n            point3f[] points = [";
    for (int y = 0; y < n; ++y)
        for (int x = 0; x < n; ++x) {
            if (x || y) s += ", ";
            s += "(" + number(x * 0.01 + jitter(random)) + ", " + number(index * 0.001 + jitter(random)) + ", " +
                 number(y * 0.01) + ")";
        }
    s += "]\n        }\n";
    return s;
}

}  // namespace

fs::path write_generated_scene(const fs::path& folder) {
    std::mt19937 random(20261217);
    const int assets = 200, uses = 100, meshes = 200;
    for (int a = 0; a < assets; ++a)
        write_bench_text(folder / "assets" / ("asset_" + std::to_string(a) + ".usda"), asset_layer(a));

    // Sublayer one: 200 meshes of 10,000 points.
    std::string geometry = "#usda 1.0\n\nover \"World\"\n{\n    def Scope \"Terrain\"\n    {\n";
    for (int m = 0; m < meshes; ++m) geometry += grid_mesh(m, random);
    geometry += "    }\n}\n";
    write_bench_text(folder / "geometry.usda", geometry);

    // Sublayer two (offset and scaled): 1,000 animated attributes of 100 samples.
    std::uniform_real_distribution<double> value(-100.0, 100.0);
    std::string animated = "#usda 1.0\n(\n    timeCodesPerSecond = 24\n)\n\nover \"World\"\n{\n    def Scope \"Animation\"\n    {\n";
    for (int i = 0; i < 1000; ++i) {
        animated += "        custom double channel_" + std::to_string(i) + ".timeSamples = {\n";
        for (int t = 0; t < 100; ++t) animated += "            " + std::to_string(t) + ": " + number(value(random)) + ",\n";
        animated += "        }\n";
    }
    animated += "    }\n}\n";
    write_bench_text(folder / "animated.usda", animated);

    // The root: every asset referenced 100 times, half of the uses instanceable.
    std::string root = "#usda 1.0\n(\n    defaultPrim = \"World\"\n    startTimeCode = 0\n    endTimeCode = 200\n"
                       "    subLayers = [\n        @./animated.usda@ (offset = 10; scale = 2),\n        @./geometry.usda@\n    ]\n)\n\n"
                       "def Xform \"World\"\n{\n";
    for (int a = 0; a < assets; ++a) {
        for (int u = 0; u < uses; ++u) {
            int k = a * uses + u;
            root += "    def \"Use_" + std::to_string(k) + "\" (\n        instanceable = " + (k % 2 ? "true" : "false") +
                    "\n        prepend references = @./assets/asset_" + std::to_string(a) + ".usda@\n";
            if (u % 3 == 0) root += "        variants = {\n            string look = \"green\"\n        }\n";
            root += "    )\n    {\n        double3 xformOp:translate = (" + number(u) + ", 0, " + number(a) +
                    ")\n        uniform token[] xformOpOrder = [\"xformOp:translate\"]\n    }\n";
        }
    }
    root += "}\n";
    write_bench_text(folder / "scene.usda", root);
    return folder / "scene.usda";
}

}  // namespace tovel::usd::bench
