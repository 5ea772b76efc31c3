#pragma once

// Decoding one cooked mesh into the streams the GPU upload takes: a GPU mesh
// artifact ("VGMA"/"VGMF") as it is, or a zlib-compressed "MGRF" geometry
// packed here. Pure work on the blob, any thread, no lock.

#include "engine/assets/mesh_draw_metadata.hpp"
#include "engine/core/scene/cooked_scene.hpp"

#include <cstddef>
#include <cstdint>
#include <memory>
#include <vector>

namespace tovel::runtime {

struct MeshDecodeResult {
    std::shared_ptr<MeshGeometry> geometry; // empty for GPU mesh artifacts
    std::shared_ptr<MeshDrawMetadata> draw_metadata;
    std::shared_ptr<std::vector<std::byte>> vertex_stream; // 32 bytes per vertex
    std::shared_ptr<std::vector<std::byte>> skin_stream;   // 16 bytes per vertex, may be empty
    std::shared_ptr<std::vector<std::byte>> index_stream;  // u32
    std::shared_ptr<std::vector<std::byte>> joint_matrix_stream; // 64 bytes per joint per frame, may be empty
    std::uint32_t vertex_count = 0;
    std::uint32_t index_count = 0;
    std::uint32_t joint_count = 0;
    std::uint32_t frame_count = 0;
    bool valid = false;
};

// Never throws: a payload the decoders refuse, an empty geometry or skinning
// data that does not fit the skeleton gives a result that is not valid.
[[nodiscard]] MeshDecodeResult decode_mesh_asset_payload(const CookedAssetBlob& blob);

} // namespace tovel::runtime
