#pragma once

// The cook cache on disk: where cooked meshes, textures and fonts live, how
// they are named, the manifest written beside each cooked file, and the two
// file operations every cache reader and writer goes through.
//
// A project's cache sits under its package folder (shared by all workspaces
// of the project), anything else under the working directory:
//   <root>/.derived/derived-artifacts/cooked/{Meshes,Textures,Fonts}/<n>.<suffix>
// where <n> is the cache hash of the asset's recipe text. Side files append
// their own suffix to the whole cooked path ("42.tovelmesh.manifest-v1").
//
// The four folders below the root are created and entered without following
// symbolic links; a cache folder reached through a link is never written.

#include "pipeline/scene/source_scene.hpp"

#include "engine/core/mesh/mesh_geometry.hpp"

#include <array>
#include <cstddef>
#include <cstdint>
#include <filesystem>
#include <mutex>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

namespace tovel {

enum class CookedKind { mesh, texture, font };

// FNV-1a 64 of the text's bytes with 0 and 1 mapped to 1; names cooked files,
// composition indexes and every other cache file.
[[nodiscard]] std::uint64_t cook_cache_hash(std::string_view text);

// "Meshes", "Textures", "Fonts" and ".tovelmesh", ".vorntexture", ".vornfont".
[[nodiscard]] std::string_view cooked_kind_folder_name(CookedKind kind);
[[nodiscard]] std::string_view cooked_kind_suffix(CookedKind kind);

// The process-wide cache locks, one per kind. Held only around cache file
// reads, repairs and publications; not re-entrant, and nobody holds two.
[[nodiscard]] std::mutex& cooked_cache_mutex(CookedKind kind);

// <root>/.derived/derived-artifacts/cooked/<kind>. Under a project root the
// older <root>/Cooked/<kind> folder is moved into place once per process when
// the new folder does not exist yet. The folder itself is not created here.
[[nodiscard]] std::filesystem::path derived_cook_cache_directory(const std::filesystem::path& root,
                                                                 CookedKind kind, bool project_root);

// The outer file of a package-relative path ("a.usdz[b.usda]" -> "a.usdz"),
// the path itself otherwise.
[[nodiscard]] std::string outer_package_file(const std::string& path);
[[nodiscard]] inline bool is_package_relative_path(const std::string& path) { return outer_package_file(path) != path; }

// The workspace-independent project package folder (".tovelproject" or
// ".tovelproj") that contains `path`; none outside any project.
[[nodiscard]] std::optional<std::filesystem::path> nearest_project_root_for_asset(const std::filesystem::path& path);
// The nearest folder at or above `path` holding "project.json". Positive
// answers are memoised for the process, negative ones for five seconds.
[[nodiscard]] std::optional<std::filesystem::path> nearest_physical_project_root_for_asset(
    const std::filesystem::path& path);
// The physical project package folder containing `path` (no workspace
// mapping). Throws the file-system error when `path` cannot be made absolute.
[[nodiscard]] std::optional<std::filesystem::path> nearest_project_root(const std::filesystem::path& path);

// `resolved_path` when not empty, else `source`.
[[nodiscard]] const std::string& asset_source_text(const SourceAsset& asset);

// The cache folder of the asset's kind: its project's when its source lies in
// a project, else the working directory's. Throws only when the working
// directory cannot be queried.
[[nodiscard]] std::filesystem::path cook_cache_directory_for_asset(const SourceAsset& asset, CookedKind kind);
[[nodiscard]] inline std::filesystem::path mesh_cache_directory_for_asset(const SourceAsset& asset) {
    return cook_cache_directory_for_asset(asset, CookedKind::mesh);
}

// The record of a ".manifest-v1" file. For a mesh the floats are the decoded
// geometry's bounds; zero otherwise.
struct CachedAssetManifest {
    std::uint64_t content_hash = 0;
    std::uint64_t payload_size = 0;
    std::array<float, 3> bounds_center{0.0f, 0.0f, 0.0f};
    std::array<float, 3> bounds_dimensions{0.0f, 0.0f, 0.0f};

    friend bool operator==(const CachedAssetManifest&, const CachedAssetManifest&) = default;
};

[[nodiscard]] std::filesystem::path cached_asset_manifest_path(const std::filesystem::path& cooked_file);
// The four-line manifest text, floats with six significant digits.
[[nodiscard]] std::string cached_asset_manifest_text(const CachedAssetManifest& manifest);
// None unless the tag, both non-zero numbers and six floats read.
[[nodiscard]] std::optional<CachedAssetManifest> parse_cached_asset_manifest(std::string_view text);
[[nodiscard]] std::optional<CachedAssetManifest> read_cached_asset_manifest(const std::filesystem::path& cooked_file);
// Writes nothing for an empty payload; bounds from `geometry` when given.
void write_cached_asset_manifest(const std::filesystem::path& cooked_file, std::span<const std::byte> payload,
                                 const MeshGeometry* geometry);

// The cache's own file access, in its own namespace: the client's content
// store has functions of the same names that follow links and throw.
namespace cook {

// The whole file, opened without following a symbolic link at its last
// component; none when missing, not a regular file, empty or unreadable.
[[nodiscard]] std::optional<std::vector<std::byte>> read_binary_file(const std::filesystem::path& path);

// Publishes `bytes` at `path` atomically (unique temporary, sync, rename; the
// target is never removed first). When `path` lies in a cook cache folder the
// folder chain below the cache root is created and checked without following
// links, and a linked folder refuses the write. True when published.
[[nodiscard]] bool write_binary_file_atomically(const std::filesystem::path& path, std::span<const std::byte> bytes);

}  // namespace cook

}  // namespace tovel
