/*
 * Turns cooked snapshot bytes into the running scene. The host entry decodes without the lock,
 * then takes it and hands the snapshot to the load step, which fits the asset caches and request
 * tables to the new asset table, starts a few mesh decodes and only then replaces the world. That
 * order matters: the pruning compares the new table with `state.world`, which must still hold the
 * previous scene. After the swap, colliders, sounds, previews and the gizmo drag start over and
 * the view is refreshed.
 */
#include "engine/interaction/snapshot_loading.hpp"

#include "engine/assets/audio_output.hpp"
#include "engine/assets/materials.hpp"
#include "engine/assets/mesh_cache.hpp"
#include "engine/assets/mesh_colliders.hpp"
#include "engine/assets/mesh_requests.hpp"
#include "engine/assets/resource_pins.hpp"
#include "engine/assets/runtime_representations.hpp"
#include "engine/assets/sound_sources.hpp"
#include "engine/assets/texture_lifetimes.hpp"
#include "engine/assets/texture_requests.hpp"
#include "engine/core/artifacts/runtime_asset_closure.hpp"
#include "engine/core/scene/cooked_scene_payloads.hpp"
#include "engine/interaction/font_fetch_hook.hpp"
#include "engine/interaction/gizmo_submission.hpp"
#include "engine/interaction/preview_bookkeeping.hpp"
#include "engine/interaction/property_preview.hpp"
#include "engine/interaction/view_state.hpp"
#include "engine/render/state/runtime_app_state.hpp"
#include "engine/render/state/timed_state_lock.hpp"
#include "engine/state/performance_trace.hpp"

#include <algorithm>
#include <exception>
#include <map>
#include <set>
#include <span>

namespace tovel::runtime {

namespace {

// How the new snapshot describes one asset.
struct AssetIdentity {
    AssetKind kind = AssetKind::unknown;
    std::uint64_t content_hash = 0;
    std::string source_uri;
};

// An entry goes only when the previous world knew its id and the asset is not in the unchanged
// set. An id the previous world did not hold, such as a mesh asked for by a drop preview, keeps
// its entry.
template <class Map>
void erase_changed(Map& table, const std::set<StableAssetId>& unchanged, const RuntimeWorld& previous) {
    std::erase_if(table, [&](const auto& entry) {
        return !unchanged.contains(entry.first) && previous.asset(entry.first) != nullptr;
    });
}

// Tells whether a cached mesh may stay under its id. A snapshot hash of 0 means the content is not
// known, which is no ground to drop it. Differing hashes still pass within one named project: an
// entry with hash 5 from project p stays when the snapshot says 7 and the runtime is also on p,
// but goes when the runtime is on q.
bool mesh_entry_survives(const MeshCacheEntry& entry, const AssetIdentity& identity, const std::string& project_id) {
    if (identity.kind != AssetKind::mesh) return false;
    if (identity.content_hash == 0 || identity.content_hash == entry.content_hash) return true;
    if (!entry.project_id.empty() && entry.project_id == project_id) return true;
    // A local file of a project-less runtime keeps its decode when the path is the same.
    return project_id.empty() && entry.project_id.empty() && !entry.source_uri.empty() &&
           entry.source_uri == identity.source_uri && entry.source_uri.front() == '/';
}

// The broker's unchanged assets, less those a live edit moved away from the
// content the broker last bound: their requests are for the edited content.
std::set<StableAssetId> unchanged_since_previous_scene(RuntimeAppState& state, const CookedSceneSnapshot& snapshot) {
    std::set<StableAssetId> unchanged = state.resource_broker.apply_asset_table(snapshot.assets).unchanged_assets;
    const auto& bindings = state.resource_broker.bindings();
    // Example: the broker bound hash 5, a live edit moved the world to hash 9, and the snapshot
    // says 5 again. The broker reports no change, yet the requests under way are for 9, so the
    // asset leaves the set and its bookkeeping is dropped later.
    std::erase_if(unchanged, [&](StableAssetId asset) {
        const CookedAssetBlob* previous = state.world.asset(asset);
        const auto binding = bindings.find(asset);
        // An asset missing from the world or from the bindings gives nothing to compare, so the
        // broker's verdict stands.
        if (previous == nullptr || binding == bindings.end()) return false;
        return previous->kind != binding->second.kind ||
               (previous->content_hash != 0 && previous->content_hash != binding->second.key.content_hash);
    });
    return unchanged;
}

// The rows both a connect and a snapshot reset: previews, suspensions and the drag.
void reset_gizmo_and_preview_state_locked(RuntimeAppState& state) {
    clear_scene_property_previews_locked(state);
    clear_all_preview_state_locked(state);
    InteractionState& interaction = state.interaction;
    interaction.gizmo_drag_active = false;
    interaction.gizmo_drag_session_id.clear();
    interaction.gizmo_drag_targets.clear();
}

}  // namespace

// Works in three passes: copy reusable entries into pools keyed by content, give snapshot assets
// the pooled entry that fits their content, then erase what no longer matches.
void retain_matching_asset_caches_for_snapshot_locked(RuntimeAppState& state, const CookedSceneSnapshot& snapshot) {
    MeshResidency& meshes = mesh_residency();
    SoundResidency& sounds = sound_residency();
    MaterialResidency& materials = material_residency();
    const std::set<StableAssetId> unchanged = unchanged_since_previous_scene(state, snapshot);

    std::map<StableAssetId, AssetIdentity> identities;
    for (const CookedAssetBlob& blob : snapshot.assets) {
        identities[blob.asset_id] = {blob.kind, blob.content_hash, blob.source_uri};
    }
    // Meshes recorded for drop previews are judged like snapshot assets, but `try_emplace` lets
    // the snapshot's own row win for the same id. A record with hash 0 gets no row, and the mesh
    // cache pass below leaves ids without a row alone.
    for (const auto& [id, record] : meshes.drop_preview_mesh_assets) {
        if (record.content_hash != 0) identities.try_emplace(id, AssetIdentity{AssetKind::mesh, record.content_hash, record.source_uri});
    }

    // Pools are taken before anything is dropped, so an asset whose content
    // moved to another id reuses the decode instead of fetching it again.
    std::map<std::string, MeshCacheEntry> meshes_by_identity;
    std::map<std::uint64_t, MeshCacheEntry> meshes_by_hash;
    for (const auto& [id, entry] : meshes.mesh_cache) {
        if (!entry.draw_metadata || !entry.uploaded) continue;
        // An entry with a representation identity goes into that pool alone. It can thus never be
        // found by bare hash and given to a blob that needs another representation of the same
        // content.
        if (!entry.representation_identity.empty()) {
            meshes_by_identity.try_emplace(entry.representation_identity, entry);
        } else if (entry.content_hash != 0) {
            meshes_by_hash.try_emplace(entry.content_hash, entry);
        }
    }
    std::map<std::uint64_t, MaterialCacheEntry> materials_by_hash;
    for (const auto& [id, entry] : materials.cache) {
        if (entry.content_hash != 0) materials_by_hash.try_emplace(entry.content_hash, entry);
    }
    std::map<std::uint64_t, AudioCacheEntry> sounds_by_hash;
    for (const auto& [id, entry] : sounds.cache) {
        if (entry.content_hash != 0 && entry.source) sounds_by_hash.try_emplace(entry.content_hash, entry);
    }

    for (const CookedAssetBlob& blob : snapshot.assets) {
        const std::uint64_t hash = blob.content_hash;
        if (hash == 0) continue;
        if (blob.kind == AssetKind::material) {
            const auto cached = materials.cache.find(blob.asset_id);
            if (cached != materials.cache.end() && cached->second.content_hash == hash) continue;
            if (const auto pooled = materials_by_hash.find(hash); pooled != materials_by_hash.end()) {
                // Suppose assets 1 and 2 swap their contents, hashes 5 and 9. Asset 1 is
                // overwritten with the pooled copy for 9, and asset 2 still finds 5 in the pool
                // although the cache no longer holds it under asset 1.
                materials.cache[blob.asset_id] = pooled->second;
            }
        } else if (blob.kind == AssetKind::sound) {
            const auto cached = sounds.cache.find(blob.asset_id);
            if (cached != sounds.cache.end() && cached->second.content_hash == hash) continue;
            if (const auto pooled = sounds_by_hash.find(hash); pooled != sounds_by_hash.end()) {
                sounds.cache[blob.asset_id] = pooled->second;
            }
        } else if (blob.kind == AssetKind::mesh) {
            const std::string identity = immutable_mesh_representation_key(blob, meshes.capabilities);
            if (const auto cached = meshes.mesh_cache.find(blob.asset_id);
                cached != meshes.mesh_cache.end() && cached->second.content_hash == hash) {
                // The content already fits, so only the labels are renewed; the survival check of
                // a later snapshot compares against them.
                cached->second.project_id = state.project_id;
                cached->second.source_uri = blob.source_uri;
                continue;
            }
            const MeshCacheEntry* pooled = nullptr;
            if (!identity.empty()) {
                if (const auto found = meshes_by_identity.find(identity); found != meshes_by_identity.end()) pooled = &found->second;
            }
            // The exact representation is preferred. The fallback pool holds only entries without
            // an identity, and the copy then takes on this blob's.
            if (pooled == nullptr) {
                if (const auto found = meshes_by_hash.find(hash); found != meshes_by_hash.end()) pooled = &found->second;
            }
            if (pooled == nullptr) continue;
            // A copy leaves the pool entry in place for further ids with the same content.
            MeshCacheEntry copy = *pooled;
            if (!identity.empty()) copy.representation_identity = identity;
            copy.project_id = state.project_id;
            copy.source_uri = blob.source_uri;
            meshes.mesh_cache[blob.asset_id] = std::move(copy);
            if (!identity.empty()) meshes.mesh_representation_bindings[blob.asset_id] = {hash, identity};
        }
    }

    // Runs after the refill, so an id that just got its content from a pool passes on the equal
    // hash. An id without a row in `identities` is kept.
    std::erase_if(meshes.mesh_cache, [&](const auto& entry) {
        const auto identity = identities.find(entry.first);
        return identity != identities.end() && !mesh_entry_survives(entry.second, identity->second, state.project_id);
    });
    // Stricter than the cache: a pending replacement must match the hash exactly, so a snapshot
    // hash of 0 does not spare one with hash 5, and an id without a row loses its replacement.
    // Paths are compared only when both are known.
    std::erase_if(meshes.pending_mesh_cache_replacements, [&](const auto& entry) {
        const auto identity = identities.find(entry.first);
        if (identity == identities.end() || identity->second.kind != AssetKind::mesh ||
            identity->second.content_hash != entry.second.content_hash) {
            return true;
        }
        return !identity->second.source_uri.empty() && !entry.second.source_uri.empty() &&
               identity->second.source_uri != entry.second.source_uri;
    });
    const auto outdated = [&](AssetKind kind) {
        // `kind` is captured by value because it is a parameter of the outer call and gone by the
        // time `std::erase_if` runs the predicate. A wrong kind drops the entry even when the hash
        // is 0.
        return [&identities, kind](const auto& entry) {
            const auto identity = identities.find(entry.first);
            if (identity == identities.end()) return false;
            return identity->second.kind != kind ||
                   (identity->second.content_hash != 0 && identity->second.content_hash != entry.second.content_hash);
        };
    };
    std::erase_if(materials.cache, outdated(AssetKind::material));
    std::erase_if(sounds.cache, outdated(AssetKind::sound));

    const RuntimeWorld& previous = state.world;
    erase_changed(meshes.requested_mesh_assets, unchanged, previous);
    erase_changed(meshes.unavailable_mesh_assets, unchanged, previous);
    erase_changed(meshes.mesh_representation_fetches, unchanged, previous);
    erase_changed(meshes.mesh_representation_bindings, unchanged, previous);
    // The asset id sits in the value of these tables and not in the key, so `erase_changed` does
    // not fit and its test is repeated on the target.
    const auto target_changed = [&](const MeshGenerationIdentity& target) {
        return !unchanged.contains(target.first) && previous.asset(target.first) != nullptr;
    };
    std::erase_if(meshes.mesh_fetch_owners, [&](const auto& entry) { return target_changed(entry.second); });
    // Single waiters go first; only then can the next line find the lists that became empty. A
    // fetch with a waiter left keeps its row.
    for (auto& [key, waiters] : meshes.mesh_fetch_waiters) std::erase_if(waiters, target_changed);
    std::erase_if(meshes.mesh_fetch_waiters, [](const auto& entry) { return entry.second.empty(); });
    erase_changed(sounds.pending, unchanged, previous);
    erase_changed(sounds.failures, unchanged, previous);
    const auto changed = [&](StableAssetId asset) { return !unchanged.contains(asset) && previous.asset(asset) != nullptr; };
    // Uploaded texture images and resident fonts stay; only their request bookkeeping goes.
    erase_texture_requests_locked(texture_residency(), changed);
    forget_font_fetches_locked(changed);
}

void reset_scene_state_for_connect_locked(RuntimeAppState& state) {
    state.one_shot_sounds.clear();
    state.script_sound_channels.clear();
    retire_audio_output(audio_output());
    reset_gizmo_and_preview_state_locked(state);
    mesh_residency().drop_preview_mesh_assets.clear();
    unpin_drop_preview_mesh_locked(mesh_residency());
    state.view_state_dirty = true;
}

void load_cooked_snapshot_locked(RuntimeAppState& state, const CookedSceneSnapshot& snapshot) {
    PerformanceTraceScope trace("live-update", "Apply cooked snapshot", snapshot.revision, snapshot.entities.size());
    MeshResidency& meshes = mesh_residency();
    ColliderResidency& colliders = collider_residency();
    // Skipped for a snapshot without blobs, so the caches and the broker's table stay as they
    // were. Otherwise it has to come before the decodes below, which consult the pruned request
    // tables.
    if (!snapshot.assets.empty()) retain_matching_asset_caches_for_snapshot_locked(state, snapshot);

    meshes.first_visual_request_at.reset();
    meshes.first_visible_geometry_at.reset();
    colliders.physics_ready_at.reset();
    texture_residency().first_textured_geometry_at.reset();
    state.sound_request_pending = true;
    meshes.startup_visible_mesh_assets.clear();

    // The first visible meshes start loading while the world is rebuilt.
    std::size_t started = 0;
    // `started` counts the decodes begun here; a root that is already uploaded, already requested
    // or without a hash does not use up one of the eight.
    for (const StableAssetId root : runtime_visual_mesh_roots(snapshot, 8)) {
        if (started == 8) break;
        const auto blob = std::find_if(snapshot.assets.begin(), snapshot.assets.end(),
                                       [&](const CookedAssetBlob& asset) { return asset.asset_id == root; });
        if (blob == snapshot.assets.end() || blob->content_hash == 0) continue;
        // Looks for the content under any id, since the same mesh may be cached for another asset.
        const bool uploaded = std::any_of(meshes.mesh_cache.begin(), meshes.mesh_cache.end(), [&](const auto& entry) {
            return entry.second.uploaded && entry.second.content_hash == blob->content_hash;
        });
        if (uploaded || meshes.requested_mesh_assets.contains(root) || meshes.mesh_representation_fetches.contains(root)) {
            continue;
        }
        meshes.startup_visible_mesh_assets.insert(root);
        start_mesh_decode_locked(state, meshes, *blob, meshes.current_frame);
        ++started;
    }

    state.world.load_snapshot(snapshot);
    state.snapshot_loaded_at = std::chrono::steady_clock::now();

    // The old scene's collision data goes before `request_mesh_colliders_locked` below asks anew,
    // so none of it can be taken for the new world's.
    colliders.collision_fetches.clear();
    colliders.collision_artifacts.clear();
    colliders.collision_fetch_failures.clear();
    state.scene_request_pending = false;
    state.script_asset_retains.clear();

    state.applied_revision = snapshot.revision;
    reset_gizmo_commit_submit_state(snapshot.revision);
    // Text items may name fonts the new asset table changed.
    if (!snapshot.assets.empty()) rebuild_font_text_locked();

    state.one_shot_sounds.clear();
    state.script_sound_channels.clear();
    retire_audio_output(audio_output());
    state.interaction.visual_transform_smoothing.clear();
    reset_gizmo_and_preview_state_locked(state);

    state.status_text = "Connected";
    state.awaiting_first_snapshot = false;
    state.view_state_dirty = true;
    state.simulation_input_pending = true;

    refresh_view_state_locked(state);
    request_mesh_colliders_locked(state, colliders);
    state.world.end_scene_establishment();
    // Marked again because the refresh above ran before the colliders were requested and scene
    // establishment ended.
    state.view_state_dirty = true;
}

bool varev_renderer_load_snapshot_bytes(const std::uint8_t* data, std::size_t size) {
    if (data == nullptr || size == 0) return false;
    RuntimeAppState& state = renderer_state();
    try {
        // Decoding touches no runtime state, so it runs before the lock and does not hold up other
        // threads. Input that does not decode throws here, before anything has changed.
        const CookedSceneSnapshot snapshot =
            decode_snapshot(std::span<const std::byte>(reinterpret_cast<const std::byte*>(data), size));
        TimedStateLock lock("snapshot-apply");
        ColliderResidency& colliders = collider_residency();
        colliders.collision_fetches.clear();
        colliders.collision_artifacts.clear();
        colliders.collision_fetch_failures.clear();
        load_cooked_snapshot_locked(state, snapshot);
        return true;
    } catch (const std::exception& error) {
        // Unwinding has already released the lock taken in the `try` block, so it can be taken
        // again here.
        TimedStateLock lock("snapshot-apply");
        state.status_text = std::string("Snapshot decode failed: ") + error.what();
    } catch (...) {
        TimedStateLock lock("snapshot-apply");
        state.status_text = "Snapshot decode failed";
    }
    return false;
}

}  // namespace tovel::runtime
