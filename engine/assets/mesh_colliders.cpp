/*
 * Keeps the world supplied with collision data for the meshes that non-dynamic bodies use. The
 * frame's step scans those bodies, starts fetches and tells the world whether start-up is still
 * waiting on them. Results come back through the host entry or a representation callback that
 * calls it, and the completion hands the bytes to the world and runs the request again to fill the
 * freed slot. Request and completion share the maps in ColliderResidency: a result still expected
 * leaves the in-flight map and ends among the artifacts or the failures, matched by content hash.
 */
#include "engine/assets/mesh_colliders.hpp"

#include "engine/assets/host_completion.hpp"
#include "engine/assets/representation_fetch.hpp"
#include "engine/assets/runtime_representations.hpp"
#include "engine/render/state/renderer_switches.hpp"
#include "engine/render/state/timed_state_lock.hpp"
#include "engine/state/performance_trace.hpp"
#include "engine/world/runtime/runtime_body_types.hpp"
#include "engine/world/runtime_components.hpp"

#include <iostream>
#include <string>

namespace tovel::runtime {

std::int64_t ColliderResidency::now_ms() const {
    return clock ? clock() : steady_clock_milliseconds();
}

ColliderResidency& collider_residency() {
    static ColliderResidency residency;
    return residency;
}

// Five failures in a row for one hash wait 250, 500, 1000, 2000 and 4000 ms; later ones stay at
// 4000.
void mark_collision_fetch_failed_locked(ColliderResidency& colliders, StableAssetId asset,
                                        std::uint64_t content_hash) {
    CollisionFetchFailure& failure = colliders.collision_fetch_failures[asset];
    // A record just created by the lookup has hash 0 and would match a failure reported with hash
    // 0, so zero attempts marks it as new.
    if (failure.attempts != 0 && failure.content_hash == content_hash) {
        failure.attempts = std::min<std::uint32_t>(failure.attempts + 1, 8);
    } else {
        failure.content_hash = content_hash;
        failure.attempts = 1;
    }
    failure.retry_not_before_ms =
        colliders.now_ms() + (std::int64_t{250} << std::min<std::uint32_t>(failure.attempts - 1, 4));
}

void mark_startup_physics_ready_locked(ColliderResidency& colliders) {
    // Only the first call counts until the mark is cleared, although the frame step calls this on
    // every ready frame.
    if (colliders.physics_ready_at) return;
    const auto now = std::chrono::steady_clock::now();
    colliders.physics_ready_at = now;
    if (runtime_logs_enabled() && colliders.connect_started_at) {
        const auto ms =
            std::chrono::duration_cast<std::chrono::nanoseconds>(now - *colliders.connect_started_at).count() / 1000000;
        std::cerr << "[startup-budget] physics-ready=" << ms << "ms\n";
    }
}

// Safe to repeat, since the frame step and each completion call it: assets that are resolved, in
// flight or backing off are skipped. For the rest it tries the artifact the world already has,
// then a ready representation, then the host callback.
void request_mesh_colliders_locked(RuntimeAppState& state, ColliderResidency& colliders) {
    RuntimeWorld& world = state.world;
    if (world.all_mesh_colliders_resolved()) return;
    // One mesh may appear here many times, once per body; the first pass leaves an entry in one of
    // the maps, and that makes the repeats skip.
    std::vector<StableAssetId> wanted;
    world.entity_registry.registry.view<const MeshCollider, const RigidBody>().each(
        [&](const MeshCollider& collider, const RigidBody& body) {
            if (body.body_type != kDynamicBodyType && collider.asset_id.is_set()) wanted.push_back(collider.asset_id);
        });
    for (const StableAssetId id : wanted) {
        // Assets left over at the limit are picked up by a later call, as the list is rebuilt each
        // time.
        if (colliders.collision_fetches.size() >= kCollisionFetchLimit) return;
        const CookedAssetBlob* record = world.asset(id);
        if (record == nullptr || record->kind != AssetKind::mesh) continue;
        const std::uint64_t h = record->content_hash;
        if (auto done = colliders.collision_artifacts.find(id); done != colliders.collision_artifacts.end() &&
                                                                  done->second == h) {
            continue;
        }
        // An entry for an older hash does not count and is overwritten below. If 5 is in flight
        // and the content becomes 9, the entry turns to 9 and a late delivery of 5 is dropped by
        // the completion.
        if (auto flight = colliders.collision_fetches.find(id); flight != colliders.collision_fetches.end() &&
                                                                  flight->second == h) {
            continue;
        }
        // The delay binds only the hash that failed, so changed content is tried at once.
        if (auto failure = colliders.collision_fetch_failures.find(id);
            failure != colliders.collision_fetch_failures.end() && failure->second.content_hash == h &&
            failure->second.retry_not_before_ms > colliders.now_ms()) {
            continue;
        }
        // The failure record stays through the retry, so repeated refusals of
        // the same content back off further; success erases it.
        if (world.has_mesh_collider_artifact(id, h) && world.set_mesh_collider_artifact(id, h, {}, nullptr)) {
            // The world accepted its existing artifact for this hash with no bytes passed, so no
            // fetch slot is used.
            colliders.collision_artifacts[id] = h;
            continue;
        }
        if (const auto chosen = ready_runtime_representation(*record, "collision", 0, std::nullopt, nullptr,
                                                             colliders.capabilities)) {
            // Entered before the fetch starts, because the completion ignores a result that has no
            // in-flight entry.
            colliders.collision_fetches[id] = h;
            const bool started = fetch_runtime_representation_bytes_locked(
                state, *chosen, [id, h](std::span<const std::byte> bytes) {
                    const std::string id_text = std::to_string(id.value);
                    const std::string hash_text = std::to_string(h);
                    varev_renderer_complete_collision_artifact_fetch(
                        id_text.c_str(), hash_text.c_str(), reinterpret_cast<const std::uint8_t*>(bytes.data()),
                        bytes.size());
                });
            if (started) continue;
            // The fetch did not start, so the slot is released and the host callback gets its
            // turn.
            colliders.collision_fetches.erase(id);
        }
        const std::string query = collision_representation_query(*record, h, state.workspace);
        colliders.collision_fetches[id] = h;
        if (state.callbacks.fetch_cooked_collision) {
            state.callbacks.fetch_cooked_collision(id.value, h, query);
        } else {
            // With no callback nothing would ever complete this entry, and it would hold a slot
            // for good; counting it as a failure also spaces out the next try.
            colliders.collision_fetches.erase(id);
            mark_collision_fetch_failed_locked(colliders, id, h);
        }
    }
}

void complete_collision_artifact_fetch_locked(RuntimeAppState& state, ColliderResidency& colliders,
                                              StableAssetId asset, std::uint64_t content_hash,
                                              std::optional<std::span<const std::byte>> bytes) {
    const auto flight = colliders.collision_fetches.find(asset);
    // Drops results nobody waits for and results for replaced content. An expected hash of 0
    // accepts whichever hash arrives.
    if (flight == colliders.collision_fetches.end() || (flight->second != 0 && flight->second != content_hash)) return;
    colliders.collision_fetches.erase(flight);
    if (!asset.is_set()) {
        request_mesh_colliders_locked(state, colliders);
        return;
    }
    if (content_hash == 0 || !bytes || bytes->empty()) {
        mark_collision_fetch_failed_locked(colliders, asset, content_hash);
        // The failure is recorded first, so this request sees its delay and gives the slot to
        // another asset instead of retrying this one at once.
        request_mesh_colliders_locked(state, colliders);
        return;
    }
    // A record without a hash takes the delivered one before the next request runs. Otherwise that
    // request would compare 0 with the stored artifact hash and fetch the mesh again.
    bool recorded_metadata = false;
    if (const CookedAssetBlob* record = state.world.asset(asset); record != nullptr && record->content_hash == 0) {
        recorded_metadata =
            state.world.set_asset_content_metadata(asset, content_hash, record->uncompressed_size, bytes->size());
    }
    std::string error;
    if (state.world.set_mesh_collider_artifact(asset, content_hash, *bytes, &error)) {
        colliders.collision_artifacts[asset] = content_hash;
        colliders.collision_fetch_failures.erase(asset);
        performance_trace_counter("physics", "Static mesh artifact bytes", static_cast<double>(bytes->size()));
        request_mesh_colliders_locked(state, colliders);
        if (state.world.static_mesh_colliders_ready()) mark_startup_physics_ready_locked(colliders);
        if (recorded_metadata) state.view_state_dirty = true;
        return;
    }
    mark_collision_fetch_failed_locked(colliders, asset, content_hash);
    if (!error.empty()) {
        std::cerr << "[physics-mesh] rejected asset=" << asset.value << " hash=" << content_hash << ": " << error
                  << '\n';
    }
    request_mesh_colliders_locked(state, colliders);
}

void run_mesh_collider_step_locked(RuntimeAppState& state, ColliderResidency& colliders) {
    request_mesh_colliders_locked(state, colliders);
    const bool ready = state.world.static_mesh_colliders_ready();
    // Set again each frame, so the flag returns when a new static collider appears unresolved
    // after start-up.
    state.world.set_static_mesh_collision_bootstrap_pending(!ready);
    if (ready) mark_startup_physics_ready_locked(colliders);
}

void varev_renderer_complete_collision_artifact_fetch(const char* asset_id, const char* content_hash,
                                                      const std::uint8_t* bytes, std::size_t byte_count) {
    const tovel::StableAssetId asset{parse_host_decimal(asset_id)};
    const std::uint64_t hash = parse_host_decimal(content_hash);
    // Copied before the lock: the host's buffer is free once this returns.
    const auto copy = copy_host_bytes(bytes, byte_count);
    TimedStateLock lock("complete-collision-artifact-fetch");
    // The view points into the local copy, which outlives the completion call; a copy that yields
    // nothing leaves it unset and counts as a failed fetch.
    std::optional<std::span<const std::byte>> view;
    if (copy) view = std::span<const std::byte>(*copy);
    complete_collision_artifact_fetch_locked(renderer_state(), collider_residency(), asset, hash, view);
}

} // namespace tovel::runtime
