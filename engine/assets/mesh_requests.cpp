#include "engine/assets/mesh_requests.hpp"

#include "engine/assets/decode_workers.hpp"
#include "engine/assets/host_completion.hpp"
#include "engine/assets/representation_fetch.hpp"
#include "engine/assets/runtime_representations.hpp"
#include "engine/assets/startup_budget.hpp"
#include "engine/core/mesh/gpu_mesh_artifact.hpp"
#include "engine/render/state/renderer_switches.hpp"
#include "engine/render/state/timed_state_lock.hpp"
#include "engine/state/performance_trace.hpp"

#include <algorithm>
#include <iostream>
#include <string>

namespace tovel::runtime {
namespace {

bool uploaded_with_buffer(const MeshCacheEntry& entry, StableAssetId asset) {
    if (!entry.uploaded || !entry.draw_metadata) return false;
    const auto found =
        retained_mesh_buffers().find(make_retained_mesh_key(asset.value, entry.content_hash, entry.representation_identity));
    return found != retained_mesh_buffers().end() && found->second.vertex_buffer.id != 0;
}

void note_first_visual_request(MeshResidency& meshes) {
    if (meshes.first_visual_request_at) return;
    const auto now = std::chrono::steady_clock::now();
    meshes.first_visual_request_at = now;
    if (runtime_logs_enabled() && meshes.connect_started_at) {
        const auto ns = std::chrono::duration_cast<std::chrono::nanoseconds>(now - *meshes.connect_started_at).count();
        write_startup_budget_line(std::cerr, "first-visual-request", ns, 300);
    }
}

void mark_unavailable(MeshResidency& meshes, StableAssetId asset, std::uint64_t hash) {
    meshes.requested_mesh_assets.erase(asset);
    meshes.unavailable_mesh_assets[asset] = hash;
    meshes.view_refresh_needed = true;
}

} // namespace

const CookedAssetBlob* mesh_asset_metadata_locked(RuntimeAppState& state, MeshResidency& meshes, StableAssetId asset) {
    if (const CookedAssetBlob* record = state.world.asset(asset); record != nullptr && record->kind == AssetKind::mesh) {
        return record;
    }
    const auto preview = meshes.drop_preview_mesh_assets.find(asset);
    return preview == meshes.drop_preview_mesh_assets.end() ? nullptr : &preview->second;
}

void start_mesh_decode_locked(RuntimeAppState& state, MeshResidency& meshes, CookedAssetBlob record,
                              std::uint64_t frame) {
    const StableAssetId id = record.asset_id;
    const std::uint64_t h = record.content_hash;
    if (auto r = meshes.pending_mesh_cache_replacements.find(id);
        r != meshes.pending_mesh_cache_replacements.end() && r->second.content_hash == h) {
        return;
    }
    if (auto u = meshes.unavailable_mesh_assets.find(id); u != meshes.unavailable_mesh_assets.end() && u->second == h) {
        return;
    }
    if (auto q = meshes.requested_mesh_assets.find(id); q != meshes.requested_mesh_assets.end() && q->second == h) {
        return;
    }
    const std::string identity = immutable_mesh_representation_key(record, meshes.capabilities);
    if (!identity.empty()) {
        meshes.mesh_representation_bindings[id] = {h, identity};
        for (const auto& [other, entry] : meshes.mesh_cache) {
            if (entry.representation_identity != identity || !uploaded_with_buffer(entry, other)) continue;
            MeshCacheEntry copy = entry;
            copy.content_hash = h;
            copy.project_id = state.project_id;
            copy.source_uri = record.source_uri;
            copy.last_used_frame = frame;
            meshes.mesh_cache[id] = std::move(copy);
            meshes.pending_mesh_cache_replacements.erase(id);
            meshes.requested_mesh_assets.erase(id);
            meshes.mesh_representation_fetches.erase(id);
            meshes.unavailable_mesh_assets.erase(id);
            meshes.view_refresh_needed = true;
            return;
        }
        const MeshGenerationIdentity self{id, h};
        if (auto owner = meshes.mesh_fetch_owners.find(identity);
            owner != meshes.mesh_fetch_owners.end() && owner->second != self) {
            auto& waiters = meshes.mesh_fetch_waiters[identity];
            if (std::find(waiters.begin(), waiters.end(), self) == waiters.end()) waiters.push_back(self);
            meshes.requested_mesh_assets[id] = h;
            meshes.mesh_representation_fetches.erase(id);
            meshes.unavailable_mesh_assets.erase(id);
            return;
        }
        meshes.mesh_fetch_owners[identity] = self;
    }
    meshes.requested_mesh_assets[id] = h;
    meshes.unavailable_mesh_assets.erase(id);
    note_first_visual_request(meshes);

    // A legacy inline payload is never decoded when a representation can be fetched.
    if (!is_gpu_mesh_artifact(record.compressed_payload) && h != 0 && state.callbacks.fetch_cooked_mesh) {
        record.compressed_payload.clear();
        record.compressed_size = 0;
    }
    if (record.compressed_payload.empty()) {
        if (const auto chosen = ready_runtime_representation(record, "render", 0, std::nullopt, nullptr,
                                                             meshes.capabilities)) {
            meshes.mesh_representation_fetches[id] = h;
            const std::uint64_t size = record.uncompressed_size;
            const bool started = fetch_runtime_representation_bytes_locked(
                state, *chosen, [id, h, size](std::span<const std::byte> bytes) {
                    const std::string id_text = std::to_string(id.value);
                    const std::string hash_text = std::to_string(h);
                    varev_renderer_complete_mesh_blob_fetch(id_text.c_str(), hash_text.c_str(), size,
                                                            reinterpret_cast<const std::uint8_t*>(bytes.data()),
                                                            bytes.size());
                });
            if (started) return;
            meshes.mesh_representation_fetches.erase(id);
        }
        if (state.callbacks.fetch_cooked_mesh) {
            const std::string query = mesh_representation_query(record, h, state.workspace);
            meshes.mesh_representation_fetches[id] = h;
            state.callbacks.fetch_cooked_mesh(id.value, h, query);
            return;
        }
        mark_unavailable(meshes, id, h);
        return;
    }
    decode_worker_pool().enqueue_mesh_decode_work(std::move(record));
}

void clear_mesh_decode_requests_locked(MeshResidency& meshes, StableAssetId asset) {
    if (auto binding = meshes.mesh_representation_bindings.find(asset);
        binding != meshes.mesh_representation_bindings.end()) {
        const std::string identity = binding->second.identity;
        meshes.mesh_representation_bindings.erase(binding);
        if (!identity.empty()) {
            auto owner = meshes.mesh_fetch_owners.find(identity);
            if (owner != meshes.mesh_fetch_owners.end() && owner->second.first == asset) {
                meshes.mesh_fetch_owners.erase(owner);
                if (auto waiters = meshes.mesh_fetch_waiters.find(identity); waiters != meshes.mesh_fetch_waiters.end()) {
                    // The waiters start their own loads when next asked.
                    for (const auto& [waiter, hash] : waiters->second) {
                        meshes.requested_mesh_assets.erase(waiter);
                        meshes.mesh_representation_fetches.erase(waiter);
                    }
                    meshes.mesh_fetch_waiters.erase(waiters);
                }
            } else if (auto waiters = meshes.mesh_fetch_waiters.find(identity);
                       waiters != meshes.mesh_fetch_waiters.end()) {
                std::erase_if(waiters->second, [&](const MeshGenerationIdentity& t) { return t.first == asset; });
                if (waiters->second.empty()) meshes.mesh_fetch_waiters.erase(waiters);
            }
        }
    }
    meshes.requested_mesh_assets.erase(asset);
    meshes.unavailable_mesh_assets.erase(asset);
    meshes.mesh_representation_fetches.erase(asset);
    decode_worker_pool().clear_mesh_requests(asset);
    std::erase_if(meshes.pending_retained_mesh_uploads,
                  [&](const PendingRetainedMeshUpload& upload) { return upload.asset == asset; });
    meshes.pending_retained_mesh_upload_ids.erase(asset);
    meshes.pending_mesh_cache_replacements.erase(asset);
}

void complete_mesh_blob_fetch_locked(RuntimeAppState& state, MeshResidency& meshes, StableAssetId id,
                                     std::uint64_t h, std::uint64_t s, std::vector<std::byte> bytes) {
    const auto fetch = meshes.mesh_representation_fetches.find(id);
    if (fetch == meshes.mesh_representation_fetches.end() || (fetch->second != 0 && fetch->second != h) ||
        (h == 0 && fetch->second != 0)) {
        return;
    }
    meshes.mesh_representation_fetches.erase(fetch);
    if (h == 0 || s == 0 || !id.is_set() || bytes.empty()) {
        mark_unavailable(meshes, id, h);
        return;
    }
    const CookedAssetBlob* record = mesh_asset_metadata_locked(state, meshes, id);
    if (record == nullptr || (record->content_hash != 0 && record->content_hash != h)) {
        meshes.requested_mesh_assets.erase(id);
        return;
    }
    CookedAssetBlob blob;
    blob.asset_id = id;
    blob.kind = AssetKind::mesh;
    blob.content_hash = h;
    blob.uncompressed_size = s;
    blob.compressed_size = bytes.size();
    blob.compressed_payload = std::move(bytes);
    blob.dependency_generation_complete = true;
    blob.dependency_generation = 0;
    const CookedAssetBlob* world_record = state.world.asset(id);
    if (world_record == nullptr || world_record->kind != AssetKind::mesh) {
        CookedAssetBlob& preview = meshes.drop_preview_mesh_assets[id];
        preview.content_hash = h;
        preview.uncompressed_size = s;
        preview.compressed_size = blob.compressed_size;
    } else if (!state.world.set_asset_content_metadata(id, h, s, blob.compressed_size)) {
        mark_unavailable(meshes, id, h);
        return;
    }
    meshes.requested_mesh_assets[id] = h;
    decode_worker_pool().enqueue_mesh_decode_work(std::move(blob));
    meshes.view_refresh_needed = true;
}

bool resolve_mesh_artifact_locked(RuntimeAppState& state, MeshResidency& meshes, StableAssetId id, std::uint64_t h,
                                  std::uint64_t s, std::uint64_t frame) {
    const auto fetch = meshes.mesh_representation_fetches.find(id);
    if (fetch == meshes.mesh_representation_fetches.end() || (fetch->second != 0 && fetch->second != h)) return false;
    const CookedAssetBlob* record = mesh_asset_metadata_locked(state, meshes, id);
    if (record == nullptr || (record->content_hash != 0 && record->content_hash != h)) return false;
    const CookedAssetBlob* world_record = state.world.asset(id);
    if (world_record == nullptr || world_record->kind != AssetKind::mesh) {
        auto preview = meshes.drop_preview_mesh_assets.find(id);
        if (preview == meshes.drop_preview_mesh_assets.end()) return false;
        preview->second.content_hash = h;
        preview->second.uncompressed_size = s;
    } else if (!state.world.set_asset_content_metadata(id, h, s, 0)) {
        return false;
    }
    meshes.requested_mesh_assets[id] = h;
    meshes.mesh_representation_fetches[id] = h;
    for (const auto& [other, entry] : meshes.mesh_cache) {
        if (entry.content_hash != h || !entry.draw_metadata || !entry.uploaded) continue;
        MeshCacheEntry copy = entry;
        copy.last_used_frame = frame;
        meshes.mesh_cache[id] = std::move(copy);
        meshes.requested_mesh_assets.erase(id);
        meshes.mesh_representation_fetches.erase(id);
        meshes.unavailable_mesh_assets.erase(id);
        meshes.view_refresh_needed = true;
        performance_trace_counter("assets", "Mesh fetch bytes", 0.0);
        return true;
    }
    meshes.view_refresh_needed = true;
    return false;
}


void varev_renderer_complete_mesh_blob_fetch(const char* asset_id, const char* content_hash,
                                             std::uint64_t uncompressed_size, const std::uint8_t* bytes,
                                             std::size_t byte_count) {
    const tovel::StableAssetId id{parse_host_decimal(asset_id)};
    const std::uint64_t hash = parse_host_decimal(content_hash);
    // A null pointer is a failed fetch whatever the count says.
    std::vector<std::byte> copy = copy_host_bytes(bytes, byte_count).value_or(std::vector<std::byte>{});
    performance_trace_counter("assets", "Mesh fetch bytes", static_cast<double>(copy.size()));
    TimedStateLock lock("complete-mesh-blob-fetch");
    complete_mesh_blob_fetch_locked(renderer_state(), mesh_residency(), id, hash, uncompressed_size, std::move(copy));
}

void varev_renderer_complete_mesh_fetch(const char* asset_id, const char* content_hash, const std::uint8_t* bytes,
                                        std::size_t byte_count) {
    const tovel::StableAssetId id{parse_host_decimal(asset_id)};
    const std::uint64_t h = parse_host_decimal(content_hash);
    std::vector<std::byte> copy = copy_host_bytes(bytes, byte_count).value_or(std::vector<std::byte>{});
    TimedStateLock lock("complete-mesh-fetch");
    RuntimeAppState& state = renderer_state();
    MeshResidency& meshes = mesh_residency();
    const auto requested = meshes.requested_mesh_assets.find(id);
    if (requested == meshes.requested_mesh_assets.end() || requested->second != h) return;
    if (auto fetch = meshes.mesh_representation_fetches.find(id);
        fetch != meshes.mesh_representation_fetches.end() && fetch->second != h) {
        return;
    }
    const tovel::CookedAssetBlob* record = mesh_asset_metadata_locked(state, meshes, id);
    if (record == nullptr || (record->content_hash != 0 && record->content_hash != h)) {
        meshes.requested_mesh_assets.erase(id);
        meshes.mesh_representation_fetches.erase(id);
        return;
    }
    tovel::CookedAssetBlob blob = *record;
    blob.compressed_size = copy.size();
    blob.compressed_payload = std::move(copy);
    if (blob.compressed_payload.empty() && !record->content_url.empty()) {
        meshes.requested_mesh_assets.erase(id);
        meshes.mesh_representation_fetches.erase(id);
        meshes.unavailable_mesh_assets[id] = h;
        meshes.view_refresh_needed = true;
        return;
    }
    const MeshDecodeResult result = decode_mesh_asset_payload(blob);
    complete_mesh_decode_locked(state, meshes, blob, result, meshes.current_frame);
}

bool varev_renderer_resolve_mesh_artifact(const char* asset_id, const char* content_hash,
                                          std::uint64_t uncompressed_size) {
    if (content_hash == nullptr) return false;
    const tovel::StableAssetId id{parse_host_decimal(asset_id)};
    const std::uint64_t h = parse_host_decimal(content_hash);
    if (uncompressed_size == 0 || !id.is_set() || h == 0) return false;
    TimedStateLock lock("resolve-mesh-artifact");
    return resolve_mesh_artifact_locked(renderer_state(), mesh_residency(), id, h, uncompressed_size,
                                        mesh_residency().current_frame);
}

} // namespace tovel::runtime
