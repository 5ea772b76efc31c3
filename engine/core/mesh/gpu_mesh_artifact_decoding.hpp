#pragma once

#include "engine/core/mesh/gpu_mesh_artifact.hpp"

#include <cstddef>
#include <cstdint>
#include <functional>
#include <span>
#include <vector>

namespace tovel {

// One byte range of a complete GPU mesh artifact.
struct GpuMeshArtifactRange {
    std::uint64_t byte_offset = 0;  // of the first byte within the complete artifact
    std::vector<std::byte> bytes;
};

// The streams a renderer uploads.
struct DecodedGpuMeshArtifact {
    GpuMeshArtifactHeader header;  // with the clips of the clip chunk
    std::vector<std::byte> vertices;          // vertex_count x 32
    std::vector<std::byte> indices;           // index_count u32
    std::vector<std::byte> skin;              // vertex_count x skin_stride, or empty
    std::vector<std::byte> animation_frames;  // 4x4 f32 per joint per frame, or empty
    std::uint64_t upload_bytes = 0;           // decoded length of every chunk
    std::uint64_t copied_bytes = 0;           // the same sum, reported separately
};

// Where decoded chunks are written: a buffer of exactly `size` bytes whose
// contents may be anything, since the decoder overwrites every byte before it
// returns. Lets a caller hand out recycled buffers instead of fresh, zeroed
// allocations; empty means plain new vectors.
using GpuMeshStreamAllocator = std::function<std::vector<std::byte>(std::size_t size)>;

// Decodes a whole "VGMA" artifact or a "VGMF" fragment, checking that it
// belongs to the expected asset and source (0 switches either check off).
// Throws std::runtime_error with a fixed message; never returns partial streams.
[[nodiscard]] DecodedGpuMeshArtifact decode_gpu_mesh_artifact(std::span<const std::byte> bytes,
                                                              StableAssetId expected_logical_asset_id,
                                                              std::uint64_t expected_source_content_hash,
                                                              const GpuMeshStreamAllocator& allocate = {});

// Decodes from the artifact's leading bytes (at least its header) and the
// ranges holding its chunks, in any order; ranges that match no chunk are
// ignored.
[[nodiscard]] DecodedGpuMeshArtifact decode_gpu_mesh_artifact_ranges(std::span<const std::byte> header_bytes,
                                                                     std::span<const GpuMeshArtifactRange> ranges,
                                                                     StableAssetId expected_logical_asset_id,
                                                                     std::uint64_t expected_source_content_hash);

// The "VGMF" fragment of a header and chunk ranges: a form that decodes to the
// same streams as the whole artifact, without the padding between chunks.
[[nodiscard]] std::vector<std::byte> encode_gpu_mesh_artifact_fragment(std::span<const std::byte> header_bytes,
                                                                       std::span<const GpuMeshArtifactRange> ranges);

}  // namespace tovel
