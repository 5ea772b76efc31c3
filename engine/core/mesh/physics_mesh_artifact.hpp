#pragma once

#include "engine/core/artifacts/derived_artifact.hpp"
#include "engine/core/ids/stable_id.hpp"

#include <array>
#include <cstddef>
#include <cstdint>
#include <span>
#include <vector>

namespace tovel {

// The "PMSH" physics mesh artifact: the static triangle-mesh collider of a
// mesh asset, as flat positions and a triangle list, behind the identity of
// the source it was made from and its metadata record.
struct DecodedPhysicsMeshArtifact {
    StableAssetId logical_asset_id;  // as stored; 0 when the artifact names none
    std::uint64_t source_content_hash = 0;
    PhysicsMeshArtifactMetadata metadata;
    std::vector<std::array<float, 3>> vertices;
    std::vector<std::uint32_t> indices;  // three per triangle, each below the vertex count
};

// The asset id is checked but not stored (the bytes always carry 0).
// Refuses anything its decoder would refuse.
[[nodiscard]] std::vector<std::byte> encode_physics_mesh_artifact(StableAssetId logical_asset_id,
                                                                  std::uint64_t source_content_hash,
                                                                  const PhysicsMeshArtifactMetadata& metadata,
                                                                  std::span<const std::array<float, 3>> vertices,
                                                                  std::span<const std::uint32_t> indices);

// An expected id or hash of 0 skips that identity check.
[[nodiscard]] DecodedPhysicsMeshArtifact decode_physics_mesh_artifact(std::span<const std::byte> bytes,
                                                                      StableAssetId expected_logical_asset_id,
                                                                      std::uint64_t expected_source_content_hash);

// At least 8 bytes starting "PMSH" with version 2; never throws.
[[nodiscard]] bool is_physics_mesh_artifact(std::span<const std::byte> bytes);

}  // namespace tovel
