#pragma once

// Reading what the editor and server wrote: whole files, and the values a
// journey looks for in a layer's text.

#include <array>
#include <filesystem>
#include <optional>
#include <string>

namespace tovel::editor::journeys {

// The file's bytes; empty when it cannot be read.
std::string readWhole(const std::filesystem::path& file);

// The first `xformOp:translate` after the first mention of `name` in
// `layers` (a prim's own opinion when `name` is its quoted prim name).
std::optional<std::array<double, 3>> placedTranslation(const std::string& layers, const std::string& name);

}  // namespace tovel::editor::journeys
