#pragma once

#include <cstddef>
#include <cstdint>
#include <functional>
#include <string>

namespace tovel::runtime {

// The seventeen values of a sound artifact answer, in the renderer's order.
struct NativeSoundArtifact {
    std::string asset_id;
    std::string content_hash;
    std::uint64_t content_size = 0;
    std::string content_url;
    std::string content_key;
    std::uint64_t download_size = 0;
    std::uint32_t sample_rate = 0;
    std::uint32_t channels = 0;
    std::uint64_t frame_count = 0;
    std::uint32_t packet_duration_frames = 0;
    std::uint32_t pre_skip_frames = 0;
    std::uint32_t end_trim_frames = 0;
    std::uint32_t seek_preroll_frames = 0;
    bool has_loop = false;
    std::uint64_t loop_start_frame = 0;
    std::uint64_t loop_end_frame = 0;
    std::string seek_index;  // "byteOffset:granulePosition" entries joined by ","
};

// The renderer entries the content fetches end in. The host binds them to
// the renderer it runs (the player, the viewport server, the in-process
// viewport); the fetch client knows no renderer. Ids and hashes are decimal
// texts; bytes are valid only during the call. Any entry left empty is
// skipped (and a query answers "nothing needed yet").
struct NativeAssetRenderer {
    using Bytes = const std::uint8_t*;
    std::function<void(const std::string& id, const std::string& hash, std::uint64_t size, Bytes, std::size_t)>
        complete_mesh_blob_fetch;
    std::function<void(const std::string& id, const std::string& hash, Bytes, std::size_t)> complete_mesh_fetch;
    std::function<bool(const std::string& id, const std::string& hash, std::uint64_t size)> resolve_mesh_artifact;
    std::function<void(const std::string& id, const std::string& hash, Bytes, std::size_t)>
        complete_collision_artifact_fetch;
    std::function<void(const NativeSoundArtifact&)> complete_sound_artifact_fetch;
    std::function<void(const std::string& id, const std::string& hash, const std::string& usage,
                       const std::string& recipe_key, bool final, Bytes, std::size_t)>
        complete_texture_artifact_fetch;
    std::function<void(const std::string& id, const std::string& hash, std::uint64_t size, Bytes, std::size_t)>
        complete_texture_blob_fetch;
    std::function<int(const std::string& id, const std::string& hash, const std::string& usage, float r, float g,
                      float b, float a, std::uint32_t max_dimension, bool final)>
        note_texture_artifact_metadata;
    std::function<int(const std::string& id, const std::string& hash, const std::string& usage,
                      const std::string& recipe_key)>
        coalesce_texture_artifact_fetch;
    std::function<void(const std::string& id, const std::string& hash, std::uint64_t size, Bytes, std::size_t)>
        complete_font_blob_fetch;
};

// Replaces the process's renderer entries; fetches already running use the
// entries of their next step.
void set_native_asset_renderer(NativeAssetRenderer renderer);

}  // namespace tovel::runtime
