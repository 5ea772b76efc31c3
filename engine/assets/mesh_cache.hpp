#pragma once

// Decoded meshes until their data sits in retained GPU buffers: the cache
// entry per mesh asset, the completion of a decode on the main thread, the
// lookup every consumer uses, and the frame's upload step that packs queued
// meshes into shared arena buffers.
//
// Main thread, state mutex held.

#include "engine/assets/mesh_decode.hpp"
#include "engine/assets/retained_mesh_buffers.hpp"
#include "engine/core/artifacts/runtime_capabilities.hpp"
#include "engine/render/state/runtime_app_state.hpp"

#include <chrono>
#include <cstdint>
#include <deque>
#include <functional>
#include <map>
#include <optional>
#include <set>
#include <span>
#include <string>
#include <utility>
#include <vector>

namespace tovel::runtime {

struct MeshCacheEntry {
    std::uint64_t content_hash = 0;
    std::string representation_identity;
    std::string project_id;
    std::string source_uri;
    std::shared_ptr<MeshGeometry> geometry;
    std::shared_ptr<MeshDrawMetadata> draw_metadata;
    std::shared_ptr<std::vector<std::byte>> vertex_stream;
    std::shared_ptr<std::vector<std::byte>> skin_stream;
    std::shared_ptr<std::vector<std::byte>> index_stream;
    std::shared_ptr<std::vector<std::byte>> joint_matrix_stream;
    std::uint32_t vertex_count = 0;
    std::uint32_t index_count = 0;
    std::uint32_t joint_count = 0;
    std::uint32_t frame_count = 0;
    bool uploaded = false;
    std::uint64_t last_used_frame = 0;
};

struct MeshGeometryLookup {
    std::uint64_t content_hash = 0;
    std::shared_ptr<MeshGeometry> geometry;
    std::shared_ptr<MeshDrawMetadata> draw_metadata;
    bool ready = false;
    bool pending = false;
    bool unavailable = false;
};

struct MeshRepresentationBinding {
    std::uint64_t content_hash = 0;
    std::string identity;
};

using MeshGenerationIdentity = std::pair<StableAssetId, std::uint64_t>; // asset, content hash

struct PendingRetainedMeshUpload {
    StableAssetId asset;
    std::uint64_t content_hash = 0;
};

inline constexpr std::size_t kRetainedUploadBatchLimit = 2048;
inline constexpr std::uint64_t kRetainedUploadBatchBytes = 8ull << 20;
inline constexpr std::int64_t kRetainedUploadGateMs = 250;

struct MeshResidency {
    std::map<StableAssetId, MeshCacheEntry> mesh_cache;
    std::map<StableAssetId, MeshCacheEntry> pending_mesh_cache_replacements;
    // Load bookkeeping shared with the request path.
    std::map<StableAssetId, std::uint64_t> requested_mesh_assets;
    std::map<StableAssetId, std::uint64_t> mesh_representation_fetches;
    std::map<StableAssetId, std::uint64_t> unavailable_mesh_assets;
    std::map<StableAssetId, MeshRepresentationBinding> mesh_representation_bindings;
    std::map<std::string, MeshGenerationIdentity> mesh_fetch_owners;
    std::map<std::string, std::vector<MeshGenerationIdentity>> mesh_fetch_waiters;

    std::deque<PendingRetainedMeshUpload> pending_retained_mesh_uploads;
    std::set<StableAssetId> pending_retained_mesh_upload_ids;
    std::optional<std::int64_t> pending_retained_mesh_upload_oldest_ms;
    bool pending_retained_mesh_large_scene = false;

    std::set<StableAssetId> startup_visible_mesh_assets;
    std::optional<std::chrono::steady_clock::time_point> first_visible_geometry_at;
    std::optional<std::chrono::steady_clock::time_point> connect_started_at;
    bool view_refresh_needed = false;
    std::uint64_t current_frame = 0; // the frame of the last residency step, for the host entries

    std::map<StableAssetId, CookedAssetBlob> drop_preview_mesh_assets; // meshes only the drop preview knows
    std::uint64_t drop_preview_pinned_mesh_hash = 0; // the shown preview's mesh; 0 while none (resource_pins.hpp)
    RuntimeCapabilities capabilities;                       // stated when choosing a representation
    std::optional<std::chrono::steady_clock::time_point> first_visual_request_at;

    std::function<std::int64_t()> clock;                    // steady ms; tests advance their own
    std::function<void(const CookedAssetBlob&)> start_load; // replaces the request path (tests)
    std::function<bool()> decode_work_in_flight;            // queued or finished decodes exist

    [[nodiscard]] std::int64_t now_ms() const;
};

[[nodiscard]] MeshResidency& mesh_residency();

void complete_mesh_decode_locked(RuntimeAppState& state, MeshResidency& meshes, const CookedAssetBlob& blob,
                                 const MeshDecodeResult& result, std::uint64_t frame);
[[nodiscard]] MeshGeometryLookup mesh_geometry_for_asset_locked(RuntimeAppState& state, MeshResidency& meshes,
                                                                StableAssetId asset, bool request,
                                                                std::uint64_t frame);
[[nodiscard]] RetainedMeshKey retained_mesh_key_for_generation_locked(const MeshResidency& meshes,
                                                                      StableAssetId asset, std::uint64_t content_hash);
[[nodiscard]] MeshCacheEntry* mesh_upload_entry_locked(MeshResidency& meshes, StableAssetId asset,
                                                       std::uint64_t content_hash);
// The frame's share of finished decodes: at most 64 taken from the pool and
// completed in the order they finished.
void complete_finished_mesh_decodes_locked(RuntimeAppState& state, MeshResidency& meshes, std::uint64_t frame);
// The frame's mesh residency steps: finished decodes, then the upload step;
// a changed cache asks the view for a refresh.
void run_mesh_residency_step_locked(RuntimeAppState& state, MeshResidency& meshes, std::uint64_t frame);
// Returns true when a batch was committed.
bool process_pending_retained_mesh_uploads_locked(RuntimeAppState& state, MeshResidency& meshes,
                                                  std::uint64_t frame);

struct MeshUploadGeometryStreams {
    std::span<const std::byte> vertices;
    std::span<const std::byte> skin;
    std::span<const std::byte> indices;
};
// 64-bit FNV-1a over each span's length (8 bytes, least significant first)
// and bytes; 0 and 1 become 1.
[[nodiscard]] std::uint64_t mesh_upload_geometry_hash(const MeshUploadGeometryStreams& streams);
[[nodiscard]] std::uint64_t mesh_cpu_bytes(const MeshCacheEntry& entry);

} // namespace tovel::runtime
