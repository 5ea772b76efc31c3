#pragma once

// The two dependency side files of a cooked USD mesh, both in its cache
// folder and both holding workspace-independent paths (one project cache
// serves every workspace of the project), mapped into the reading workspace
// when read:
// - the model-dependency record (cooked path + ".model-dependencies-v1"):
//   the material and texture assets the mesh depends on, payloads included;
// - the composition index (".usd-composition-index-v1"): the layer files the
//   composition read, whose sizes and content keys enter the mesh recipe.

#include "pipeline/scene/source_scene.hpp"

#include <cstddef>
#include <cstdint>
#include <filesystem>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

namespace tovel {

inline constexpr std::string_view kModelDependenciesTag = "vorn-model-dependencies-v1";
inline constexpr std::string_view kCompositionIndexTag = "vorn-usd-composition-index-v3-skerry-leaf";

[[nodiscard]] std::filesystem::path cached_model_dependencies_path(const SourceAsset& owner);

// Appends a 4-byte little-endian length and the bytes.
void append_dependency_bytes(std::vector<std::byte>& out, std::span<const std::byte> bytes);
[[nodiscard]] std::vector<std::byte> encode_cached_model_dependencies(const std::vector<SourceAsset>& assets);

// The count of a record whose tag and count read and whose count is within
// the limit; none otherwise. Reads no entry.
[[nodiscard]] std::optional<std::uint32_t> cached_model_dependencies_count(std::span<const std::byte> bytes);
// The assets of the record, empty on any defect (never throws for bad input):
// ids are recomputed from the paths, empty sources and resolved paths take
// the owner's, resolved paths are mapped into the owner's workspace.
[[nodiscard]] std::vector<SourceAsset> decode_cached_model_dependencies(const SourceAsset& owner,
                                                                        std::span<const std::byte> bytes);
void write_cached_model_dependencies(const SourceAsset& owner, const std::vector<SourceAsset>& assets);

[[nodiscard]] std::string workspace_independent_dependency_uri(const std::string& uri);
[[nodiscard]] std::string dependency_uri_for_current_workspace(const std::string& uri, const SourceAsset& owner);

// "shared-composition:" + the shared cook key, else + the canonical identity
// of the asset's source text.
[[nodiscard]] std::string mesh_composition_key(const SourceAsset& asset);
[[nodiscard]] std::filesystem::path mesh_composition_dependency_index_path(const SourceAsset& asset);

// The index text for already sorted, unique, workspace-independent paths.
[[nodiscard]] std::string mesh_composition_index_text(std::string_view key,
                                                      const std::vector<std::filesystem::path>& layers);
// The stored entries (empty ones skipped); none when the tag or key differs.
[[nodiscard]] std::optional<std::vector<std::string>> parse_mesh_composition_index(std::string_view text,
                                                                                   std::string_view key);
// The layer files of the asset's index mapped into the reading workspace;
// empty for a source that is no USD model or an index that does not match.
[[nodiscard]] std::vector<std::filesystem::path> read_mesh_composition_dependency_index(const SourceAsset& asset);
// Sorts, deduplicates and publishes the index; nothing for a non-USD source.
void write_mesh_composition_dependency_index(const SourceAsset& asset,
                                             const std::vector<std::filesystem::path>& layers);

}  // namespace tovel
