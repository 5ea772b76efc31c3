#pragma once

// The inputs the phase benchmarks time: the generated layers of the corpus'
// bench folder (written by its gen.py), its crate file, the largest corpus
// cases by flattened size, and a generated scene with sublayers, offsets,
// referenced variant assets, instancing, meshes and animation.

#include <filesystem>
#include <string>
#include <vector>

namespace tovel::usd::bench {

struct BenchInput {
    std::string name;                // how the benchmark is labelled
    std::filesystem::path root;      // the layer to open
};

std::filesystem::path corpus_dir();
// Where generated inputs go: TOVEL_USD_BENCH_DIR, else a folder under the
// system temp folder. Files already there are reused.
std::filesystem::path work_dir();

// The named inputs, generated on first use. Names: "mesh1m.usda",
// "prims50k.usda", "prims50k.usdc", "scene.usda", "corpus:<case>".
std::vector<std::string> input_names();
BenchInput input(const std::string& name);

// Writes the generated scene (fixed seed) under `folder`; returns its root.
std::filesystem::path write_generated_scene(const std::filesystem::path& folder);

}  // namespace tovel::usd::bench
