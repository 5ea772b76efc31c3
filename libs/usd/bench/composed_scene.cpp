/*
 * Builds a USD scene as text files so that the finished stage has exactly the requested number of
 * prims and layer files. The layer count is settled first and fixes the sublayers and assets; the
 * prim count then fixes how often the assets are referenced, and plain filler prims take up the
 * remainder. Asset and payload files go out first, then the sublayers, then the root that names
 * them all. The texts refer to each other by relative path and prim name, so names must change
 * together.
 */
#include "libs/usd/bench/composed_scene.hpp"

#include <fstream>
#include <stdexcept>
#include <string>

namespace tovel::usd::bench {
namespace fs = std::filesystem;

void write_bench_text(const fs::path& path, const std::string& text) {
    fs::create_directories(path.parent_path());
    // Binary mode keeps each newline a single byte, and opening truncates, so a shorter text
    // leaves no tail of an older file.
    std::ofstream out(path, std::ios::binary);
    out << text;
    if (!out) throw std::runtime_error("cannot write " + path.string());
}

namespace {

// Prims one use of an asset adds: the asset root, its shape, the part the
// internal reference makes and the part's child, and the payload's proxy.
constexpr std::size_t kPrimsPerUse = 5;

// The root layer declares a class of the same name, so its opinions reach each use through this
// inherit as well. Template and the class lie outside the default prim and add nothing to a
// referencing stage. Shape sets no colour itself, because a local value would hide the one from
// the variant.
std::string asset_layer(std::size_t index) {
    std::string i = std::to_string(index);
    return "#usda 1.0\n(\n    defaultPrim = \"Asset\"\n)\n\n"
           "class \"_class_Asset\"\n{\n}\n\n"
           "def Xform \"Template\"\n{\n    def Sphere \"Ball\"\n    {\n        double radius = 0.25\n    }\n}\n\n"
           "def Xform \"Asset\" (\n    kind = \"component\"\n    prepend inherits = </_class_Asset>\n"
           "    prepend payload = @./asset_" + i + "_payload.usda@\n"
           "    variants = {\n        string look = \"red\"\n    }\n    prepend variantSets = \"look\"\n)\n{\n"
           "    variantSet \"look\" = {\n"
           "        \"green\" {\n            over \"Shape\"\n            {\n"
           "                color3f[] primvars:displayColor = [(0, 1, 0)]\n            }\n        }\n"
           "        \"red\" {\n            over \"Shape\"\n            {\n"
           "                color3f[] primvars:displayColor = [(1, 0, 0)]\n            }\n        }\n    }\n\n"
           "    def Cube \"Shape\"\n    {\n        double size = 1\n        custom int assetIndex = " + i + "\n    }\n\n"
           "    def \"Part\" (\n        prepend references = </Template>\n    )\n    {\n"
           "        double3 xformOp:translate = (0, 1, 0)\n        uniform token[] xformOpOrder = [\"xformOp:translate\"]\n"
           "    }\n}\n";
}

// The payload names no prim, so it lands on this layer's default prim, which merges with the
// asset's root; only Proxy adds to the prim count.
std::string payload_layer(std::size_t index) {
    return "#usda 1.0\n(\n    defaultPrim = \"Asset\"\n)\n\n"
           "def Xform \"Asset\"\n{\n    def Mesh \"Proxy\"\n    {\n"
           "        int[] faceVertexCounts = [4]\n        int[] faceVertexIndices = [0, 1, 2, 3]\n"
           "        point3f[] points = [(0, 0, 0), (1, 0, 0), (1, 1, 0), (0, 1, 0)]\n"
           "        custom int payloadIndex = " + std::to_string(index) + "\n    }\n}\n";
}

}  // namespace

ComposedScene write_composed_scene(const fs::path& folder, std::size_t prims, std::size_t layers) {
    // With 4 layers the split below would give 3 sublayers and no asset, and the modulo by the
    // asset count would divide by zero.
    if (layers < 5) throw std::invalid_argument("a composed scene needs at least 5 layers");
    // Layers: the root, its sublayers, and a layer and a payload layer per asset.
    const std::size_t sublayers = (layers - 1) % 2 == 0 ? 2 : 3;
    // The sublayer count has the parity of layers - 1, so this division is exact: 5 layers give 2
    // sublayers and 1 asset, 6 give 3 and 1.
    const std::size_t assets = (layers - 1 - sublayers) / 2;
    // Prims besides the uses: /World, the root's class and its Shape, and one
    // scope per sublayer.
    const std::size_t fixed = 3 + sublayers;
    // This also keeps the unsigned subtractions below from wrapping and ensures at least as many
    // uses as assets.
    if (prims < fixed + assets * kPrimsPerUse) throw std::invalid_argument("too few prims to use every asset once");
    const std::size_t uses = (prims - fixed) / kPrimsPerUse;
    // Between 0 and 4 remain. With 23 prims and 5 layers, fixed is 5, uses is 3 and fillers is 3.
    const std::size_t fillers = prims - fixed - uses * kPrimsPerUse;

    for (std::size_t a = 0; a < assets; ++a) {
        write_bench_text(folder / "assets" / ("asset_" + std::to_string(a) + ".usda"), asset_layer(a));
        write_bench_text(folder / "assets" / ("asset_" + std::to_string(a) + "_payload.usda"), payload_layer(a));
    }
    // Each sublayer adds a scope and overrides a value on every tenth use; the
    // last one also holds the plain prims that make up the count.
    for (std::size_t s = 0; s < sublayers; ++s) {
        std::string text = "#usda 1.0\n\nover \"World\"\n{\n    def Scope \"Sublayer_" + std::to_string(s) + "\"\n    {\n";
        if (s + 1 == sublayers)
            for (std::size_t f = 0; f < fillers; ++f)
                text += "        def Xform \"Filler_" + std::to_string(f) + "\"\n        {\n        }\n";
        text += "    }\n";
        // Starting at s keeps the sublayers on different uses: sublayer 0 sets size 2 on uses 0,
        // 10, 20, sublayer 1 sets size 3 on 1, 11, 21. These local opinions beat the size of 1
        // that comes through the reference.
        for (std::size_t u = s; u < uses; u += 10)
            text += "    over \"Use_" + std::to_string(u) + "\"\n    {\n        over \"Shape\"\n        {\n"
                    "            double size = " + std::to_string(s + 2) + "\n        }\n    }\n";
        text += "}\n";
        write_bench_text(folder / ("sublayer_" + std::to_string(s) + ".usda"), text);
    }
    std::string root = "#usda 1.0\n(\n    defaultPrim = \"World\"\n    subLayers = [\n";
    for (std::size_t s = 0; s < sublayers; ++s)
        root += "        @./sublayer_" + std::to_string(s) + ".usda@" + (s + 1 < sublayers ? ",\n" : "\n");
    root += "    ]\n)\n\nclass \"_class_Asset\"\n{\n    over \"Shape\"\n    {\n        custom double weight = 1\n    }\n}\n\n"
            "def Xform \"World\"\n{\n";
    for (std::size_t u = 0; u < uses; ++u) {
        // Assets are taken in turn, so every one is referenced once before the first repeats.
        std::size_t a = u % assets;
        root += "    def \"Use_" + std::to_string(u) + "\" (\n        prepend references = @./assets/asset_" + std::to_string(a) +
                ".usda@\n";
        // This selection is stronger than the asset's own "red"; the other uses keep red.
        if (u % 3 == 0) root += "        variants = {\n            string look = \"green\"\n        }\n";
        // Uses stand in rows of 100: use 250 goes to (50, 0, 2).
        root += "    )\n    {\n        double3 xformOp:translate = (" + std::to_string(u % 100) + ", 0, " +
                std::to_string(u / 100) + ")\n        uniform token[] xformOpOrder = [\"xformOp:translate\"]\n    }\n";
    }
    root += "}\n";
    write_bench_text(folder / "root.usda", root);
    return {folder / "root.usda", prims, 1 + sublayers + 2 * assets};
}

}  // namespace tovel::usd::bench
