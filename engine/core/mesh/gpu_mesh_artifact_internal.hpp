#pragma once

// What the GPU mesh artifact encoder and decoder share; not for other modules.

#include "engine/core/mesh/gpu_mesh_artifact.hpp"

#include <stdexcept>

namespace tovel::gpu_mesh_artifact_internal {

inline constexpr std::uint32_t kArtifactMagic = 0x414D4756;  // "VGMA"
inline constexpr std::uint32_t kFragmentMagic = 0x464D4756;  // "VGMF"
inline constexpr std::uint64_t kMaxClips = 4096;
inline constexpr std::uint64_t kMaxMaterialSlots = 65536;
inline constexpr std::uint64_t kMaxSubmeshes = 1048576;

[[noreturn]] inline void fail(const char* message) { throw std::runtime_error(message); }

enum ChunkCodec : std::uint32_t { codec_raw = 0, codec_vertex = 1, codec_index = 2 };

struct EncodedChunk {
    GpuMeshArtifactChunkMetadata metadata;
    std::uint32_t codec = codec_raw;
    std::vector<std::byte> bytes;  // empty when parsed
};

struct ParsedArtifact {
    GpuMeshArtifactHeader header;
    std::vector<EncodedChunk> chunks;
};

[[nodiscard]] ParsedArtifact parse_header(std::span<const std::byte> bytes, bool require_complete);

// Clip validity as the decoder judges it; the encoder refuses the same clips.
[[nodiscard]] bool clip_is_valid(const MeshAnimationClip& clip, std::uint32_t animation_frame_count);

// Submesh ranges as the header reader judges them.
[[nodiscard]] bool submeshes_are_valid(std::span<const GpuMeshSubmesh> submeshes, std::uint32_t index_count,
                                       std::size_t material_slot_count);

}  // namespace tovel::gpu_mesh_artifact_internal
