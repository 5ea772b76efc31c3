#pragma once

// Collision artifacts for mesh colliders on static and kinematic bodies:
// fetched from the project server (at most 32 in flight), handed to the
// world's physics, retried with a growing delay, and the start-up mark set
// once every static mesh collider is resolved.
//
// `_locked` functions need the renderer state mutex; the host entry takes it.

#include "engine/core/artifacts/runtime_capabilities.hpp"
#include "engine/render/state/runtime_app_state.hpp"

#include <chrono>
#include <cstddef>
#include <cstdint>
#include <functional>
#include <map>
#include <optional>
#include <span>

namespace tovel::runtime {

struct CollisionFetchFailure {
    std::uint64_t content_hash = 0;
    std::uint32_t attempts = 0; // 1 to 8
    std::int64_t retry_not_before_ms = 0;
};

inline constexpr std::size_t kCollisionFetchLimit = 32;

struct ColliderResidency {
    std::map<StableAssetId, std::uint64_t> collision_fetches;   // in flight, by expected hash (0 = any)
    std::map<StableAssetId, std::uint64_t> collision_artifacts; // given to the world
    std::map<StableAssetId, CollisionFetchFailure> collision_fetch_failures;
    std::optional<std::chrono::steady_clock::time_point> physics_ready_at; // cleared by every snapshot load
    std::optional<std::chrono::steady_clock::time_point> connect_started_at;
    RuntimeCapabilities capabilities;    // stated when choosing a representation
    std::function<std::int64_t()> clock; // steady milliseconds; tests advance their own

    [[nodiscard]] std::int64_t now_ms() const;
};

// The renderer's collider residency (guarded by the state mutex).
[[nodiscard]] ColliderResidency& collider_residency();

void request_mesh_colliders_locked(RuntimeAppState& state, ColliderResidency& colliders);
// 250 ms x 2^min(attempts - 1, 4); a new hash starts again at 1.
void mark_collision_fetch_failed_locked(ColliderResidency& colliders, StableAssetId asset,
                                        std::uint64_t content_hash);
void mark_startup_physics_ready_locked(ColliderResidency& colliders);
// `bytes` none or empty is a failed fetch.
void complete_collision_artifact_fetch_locked(RuntimeAppState& state, ColliderResidency& colliders,
                                              StableAssetId asset, std::uint64_t content_hash,
                                              std::optional<std::span<const std::byte>> bytes);
// The frame's collider step: request, then keep the world's bootstrap flag
// while static colliders are missing, and mark physics ready once they are not.
void run_mesh_collider_step_locked(RuntimeAppState& state, ColliderResidency& colliders);

// Host entries: any thread; the bytes are copied before the state lock.
void varev_renderer_complete_collision_artifact_fetch(const char* asset_id, const char* content_hash,
                                                      const std::uint8_t* bytes, std::size_t byte_count);

} // namespace tovel::runtime
