#pragma once

// The last resort for FBX files that the binary FBX route could not read: the
// text of an ASCII FBX file is scanned for its mesh geometry blocks. Only
// positions, polygon indices and per-corner normals are read (no materials,
// UVs, colours, skins or node transforms), with the file's unit scale and no
// axis conversion. The scanner works on substrings and tolerates any text
// around what it looks for; it builds no parse tree.

#include "engine/core/mesh/mesh_geometry.hpp"
#include "pipeline/cook/mesh_geometry_builder.hpp"

#include <cstdint>
#include <filesystem>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace tovel {

// The first normal layer of a mesh block.
struct AsciiFbxNormalSource {
    std::vector<CookVec3> normals;  // already normalised
    std::vector<std::int32_t> indices;
    std::string mapping = "ByPolygonVertex";
    std::string reference = "Direct";
};

// The numbers of the array after `key`: from the key to its "{", then to
// "a:", then to the next "}". None when a search fails or the array is empty.
[[nodiscard]] std::optional<std::string_view> ascii_fbx_array_body(std::string_view text, std::string_view key);

// The text between the first two double quotes after `key`.
[[nodiscard]] std::optional<std::string> ascii_fbx_property_string(std::string_view text, std::string_view key);

// Every number in the text, anything that cannot start one being a separator.
[[nodiscard]] std::vector<double> parse_ascii_fbx_doubles(std::string_view text);
// The same with decimal integers, each kept to its low 32 bits.
[[nodiscard]] std::vector<std::int32_t> parse_ascii_fbx_ints(std::string_view text);

[[nodiscard]] std::optional<CookVec3> normal_for_ascii_fbx_corner(const AsciiFbxNormalSource& source,
                                                                  std::int32_t vertex_index,
                                                                  std::uint64_t corner_index,
                                                                  std::uint64_t polygon_index);

// One material-less geometry for every mesh block of the file; none when the
// file cannot be read, is not ASCII FBX or holds no triangle. Throws the cook
// budget's "composed USD mesh is too large to cook" for a mesh past it.
[[nodiscard]] std::optional<MeshGeometry> read_ascii_fbx_mesh_geometry(const std::filesystem::path& path);
[[nodiscard]] std::optional<MeshGeometry> read_ascii_fbx_mesh_geometry_text(std::string_view text);

}  // namespace tovel
