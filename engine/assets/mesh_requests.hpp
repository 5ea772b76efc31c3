#pragma once

// Starting mesh loads and taking their bytes back: one download shared by all
// assets that point at the same cooked representation, the host entries the
// downloads complete through, and forgetting everything in flight for an asset.
//
// `_locked` functions run on the main thread with the state mutex held; the
// host entries take it themselves and copy the bytes first.

#include "engine/assets/mesh_cache.hpp"

#include <cstddef>
#include <cstdint>

namespace tovel::runtime {

// The world's record when it is a mesh, else the drop preview's, else null.
[[nodiscard]] const CookedAssetBlob* mesh_asset_metadata_locked(RuntimeAppState& state, MeshResidency& meshes,
                                                                StableAssetId asset);
void start_mesh_decode_locked(RuntimeAppState& state, MeshResidency& meshes, CookedAssetBlob record,
                              std::uint64_t frame);
void clear_mesh_decode_requests_locked(MeshResidency& meshes, StableAssetId asset);

void complete_mesh_blob_fetch_locked(RuntimeAppState& state, MeshResidency& meshes, StableAssetId asset,
                                     std::uint64_t content_hash, std::uint64_t uncompressed_size,
                                     std::vector<std::byte> bytes);
bool resolve_mesh_artifact_locked(RuntimeAppState& state, MeshResidency& meshes, StableAssetId asset,
                                  std::uint64_t content_hash, std::uint64_t uncompressed_size, std::uint64_t frame);

// Host entries: any thread; the bytes are copied before the state lock.
void varev_renderer_complete_mesh_blob_fetch(const char* asset_id, const char* content_hash,
                                             std::uint64_t uncompressed_size, const std::uint8_t* bytes,
                                             std::size_t byte_count);
void varev_renderer_complete_mesh_fetch(const char* asset_id, const char* content_hash, const std::uint8_t* bytes,
                                        std::size_t byte_count);
bool varev_renderer_resolve_mesh_artifact(const char* asset_id, const char* content_hash,
                                          std::uint64_t uncompressed_size);

} // namespace tovel::runtime
