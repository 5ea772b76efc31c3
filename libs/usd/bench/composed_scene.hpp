#pragma once

// A generated composed scene of a chosen size: `prims` prims on the composed
// stage, spread over `layers` layer files. The root layer has sublayers and
// a class; each asset is a layer referenced from the root, with a payload
// layer of its own, a variant set, an inherit of the root's class and an
// internal reference to a template prim of its own layer. Assets are used
// many times, so the composition work grows with the prim count while the
// number of layers stays as asked.

#include <cstddef>
#include <filesystem>
#include <string>

namespace tovel::usd::bench {

// Writes `text` to `path`, creating its folder; throws std::runtime_error
// when it cannot.
void write_bench_text(const std::filesystem::path& path, const std::string& text);

struct ComposedScene {
    std::filesystem::path root;
    std::size_t prims = 0;   // prims on the composed stage (classes included)
    std::size_t layers = 0;  // layer files written
};

// Writes the scene under `folder` (deterministic: the same sizes give the
// same bytes). Throws std::invalid_argument when `layers` is below 5 or
// `prims` too small to use every asset once, std::runtime_error when a file
// cannot be written.
ComposedScene write_composed_scene(const std::filesystem::path& folder, std::size_t prims, std::size_t layers);

}  // namespace tovel::usd::bench
