#pragma once

// A preview mesh of a USD model file: its meshes compiled with the bound
// materials' colours baked into the vertex colours, plus its primitive
// shapes (cube, sphere, cylinder, cone) in their material or display colour.
// Never touches the cook cache.

#include <cstddef>
#include <filesystem>
#include <optional>
#include <vector>

namespace tovel {

// The encoded mesh payload; none for a file that is no readable USD model or
// holds nothing to show.
[[nodiscard]] std::optional<std::vector<std::byte>> cook_openusd_preview_payload_from_file(
    const std::filesystem::path& file);

}  // namespace tovel
