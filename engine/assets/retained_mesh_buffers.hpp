#pragma once

// The GPU side of resident meshes: one RetainedMeshBuffer per retained mesh,
// each a share of an arena buffer that holds the streams of one upload batch.
//
// Render thread only; callers hold the state mutex.

#include "libs/varev/gfx.h"

#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <unordered_map>

namespace tovel::runtime {

// Exactly one part names the mesh: the artifact key when the mesh came from
// an artifact ({0, 0, key}), else the content hash ({0, hash, ""}), else the
// asset id ({id, 0, ""}). Meshes sharing an artifact or a hash share buffers.
struct RetainedMeshKey {
    std::uint64_t asset_id = 0;
    std::uint64_t content_hash = 0;
    std::string artifact_key;
    friend bool operator==(const RetainedMeshKey&, const RetainedMeshKey&) = default;
};

[[nodiscard]] RetainedMeshKey make_retained_mesh_key(std::uint64_t asset_id, std::uint64_t content_hash,
                                                     std::string artifact_key);

struct RetainedMeshKeyHash {
    std::size_t operator()(const RetainedMeshKey& key) const noexcept;
};

struct RetainedMeshBuffer {
    // The GPU buffer of one batch; destroyed with the last member sharing it.
    struct Arena {
        sg_buffer buffer{};
        std::uint64_t bytes = 0;
        Arena() = default;
        Arena(sg_buffer b, std::uint64_t n) : buffer(b), bytes(n) {}
        Arena(const Arena&) = delete;
        Arena& operator=(const Arena&) = delete;
        ~Arena();
    };

    std::shared_ptr<Arena> arena;
    std::uint64_t content_hash = 0;
    sg_buffer vertex_buffer{};
    sg_buffer skin_buffer{};
    sg_buffer index_buffer{};
    sg_buffer palette_buffer{};
    sg_view animation_view{};
    std::uint32_t vertex_offset = 0;
    std::uint32_t skin_offset = 0;
    std::uint32_t index_offset = 0;
    std::uint32_t vertex_count = 0;
    std::uint32_t index_count = 0;
    std::uint32_t joint_count = 0;
    std::uint32_t frame_count = 0;
    std::uint64_t gpu_bytes = 0;
    std::uint64_t last_used_frame = 0;
};

using RetainedMeshBufferMap = std::unordered_map<RetainedMeshKey, RetainedMeshBuffer, RetainedMeshKeyHash>;

[[nodiscard]] RetainedMeshBufferMap& retained_mesh_buffers();

// Destroys every view, releases the arenas and empties the map.
void destroy_retained_mesh_buffers();
// The same for the buffers of one content hash; an arena shared with other
// meshes lives on with them. True when any buffer went.
bool destroy_retained_mesh_buffers_for_content(std::uint64_t content_hash);

} // namespace tovel::runtime
