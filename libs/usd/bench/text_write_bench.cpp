// Speed of the text layer writer on a generated scene of about 4.5 MB (the
// size of the large scenes the project server saves on every edit), and a
// dump of everything the writer produces for a byte comparison of two
// builds of the writer.
//
//   tovel_usd_text_write_bench [--prims N] [--runs R]
//       builds the layer in memory, then times writing it to a string and
//       exporting it to a file (the streamed path); prints the median time
//       and MB/s of each.
//   tovel_usd_text_write_bench --dump <folder>
//       writes, under <folder>, the text of every layer of the corpus (as a
//       string and through a file export), the flattening of every corpus
//       stage (built whole and streamed into its file), and generated
//       scenes of a few sizes. Run it with two builds and `diff -r` the
//       folders: a change meant to keep the writer's output must show none.
//
// TOVEL_USD_CORPUS overrides where the corpus is. Not run by CTest.

#include <algorithm>
#include <chrono>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <stdexcept>
#include <string>
#include <vector>

#include <unistd.h>

#include "libs/usd/bench/composed_scene.hpp"
#include "libs/usd/sdf/layer.hpp"
#include "libs/usd/sdf/text_reader.hpp"
#include "libs/usd/sdf/text_writer.hpp"
#include "libs/usd/usd/stage.hpp"

namespace {

namespace fs = std::filesystem;
using namespace tovel::usd;

fs::path corpus() {
    if (const char* env = std::getenv("TOVEL_USD_CORPUS"); env && *env) return env;
    return TOVEL_USD_CORPUS_DEFAULT;
}

// Deterministic numbers of every magnitude the scenes hold, printed with
// varying digit counts so the writer's shortest-form search does real work.
class Numbers {
public:
    double next() {
        state_ = state_ * 6364136223846793005ull + 1442695040888963407ull;
        return double(state_ >> 11) / double(1ull << 53);
    }
    std::string coordinate() {
        char buffer[32];
        std::snprintf(buffer, sizeof buffer, "%.7g", (next() - 0.5) * 200.0);
        return buffer;
    }
    std::string unit() {
        char buffer[32];
        std::snprintf(buffer, sizeof buffer, "%.9g", next());
        return buffer;
    }

private:
    std::uint64_t state_ = 0x2545f4914f6cdd1dull;
};

std::string vec(Numbers& n, int count, bool unit = false) {
    std::string out = "(";
    for (int i = 0; i < count; ++i) {
        if (i) out += ", ";
        out += unit ? n.unit() : n.coordinate();
    }
    return out + ")";
}

// A layer like the project's large scenes: a few thousand meshes with
// transforms, point and normal arrays, primvars, strings, time samples,
// relationships and metadata of every common kind.
std::string scene_text(std::size_t prims) {
    Numbers n;
    std::string text =
        "#usda 1.0\n(\n    customLayerData = {\n        string creator = \"bench\"\n        dictionary info = {\n"
        "            int version = 3\n        }\n    }\n    defaultPrim = \"World\"\n    doc = \"Generated \\\"bench\\\" "
        "scene\"\n    endTimeCode = 48\n    metersPerUnit = 0.01\n    startTimeCode = 1\n    timeCodesPerSecond = 24\n"
        "    upAxis = \"Y\"\n)\n\ndef Xform \"World\" (\n    kind = \"assembly\"\n)\n{\n"
        "    def Scope \"Looks\"\n    {\n";
    for (int m = 0; m < 16; ++m)
        text += "        def Material \"Mat_" + std::to_string(m) + "\"\n        {\n"
                "            token outputs:surface.connect = </World/Looks/Mat_" + std::to_string(m) +
                "/Shader.outputs:surface>\n\n            def Shader \"Shader\"\n            {\n"
                "                uniform token info:id = \"UsdPreviewSurface\"\n"
                "                color3f inputs:diffuseColor = " + vec(n, 3, true) + "\n"
                "                float inputs:roughness = " + n.unit() + "\n"
                "                asset inputs:file = @./textures/mat_" + std::to_string(m) + ".png@\n"
                "                token outputs:surface\n            }\n        }\n\n";
    text += "    }\n";
    for (std::size_t p = 0; p < prims; ++p) {
        std::string i = std::to_string(p);
        text += "\n    def Mesh \"Part_" + i + "\" (\n        prepend apiSchemas = [\"MaterialBindingAPI\"]\n"
                "        customData = {\n            int id = " + i + "\n            string label = \"part #" + i +
                "\"\n            double weight = " + n.unit() + "\n        }\n        doc = \"Part " + i +
                " of the generated scene\"\n        kind = \"component\"\n    )\n    {\n";
        text += "        int[] faceVertexCounts = [4, 4, 4, 4, 4, 4]\n"
                "        int[] faceVertexIndices = [0, 1, 3, 2, 2, 3, 5, 4, 4, 5, 7, 6, 6, 7, 1, 0, 1, 7, 5, 3, 6, 0, 2, 4]\n"
                "        rel material:binding = </World/Looks/Mat_" + std::to_string(p % 16) + ">\n";
        text += "        normal3f[] normals = [";
        for (int v = 0; v < 8; ++v) text += (v ? ", " : "") + vec(n, 3, true);
        text += "] (\n            interpolation = \"vertex\"\n        )\n";
        text += "        point3f[] points = [";
        for (int v = 0; v < 8; ++v) text += (v ? ", " : "") + vec(n, 3);
        text += "]\n        color3f[] primvars:displayColor = [" + vec(n, 3, true) + "] (\n"
                "            interpolation = \"constant\"\n        )\n";
        text += "        texCoord2f[] primvars:st = [";
        for (int v = 0; v < 8; ++v) text += (v ? ", " : "") + vec(n, 2, true);
        text += "] (\n            interpolation = \"vertex\"\n        )\n";
        text += "        custom double[] userProperties:weights = [" + n.unit() + ", " + n.coordinate() + ", 1e-07, " +
                n.unit() + "]\n        custom string userProperties:note = \"tab\\there, \\\"quoted\\\" and caf\u00e9\"\n"
                "        custom half3 userProperties:tint = (0.5, 0.333, 65504)\n"
                "        custom uint64 userProperties:serial = " + std::to_string(18446744073709551000ull - p) + "\n";
        text += "        double3 xformOp:translate = " + vec(n, 3) + "\n";
        if (p % 8 == 0) {
            text += "        float3 xformOp:rotateXYZ.timeSamples = {\n";
            for (int t = 1; t <= 48; t += 12) text += "            " + std::to_string(t) + ": " + vec(n, 3) + ",\n";
            text += "        }\n";
        } else {
            text += "        float3 xformOp:rotateXYZ = " + vec(n, 3) + "\n";
        }
        text += "        float3 xformOp:scale = (1, 1, 1)\n"
                "        uniform token[] xformOpOrder = [\"xformOp:translate\", \"xformOp:rotateXYZ\", \"xformOp:scale\"]\n";
        if (p % 10 == 0)
            text += "\n        def Xform \"Pivot\"\n        {\n            matrix4d xformOp:transform = ( (1, 0, 0, 0), "
                    "(0, 1, 0, 0), (0, 0, 1, 0), " + vec(n, 4) + " )\n"
                    "            uniform token[] xformOpOrder = [\"xformOp:transform\"]\n        }\n";
        text += "    }\n";
    }
    return text + "}\n";
}

SdfLayerData scene_layer(std::size_t prims) {
    SdfLayerData data;
    SdfReadTextLayer(scene_text(prims), "scene.usda", data);
    return data;
}

double seconds_of(const auto& work) {
    auto start = std::chrono::steady_clock::now();
    work();
    return std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
}

double median(std::vector<double> times) {
    std::sort(times.begin(), times.end());
    return times[times.size() / 2];
}

int time_writes(std::size_t prims, int runs) {
    SdfLayerRefPtr layer = SdfLayer::CreateAnonymous("bench.usda");
    layer->SetData(scene_layer(prims));
    std::size_t bytes = SdfWriteTextLayer(layer->GetData()).size();
    fs::path file = fs::temp_directory_path() / ("tovel_usd_text_write_bench_" + std::to_string(::getpid()) + ".usda");
    std::vector<double> to_string, to_file;
    for (int r = 0; r < runs; ++r) {
        to_string.push_back(seconds_of([&] {
            std::string text = SdfWriteTextLayer(layer->GetData());
            if (text.size() != bytes) throw std::runtime_error("the text changed between runs");
        }));
        to_file.push_back(seconds_of([&] {
            if (!layer->Export(file.string())) throw std::runtime_error(layer->GetLastError());
        }));
    }
    fs::remove(file);
    double mb = double(bytes) / 1e6;
    // The fastest run shows the writer with the least interference from
    // other work on the machine; the median what a save usually takes.
    std::printf("%zu prims, %.2f MB of text, %d runs (median, fastest)\n", prims, mb, runs);
    auto line = [&](const char* what, std::vector<double> times) {
        double typical = median(times), fastest = *std::min_element(times.begin(), times.end());
        std::printf("  %-28s %8.2f ms %8.1f MB/s   %8.2f ms %8.1f MB/s\n", what, typical * 1e3, mb / typical,
                    fastest * 1e3, mb / fastest);
    };
    line("to a string:", to_string);
    line("to a file (fsync, rename):", to_file);
    return 0;
}

// The text of a layer as a string and through a file export, side by side:
// a difference between the two is a fault of the streamed path.
void dump_layer(const SdfLayerHandle& layer, const fs::path& out, const std::string& name) {
    std::string text;
    if (!layer->ExportToString(&text)) text = "refused: " + layer->GetLastError() + "\n";
    bench::write_bench_text(out / (name + ".string.usda"), text);
    fs::path file = out / (name + ".file.usda");
    if (!layer->Export(file.string())) bench::write_bench_text(out / (name + ".file.error"), layer->GetLastError());
}

int dump(const fs::path& out) {
    fs::create_directories(out / "flat");
    std::size_t layers = 0, stages = 0;
    // Every layer of the cases is also opened as a stage root, which covers
    // the cases' roots and more; the expected outputs and bench inputs are
    // written as layers only.
    for (const char* folder : {"cases", "expected", "bench"}) {
        if (!fs::is_directory(corpus() / folder)) continue;
        for (const auto& entry : fs::recursive_directory_iterator(corpus() / folder)) {
            auto ext = entry.path().extension();
            if (!entry.is_regular_file() || (ext != ".usda" && ext != ".usd" && ext != ".usdc" && ext != ".usdz"))
                continue;
            std::string name = fs::relative(entry.path(), corpus()).string();
            std::replace(name.begin(), name.end(), '/', '~');
            if (SdfLayerRefPtr layer = SdfLayer::FindOrOpen(entry.path().string())) {
                dump_layer(layer, out / "layers", name);
                ++layers;
            }
            if (std::string(folder) != "cases") continue;
            UsdStageRefPtr stage = UsdStage::Open(entry.path().string(), UsdStage::LoadAll);
            if (!stage) continue;
            if (SdfLayerRefPtr flat = stage->Flatten()) {
                std::string text;
                if (!flat->ExportToString(&text)) text = "refused: " + flat->GetLastError() + "\n";
                bench::write_bench_text(out / "flat" / (name + ".whole.usda"), text);
            }
            if (!stage->Export((out / "flat" / (name + ".streamed.usda")).string()))
                bench::write_bench_text(out / "flat" / (name + ".streamed.error"), UsdStage::GetExportError());
            ++stages;
        }
    }
    for (std::size_t prims : {0, 1, 7, 100, 3000}) {
        SdfLayerRefPtr layer = SdfLayer::CreateAnonymous("scene.usda");
        layer->SetData(scene_layer(prims));
        dump_layer(layer, out / "scenes", "scene_" + std::to_string(prims));
    }
    std::printf("%zu layers, %zu stages and 5 generated scenes written under %s\n", layers, stages, out.c_str());
    return 0;
}

}  // namespace

int main(int argc, char** argv) {
    std::size_t prims = 2000;
    int runs = 9;
    try {
        for (int i = 1; i < argc; ++i) {
            std::string arg = argv[i];
            if (arg == "--dump" && i + 1 < argc) return dump(argv[++i]);
            if (arg == "--prims" && i + 1 < argc) prims = std::stoul(argv[++i]);
            else if (arg == "--runs" && i + 1 < argc) runs = std::max(1, std::stoi(argv[++i]));
            else {
                std::fprintf(stderr, "usage: tovel_usd_text_write_bench [--prims N] [--runs R] | --dump <folder>\n");
                return 2;
            }
        }
        return time_writes(prims, runs);
    } catch (const std::exception& e) {
        std::fprintf(stderr, "%s\n", e.what());
        return 1;
    }
}
