#pragma once

#include "engine/core/artifacts/derived_artifact.hpp"
#include "engine/core/mesh/mesh_geometry.hpp"
#include "engine/core/ids/stable_id.hpp"

#include <array>
#include <cstddef>
#include <cstdint>
#include <span>
#include <vector>

namespace tovel {

// The "VGMA" GPU mesh artifact: a mesh in the form the renderer uploads.
// Vertices are packed to 32 bytes (position f32x3, normal snorm8x3, colour
// unorm8x4, four zero bytes, UV half x2, tangent snorm8x4), indices are
// 32-bit, skinned meshes add 16-byte skin records (joints u16x4, weights
// unorm8x4) and baked joint matrices. Each stream is a chunk at a 256-byte
// aligned offset behind a self-describing header. Decoding and the "VGMF"
// fragment form are in gpu_mesh_artifact_decoding.hpp.

struct GpuMeshSubmesh {
    std::uint32_t first_index = 0;
    std::uint32_t index_count = 0;
    std::uint32_t material_slot = 0;

    friend bool operator==(const GpuMeshSubmesh&, const GpuMeshSubmesh&) = default;
};

struct GpuMeshArtifactHeader {
    StableAssetId logical_asset_id;
    std::uint64_t source_content_hash = 0;
    std::uint32_t artifact_version = 1;
    // Not stored in the bytes: every artifact of this format is this encoding.
    GpuMeshArtifactEncoding encoding = GpuMeshArtifactEncoding::packed_world_lit_v2;
    std::uint32_t vertex_layout_version = 2;
    std::uint32_t index_format = 1;  // 32-bit indices
    std::uint32_t vertex_stride = 32;
    std::uint32_t skin_stride = 0;  // 16 with animation frames
    std::uint32_t vertex_count = 0;
    std::uint32_t index_count = 0;
    std::uint32_t joint_count = 0;
    std::uint32_t animation_frame_count = 0;
    std::uint32_t lod_count = 1;
    std::array<float, 3> bounds_center{};
    std::array<float, 3> bounds_dimensions{};
    float animation_duration_seconds = 0.0f;
    std::vector<GpuMeshArtifactChunkMetadata> chunks;
    std::vector<MeshAnimationClip> animation_clips;  // filled by decoding only
    std::vector<MeshMaterialSlot> material_slots;
    std::vector<GpuMeshSubmesh> submeshes;
    std::uint64_t header_size = 0;
    std::uint64_t artifact_size = 0;

    friend bool operator==(const GpuMeshArtifactHeader&, const GpuMeshArtifactHeader&) = default;
};

// Chunk kinds of the table.
enum GpuMeshChunkKind : std::uint32_t {
    gpu_mesh_chunk_vertices = 0,
    gpu_mesh_chunk_indices = 1,
    gpu_mesh_chunk_skin = 2,
    gpu_mesh_chunk_animation_frames = 3,
    gpu_mesh_chunk_animation_clips = 4,
};

// The renderer's 32-byte vertex. NaN components pack as 0.
[[nodiscard]] std::array<std::byte, 32> pack_gpu_mesh_vertex(const MeshVertex& vertex);

// Throws std::runtime_error with a fixed message for a source it cannot
// represent, including anything the decoder would refuse.
[[nodiscard]] std::vector<std::byte> encode_gpu_mesh_artifact(StableAssetId logical_asset_id,
                                                              std::uint64_t source_content_hash,
                                                              const MeshGeometry& geometry);

// Reads and checks the header (without clips). With `require_complete` the
// input must be the whole artifact; without it, at least the header.
[[nodiscard]] GpuMeshArtifactHeader inspect_gpu_mesh_artifact(std::span<const std::byte> bytes,
                                                              bool require_complete);

// "VGMA" or "VGMF" in the first four bytes.
[[nodiscard]] bool is_gpu_mesh_artifact(std::span<const std::byte> bytes);

}  // namespace tovel
